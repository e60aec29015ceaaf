// Connected areas of bright pixels as 0/1 maps: areas grown from every
// pixel at a seed value over the pixels at a limit ("cona", and the
// finder's connected-area mode), and areas grown from the pixels of a seed
// map with limits from the local sky ("csee").
#pragma once

#include <array>
#include <vector>

#include "common/store.h"

namespace xov {

inline constexpr int kConaNesting = 199'999;  // nesting limit of "cona" and the finder
inline constexpr int kConaMaxObjects = 3000;  // objects the finder's mode may hold
inline constexpr int kConaMaxCode = 32676;    // largest area size stored as an object code

// A pixel of an area.
struct AreaPixel {
    int i, j;
};

// The fill: grows the area of seed (i, j) in map frame m over the pixels of
// picture frame pf at or above limit, 8-connected, depth first in the fixed
// order (the 3 x 3 box row by row), to the nesting limit conn.iptmax.  The
// caller sets m(i, j) = 1 and conn's counts and peak first.  Pixels join
// where m is exactly 0; each joining pixel is set to 1 in m, counted in
// conn and, when `area` is given, appended to it.
void connect(int pf, int m, int limit, int i, int j, const Pics& p, std::vector<AreaPixel>* area = nullptr);

// The work of the fills since the program started: the fills run and the
// pixels they joined, seeds included.
struct FillTally {
    long long fills = 0;
    long long pixels = 0;
};
FillTally fill_tally();

// "cona" (mode 0) and the finder's storing form (mode 1): args are the
// picture frame, the map frame, the seed value, the limit and the minimum
// pixel count (0: asked).  Mode 1 appends every area to the picture's
// position list and writes the values used back into args 3 to 5.
// True when the areas were searched; false when a refusal or an end of
// input at a question came first.
bool conarea(std::array<int, 5>& args, int mode, const Pics& p);

// "csee": args are the picture frame, the result map and the seed map
// (0: asked).  Always done.
bool conseed(std::array<int, 3> args, const Pics& p);

// "padm": one layer of pixels around every positive pixel of mask frame
// nfr; corners below 0 asks whether the diagonal neighbours count (0 no,
// above 0 yes).  Always done.
bool padmap(int nfr, const Pics& p, int corners);

// One layer of padding of mask frame nfr (a loaded frame), corners 0 the
// four direct neighbours only, above 0 the diagonal ones too, with the
// line of padmap.  Returns the number of pixels marked.
int padlayer(int nfr, const Pics& p, int corners);

// "mbdi" (mode 0): a mask reduced to its inner border; "mbdo" (mode 1): to
// the border just outside it.  Border pixels become 10000.  Always done.
bool bpborder(int nfr, int mode, const Pics& p);

}  // namespace xov
