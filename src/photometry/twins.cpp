#include "photometry/twins.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/rounding.h"
#include "common/textfmt.h"

namespace xov {

namespace {

// The centre of the light around pixel (l, m), with the given sky and no
// neighbour taken out: the iterated centroid of the circle of diameter
// napcen in the window around the pixel (21 x 21, wider for a circle that
// does not fit; off-picture and blank pixels hold the sky), wherever it
// converges.  Unlike the photometry's own centring it is not held near its
// start: an entry two pixels off a faint star must reach the star.  One
// that runs beyond the middle part of a 21-pixel window gives no centre
// (NaN); one still moving after its iterations gives where it has got to
// (on a star broader than the circle it creeps over the flat top, and two
// entries on one such star end within a tenth of a pixel of each other
// while neither settles).
void light_centre(const FrameView& f, const PhotParm& parm, int l, int m, float sky, float& fx, float& fy) {
    const float cdiam = static_cast<float>(parm.napcen);
    const int side = centroid_side(cdiam), mid = (side + 1) / 2;
    const std::int32_t skyv = nint(sky);
    thread_local std::vector<std::int32_t> win;
    win.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), skyv);
    for (int b = 1; b <= side; ++b)
        for (int a = 1; a <= side; ++a) {
            const int i = l + a - mid, j = m + b - mid;
            if (f.inside(i, j) && !is_blank(f.at(i, j))) win[static_cast<std::size_t>((b - 1) * side + (a - 1))] = f.at(i, j);
        }
    float x = 0.0f, y = 0.0f;
    int iconv = 0;
    pcentr1(std::span<const std::int32_t>(win), side, cdiam, sky, parm.itercen, parm.censtep, x, y, iconv, 0);
    const float dx = x - static_cast<float>(mid), dy = y - static_cast<float>(mid);
    const float limit = 0.25f * static_cast<float>(kCentroidWindow);
    if (!std::isfinite(dx) || !std::isfinite(dy) || std::fabs(dx) > limit || std::fabs(dy) > limit) {
        fx = fy = std::numeric_limits<float>::quiet_NaN();
        return;
    }
    fx = static_cast<float>(l) + dx;
    fy = static_cast<float>(m) + dy;
    // A blank pixel within the circle the centre came from held the sky in
    // place of its light: that centre leans away from it and tells nothing
    // of where the light of two entries meets (beside blanks two stars a
    // FWHM apart came out one, twice as bright).
    const float reach = 0.5f * cdiam + 0.71f;
    const int h = static_cast<int>(std::ceil(reach));
    const int ci = nint(fx), cj = nint(fy);
    for (int j = cj - h; j <= cj + h; ++j)
        for (int i = ci - h; i <= ci + h; ++i)
            if (f.inside(i, j) && is_blank(f.at(i, j)) && std::hypot(static_cast<float>(i) - fx, static_cast<float>(j) - fy) <= reach) {
                fx = fy = std::numeric_limits<float>::quiet_NaN();
                return;
            }
}

}  // namespace

TwinMarks find_twins(int n, std::span<float> cx, std::span<float> cy, std::span<const int> li, std::span<const int> lj,
                     std::span<const char> skip, std::span<const float> sky, std::span<const float> noise, const FrameView& f,
                     const PhotParm& parm) {
    const FreeCentre centre = [&](std::size_t x, int l, int m, float& fx, float& fy) {
        light_centre(f, parm, l, m, x < sky.size() ? sky[x] : 0.0f, fx, fy);
    };
    const TwinPicture pic{f.ix, f.nu, std::min(f.ni, f.nu), std::min(f.nj, f.nv)};
    return judge_twins(n, cx, cy, li, lj, skip, noise, 0.5f * static_cast<float>(parm.napcen), pic, centre);
}

void say_twins(int count) {
    if (count > 0) outln(ff("  +++", count, "objects measured at the centre of another: kept under their numbers, no magnitudes +++"));
}

}  // namespace xov
