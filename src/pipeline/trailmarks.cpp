#include "pipeline/trailmarks.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/console.h"
#include "common/frames.h"
#include "common/nodata.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "common/pipeparm.h"
#include "numeric/satlevel.h"
#include "numeric/stripsky.h"
#include "objects/satstar.h"
#include "pipeline/bleedmap.h"

namespace xov {

namespace {

constexpr int kImage = 1;
constexpr int kCoreBox = 3;  // a listed object this close to a core in I and J is the star
constexpr int kWingNear = 2, kWingFar = 3;  // columns beyond a saturated run where a star's wings are judged
constexpr float kWingNoises = 10.0f;        // a star's wings stand this many noises above the sky

// Whether a saturated star listed at (ic, jc) has its wings beside the
// saturated run of its row (or a row within 2): a star's light stands
// beside its plateau, a trail away from its star has the sky beside it.
bool has_wings(const Pics& p, int ni, int nj, int ic, int jc, int level, float sky, float sig) {
    for (int dj = -2; dj <= 2; ++dj) {
        const int j = jc + dj;
        if (j < 2 || j > nj - 1) continue;
        for (int di = -2; di <= 2; ++di) {
            const int i = ic + di;
            if (i < 1 || i > ni || p.ix(i, j, kImage) < level) continue;
            int a = i, b = i;
            while (a > 1 && p.ix(a - 1, j, kImage) >= level) --a;
            while (b < ni && p.ix(b + 1, j, kImage) >= level) ++b;
            double sum = 0.0;
            int n = 0;
            for (int jj = j - 1; jj <= j + 1; ++jj)
                for (int d = kWingNear; d <= kWingFar; ++d)
                    for (const int x : {a - d, b + d}) {
                        if (x < 1 || x > ni) continue;
                        sum += static_cast<double>(p.ix(x, jj, kImage)) - sky;
                        ++n;
                    }
            return n > 0 && sum / n > kWingNoises * std::max(sig, 1.0f);
        }
    }
    return false;
}

}  // namespace

int keep_trails(float sat, const Pics& p, std::span<const std::pair<int, int>> known) {
    const int ni = std::min(pic.nii(kImage), p.nu), nj = std::min(pic.njj(kImage), p.nv);
    if (ni < 1 || nj < 1 || !(sat > 0.0f)) return 0;
    // The level of the finder's saturated stars (adusat against the
    // frame's sky), and the sky and noise that tell a star's plateau from
    // a hit.
    const float satlev = level_above_sky(kImage, piperun.chipsat);
    if (!(satlev > 0.0f)) return 0;
    float sky = 0.0f, sig = 0.0f;
    stripsky(kImage, 1, 1, ni, nj, 5, sky, sig, 0, p);
    std::vector<std::pair<int, int>> cores = saturated_cores(kImage, p, trunc_int(satlev), sky, sig);
    const int level = trunc_int(satlev);
    for (const auto& [i, j] : known)
        if (i >= 1 && i <= ni && j >= 1 && j <= nj && has_wings(p, ni, nj, i, j, level, sky, sig)) cores.emplace_back(i, j);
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
