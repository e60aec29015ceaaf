#include "imageops/frameshift.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <queue>
#include <unordered_map>
#include <vector>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/frames.h"
#include "common/textfmt.h"
#include "imageops/frameops.h"
#include "numeric/satlevel_cmd.h"

namespace xov {

namespace {

// The brightest peaks taken from each frame, and the least that must
// agree on one offset.
constexpr std::size_t kPeaks = 80;
constexpr int kMinVotes = 3;
// The least pairs of peaks whose centres give the offset to a fraction of
// a pixel: with fewer, one hit on a star or one blend decides the median.
constexpr std::size_t kMinPairs = 5;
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

// The offset of a peak's centre from its pixel along one axis, from the
// pixel before it (a), the peak (b) and the pixel after it (c), all above
// the sky: the vertex of the parabola through their logarithms (exact for
// a Gaussian star), or through the values where one is not above the sky.
double peak_fraction(double a, double b, double c) {
    double d = 0.0, n = 0.0;
    if (a > 0.0 && b > 0.0 && c > 0.0) {
        const double la = std::log(a), lb = std::log(b), lc = std::log(c);
        n = la - lc;
        d = la - 2.0 * lb + lc;
    } else {
        n = a - c;
        d = a - 2.0 * b + c;
    }
    if (!(d < 0.0)) return 0.0;
    return std::clamp(0.5 * n / d, -0.5, 0.5);
}

// The centre of the peak at pixel (i, j) of frame f (sky s): false for a
// peak with a neighbour as high as itself (a flat or saturated top) or at
// or above the frame's saturation level.
bool peak_centre(const Pics& p, int f, const Peak& k, double s, std::int32_t sat, double& x, double& y) {
    const std::int32_t v = p.ix(k.i, k.j, f);
    // A level of 0 is none known: the flat top below tells a saturated
    // star all the same.
    if (sat > 0 && v >= sat) return false;
    const std::int32_t l = p.ix(k.i - 1, k.j, f), r = p.ix(k.i + 1, k.j, f);
    const std::int32_t d = p.ix(k.i, k.j - 1, f), u = p.ix(k.i, k.j + 1, f);
    for (std::int32_t n : {l, r, d, u})
        if (n >= v || is_blank(n)) return false;
    x = k.i + peak_fraction(l - s, v - s, r - s);
    y = k.j + peak_fraction(d - s, v - s, u - s);
    return true;
}

double median_of(std::vector<double> v) {
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    if (v.size() % 2 != 0) return *mid;
    return 0.5 * (*mid + *std::max_element(v.begin(), mid));
}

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

bool star_offset(int f1, int f2, const Pics& p, int di, int dj, double& dx, double& dy) {
    const std::vector<Peak> a = peaks_of(f1, p), b = peaks_of(f2, p);
    const Region r1 = picture_of(f1, p), r2 = picture_of(f2, p);
    double sky1 = 0.0, sky2 = 0.0, noise = 0.0;
    sky_of(&p.ix(1, 1, f1), static_cast<std::size_t>(p.nu), r1.i2, r1.j2, sky1, noise);
    sky_of(&p.ix(1, 1, f2), static_cast<std::size_t>(p.nu), r2.i2, r2.j2, sky2, noise);
    // Each frame's own saturation, judged against its sky.
    const std::int32_t sat1 = sky_saturation_limit(f1), sat2 = sky_saturation_limit(f2);
    std::vector<double> ox, oy;
    for (const Peak& x : a) {
        // The peaks lie a pixel inside their pictures (peaks_of): the
        // three pixels across each stand inside.
        const auto y = std::find_if(b.begin(), b.end(), [&](const Peak& q) {
            return std::abs(q.i - (x.i + di)) <= 1 && std::abs(q.j - (x.j + dj)) <= 1;
        });
        if (y == b.end()) continue;
        double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
        if (!peak_centre(p, f1, x, sky1, sat1, x1, y1) || !peak_centre(p, f2, *y, sky2, sat2, x2, y2)) continue;
        ox.push_back(x2 - x1);
        oy.push_back(y2 - y1);
    }
    if (ox.size() < kMinPairs) return false;
    dx = median_of(ox);
    dy = median_of(oy);
    return true;
}

bool whole_pixel_pair(int f1, int f2, const Pics& p, int di, int dj) {
    double dx = 0.0, dy = 0.0;
    if (!star_offset(f1, f2, p, di, dj, dx, dy)) return true;
    const double ex = dx - di, ey = dy - dj;
    if (std::fabs(ex) <= kWholePixel && std::fabs(ey) <= kWholePixel) return true;
    outln("  +++ the stars of frame" + fmt::I(f2, 2) + " lie" + fmt::F(static_cast<float>(ex), 6, 2) +
          fmt::F(static_cast<float>(ey), 6, 2) + " px off the shift" + fmt::I(di, 5) + fmt::I(dj, 5) +
          ": the pair is not aligned to whole pixels +++");
    outln("  +++ pixels that are stars in both frames are left alone +++");
    return false;
}

std::int32_t near_max(const Pics& p, int f, const Region& r, int i, int j) {
    std::int32_t m = INT32_MIN;
    for (int jj = std::max(j - 1, r.j1); jj <= std::min(j + 1, r.j2); ++jj) {
        const std::int32_t* row = &p.ix(1, jj, f);
        for (int ii = std::max(i - 1, r.i1); ii <= std::min(i + 1, r.i2); ++ii)
            if (!is_blank(row[ii - 1])) m = std::max(m, row[ii - 1]);
    }
    return m;
}

}  // namespace xov
