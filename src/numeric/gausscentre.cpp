/*
 * Finds an object's centre by fitting a circular Gaussian above a fixed sky to the pixels of a
 * square window that are not hidden and lie within a radius of the starting point. gauss_centre
 * gathers those pixels, starts the four parameters (centre, amplitude, w) and runs
 * Levenberg-Marquardt steps. Each step builds J^T J and J^T r from the model's derivatives, damps
 * the diagonal, solves with solve4 and keeps the trial only if misfit does not rise. The result
 * must then pass checks on amplitude, width, finiteness and distance before x and y are
 * overwritten.
 */
#include "numeric/gausscentre.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace xov {

namespace {

// Cap on outer fitting steps; the loop may also stop earlier on a tiny centre shift or on failed
// damping.
constexpr int kMostSteps = 40;
// Fewer pixels than this and the four-parameter fit is not tried.
constexpr int kFewestPixels = 8;

struct Sample {
    double x, y, v;
};

// The sum of squared residuals of the model (x0, y0, amplitude a,
// w = 1 / (2 sigma^2)).
double misfit(const std::vector<Sample>& s, const std::array<double, 4>& p) {
    double c = 0.0;
    for (const Sample& q : s) {
        const double dx = q.x - p[0], dy = q.y - p[1];
        // Residual of pixel value minus a * exp(-w r^2), the model with w in p[3].
        const double r = q.v - p[2] * std::exp(-p[3] * (dx * dx + dy * dy));
        c += r * r;
    }
    return c;
}

// Solves the 4 x 4 system m d = g by elimination with pivoting; false
// when it is singular.
bool solve4(std::array<std::array<double, 4>, 4> m, std::array<double, 4> g, std::array<double, 4>& d) {
    for (int c = 0; c < 4; ++c) {
        int best = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(m[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]) > std::fabs(m[static_cast<std::size_t>(best)][static_cast<std::size_t>(c)])) best = r;
        // Written as !(x > 0) so that a NaN pivot also counts as singular.
        if (!(std::fabs(m[static_cast<std::size_t>(best)][static_cast<std::size_t>(c)]) > 0.0)) return false;
        // m and g are copies taken by value, so the caller's matrix and gradient stay untouched.
        std::swap(m[static_cast<std::size_t>(c)], m[static_cast<std::size_t>(best)]);
        std::swap(g[static_cast<std::size_t>(c)], g[static_cast<std::size_t>(best)]);
        for (int r = c + 1; r < 4; ++r) {
            const double f = m[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] / m[static_cast<std::size_t>(c)][static_cast<std::size_t>(c)];
            for (int k = c; k < 4; ++k) m[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)] -= f * m[static_cast<std::size_t>(c)][static_cast<std::size_t>(k)];
            g[static_cast<std::size_t>(r)] -= f * g[static_cast<std::size_t>(c)];
        }
    }
    // Back substitution from the last row: d[k] for k > r is already set when row r uses it.
    for (int r = 3; r >= 0; --r) {
        double s = g[static_cast<std::size_t>(r)];
        for (int k = r + 1; k < 4; ++k) s -= m[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)] * d[static_cast<std::size_t>(k)];
        d[static_cast<std::size_t>(r)] = s / m[static_cast<std::size_t>(r)][static_cast<std::size_t>(r)];
    }
    return true;
}

}  // namespace

bool gauss_centre(std::span<const std::int32_t> win, std::span<const char> hidden, int side, float sky, float radius, float reach, float& x,
                  float& y) {
    // Clamping to 0 keeps a negative side from wrapping round in the size_t product.
    const std::size_t cells = static_cast<std::size_t>(std::max(side, 0)) * static_cast<std::size_t>(std::max(side, 0));
    // A radius that is zero, negative or NaN fails the !(> 0) test.
    if (side < 1 || win.size() < cells || hidden.size() < cells || !(radius > 0.0f)) return false;
    std::vector<Sample> s;
    double top = 0.0;
    const double r2 = static_cast<double>(radius) * radius;
    for (int b = 1; b <= side; ++b)
        for (int a = 1; a <= side; ++a) {
            // Pixels are 1-based: side 5, pixel (2, 3) is at 2 * 5 + 1 = 11.
            const std::size_t k = static_cast<std::size_t>(b - 1) * static_cast<std::size_t>(side) + static_cast<std::size_t>(a - 1);
            const double dx = a - static_cast<double>(x), dy = b - static_cast<double>(y);
            if (hidden[k] != 0 || dx * dx + dy * dy > r2) continue;
            s.push_back({static_cast<double>(a), static_cast<double>(b), static_cast<double>(win[k]) - sky});
            top = std::max(top, s.back().v);
        }
    // The amplitude starts at the brightest sky-subtracted value, so it must be positive.
    if (static_cast<int>(s.size()) < kFewestPixels || !(top > 0.0)) return false;
    // From the start, the brightest pixel's light and a width of 1.5 pixels.
    std::array<double, 4> p = {x, y, top, 1.0 / (2.0 * 1.5 * 1.5)};
    double cost = misfit(s, p), lambda = 1.0e-3;
    bool done = false;
    for (int step = 0; step < kMostSteps && !done; ++step) {
        std::array<std::array<double, 4>, 4> m{};
        std::array<double, 4> g{};
        for (const Sample& q : s) {
            const double dx = q.x - p[0], dy = q.y - p[1], rho = dx * dx + dy * dy;
            const double e = std::exp(-p[3] * rho), model = p[2] * e;
            // Derivatives of the model with respect to x0, y0, amplitude and w, in the same order
            // as p.
            const std::array<double, 4> j = {2.0 * p[3] * model * dx, 2.0 * p[3] * model * dy, e, -model * rho};
            const double r = q.v - model;
            for (std::size_t u = 0; u < 4; ++u) {
                g[u] += j[u] * r;
                for (std::size_t v = 0; v < 4; ++v) m[u][v] += j[u] * j[v];
            }
        }
        // Levenberg-Marquardt: a step that does not lower the misfit is
        // taken again with more damping.
        for (int tries = 0; tries < 12; ++tries) {
            std::array<std::array<double, 4>, 4> md = m;
            // Scaling the diagonal by 1 + lambda turns the step from Gauss-Newton toward gradient
            // descent as lambda grows.
            for (std::size_t u = 0; u < 4; ++u) md[u][u] *= 1.0 + lambda;
            std::array<double, 4> d{};
            if (!solve4(md, g, d)) return false;
            std::array<double, 4> t = p;
            for (std::size_t u = 0; u < 4; ++u) t[u] += d[u];
            // A width or amplitude that is not positive leaves the model's domain, so the step is
            // retried with more damping.
            if (t[3] <= 0.0 || t[2] <= 0.0) {
                lambda *= 10.0;
                continue;
            }
            const double c = misfit(s, t);
            if (c <= cost) {
                // The fit ends once an accepted step moves the centre by less than 1e-4 pixel in
                // both axes.
                done = std::fabs(d[0]) < 1.0e-4 && std::fabs(d[1]) < 1.0e-4;
                p = t;
                cost = c;
                lambda = std::max(lambda / 10.0, 1.0e-7);
                break;
            }
            lambda *= 10.0;
            // Twelve tries without a lower misfit end the whole fit at the current parameters.
            if (tries == 11) done = true;  // no lower misfit near this point
        }
    }
    // w = 1 / (2 sigma^2); the starting w of 1 / 4.5 gives sigma 1.5.
    const double sigma = std::sqrt(1.0 / (2.0 * p[3]));
    if (!(p[2] > 0.0) || !(sigma >= 0.4 && sigma <= 15.0) || !std::isfinite(p[0]) || !std::isfinite(p[1])) return false;
    // x and y still hold the start here, because they are written only after this test.
    if (std::fabs(p[0] - x) > reach || std::fabs(p[1] - y) > reach) return false;
    x = static_cast<float>(p[0]);
    y = static_cast<float>(p[1]);
    return true;
}

}  // namespace xov
