#include "imageops/smooth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "imageops/frameops.h"

namespace xov {

namespace {

int last_n = 3;  // the size last accepted, offered as the default; 3 at first

// The mean of every window, by running sums: column sums over the window's
// rows, then differences of their prefix sums along the row, so that the
// time does not grow with the window.  The sums are exact; the mean is
// their single-precision value over the pixel count, truncated.  S is the
// type of the sums: 32-bit words with wrap-around where every window sum
// is known to fit 32 bits (a difference of wrapped prefix sums is then
// still exact, and the loops run on several values at once), else 64-bit.
template <class S>
void window_means(int nfr, int h, const Pics& p, const Staging& out) {
    using Sum = std::conditional_t<std::is_same_v<S, std::uint32_t>, std::int32_t, long long>;
    const Region r = picture_of(nfr, p);
    const int ni = r.i2, nj = r.j2;
    std::vector<S> col(static_cast<std::size_t>(ni), 0);
    std::vector<S> prefix(static_cast<std::size_t>(ni) + 1, 0);
    std::vector<float> x(static_cast<std::size_t>(ni));
    S* c = col.data();
    S* pre = prefix.data();
    float* xv = x.data();
    auto add_row = [&](int j) {
        const std::int32_t* row = &p.ix(1, j, nfr);
        for (int i = 0; i < ni; ++i) c[i] += static_cast<S>(row[i]);
    };
    auto sub_row = [&](int j) {
        const std::int32_t* row = &p.ix(1, j, nfr);
        for (int i = 0; i < ni; ++i) c[i] -= static_cast<S>(row[i]);
    };
    // Column i (from 1) of a row whose window holds `rows` rows.
    auto edge = [&](int i, int rows) {
        const int c1 = std::max(i - h, 1), c2 = std::min(i + h, ni);
        const auto sum = static_cast<Sum>(pre[c2] - pre[c1 - 1]);
        xv[i - 1] = static_cast<float>(sum) / static_cast<float>((c2 - c1 + 1) * rows);
    };
    for (int j = 1; j <= std::min(1 + h, nj); ++j) add_row(j);
    for (int j = 1; j <= nj; ++j) {
        if (j > 1) {
            if (j + h <= nj) add_row(j + h);
            if (j - h - 1 >= 1) sub_row(j - h - 1);
        }
        const int rows = std::min(j + h, nj) - std::max(j - h, 1) + 1;
        for (int i = 0; i < ni; ++i) pre[i + 1] = pre[i] + c[i];
        // Columns whose window lies whole within the row share one count.
        const int a = h + 1, b = ni - h;
        for (int i = 1; i <= std::min(h, ni); ++i) edge(i, rows);
        for (int i = std::max(b + 1, a); i <= ni; ++i) edge(i, rows);
        if (a <= b) {
            const float count = static_cast<float>((2 * h + 1) * rows);
            for (int i = a; i <= b; ++i) xv[i - 1] = static_cast<float>(static_cast<Sum>(pre[i + h] - pre[i - h - 1])) / count;
        }
        trunc_row(xv, out.row(j), ni);
    }
}

// The window means of a picture with blank pixels: the sums and counts of
// the valued pixels only, by the same running sums.  A blank pixel stays
// blank (smoothing does not fill a gap with invented data); every other
// pixel's window holds at least itself.
void window_means_blanks(int nfr, int h, const Pics& p, const Staging& out) {
    const Region r = picture_of(nfr, p);
    const int ni = r.i2, nj = r.j2;
    std::vector<long long> col(static_cast<std::size_t>(ni), 0), pre(static_cast<std::size_t>(ni) + 1, 0);
    std::vector<int> ccount(static_cast<std::size_t>(ni), 0), cpre(static_cast<std::size_t>(ni) + 1, 0);
    auto add_row = [&](int j, int sign) {
        const std::int32_t* row = &p.ix(1, j, nfr);
        for (int i = 0; i < ni; ++i) {
            const bool valued = !is_blank(row[i]);
            col[static_cast<std::size_t>(i)] += valued ? sign * static_cast<long long>(row[i]) : 0;
            ccount[static_cast<std::size_t>(i)] += valued ? sign : 0;
        }
    };
    for (int j = 1; j <= std::min(1 + h, nj); ++j) add_row(j, 1);
    for (int j = 1; j <= nj; ++j) {
        if (j > 1) {
            if (j + h <= nj) add_row(j + h, 1);
            if (j - h - 1 >= 1) add_row(j - h - 1, -1);
        }
        for (std::size_t i = 0; i < static_cast<std::size_t>(ni); ++i) {
            pre[i + 1] = pre[i] + col[i];
            cpre[i + 1] = cpre[i] + ccount[i];
        }
        const std::int32_t* own = &p.ix(1, j, nfr);
        std::int32_t* o = out.row(j);
        for (int i = 1; i <= ni; ++i) {
            const int c1 = std::max(i - h, 1), c2 = std::min(i + h, ni);
            const int count = cpre[static_cast<std::size_t>(c2)] - cpre[static_cast<std::size_t>(c1 - 1)];
            if (is_blank(own[i - 1]) || count == 0) {
                o[i - 1] = kBlankPixel;
                continue;
            }
            const long long sum = pre[static_cast<std::size_t>(c2)] - pre[static_cast<std::size_t>(c1 - 1)];
            o[i - 1] = trunc_int(static_cast<float>(sum) / static_cast<float>(count));
        }
    }
}

// Whether every window sum of the picture fits 32 bits: a bound of the
// pixel sizes times the window's pixel count stays below 2^31.  The bound
// is the OR of the sizes (each |v| or |v| - 1), at least the largest size
// and less than twice it: one quick pass.
bool sums_fit_32(int nfr, int n, const Pics& p) {
    const Region r = picture_of(nfr, p);
    std::uint32_t bound = 0;
    for (int j = 1; j <= r.j2; ++j) {
        const std::int32_t* row = &p.ix(1, j, nfr);
        for (int i = 0; i < r.i2; ++i) bound |= static_cast<std::uint32_t>(row[i] ^ (row[i] >> 31));
    }
    return n <= 46340 && (static_cast<long long>(bound) + 1) * n * n < 2147483648LL;
}

// The tapered kernel: weight (a, b) falls off as 1 / (1 + distance from the
// centre), normalised to a sum of 1; rows b, columns a, from 0.
std::vector<float> taper_weights(int n) {
    const int h = n / 2;
    std::vector<float> w(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    float sum = 0.0f;
    for (int b = 0; b < n; ++b)
        for (int a = 0; a < n; ++a) {
            const float da = static_cast<float>(h - a), db = static_cast<float>(h - b);
            const float v = 1.0f / (1.0f + std::sqrt(da * da + db * db));
            w[static_cast<std::size_t>(b * n + a)] = v;
            sum += v;
        }
    for (float& v : w) v /= sum;
    return w;
}

// Row j of the tapered kernel's result redone where its window holds a
// blank pixel: the weighted mean of the valued pixels (their weights
// summed afresh), and a blank where the pixel itself is blank.
void tapered_blank_row(int nfr, int n, int j, const std::vector<float>& w, const Pics& p, std::int32_t* o) {
    const Region r = picture_of(nfr, p);
    const int ni = r.i2, h = n / 2;
    for (int i = h + 1; i <= ni - h; ++i) {
        if (is_blank(p.ix(i, j, nfr))) {
            o[i - 1] = kBlankPixel;
            continue;
        }
        float acc = 0.0f, wsum = 0.0f;
        bool any = false;
        for (int b = 0; b < n; ++b) {
            const std::int32_t* s = &p.ix(i - h, j - h + b, nfr);
            for (int a = 0; a < n; ++a) {
                if (is_blank(s[a])) {
                    any = true;
                    continue;
                }
                const float wt = w[static_cast<std::size_t>(b * n + a)];
                acc += wt * static_cast<float>(s[a]);
                wsum += wt;
            }
        }
        if (any) o[i - 1] = nintf(acc / wsum);
    }
}

// The weighted sums of the tapered kernel where the whole window lies in
// the picture; the border of width h keeps the picture's own pixels.
void tapered(int nfr, int n, const Pics& p, const Staging& out) {
    const Region r = picture_of(nfr, p);
    const int ni = r.i2, nj = r.j2, h = n / 2;
    const std::vector<float> w = taper_weights(n);
    const int m = ni - 2 * h;  // computed columns per row
    std::vector<float> acc(static_cast<std::size_t>(std::max(m, 1)));
    const bool blanks = count_blanks(&p.ix(1, 1, nfr), static_cast<std::size_t>(p.nu), ni, nj) > 0;
    for (int j = 1; j <= nj; ++j) {
        std::int32_t* o = out.row(j);
        const std::int32_t* own = &p.ix(1, j, nfr);
        if (j <= h || j > nj - h || m <= 0) {
            std::copy_n(own, ni, o);
            continue;
        }
        std::copy_n(own, h, o);
        std::copy_n(own + ni - h, h, o + ni - h);
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (int b = 0; b < n; ++b) {
            const std::int32_t* src = &p.ix(1, j - h + b, nfr);
            for (int a = 0; a < n; ++a) {
                const float wt = w[static_cast<std::size_t>(b * n + a)];
                const std::int32_t* s = src + a;  // column i - h + a for i = h + 1 ...
                for (int k = 0; k < m; ++k) acc[static_cast<std::size_t>(k)] += wt * static_cast<float>(s[k]);
            }
        }
        nint_row(acc.data(), o + h, m);
        if (blanks) tapered_blank_row(nfr, n, j, w, p, o);
    }
}

bool size_ok(int n, int kind) {
    if (n <= 0 || n % 2 == 0) {
        outln("  +++++ Try again, N MUST BE POSITIVE ODD ++++");
        rbell(1);
        return false;
    }
    if (kind == kSmoothTapered && n > kTaperMax) {
        outln("  +++++ Try again, N MUST BE 11 OR LESS ++++");
        rbell(1);
        return false;
    }
    return true;
}

}  // namespace

bool smooth(int nfr, int n, int kind, const Pics& p, SmoothTo to) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    // A size given but unusable is reported and asked for; 0 is asked
    // without a word.
    bool ask = n == 0 || !size_ok(n, kind);
    while (ask) {
        n = last_n;
        out("   N X N Pixel smoothing, Enter N (default" + fmt::I(n, 3) + "): ");
        const int st = read1i(n);
        if (st == kReadEof) return true;
        if (st != kReadDone) continue;
        ask = !size_ok(n, kind);
        if (!ask) last_n = n;  // a refused size is not offered again
    }
    const Staging out(p, nfr);
    if (!out.ok()) return true;
    const Region whole = picture_of(nfr, p);
    if (kind == kSmoothMean) {
        if (count_blanks(&p.ix(1, 1, nfr), static_cast<std::size_t>(p.nu), whole.i2, whole.j2) > 0) {
            window_means_blanks(nfr, n / 2, p, out);
        } else if (sums_fit_32(nfr, n, p)) {
            window_means<std::uint32_t>(nfr, n / 2, p, out);
        } else {
            window_means<long long>(nfr, n / 2, p, out);
        }
    } else {
        tapered(nfr, n, p, out);
    }
    if (to == SmoothTo::scratch) {
        pic.nii(p.kf) = pic.nii(nfr);
        pic.njj(p.kf) = pic.njj(nfr);
        frame_from(p.kf, nfr);
        if (nfr == p.kf) out.finish();
        return true;
    }
    pic.nfl(6, nfr) = 1;
    out.finish();
    return true;
}

}  // namespace xov
