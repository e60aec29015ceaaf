// Flattening a picture's background from the picture itself: by the sky
// modes of overlapping blocks ("sfla"), of rows ("rfla", "prfl") or of
// columns ("cfla", "pcfl").
#pragma once

#include <string>
#include <string_view>

#include "common/store.h"

namespace xov {

// "sfla": frame nfr (0: ask), the block size asked (offered: 41, or three
// times the picture's widest object when that is more, up to the largest
// block the picture takes; none when no block is three times as wide, and
// a blank answer then ends the command with a line); the box text chooses
// the region changed.  Always done.
bool selflat(int nfr, std::string_view boxtext, const Pics& p);

// The flattening of frame nfr (a valid frame) with blocks of size b (3 to
// a quarter of the smaller picture side; other sizes take 41, with the
// message).  False, after the too-many-blocks message, when the grid would
// exceed 155 blocks along a side.  A picture with a block whose sky is not
// clearly above 0 against the pixels' noise is left as it was, with a
// line.
bool selflat_blocks(int nfr, int b, std::string_view boxtext, const Pics& p);

// Ranges of the row and column flattening: the statistics bounds along the
// line (b1, b2), the lines to fix (f1, f2) and the reference lines (r1,
// r2); 0 values are asked.
struct FlatRanges {
    int b1 = 0, b2 = 0, f1 = 0, f2 = 0, r1 = 0, r2 = 0;
};

// The question for two limits along a picture side of n pixels: `question`,
// the pair offered (5 columns each) and `close`.  Offered: a, b when they
// take in some of 1..n (a <= b), else 1 and n; a pair that takes in none
// is refused with what is wanted and the offer stays.  a, b receive the
// answer; false at an end of input.
bool ask_flat_limits(const std::string& question, std::string_view close, int n, int& a, int& b);

// "rfla" (mode 0) and "prfl" (mode 1): rows scaled so that a running mean
// of the row skies over ijflat rows on each side becomes the reference
// rows' mean; iprt non-zero prints each row's statistics.  A row's sky is
// its mode without the pixels far above its lower part (pstat_sky); a row
// saturated throughout, whose sky is not clearly above 0 against the
// pixels' noise, or whose sky strays far from its neighbours' takes no
// part in the reference or the running means.  The picture is left as it
// was, with a line, when the reference rows have no such sky, or when the
// sky is not even along most rows (a galaxy that fills the picture).
// Always done.
bool flatrow(int nfr, FlatRanges r, int mode, const Pics& p, int ijflat, int iprt);

// "cfla" (mode 0) and "pcfl" (mode 1): the same for columns.
bool flatcol(int nfr, FlatRanges r, int mode, const Pics& p, int ijflat, int iprt);

}  // namespace xov
