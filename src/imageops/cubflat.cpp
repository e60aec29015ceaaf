#include "imageops/cubflat.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "imageops/frameops.h"
#include "imageops/flatlevel.h"
#include "imageops/medianhist.h"
#include "imageops/rowobjects.h"
#include "numeric/numlib.h"
#include "numeric/pixnoise.h"
#include "numeric/pstat.h"
#include "numeric/regionsky.h"
#include "numeric/satlevel_cmd.h"

namespace xov {

namespace {

constexpr int kMaxLength = 499;
constexpr int kPadLow = -500, kPadHigh = 30000;  // the pads beyond the row's ends
constexpr int kMaxFitPoints = 1000;              // what the least-squares fit takes

// The answers last accepted to the range and degree questions, offered as
// the defaults.  The length is offered from the picture's objects, and no
// result frame is offered.
int last_j1 = 0, last_j2 = 0, last_degree = 1;

// An answer's value before a blank answer keeps it: none was given.
constexpr int kNoAnswer = INT_MIN;

// The median of n values, with the count of them below it.
std::int32_t median_of(std::vector<std::int32_t>& v, int& below) {
    const auto mid = v.begin() + (static_cast<int>(v.size()) + 1) / 2 - 1;
    std::nth_element(v.begin(), mid, v.end());
    const std::int32_t m = *mid;
    below = static_cast<int>(std::count_if(v.begin(), v.end(), [m](std::int32_t x) { return x < m; }));
    return m;
}

// The places 3 nii / 8 .. 5 nii / 8 (from 1) whose level a row keeps.
struct Middle {
    int a, b;
};
Middle middle_of(int nii) {
    const int a = std::max(3 * nii / 8, 1);
    return {a, std::max(5 * nii / 8, a)};
}

// The mean of v over the middle places, in single precision.
float middle_mean(const std::vector<float>& v, int nii) {
    const Middle m = middle_of(nii);
    float sum = 0.0f;
    for (int i = m.a; i <= m.b; ++i) sum += v[static_cast<std::size_t>(i - 1)];
    return sum / static_cast<float>(m.b - m.a + 1);
}

// The median of v over the middle places (the mean of the two middle
// values for an even count): a star or a trail there does not move it.
float middle_median(const std::vector<float>& v, int nii, std::vector<float>& work) {
    const Middle m = middle_of(nii);
    work.assign(v.begin() + (m.a - 1), v.begin() + m.b);
    const std::size_t n = work.size(), k = (n - 1) / 2;
    std::nth_element(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(k), work.end());
    const float lower = work[k];
    if (n % 2 == 1) return lower;
    const float upper = *std::min_element(work.begin() + static_cast<std::ptrdiff_t>(k + 1), work.end());
    return 0.5f * (lower + upper);
}

// Row j of frame f divided by the divisor row and brought back to the
// level m; marked pixels keep their values.
void flatten_row(const Pics& p, int f, int j, const std::vector<float>& divisor, float m, const std::vector<char>& keep) {
    std::int32_t* row = &p.ix(1, j, f);
    for (std::size_t i = 0; i < divisor.size(); ++i)
        if (!keep[i]) row[i] = nintf(static_cast<float>(row[i]) * m / divisor[i]);
}

// Whether a row may be divided by its level m and its divisor row: both
// clearly above 0 against the noise of the row's pixels everywhere.
bool divisible_row(float m, const std::vector<float>& divisor, float noise) {
    return clear_level(m, noise) && clear_level(*std::min_element(divisor.begin(), divisor.end()), noise);
}

// The value of the polynomial of the given degree with coefficients coef
// at x.
float poly_at(const std::vector<float>& coef, int degree, float x) {
    float s = 0.0f, xp = 1.0f;
    for (int k = 0; k <= degree; ++k) {
        s += coef[static_cast<std::size_t>(k)] * xp;
        xp *= x;
    }
    return s;
}

// Rounds of a clipped fit stop after this many.
constexpr int kClipRounds = 10;
// Points further from the fit than this many robust sigmas are left out.
constexpr float kClipSigmas = 3.0f;

struct ClipWork {
    std::vector<float> x, y, dev;
    std::vector<char> kept, was;
};

// The fit of the points (fx, fy) repeated, while the set changes, without
// the points that lie more than kClipSigmas robust sigmas (1.4826 x the
// median absolute residual of the last set) above the last fit: a star's
// wings only raise a row.  coef holds the fit of the last set.  At least
// degree + 2 points stay: when fewer would, the last fit is kept.  False
// when a fit fails.
bool clipped_fit(const std::vector<float>& fx, const std::vector<float>& fy, const std::vector<float>& sig, int degree,
                 std::vector<float>& coef, FMatrix& u, FMatrix& v, std::vector<float>& w, ClipWork& cw) {
    const std::size_t n = fx.size();
    cw.kept.assign(n, 1);
    for (int round = 0; round < kClipRounds; ++round) {
        cw.dev.resize(n);
        for (std::size_t k = 0; k < n; ++k) cw.dev[k] = fy[k] - poly_at(coef, degree, fx[k]);
        // The robust sigma from the points of the last fit.
        cw.y.clear();
        for (std::size_t k = 0; k < n; ++k)
            if (cw.kept[k]) cw.y.push_back(std::fabs(cw.dev[k]));
        const auto mid = cw.y.begin() + static_cast<std::ptrdiff_t>(cw.y.size() / 2);
        std::nth_element(cw.y.begin(), mid, cw.y.end());
        // The smoothed row holds whole values: a spread below one count is
        // none.
        const float limit = kClipSigmas * std::max(1.4826f * *mid, 1.0f);
        cw.was = cw.kept;
        int m = 0;
        for (std::size_t k = 0; k < n; ++k) {
            cw.kept[k] = cw.dev[k] <= limit;
            m += cw.kept[k];
        }
        if (cw.kept == cw.was || m < degree + 2) return true;
        cw.x.clear();
        cw.y.clear();
        for (std::size_t k = 0; k < n; ++k)
            if (cw.kept[k]) {
                cw.x.push_back(fx[k]);
                cw.y.push_back(fy[k]);
            }
        float chisq = 0.0f;
        if (!svdfit(cw.x, cw.y, sig, m, coef, degree + 1, u, v, w, chisq, fpoly)) return false;
    }
    return true;
}

}  // namespace

void running_median(const std::int32_t* row, int n, int count, std::int32_t* out) {
    if (count <= 0) return;
    const int total = count + n - 1;
    const auto [lo, hi] = std::minmax_element(row, row + total);
    MedianHist hist;
    std::vector<std::int32_t> win(static_cast<std::size_t>(n));
    if (!hist.reset(*lo, *hi)) {
        // A range too wide for the histogram: every window sorted.
        for (int i = 0; i < count; ++i) {
            win.assign(row + i, row + i + n);
            int below = 0;
            out[i] = median_of(win, below);
        }
        return;
    }
    const std::int32_t base = *lo;
    for (int k = 0; k < n; ++k) hist.add(row[k] - base);
    hist.start(n);
    out[0] = hist.value(hist.median());
    const int most = std::max(256, 4 * n);
    for (int i = 1; i < count; ++i) {
        const int o = row[i - 1] - base, c = row[i + n - 1] - base;
        if (o != c) {
            const int med = hist.median();
            const int left_below = o < med, entered_below = c < med;
            hist.remove(o);
            hist.add(c);
            if (!hist.settle(entered_below, left_below, most)) {
                win.assign(row + i, row + i + n);
                int below = 0;
                const std::int32_t m = median_of(win, below);
                hist.restart(m - base, below);
            }
        }
        out[i] = hist.value(hist.median());
    }
}

bool ask_pflt_degree(int& degree) {
    constexpr int kMinDegree = 1, kMaxDegree = 5;
    // A refused degree is not offered back.
    const int offered = degree >= kMinDegree && degree <= kMaxDegree ? degree : kMinDegree;
    for (;;) {
        out("  Enter fitting polynominal degree: (1-5) [" + fmt::I(offered, 2) + "]:");
        int d = offered;
        const int st = read1i(d);
        if (st == kReadEof) return false;
        if (st != kReadDone) continue;
        if (d >= kMinDegree && d <= kMaxDegree) {
            degree = d;
            return true;
        }
        outln("  +++ a degree of 1 to 5 wanted +++");
    }
}

namespace {

// The length question: asked when n is 0, and again while the answer is
// not usable.  Offered: the longest length when the picture's objects
// allow it, else nothing (a blank answer then ends the command with a
// line).  False when the command ends.
bool ask_length(int nfr, const Pics& p, int& n) {
    bool ask = n == 0;
    int offer = -1;  // not worked out yet
    for (;;) {
        if (ask) {
            if (offer < 0) offer = offered_smoothing(widest_object(p, nfr));
            out(offer > 0 ? "  Enter smoothing length in pixels (ODD, dflt:" + fmt::I(offer, 4) + " ): "
                          : std::string("  Enter smoothing length in pixels (ODD): "));
            n = offer > 0 ? offer : kNoAnswer;
            const int st = read1i(n);
            if (st == kReadEof) return false;
            if (st != kReadDone) continue;
            if (n == kNoAnswer) {
                outln("  *** objects too wide for the longest smoothing: a length is needed, nothing done ***");
                return false;
            }
        }
        ask = true;
        if (n > kMaxLength) {
            outln("  ** filter too large, must be less than 500 ** ");
            continue;
        }
        if (n <= 2) {
            outln(" *** filter  too small..");
            continue;
        }
        if (n % 2 == 0) {
            ++n;
            outln(" .. Filter size increased by 1 to " + ff(n));
        }
        return true;
    }
}

}  // namespace

bool cubflat(int nfr, int j1, int j2, int n, int mode, const Pics& p, int given_degree) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    const Region pr = picture_of(nfr, p);
    if (j1 == 0 || j2 == 0) {
        j1 = last_j1;
        j2 = last_j2;
        outln("  Enter J range to be smoothed,");
        for (;;) {
            out("   (0 0 = whole image) (dflt:" + fmt::I(j1, 5) + fmt::I(j2, 5) + "): ");
            const int st = read2i(j1, j2);
            if (st == kReadEof) return true;
            if (st == kReadDone) break;
        }
        last_j1 = j1;
        last_j2 = j2;
        if (j1 == 0 && j2 == 0) {
            j1 = 1;
            j2 = pr.j2;
        }
    }
    j1 = std::max(j1, 1);
    j2 = std::min(j2, pr.j2);
    if (!ask_length(nfr, p, n)) return true;
    int degree = 0, res = 0;
    if (mode == 0) {
        // The mfo sub-level asks the degree once for all its pictures.
        if (given_degree >= 1 && given_degree <= 5) {
            degree = given_degree;
        } else {
            degree = last_degree;
            if (!ask_pflt_degree(degree)) return true;
            last_degree = degree;
        }
    } else if (mode == 2) {
        // No result frame is offered: any frame may hold a picture that the
        // rows would overwrite.
        for (;;) {
            out("  Enter frame # for result: ");
            res = kNoAnswer;
            const int st = read1i(res);
            if (st == kReadEof) return true;
            if (st != kReadDone) continue;
            if (res == kNoAnswer) {
                outln("  *** a frame for the result is needed, nothing done ***");
                return true;
            }
            if (res >= 1) break;
        }
        if (querynfr(res, p.kf, 4) != kQnfrDone) return true;
    }
    flatten_rows(nfr, j1, j2, n, mode, degree, res, p);
    return true;
}

int flatten_rows(int nfr, int j1, int j2, int n, int mode, int degree, int res, const Pics& p) {
    const Region pr = picture_of(nfr, p);
    j1 = std::max(j1, 1);
    j2 = std::min(j2, pr.j2);
    const int h = n / 2;
    float sigma = 1.0f;
    if (mode == 0) {
        float ave = 0.0f, sig = 0.0f;
        int npix = 0;
        pstat(nfr, std::max(j2 / 3, 1), 0, 0, 0, ave, sig, npix, 8, checked_frame_pics(p, nfr));
        // A flat row has no spread: the fit points then weigh 1 each, not
        // 1/0.
        sigma = sig > 0.0f ? sig : 1.0f;
    } else if (mode == 2) {
        frame_from(res, nfr);
        pic.nii(res) = pic.nii(nfr);
        pic.njj(res) = pic.njj(nfr);
        pic.nfl(6, res) = 1;
    }

    const int ni = pr.i2;
    // The row between its pads, which alternate low and high values.
    std::vector<std::int32_t> buf(static_cast<std::size_t>(ni + 2 * h));
    for (int k = 0; k < h; ++k) {
        const std::int32_t pad = k % 2 == 0 ? kPadLow : kPadHigh;
        buf[static_cast<std::size_t>(k)] = pad;
        buf[static_cast<std::size_t>(ni + h + k)] = pad;
    }
    std::vector<std::int32_t> med(static_cast<std::size_t>(ni)), window;
    std::vector<float> smooth(static_cast<std::size_t>(ni));
    // The fit's points: columns 5, 15, 25, ...
    const int npts = std::min((ni + 5) / 10, kMaxFitPoints);
    std::vector<float> xs(static_cast<std::size_t>(npts)),
        sig(static_cast<std::size_t>(npts), sigma), coef(static_cast<std::size_t>(degree + 1)), w(static_cast<std::size_t>(degree + 1));
    // The fit runs in the column divided by the row's width: powers of the
    // column itself up to the fifth span twenty orders of magnitude, and the
    // decomposition would drop the constant term as negligible.
    const float scale = 1.0f / static_cast<float>(std::max(ni, 1));
    for (int k = 0; k < npts; ++k) xs[static_cast<std::size_t>(k)] = static_cast<float>(5 + 10 * k) * scale;
    FMatrix u(std::max(npts, 1), degree + 1), v(degree + 1, degree + 1);

    const std::int32_t sat = sky_saturation_limit(nfr);
    std::vector<char> bad;
    std::vector<float> fx, fy, work;
    ClipWork fit_work;
    long long left_alone = 0;
    for (int j = j1; j <= j2; ++j) {
        const std::int32_t* row = &p.ix(1, j, nfr);
        std::copy_n(row, ni, buf.begin() + h);
        // The flattenings take the row's level from its good pixels only.
        if (mode != 2 && !bridge_bad_pixels(buf.data() + h, ni, sat, bad)) {
            ++left_alone;
            continue;
        }
        if (mode == 2 && std::find(row, row + ni, kBlankPixel) != row + ni) {
            // A row with blank pixels: each window's median of its valued
            // pixels, and a blank pixel stays blank.
            std::int32_t* o = &p.ix(1, j, res);
            for (int i = 0; i < ni; ++i) {
                if (is_blank(buf[static_cast<std::size_t>(i + h)])) {
                    med[static_cast<std::size_t>(i)] = kBlankPixel;
                    continue;
                }
                window.assign(buf.begin() + i, buf.begin() + i + n);
                window.resize(static_cast<std::size_t>(without_blanks(window.data(), n)));
                int below = 0;
                med[static_cast<std::size_t>(i)] = median_of(window, below);
            }
            std::copy(med.begin(), med.end(), o);
            continue;
        }
        running_median(buf.data(), n, ni, med.data());
        if (mode == 2) {
            std::copy(med.begin(), med.end(), &p.ix(1, j, res));
            continue;
        }
        const float noise = neighbour_noise(row, ni, sat);
        for (int i = 0; i < ni; ++i) smooth[static_cast<std::size_t>(i)] = static_cast<float>(med[static_cast<std::size_t>(i)]);
        if (mode == 1) {
            const float m = middle_median(smooth, ni, work);
            if (!divisible_row(m, smooth, noise)) {
                ++left_alone;
                continue;
            }
            flatten_row(p, nfr, j, smooth, m, bad);
            continue;
        }
        // The fit's points, those on saturated or blank pixels left out.
        fx.clear();
        fy.clear();
        for (int k = 0; k < npts; ++k) {
            const auto c = static_cast<std::size_t>(5 + 10 * k - 1);
            if (bad[c]) continue;
            fx.push_back(xs[static_cast<std::size_t>(k)]);
            fy.push_back(smooth[c]);
        }
        const int m_pts = static_cast<int>(fx.size());
        if (npts > degree && m_pts > degree) {
            float chisq = 0.0f;
            // A row that crosses a saturated star also crosses its wings,
            // which the running median follows: the fit is repeated
            // without the points that stand above it.
            if (!svdfit(fx, fy, sig, m_pts, coef, degree + 1, u, v, w, chisq, fpoly) ||
                (std::find(bad.begin(), bad.end(), 1) != bad.end() &&
                 !clipped_fit(fx, fy, sig, degree, coef, u, v, w, fit_work))) {
                ++left_alone;
                continue;
            }
            for (int i = 1; i <= ni; ++i) {
                const float s = poly_at(coef, degree, static_cast<float>(i) * scale);
                // A fit that failed to a value that is not a number leaves
                // the row as it is, like a fit near 0.
                smooth[static_cast<std::size_t>(i - 1)] = std::isfinite(s) ? s : 0.0f;
            }
        } else if (npts > degree) {
            ++left_alone;
            continue;
        }
        // A fit that comes near 0 (or below) anywhere along the row is no
        // level to divide by: the row is left as it is.
        const float m = middle_mean(smooth, ni);
        if (!divisible_row(m, smooth, noise)) {
            ++left_alone;
            continue;
        }
        flatten_row(p, nfr, j, smooth, m, bad);
    }
    if (left_alone > 0)
        outln(ff("  +++", left_alone, "rows left as they were: no level to flatten by (saturated, or near 0) +++"));
    if (mode != 2) pic.nfl(6, nfr) = 1;
    return std::max(j2 - j1 + 1 - static_cast<int>(left_alone), 0);
}

}  // namespace xov
