#include "psf/arcinpix.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace xov {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Two crossing points closer than this are one point (a corner on the
// circle is found on both of its edges).
constexpr double kSamePoint = 1e-9;

struct Crossing {
    double u, v, az;  // relative to the centre, and its azimuth
};

// Integral of sqrt(r^2 - u^2) du from 0 to u, for |u| <= r.
double half_disc(double u, double r) {
    const double q = std::clamp(u / r, -1.0, 1.0);
    const double uu = q * r;
    return 0.5 * (uu * std::sqrt(std::max(0.0, r * r - uu * uu)) + r * r * std::asin(q));
}

// Sorts the few values of v[0..n-1] by less (a plain insertion sort: the
// library sort makes the compiler warn about small fixed arrays).
template <class T, class Less>
void small_sort(T* v, int n, Less less) {
    for (int k = 1; k < n; ++k) {
        const T x = v[k];
        int q = k;
        for (; q > 0 && less(x, v[q - 1]); --q) v[q] = v[q - 1];
        v[q] = x;
    }
}

}  // namespace

double ccw_angle(double a, double b) {
    double d = std::fmod(b - a, kTwoPi);
    if (d < 0.0) d += kTwoPi;
    return d >= kTwoPi ? 0.0 : d;
}

double azimuth(double di, double dj) {
    const double d = std::hypot(di, dj);
    if (d <= 0.0) return 0.0;
    const double a = std::acos(std::clamp(di / d, -1.0, 1.0));
    return dj < 0.0 ? -a : a;
}

double pixel_area_in_circle(double ci, double cj, double r, double xi, double xj) {
    const double x0 = xi - 0.5 - ci, x1 = xi + 0.5 - ci;
    const double y0 = xj - 0.5 - cj, y1 = xj + 0.5 - cj;
    const double ulo = std::max(x0, -r), uhi = std::min(x1, r);
    if (ulo >= uhi) return 0.0;
    // Break points where the circle meets the lines v = y0 and v = y1: between
    // them the lower and upper bounds of the slice are each a line or the
    // circle throughout.
    double pts[6];
    int np = 0;
    pts[np++] = ulo;
    for (const double y : {y0, y1}) {
        if (std::fabs(y) >= r) continue;
        const double s = std::sqrt(r * r - y * y);
        for (const double p : {-s, s})
            if (p > ulo && p < uhi) pts[np++] = p;
    }
    pts[np++] = uhi;
    small_sort(pts, np, [](double a, double b) { return a < b; });
    double area = 0.0;
    for (int k = 0; k + 1 < np; ++k) {
        const double a = pts[k], b = pts[k + 1];
        if (b <= a) continue;
        const double um = 0.5 * (a + b);
        const double s = std::sqrt(std::max(0.0, r * r - um * um));
        if (std::min(s, y1) <= std::max(-s, y0)) continue;
        const double circ = half_disc(b, r) - half_disc(a, r);
        // The circle bounds the slice where it lies inside the line; at the
        // middle it can only touch the line (a tangent), and then it lies
        // inside it over the rest of the stretch.
        const double top = s <= y1 ? circ : y1 * (b - a);
        const double bot = -s >= y0 ? -circ : y0 * (b - a);
        area += top - bot;
    }
    return std::clamp(area, 0.0, 1.0);
}

PixelArcs pixel_arcs(double ci, double cj, double r, double xi, double xj) {
    PixelArcs out;
    const double x0 = xi - 0.5 - ci, x1 = xi + 0.5 - ci;
    const double y0 = xj - 0.5 - cj, y1 = xj + 0.5 - cj;
    Crossing c[8];
    int n = 0;
    const auto add = [&](double u, double v) { c[n++] = {u, v, azimuth(u, v)}; };
    for (const double e : {x0, x1}) {
        const double d = r * r - e * e;
        if (d < 0.0) continue;
        const double s = std::sqrt(d);
        if (s >= y0 && s <= y1) add(e, s);
        if (s > 0.0 && -s >= y0 && -s <= y1) add(e, -s);
    }
    for (const double e : {y0, y1}) {
        const double d = r * r - e * e;
        if (d < 0.0) continue;
        const double s = std::sqrt(d);
        if (s >= x0 && s <= x1) add(s, e);
        if (s > 0.0 && -s >= x0 && -s <= x1) add(-s, e);
    }
    small_sort(c, n, [](const Crossing& a, const Crossing& b) { return a.az < b.az; });
    // One point for each place where the circle meets the border.
    int m = 0;
    for (int k = 0; k < n; ++k) {
        if (m > 0 && std::hypot(c[k].u - c[m - 1].u, c[k].v - c[m - 1].v) < kSamePoint) continue;
        c[m++] = c[k];
    }
    if (m > 1 && std::hypot(c[m - 1].u - c[0].u, c[m - 1].v - c[0].v) < kSamePoint) --m;
    if (m < 2) return out;  // the circle misses the pixel or only touches it
    // Stretch k runs from point k to point k+1 (the last back to the first);
    // it lies inside the pixel when its middle does.
    bool inside[8];
    int nin = 0;
    for (int k = 0; k < m; ++k) {
        const double a = c[k].az;
        const double mid = a + 0.5 * ccw_angle(a, c[(k + 1) % m].az);
        const double u = r * std::cos(mid), v = r * std::sin(mid);
        const double slack = 1e-12;
        inside[k] = u >= x0 - slack && u <= x1 + slack && v >= y0 - slack && v <= y1 + slack;
        nin += inside[k] ? 1 : 0;
    }
    if (nin == 0 || nin == m) return out;
    // Arcs: runs of inside stretches, found starting after an outside one.
    int first = 0;
    while (inside[first]) ++first;
    struct Run {
        int from, to;
        double gap;  // the stretch outside the pixel before it
    };
    Run runs[8];
    int nr = 0;
    for (int s = 1; s <= m; ++s) {
        const int k = (first + s) % m;
        if (!inside[k]) continue;
        if (nr > 0 && runs[nr - 1].to == k) {
            runs[nr - 1].to = (k + 1) % m;
            continue;
        }
        runs[nr++] = {k, (k + 1) % m, 0.0};
    }
    for (int q = 0; q < nr; ++q) {
        const Run& prev = runs[(q + nr - 1) % nr];
        runs[q].gap = nr == 1 ? kTwoPi - ccw_angle(c[runs[q].from].az, c[runs[q].to].az)
                              : ccw_angle(c[prev.to].az, c[runs[q].from].az);
    }
    int lead = 0;
    for (int q = 1; q < nr; ++q)
        if (runs[q].gap > runs[lead].gap) lead = q;
    out.n = std::min(nr, 4);
    for (int q = 0; q < out.n; ++q) {
        const Run& run = runs[(lead + q) % nr];
        const Crossing& e = c[run.from];
        const Crossing& x = c[run.to];
        out.arc[static_cast<std::size_t>(q)] = {e.u + ci, e.v + cj, x.u + ci, x.v + cj, e.az, x.az};
    }
    return out;
}

void arc_in_pix(float ci, float cj, float xi, float xj, float& rad, float& fracint, ArcPoints& arc, int& ierr) {
    rad = std::fabs(rad);
    arc = {};
    if (rad < 1.0f) {
        ierr = -1;
        fracint = 9999.0f;
        return;
    }
    const double r = rad;
    const double r2 = r * r;
    const double x0 = static_cast<double>(xi) - 0.5 - ci, x1 = static_cast<double>(xi) + 0.5 - ci;
    const double y0 = static_cast<double>(xj) - 0.5 - cj, y1 = static_cast<double>(xj) + 0.5 - cj;
    int in = 0;
    for (const double u : {x0, x1})
        for (const double v : {y0, y1}) in += u * u + v * v < r2 ? 1 : 0;
    const double fu = std::max(std::fabs(x0), std::fabs(x1)), fv = std::max(std::fabs(y0), std::fabs(y1));
    if (fu * fu + fv * fv <= r2) {
        ierr = 4;
        fracint = 1.0f;
        return;
    }
    ierr = in;
    fracint = static_cast<float>(pixel_area_in_circle(ci, cj, r, xi, xj));
    const PixelArcs a = pixel_arcs(ci, cj, r, xi, xj);
    for (int k = 0; k < std::min(a.n, 2); ++k) {
        const PixelArc& p = a.arc[static_cast<std::size_t>(k)];
        arc[static_cast<std::size_t>(k)] = {static_cast<float>(p.ei), static_cast<float>(p.ej), static_cast<float>(p.xi),
                                            static_cast<float>(p.xj)};
    }
}

}  // namespace xov
