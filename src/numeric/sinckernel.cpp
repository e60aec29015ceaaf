#include "numeric/sinckernel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/console.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "common/xovarm.h"

namespace xov {

namespace {

// The constant of the kernel's argument, as the kernel has always used it
// (not full-precision pi: a whole shift leaves side weights of about 1e-6).
constexpr float kSincPi = 3.14159f;

// A whole shift far beyond the picture reads only edge values; cutting it
// to the picture's length plus the kernel's keeps every index in range
// and changes no result.
int cut_whole(int ish, int n, int l) {
    const long long lim = static_cast<long long>(n) + l;
    return static_cast<int>(std::clamp<long long>(ish, -lim, lim));
}

// Row buffers of the passes, kept for the run.
std::vector<float>& ext_buffer() {
    thread_local std::vector<float> v;
    return v;
}
std::vector<float>& acc_buffer() {
    thread_local std::vector<float> v;
    return v;
}

float* sized(std::vector<float>& v, std::size_t n) {
    if (v.size() < n) v.resize(n);
    return v.data();
}

}  // namespace

bool sincparm_ok() {
    if (xovarm.isincf >= 2 && xovarm.isincf <= kSincMax && xovarm.isincs >= 1 && xovarm.jsincs >= 1) return true;
    outln(" *** SINC filter needs ISINCF 2 to 151 and ISINCS, JSINCS >= 1, nothing done ***");
    return false;
}

int sinc_whole(float s, int n) {
    const long long w = static_cast<long long>(n) * nint(static_cast<double>(s) / n);
    return static_cast<int>(std::clamp<long long>(w, -2147483647LL, 2147483647LL));
}

void sinckernel(float s, int n, int l, int& is2, int& ish, std::span<float> sinc, bool print) {
    is2 = (l + 2) / 2;
    ish = sinc_whole(s, n);
    const float x = static_cast<float>(ish) - s;
    const float half = static_cast<float>(is2 - 1);
    float sum = 0.0f;
    for (int k = 1; k <= l; ++k) {
        const float t = (static_cast<float>(k - is2) + x) * kSincPi / static_cast<float>(n);
        float w = std::fabs(t) > 0.001f ? std::sin(t) / t : 1.0f;
        w *= 0.55f + 0.46f * std::cos(t / half);
        sinc[static_cast<std::size_t>(k - 1)] = w;
        sum += w;
    }
    if (print) outln(ff("  Filter normalization: ", sum));
    for (int k = 0; k < l; ++k) sinc[static_cast<std::size_t>(k)] /= sum;
}

void sinc_pass_i(const SincPlane& src, const SincPlane& dst, int ni, int i1, int i2, int j1, int j2,
                 std::span<const float> w, int is2, int ish, float vnear, float vfar) {
    const int l = static_cast<int>(w.size());
    const int n = i2 - i1 + 1;
    if (n <= 0 || j2 < j1 || l <= 0) return;
    ish = cut_whole(ish, ni, l);
    // The input columns the window reads: qlo .. qlo + len - 1.
    const int qlo = i1 - is2 + ish + 1;
    const int len = n + l - 1;
    // The parts of that span before, inside and after the picture.
    const int nbefore = std::clamp(1 - qlo, 0, len);
    const int nafter = std::clamp(qlo + len - 1 - ni, 0, len - nbefore);
    const int ninside = len - nbefore - nafter;
    float* __restrict ext = sized(ext_buffer(), static_cast<std::size_t>(len));
    float* __restrict acc = sized(acc_buffer(), static_cast<std::size_t>(n));
    std::fill_n(ext, nbefore, vnear);
    std::fill_n(ext + nbefore + ninside, nafter, vfar);
    for (int j = j1; j <= j2; ++j) {
        // The whole input span is read before the row is written, so that
        // src and dst may be the same plane.
        if (ninside > 0) {
            const std::int32_t* in = src.row(j) + (qlo + nbefore - 1);
            for (int t = 0; t < ninside; ++t) ext[nbefore + t] = static_cast<float>(in[t]);
        }
        std::fill_n(acc, n, 0.0f);
        for (int k = 0; k < l; ++k) {
            const float wk = w[static_cast<std::size_t>(k)];
            const float* __restrict e = ext + k;
            for (int i = 0; i < n; ++i) acc[i] += wk * e[i];
        }
        nint_row(acc, dst.row(j) + (i1 - 1), n);
    }
}

void sinc_pass_j(const SincPlane& src, const SincPlane& dst, int nj, int i1, int i2, int j1, int j2,
                 std::span<const float> w, int is2, int ish, float vnear, float vfar) {
    const int l = static_cast<int>(w.size());
    const int n = i2 - i1 + 1;
    if (n <= 0 || j2 < j1 || l <= 0) return;
    ish = cut_whole(ish, nj, l);
    float* __restrict acc = sized(acc_buffer(), static_cast<std::size_t>(n));
    for (int j = j1; j <= j2; ++j) {
        std::fill_n(acc, n, 0.0f);
        const int q0 = j - is2 + ish;
        for (int k = 1; k <= l; ++k) {
            const float wk = w[static_cast<std::size_t>(k - 1)];
            const int q = q0 + k;
            if (q < 1 || q > nj) {
                const float v = wk * (q < 1 ? vnear : vfar);
                for (int i = 0; i < n; ++i) acc[i] += v;
            } else {
                const std::int32_t* __restrict in = src.row(q) + (i1 - 1);
                for (int i = 0; i < n; ++i) acc[i] += wk * static_cast<float>(in[i]);
            }
        }
        nint_row(acc, dst.row(j) + (i1 - 1), n);
    }
}

}  // namespace xov
