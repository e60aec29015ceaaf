#include "photometry/neighbours.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>

#include "common/apert.h"
#include "common/blankpix.h"
#include "common/console.h"
#include "common/frames.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "numeric/aperture.h"
#include "numeric/segments.h"
#include "photometry/lineblanks.h"

namespace xov {

namespace {

constexpr int kProfile = 500;       // samples of a profile at most
constexpr int kMinIds = 5;          // the aperture limit never goes below this
constexpr float kBand = 100.0f;     // a steeper cut line masks whole rows

// The profile from a neighbour to the object and the disc it gives.
struct Radius {
    bool valid = false;  // false: the neighbour sits on the object's pixel
    int npt = 0, iminr = 0, t = 0;
    float xlmin = 0.0f;
};

// The value of pixel (i, j), the nearest on the picture; a blank one
// takes the brightest of its valued neighbours (blank when it has none):
// a neighbour's peak stands at least that high, and a lower stand-in (their
// mean) made the profile rise from it, so that the neighbour got a disc of
// one pixel and its light went into the object's apertures.
float centre_value(const FrameView& f, int i, int j) {
    const std::int32_t v = f.nearest(i, j);
    if (!is_blank(v)) return static_cast<float>(v);
    bool any = false;
    std::int32_t top = 0;
    for (int q = -1; q <= 1; ++q)
        for (int p = -1; p <= 1; ++p) {
            const std::int32_t w = f.nearest(i + p, j + q);
            if (is_blank(w)) continue;
            top = any ? std::max(top, w) : w;
            any = true;
        }
    return any ? static_cast<float>(top) : kBlankReal;
}

Radius mask_radius(const FrameView& f, int ni, int nj, int ii, int jj, float sky, const PhotParm& parm) {
    Radius r;
    if (ni == ii && nj == jj) return r;
    std::array<float, kProfile> x{};
    int npt = 0;
    mkline(ni, nj, ii, jj, npt, kProfile, x, f.ni, f.nj, f.ix, f.nu, f.nv);
    if (npt < 1) return r;
    valued_line_samples(f, ni, nj, ii, jj, std::span<float>(x).first(static_cast<std::size_t>(npt)));
    // Blank samples are no data: the profile between the two is judged
    // from the valued ones (taken as numbers, a blank at the neighbour
    // stood far below the sky and gave it a disc of one pixel, so that its
    // light went into the object's apertures); inside a wide area without
    // data the valley is taken where the area begins.  With no valued
    // sample at all the disc is the smallest.
    hidden_samples_below_sky(std::span<float>(x).first(static_cast<std::size_t>(npt)), sky);
    if (!fill_blank_samples(std::span<float>(x).first(static_cast<std::size_t>(npt)), centre_value(f, ni, nj))) {
        r.valid = true;
        r.npt = npt;
        r.iminr = r.t = 1;
        return r;
    }
    // Fewer than 3 samples: the missing ones repeat the last one filled.
    for (int m = npt; m < 3; ++m) x[static_cast<std::size_t>(m)] = x[static_cast<std::size_t>(npt - 1)];
    const auto X = [&](int m) { return x[static_cast<std::size_t>(m - 1)]; };
    const auto s = [&](int m) { return 0.25f * X(m - 1) + 0.5f * X(m) + 0.25f * X(m + 1); };
    r.valid = true;
    r.npt = npt;
    float xlmin = X(1);
    int t = 2;
    bool ended = false;
    if (s(2) > xlmin) {
        t = 1;
        ended = true;
    } else {
        for (int m = 2; m <= npt - 2; ++m) {
            const float sm = s(m);
            if (sm < sky) {
                t = m;
                ended = true;
                break;
            }
            if (sm < xlmin) {
                xlmin = sm;
                t = m;
            }
            if (s(m + 1) > sm) {
                t = m;
                ended = true;
                break;
            }
        }
    }
    // Run out still falling: no minimum.
    if (!ended && !(X(std::max(npt, 2)) > X(std::max(npt - 1, 1)))) t = -1;
    r.xlmin = xlmin;
    if (t == -1) {
        r.iminr = npt - 1;
        r.t = npt - 1;
    } else if (t <= 2) {
        r.iminr = t;
        r.t = t;
    } else {
        // The extra radius widens the disc by at most the neighbour's own
        // radius (to the valley): twice that takes in the neighbour's wings,
        // and a wider disc masks only the object's own light.  Around a
        // bright star with faint neighbours on every side (noise peaks of a
        // found list) such discs, each stopping imrobj short of the star,
        // covered its rings whole, and its growth curve stayed flat from
        // the first aperture on (0.8 mag faint at an extra radius of 227).
        r.iminr = std::min(t + std::min(parm.icradd, t), npt - parm.imrobj);
        r.t = t;
    }
    return r;
}

// The mean of the 3 x 3 pixels around (i, j) less the sky (off-picture
// pixels from the nearest on it), over those that are not blank; with
// none, 0 (no light above the sky).
float brightness(const FrameView& f, int i, int j, float sky) {
    float s = 0.0f;
    int n = 0;
    for (int q = -1; q <= 1; ++q)
        for (int p = -1; p <= 1; ++p) {
            const std::int32_t v = f.nearest(i + p, j + q);
            if (is_blank(v)) continue;
            s += static_cast<float>(v);
            ++n;
        }
    return n > 0 ? s / static_cast<float>(n) - sky : 0.0f;
}

// The neighbour's brightness over the object's; an object at or below
// its sky is outshone by any neighbour above it.
float ratio(float nb, float ob) {
    if (ob > 0.0f) return nb / ob;
    return nb > 0.0f ? std::numeric_limits<float>::infinity() : 0.0f;
}

}  // namespace

// Blank samples of the line mkline took from (i1, j1) towards (i2, j2):
// each takes the bilinear value of its valued pixels alone, their weights
// renormalised; a sample with none stays blank.  Drawn straight across the
// samples around them, several blank ones in the valley between two stars
// (where a blank column crosses the line) stood above it, and the valley,
// with the disc it gives, moved.
void valued_line_samples(const FrameView& f, int i1, int j1, int i2, int j2, std::span<float> x) {
    const float dx = static_cast<float>(i2 - i1), dy = static_cast<float>(j2 - j1);
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length == 0.0f) return;
    const float di = dx / length, dj = dy / length;
    float px = static_cast<float>(i1), py = static_cast<float>(j1);
    for (float& v : x) {
        px += di;
        py += dj;
        if (v != kBlankReal) continue;
        const int i0 = nint(px), j0 = nint(py);
        const float fx = px - static_cast<float>(i0), fy = py - static_cast<float>(j0);
        const int i9 = fx >= 0.0f ? i0 + 1 : i0 - 1, j9 = fy >= 0.0f ? j0 + 1 : j0 - 1;
        const float u = std::fabs(fx), w = std::fabs(fy);
        const std::array<std::pair<std::int32_t, float>, 4> q = {{{f.nearest(i0, j0), (1.0f - u) * (1.0f - w)},
                                                                  {f.nearest(i9, j9), u * w},
                                                                  {f.nearest(i0, j9), (1.0f - u) * w},
                                                                  {f.nearest(i9, j0), u * (1.0f - w)}}};
        double s = 0.0, sw = 0.0;
        for (const auto& [val, wt] : q) {
            if (wt <= 0.0f || is_blank(val)) continue;
            s += static_cast<double>(wt) * val;
            sw += wt;
        }
        if (sw > 0.0) v = static_cast<float>(s / sw);
    }
}

JIndex::JIndex(std::span<const int> ijoj, int nob) {
    const std::size_t n = static_cast<std::size_t>(std::clamp<int>(nob, 0, static_cast<int>(ijoj.size())));
    order.resize(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return ijoj[static_cast<std::size_t>(a)] < ijoj[static_cast<std::size_t>(b)]; });
    place.resize(n);
    for (std::size_t q = 0; q < n; ++q) place[static_cast<std::size_t>(order[q])] = static_cast<int>(q);
}

void nneigh(std::vector<int>& nng, int ii, int jj, std::span<const int> ijoi, std::span<const int> ijoj, const JIndex& idx, int i, int irmax,
            int irmaxsq) {
    nng.clear();
    const int n = static_cast<int>(idx.order.size());
    if (i < 1 || i > n) return;
    const int at = idx.place[static_cast<std::size_t>(i - 1)];
    const auto consider = [&](int e) {
        const long long di = static_cast<long long>(ii) - ijoi[static_cast<std::size_t>(e)], dj = static_cast<long long>(jj) - ijoj[static_cast<std::size_t>(e)];
        if (std::llabs(di) > irmax || di * di + dj * dj > irmaxsq) return;
        if (static_cast<int>(nng.size()) >= kMaxNeighbours) {
            outln(ff(" +++ warning too many neighbors, not added"));
            return;
        }
        nng.push_back(e + 1);
    };
    for (int q = at - 1; q >= 0; --q) {
        const int e = idx.order[static_cast<std::size_t>(q)];
        if (static_cast<long long>(jj) - ijoj[static_cast<std::size_t>(e)] > irmax) break;
        consider(e);
    }
    for (int q = at + 1; q < n; ++q) {
        const int e = idx.order[static_cast<std::size_t>(q)];
        if (static_cast<long long>(ijoj[static_cast<std::size_t>(e)]) - jj > irmax) break;
        consider(e);
    }
}

void dlines(float x1, float y1, float x2, float y2, float dl, float& a1, float& b1, float& a2, float& b2) {
    if (std::fabs(x1 - x2) > 1.0e-7f) {
        a1 = (y1 - y2) / (x1 - x2);
        b1 = y1 - a1 * x1;
    } else {
        a1 = 1.0e11f;
        b1 = 0.0f;
    }
    if (a1 != 0.0f) {
        a2 = -1.0f / a1;
        const float d = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
        if (d == 0.0f) {
            outln(ff("  **** ERROR: END POINTS FOR CUT ARE IDENTICAL **", x1, x2, y1, y2));
            return;
        }
        const float qx = x1 + dl / d * (x2 - x1), qy = y1 + dl / d * (y2 - y1);
        b2 = qy - a2 * qx;
    } else {
        a2 = 100000.0f;
        b2 = x2 >= x1 ? x1 + std::fabs(dl) : x1 - std::fabs(dl);
    }
}

void makemask(NeighbourMask& mask, std::span<const int> nng, std::span<const int> ijoi, std::span<const int> ijoj, int ii, int jj, float sky,
              int irmax, const FrameView& f, int& maxids, int iapmin, const PhotParm& parm, int ideld, std::span<const int> parted) {
    const int step = ideld > 0 ? ideld : parm.ideld;
    // The square the masks cover, in mask co-ordinates 1..size with the
    // object at (c, c); the store also holds what the photometry reads
    // around the object (the centroid window, the printed part).
    const int size = 2 * irmax + 1, c = irmax + 1;
    mask.reset(std::max(irmax, 12));
    if (nng.empty()) return;
    const auto mark_row = [&](int row, int col1, int col2) {
        col1 = std::max(col1, 1);
        col2 = std::min(col2, size);
        if (row < 1 || row > size || col1 > col2) return;
        mask.add_run(col1 - c, col2 - c, row - c);
    };
    const float ob = brightness(f, ii, jj, sky);
    std::vector<int> chord(kMaxApDiam + 2);
    for (const int k : nng) {
        const std::size_t e = static_cast<std::size_t>(k - 1);
        const int ni = ijoi[e], nj = ijoj[e];
        const Radius rd = mask_radius(f, ni, nj, ii, jj, sky, parm);
        if (!rd.valid) continue;  // a second entry at the object's own pixel
        const int ic = ni - ii + c, jc = nj - jj + c;
        // The disc.
        const int dia = std::min(2 * rd.iminr, kMaxApDiam);
        int h = 0, n = 0;
        float qq = 0.0f, rr = 0.0f, pp = 0.0f;
        aparay(dia, chord, h, qq, rr, pp, n, 0);
        for (int row = jc - h; row <= jc + h; ++row) {
            const int w = chord[static_cast<std::size_t>(row - (jc - h))];
            mark_row(row, ic - w / 2, ic + w / 2);
        }
        const float nb = brightness(f, ni, nj, sky);
        const float rel = ratio(nb, ob);
        const bool bright = (irmax > rd.npt - rd.iminr && rel > parm.rmaxids) || (rd.npt <= 4 && nb > 0.8f * ob);
        int maxrad = 0;
        const bool cut = std::find(parted.begin(), parted.end(), k) == parted.end();
        if (bright) {
            float a1 = 0.0f, b1 = 0.0f, a2 = 0.0f, b2 = 0.0f;
            dlines(static_cast<float>(jc), static_cast<float>(ic), static_cast<float>(c), static_cast<float>(c), static_cast<float>(rd.iminr), a1, b1,
                   a2, b2);
            if (std::fabs(a2) > kBand) {
                // A band of whole rows beyond the neighbour.
                const int r1 = jc < c ? 1 : std::max(jc - rd.t, 1), r2 = jc < c ? std::min(jc + rd.t, size) : size;
                for (int row = r1; row <= r2 && cut; ++row) mark_row(row, 1, size);
            } else {
                const bool low = a2 * static_cast<float>(jc) + b2 > static_cast<float>(ic);
                for (int row = 1; row <= size && cut; ++row) {
                    const int col = nint(a2 * static_cast<float>(row) + b2);
                    if (low)
                        mark_row(row, 1, std::min(col, size));
                    else
                        mark_row(row, std::max(col, 1), size);
                }
                if (parm.iprt == 1) outln(ff(" slope 1 ", a1, b1, " SLOPE", a2, b2));
                if (rel > parm.rmaxids) {
                    maxrad = std::min((iapmin + (maxids - 1) * step) / 2, rd.npt - rd.t + parm.midsadd);
                    maxids = std::max(std::min(maxids, (2 * maxrad - iapmin + step + 1) / std::max(step, 1)), kMinIds);
                }
            }
        }
        if (parm.iprt == 1)
            outln("  Nghr#" + fmt::Iscreen(k, 3) + " at" + fmt::Iscreen(ni, 5) + fmt::Iscreen(nj, 5) + " dis=" + fmt::Iscreen(rd.npt, 3) + " size:" + fmt::Iscreen(rd.iminr, 3) + "  " +
                  fmt::Fscreen(rd.xlmin, 8, 1) + " maxIDS:" + fmt::Iscreen(maxrad, 3) + fmt::Iscreen(maxids, 5));
    }
}

void makemask2(std::span<const int> nng, std::span<const int> ijoi, std::span<const int> ijoj, int ii, int jj, float sky, const FrameView& f,
               const PhotParm& parm, std::vector<int>& iminr) {
    iminr.assign(nng.size(), 0);
    for (std::size_t k = 0; k < nng.size(); ++k) {
        const std::size_t e = static_cast<std::size_t>(nng[k] - 1);
        const Radius rd = mask_radius(f, ijoi[e], ijoj[e], ii, jj, sky, parm);
        if (rd.valid) iminr[k] = rd.iminr;
    }
}

}  // namespace xov
