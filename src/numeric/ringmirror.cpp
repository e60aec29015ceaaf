#include "numeric/ringmirror.h"

#include <algorithm>
#include <vector>

#include "common/apert.h"
#include "common/blankpix.h"
#include "common/prefetch.h"
#include "numeric/regionsky.h"
#include "numeric/ringsky.h"

namespace xov {

__attribute__((target_clones("avx2", "default"))) std::span<const std::int32_t> mirrored_square(std::span<const std::int32_t> ix, int nu, int nv, int ni, int nj, int ii, int jj, int half) {
    if (half < 1) return {};
    ni = std::min(ni, nu);
    nj = std::min(nj, nv);
    const int side = 2 * half + 1;
    // Most squares hold no blank pixel: they are only read, row by row,
    // before anything is copied.  Each row is counted without branches,
    // several pixels at a time.
    const long long i1 = std::max<long long>(static_cast<long long>(ii) - half, 1);
    const long long i2 = std::min<long long>(static_cast<long long>(ii) + half, ni);
    const long long j1 = std::max<long long>(static_cast<long long>(jj) - half, 1);
    const long long j2 = std::min<long long>(static_cast<long long>(jj) + half, nj);
    if (i1 > i2 || j1 > j2) return {};
    // The square's rows lie far apart in the frame: their memory is asked
    // for all at once, so that the reads wait on it together, not row by
    // row (the ring is read from them next).
    prefetch_square(ix, nu, ni, nj, ii, jj, half);
    const std::size_t len = static_cast<std::size_t>(i2 - i1 + 1);
    bool seen = false;
    for (long long j = j1; j <= j2 && !seen; ++j) {
        const std::int32_t* row = ix.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nu) + static_cast<std::size_t>(i1 - 1);
        int count = 0;
        for (std::size_t k = 0; k < len; ++k) count += static_cast<int>(row[k] == kBlankPixel);
        seen = count != 0;
    }
    if (!seen) return {};
    thread_local std::vector<std::int32_t> copy;
    copy.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), kBlankPixel);
    bool any = false;
    for (int b = 0; b < side; ++b) {
        const long long j = static_cast<long long>(jj) - half + b;
        if (j < 1 || j > nj) continue;
        const std::int32_t* row = ix.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nu);
        for (int a = 0; a < side; ++a) {
            const long long i = static_cast<long long>(ii) - half + a;
            if (i < 1 || i > ni) continue;
            const std::int32_t v = row[i - 1];
            copy[static_cast<std::size_t>(b) * static_cast<std::size_t>(side) + static_cast<std::size_t>(a)] = v;
            any = any || is_blank(v);
        }
    }
    if (!any) return {};
    // The opposites of the blank pixels on the picture (those beyond it
    // stay as the frame has them: no opposite is taken from them).
    std::vector<std::size_t> opposite;
    for (int b = 0; b < side; ++b) {
        const long long j = static_cast<long long>(jj) - half + b;
        for (int a = 0; a < side; ++a) {
            const long long i = static_cast<long long>(ii) - half + a;
            if (i < 1 || i > ni || j < 1 || j > nj) continue;
            if (is_blank(copy[static_cast<std::size_t>(b) * static_cast<std::size_t>(side) + static_cast<std::size_t>(a)]))
                opposite.push_back(static_cast<std::size_t>(side - 1 - b) * static_cast<std::size_t>(side) + static_cast<std::size_t>(side - 1 - a));
        }
    }
    for (const std::size_t k : opposite) copy[k] = kBlankPixel;
    return copy;
}

void mirrored_ring_sky(const apert_t& ap, SkyMix mix, int iskysec, bool blank_free, float& sky, float& zsig, int nnap, int io, int jo, int ni, int nj, std::span<const std::int32_t> ix, int nu,
                       int nv, std::span<float> skaray, int msky, int& n3, int iw, int& ipr) {
    const auto take = [&](std::span<const std::int32_t> f, int ci, int cj, int fi, int fj, int fu, int fv, int w) {
        if (iskysec == 0)
            rcsky(ap, mix, 1, sky, zsig, nnap, ci, cj, fi, fj, f, fu, fv, skaray, msky, n3, w, ipr);
        else
            ring8sky(ap, mix, sky, zsig, nnap, ci, cj, fi, fj, f, fu, fv, skaray, msky, n3, w, ipr);
    };
    const int half = ap.iap2 / 2 + 1;
    const std::span<const std::int32_t> m = blank_free ? std::span<const std::int32_t>{} : mirrored_square(ix, nu, nv, ni, nj, io, jo, half);
    if (!m.empty()) {
        // Tried without its diagnostic line, which the ring taken prints.
        const int side = 2 * half + 1;
        take(m, half + 1, half + 1, side, side, side, side, 0);
        if (ipr == kSkyGood && !ring_sky_fails(n3, sky, zsig)) {
            if (iw != 0) take(m, half + 1, half + 1, side, side, side, side, iw);
            return;
        }
    }
    take(ix, io, jo, ni, nj, nu, nv, iw);
}

}  // namespace xov
