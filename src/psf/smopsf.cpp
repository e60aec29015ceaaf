#include "psf/smopsf.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "common/workbuf.h"
#include "psf/arcinpix.h"

namespace xov {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Entries of a ring with no more than this part of their pixel are left out.
constexpr double kMinRingFrac = 1e-6;
// Weights not above this count as none.
constexpr double kTinyWeight = 1e-8;
// An arc of the next pixel continues the circle when it starts this close
// to where the arc before it ended.
constexpr double kJoin = 1e-6;

// The answers last given, offered as defaults by the next "smps"; before
// any, a ring width the question takes (the centre offered is the
// picture's, see smopsf).
float last_ci = 0.0f, last_cj = 0.0f, last_w = 0.25f;

// Puts the azimuth range [ea, xa] so that xa lies in (-pi, pi].
void normalise(RingPixel& e) {
    while (e.xa > kPi) {
        e.ea -= kTwoPi;
        e.xa -= kTwoPi;
    }
    while (e.xa <= -kPi) {
        e.ea += kTwoPi;
        e.xa += kTwoPi;
    }
}

// A table over the picture's pixels that tells which of them a list holds:
// a pixel is marked when its stamp equals the current generation, so that
// starting a new list costs nothing.
struct PixelMarks {
    std::vector<std::uint32_t> stamp;
    std::vector<int> value;
    std::uint32_t gen = 0;
    int ni = 0;
    void start(int ni_, int nj_) {
        const std::size_t n = static_cast<std::size_t>(ni_) * static_cast<std::size_t>(nj_);
        ni = ni_;
        if (stamp.size() < n || ++gen == 0) {
            if (stamp.size() < n) {
                stamp.assign(n, 0);
                value.assign(n, 0);
            } else {
                std::fill(stamp.begin(), stamp.end(), 0);
            }
            gen = 1;
        }
    }
    std::size_t at(int i, int j) const { return static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ni) + (i - 1); }
    bool marked(int i, int j) const { return stamp[at(i, j)] == gen; }
    void mark(int i, int j, int v) {
        stamp[at(i, j)] = gen;
        value[at(i, j)] = v;
    }
    int get(int i, int j) const { return value[at(i, j)]; }
};

PixelMarks trace_marks, merge_marks;

bool in_picture(int i, int j, int ni, int nj) { return i >= 1 && i <= ni && j >= 1 && j <= nj; }

// Whether the circle can meet the picture's area at all.
bool circle_meets_picture(double ci, double cj, double r, int ni, int nj) {
    const double lo_i = 0.5, hi_i = ni + 0.5, lo_j = 0.5, hi_j = nj + 0.5;
    const double dx = std::max({lo_i - ci, 0.0, ci - hi_i});
    const double dy = std::max({lo_j - cj, 0.0, cj - hi_j});
    const double far_i = std::max(std::fabs(ci - lo_i), std::fabs(ci - hi_i));
    const double far_j = std::max(std::fabs(cj - lo_j), std::fabs(cj - hi_j));
    const double margin = 1e-6;
    return r >= std::hypot(dx, dy) - margin && r <= std::hypot(far_i, far_j) + margin;
}

// The pixel and arc where the circle goes on after leaving pixel (pi, pj)
// at point (xi, xj): the neighbour across the edge the point lies on, or,
// when it lies at a corner (its distances from the pixel centre in I and J
// agree within 1e-5), the neighbour of the three round that corner whose
// arc starts there.  When none of these has an arc starting at the point
// the other neighbours are tried.  False when none has.
struct Step {
    int i = 0, j = 0, k = 0;
    PixelArcs arcs;
};

bool next_arc(double ci, double cj, double r, int pi, int pj, double xi, double xj, Step& out) {
    const double du = xi - pi, dv = xj - pj;
    const int si = du > 0.0 ? 1 : -1, sj = dv > 0.0 ? 1 : -1;
    int cand[8][2];
    int nc = 0;
    if (std::fabs(std::fabs(du) - std::fabs(dv)) <= 1e-5) {
        cand[nc][0] = pi + si, cand[nc++][1] = pj;
        cand[nc][0] = pi, cand[nc++][1] = pj + sj;
        cand[nc][0] = pi + si, cand[nc++][1] = pj + sj;
    } else if (std::fabs(du) > std::fabs(dv)) {
        cand[nc][0] = pi + si, cand[nc++][1] = pj;
    } else {
        cand[nc][0] = pi, cand[nc++][1] = pj + sj;
    }
    for (int pass = 0; pass < 2; ++pass) {
        double best = 0.0, best_len = 0.0;
        bool found = false;
        for (int c = 0; c < nc; ++c) {
            const PixelArcs a = pixel_arcs(ci, cj, r, cand[c][0], cand[c][1]);
            for (int k = 0; k < a.n; ++k) {
                const PixelArc& arc = a.arc[static_cast<std::size_t>(k)];
                const double d = std::hypot(arc.ei - xi, arc.ej - xj);
                if (d > kJoin) continue;
                // The nearest start wins; among starts at the same point the
                // longer arc (a pixel the circle only grazes at a corner
                // holds a vanishing one).
                const double len = ccw_angle(arc.ea, arc.xa);
                const bool better = !found || d < best - 1e-12 || (d <= best + 1e-12 && len > best_len);
                if (!better) continue;
                best = d;
                best_len = len;
                out.i = cand[c][0];
                out.j = cand[c][1];
                out.k = k;
                out.arcs = a;
                found = true;
            }
        }
        if (found) return true;
        // Every neighbour of the pixel.
        nc = 0;
        for (int dj = -1; dj <= 1; ++dj)
            for (int di = -1; di <= 1; ++di)
                if (di != 0 || dj != 0) cand[nc][0] = pi + di, cand[nc++][1] = pj + dj;
    }
    return false;
}

// Lists pixel (i, j) of the circle when it lies in the picture and is not
// listed yet.
void list_pixel(double ci, double cj, double r, int i, int j, const PixelArcs& a, int ni, int nj,
                std::vector<RingPixel>& list) {
    if (!in_picture(i, j, ni, nj) || trace_marks.marked(i, j)) return;
    trace_marks.mark(i, j, 1);
    RingPixel e;
    e.i = i;
    e.j = j;
    e.frac = pixel_area_in_circle(ci, cj, r, i, j);
    e.ea = a.arc[0].ea;
    e.xa = e.ea + ccw_angle(e.ea, a.arc[static_cast<std::size_t>(a.n - 1)].xa);
    normalise(e);
    list.push_back(e);
}

bool by_entry(const RingPixel& a, const RingPixel& b) { return a.ea < b.ea; }

// Sum of fraction and of fraction times value over ring entries, for one
// sector.
struct SectorSums {
    double w = 0.0, wv = 0.0;
};

}  // namespace

void trace_circle(double ci, double cj, double r, int ni, int nj, std::vector<RingPixel>& list) {
    list.clear();
    if (ni <= 0 || nj <= 0 || !(r >= 1.0) || !circle_meets_picture(ci, cj, r, ni, nj)) return;
    trace_marks.start(ni, nj);
    // Start in the pixel of the circle's point of smallest I; when the circle
    // only touches that pixel, in one of its neighbours that the circle runs
    // through.
    const int i0 = nint(ci - r), j0 = nint(cj);
    int si = i0, sj = j0;
    PixelArcs a = pixel_arcs(ci, cj, r, si, sj);
    static constexpr int kTry[][2] = {{1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 0}, {-1, 1}, {-1, -1}};
    for (const auto& t : kTry) {
        if (a.n > 0) break;
        si = i0 + t[0];
        sj = j0 + t[1];
        a = pixel_arcs(ci, cj, r, si, sj);
    }
    if (a.n == 0) return;
    list_pixel(ci, cj, r, si, sj, a, ni, nj, list);
    // Every step crosses at least one grid line, and a circle crosses fewer
    // than 8 (r + 1) of them; the bound only guards against a trace that
    // could not close.
    const long long bound = 16LL * (static_cast<long long>(std::ceil(r)) + 2);
    int pi = si, pj = sj, k = 0;
    for (long long step = 0; step < bound; ++step) {
        const PixelArc& arc = a.arc[static_cast<std::size_t>(k)];
        Step nx;
        if (!next_arc(ci, cj, r, pi, pj, arc.xi, arc.xj, nx)) break;
        if (nx.i == si && nx.j == sj && nx.k == 0) break;  // closed
        list_pixel(ci, cj, r, nx.i, nx.j, nx.arcs, ni, nj, list);
        pi = nx.i;
        pj = nx.j;
        k = nx.k;
        a = nx.arcs;
    }
    std::stable_sort(list.begin(), list.end(), by_entry);
}

void merge_ring(const std::vector<RingPixel>& inner, const std::vector<RingPixel>& outer, int ni, int nj,
                std::vector<RingPixel>& ring) {
    ring.clear();
    if (ni <= 0 || nj <= 0) return;
    merge_marks.start(ni, nj);
    for (std::size_t q = 0; q < outer.size(); ++q) merge_marks.mark(outer[q].i, outer[q].j, static_cast<int>(q));
    // Entries with the list they came from: on equal entry azimuths the
    // inner list's pixel comes first.
    struct Keyed {
        RingPixel e;
        int from;
    };
    static std::vector<Keyed> keyed;
    static std::vector<char> paired;
    keyed.clear();
    paired.assign(outer.size(), 0);
    for (const RingPixel& in : inner) {
        RingPixel e = in;
        if (in_picture(in.i, in.j, ni, nj) && merge_marks.marked(in.i, in.j)) {
            const std::size_t q = static_cast<std::size_t>(merge_marks.get(in.i, in.j));
            const RingPixel& o = outer[q];
            paired[q] = 1;
            // The same turn of the circle for both azimuth ranges.
            const double shift = kTwoPi * std::round((in.ea - o.ea) / kTwoPi);
            e.frac = o.frac - in.frac;
            e.ea = 0.5 * (in.ea + o.ea + shift);
            e.xa = 0.5 * (in.xa + o.xa + shift);
            normalise(e);
        } else {
            e.frac = 1.0 - in.frac;
        }
        if (e.frac > kMinRingFrac) keyed.push_back({e, 0});
    }
    for (std::size_t q = 0; q < outer.size(); ++q)
        if (!paired[q] && outer[q].frac > kMinRingFrac) keyed.push_back({outer[q], 1});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.e.ea != b.e.ea) return a.e.ea < b.e.ea;
        return a.from < b.from;
    });
    ring.reserve(keyed.size());
    for (const Keyed& k : keyed) ring.push_back(k.e);
}

float half_sector(const SmoothSets& sets, float rm) {
    const std::size_t n = sets.rayon.size();
    for (std::size_t s = 1; s < n; ++s) {
        if (sets.rayon[s] < rm) continue;
        const float t = (rm - sets.rayon[s - 1]) / (sets.rayon[s] - sets.rayon[s - 1]);
        return 0.5f * (sets.azim[s - 1] + t * (sets.azim[s] - sets.azim[s - 1]));
    }
    return n > 0 ? 0.5f * sets.azim[n - 1] : 0.0f;
}

void smooth_rings(int nfr, float ci, float cj, const SmoothSets& sets, float w, const Pics& p) {
    const int ni = std::clamp(pic.nii(nfr), 0, p.nu);
    const int nj = std::clamp(pic.njj(nfr), 0, p.nv);
    if (ni > kSmoothMaxSize || nj > kSmoothMaxSize || sets.rayon.size() < 2 || !(w > 0.0f)) return;
    const std::size_t npix = static_cast<std::size_t>(ni) * static_cast<std::size_t>(nj);
    // The unsmoothed picture, the weight taken off each pixel and the
    // smoothed value put in its place.
    const std::span<double> work = workbuf<double>(WorkSlot::table, 3 * std::max<std::size_t>(npix, 1));
    if (work.empty()) {
        outln(" *** no memory for the smoothing, frame unchanged ***");
        return;
    }
    double* brute = work.data();
    double* poidsval = brute + npix;
    double* vallis = poidsval + npix;
    double total = 0.0;
    for (int j = 1; j <= nj; ++j) {
        const std::int32_t* row = p.row(j, nfr).data();
        double* b = brute + static_cast<std::size_t>(j - 1) * ni;
        // A blank pixel is no data: NaN here, left out of every sector
        // sum, and left blank.
        for (int i = 0; i < ni; ++i) {
            const bool blank = is_blank(row[i]);
            b[i] = blank ? std::nan("") : row[i];
            total += blank ? 0 : row[i];
        }
    }
    std::fill(poidsval, poidsval + 2 * npix, 0.0);

    const float first = sets.rayon.front(), last = sets.rayon.back();
    const int nring = nint((last - first) / w);
    static std::vector<RingPixel> inner, outer, ring;
    struct Entry {
        double f, ea, xa, v;
    };
    static std::vector<Entry> twice;
    static std::vector<double> cum_w, cum_wv;
    for (int k = 1; k <= nring; ++k) {
        const float r1 = first + static_cast<float>(k - 1) * w;
        const float r2 = r1 + w;
        const float h = half_sector(sets, 0.5f * (r1 + r2));
        if (k == 1) trace_circle(ci, cj, r1, ni, nj, inner);
        trace_circle(ci, cj, r2, ni, nj, outer);
        merge_ring(inner, outer, ni, nj, ring);
        std::swap(inner, outer);
        const std::size_t n = ring.size();
        if (n == 0) continue;
        // The ring twice round, the second time one full turn on, with the
        // running sums of fraction and of fraction times unsmoothed value.
        twice.clear();
        double maxspan = 0.0;
        for (int turn = 0; turn < 2; ++turn)
            for (const RingPixel& e : ring) {
                const double v = brute[static_cast<std::size_t>(e.j - 1) * ni + (e.i - 1)];
                if (std::isnan(v)) continue;
                twice.push_back({e.frac, e.ea + turn * kTwoPi, e.xa + turn * kTwoPi, v});
                maxspan = std::max(maxspan, e.xa - e.ea);
            }
        std::stable_sort(twice.begin(), twice.end(), [](const Entry& a, const Entry& b) { return a.ea < b.ea; });
        cum_w.assign(twice.size() + 1, 0.0);
        cum_wv.assign(twice.size() + 1, 0.0);
        for (std::size_t q = 0; q < twice.size(); ++q) {
            cum_w[q + 1] = cum_w[q] + twice[q].f;
            cum_wv[q + 1] = cum_wv[q] + twice[q].f * twice[q].v;
        }
        const auto first_at_or_above = [&](double a) {
            return static_cast<std::size_t>(
                std::lower_bound(twice.begin(), twice.end(), a, [](const Entry& e, double x) { return e.ea < x; }) -
                twice.begin());
        };
        const auto first_above = [&](double a) {
            return static_cast<std::size_t>(
                std::upper_bound(twice.begin(), twice.end(), a, [](double x, const Entry& e) { return x < e.ea; }) -
                twice.begin());
        };
        // Once round, from the last entry whose entry azimuth is 0 or less.
        std::size_t k0 = 0;
        for (std::size_t q = 0; q < n; ++q)
            if (ring[q].ea <= 0.0) k0 = q;
        for (std::size_t s = 0; s < n; ++s) {
            const std::size_t q = (k0 + s) % n;
            const RingPixel& e = ring[q];
            if (std::isnan(brute[static_cast<std::size_t>(e.j - 1) * ni + (e.i - 1)])) continue;
            const double turn = k0 + s >= n ? kTwoPi : 0.0;
            const double mid = 0.5 * (e.ea + e.xa) + turn;
            const double lo = mid - h, hi = mid + h;
            const std::size_t l = first_at_or_above(lo), u = first_above(hi);
            SectorSums sum;
            if (u > l) {
                sum.w = cum_w[u] - cum_w[l];
                sum.wv = cum_wv[u] - cum_wv[l];
            }
            // Entries starting inside the sector that leave it count with
            // the part of their range inside.
            for (std::size_t t = u; t > l && twice[t - 1].ea > hi - maxspan - 1e-12; --t) {
                const Entry& x = twice[t - 1];
                if (x.xa <= hi) continue;
                sum.w -= x.f;
                sum.wv -= x.f * x.v;
                const double part = x.f * (hi - x.ea) / (x.xa - x.ea);
                if (part > kTinyWeight) {
                    sum.w += part;
                    sum.wv += part * x.v;
                }
            }
            // Entries starting below the sector that reach into it.
            for (std::size_t t = l; t > 0 && twice[t - 1].ea > lo - maxspan - 1e-12; --t) {
                const Entry& x = twice[t - 1];
                if (x.xa <= lo) continue;
                const double part = x.f * (std::min(x.xa, hi) - lo) / (x.xa - x.ea);
                if (part > kTinyWeight) {
                    sum.w += part;
                    sum.wv += part * x.v;
                }
            }
            if (sum.w <= kTinyWeight) continue;
            const std::size_t at = static_cast<std::size_t>(e.j - 1) * ni + (e.i - 1);
            poidsval[at] += e.frac;
            vallis[at] += e.frac * (sum.wv / sum.w);
        }
    }

    // The new picture, row by row; each rounding remainder is carried on to
    // the next changed pixel so that the rounding errors do not add up.
    double carry = 0.0;
    long long diff = 0, touched = 0;
    for (int j = 1; j <= nj; ++j) {
        std::int32_t* row = p.row(j, nfr).data();
        const std::size_t base = static_cast<std::size_t>(j - 1) * ni;
        for (int i = 0; i < ni; ++i) {
            const double pw = poidsval[base + i];
            if (pw <= kTinyWeight || std::isnan(brute[base + i])) continue;
            ++touched;
            const double value = (1.0 - pw) * brute[base + i] + vallis[base + i] + carry;
            const std::int32_t stored = nint(value);
            carry = value - stored;
            diff += static_cast<long long>(row[i]) - stored;
            row[i] = stored;
        }
    }
    pic.nfl(6, nfr) = 1;
    if (touched == 0) outln(" +++ no pixel lies in the rings round the centre: nothing smoothed +++");
    outln(" sum before - sum after:" + fmt::I(diff, 8));
    outln(" Frac. diff of total flux: " + fmt::E(static_cast<double>(diff) / total, 9, 2));
}

void smopsf(int nfr, const Pics& p) {
    if (pic.nii(nfr) > kSmoothMaxSize || pic.njj(nfr) > kSmoothMaxSize) {
        outln(" +++ size too large (max size 250X250) +++");
        return;
    }
    // Offered: the centre last answered when it lies on the picture, else
    // the picture's centre pixel, where "cpsf" puts the star.
    const int ni = pic.nii(nfr), nj = pic.njj(nfr);
    if (!(last_ci >= 0.5f && last_ci <= ni + 0.5f && last_cj >= 0.5f && last_cj <= nj + 0.5f)) {
        last_ci = static_cast<float>(ni / 2 + 1);
        last_cj = static_cast<float>(nj / 2 + 1);
    }
    float ci = last_ci, cj = last_cj;
    if (!ask2r(" Enter centroid co-ord. [dflt:" + fmt::F(ci, 7, 2) + fmt::F(cj, 7, 2) + "]: ", ci, cj)) return;
    last_ci = ci;
    last_cj = cj;

    outln(" Enter sets of Radius (>1.0) & angle of smoothing sectors,");
    outln("    ( enter 0 0 to end):");
    SmoothSets sets;
    constexpr int kMaxSets = 20;
    for (int n = 1; n <= kMaxSets; ++n) {
        float r = 0.0f, a = 0.0f;
        for (;;) {
            r = 0.0f;
            a = 0.0f;
            if (!ask2r(" (" + fmt::I(n, 2) + "): ", r, a)) return;
            if (n >= 3 && r == 0.0f && a == 0.0f) break;
            if (n == 1 ? r >= 1.0f : (r > sets.rayon.back() && a >= sets.azim.back())) break;
        }
        if (n >= 3 && r == 0.0f && a == 0.0f) break;
        // The narrowest first sector: the angle a chord of about one pixel
        // diagonal subtends at the first radius.
        if (n == 1) a = std::max(a, 2.0f * std::asin(0.708f / r));
        sets.rayon.push_back(r);
        sets.azim.push_back(a);
    }

    float w = last_w;
    for (;;) {
        w = last_w;
        if (!ask1r("  Enter size of smoothing ring,  <1.0, >0.01 pix [dflt:" + fmt::F(last_w, 6, 3) + "]: ", w))
            return;
        if (w >= 0.001f && w <= 1.0f) break;
    }
    last_w = w;
    smooth_rings(nfr, ci, cj, sets, w, p);
}

bool smopsfd(int nfr, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    smopsf(nfr, p);
    return true;
}

}  // namespace xov
