#include "imageops/smooth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/console.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "imageops/frameops.h"

namespace xov {

namespace {

int last_n = 0;  // the size last answered, offered as the default

// The mean of every window, by running sums: column sums over the window's
// rows, then differences of their prefix sums along the row, so that the
// time does not grow with the window.  The sums are exact; the mean is
// their single-precision value over the pixel count, truncated.
void window_means(int nfr, int h, const Pics& p, const Staging& out) {
    const Region r = picture_of(nfr, p);
    const int ni = r.i2, nj = r.j2;
    std::vector<long long> col(static_cast<std::size_t>(ni), 0);
    std::vector<long long> prefix(static_cast<std::size_t>(ni) + 1, 0);
    std::vector<float> x(static_cast<std::size_t>(ni));
    auto add_row = [&](int j, int sign) {
        const std::int32_t* row = &p.ix(1, j, nfr);
        for (int i = 0; i < ni; ++i) col[static_cast<std::size_t>(i)] += sign * static_cast<long long>(row[i]);
    };
    for (int j = 1; j <= std::min(1 + h, nj); ++j) add_row(j, 1);
    for (int j = 1; j <= nj; ++j) {
        if (j > 1) {
            if (j + h <= nj) add_row(j + h, 1);
            if (j - h - 1 >= 1) add_row(j - h - 1, -1);
        }
        const int rows = std::min(j + h, nj) - std::max(j - h, 1) + 1;
        for (int i = 0; i < ni; ++i) prefix[static_cast<std::size_t>(i) + 1] = prefix[static_cast<std::size_t>(i)] + col[static_cast<std::size_t>(i)];
        for (int i = 1; i <= ni; ++i) {
            const int c1 = std::max(i - h, 1), c2 = std::min(i + h, ni);
            const long long sum = prefix[static_cast<std::size_t>(c2)] - prefix[static_cast<std::size_t>(c1) - 1];
            x[static_cast<std::size_t>(i - 1)] = static_cast<float>(sum) / static_cast<float>((c2 - c1 + 1) * rows);
        }
        trunc_row(x.data(), out.row(j), ni);
    }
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

// The weighted sums of the tapered kernel where the whole window lies in
// the picture; the border of width h keeps the picture's own pixels.
void tapered(int nfr, int n, const Pics& p, const Staging& out) {
    const Region r = picture_of(nfr, p);
    const int ni = r.i2, nj = r.j2, h = n / 2;
    const std::vector<float> w = taper_weights(n);
    const int m = ni - 2 * h;  // computed columns per row
    std::vector<float> acc(static_cast<std::size_t>(std::max(m, 1)));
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
    // A size given but unusable is reported and asked for; 0 is asked
    // without a word.
    bool ask = n == 0 || !size_ok(n, kind);
    while (ask) {
        n = last_n;
        out("   N X N Pixel smoothing, Enter N (default" + fmt::I(n, 3) + "): ");
        const int st = read1i(n);
        if (st == kReadEof) return true;
        if (st != kReadDone) continue;
        last_n = n;
        ask = !size_ok(n, kind);
    }
    const Staging out(p, nfr);
    if (!out.ok()) return true;
    if (kind == kSmoothMean) {
        window_means(nfr, n / 2, p, out);
    } else {
        tapered(nfr, n, p, out);
    }
    if (to == SmoothTo::scratch) {
        pic.nii(p.kf) = pic.nii(nfr);
        pic.njj(p.kf) = pic.njj(nfr);
        if (nfr == p.kf) out.finish();
        return true;
    }
    pic.nfl(6, nfr) = 1;
    out.finish();
    return true;
}

}  // namespace xov
