#include "imageops/rowobjects.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/blankpix.h"
#include "common/frames.h"
#include "common/rounding.h"
#include "numeric/pixnoise.h"
#include "numeric/satlevel_cmd.h"

namespace xov {

namespace {

constexpr float kRunSigmas = 2.0f, kPeakSigmas = 5.0f;
constexpr int kJoinGap = 2;  // pixels below the level between two runs that make one object
constexpr int kLevelBin = 16;     // the longest stretch whose median is a point of a row's level
constexpr int kLevelDegree = 3;   // the degree of a row's level
constexpr int kLevelRounds = 10;  // fits of a row's level, at most

}  // namespace

bool bridge_bad_pixels(std::int32_t* row, int ni, std::int32_t sat, std::vector<char>& bad) {
    bad.assign(static_cast<std::size_t>(ni), 0);
    int last_good = 0;  // from 1; 0 for none yet
    bool any = false;
    for (int i = 1; i <= ni; ++i) {
        const std::int32_t v = row[i - 1];
        const bool b = v >= sat || is_blank(v);
        bad[static_cast<std::size_t>(i - 1)] = b;
        if (b && i < ni) continue;
        // A run of bad pixels from last_good + 1 to the one before the good
        // pixel i (or to ni when the row ends in it).
        const int next_good = b ? 0 : i;
        const int run_end = b ? ni : i - 1;
        for (int k = last_good + 1; k <= run_end; ++k) {
            if (last_good == 0 && next_good == 0) break;
            const float left = static_cast<float>(row[(last_good > 0 ? last_good : next_good) - 1]);
            const float right = static_cast<float>(row[(next_good > 0 ? next_good : last_good) - 1]);
            const float frac = last_good > 0 && next_good > 0
                                   ? static_cast<float>(k - last_good) / static_cast<float>(next_good - last_good)
                                   : 0.0f;
            row[k - 1] = nintf(left + (right - left) * frac);
        }
        if (!b) {
            last_good = i;
            any = true;
        }
    }
    return any;
}

namespace {

// The least-squares polynomial of the given degree through the points
// (x in -1..1), by the normal equations in double precision; coef(0..d).
// False when they are singular.
bool poly_fit(const std::vector<double>& x, const std::vector<double>& y, int degree, std::vector<double>& coef) {
    const int m = degree + 1;
    std::vector<double> a(static_cast<std::size_t>(m * (m + 1)), 0.0);
    const auto A = [&](int r, int c) -> double& { return a[static_cast<std::size_t>(r * (m + 1) + c)]; };
    std::vector<double> pw(static_cast<std::size_t>(m));
    for (std::size_t k = 0; k < x.size(); ++k) {
        pw[0] = 1.0;
        for (int e = 1; e < m; ++e) pw[static_cast<std::size_t>(e)] = pw[static_cast<std::size_t>(e - 1)] * x[k];
        for (int r = 0; r < m; ++r) {
            for (int c = 0; c < m; ++c) A(r, c) += pw[static_cast<std::size_t>(r)] * pw[static_cast<std::size_t>(c)];
            A(r, m) += pw[static_cast<std::size_t>(r)] * y[k];
        }
    }
    for (int c = 0; c < m; ++c) {
        int best = c;
        for (int r = c + 1; r < m; ++r)
            if (std::fabs(A(r, c)) > std::fabs(A(best, c))) best = r;
        if (!(std::fabs(A(best, c)) > 1e-12)) return false;
        for (int k = 0; k <= m; ++k) std::swap(A(c, k), A(best, k));
        for (int r = 0; r < m; ++r) {
            if (r == c) continue;
            const double f = A(r, c) / A(c, c);
            for (int k = c; k <= m; ++k) A(r, k) -= f * A(c, k);
        }
    }
    coef.resize(static_cast<std::size_t>(m));
    for (int r = 0; r < m; ++r) coef[static_cast<std::size_t>(r)] = A(r, m) / A(r, r);
    return true;
}

double poly_value(const std::vector<double>& coef, double x) {
    double v = 0.0;
    for (auto k = coef.size(); k-- > 0;) v = v * x + coef[k];
    return v;
}

double median_in(std::vector<double> v) {
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// The smooth level of a row (bridged, ni values) as out(0..ni-1): a
// polynomial of the third degree through the medians of short stretches
// of the row, fitted again without the stretches that stand more than 3
// of their own sigmas above it (objects only raise a row) or 5 below it
// (a dip of the sky), until none more is left out.  A sky that varies slowly along the row
// (a slope, a vignetted or curved sensitivity) is followed; an object
// (a star, a galaxy's light) is not.  False when no level could be fitted.
bool smooth_level(const std::int32_t* row, int ni, float sigma, std::vector<double>& out) {
    const int bin = std::clamp(ni / 16, 3, kLevelBin);
    const int nb = ni / bin;  // the last stretch takes what is left over
    if (nb < 2) return false;
    std::vector<double> x, y, xs, ys, stretch, coef;
    const double half = 0.5 * static_cast<double>(ni - 1);
    for (int b = 0; b < nb; ++b) {
        const int i1 = b * bin, i2 = b == nb - 1 ? ni : i1 + bin;
        stretch.assign(row + i1, row + i2);
        x.push_back((0.5 * (i1 + i2 - 1) - half) / std::max(half, 1.0));
        y.push_back(median_in(stretch));
    }
    const int degree = std::min(kLevelDegree, nb - 1);
    // A stretch's median holds the pixels' noise over the root of its
    // length, and whole values a step of one count.
    const double floor = std::max(1.25 * sigma / std::sqrt(static_cast<double>(bin)), 0.5);
    std::vector<char> kept(x.size(), 1), was;
    for (int round = 0; round < kLevelRounds; ++round) {
        xs.clear();
        ys.clear();
        for (std::size_t k = 0; k < x.size(); ++k)
            if (kept[k]) {
                xs.push_back(x[k]);
                ys.push_back(y[k]);
            }
        if (static_cast<int>(xs.size()) < degree + 1 || !poly_fit(xs, ys, degree, coef)) return false;
        std::vector<double> dev;
        for (std::size_t k = 0; k < xs.size(); ++k) dev.push_back(std::fabs(ys[k] - poly_value(coef, xs[k])));
        const double spread = std::max(1.4826 * median_in(dev), floor);
        was = kept;
        int left = 0;
        for (std::size_t k = 0; k < x.size(); ++k) {
            const double d = y[k] - poly_value(coef, x[k]);
            kept[k] = d <= 3.0 * spread && d >= -5.0 * spread;
            left += kept[k];
        }
        if (kept == was) break;
        if (left < degree + 2) {
            kept = was;
            break;
        }
    }
    out.resize(static_cast<std::size_t>(ni));
    for (int i = 0; i < ni; ++i) out[static_cast<std::size_t>(i)] = poly_value(coef, (i - half) / std::max(half, 1.0));
    return true;
}

}  // namespace

int widest_object(const Pics& p, int f) {
    const int ni = std::min(pic.nii(f), p.nu), nj = std::min(pic.njj(f), p.nv);
    if (ni < 3 || nj < 1) return 0;
    const std::int32_t sat = sky_saturation_limit(f);
    // Whole values: a spread below one count is none.
    const float sigma = std::max(neighbour_noise(p, f, 1, ni, 1, nj, true, sat), 0.5f);
    const double run_level = kRunSigmas * sigma, peak_level = kPeakSigmas * sigma;
    std::vector<std::int32_t> row(static_cast<std::size_t>(ni));
    std::vector<double> level;
    std::vector<char> bad;
    int widest = 0;
    for (int j = 1; j <= nj; ++j) {
        const std::int32_t* src = &p.ix(1, j, f);
        std::copy_n(src, ni, row.begin());
        if (!bridge_bad_pixels(row.data(), ni, sat, bad) || !smooth_level(row.data(), ni, sigma, level)) continue;
        // The runs above the level; a run that reaches the row's first or
        // last pixel is not counted (the fit is least sure there).
        int start = 0, last = 0;  // from 1; start 0: no run open
        bool peak = false;
        const auto close = [&] {
            if (start > 1 && last < ni && peak) widest = std::max(widest, last - start + 1);
            start = 0;
            peak = false;
        };
        for (int i = 1; i <= ni; ++i) {
            const auto k = static_cast<std::size_t>(i - 1);
            const bool saturated = src[k] >= sat;
            const double above = static_cast<double>(row[k]) - level[k];
            if (!saturated && !(above > run_level)) continue;
            if (start > 0 && i - last > kJoinGap + 1) close();
            if (start == 0) start = i;
            last = i;
            peak = peak || saturated || above > peak_level;
        }
        if (start > 0) close();
    }
    return widest;
}

int offered_smoothing(int widest) { return 5 * widest <= kLongestSmoothing ? kLongestSmoothing : 0; }

int offered_block(int widest, int most) {
    if (most < 3 || 3 * widest > most) return 0;
    return std::min(std::max(41, 3 * widest), most);
}

}  // namespace xov
