// Surface photometry of an extended object: the chord tables, the sector
// weights, the mean net counts of the disc and rings with their errors,
// the table and the .sfp file's lines, with the values handed in (the
// questions of "spho" and "ssph" are surfphot_cmd.cpp's).
#include "photometry/surfphot.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/frames.h"
#include "common/rounding.h"
#include "common/textfmt.h"

namespace xov {

namespace {

constexpr int kMaxAps = 150;
constexpr double kTwoPi = 6.283185;
constexpr float kDeg = 0.01745329f;
constexpr float kNoMag = 99.0f;

// A chord table: widths of rows -h..h.
struct Chords {
    std::vector<int> w = std::vector<int>(2 * kSurfMaxDiam + 1, 0);
    int h = -1;
    bool holds(int dc, int dr) const { return h >= 0 && std::abs(dr) <= h && std::abs(dc) <= w[static_cast<std::size_t>(dr + h)] / 2; }
};

float surface_mag(float sp) { return sp > 0.0f ? -2.5f * std::log10(sp) : kNoMag; }

// The error of a mean sp over area a.
float frac_error(float sp, float a, float skyerr, float skysig, float ccdgain) {
    const float v = (skyerr * skyerr * a + skysig * skysig + sp / ccdgain) * a;
    return std::sqrt(std::max(v, 0.0f)) / (sp * a);
}

// The diameters from the series up to dmax, at most 150, and the next
// diameter of the series after the last one kept.
std::vector<int> diameters(const std::vector<std::pair<int, int>>& series, int dmax, int& next) {
    std::vector<int> d;
    next = 0;
    // Each pair runs below the next pair's start (the last below dmax + 1);
    // an increment of 0 repeats its start until the list is full.
    for (std::size_t s = 0; s < series.size(); ++s) {
        const int until = s + 1 < series.size() ? series[s + 1].first : dmax + 1;
        // In 64 bits: a step that would pass the largest integer ends the pair.
        for (long long v = series[s].first; v < until && static_cast<int>(d.size()) < kMaxAps; v += series[s].second) {
            if (v < INT_MIN) break;
            d.push_back(static_cast<int>(v));
            const long long after = v + series[s].second;
            next = static_cast<int>(std::clamp<long long>(after, INT_MIN, INT_MAX));
        }
    }
    return d;
}

// The sector weights (0..12 twelfths) of the box of half-size r around
// (ixc, iyc) in frame mf, the rest of its picture 0.
void sector_weights(const Pics& p, int mf, int ni, int nj, int ixc, int iyc, float xc, float yc, int dmax, float pad, float swidd) {
    const double pa = (360.0f - pad) * kDeg, s = swidd * kDeg + 0.00001f;
    double themax = pa + s, themin = pa - s;
    // Angles in (-pi, pi] when the sector straddles angle 0, else [0, 2 pi).
    bool straddle = false;
    if (themax > kTwoPi || themin > kTwoPi) {
        themax -= kTwoPi;
        themin -= kTwoPi;
        straddle = true;
    } else if (themin < 0.0) {
        straddle = true;
    }
    const auto norm = [&](double a) { return !straddle && a < 0.0 ? a + kTwoPi : a; };
    const int r = dmax / 2, side = dmax + 1;
    std::vector<double> aar(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
    for (int q = 1; q <= side; ++q)
        for (int pp = 1; pp <= side; ++pp) {
            const double x = ixc - r + pp - 1.5, y = iyc - r + q - 1.5;
            aar[static_cast<std::size_t>((q - 1) * side + (pp - 1))] = norm(std::atan2(static_cast<double>(xc) - x, static_cast<double>(yc) - y));
        }
    for (int j = 1; j <= nj; ++j) std::fill_n(&p.ix(1, j, mf), ni, 0);
    const auto inside = [&](double m) { return themin <= m && m <= themax; };
    // An angle brought into the range the limits are in.
    const auto wrap = [&](double a) {
        a = std::fmod(a, kTwoPi);
        if (a < 0.0) a += kTwoPi;
        return straddle && a > kTwoPi / 2.0 ? a - kTwoPi : a;
    };
    // The angle halfway between two corners; corners on either side of
    // the range's seam lie half a turn from their plain mean.
    const auto mid = [&](double u, double v) { return wrap((u + v) / 2.0 + (std::fabs(u - v) > 3.14159 ? kTwoPi / 2.0 : 0.0)); };
    for (int rr = iyc - r; rr <= iyc + r; ++rr)
        for (int c = ixc - r; c <= ixc + r; ++c) {
            if (c < 1 || rr < 1 || c > ni || rr > nj) continue;  // no map value beyond the frame
            const int pp = c - (ixc - r) + 1, q = rr - (iyc - r) + 1;
            double a[2][2];  // [side i][row k]
            for (int i = 0; i < 2; ++i)
                for (int k = 0; k < 2; ++k) a[i][k] = aar[static_cast<std::size_t>((q - 1 + k) * side + (pp - 1 + i))];
            for (int i = 0; i < 2; ++i)
                if (std::fabs(a[i][0] - a[i][1]) >= 3.142) (a[i][0] < a[i][1] ? a[i][0] : a[i][1]) += kTwoPi;
            int w = 0;
            for (int k = 0; k < 2; ++k) {
                if (inside(mid(a[0][k], a[1][k]))) w += 2;
                for (int i = 0; i < 2; ++i) {
                    if (inside(mid(a[i][0], a[i][1]))) w += 1;
                    if (inside(wrap(a[i][k]))) w += 1;
                }
            }
            p.ix(c, rr, mf) = w;
        }
}

}  // namespace

void aparayb(int ia, std::span<int> it, int& irow, int& n, int iw, int nmax) {
    if (ia > nmax || ia < 0) {
        outln(ff("  **** aperture too large, max: ", nmax));
        n = -1;
        return;
    }
    const int h = ia / 2;
    if (static_cast<int>(it.size()) < 2 * h + 1) {
        n = -1;
        return;
    }
    const float d2p1 = static_cast<float>(ia * ia + 1);
    n = 0;
    for (int r = -h; r <= h; ++r) {
        const int w = 2 * trunc_int(0.5f * std::sqrt(d2p1 - static_cast<float>(4 * r * r))) + 1;
        it[static_cast<std::size_t>(r + h)] = w;
        n += w;
    }
    irow = h;
    if (iw == 1) outln(ff(ia, n));
}

SurfProfile surface_profile(const SurfSetup& q, const Pics& p) {
    const int nfr = q.nfr, mf = q.mf;
    const bool sector = q.sector;
    const int ni = std::min(pic.nii(nfr), p.nu), nj = std::min(pic.njj(nfr), p.nv);
    const int ixc = nint(q.xc), iyc = nint(q.yc);
    const float sky = q.sky, skysig = q.skysig, skyerr = q.skyerr;
    if (sector) sector_weights(p, mf, ni, nj, ixc, iyc, q.xc, q.yc, q.dmax, q.pad, q.swidd);

    SurfProfile out;
    int& next = out.next;
    out.d = diameters(q.series, q.dmax, next);
    const std::vector<int>& d = out.d;
    const int n = static_cast<int>(d.size());
    std::vector<float>& rr = out.rr;
    std::vector<float>& sp = out.sp;
    std::vector<float>& er = out.er;
    rr.assign(static_cast<std::size_t>(n), 0.0f);
    sp.assign(static_cast<std::size_t>(n), 0.0f);
    er.assign(static_cast<std::size_t>(n), 0.0f);
    Chords cur, prev;
    const auto pixel = [&](int c, int r) { return static_cast<float>(p.ix(c, r, nfr)); };
    const auto weight = [&](int c, int r) { return sector ? p.ix(c, r, mf) : 12; };
    for (int k = 0; k < n; ++k) {
        const std::size_t u = static_cast<std::size_t>(k);
        prev = cur;
        int nn = 0;
        aparayb(d[u], cur.w, cur.h, nn, 0, kSurfMaxDiam);
        rr[u] = k == 0 ? static_cast<float>(d[u]) / 4.0f : static_cast<float>(d[u - 1] + d[u]) / 4.0f;
        float a = 0.0f, s = 0.0f;
        for (int dr = -cur.h; dr <= cur.h; ++dr) {
            const int r = iyc + dr;
            if (r < 1 || r > nj) continue;
            const int half = cur.w[static_cast<std::size_t>(dr + cur.h)] / 2;
            for (int c = std::max(ixc - half, 1); c <= std::min(ixc + half, ni); ++c) {
                if (k > 0 && prev.holds(c - ixc, dr)) continue;
                // A blank pixel is no data: the ring's mean is that of
                // its other pixels.
                if (is_blank(p.ix(c, r, nfr))) continue;
                const int w = weight(c, r);
                if (sector && w == 0) continue;
                const float wf = sector ? static_cast<float>(w) : 1.0f;
                a += wf;
                s += (pixel(c, r) - sky) * wf;
            }
        }
        if (k == 0) {
            if (sector) {
                a /= 12.0f;
                s /= 12.0f;
            }
            if (a == 0.0f) {
                // Nothing of the disc counted: the centre pixel alone.
                s = ixc >= 1 && iyc >= 1 && ixc <= ni && iyc <= nj && !is_blank(p.ix(ixc, iyc, nfr)) ? pixel(ixc, iyc) - sky : 0.0f;
                a = 1.0f;
            }
            sp[u] = s / a;
            er[u] = sp[u] > 0.00001f ? frac_error(sp[u], a, skyerr, skysig, q.ccdgain) : kNoMag;
        } else {
            sp[u] = a > 0.0f ? s / a : 0.0f;
            if (sector) a /= 12.0f;
            er[u] = sp[u] >= 0.0001f ? frac_error(sp[u], a, skyerr, skysig, q.ccdgain) : kNoMag;
        }
    }

    // The table, two apertures a row.
    const std::string head = "Apert  Rad   ct/pix   mag/pix +/-frac  ";
    outln(" " + head + head);
    const auto entry = [](int dd, float r, float s, float m, float e) {
        return fmt::I(dd, 3) + fmt::F(r, 7, 2) + fmt::F(s, 10, 3) + " " + fmt::F(m, 7, 3) + fmt::F(e, 8, 3) + "   ";
    };
    const int m = (n + 1) / 2;
    for (int row = 0; row < m; ++row) {
        const std::size_t a = static_cast<std::size_t>(row), b = static_cast<std::size_t>(row + m);
        std::string line = " " + entry(d[a], rr[a], sp[a], surface_mag(sp[a]), er[a]);
        line += b < d.size() ? entry(d[b], rr[b], sp[b], surface_mag(sp[b]), er[b]) : entry(next, 0.0f, 0.0f, kNoMag, 0.0f);
        outln(line);
    }
    return out;
}

void write_surface_profile(std::ostream& file, const std::string& comment, const SurfSetup& q, const SurfProfile& r) {
    const int n = static_cast<int>(r.d.size());
    file << " " << comment << "\n";
    file << " " << fmt::I(n, 3) << " " << "POSITION ANGLE:" << fmt::F(q.pad, 7, 2) << "     " << "HALF-WIDTH" << fmt::F(q.swidd, 7, 2) << "     "
         << "SKY= " << fmt::F(q.sky, 9, 3) << "+-" << fmt::F(q.skysig, 7, 3) << "\n";
    for (int k = 0; k < n; ++k) {
        const std::size_t u = static_cast<std::size_t>(k);
        file << " " << fmt::I(r.d[u], 3) << " " << fmt::F(r.rr[u], 7, 2) << "  " << fmt::F(surface_mag(r.sp[u]), 7, 3) << " " << fmt::F(r.er[u], 8, 3) << "\n";
    }
}

}  // namespace xov
