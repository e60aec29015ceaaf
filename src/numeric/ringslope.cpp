#include "numeric/ringslope.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/blankpix.h"

namespace xov {

namespace {

constexpr int kLeastPixels = 20;   // fewer pixels give no slope
constexpr int kMostPixels = 2000;  // a wider ring is thinned to about this many (a slope to
                                   // a tenth of the noise over the ring)
constexpr int kPasses = 4;

struct Sample {
    float dx, dy, v;
};

// The plane v = a + gx dx + gy dy through the samples kept, by least
// squares; false when the samples do not fix it.
bool fit_plane(const std::vector<Sample>& s, const std::vector<char>& keep, double& a, double& gx, double& gy) {
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0, sv = 0, sxv = 0, syv = 0;
    for (std::size_t k = 0; k < s.size(); ++k) {
        if (keep[k] == 0) continue;
        const double x = s[k].dx, y = s[k].dy, v = s[k].v;
        n += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        syy += y * y;
        sxy += x * y;
        sv += v;
        sxv += x * v;
        syv += y * v;
    }
    if (n < kLeastPixels) return false;
    // The normal equations, solved by Cramer's rule.
    const double m[3][3] = {{n, sx, sy}, {sx, sxx, sxy}, {sy, sxy, syy}};
    const double r[3] = {sv, sxv, syv};
    const auto det3 = [](const double q[3][3]) {
        return q[0][0] * (q[1][1] * q[2][2] - q[1][2] * q[2][1]) - q[0][1] * (q[1][0] * q[2][2] - q[1][2] * q[2][0]) +
               q[0][2] * (q[1][0] * q[2][1] - q[1][1] * q[2][0]);
    };
    const double d = det3(m);
    if (!(std::fabs(d) > 1e-9 * n * n * n)) return false;
    double out[3];
    for (int c = 0; c < 3; ++c) {
        double q[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) q[i][j] = j == c ? r[i] : m[i][j];
        out[c] = det3(q) / d;
    }
    a = out[0];
    gx = out[1];
    gy = out[2];
    return std::isfinite(a) && std::isfinite(gx) && std::isfinite(gy);
}

}  // namespace

void ring_slope(std::span<const std::int32_t> ix, int nu, int nv, int ni, int nj, float x, float y, float r1, float r2, float& gx, float& gy,
                float* spread) {
    gx = gy = 0.0f;
    if (spread != nullptr) *spread = 0.0f;
    if (!std::isfinite(x) || !std::isfinite(y) || !(r2 > r1) || r2 > 1.0e4f || std::fabs(x) > 1.0e7f || std::fabs(y) > 1.0e7f) return;
    ni = std::min(ni, nu);
    nj = std::min(nj, nv);
    const int h = static_cast<int>(std::ceil(r2));
    const int ci = static_cast<int>(std::lround(x)), cj = static_cast<int>(std::lround(y));
    const int i1 = std::max(ci - h, 1), i2 = std::min(ci + h, ni), j1 = std::max(cj - h, 1), j2 = std::min(cj + h, nj);
    if (i1 > i2 || j1 > j2) return;
    // Every step-th row and column of a wide ring.
    const double area = 3.14159265 * (static_cast<double>(r2) * r2 - static_cast<double>(r1) * r1);
    const int step = std::max(1, static_cast<int>(std::ceil(std::sqrt(area / kMostPixels))));
    const float a2 = r1 * r1, b2 = r2 * r2;
    thread_local std::vector<Sample> s;
    s.clear();
    for (int j = j1; j <= j2; j += step) {
        const float dy = static_cast<float>(j) - y;
        const std::int32_t* row = ix.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nu);
        for (int i = i1; i <= i2; i += step) {
            const float dx = static_cast<float>(i) - x;
            const float d2 = dx * dx + dy * dy;
            if (d2 < a2 || d2 > b2 || is_blank(row[i - 1])) continue;
            s.push_back({dx, dy, static_cast<float>(row[i - 1])});
        }
    }
    if (static_cast<int>(s.size()) < kLeastPixels) return;
    thread_local std::vector<char> keep, next;
    thread_local std::vector<float> res, dev;
    keep.assign(s.size(), 1);
    res.resize(s.size());
    double a = 0.0, px = 0.0, py = 0.0;
    // Each pass fits the plane to the pixels kept and keeps those near it;
    // once the pixels kept stay the same, so does every later fit.
    for (int pass = 0;; ++pass) {
        if (!fit_plane(s, keep, a, px, py)) return;
        if (pass == kPasses) break;
        dev.clear();
        for (std::size_t k = 0; k < s.size(); ++k) {
            res[k] = static_cast<float>(s[k].v - (a + px * s[k].dx + py * s[k].dy));
            if (keep[k] != 0) dev.push_back(std::fabs(res[k]));
        }
        const std::size_t mid = dev.size() / 2;
        std::nth_element(dev.begin(), dev.begin() + static_cast<std::ptrdiff_t>(mid), dev.end());
        const float sd = 1.4826f * dev[mid];
        if (spread != nullptr) *spread = sd;
        next.resize(s.size());
        for (std::size_t k = 0; k < s.size(); ++k) next[k] = std::fabs(res[k]) <= kSlopeClip * sd ? 1 : 0;
        if (next == keep) break;
        keep.swap(next);
    }
    gx = static_cast<float>(px);
    gy = static_cast<float>(py);
}

}  // namespace xov
