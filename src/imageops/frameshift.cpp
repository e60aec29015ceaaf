#include "imageops/frameshift.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <queue>
#include <unordered_map>
#include <vector>

#include "common/blankpix.h"
#include "common/frames.h"
#include "imageops/frameops.h"

namespace xov {

namespace {

// The brightest peaks taken from each frame, and the least that must
// agree on one offset.
constexpr std::size_t kPeaks = 80;
constexpr int kMinVotes = 3;
// A peak stands this many sky noises above the sky.
constexpr double kPeakSigmas = 10.0;

struct Peak {
    std::int32_t v;
    int i, j;
    bool operator>(const Peak& o) const { return v > o.v; }
};

// The sky and its noise of a picture from a sample of its pixels: the
// median, and the noise from the median absolute deviation.
void sky_of(const std::int32_t* base, std::size_t nu, int ni, int nj, double& sky, double& noise) {
    const int step = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(ni) * nj / 40000.0)));
    std::vector<std::int32_t> s;
    s.reserve(static_cast<std::size_t>(ni / step + 1) * static_cast<std::size_t>(nj / step + 1));
    for (int j = 0; j < nj; j += step) {
        const std::int32_t* row = base + static_cast<std::size_t>(j) * nu;
        for (int i = 0; i < ni; i += step)
            if (!is_blank(row[i])) s.push_back(row[i]);
    }
    sky = 0.0;
    noise = 0.0;
    if (s.empty()) return;
    const auto mid = s.begin() + static_cast<std::ptrdiff_t>(s.size() / 2);
    std::nth_element(s.begin(), mid, s.end());
    sky = *mid;
    for (std::int32_t& v : s) v = static_cast<std::int32_t>(std::min<double>(std::fabs(v - sky), 2147483647.0));
    std::nth_element(s.begin(), mid, s.end());
    noise = std::max(1.4826 * *mid, 1.0);
}

// The kPeaks brightest local maxima of frame f standing well above its
// sky, brightest first.  On a flat top (a saturated star) the first pixel
// of the top counts, so that a plateau gives one peak.
std::vector<Peak> peaks_of(int f, const Pics& p) {
    const Region r = picture_of(f, p);
    const int ni = r.i2, nj = r.j2;
    std::vector<Peak> out;
    if (ni < 3 || nj < 3) return out;
    const auto nu = static_cast<std::size_t>(p.nu);
    const std::int32_t* base = &p.ix(1, 1, f);
    double sky = 0.0, noise = 0.0;
    sky_of(base, nu, ni, nj, sky, noise);
    const double floor = sky + kPeakSigmas * noise;
    const auto thr = static_cast<std::int32_t>(std::min(floor, 2147483646.0));
    std::priority_queue<Peak, std::vector<Peak>, std::greater<Peak>> best;
    for (int j = 1; j < nj - 1; ++j) {
        const std::int32_t* up = base + static_cast<std::size_t>(j - 1) * nu;
        const std::int32_t* row = up + nu;
        const std::int32_t* dn = row + nu;
        for (int i = 1; i < ni - 1; ++i) {
            const std::int32_t v = row[i];
            if (v <= thr || is_blank(v)) continue;
            if (!(v > row[i - 1] && v >= row[i + 1] && v > up[i - 1] && v > up[i] && v > up[i + 1] && v >= dn[i - 1] &&
                  v >= dn[i] && v >= dn[i + 1]))
                continue;
            if (best.size() < kPeaks) {
                best.push(Peak{v, i + 1, j + 1});
            } else if (v > best.top().v) {
                best.pop();
                best.push(Peak{v, i + 1, j + 1});
            }
        }
    }
    while (!best.empty()) {
        out.push_back(best.top());
        best.pop();
    }
    std::reverse(out.begin(), out.end());
    return out;
}

long long key(int di, int dj) { return (static_cast<long long>(di) << 32) ^ static_cast<std::uint32_t>(dj); }

}  // namespace

ShiftFound frame_shift(int f1, int f2, const Pics& p, int& di, int& dj) {
    const std::vector<Peak> a = peaks_of(f1, p), b = peaks_of(f2, p);
    const std::size_t least = std::min(a.size(), b.size());
    if (least < static_cast<std::size_t>(kMinVotes)) return ShiftFound::no_stars;
    const Region r1 = picture_of(f1, p), r2 = picture_of(f2, p);
    const int reach = std::max(5, std::min(std::min(r1.i2, r1.j2), std::min(r2.i2, r2.j2)) / 4);
    std::unordered_map<long long, int> votes;
    for (const Peak& x : a)
        for (const Peak& y : b) {
            const int u = y.i - x.i, w = y.j - x.j;
            if (std::abs(u) <= reach && std::abs(w) <= reach) ++votes[key(u, w)];
        }
    // A star whose centre lies between pixels can peak one pixel apart in
    // the two frames: an offset scores the votes of its 3 x 3 neighbours.
    auto score = [&](int u, int w) {
        int s = 0;
        for (int dw = -1; dw <= 1; ++dw)
            for (int du = -1; du <= 1; ++du) {
                const auto it = votes.find(key(u + du, w + dw));
                if (it != votes.end()) s += it->second;
            }
        return s;
    };
    struct Cand {
        int u, w, exact, s;
    };
    std::vector<Cand> cands;
    cands.reserve(votes.size());
    for (const auto& [k, n] : votes) {
        const int u = static_cast<int>(k >> 32), w = static_cast<int>(static_cast<std::int32_t>(k & 0xffffffffLL));
        cands.push_back(Cand{u, w, n, score(u, w)});
    }
    if (cands.empty()) return ShiftFound::no_match;
    // The best score; among equals the most exact votes, then the smaller
    // offset.
    const auto better = [](const Cand& x, const Cand& y) {
        if (x.s != y.s) return x.s > y.s;
        if (x.exact != y.exact) return x.exact > y.exact;
        return std::abs(x.u) + std::abs(x.w) < std::abs(y.u) + std::abs(y.w);
    };
    std::sort(cands.begin(), cands.end(), better);
    const Cand top = cands.front();
    int second = 0;
    for (const Cand& c : cands)
        if (std::max(std::abs(c.u - top.u), std::abs(c.w - top.w)) > 2) {
            second = c.s;
            break;
        }
    const int need = std::max(kMinVotes, static_cast<int>(least / 4));
    if (top.s < need || top.s < 2 * second) return ShiftFound::no_match;
    // Within the best cluster, the offset most pairs share exactly.
    Cand pick = top;
    for (const Cand& c : cands)
        if (std::max(std::abs(c.u - top.u), std::abs(c.w - top.w)) <= 1 && c.exact > pick.exact) pick = c;
    di = pick.u;
    dj = pick.w;
    return ShiftFound::shift;
}

}  // namespace xov
