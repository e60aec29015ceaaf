// Bad-pixel masks and repair: masks built from code lines ("crbp", "+crb",
// "crbd") and trails, masked pixels interpolated over ("bpfi", "bpfx",
// "bpfy"), bad columns and rows rescaled or offset against their
// neighbours ("scbc", "scbr", "flbc", "flbr") or only measured ("csmo",
// "rsmo"), one pixel set ("fudg") and the picture outside the limits of
// list 1 replaced ("rpbd").  Every command reports done.
#pragma once

#include <span>
#include <string_view>

#include "common/store.h"

namespace xov {

// "crbp" (mode 0), "+crb" (mode -1), "crbd" (mode 1): everything asked.
bool crbpix(int mode, const Pics& p);

// Draws a straight trail from (i1, j1) to (i2, j2) into frame nfr (pixels
// set to 1), clipped to its picture: thickness t (0 counts as -1) below 0
// between the two columns, above 0 across the whole picture.
void meteorline(int i1, int i2, int j1, int j2, int t, int nfr, const Pics& p);

// "bpfi" (mode 0), "bpfx" (mode 1, along rows), "bpfy" (mode 2, along
// columns): the masked pixels of frame nfr (mask frame mask, 0: ask)
// replaced from the nearest good pixels.
bool bpfix(int nfr, int mask, int mode, const Pics& p);

// The "scbc" family on frame nfr.  list: numbers given by a caller (empty:
// from the list text, or asked); modes 0 "csmo", 1 "scbc", 2 "rsmo",
// 3 "scbr", -1 "flbc", -3 "flbr".  Modes 0 and 2 leave the median sigma and
// median mode in medsig and medmode.
bool scbc(int nfr, std::span<const int> list, std::string_view listtext, int mode, float& medsig, float& medmode,
          const Pics& p);

// The level and noise of frame nfr from rows: the median of the modes and
// the median of the sigmas of rows `rows` (in the picture), each taken over
// columns i1..i2 (in the picture), printed as "rsmo" prints them (the row
// numbers, one statistics line per row, the two medians).  A two-frame
// command measures both frames on the same piece of the field this way.
void row_medians(int nfr, std::span<const int> rows, int i1, int i2, float& medsig, float& medmode, const Pics& q);

// "fudg": pixel (i, j) of frame nfr set to value (0 values: asked).
bool fudge(int nfr, int i, int j, int value, const Pics& p);

// "rpbd": the picture of frame nfr outside the limits of position list 1
// set to value (asked when valuetext is blank).
bool repborder(int nfr, int value, std::string_view valuetext, const Pics& p);

}  // namespace xov
