// Linear least squares by singular value decomposition: the decomposition
// (Householder reduction to bidiagonal form, then QR iteration with shifts),
// its back-substitution, the fit itself and the polynomial basis.
#include <algorithm>
#include <cmath>
#include <vector>

#include "common/console.h"
#include "common/textfmt.h"
#include "numeric/numlib.h"

namespace xov {

namespace {

// svdcmp and svbksb refuse more columns than this: they print a message and change nothing, and
// svdcmp returns false.
constexpr int kMaxCols = 100;    // columns of a decomposition
// svdfit checks this and kMaxBasis before anything else, so a refused fit returns false with chisq
// and every output left as they were.
constexpr int kMaxData = 1000;   // data points of a fit
constexpr int kMaxBasis = 50;    // basis functions of a fit
// After this many QR sweeps without convergence on one singular value, svdcmp pauses and returns
// false, leaving a, w and v part-way through the diagonalisation.
constexpr int kMaxIts = 30;      // QR iterations per singular value
// svdfit sets each singular value below kTol times the largest to 0, and svbksb then skips it; for
// example, a largest value of 200 gives a threshold of 0.002.
constexpr float kTol = 1.0e-5f;  // singular values below kTol * largest count as 0

// |a| with the sign of b.
float sign(float a, float b) { return b >= 0.0f ? std::fabs(a) : -std::fabs(a); }

// sqrt(a^2 + b^2) without overflow or destructive underflow.
float pythag(float a, float b) {
    const float absa = std::fabs(a);
    const float absb = std::fabs(b);
    // Dividing by the larger magnitude keeps r within 0..1, so nothing large is squared: a = 3e30,
    // b = 4e30 gives r = 0.75 and 4e30 * sqrt(1.5625) = 5e30, where 3e30 squared would overflow a
    // float.
    if (absa > absb) {
        const float r = absb / absa;
        return absa * std::sqrt(1.0f + r * r);
    }
    // Both zero: this avoids dividing 0 by 0.
    if (absb == 0.0f) return 0.0f;
    const float r = absa / absb;
    return absb * std::sqrt(1.0f + r * r);
}

// A 1-based view of a vector: element k is v[k - 1].
template <class T>
struct One {
    // A borrowed pointer, not owned; k runs from 1 to the length of the vector it views.
    T* p;
    T& operator[](int k) const { return p[k - 1]; }
};

}  // namespace

// Fills p[j] = x^j for j = 0..np-1, the polynomial basis svdfit can take as funcs; for example, x
// = 2 and np = 4 give 1, 2, 4, 8. An np below 1 leaves p untouched.
void fpoly(float x, std::span<float> p, int np) {
    if (np < 1) return;
    detail::need("fpoly", np, p.size());
    p[0] = 1.0f;
    for (std::size_t j = 1; j < static_cast<std::size_t>(np); ++j) p[j] = p[j - 1] * x;
}

// On success, a (m x n) is overwritten by U, w holds the singular values and v holds V itself (not
// its transpose), so that the input equals U diag(w) V^T. Elements are addressed from 1
// throughout.
bool svdcmp(FMatrix& a, int m, int n, std::span<float> w0, FMatrix& v) {
    if (n > kMaxCols) {
        outln(ff("*** svdcmp: more than", kMaxCols, "columns, nothing done ***"));
        return false;
    }
    // An empty matrix has nothing to decompose, so it counts as success and nothing is touched.
    if (m < 1 || n < 1) return true;
    detail::need("svdcmp rows of a", m, static_cast<std::size_t>(a.rows()));
    detail::need("svdcmp columns of a", n, static_cast<std::size_t>(a.cols()));
    detail::need("svdcmp v", n, static_cast<std::size_t>(std::min(v.rows(), v.cols())));
    detail::need("svdcmp w", n, w0.size());

    const One<float> w{w0.data()};
    std::vector<float> rv1buf(static_cast<std::size_t>(n));
    // rv1 holds the superdiagonal of the bidiagonal form, and w its diagonal.
    const One<float> rv1{rv1buf.data()};

    float g = 0.0f, scale = 0.0f, anorm = 0.0f;
    float s, f, h;
    int l = 1;
    // Householder reduction to bidiagonal form.
    for (int i = 1; i <= n; ++i) {
        l = i + 1;
        // The superdiagonal element comes from the previous row step; at i = 1, scale and g are
        // still 0, so rv1[1] is 0, which the split test below relies on.
        rv1[i] = scale * g;
        g = s = scale = 0.0f;
        if (i <= m) {
            // The column is scaled by its absolute sum so that the sum of squares s cannot
            // overflow or underflow. An all-zero column gets no reflection, and its w[i] becomes
            // 0.
            for (int k = i; k <= m; ++k) scale += std::fabs(a(k, i));
            if (scale != 0.0f) {
                for (int k = i; k <= m; ++k) {
                    a(k, i) /= scale;
                    s += a(k, i) * a(k, i);
                }
                f = a(i, i);
                // g takes the sign opposite to f, so f - g adds magnitudes instead of cancelling:
                // f = 3, s = 25 give g = -5, a(i,i) = 8 and h = -40.
                g = -sign(std::sqrt(s), f);
                h = f * g - s;
                a(i, i) = f - g;
                for (int j = l; j <= n; ++j) {
                    s = 0.0f;
                    for (int k = i; k <= m; ++k) s += a(k, i) * a(k, j);
                    f = s / h;
                    for (int k = i; k <= m; ++k) a(k, j) += f * a(k, i);
                }
                for (int k = i; k <= m; ++k) a(k, i) *= scale;
            }
        }
        w[i] = scale * g;
        g = s = scale = 0.0f;
        // The row reflection zeroes the elements to the right of the superdiagonal. The last
        // column has none, so it is skipped there.
        if (i <= m && i != n) {
            for (int k = l; k <= n; ++k) scale += std::fabs(a(i, k));
            if (scale != 0.0f) {
                for (int k = l; k <= n; ++k) {
                    a(i, k) /= scale;
                    s += a(i, k) * a(i, k);
                }
                f = a(i, l);
                g = -sign(std::sqrt(s), f);
                h = f * g - s;
                a(i, l) = f - g;
                for (int k = l; k <= n; ++k) rv1[k] = a(i, k) / h;
                for (int j = l; j <= m; ++j) {
                    s = 0.0f;
                    for (int k = l; k <= n; ++k) s += a(j, k) * a(i, k);
                    for (int k = l; k <= n; ++k) a(j, k) += s * rv1[k];
                }
                for (int k = l; k <= n; ++k) a(i, k) *= scale;
            }
        }
        // anorm, the largest |w| + |rv1|, is the yardstick for negligibility below: x counts as 0
        // when x + anorm == anorm.
        anorm = std::max(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
    }
    // Accumulation of the right-hand transformations.
    for (int i = n; i >= 1; --i) {
        if (i < n) {
            if (g != 0.0f) {
                // Double division avoids a possible underflow.
                for (int j = l; j <= n; ++j) v(j, i) = (a(i, j) / a(i, l)) / g;
                for (int j = l; j <= n; ++j) {
                    s = 0.0f;
                    for (int k = l; k <= n; ++k) s += a(i, k) * v(k, j);
                    for (int k = l; k <= n; ++k) v(k, j) += s * v(k, i);
                }
            }
            for (int j = l; j <= n; ++j) v(i, j) = v(j, i) = 0.0f;
        }
        v(i, i) = 1.0f;
        g = rv1[i];
        l = i;
    }
    // Accumulation of the left-hand transformations.
    for (int i = std::min(m, n); i >= 1; --i) {
        l = i + 1;
        g = w[i];
        for (int j = l; j <= n; ++j) a(i, j) = 0.0f;
        if (g != 0.0f) {
            g = 1.0f / g;
            for (int j = l; j <= n; ++j) {
                s = 0.0f;
                for (int k = l; k <= m; ++k) s += a(k, i) * a(k, j);
                f = (s / a(i, i)) * g;
                for (int k = i; k <= m; ++k) a(k, j) += f * a(k, i);
            }
            for (int j = i; j <= m; ++j) a(j, i) *= g;
        } else {
            for (int j = i; j <= m; ++j) a(j, i) = 0.0f;
        }
        a(i, i) += 1.0f;
    }
    // Diagonalisation of the bidiagonal form: for each singular value, QR
    // iterations until its superdiagonal element is negligible.
    for (int k = n; k >= 1; --k) {
        for (int its = 1;; ++its) {
            bool flag = true;
            int nm = 0;
            // A split is looked for: a negligible rv1[l] starts an independent block at l, while a
            // negligible w[nm] means rv1[l] must first be cancelled (flag stays true).
            for (l = k; l >= 1; --l) {
                nm = l - 1;
                // rv1(1) is always zero: the test ends at l = 1 whatever the
                // rounding (a value that is not a number never compares).
                if (l == 1 || std::fabs(rv1[l]) + anorm == anorm) {
                    flag = false;
                    break;
                }
                if (std::fabs(w[nm]) + anorm == anorm) break;
            }
            if (flag) {
                // Cancellation of rv1(l) when l > 1.
                float c = 0.0f;
                s = 1.0f;
                for (int i = l; i <= k; ++i) {
                    f = s * rv1[i];
                    rv1[i] = c * rv1[i];
                    if (std::fabs(f) + anorm == anorm) break;
                    g = w[i];
                    h = pythag(f, g);
                    w[i] = h;
                    h = 1.0f / h;
                    c = g * h;
                    s = -(f * h);
                    for (int j = 1; j <= m; ++j) {
                        const float y = a(j, nm);
                        const float z = a(j, i);
                        a(j, nm) = y * c + z * s;
                        a(j, i) = -(y * s) + z * c;
                    }
                }
            }
            float z = w[k];
            // l == k means rv1[k] is negligible, so w[k] is final.
            if (l == k) {
                // Converged: the singular value is made non-negative.
                if (z < 0.0f) {
                    w[k] = -z;
                    // Negating column k of V along with w[k] leaves U diag(w) V^T unchanged.
                    for (int j = 1; j <= n; ++j) v(j, k) = -v(j, k);
                }
                break;
            }
            if (its == kMaxIts) {
                numpause("No convergence in 30 iterations");
                return false;
            }
            // Shift from the bottom 2 x 2 minor.
            float x = w[l];
            nm = k - 1;
            float y = w[nm];
            g = rv1[nm];
            h = rv1[k];
            f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0f * h * y);
            g = pythag(f, 1.0f);
            f = ((x - z) * (x + z) + h * ((y / (f + sign(g, f))) - h)) / x;
            // Next QR transformation.
            float c = 1.0f;
            s = 1.0f;
            // Each pass chases the bulge one step down: the right rotation updates V's columns j
            // and i, and the left rotation updates U's.
            for (int j = l; j <= nm; ++j) {
                const int i = j + 1;
                g = rv1[i];
                y = w[i];
                h = s * g;
                g = c * g;
                z = pythag(f, h);
                rv1[j] = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = -(x * s) + g * c;
                h = y * s;
                y *= c;
                for (int jj = 1; jj <= n; ++jj) {
                    const float xv = v(jj, j);
                    const float zv = v(jj, i);
                    v(jj, j) = xv * c + zv * s;
                    v(jj, i) = -(xv * s) + zv * c;
                }
                z = pythag(f, h);
                w[j] = z;
                // The rotation can be arbitrary when z is zero.
                if (z != 0.0f) {
                    z = 1.0f / z;
                    c = f * z;
                    s = h * z;
                }
                f = c * g + s * y;
                x = -(s * g) + c * y;
                for (int jj = 1; jj <= m; ++jj) {
                    const float ya = a(jj, j);
                    const float za = a(jj, i);
                    a(jj, j) = ya * c + za * s;
                    a(jj, i) = -(ya * s) + za * c;
                }
            }
            // After the sweep, the superdiagonal between l and k has moved to rv1[k], and the new
            // bottom diagonal element goes to w[k].
            rv1[l] = 0.0f;
            rv1[k] = f;
            w[k] = x;
        }
    }
    return true;
}

// Returns x = V diag(1/w) U^T b, the least-squares solution of U diag(w) V^T x = b, with every
// zero w dropped. u, w, v and b are only read.
void svbksb(const FMatrix& u, std::span<const float> w, const FMatrix& v, int m, int n, std::span<const float> b,
            std::span<float> x) {
    if (n > kMaxCols) {
        outln(ff("*** svbksb: more than", kMaxCols, "columns, nothing done ***"));
        return;
    }
    if (n < 1) return;
    detail::need("svbksb w", n, w.size());
    detail::need("svbksb x", n, x.size());
    detail::need("svbksb b", m, b.size());
    std::vector<float> tmp(static_cast<std::size_t>(n));
    // tmp = diag(1/w) U^T b, with the zero singular values left out.
    for (int j = 1; j <= n; ++j) {
        float s = 0.0f;
        // A zero singular value adds 0 instead of a division, which gives the solution of smallest
        // norm when the system is rank-deficient.
        if (w[static_cast<std::size_t>(j - 1)] != 0.0f) {
            for (int i = 1; i <= m; ++i) s += u(i, j) * b[static_cast<std::size_t>(i - 1)];
            s /= w[static_cast<std::size_t>(j - 1)];
        }
        tmp[static_cast<std::size_t>(j - 1)] = s;
    }
    // x = V tmp.
    for (int j = 1; j <= n; ++j) {
        float s = 0.0f;
        for (int jj = 1; jj <= n; ++jj) s += v(j, jj) * tmp[static_cast<std::size_t>(jj - 1)];
        x[static_cast<std::size_t>(j - 1)] = s;
    }
}

// Fits y ≈ Σ a_j f_j(x) with weights 1/sig, where funcs fills the f_j at each x. On return, u, v
// and w hold the decomposition of the weighted design matrix, and chisq is Σ ((y - model)/sig)^2.
bool svdfit(std::span<const float> x, std::span<const float> y, std::span<const float> sig, int ndata,
            std::span<float> a, int ma, FMatrix& u, FMatrix& v, std::span<float> w, float& chisq,
            const BasisFuncs& funcs) {
    if (ndata > kMaxData || ma > kMaxBasis) {
        outln(ff("*** svdfit: at most", kMaxData, "data points and", kMaxBasis,
                 "basis functions, nothing fitted ***"));
        return false;
    }
    chisq = 0.0f;
    if (ndata < 1 || ma < 1) return true;
    detail::need("svdfit x", ndata, x.size());
    detail::need("svdfit y", ndata, y.size());
    detail::need("svdfit sig", ndata, sig.size());
    detail::need("svdfit a", ma, a.size());
    detail::need("svdfit w", ma, w.size());
    // A matrix that is too small is replaced by one of the needed size; one that is large enough
    // is reused as it stands.
    if (u.rows() < ndata || u.cols() < ma) u = FMatrix(ndata, ma);
    if (v.rows() < ma || v.cols() < ma) v = FMatrix(ma, ma);

    std::vector<float> afunc(static_cast<std::size_t>(ma));
    std::vector<float> b(static_cast<std::size_t>(ndata));
    // The design matrix and the right-hand side, both weighted by 1/sig.
    for (int i = 1; i <= ndata; ++i) {
        const auto ii = static_cast<std::size_t>(i - 1);
        funcs(x[ii], afunc, ma);
        const float tmp = 1.0f / sig[ii];
        for (int j = 1; j <= ma; ++j) u(i, j) = afunc[static_cast<std::size_t>(j - 1)] * tmp;
        b[ii] = y[ii] * tmp;
    }
    // A decomposition that did not converge (and was continued) is used as
    // it stands.
    svdcmp(u, ndata, ma, w, v);
    // svdcmp leaves the singular values non-negative, so starting wmax at 0 finds the largest.
    float wmax = 0.0f;
    for (int j = 0; j < ma; ++j) wmax = std::max(wmax, w[static_cast<std::size_t>(j)]);
    const float thresh = kTol * wmax;
    for (int j = 0; j < ma; ++j)
        if (w[static_cast<std::size_t>(j)] < thresh) w[static_cast<std::size_t>(j)] = 0.0f;
    svbksb(u, w, v, ndata, ma, b, a);
    // funcs is called again at each point because afunc holds the basis values of only one point
    // at a time.
    for (int i = 1; i <= ndata; ++i) {
        const auto ii = static_cast<std::size_t>(i - 1);
        funcs(x[ii], afunc, ma);
        float sum = 0.0f;
        for (int j = 0; j < ma; ++j) sum += a[static_cast<std::size_t>(j)] * afunc[static_cast<std::size_t>(j)];
        const float r = (y[ii] - sum) / sig[ii];
        chisq += r * r;
    }
    return true;
}

}  // namespace xov
