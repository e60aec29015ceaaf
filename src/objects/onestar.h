// One object listed twice: the rule that decides, over a list whose
// entries have centres, which entries sit on an object another entry
// holds already.  The photometries keep such an entry under its number
// without a measurement; the finder drops it from the list it builds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "common/store.h"
#include "objects/mergeobj.h"

namespace xov {

// The judgement over a list: twin[x] marks an entry taken for another,
// kept[x] the entry each was taken for.
struct TwinMarks {
    std::vector<char> twin, kept;
    std::vector<int> of;  // for a twin, the index of the entry it was taken for (-1 for others)
    int count = 0;
};

// The kept entries that hold the light of a twin listed on another pixel:
// one star found twice, or a pair of stars about a FWHM apart whose light
// has one peak.  Measured as one, such an entry holds both: a blend.
std::vector<char> twin_blends(const TwinMarks& m, std::span<const int> li, std::span<const int> lj);

// The picture the light between two entries is read from: nu words a row,
// the picture in its first ni columns and nj rows.
struct TwinPicture {
    std::span<const std::int32_t> ix;
    int nu = 0, ni = 0, nj = 0;
};

// The centre (fx, fy) of the light around pixel (l, m) for entry x, without
// any neighbour taken out.
using FreeCentre = std::function<void(std::size_t x, int l, int m, float& fx, float& fy)>;

// Entries 1..n at [k - 1]: cx, cy their centres, li, lj their list pixels,
// noise their sky's sigma; entries marked in `skip` are no other's twin.
// An entry whose centre lies within half a pixel of the centre of an entry
// before it is that entry; so is one of two whose centres lie within
// `reach` of each other when the centres of the light around them
// (`centre`, from the pixel nearest each one's centre) lie within half a
// pixel of each other and the light between them has one peak (it nowhere
// drops more than three times the larger noise below the lower end): the one whose
// list pixel lies farther from that light's centre (the later of two as
// near) is the twin, and its centre in cx, cy becomes the one that light
// gives.  Two stars whose light dips between them stay two.
TwinMarks judge_twins(int n, std::span<float> cx, std::span<float> cy, std::span<const int> li, std::span<const int> lj,
                      std::span<const char> skip, std::span<const float> noise, float reach, const TwinPicture& f,
                      const FreeCentre& centre);

// The finder's list of frame nfr after its merging: an entry on a star an
// entry before it holds is dropped, the list keeping its order; one line
// gives their count.  judge_twins over the list pixels, within a pixel
// more than the centroid circle's radius (merge.napcen / 2 + 1: a faint star's
// two noise peaks lie up to three pixels apart, beyond the merging
// radius), the light's centre from pcentr as the merging centres a
// group (its diameter, iterations and rules, the merging's sky aperture),
// the frame's sky sigma sig as every entry's noise.  Returns the count.
int drop_twin_detections(int nfr, float sig, const MergeSetup& merge, const Pics& p);

}  // namespace xov
