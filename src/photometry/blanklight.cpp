#include "photometry/blanklight.h"

#include <algorithm>
#include <cmath>

#include "common/blankpix.h"
#include "common/nodata.h"
#include "common/rounding.h"

namespace xov {

bool KnownPixels::valued(int i, int j) const { return f.inside(i, j) && !is_blank(f.at(i, j)) && (chip == nullptr || !(masked_pixel(*chip, i, j) || remembered_nodata(*chip, i, j))); }

namespace {

constexpr float kCore = 1.0f;  // pixels from the centre

// The bilinear value at (x, y) from the valued ones of the four pixels
// around the point, their weights renormalised; false when those hold
// less than half of the weight.
bool opposite_light(const KnownPixels& k, float x, float y, float& v) {
    const int i0 = static_cast<int>(std::floor(x)), j0 = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(i0), fy = y - static_cast<float>(j0);
    float sum = 0.0f, weight = 0.0f;
    for (int q = 0; q <= 1; ++q)
        for (int r = 0; r <= 1; ++r) {
            if (!k.valued(i0 + r, j0 + q)) continue;
            const float w = (r == 0 ? 1.0f - fx : fx) * (q == 0 ? 1.0f - fy : fy);
            sum += w * static_cast<float>(k.f.at(i0 + r, j0 + q));
            weight += w;
        }
    if (weight < 0.5f) return false;
    v = sum / weight;
    return true;
}

}  // namespace

bool pixel_light(const KnownPixels& k, int i, int j, float cx, float cy, float sky, float& light, std::vector<float>& work, bool upper) {
    double s = 0.0;
    int n = 0;
    for (int q = j - 1; q <= j + 1; ++q)
        for (int p = i - 1; p <= i + 1; ++p) {
            if ((p == i && q == j) || !k.valued(p, q)) continue;
            s += static_cast<double>(k.f.at(p, q));
            ++n;
        }
    const bool local = n >= kMinNeighbours;
    const float near = local ? static_cast<float>(s / n) - sky : 0.0f;
    const float d = std::hypot(static_cast<float>(i) - cx, static_cast<float>(j) - cy);
    // Within kCore of the centre the light falls steeply across a pixel:
    // the mean of the neighbours and the median of a distance a pixel wide
    // both stand below the pixel's own (a blank pixel 0.7 px from a star's
    // centre took three quarters of its light), and the point opposite it
    // through the centre gives it.
    float opposite = 0.0f;
    const bool across = !upper && opposite_light(k, 2.0f * cx - static_cast<float>(i), 2.0f * cy - static_cast<float>(j), opposite);
    if (across && d < kCore) {
        light = opposite - sky;
        return true;
    }
    // The object's profile: the median of its valued pixels within half a
    // pixel of the same distance.
    work.clear();
    const int r = static_cast<int>(std::ceil(d + 0.5f));
    const int ic = static_cast<int>(std::lround(cx)), jc = static_cast<int>(std::lround(cy));
    for (int q = jc - r - 1; q <= jc + r + 1; ++q)
        for (int p = ic - r - 1; p <= ic + r + 1; ++p) {
            if (std::fabs(std::hypot(static_cast<float>(p) - cx, static_cast<float>(q) - cy) - d) > 0.5f || !k.valued(p, q)) continue;
            work.push_back(static_cast<float>(k.f.at(p, q)) - sky);
        }
    if (static_cast<int>(work.size()) < kMinProfile) {
        light = near;
        return local;
    }
    const std::size_t h = work.size() / 2;
    std::nth_element(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(h), work.end());
    light = work[h];
    if (work.size() % 2 == 0) light = 0.5f * (light + *std::max_element(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(h)));
    if (local) light = upper ? std::max(light, near) : std::min(light, near);
    // Nor more than the point opposite it through the centre holds: the
    // median of a distance is a round object's light there, and beside a
    // close pair or an elongated object the pixels off its long axis hold
    // far less (a blank block there gave a pair in a 10 px aperture a
    // tenth of a magnitude more than its pixels hold).
    if (across) light = std::min(light, opposite - sky);
    return true;
}

FilledWindow fill_blank_window(const FrameView& f, int ci, int cj, int half, float reali, float realj, float sky, float radius, bool upper) {
    FilledWindow w;
    w.view = f;
    const int ni = std::min(f.ni, f.nu), nj = std::min(f.nj, f.nv);
    const int i1 = std::max(ci - half, 1), i2 = std::min(ci + half, ni);
    const int j1 = std::max(cj - half, 1), j2 = std::min(cj + half, nj);
    if (i1 > i2 || j1 > j2) return w;
    bool any = false;
    for (int j = j1; j <= j2 && !any; ++j) {
        const std::int32_t* row = f.ix.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(f.nu);
        for (int i = i1; i <= i2; ++i) any |= is_blank(row[i - 1]);
    }
    if (!any) return w;
    const int side_i = i2 - i1 + 1, side_j = j2 - j1 + 1;
    thread_local std::vector<std::int32_t> copy;
    thread_local std::vector<float> work;
    copy.resize(static_cast<std::size_t>(side_i) * static_cast<std::size_t>(side_j));
    const KnownPixels known{f};
    const float r2 = radius * radius;
    for (int j = j1; j <= j2; ++j) {
        const std::int32_t* row = f.ix.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(f.nu);
        std::int32_t* out = copy.data() + static_cast<std::size_t>(j - j1) * static_cast<std::size_t>(side_i);
        for (int i = i1; i <= i2; ++i) {
            std::int32_t v = row[i - 1];
            if (is_blank(v)) {
                float light = 0.0f;
                v = nint(sky + (pixel_light(known, i, j, reali, realj, sky, light, work, upper) ? light : 0.0f));
                const float dx = static_cast<float>(i) - reali, dy = static_cast<float>(j) - realj;
                if (dx * dx + dy * dy <= r2) ++w.filled;
            }
            out[i - i1] = v;
        }
    }
    if (w.filled == 0) return w;
    w.view = FrameView{copy, side_i, side_j, side_i, side_j};
    w.di = i1 - 1;
    w.dj = j1 - 1;
    return w;
}

}  // namespace xov

namespace xov {

void xovhot_blanks(std::span<float> ri, std::span<float> sp, float reali, float realj, float sky, const NeighbourMask& mask, int nap,
                   std::span<const int> irarr, const FrameView& f, std::span<float> pixn, int iw, int* nblank, std::span<float> upper,
                   bool show_mask) {
    const int n = std::clamp(nap, 0, static_cast<int>(irarr.size()));
    FilledWindow w;
    if (n > 0 && std::fabs(reali) < 1.0e7f && std::fabs(realj) < 1.0e7f) {
        const int d = irarr[static_cast<std::size_t>(n - 1)];
        w = fill_blank_window(f, nint(reali), nint(realj), (d + 1) / 2 + 2, reali, realj, sky, 0.5f * static_cast<float>(d) + 0.7072f);
    }
    const std::size_t nu = std::min(upper.size(), static_cast<std::size_t>(n));
    if (w.filled == 0) {
        xovhot(ri, sp, reali, realj, sky, mask, nap, irarr, f, pixn, iw, nblank, show_mask);
        std::copy_n(ri.begin(), std::min(nu, ri.size()), upper.begin());
        return;
    }
    xovhot(ri, sp, reali - static_cast<float>(w.di), realj - static_cast<float>(w.dj), sky, mask, nap, irarr, w.view, pixn, iw, nullptr, show_mask);
    if (nblank != nullptr) *nblank = w.filled;
    if (nu == 0) return;
    // The same apertures with every blank pixel at its largest light (the
    // window is made anew: the first one's buffer is reused).
    const int d = irarr[static_cast<std::size_t>(n - 1)];
    const FilledWindow u = fill_blank_window(f, nint(reali), nint(realj), (d + 1) / 2 + 2, reali, realj, sky, 0.5f * static_cast<float>(d) + 0.7072f, true);
    std::vector<float> usp(sp.size()), upix(pixn.size());
    std::vector<float> uri(std::max(ri.size(), nu));
    xovhot(uri, usp, reali - static_cast<float>(u.di), realj - static_cast<float>(u.dj), sky, mask, nap, irarr, u.view, upix, 0, nullptr, show_mask);
    std::copy_n(uri.begin(), nu, upper.begin());
}

}  // namespace xov
