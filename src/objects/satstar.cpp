#include "objects/satstar.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <unordered_set>
#include <vector>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/frames.h"
#include "common/objcat.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "common/zeroblock.h"
#include "numeric/segments.h"
#include "numeric/skyratio.h"
#include "objects/centroid.h"
#include "objects/liststore.h"

namespace xov {

namespace {

constexpr float kCentreDiam = 7.0f;  // centroid aperture of a saturated object
constexpr int kCentreSky = 65;       // its sky aperture
constexpr int kCentreIter = 20;      // iterations allowed
constexpr int kGather = 10;          // detections of one star lie within this of each other
constexpr int kAddBox = 3;           // a star placed from elsewhere this close to an object is in the list
constexpr int kBeside = 2;           // an object this close to a saturated pixel belongs to its star
constexpr std::size_t kFirstArea = 16'384;  // area pixels held at first (grown as needed)

bool list_ok(int nfr) { return !refuse_list(nfr); }

// The picture of frame nfr as far as the frame holds it; none for a frame
// the store does not have.
struct Area {
    int ni = 0, nj = 0;
};

Area picture_of(const Pics& p, int nfr) {
    if (nfr < 1 || nfr > p.kf) return {};
    return {std::clamp(pic.nii(nfr), 0, p.nu), std::clamp(pic.njj(nfr), 0, p.nv)};
}

// Whether the pixel under (i, j) exceeds level.  A list position outside
// the picture (a list read from a file can hold one) has no pixel: it counts
// as not saturated, and nothing outside the frame is read.
bool above(const Pics& p, int nfr, const Area& a, int i, int j, long long level) {
    if (i < 1 || i > a.ni || j < 1 || j > a.nj) return false;
    return p.ix(i, j, nfr) > level;
}

// Count and coordinate sums of the connected area at or above level that
// holds (i, j).  segcon stops before a row its lists have no room for, so
// when less than a row's room is left after a call the area may have been
// cut: the lists (kept from call to call) are doubled, up to the whole
// picture, and the area taken again.  Areas of any size are thus counted
// whole, and the usual small ones cost one pass.
struct Sums {
    long long n = 0, si = 0, sj = 0;
};

// The pixels of that area into the kept lists iseg, jseg (grown as
// needed); returns their number.
int area_pixels(const Pics& p, int nfr, const Area& a, int i, int j, int level, std::vector<int>& iseg,
                std::vector<int>& jseg) {
    if (iseg.size() < kFirstArea) {
        iseg.resize(kFirstArea);
        jseg.resize(kFirstArea);
    }
    const std::size_t whole = static_cast<std::size_t>(a.ni) * static_cast<std::size_t>(a.nj);
    int npx = 0;
    for (;;) {
        segcon(i, j, level, iseg, jseg, npx, a.ni, a.nj, p.frame(nfr), p.nu, p.nv);
        const std::size_t room = iseg.size() - static_cast<std::size_t>(npx);
        if (room >= static_cast<std::size_t>(a.ni) || iseg.size() >= whole) break;
        const std::size_t grown = std::min(whole, 2 * iseg.size());
        iseg.resize(grown);
        jseg.resize(grown);
    }
    return npx;
}

// The pixels at or above level joined to (i, j) through their four direct
// neighbours, into iseg, jseg; returns their number (0 when (i, j) is off
// the picture or below level).  segcon grows an area row by row and can
// miss a part that joins it only sideways (a bleeding column that meets
// the next star's column on its right); this finds the area whole from
// whichever of its pixels it starts, so two stars joined by their columns
// are one area from either star.
int joined_area(const Pics& p, int nfr, const Area& a, int i, int j, long long level, std::vector<int>& iseg,
                std::vector<int>& jseg) {
    iseg.clear();
    jseg.clear();
    if (i < 1 || i > a.ni || j < 1 || j > a.nj || p.ix(i, j, nfr) < level) return 0;
    // One bit per pixel of the picture, set while an area is collected and
    // cleared again from its list: kept from call to call, all clear.
    // Only the pages of the bits written are ever taken.
    static ZeroBlock<std::uint64_t> seen;
    const std::size_t whole = static_cast<std::size_t>(a.ni) * static_cast<std::size_t>(a.nj);
    if (seen.size() * 64 < whole) seen.reset(whole / 64 + 1);
    const auto at = [&](int x, int y) { return static_cast<std::size_t>(y - 1) * static_cast<std::size_t>(a.ni) + static_cast<std::size_t>(x - 1); };
    const auto bit = [](std::size_t n) { return std::uint64_t{1} << (n % 64); };
    const auto visit = [&](int x, int y) {
        if (x < 1 || x > a.ni || y < 1 || y > a.nj) return;
        const std::size_t n = at(x, y);
        if ((seen[n / 64] & bit(n)) != 0 || p.ix(x, y, nfr) < level) return;
        seen[n / 64] |= bit(n);
        iseg.push_back(x);
        jseg.push_back(y);
    };
    visit(i, j);
    for (std::size_t q = 0; q < iseg.size(); ++q) {
        const int x = iseg[q], y = jseg[q];
        visit(x - 1, y);
        visit(x + 1, y);
        visit(x, y - 1);
        visit(x, y + 1);
    }
    for (std::size_t q = 0; q < iseg.size(); ++q) {
        const std::size_t n = at(iseg[q], jseg[q]);
        seen[n / 64] &= ~bit(n);
    }
    return static_cast<int>(iseg.size());
}

// The pixel at or above level nearest to (i, j) within kBeside pixels
// along either axis, into (si, sj) (the nearer in distance, the first row
// and column on ties); false when there is none.
bool saturated_pixel(const Pics& p, int nfr, const Area& a, int i, int j, int level, int& si, int& sj) {
    const long long lim = static_cast<long long>(level) - 1;
    int best = -1;
    for (int dj = -kBeside; dj <= kBeside; ++dj)
        for (int di = -kBeside; di <= kBeside; ++di) {
            const int d = di * di + dj * dj;
            if ((best >= 0 && d >= best) || !above(p, nfr, a, i + di, j + dj, lim)) continue;
            best = d;
            si = i + di;
            sj = j + dj;
        }
    return best >= 0;
}

// The keys (place_key) of an area's pixels iseg, jseg, in ascending order,
// for lookups of many places.
void area_keys(const std::vector<int>& iseg, const std::vector<int>& jseg, std::vector<long long>& keys) {
    keys.resize(iseg.size());
    for (std::size_t q = 0; q < keys.size(); ++q) keys[q] = place_key(iseg[q], jseg[q]);
    std::sort(keys.begin(), keys.end());
}

// Whether (i, j) is one of an area's pixels iseg, jseg.
bool holds(const std::vector<int>& iseg, const std::vector<int>& jseg, int i, int j) {
    for (std::size_t q = 0; q < iseg.size(); ++q)
        if (iseg[q] == i && jseg[q] == j) return true;
    return false;
}

Sums area_sums(const Pics& p, int nfr, const Area& a, int i, int j, int level) {
    static std::vector<int> iseg, jseg;
    const int npx = area_pixels(p, nfr, a, i, j, level, iseg, jseg);
    Sums s;
    s.n = npx;
    for (int k = 0; k < npx; ++k) {
        s.si += iseg[static_cast<std::size_t>(k)];
        s.sj += jseg[static_cast<std::size_t>(k)];
    }
    return s;
}

// The cores of one saturated area (its pixels iseg, jseg, npx of them):
// the width of the area in each of its rows, and the runs of rows wider
// than the area's median width (a bleeding column is as wide as itself all
// along; a star's plateau stands out of it).  A run of one width, give or
// take a pixel, that spans more rows than its width by more than 2 is two
// columns side by side (where the columns of two stars pass each other),
// not a star's round top.  Each other run whose excess width summed over
// its rows reaches a quarter of the largest such run's (a cosmic ray
// touching a column adds little) is a star, placed at the mean of its rows
// of greatest width and the mean column of their pixels.  Without such a
// run (an area as wide along all its rows: a plateau without a column, or
// a column as wide as its star's plateau) the star sits at the area's
// middle row.  The area has a column (is trailed) when it spans more rows
// than columns, by more than 2.
struct Core {
    int i = 0, j = 0;
};
struct Cores {
    std::vector<Core> at;
    bool trailed = false;
};

// The columns and rows an area's npx pixels (npx above 0) span.
struct AreaBox {
    int ilo, ihi, jlo, jhi;
};
AreaBox area_box(const std::vector<int>& iseg, const std::vector<int>& jseg, int npx) {
    AreaBox b{iseg[0], iseg[0], jseg[0], jseg[0]};
    for (std::size_t k = 1; k < static_cast<std::size_t>(npx); ++k) {
        b.ilo = std::min(b.ilo, iseg[k]);
        b.ihi = std::max(b.ihi, iseg[k]);
        b.jlo = std::min(b.jlo, jseg[k]);
        b.jhi = std::max(b.jhi, jseg[k]);
    }
    return b;
}

// An area has a column (is trailed) when it spans more rows than columns,
// by more than 2.
bool trailed(const AreaBox& b) { return b.jhi - b.jlo > b.ihi - b.ilo + 2; }

// The cores of a saturated area found by the light of its stars.  A
// bleeding column holds the charge its star spilt along it, as wide as the
// star's plateau at the core and narrowing away from it, with the sky on
// either side; a star adds its plateau and its unsaturated wings.  So the
// light of each row in a band across the area (the saturated pixels at the
// saturation level, the others as they are, less the sky), summed over
// three rows, has a maximum at each star's core: also where two stars
// share a column (the light dips between them) or one sits on another's
// trail (its light rises above the trail's).  A core is a row whose light
// is the highest within kCoreApart rows on either side and stands out of
// the lowest light on each side of it within kDipReach rows by kCoreSigmas
// noises of the band and by kCoreShare of the area's highest (the noise of
// a trail's edge is no star), and that has a star's wings beside its run
// on its rows (unsaturated light above the sky just beside the
// saturated pixels: a bleeding column has the sky there, so a trail that
// widens or where two trails overlap is no core); a run of rows as high as it (a flat top) puts
// it on the run's middle row, at the middle of that row's saturated run.
// An area without such a row (wings off the picture) has none: the caller
// then judges by the widths.
constexpr int kWing = 4;           // pixels beyond the area's widest run taken on either side
constexpr int kSkyNear = 8;        // the sky: pixels from this far beside the area ...
constexpr int kSkyFar = 14;        // ... to this far
constexpr int kCoreApart = 4;      // rows between two cores at the least
constexpr int kDipReach = 15;      // rows searched for the light between two cores
constexpr int kWingReach = 1;      // rows from a core on which its wings show
constexpr double kCoreSigmas = 5.0;
constexpr double kCoreShare = 0.02;

std::vector<Core> light_cores(const Pics& p, int nfr, const Area& a, const std::vector<int>& iseg, const std::vector<int>& jseg, int npx,
                              long long level) {
    std::vector<Core> cores;
    if (npx <= 0) return cores;
    const auto [ilo, ihi, jlo, jhi] = area_box(iseg, jseg, npx);
    const std::size_t nrow = static_cast<std::size_t>(jhi - jlo + 1);
    std::vector<int> lo(nrow, ihi + 1), hi(nrow, ilo - 1);
    for (int k = 0; k < npx; ++k) {
        const std::size_t r = static_cast<std::size_t>(jseg[static_cast<std::size_t>(k)] - jlo);
        lo[r] = std::min(lo[r], iseg[static_cast<std::size_t>(k)]);
        hi[r] = std::max(hi[r], iseg[static_cast<std::size_t>(k)]);
    }
    int half = 0;
    for (std::size_t r = 0; r < nrow; ++r) half = std::max(half, (hi[r] - lo[r] + 2) / 2);
    half += kWing;
    // The sky and its noise beside the whole area, on its rows.
    std::vector<double> sample;
    const auto sky_pixel = [&](int i, int j) {
        if (i < 1 || i > a.ni || j < 1 || j > a.nj) return;
        const std::int32_t v = p.ix(i, j, nfr);
        if (!is_blank(v) && v < level) sample.push_back(v);
    };
    for (int j = jlo; j <= jhi; ++j)
        for (int d = kSkyNear; d <= kSkyFar; ++d) {
            sky_pixel(ilo - half + kWing - d, j);
            sky_pixel(ihi + half - kWing + d, j);
        }
    if (sample.size() < 10) return cores;
    const auto mid = sample.begin() + static_cast<std::ptrdiff_t>(sample.size() / 2);
    std::nth_element(sample.begin(), mid, sample.end());
    const double sky = *mid;
    for (double& v : sample) v = std::fabs(v - sky);
    std::nth_element(sample.begin(), mid, sample.end());
    const double noise = std::max(1.4826 * *mid, 1.0);

    // The light of each row in the band, and of each row with its two
    // neighbours.
    std::vector<double> light(nrow, 0.0);
    std::vector<int> taken(nrow, 0);
    for (std::size_t r = 0; r < nrow; ++r) {
        const int j = jlo + static_cast<int>(r);
        if (j < 1 || j > a.nj) continue;
        const int c = (lo[r] + hi[r]) / 2;
        for (int i = std::max(c - half, 1); i <= std::min(c + half, a.ni); ++i) {
            const std::int32_t v = p.ix(i, j, nfr);
            if (is_blank(v)) continue;
            light[r] += static_cast<double>(std::min<long long>(v, level)) - sky;
            ++taken[r];
        }
    }
    // The light of the unsaturated pixels just beside each row's run, on
    // its left and on its right: a star's wings stand on both sides, where
    // a bleeding column has the sky beside it, or on one side the fading
    // end of a neighbouring column.  A side off the picture shows nothing.
    std::vector<double> side[2] = {std::vector<double>(nrow, 0.0), std::vector<double>(nrow, 0.0)};
    std::vector<int> seen[2] = {std::vector<int>(nrow, 0), std::vector<int>(nrow, 0)};
    for (std::size_t r = 0; r < nrow; ++r) {
        const int j = jlo + static_cast<int>(r);
        for (int d = 1; d <= kWing; ++d)
            for (int s2 = 0; s2 < 2; ++s2) {
                const int i = s2 == 0 ? lo[r] - d : hi[r] + d;
                if (i < 1 || i > a.ni || j < 1 || j > a.nj) continue;
                const std::int32_t v = p.ix(i, j, nfr);
                if (is_blank(v) || v >= level) continue;
                side[s2][r] += static_cast<double>(v) - sky;
                ++seen[s2][r];
            }
    }
    // Over three rows, the weaker side's light (the one side where the
    // other is off the picture).
    std::vector<double> w3(nrow, 0.0);
    double wmost = 0.0;
    int wn = 1;
    for (std::size_t r = 0; r < nrow; ++r) {
        double sum[2] = {0.0, 0.0};
        int n[2] = {0, 0};
        for (std::size_t q = r == 0 ? 0 : r - 1; q <= std::min(r + 1, nrow - 1); ++q)
            for (int s2 = 0; s2 < 2; ++s2) {
                sum[s2] += side[s2][q];
                n[s2] += seen[s2][q];
            }
        w3[r] = n[0] == 0 ? sum[1] : n[1] == 0 ? sum[0] : std::min(sum[0], sum[1]);
        wn = std::max({wn, n[0], n[1]});
        wmost = std::max(wmost, w3[r]);
    }
    const double wings_seen = std::max(kCoreSigmas * noise * std::sqrt(static_cast<double>(wn)), kCoreShare * wmost);

    std::vector<double> l3(nrow, 0.0);
    int n3 = 0;
    double most = 0.0;
    for (std::size_t r = 0; r < nrow; ++r) {
        int n = 0;
        for (std::size_t q = r == 0 ? 0 : r - 1; q <= std::min(r + 1, nrow - 1); ++q) {
            l3[r] += light[q];
            n += taken[q];
        }
        n3 = std::max(n3, n);
        most = std::max(most, l3[r]);
    }
    const double stand_out = std::max(kCoreSigmas * noise * std::sqrt(static_cast<double>(std::max(n3, 1))), kCoreShare * most);
    for (std::size_t r = 0; r < nrow; ++r) {
        const std::size_t q1 = r >= static_cast<std::size_t>(kCoreApart) ? r - kCoreApart : 0;
        const std::size_t q2 = std::min(r + kCoreApart, nrow - 1);
        // The first of rows of equal light.
        bool highest = true;
        for (std::size_t q = q1; q <= q2 && highest; ++q) highest = q == r || (q < r ? l3[q] < l3[r] : l3[q] <= l3[r]);
        if (!highest) continue;
        // Out of the lowest light on each side within the area.
        const std::size_t d1 = r >= static_cast<std::size_t>(kDipReach) ? r - kDipReach : 0;
        const std::size_t d2 = std::min(r + kDipReach, nrow - 1);
        double below = l3[r], above_ = l3[r];
        for (std::size_t q = d1; q < r; ++q) below = std::min(below, l3[q]);
        for (std::size_t q = r + 1; q <= d2; ++q) above_ = std::min(above_, l3[q]);
        if (!(l3[r] - std::max(below, above_) > stand_out)) continue;
        // A star's plateau is as wide as the column it spills at least: a
        // row narrower than most rows around it is a column's fading end.
        {
            std::vector<int> widths;
            for (std::size_t q = d1; q <= d2; ++q) widths.push_back(hi[q] - lo[q] + 1);
            const auto wm = widths.begin() + static_cast<std::ptrdiff_t>(widths.size() / 2);
            std::nth_element(widths.begin(), wm, widths.end());
            if (hi[r] - lo[r] + 1 < *wm) continue;
        }
        // A flat top: the middle of the rows as high as this one.
        std::size_t e = r;
        while (e + 1 < nrow && l3[e + 1] >= l3[r] - noise * std::sqrt(static_cast<double>(std::max(n3, 1)))) ++e;
        const std::size_t m = (r + e) / 2;
        // A top longer than it is wide, by more than 2 rows, is two
        // columns side by side, not a star's round plateau.
        if (static_cast<int>(e - r) + 1 > hi[m] - lo[m] + 1 + 2) continue;
        // A star's wings beside it, on the rows of its core.
        double wings = 0.0;
        for (std::size_t q = m >= static_cast<std::size_t>(kWingReach) ? m - kWingReach : 0; q <= std::min(m + kWingReach, nrow - 1); ++q)
            wings = std::max(wings, w3[q]);
        if (!(wings > wings_seen)) continue;
        cores.push_back(Core{nint(0.5 * static_cast<double>(lo[m] + hi[m])), jlo + static_cast<int>(m)});
    }
    return cores;
}

Cores area_cores(const std::vector<int>& iseg, const std::vector<int>& jseg, int npx) {
    const auto [ilo, ihi, jlo, jhi] = area_box(iseg, jseg, npx);
    const std::size_t nrow = static_cast<std::size_t>(jhi - jlo + 1);
    std::vector<int> w(nrow, 0);
    std::vector<long long> si(nrow, 0);
    for (int k = 0; k < npx; ++k) {
        const std::size_t r = static_cast<std::size_t>(jseg[static_cast<std::size_t>(k)] - jlo);
        ++w[r];
        si[r] += iseg[static_cast<std::size_t>(k)];
    }
    std::vector<int> sorted = w;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>((nrow - 1) / 2), sorted.end());
    const int med = sorted[(nrow - 1) / 2];

    struct Run {
        std::size_t r1, r2;
        long long excess;
    };
    std::vector<Run> runs;
    long long most = 0;
    for (std::size_t r = 0; r < nrow;) {
        if (w[r] <= med) {
            ++r;
            continue;
        }
        Run run{r, r, 0};
        int wlo = w[r], whi = w[r];
        for (; r < nrow && w[r] > med; ++r) {
            run.r2 = r;
            run.excess += w[r] - med;
            wlo = std::min(wlo, w[r]);
            whi = std::max(whi, w[r]);
        }
        const long long rows = static_cast<long long>(run.r2 - run.r1) + 1;
        if (whi - wlo <= 1 && rows > whi + 2) continue;  // columns side by side
        most = std::max(most, run.excess);
        runs.push_back(run);
    }

    // The mean row and column of rows r1..r2 that are wide (w above wlim).
    auto place = [&](std::size_t r1, std::size_t r2, int wlim) {
        long long n = 0, sr = 0, sc = 0, sw = 0;
        for (std::size_t r = r1; r <= r2; ++r) {
            if (w[r] < wlim) continue;
            ++n;
            sr += static_cast<long long>(r);
            sc += si[r];
            sw += w[r];
        }
        return Core{nint(static_cast<double>(sc) / static_cast<double>(sw)),
                    jlo + nint(static_cast<double>(sr) / static_cast<double>(n))};
    };
    Cores cores;
    cores.trailed = trailed(AreaBox{ilo, ihi, jlo, jhi});
    for (const Run& run : runs) {
        if (4 * run.excess < most) continue;
        int wmax = 0;
        for (std::size_t r = run.r1; r <= run.r2; ++r) wmax = std::max(wmax, w[r]);
        cores.at.push_back(place(run.r1, run.r2, wmax));
    }
    if (cores.at.empty()) {
        const std::size_t mid = (nrow - 1) / 2;
        // An even number of rows: the two middle rows.
        cores.at.push_back(place(mid, nrow % 2 == 0 ? mid + 1 : mid, 1));
    }
    return cores;
}

// The cores of an area: where its stars' wings show them, else by the
// widths of its rows.
Cores cores_of(const Pics& p, int nfr, const Area& a, const std::vector<int>& iseg, const std::vector<int>& jseg, int npx, long long level) {
    std::vector<Core> wings = light_cores(p, nfr, a, iseg, jseg, npx, level);
    if (wings.empty()) return area_cores(iseg, jseg, npx);
    return Cores{std::move(wings), trailed(area_box(iseg, jseg, npx))};
}

}  // namespace

float level_toward(float bkg, int top, float f) {
    const double base = std::isfinite(bkg) && bkg < static_cast<float>(top) ? static_cast<double>(bkg) - kRatioSky : 0.0;
    return static_cast<float>(base + f * (static_cast<double>(top) - base));
}

void satstar(int nfr, const Pics& p, int& iadu, float bkg, int ibflag, const CentroidRules& centring) {
    if (!list_ok(nfr)) return;
    const Area a = picture_of(p, nfr);
    int& nob = objcat.nob(nfr);
    const std::span<int> ci = list_i(nfr), cj = list_j(nfr), cc = list_code(nfr);

    // The saturated objects, centred on their stars.
    const int thr = trunc_int(level_toward(bkg, iadu, 0.9f));
    std::vector<int> rec, si, sj;  // list numbers and positions
    rec.reserve(static_cast<std::size_t>(nob));
    for (int k = 1; k <= nob; ++k) {
        const std::size_t u = static_cast<std::size_t>(k - 1);
        if (!above(p, nfr, a, ci[u], cj[u], thr)) continue;
        rec.push_back(k);
        si.push_back(ci[u]);
        sj.push_back(cj[u]);
    }
    const int nrec = static_cast<int>(rec.size());
    if (nrec > 0) {
        std::vector<float> x(rec.size()), y(rec.size()), mag(rec.size());
        float sky = 0.0f;
        pcentr(apert, centring, nfr, 0, p, x, y, mag, sky, si, sj, nrec, kCentreDiam, kCentreSky, 1, kCentreIter);
        for (std::size_t r = 0; r < rec.size(); ++r) {
            si[r] = nint(x[r]);
            sj[r] = nint(y[r]);
            const std::size_t u = static_cast<std::size_t>(rec[r] - 1);
            ci[u] = si[r];
            cj[u] = sj[r];
        }
    }

    // One object per star: each object not yet taken gathers the others
    // not yet taken within +-10 pixels of it, at their mean position.
    std::vector<char> taken(rec.size(), 0);
    std::vector<int> gi, gj;
    for (std::size_t r = 0; r < rec.size(); ++r) {
        if (taken[r] != 0) continue;
        long long sumi = 0, sumj = 0, n = 0;
        for (std::size_t m = r; m < rec.size(); ++m) {
            if (taken[m] != 0 || std::abs(si[m] - si[r]) > kGather || std::abs(sj[m] - sj[r]) > kGather) continue;
            taken[m] = 1;
            sumi += si[m];
            sumj += sj[m];
            ++n;
        }
        gi.push_back(nint(static_cast<double>(sumi) / static_cast<double>(n)));
        gj.push_back(nint(static_cast<double>(sumj) / static_cast<double>(n)));
    }
    delobj(rec, nfr);
    // The stars take places the deleted objects left: no more than nobmax.
    for (std::size_t g = 0; g < gi.size(); ++g) {
        const std::size_t u = static_cast<std::size_t>(nob);
        ci[u] = gi[g];
        cj[u] = gj[g];
        cc[u] = kObjFound;
        ++nob;
    }
    outln("  ...." + fmt::I(nrec, 4) + " saturated stars found initially ");
    outln("      Consolidated to " + fmt::I(static_cast<long long>(gi.size()), 4) + " stars");
    arranpos(nob, ci, cj, cc);

    // Contour levels below the lowered saturation level.
    iadu = trunc_int(level_toward(bkg, iadu, 0.9f));
    int high = 0, low = 0;
    if (ibflag == 1) {
        high = iadu;
        low = trunc_int(level_toward(bkg, iadu, 0.7f));
    } else {
        high = nint(level_toward(bkg, iadu, 0.7f));
        low = nint(bkg + 0.09f * (static_cast<float>(high) - bkg));
    }
    outln(ff(" ...contour cuts for centroiding ", high, low));

    // Each saturated object at the mean of the pixels of the star's wing:
    // in the area above low but not in the one above high.  When the two
    // areas are the same size the wing is empty and the object stays where
    // it is.  So it does when the mean falls off the saturated pixels that
    // hold the object: the wings of two stars whose bleeding columns join
    // (or only come near each other) have their mean between the stars, on
    // the sky beside the columns, on the faint end of a column or on the
    // other star's column, where this star is not (the stars of a
    // saturated area are placed at their cores later).
    bool moved = false;
    std::vector<int> isat, jsat;
    for (int k = 1; k <= nob; ++k) {
        const std::size_t u = static_cast<std::size_t>(k - 1);
        if (!above(p, nfr, a, ci[u], cj[u], iadu)) continue;
        const Sums h = area_sums(p, nfr, a, ci[u], cj[u], high);
        const Sums l = area_sums(p, nfr, a, ci[u], cj[u], low);
        if (l.n == h.n) continue;
        const double dn = static_cast<double>(l.n - h.n);
        const int ni = nint(static_cast<double>(l.si - h.si) / dn);
        const int nj = nint(static_cast<double>(l.sj - h.sj) / dn);
        joined_area(p, nfr, a, ci[u], cj[u], iadu + 1LL, isat, jsat);
        if (!holds(isat, jsat, ni, nj)) continue;
        moved = moved || ni != ci[u] || nj != cj[u];
        ci[u] = ni;
        cj[u] = nj;
    }
    // A move can change an object's row: the list is left sorted by J.
    if (moved) arranpos(nob, ci, cj, cc);
}

void satcores(int nfr, const Pics& p, int level) {
    if (!list_ok(nfr)) return;
    const Area a = picture_of(p, nfr);
    int& nob = objcat.nob(nfr);
    const std::span<int> ci = list_i(nfr), cj = list_j(nfr), cc = list_code(nfr);
    const std::size_t n = static_cast<std::size_t>(std::max(nob, 0));

    // The objects on saturated pixels or within kBeside of one, each
    // taken from its nearest saturated pixel; the others stay as they are.
    // The gathering and the wing centring place an object at a mean that
    // can fall just off its star's saturated pixels (on a smoothed picture
    // a column is hardly wider than its saturated middle), where it would
    // stand as a second object beside the star, on the star's own column.
    std::vector<std::size_t> sat;
    std::vector<int> si(n), sj(n);
    for (std::size_t k = 0; k < n; ++k)
        if (saturated_pixel(p, nfr, a, ci[k], cj[k], level, si[k], sj[k])) sat.push_back(k);
    if (sat.empty()) return;

    static std::vector<int> iseg, jseg;
    std::vector<char> done(n, 0);
    std::vector<int> oi, oj, oc;  // the list as it becomes
    int merged = 0, stars = 0;
    for (std::size_t s = 0; s < sat.size(); ++s) {
        const std::size_t k = sat[s];
        if (done[k] != 0) continue;
        done[k] = 1;
        const int npx = joined_area(p, nfr, a, si[k], sj[k], level, iseg, jseg);
        // The other objects on this area: their pixels are in its lists.
        std::vector<long long> keys;
        area_keys(iseg, jseg, keys);
        int on = 1;
        for (std::size_t t = s + 1; t < sat.size(); ++t) {
            const std::size_t m = sat[t];
            if (done[m] != 0) continue;
            if (!std::binary_search(keys.begin(), keys.end(), place_key(si[m], sj[m]))) continue;
            done[m] = 1;
            ++on;
        }
        const Cores cores = cores_of(p, nfr, a, iseg, jseg, npx, level);
        // A star alone on a plateau without a column keeps the place its
        // wings gave it.
        if (on == 1 && !cores.trailed && cores.at.size() == 1) {
            oi.push_back(ci[k]);
            oj.push_back(cj[k]);
            oc.push_back(cc[k]);
            continue;
        }
        for (const Core& c : cores.at) {
            oi.push_back(c.i);
            oj.push_back(c.j);
            oc.push_back(kObjFound);
        }
        merged += on;
        stars += static_cast<int>(cores.at.size());
    }
    // The objects off saturated pixels, in their order.
    for (std::size_t k = 0; k < n; ++k) {
        if (done[k] != 0) continue;
        oi.push_back(ci[k]);
        oj.push_back(cj[k]);
        oc.push_back(cc[k]);
    }
    if (merged == 0) return;
    // An area may give more stars than it had objects: a list at its
    // capacity keeps its first entries.
    const std::size_t out = std::min(oi.size(), static_cast<std::size_t>(objcat.nobmax));
    std::copy_n(oi.begin(), out, ci.begin());
    std::copy_n(oj.begin(), out, cj.begin());
    std::copy_n(oc.begin(), out, cc.begin());
    nob = static_cast<int>(out);
    arranpos(nob, ci, cj, cc);
    outln("  ++ " + fmt::I(merged, 4) + " saturated objects on plateaus and bleeding columns listed as " +
          fmt::I(stars, 4) + " stars at their cores");
}

namespace {

// The largest of the n values at v (n >= 1), several values at a time.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) std::int32_t largest(const std::int32_t* v, int n) {
    std::int32_t top = v[0];
    for (int k = 1; k < n; ++k) top = v[k] > top ? v[k] : top;
    return top;
}

}  // namespace

std::vector<std::pair<int, int>> saturated_cores(int nfr, const Pics& p, int level, float sky, float noise) {
    std::vector<std::pair<int, int>> at;
    const Area a = picture_of(p, nfr);
    if (a.ni < 1 || a.nj < 1) return at;
    // A sky that reaches the level leaves no star to tell from it.
    const double rise = 5.0 * std::max(static_cast<double>(noise), 1.0);
    if (static_cast<double>(sky) + rise >= static_cast<double>(level)) return at;
    // A flank of a star's plateau stands `rise` above the sky at least;
    // beside a hit on the sky it is the sky.
    const auto flank = [&](int i, int j, int step) {
        int x = i;
        while (x >= 1 && x <= a.ni && p.ix(x, j, nfr) >= level) x += step;
        // Beyond the picture's edge the plateau's flank is not seen: the
        // edge pixel stands for it.
        x = std::clamp(x, 1, a.ni);
        const std::int32_t v = p.ix(x, j, nfr);
        return v >= level || (!is_blank(v) && static_cast<double>(v) - static_cast<double>(sky) >= rise);
    };

    static std::vector<int> iseg, jseg;
    std::unordered_set<long long> seen;
    for (int j = 1; j <= a.nj; ++j) {
        const std::int32_t* row = &p.ix(1, j, nfr);
        // Most rows hold no pixel at the level: one pass for the row's
        // largest value, which runs on several pixels at a time, passes
        // them by.
        if (largest(row, a.ni) < level) continue;
        for (int i = 1; i <= a.ni; ++i) {
            if (row[i - 1] < level || seen.count(place_key(i, j)) != 0) continue;
            const int npx = joined_area(p, nfr, a, i, j, level, iseg, jseg);
            for (int k = 0; k < npx; ++k) seen.insert(place_key(iseg[static_cast<std::size_t>(k)], jseg[static_cast<std::size_t>(k)]));
            const Cores cores = cores_of(p, nfr, a, iseg, jseg, npx, level);
            for (const Core& c : cores.at) {
                // A hit of one or a few pixels on the sky (a cosmic ray
                // reaching the level) is no star.
                if (!flank(c.i, c.j, -1) || !flank(c.i, c.j, 1)) continue;
                at.emplace_back(c.i, c.j);
            }
        }
    }
    return at;
}

void satpeaks(int nfr, const Pics& p, int level, float sky, float noise) {
    if (!list_ok(nfr)) return;
    const std::vector<std::pair<int, int>> found = saturated_cores(nfr, p, level, sky, noise);
    int& nob = objcat.nob(nfr);
    const std::span<int> ci = list_i(nfr), cj = list_j(nfr), cc = list_code(nfr);
    int added = 0;
    for (std::size_t k = 0; k < found.size() && nob < objcat.nobmax; ++k) {
        const std::size_t u = static_cast<std::size_t>(nob);
        ci[u] = found[k].first;
        cj[u] = found[k].second;
        cc[u] = kObjFound;
        ++nob;
        ++added;
    }
    if (added == 0) return;
    arranpos(nob, ci, cj, cc);
    outln("  ++ " + fmt::I(added, 4) + " saturated stars added at their cores");
}

bool star_listed(int i, int j, int n, std::span<const int> ei, std::span<const int> ej) {
    return locobj(i, j, kAddBox, n, ei, ej) != 0;
}

void addsatstars(int nfr, std::span<const std::pair<int, int>> stars, const Pics& p) {
    if (stars.empty()) return;
    if (!list_ok(nfr)) return;
    const Area a = picture_of(p, nfr);
    int& nob = objcat.nob(nfr);
    const std::span<int> ci = list_i(nfr), cj = list_j(nfr), cc = list_code(nfr);

    // addobj puts each star behind the objects of its row and above, which
    // in a list sorted by J is where appending and a stable sort by J put
    // it; the list is sorted first (a sorted list stays as it is).
    arranpos(nob, ci, cj, cc);

    int added = 0;
    const int ns = static_cast<int>(stars.size());
    for (int s = 1; s <= ns; ++s) {
        const auto [i, j] = stars[static_cast<std::size_t>(s - 1)];
        if (i < 1 || i > a.ni || j < 1 || j > a.nj) continue;
        // Against the list as it stands: a star the saturated-star list
        // holds twice (found on its pixels and placed from the catalogue)
        // is added once.
        if (star_listed(i, j, nob, ci, cj)) continue;
        int inn = 0;
        addobj(i, j, inn, nfr);
        if (inn == 0) break;  // the list is full; addobj has said so
        ++added;
        outln("  - Saturated star added #:" + fmt::I(s, 3) + " @" + fmt::I(i, 6) + fmt::I(j, 6) + "   ADU:" +
              fmt::I(p.ix(i, j, nfr), 7));
    }
    outln("  -- Total number of saturated stars added: " + fmt::I(added, 3) + fmt::I(nob, 8));
}

}  // namespace xov
