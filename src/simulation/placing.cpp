#include "simulation/placing.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/textfmt.h"
#include "common/rounding.h"
#include "numeric/numlib.h"
#include "simulation/simseed.h"
#include "simulation/templates.h"

namespace xov {

namespace {

// Whether the work picture's geometry is whole: a used part inside the
// declared size, and the array as large as declared.
bool picture_ok(std::span<const float> xx, int nu, int nv, int ni, int nj) {
    if (nu < 1 || nv < 1 || ni > nu || nj > nv) return false;
    detail::need("work picture", nu * nv, xx.size());
    return true;
}

// The picture rows and columns an nsp x nsp grid of an object at the
// rounded position (ii, jj) covers inside the used part: grid elements
// i = lo..hi land on pixels i + ii - nh - 1 (likewise along J).
struct Span1 {
    int lo, hi;
};
Span1 grid_span(int centre, int nsp, int n) {
    const long long off = static_cast<long long>(centre) - nsp / 2 - 1;  // pixel = i + off
    const long long lo = std::max<long long>(1, 1 - off);
    const long long hi = std::min<long long>(nsp, n - off);
    return {static_cast<int>(lo), static_cast<int>(hi)};
}

// Adds factor times grid element (i, j) to the picture pixel it lands on,
// for the grid of an object at (x, y).
void add_grid(const Grid& g, int nsp, float factor, float x, float y, std::span<float> xx, int nu, int ni, int nj) {
    const int ii = nint(x), jj = nint(y);
    const Span1 si = grid_span(ii, nsp, ni), sj = grid_span(jj, nsp, nj);
    if (si.lo > si.hi || sj.lo > sj.hi) return;
    const long long offi = static_cast<long long>(ii) - nsp / 2 - 1;
    const long long offj = static_cast<long long>(jj) - nsp / 2 - 1;
    const int n = si.hi - si.lo + 1;
    for (int j = sj.lo; j <= sj.hi; ++j) {
        float* prow = xx.data() + (offj + j - 1) * static_cast<long long>(nu) + (offi + si.lo - 1);
        const float* grow = &g.at(si.lo, j);
        for (int k = 0; k < n; ++k) prow[k] += grow[k] * factor;
    }
}

int fit_grid(int n) { return std::clamp(n, 0, kGridSide); }

}  // namespace

float arint(const Tmpl& arr, float x1, float x2, float y1, float y2) {
    const int ns = arr.ns;
    const auto c = [ns](int k) { return std::clamp(k, -ns, ns); };
    const int ix1 = c(nint(x1 - 0.499999f));
    const int ix2 = c(nint(x2 + 0.499999f));
    const int iy1 = c(nint(y1 - 0.499999f));
    const int iy2 = c(nint(y2 + 0.499999f));
    float ans = 0.0f;
    for (int j = iy2; j <= iy1; ++j) {
        const float* row = &arr.at(0, j);
        for (int i = ix2; i <= ix1; ++i) ans += row[i];
    }
    float dy1 = 0.0f, dy2 = 0.0f, dx1 = 0.0f, dx2 = 0.0f;
    if (iy1 < ns) {
        dy1 = y1 - static_cast<float>(iy1);
        const float* row = &arr.at(0, iy1 + 1);
        for (int i = ix2; i <= ix1; ++i) ans += dy1 * row[i];
    }
    if (iy2 > -ns) {
        dy2 = static_cast<float>(iy2) - y2;
        const float* row = &arr.at(0, iy2 - 1);
        for (int i = ix2; i <= ix1; ++i) ans += dy2 * row[i];
    }
    if (ix1 < ns) {
        dx1 = x1 - static_cast<float>(ix1);
        for (int j = iy2; j <= iy1; ++j) ans += dx1 * arr.at(ix1 + 1, j);
    }
    if (ix2 > -ns) {
        dx2 = static_cast<float>(ix2) - x2;
        for (int j = iy2; j <= iy1; ++j) ans += dx2 * arr.at(ix2 - 1, j);
    }
    // A corner beyond an edge that was not taken has weight 0 (and no
    // element to read).
    if (dx1 != 0.0f && dy1 != 0.0f) ans += dx1 * dy1 * arr.at(ix1 + 1, iy1 + 1);
    if (dx1 != 0.0f && dy2 != 0.0f) ans += dx1 * dy2 * arr.at(ix1 + 1, iy2 - 1);
    if (dx2 != 0.0f && dy1 != 0.0f) ans += dx2 * dy1 * arr.at(ix2 - 1, iy1 + 1);
    if (dx2 != 0.0f && dy2 != 0.0f) ans += dx2 * dy2 * arr.at(ix2 - 1, iy2 - 1);
    return ans;
}

void addstar(const Tmpl& star, float x, float y, float flux, int nsp, float cell, int inoise, float gain,
             std::span<float> xx, int nu, int nv, int ni, int nj) {
    if (!picture_ok(xx, nu, nv, ni, nj)) return;
    nsp = fit_grid(nsp);
    const int ii = nint(x), jj = nint(y);
    const float dx = x - static_cast<float>(ii), dy = y - static_cast<float>(jj);
    const int nh = nsp / 2;
    const float hx = static_cast<float>(nh) + dx + 1.5f;
    const float hy = static_cast<float>(nh) + dy + 1.5f;
    Grid sum;
    float s = 0.0f;
    for (int j = 1; j <= nsp; ++j) {
        const float w1 = (hy - static_cast<float>(j)) * cell;
        const float w2 = w1 - cell;
        for (int i = 1; i <= nsp; ++i) {
            const float u1 = (hx - static_cast<float>(i)) * cell;
            const float u2 = u1 - cell;
            const float e = arint(star, u1, u2, w1, w2);
            sum.at(i, j) = e;
            s += e;
        }
    }
    if (!(s > 0.0f)) return;  // no light on the grid: nothing to scale

    float factor = 1.0f / s;  // above 2: the profile with unit sum, not scaled to the flux
    if (inoise == 0 || inoise == 2) {
        factor = flux / s;
    } else if (inoise == 1 || inoise < 0) {
        simseed();
        const float g = gasdev(simidum());
        const float noisy = flux + g * std::sqrt(std::max(flux * gain, 0.0f)) / gain;
        factor = noisy / s;
    }
    if (inoise == 2) {
        simseed();
        int& idum = simidum();
        for (int j = 1; j <= nsp; ++j)
            for (int i = 1; i <= nsp; ++i) {
                float& e = sum.at(i, j);
                e *= factor;
                const float g = gasdev(idum);
                e += g * std::sqrt(std::max(e * gain, 0.0f)) / gain;
            }
        factor = 1.0f;
    }
    add_grid(sum, nsp, factor, x, y, xx, nu, ni, nj);
}

void arrgal(const Tmpl& tmpl, float x, float y, float rot, float ab, int nsp, float cell, Grid& sum) {
    nsp = fit_grid(nsp);
    const int nh = nsp / 2;
    const float hx = static_cast<float>(nh) + (x - static_cast<float>(nint(x))) + 1.5f;
    const float hy = static_cast<float>(nh) + (y - static_cast<float>(nint(y))) + 1.5f;
    const float cell2 = cell / ab;
    const float ns = static_cast<float>(tmpl.ns);
    for (int j = 1; j <= nsp; ++j) {
        const float w1 = (hy - static_cast<float>(j)) * cell2;
        float* row = &sum.at(1, j);
        if (std::fabs(w1) > ns) {
            std::fill_n(row, nsp, 0.0f);
            continue;
        }
        const float w2 = w1 - cell2;
        for (int i = 1; i <= nsp; ++i) {
            const float u1 = (hx - static_cast<float>(i)) * cell;
            row[i - 1] = arint(tmpl, u1, u1 - cell, w1, w2);
        }
    }
    if (std::fabs(rot) > 5.0f && ab < 0.93f) {
        Grid work;
        rrot(hx - 0.5f, hy - 0.5f, rot, sum.v, work.v, kGridSide, kGridSide, nsp, nsp);
    }
}

void expandgal(int& nsp, int minwid, Grid& gala, int nn) {
    nsp = fit_grid(nsp);
    // A grid already as wide as asked gets no border (a negative one would
    // cut it).
    int nadd = std::max((minwid - nsp + 1) / 2, 0);
    if (nn == 2 && nadd % 2 == 1) ++nadd;
    int nnew = nsp + 2 * nadd;
    if (nnew > kGridSide) {
        nnew = kGridSide;
        nadd = (kGridSide - nsp) / 2;
    }
    if (nadd == 0) {
        nsp = nnew;
        return;
    }
    Grid g;  // zeroed
    for (int j = 1; j <= nsp; ++j)
        for (int i = 1; i <= nsp; ++i) g.at(i + nadd, j + nadd) = gala.at(i, j);
    gala = g;
    nsp = nnew;
}

void shrtemp(Grid& x, int nsp, int ibeg, int jbeg) {
    ibeg = ibeg != 0 ? 1 : 0;
    jbeg = jbeg != 0 ? 1 : 0;
    // The fine grid holds 99 elements a side: at most 49 binned ones.
    nsp = std::clamp(nsp, 0, (kGridSide - 1) / 2);
    // Element (i, j) reads elements at (2i - 1, 2j - 1) and beyond, never
    // before its own place: binning in place in order is safe.
    for (int j = 1; j <= nsp; ++j)
        for (int i = 1; i <= nsp; ++i) {
            const int a = 2 * i + ibeg - 1, b = 2 * j + jbeg - 1;
            x.at(i, j) = x.at(a, b) + x.at(a + 1, b) + x.at(a, b + 1) + x.at(a + 1, b + 1);
        }
}

void convarr(const Grid& arr, int nar, const Grid& rkern, int nk, Grid& res, float& rnorm) {
    nar = fit_grid(nar);
    nk = fit_grid(nk);
    for (int j = 1; j <= nar; ++j) std::fill_n(&res.at(1, j), nar, 0.0f);
    if (std::fabs(rnorm) < 0.00001f) {
        float s = 0.0f;
        for (int j = 1; j <= nk; ++j)
            for (int i = 1; i <= nk; ++i) s += rkern.at(i, j);
        rnorm = s;
        if (std::fabs(rnorm) < 0.00001f) {
            outln(" **** Convolution kernel is a zero array ****");
            return;
        }
    }
    // The bounding box of the non-zero input elements: the rest add only
    // zeros to every sum.
    int kmin = nar + 1, kmax = 0, jmin = nar + 1, jmax = 0;
    for (int j = 1; j <= nar; ++j)
        for (int k = 1; k <= nar; ++k)
            if (arr.at(k, j) != 0.0f) {
                kmin = std::min(kmin, k);
                kmax = std::max(kmax, k);
                jmin = std::min(jmin, j);
                jmax = std::max(jmax, j);
            }
    if (kmax == 0) return;
    const int c = nk / 2;
    for (int b = 1; b <= nar; ++b) {
        const int jlo = std::max({b - c, 1, jmin}), jhi = std::min({b + c, nar, jmax});
        if (jlo > jhi) continue;
        for (int g = 1; g <= nar; ++g) {
            const int klo = std::max({g - c, 1, kmin}), khi = std::min({g + c, nar, kmax});
            if (klo > khi) continue;
            float s = 0.0f;
            const int n = khi - klo + 1;
            for (int j = jlo; j <= jhi; ++j) {
                // kernel element (k - g + c + 1, j - b + c + 1) with input element (k, j)
                const float* kr = &rkern.at(klo - g + c + 1, j - b + c + 1);
                const float* ar = &arr.at(klo, j);
                for (int k = 0; k < n; ++k) s += kr[k] * ar[k];
            }
            res.at(g, b) = s;
        }
    }
}

void addgal(const Grid& obj, int nsp, float flux, float x, float y, std::span<float> xx, int nu, int nv, int ni,
            int nj) {
    if (!picture_ok(xx, nu, nv, ni, nj)) return;
    nsp = fit_grid(nsp);
    float s = 0.0f;
    for (int j = 1; j <= nsp; ++j)
        for (int i = 1; i <= nsp; ++i) s += obj.at(i, j);
    if (s < 0.0000001f) {
        outln(" *** object too small, not added to frame ***");
        return;
    }
    add_grid(obj, nsp, flux / s, x, y, xx, nu, ni, nj);
}

void addcosray(int nob, std::span<const float> x, std::span<const float> y, std::span<const float> amp,
               std::span<float> xx, int nu, int nv, int ni, int nj) {
    outln("   .....adding cosmic rays");
    simseed();
    if (!picture_ok(xx, nu, nv, ni, nj) || nob < 1) return;
    detail::need("addcosray x", nob, x.size());
    detail::need("addcosray y", nob, y.size());
    detail::need("addcosray amp", nob, amp.size());
    static constexpr std::array<std::array<int, 2>, 8> kStep = {
        {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}};
    const auto put = [&](long long i, long long j, float v) {
        if (i >= 1 && i <= ni && j >= 1 && j <= nj) xx[static_cast<std::size_t>((i - 1) + (j - 1) * nu)] = v;
    };
    int& idum = simidum();
    for (int k = 1; k <= nob; ++k) {
        const std::size_t e = static_cast<std::size_t>(k - 1);
        const int ic = nint(x[e]), jc = nint(y[e]);
        const float a = amp[e];
        outln(ff(k, ic, jc, a));
        put(ic, jc, a);
        if (a > 2000.0f) {
            const int d = std::clamp(trunc_int(7.999f * ran1(idum) + 1.0f), 1, 8);
            const long long s = kStep[static_cast<std::size_t>(d - 1)][0], t = kStep[static_cast<std::size_t>(d - 1)][1];
            put(ic + s, jc + t, 0.15f * a);
            if (a > 20000.0f) put(ic + 2 * s, jc + 2 * t, 0.5f * a);
        }
    }
}

void makeframe(std::span<std::int32_t> ix, std::span<const float> xx, int nu, int nv, int nus, int nvs, int ni,
               int nj) {
    if (ni < 1 || nj < 1 || ni > nu || nj > nv || ni > nus || nj > nvs) return;
    detail::need("makeframe frame", nu * nv, ix.size());
    detail::need("makeframe work picture", nus * nvs, xx.size());
    // A pixel without a value in the work picture (NaN, from a background
    // with gaps: sky, noise and objects added to it leave it without one)
    // is a blank pixel of the frame, never a number.
    for (int j = 1; j <= nj; ++j) {
        const float* x = xx.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nus);
        std::int32_t* out = ix.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nu);
        nint_row(x, out, ni);
        for (int i = 0; i < ni; ++i)
            if (std::isnan(x[i])) out[i] = kBlankPixel;
    }
}

}  // namespace xov
