#include "imageops/convolve.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/platform.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "imageops/badpix.h"
#include "imageops/frameops.h"
#include "imageops/skyrows.h"
#include "numeric/numlib.h"

namespace xov {

namespace {

// One kernel value of the window: column offset a (0..2c) and value k.
struct Tap {
    int a;
    double k;
};

// The window's nonzero values, row by row (row b of the window is the
// picture row J + b - c for result row J).
struct Window {
    int c = 0;
    std::vector<std::vector<Tap>> rows;
    long long sum = 0;    // all the kernel's pixels
    long long absmax = 0; // the largest magnitude among the taps
    long long taps = 0;
};

Window kernel_window(int kf_, const Pics& p) {
    Window w;
    const Region rk = picture_of(kf_, p);
    w.c = rk.i2 / 2;
    const int side = 2 * w.c + 1;
    // A blank kernel pixel has no weight: it counts as 0.
    for (int j = 1; j <= rk.j2; ++j)
        for (int i = 1; i <= rk.i2; ++i)
            if (!is_blank(p.ix(i, j, kf_))) w.sum += p.ix(i, j, kf_);
    w.rows.resize(static_cast<std::size_t>(side));
    for (int b = 0; b < side && b < rk.j2; ++b)
        for (int a = 0; a < side && a < rk.i2; ++a) {
            const std::int32_t v = p.ix(a + 1, b + 1, kf_);
            if (v == 0 || is_blank(v)) continue;
            w.rows[static_cast<std::size_t>(b)].push_back(Tap{a, static_cast<double>(v)});
            w.absmax = std::max(w.absmax, std::llabs(v));
            ++w.taps;
        }
    return w;
}

// sum / norm rounded half away from zero in whole numbers (a quotient
// divided in floating point can land on a half that is not one), held at
// the 32-bit limits.
std::int32_t rounded_quotient(__int128 sum, long long norm) {
    __int128 q = sum / norm;
    const __int128 r = sum % norm;
    const __int128 ar = r < 0 ? -r : r, an = norm < 0 ? -static_cast<__int128>(norm) : norm;
    if (2 * ar >= an) q += (sum < 0) != (norm < 0) ? -1 : 1;
    if (q > INT32_MAX) return INT32_MAX;
    if (q < kLowestInt) return kLowestInt;
    return static_cast<std::int32_t>(q);
}

// The result columns one register block computes.
constexpr int kBlock = 16;
typedef double v4d __attribute__((vector_size(32)));

// acc(0..kBlock-1) += sum over the taps of k * src(a + t): src is a padded
// picture row, the taps one window row's.  Four sums of four columns each
// stay in registers over all the taps.
__attribute__((target_clones("avx2", "default"))) void taps_row(const double* src, const Tap* taps, int n,
                                                                     double* acc) {
    v4d a0, a1, a2, a3;
    std::memcpy(&a0, acc, sizeof a0);
    std::memcpy(&a1, acc + 4, sizeof a1);
    std::memcpy(&a2, acc + 8, sizeof a2);
    std::memcpy(&a3, acc + 12, sizeof a3);
    for (int k = 0; k < n; ++k) {
        const double* s = src + taps[k].a;
        const double kv = taps[k].k;
        const v4d kk = {kv, kv, kv, kv};
        v4d s0, s1, s2, s3;
        std::memcpy(&s0, s, sizeof s0);
        std::memcpy(&s1, s + 4, sizeof s1);
        std::memcpy(&s2, s + 8, sizeof s2);
        std::memcpy(&s3, s + 12, sizeof s3);
        a0 += kk * s0;
        a1 += kk * s1;
        a2 += kk * s2;
        a3 += kk * s3;
    }
    std::memcpy(acc, &a0, sizeof a0);
    std::memcpy(acc + 4, &a1, sizeof a1);
    std::memcpy(acc + 8, &a2, sizeof a2);
    std::memcpy(acc + 12, &a3, sizeof a3);
}

// The result pixel of a window sum: a blank picture pixel stays blank; a
// window that holds blank pixels takes its valued ones only, divided by
// the kernel's sum less the kernel values that fell on blanks (missing),
// and is blank when no weight is left.
std::int32_t window_result(std::int32_t centre, __int128 sum, long long norm, long long missing) {
    if (is_blank(centre) || norm == missing) return kBlankPixel;
    return rounded_quotient(sum, norm - missing);
}

// The result in double precision, exact while every partial sum stays
// below 2^53: picture rows are kept, padded with zeros, in a ring of
// 2c+1 rows of doubles (so the result may overwrite the picture: a row is
// taken into the ring before the result row that would overwrite it).  A
// picture with blank pixels keeps a second ring that marks them (1 at a
// blank, its value 0 in the first ring), whose window sums are the kernel
// values missing at each pixel.
void correlate_double(int pf, int rf, const Window& w, bool blanks, const Pics& p) {
    const Region r = picture_of(pf, p);
    const int ni = r.i2, c = w.c, side = 2 * c + 1;
    const std::size_t stride = static_cast<std::size_t>(ni + 2 * c + kBlock);
    std::vector<double> ring(stride * static_cast<std::size_t>(side), 0.0);
    std::vector<double> marks(blanks ? ring.size() : 0, 0.0);
    std::vector<std::int32_t> centre(static_cast<std::size_t>(ni) * static_cast<std::size_t>(blanks ? side : 0));
    auto at = [&](std::vector<double>& v, int j) { return v.data() + static_cast<std::size_t>((j - 1) % side) * stride; };
    auto take = [&](int j) {
        double* d = at(ring, j) + c;
        const std::int32_t* s = &p.ix(1, j, pf);
        if (!blanks) {
            for (int i = 0; i < ni; ++i) d[i] = static_cast<double>(s[i]);
            return;
        }
        double* m = at(marks, j) + c;
        std::copy_n(s, ni, centre.data() + static_cast<std::size_t>((j - 1) % side) * static_cast<std::size_t>(ni));
        for (int i = 0; i < ni; ++i) {
            const bool b = is_blank(s[i]);
            d[i] = b ? 0.0 : static_cast<double>(s[i]);
            m[i] = b ? 1.0 : 0.0;
        }
    };
    for (int j = 1; j <= std::min(c, r.j2); ++j) take(j);
    std::vector<double> acc(static_cast<std::size_t>(ni + kBlock)), miss(blanks ? acc.size() : 0);
    for (int j = 1; j <= r.j2; ++j) {
        if (j + c <= r.j2) take(j + c);
        std::fill(acc.begin(), acc.end(), 0.0);
        std::fill(miss.begin(), miss.end(), 0.0);
        for (int b = 0; b < side; ++b) {
            const int jj = j + b - c;
            const std::vector<Tap>& taps = w.rows[static_cast<std::size_t>(b)];
            if (jj < 1 || jj > r.j2 || taps.empty()) continue;
            const double* src = at(ring, jj);
            for (int i0 = 0; i0 < ni; i0 += kBlock)
                taps_row(src + i0, taps.data(), static_cast<int>(taps.size()), acc.data() + i0);
            if (!blanks) continue;
            const double* msrc = at(marks, jj);
            for (int i0 = 0; i0 < ni; i0 += kBlock)
                taps_row(msrc + i0, taps.data(), static_cast<int>(taps.size()), miss.data() + i0);
        }
        std::int32_t* out = &p.ix(1, j, rf);
        if (!blanks) {
            for (int i = 0; i < ni; ++i) out[i] = rounded_quotient(static_cast<long long>(acc[static_cast<std::size_t>(i)]), w.sum);
            continue;
        }
        const std::int32_t* cen = centre.data() + static_cast<std::size_t>((j - 1) % side) * static_cast<std::size_t>(ni);
        for (int i = 0; i < ni; ++i)
            out[i] = window_result(cen[i], static_cast<long long>(acc[static_cast<std::size_t>(i)]), w.sum,
                                   static_cast<long long>(miss[static_cast<std::size_t>(i)]));
    }
}

// The same with 128-bit integer sums, for kernels and pictures whose
// products could reach beyond what a double holds exactly.
void correlate_wide(int pf, int rf, const Window& w, const Pics& p) {
    const Region r = picture_of(pf, p);
    const int ni = r.i2, c = w.c, side = 2 * c + 1;
    std::vector<std::int32_t> held(static_cast<std::size_t>(ni) * static_cast<std::size_t>(r.j2));
    for (int j = 1; j <= r.j2; ++j) std::copy_n(&p.ix(1, j, pf), ni, held.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ni));
    for (int j = 1; j <= r.j2; ++j)
        for (int i = 1; i <= ni; ++i) {
            __int128 sum = 0;
            long long missing = 0;
            for (int b = 0; b < side; ++b) {
                const int jj = j + b - c;
                if (jj < 1 || jj > r.j2) continue;
                const std::int32_t* row = held.data() + static_cast<std::size_t>(jj - 1) * static_cast<std::size_t>(ni);
                for (const Tap& t : w.rows[static_cast<std::size_t>(b)]) {
                    const int ii = i + t.a - c;
                    if (ii < 1 || ii > ni) continue;
                    if (is_blank(row[ii - 1]))
                        missing += static_cast<long long>(t.k);
                    else
                        sum += static_cast<__int128>(static_cast<long long>(t.k)) * row[ii - 1];
                }
            }
            const std::int32_t centre = held[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ni) + static_cast<std::size_t>(i - 1)];
            p.ix(i, j, rf) = window_result(centre, sum, w.sum, missing);
        }
}

// The largest magnitude among the valued pixels of frame f; blanks tells
// whether the picture holds blank pixels.
long long largest_magnitude(int f, const Pics& p, bool& blanks) {
    const Region r = picture_of(f, p);
    std::int32_t lo = 0, hi = 0;
    long long nblank = 0;
    for (int j = 1; j <= r.j2; ++j) {
        const std::int32_t* row = &p.ix(1, j, f);
        for (int i = 0; i < r.i2; ++i) {
            const bool b = is_blank(row[i]);
            nblank += b;
            lo = std::min(lo, b ? 0 : row[i]);
            hi = std::max(hi, row[i]);
        }
    }
    blanks = nblank > 0;
    return std::max(-static_cast<long long>(lo), static_cast<long long>(hi));
}

// Answers last given, offered as the defaults.
float last_fraction = 0.02f, last_gain = 0.0f, last_readnoise = 0.0f;

}  // namespace

bool convolve(int pf, int kf_, int rf, const Pics& p) {
    if (querynfr(pf, p.kf, 1) != kQnfrDone) return true;
    if (!frame_loaded(pf)) return true;
    if (querynfr(kf_, p.kf, 2) != kQnfrDone) return true;
    if (querynfr(rf, p.kf, 3) != kQnfrDone) return true;
    // The kernel is read whole before any result is written, so the result
    // may be the kernel frame.
    const Window w = kernel_window(kf_, p);
    const double norm = static_cast<double>(w.sum);
    outln("Normalization " + ff(norm));
    if (std::fabs(norm) < 0.00001) {
        outln(" **** Convolution kernel is a zero array **** ");
        return true;
    }
    bool blanks = false;
    const long long pmax = largest_magnitude(pf, p, blanks);
    const double bound = static_cast<double>(w.absmax) * static_cast<double>(pmax) * static_cast<double>(w.taps);
    if (bound < 9.0e15)
        correlate_double(pf, rf, w, blanks, p);
    else
        correlate_wide(pf, rf, w, p);
    pic.nii(rf) = pic.nii(pf);
    pic.njj(rf) = pic.njj(pf);
    frame_from(rf, pf);
    pic.nfl(6, rf) = 1;
    return true;
}

bool addnoise(int f, const Pics& p) {
    if (querynfr(f, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(f)) return true;
    float x = last_fraction;
    for (;;) {
        out("  Enter threshold for adding noise (fraction of sky) [" + fmt::F(x, 6, 3) + "]: ");
        const int st = read1r(x);
        if (st == kReadEof) return true;
        if (st == kReadDone) break;
    }
    last_fraction = x;
    // The prompt offers the last accepted pair: a refused answer is not
    // offered again, so a blank answer after it takes the good values.
    const float g0 = last_gain > 0.0f ? last_gain : (xovarm.ccdgain > 0.0f ? xovarm.ccdgain : 1.0f), rn0 = last_readnoise;
    float g = g0, rn = rn0;
    for (;;) {
        g = g0;
        rn = rn0;
        out("  Enter gain and readnoise (ADU) [" + fmt::F(g, 6, 3) + fmt::F(rn, 6, 2) + "]: ");
        const int st = read2r(g, rn);
        if (st == kReadEof) return true;
        if (st != kReadDone) continue;
        // The gain divides: only a positive one is taken.
        if (g > 0.0f) break;
        outln(kInputError);
    }
    last_gain = g;
    last_readnoise = rn;
    const Region r = picture_of(f, p);
    float s0 = 0.0f, sky = 0.0f;
    scbc(f, sky_rows(r.j2, 1, r.j2), "", 2, s0, sky, p);
    int t = nint((1.0f + x) * sky);
    t = std::max(t, nint(sky + 3.0f));
    float sigma = std::sqrt(g * (g * (rn * rn - s0 * s0) + sky)) / g;
    if (!(sigma >= 3.0f)) sigma = 3.0f;
    outln("  noise added -- threshold: " + fmt::I(t, 5) + " sigma:" + fmt::F(sigma, 9, 4));
    int seed = -nint(100.0f * cputime());
    for (int j = 1; j <= r.j2; ++j) {
        std::int32_t* row = &p.ix(1, j, f);
        for (int i = 0; i < r.i2; ++i)
            // A blank pixel has no level to add noise to: it stays blank.
            if (row[i] <= t && !is_blank(row[i])) row[i] = trunc_int(static_cast<float>(row[i]) + sigma * gasdev(seed));
    }
    pic.nfl(6, f) = 1;
    return true;
}

}  // namespace xov
