#include "numeric/segments.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "common/console.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "numeric/mmm.h"
#include "numeric/numlib.h"

namespace xov {

void conseg(std::span<const int> kseg1, std::span<int> kseg2, int nseg1, int& nseg2, int ilim,
            std::span<const std::int32_t> row, int ni) {
    nseg2 = 0;
    nseg1 = std::min<int>(nseg1, static_cast<int>(kseg1.size()));
    ni = std::min<int>(ni, static_cast<int>(row.size()));
    if (nseg1 < 1 || ni < 1) return;
    const int cap = static_cast<int>(kseg2.size());
    const std::int32_t* px = row.data() - 1;  // px[c] is column c
    int* out = kseg2.data();
    int n = 0;

    // The first listed column: leftwards only, itself included.
    const int c0 = kseg1[0];
    for (int c = std::min(c0, ni); c >= 1 && n < cap && px[c] >= ilim; --c) out[n++] = c;

    // Each later listed column beyond the highest covered one: rightwards
    // from it, then leftwards down to (not including) the covered columns.
    int high = c0;
    for (int k = 1; k < nseg1 && n < cap; ++k) {
        const int c = kseg1[static_cast<std::size_t>(k)];
        if (c <= high) continue;
        if (c > ni) break;  // ascending: no later column lies inside
        int e = c;
        while (e <= ni && n < cap && px[e] >= ilim) out[n++] = e++;
        for (int l = c - 1; l > high && n < cap && px[l] >= ilim; --l) out[n++] = l;
        high = e;
    }
    nseg2 = n;
}

void segcon(int icen, int jcen, int ilim, std::span<int> iseg, std::span<int> jseg, int& npx, int ni, int nj,
            std::span<const std::int32_t> ix, int nu, int nv) {
    npx = 0;
    if (nu < 1 || nv < 1) return;
    // The picture, limited to the frame and to the words handed in.
    ni = std::min(ni, nu);
    nj = std::min<long long>(nj, std::min<long long>(nv, static_cast<long long>(ix.size()) / nu));
    if (icen < 1 || icen > ni || jcen < 1 || jcen > nj) return;
    const int cap = static_cast<int>(std::min(iseg.size(), jseg.size()));
    auto row = [&](int j) {
        return ix.subspan(static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nu), static_cast<std::size_t>(ni));
    };

    // Column lists of the seed row, the previous row and this row; each row
    // holds every column at most once, so ni places always suffice.
    thread_local std::vector<int> seed, prev, cur;
    const auto width = static_cast<std::size_t>(ni);
    if (seed.size() < width) {
        seed.resize(width);
        prev.resize(width);
        cur.resize(width);
    }

    // Seed row: rightwards from the seed, then leftwards from its left
    // neighbour; the seed pixel need not pass.
    const std::int32_t* s = row(jcen).data() - 1;
    int nseed = 0;
    for (int c = icen; c <= ni && s[c] >= ilim; ++c) seed[static_cast<std::size_t>(nseed++)] = c;
    for (int c = icen - 1; c >= 1 && s[c] >= ilim; --c) seed[static_cast<std::size_t>(nseed++)] = c;
    if (nseed == 0) return;
    n2sort(nseed, seed);
    const int keep = std::min(nseed, cap);
    for (int k = 0; k < keep; ++k) {
        iseg[static_cast<std::size_t>(k)] = seed[static_cast<std::size_t>(k)];
        jseg[static_cast<std::size_t>(k)] = jcen;
    }
    npx = keep;
    if (nseed > cap) return;

    // Down from the seed row, then up from it; a row that finds nothing, or
    // that no longer fits the caller's lists, ends its direction.
    for (const int step : {-1, 1}) {
        std::copy_n(seed.begin(), nseed, prev.begin());
        int nprev = nseed;
        for (int j = jcen + step; j >= 1 && j <= nj; j += step) {
            int ncur = 0;
            conseg(std::span<const int>(prev.data(), static_cast<std::size_t>(nprev)), cur, nprev, ncur, ilim,
                   row(j), ni);
            if (ncur == 0 || npx + ncur > cap) break;
            n2sort(ncur, cur);
            for (int k = 0; k < ncur; ++k) {
                iseg[static_cast<std::size_t>(npx + k)] = cur[static_cast<std::size_t>(k)];
                jseg[static_cast<std::size_t>(npx + k)] = j;
            }
            npx += ncur;
            std::swap(prev, cur);
            nprev = ncur;
        }
    }
}

void mkline(int ix1, int iy1, int ix2, int iy2, int& npt, int mpt, std::span<float> xline, int ni, int nj,
            std::span<const std::int32_t> ix, int nu, int nv) {
    const long long dx = static_cast<long long>(ix2) - ix1;
    const long long dy = static_cast<long long>(iy2) - iy1;
    const float length = std::sqrt(static_cast<float>(dx * dx + dy * dy));
    if (length == 0.0f) {
        outln("  **** ERROR: END POINTS FOR CUT ARE IDENTICAL **");
        outln(ff(ix1, ix2, iy1, iy2));
        return;
    }
    const float di = static_cast<float>(dx) / length;
    const float dj = static_cast<float>(dy) / length;
    int n = nint(length);
    n = std::min(n, mpt);
    n = std::min<long long>(n, static_cast<long long>(xline.size()));
    if (n < 0) n = 0;

    // Pixels are read inside the picture (or the frame) only: a point or a
    // neighbour beyond an edge takes the nearest pixel inside.
    int ilast = ni >= 1 ? std::min(ni, nu) : nu;
    int jlast = nj >= 1 ? std::min(nj, nv) : nv;
    if (nu >= 1) jlast = static_cast<int>(std::min<long long>(jlast, static_cast<long long>(ix.size()) / nu));
    if (ilast < 1 || jlast < 1) {
        // No picture to read: nothing can be sampled.
        npt = 0;
        return;
    }
    const std::int32_t* p = ix.data();
    const auto at = [&](int i, int j) {
        i = std::clamp(i, 1, ilast);
        j = std::clamp(j, 1, jlast);
        return static_cast<float>(p[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nu) +
                                    static_cast<std::size_t>(i - 1)]);
    };

    float x = static_cast<float>(ix1);
    float y = static_cast<float>(iy1);
    for (int k = 0; k < n; ++k) {
        x += di;
        y += dj;
        const int i0 = nint(x);
        const int j0 = nint(y);
        const float fx = x - static_cast<float>(i0);
        const float fy = y - static_cast<float>(j0);
        const int i1 = fx >= 0.0f ? i0 + 1 : i0 - 1;
        const int j1 = fy >= 0.0f ? j0 + 1 : j0 - 1;
        const float u = std::fabs(fx);
        const float w = std::fabs(fy);
        // A neighbour without a value that has a weight makes the sample
        // blank: its marker as a real (kBlankReal), which the estimators
        // leave out.
        const float a = at(i0, j0), b = at(i1, j1), c = at(i0, j1), d = at(i1, j0);
        // (u and w are at most 0.5: the first neighbour always has one.)
        const bool blank = a == kBlankReal || (u != 0.0f && w != 0.0f && b == kBlankReal) || (w != 0.0f && c == kBlankReal) ||
                           (u != 0.0f && d == kBlankReal);
        xline[static_cast<std::size_t>(k)] =
            blank ? kBlankReal : (1.0f - u) * (1.0f - w) * a + u * w * b + (1.0f - u) * w * c + u * (1.0f - w) * d;
    }
    npt = n;
}

}  // namespace xov
