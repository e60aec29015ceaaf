#include "psf/psfcircle.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "common/blankpix.h"
#include "common/frames.h"
#include "common/rounding.h"

namespace xov {

namespace {

// The squared radius limit of a circle of diameter d: nint(d^2 / 4).
long long radius_limit(int d) {
    const float r2 = static_cast<float>(d) * static_cast<float>(d) / 4.0f;
    return nint(r2);
}

// The largest r with r^2 <= lim (lim >= 0).
long long root_floor(long long lim) {
    auto r = static_cast<long long>(std::sqrt(static_cast<double>(lim)));
    while (r * r > lim) --r;
    while ((r + 1) * (r + 1) <= lim) ++r;
    return r;
}

// The PSF window (ii, jj ranges in the PSF frame) whose target pixels lie
// inside the target picture; the offset target - PSF is (iob - ipsff, job -
// jpsff).  Empty when no pixel qualifies.
struct PsfWin {
    long long a1 = 1, a2 = 0, b1 = 1, b2 = 0, lim = -1;
};

PsfWin psf_window(int nfr, int nfr2, int iob, int job, int ipsff, int jpsff, int idsub, const Pics& p) {
    PsfWin w;
    if (nfr < 1 || nfr > p.kf || nfr2 < 1 || nfr2 > p.kf) return w;
    w.lim = radius_limit(idsub);
    if (w.lim < 0) return w;
    const long long r = root_floor(w.lim);
    const long long wi = std::clamp(pic.nii(nfr2), 0, p.nu), wj = std::clamp(pic.njj(nfr2), 0, p.nv);
    const long long ti = std::clamp(pic.nii(nfr), 0, p.nu), tj = std::clamp(pic.njj(nfr), 0, p.nv);
    const long long di = static_cast<long long>(iob) - ipsff, dj = static_cast<long long>(job) - jpsff;
    w.a1 = std::max({2LL, static_cast<long long>(ipsff) - r, 1 - di});
    w.a2 = std::min({wi - 1, static_cast<long long>(ipsff) + r, ti - di});
    w.b1 = std::max({2LL, static_cast<long long>(jpsff) - r, 1 - dj});
    w.b2 = std::min({wj - 1, static_cast<long long>(jpsff) + r, tj - dj});
    return w;
}

// Adds sign * nint(scale * PSF - scale * psfsky) over the circle.  A blank
// pixel is no data: a blank target pixel stays blank, and a target pixel
// whose PSF pixel is blank becomes blank (its result has no value); a sum
// is held at the pixel values, never at the blank marker.
void psf_circle(int nfr, int nfr2, int iob, int job, int ipsff, int jpsff, float psfsky, float scale, int idsub,
                int sign, const Pics& p) {
    const PsfWin w = psf_window(nfr, nfr2, iob, job, ipsff, jpsff, idsub, p);
    if (w.a1 > w.a2 || w.b1 > w.b2) return;
    const long long di = static_cast<long long>(iob) - ipsff, dj = static_cast<long long>(job) - jpsff;
    const float skyterm = scale * psfsky;
    for (long long jj = w.b1; jj <= w.b2; ++jj) {
        const long long dy = jj - jpsff;
        const long long rest = w.lim - dy * dy;
        if (rest < 0) continue;
        // The pixels of this row within the circle.
        const long long dx = root_floor(rest);
        const long long a1 = std::max(w.a1, ipsff - dx), a2 = std::min(w.a2, ipsff + dx);
        if (a1 > a2) continue;
        const std::int32_t* src = &p.ix(static_cast<int>(a1), static_cast<int>(jj), nfr2);
        std::int32_t* dst = &p.ix(static_cast<int>(a1 + di), static_cast<int>(jj + dj), nfr);
        for (long long k = 0; k <= a2 - a1; ++k) {
            if (is_blank(dst[k]) || is_blank(src[k])) {
                dst[k] = kBlankPixel;
                continue;
            }
            const long long v = dst[k] + static_cast<long long>(sign) * nint(scale * static_cast<float>(src[k]) - skyterm);
            dst[k] = static_cast<std::int32_t>(std::clamp<long long>(v, kLowestInt, INT_MAX));
        }
    }
}

}  // namespace

CircleRect psf_circle_rect(int nfr, int nfr2, int iob, int job, int ipsff, int jpsff, int idsub, const Pics& p) {
    const PsfWin w = psf_window(nfr, nfr2, iob, job, ipsff, jpsff, idsub, p);
    CircleRect c;
    if (w.a1 > w.a2 || w.b1 > w.b2) return c;
    const long long di = static_cast<long long>(iob) - ipsff, dj = static_cast<long long>(job) - jpsff;
    c.i1 = static_cast<int>(w.a1 + di);
    c.i2 = static_cast<int>(w.a2 + di);
    c.j1 = static_cast<int>(w.b1 + dj);
    c.j2 = static_cast<int>(w.b2 + dj);
    return c;
}

void pssub(int nfr, int nfr2, int iob, int job, int ipsff, int jpsff, float psfsky, float scale, int idsub,
           const Pics& p) {
    psf_circle(nfr, nfr2, iob, job, ipsff, jpsff, psfsky, scale, idsub, -1, p);
}

void psadd(int nfr, int nfr2, int iob, int job, int ipsff, int jpsff, float psfsky, float scale, int idsub,
           const Pics& p) {
    psf_circle(nfr, nfr2, iob, job, ipsff, jpsff, psfsky, scale, idsub, 1, p);
}

}  // namespace xov
