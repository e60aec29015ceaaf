#include "pipeline/trailmarks.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "common/console.h"
#include "common/frames.h"
#include "common/nodata.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "numeric/satlevel.h"
#include "numeric/stripsky.h"
#include "objects/satstar.h"
#include "pipeline/bleedmap.h"

namespace xov {

namespace {

constexpr int kImage = 1;
constexpr int kCoreBox = 3;  // a listed object this close to a core in I and J is the star

}  // namespace

int keep_trails(float sat, const Pics& p) {
    const int ni = std::min(pic.nii(kImage), p.nu), nj = std::min(pic.njj(kImage), p.nv);
    if (ni < 1 || nj < 1 || !(sat > 0.0f)) return 0;
    // The level of the finder's saturated stars (adusat against the
    // frame's sky), and the sky and noise that tell a star's plateau from
    // a hit.
    const float satlev = level_above_sky(kImage, xovarm.adusat);
    if (!(satlev > 0.0f)) return 0;
    float sky = 0.0f, sig = 0.0f;
    stripsky(kImage, 1, 1, ni, nj, 5, sky, sig, 0, p);
    const std::vector<std::pair<int, int>> cores = saturated_cores(kImage, p, trunc_int(satlev), sky, sig);
    if (cores.empty()) return 0;
    std::vector<char> trails = bleed_areas(kImage, cores, nint(static_cast<double>(sat)), kTrailEdge, p);
    if (trails.size() != static_cast<std::size_t>(ni) * static_cast<std::size_t>(nj)) return 0;
    for (const auto& [ic, jc] : cores)
        for (int j = std::max(jc - kCoreBox, 1); j <= std::min(jc + kCoreBox, nj); ++j)
            for (int i = std::max(ic - kCoreBox, 1); i <= std::min(ic + kCoreBox, ni); ++i)
                trails[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ni) + static_cast<std::size_t>(i - 1)] = 0;
    keep_marked(trails, ni, nj);
    outln(ff("  ^^^^ trails of", static_cast<int>(cores.size()), "saturated stars: entries on them kept without magnitudes"));
    return static_cast<int>(cores.size());
}

}  // namespace xov
