#include "photometry/starwidth.h"

#include <algorithm>
#include <cmath>

#include "common/blankpix.h"
#include "common/prefetch.h"
#include "common/rounding.h"
#include "photometry/growthcurve.h"

namespace xov {

float peak_width(const PhotTable& t, int n) {
    // All objects are measured in the same aperture where their isolation
    // allows, so that widths compare alike whatever the growth curves'
    // stopping rule made of each object's isolation aperture.
    const int k = std::clamp(std::min(t.iso(n), kWidthAperture), 1, kTableApertures);
    const float m = t.mag(k, n);
    const float pk = t.peak(n);
    if (!(m < kNoMag) || !(pk > 0.0f)) return 0.0f;
    const float w = std::sqrt(std::pow(10.0f, -0.4f * m) / pk);
    return std::isfinite(w) ? w : 0.0f;
}

float typical_of(std::vector<float> w) {
    if (w.empty()) return 0.0f;
    std::sort(w.begin(), w.end());
    // The narrowest group of widths within kWidthCluster of its narrowest
    // that holds a tenth of them (2 to kWidthGroup): the stars, whatever
    // number of wider galaxies, knots and blends lies above them.
    const std::size_t n = w.size();
    const std::size_t need = std::clamp<std::size_t>(n / 10, 2, static_cast<std::size_t>(kWidthGroup));
    std::size_t last = 0;
    for (std::size_t a = 0; a < n; ++a) {
        last = std::max(last, a);
        while (last < n && w[last] <= kWidthCluster * w[a]) ++last;
        const std::size_t count = last - a;
        if (count >= need) return w[a + count / 2];
    }
    // No such group: the upper median.
    return w[n / 2];
}

float typical_width(const PhotTable& t, std::span<const int> objs, float sat) {
    std::vector<float> w;
    for (const int n : objs) {
        const float v = peak_width(t, n);
        if (v > 0.0f && t.peak(n) + t.skyv(n) < sat) w.push_back(v);
    }
    return typical_of(std::move(w));
}

std::vector<char> star_widths(const PhotTable& t, std::span<const int> cands, float sat) {
    const float typical = typical_width(t, cands, sat);
    std::vector<char> ok(cands.size(), 0);
    for (std::size_t k = 0; k < cands.size(); ++k) ok[k] = star_width(peak_width(t, cands[k]), typical) ? 1 : 0;
    return ok;
}

namespace {

// The radius of the circle pixel_shape takes for an object of the given
// width.
float shape_radius(float width) { return std::clamp(1.5f * width, 2.0f, 15.0f); }

}  // namespace

void prefetch_shape(const FrameView& f, float x, float y, float width) {
    if (f.ix.empty() || !std::isfinite(x) || !std::isfinite(y) || !f.inside(nint(x), nint(y))) return;
    prefetch_square(f.ix, f.nu, f.ni, f.nj, nint(x), nint(y), static_cast<int>(std::ceil(shape_radius(width))));
}

PixelShape pixel_shape(const FrameView& f, float x, float y, float sky, float width) {
    PixelShape s;
    if (f.ix.empty() || !std::isfinite(x) || !std::isfinite(y)) return s;
    const float r = shape_radius(width);
    const int h = static_cast<int>(std::ceil(r));
    const int i0 = nint(x), j0 = nint(y);
    // The square's pixels on the picture, row by row.
    const int i1 = static_cast<int>(std::max<long long>(static_cast<long long>(i0) - h, 1));
    const int i2 = static_cast<int>(std::min<long long>(static_cast<long long>(i0) + h, std::min(f.ni, f.nu)));
    const int j1 = static_cast<int>(std::max<long long>(static_cast<long long>(j0) - h, 1));
    const int j2 = static_cast<int>(std::min<long long>(static_cast<long long>(j0) + h, std::min(f.nj, f.nv)));
    const double rr = static_cast<double>(r) * r;
    double sum = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, syy = 0.0, sxy = 0.0;
    for (int j = j1; j <= j2; ++j) {
        const double dy = j - static_cast<double>(y);
        const std::int32_t* row = f.ix.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(f.nu);
        for (int i = i1; i <= i2; ++i) {
            const double dx = i - static_cast<double>(x);
            if (dx * dx + dy * dy > rr) continue;
            const std::int32_t v = row[i - 1];
            if (is_blank(v)) continue;
            const double net = static_cast<double>(v) - sky;
            sum += net;
            sx += net * dx;
            sy += net * dy;
            sxx += net * dx * dx;
            syy += net * dy * dy;
            sxy += net * dx * dy;
        }
    }
    if (!(sum > 0.0)) return s;
    const double mxx = sxx / sum, myy = syy / sum, mxy = sxy / sum;
    s.valid = true;
    s.off = static_cast<float>(std::hypot(sx / sum, sy / sum));
    s.size2 = static_cast<float>(mxx + myy);
    s.ellip = s.size2 > 0.0f ? static_cast<float>(std::min(std::sqrt((mxx - myy) * (mxx - myy) + 4.0 * mxy * mxy) / (mxx + myy), 1.0)) : 1.0f;
    return s;
}

}  // namespace xov
