#include "photometry/twins.h"

#include <algorithm>

#include "common/console.h"
#include "common/textfmt.h"
#include "common/xovarm.h"

namespace xov {

TwinMarks find_twins(int n, std::span<float> cx, std::span<float> cy, std::span<const int> li, std::span<const int> lj,
                     std::span<const char> skip, std::span<const float> sky, std::span<const float> noise, const FrameView& f) {
    static const NeighbourMask none;
    const FreeCentre centre = [&](std::size_t x, int l, int m, float& fx, float& fy) {
        photcen(l, m, fx, fy, x < sky.size() ? sky[x] : 0.0f, none, static_cast<float>(xovarm.napcen), f, xovarm.censtep, xovarm.itercen, 0);
    };
    const TwinPicture pic{f.ix, f.nu, std::min(f.ni, f.nu), std::min(f.nj, f.nv)};
    return judge_twins(n, cx, cy, li, lj, skip, noise, 0.5f * static_cast<float>(xovarm.napcen), pic, centre);
}

void say_twins(int count) {
    if (count > 0) outln(ff("  +++", count, "objects measured at the centre of another: kept under their numbers, no magnitudes +++"));
}

}  // namespace xov
