#include "photometry/refcurves.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/console.h"
#include "common/textfmt.h"

namespace xov {

namespace {

constexpr float kFloor = 1.0e-7f;
constexpr float kZeroDist = 0.01f;   // a squared distance of 0 in the weights

// One curve taking part in a blend: its magnitudes, isolation aperture and
// squared distance from the object (the basis of its weight), and the
// sector it came from (for the lines of the sector blend).
struct Slot {
    const GrowthCurve* m = nullptr;
    int ids = 0;
    float d2 = 0.0f;
    int col = 0, row = 0;
};

float flux(float m) { return std::pow(10.0f, -0.4f * m); }

// The curve at aperture k (from 1), held to the apertures it has.
float mag_at(const Slot& s, int k) { return (*s.m)[static_cast<std::size_t>(std::clamp(k, 1, kTableApertures) - 1)]; }

// The blend of the filled slots: the slot with the largest isolation
// aperture (w) sets the curve's extent; each other slot, shifted to w's
// level at the smallest aperture of all, adds its flux with the weight
// d2(w) / d2(slot) (its square root with sqrt_weight), and w's flux where
// it stops.  talk: the lines of the sector blend.
void blend(std::vector<Slot> slots, bool sqrt_weight, bool talk, RefResult& r) {
    std::size_t wi = 0;
    for (std::size_t k = 1; k < slots.size(); ++k)
        if (slots[k].ids > slots[wi].ids) wi = k;
    const Slot w = slots[wi];
    const int top = std::clamp(w.ids, 1, kTableApertures);
    r.idsreft = top;
    if (talk) outln(ff("  interpolated from sector (@ dis):", w.col, w.row, std::sqrt(w.d2), w.ids));
    if (slots.size() == 1) {
        for (int k = 1; k <= top; ++k) r.refstt[static_cast<std::size_t>(k - 1)] = mag_at(w, k);
        if (talk) outln(ff(" refstt ", r.refstt[0], r.refstt[1], r.refstt[2], r.refstt[3], r.refstt[4], r.refstt[static_cast<std::size_t>(top - 1)]));
        return;
    }
    int a0 = top;
    for (const Slot& s : slots) a0 = std::min(a0, std::clamp(s.ids, 1, kTableApertures));
    const int a1 = std::max(a0 - 1, 1);
    const float r0 = (mag_at(w, a1) + mag_at(w, a0)) / 2.0f;
    std::array<float, kTableApertures> sum{}, own{};
    for (int k = 1; k <= top; ++k) sum[static_cast<std::size_t>(k - 1)] = own[static_cast<std::size_t>(k - 1)] = flux(mag_at(w, k));
    slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(wi));
    std::stable_sort(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) { return a.ids > b.ids; });
    const float dw = w.d2 > 0.0f ? w.d2 : kZeroDist;
    for (const Slot& d : slots) {
        const float o = (mag_at(d, a1) + mag_at(d, a0)) / 2.0f - r0;
        const float dd = d.d2 > 0.0f ? d.d2 : kZeroDist;
        const float rho = sqrt_weight ? std::sqrt(dw / dd) : dw / dd;
        if (talk) outln(ff("  + (sector,ratio,idsmin)       : ", d.col, d.row, rho, d.ids));
        const int end = std::clamp(d.ids, 1, top);
        for (int k = 1; k <= top; ++k)
            sum[static_cast<std::size_t>(k - 1)] += k <= end ? rho * flux(mag_at(d, k) - o) : rho * own[static_cast<std::size_t>(k - 1)];
    }
    for (int k = 1; k <= top; ++k) r.refstt[static_cast<std::size_t>(k - 1)] = -2.5f * std::log10(std::max(sum[static_cast<std::size_t>(k - 1)], kFloor));
}

// The quadrant (0..3) of a point offset (dx, dy) from the object: at or
// below in both, at or above in x, at or above in y, above in both.
int quadrant(float dx, float dy) {
    if (dx <= 0.0f && dy <= 0.0f) return 0;
    if (dx >= 0.0f && dy <= 0.0f) return 1;
    if (dx <= 0.0f && dy >= 0.0f) return 2;
    return 3;
}

float dist2(float ax, float ay, float bx, float by) { return (ax - bx) * (ax - bx) + (ay - by) * (ay - by); }

}  // namespace

void psfgridp(int npsfsec, const PhotTable& t, SectorCurves& g) {
    const int n = std::clamp(npsfsec, 0, kMaxSectors);
    for (int l = 1; l <= kMaxSectors; ++l)
        for (int m = 1; m <= kMaxSectors; ++m) {
            const std::size_t u = SectorCurves::at(m, l);
            const std::vector<int>& stars = g.sec[u].iref;
            if (m > n || l > n || stars.empty()) {
                g.psfpx[u] = g.psfpy[u] = kNoSector;
                continue;
            }
            double sx = 0.0, sy = 0.0;
            for (const int s : stars) {
                sx += t.x(s);
                sy += t.y(s);
            }
            g.psfpx[u] = static_cast<float>(sx / static_cast<double>(stars.size()));
            g.psfpy[u] = static_cast<float>(sy / static_cast<double>(stars.size()));
        }
    for (int a = 1; a <= 3; ++a) {
        std::string line;
        for (int b = 1; b <= 3; ++b) line += fmt::F(g.psfpx[SectorCurves::at(a, b)], 7, 2) + fmt::F(g.psfpy[SectorCurves::at(a, b)], 7, 2);
        outln(line);
    }
}

void refstcur(float x, float y, const SectorCurves& g, RefResult& r, int npsfsec, float delx, float dely, float distmaxsq) {
    const int n = std::clamp(npsfsec, 0, kMaxSectors);
    const auto usable = [&](std::size_t u) { return g.psfpx[u] >= 0.0f && g.psfpy[u] >= 0.0f && g.sec[u].idsref > 0; };
    // A sector whose stars lie about the object: its curve as it is.
    for (int l = 1; l <= n; ++l)
        for (int m = 1; m <= n; ++m) {
            const std::size_t u = SectorCurves::at(m, l);
            if (!usable(u) || std::fabs(x - g.psfpx[u]) > delx || std::fabs(y - g.psfpy[u]) > dely) continue;
            r.refstt = g.sec[u].refst;
            r.idsreft = g.sec[u].idsref;
            outln(ff(" restcur", r.refstt[0], r.refstt[1], r.refstt[2]));
            outln(ff(" single  sector ", m, l, r.idsreft));
            return;
        }
    std::array<Slot, 4> q{};
    for (int l = 1; l <= n; ++l)
        for (int m = 1; m <= n; ++m) {
            const std::size_t u = SectorCurves::at(m, l);
            if (!usable(u)) continue;
            const float d2 = dist2(g.psfpx[u], g.psfpy[u], x, y);
            if (d2 > distmaxsq) continue;
            Slot& s = q[static_cast<std::size_t>(quadrant(g.psfpx[u] - x, g.psfpy[u] - y))];
            if (s.m == nullptr || d2 < s.d2) s = {&g.sec[u].refst, g.sec[u].idsref, d2, m, l};
        }
    std::vector<Slot> slots;
    for (const Slot& s : q)
        if (s.m != nullptr) slots.push_back(s);
    if (slots.empty()) {
        // No sector within distmaxsq (rrefmax may be small): the nearest
        // usable sector stands in, as the nearest star does for the
        // curves of a reference set, rather than the curve of the object
        // before.
        Slot nearest{};
        for (int l = 1; l <= n; ++l)
            for (int m = 1; m <= n; ++m) {
                const std::size_t u = SectorCurves::at(m, l);
                if (!usable(u)) continue;
                const float d2 = dist2(g.psfpx[u], g.psfpy[u], x, y);
                if (nearest.m == nullptr || d2 < nearest.d2) nearest = {&g.sec[u].refst, g.sec[u].idsref, d2, m, l};
            }
        if (nearest.m == nullptr) {
            outln("  +++ error in interpolating psf +++");
            r.idsreft = 0;
            return;
        }
        outln("  +++ Can't find nearby psf, trying again +++");
        slots.push_back(nearest);
    }
    blend(slots, true, true, r);
}

namespace {

// The nearest stars of each quadrant within d2max, up to per of them each,
// nearest first: (star, squared distance).
std::array<std::vector<std::pair<int, float>>, 4> nearest_per_quadrant(float x, float y, const RefSet& s, float d2max, int per) {
    std::array<std::vector<std::pair<int, float>>, 4> q;
    for (int k = 0; k < s.nref(); ++k) {
        const std::size_t u = static_cast<std::size_t>(k);
        const float d2 = dist2(s.psfpx[u], s.psfpy[u], x, y);
        if (d2 > d2max) continue;
        auto& v = q[static_cast<std::size_t>(quadrant(s.psfpx[u] - x, s.psfpy[u] - y))];
        const auto at = std::find_if(v.begin(), v.end(), [&](const std::pair<int, float>& e) { return d2 < e.second; });
        v.insert(at, {k, d2});
        if (static_cast<int>(v.size()) > per) v.pop_back();
    }
    return q;
}

Slot star_slot(const RefSet& s, int k, float d2) {
    return {&s.refst[static_cast<std::size_t>(k)], s.idsref[static_cast<std::size_t>(k)], d2, 0, 0};
}

}  // namespace

void refstcurv1(float x, float y, const RefSet& s, RefResult& r, float delx, float dely, float distmaxsq) {
    if (s.nref() == 0) {
        outln(" +++ error in interpolation, no psf available");
        r.idsreft = 0;
        return;
    }
    const auto quadrant_slots = [&](float d2max) {
        std::vector<Slot> v;
        for (const auto& q : nearest_per_quadrant(x, y, s, d2max, 1))
            if (!q.empty()) v.push_back(star_slot(s, q.front().first, q.front().second));
        return v;
    };
    std::vector<Slot> slots = quadrant_slots(distmaxsq);
    // A star about the object joins with a quarter of the nearest quadrant
    // star's squared distance (1 without one).
    for (int k = 0; k < s.nref(); ++k) {
        const std::size_t u = static_cast<std::size_t>(k);
        if (std::fabs(s.psfpx[u] - x) > delx || std::fabs(s.psfpy[u] - y) > dely) continue;
        float nearest = -1.0f;
        for (const Slot& q : slots)
            if (nearest < 0.0f || q.d2 < nearest) nearest = q.d2;
        slots.push_back(star_slot(s, k, nearest >= 0.0f ? nearest / 4.0f : 1.0f));
        break;
    }
    if (slots.empty()) {
        // The nearest star of the whole set stands in unless a search twice
        // as far finds a quadrant star.
        outln("  +++ Can't find nearby psf, trying again +++");
        int best = 0;
        for (int k = 1; k < s.nref(); ++k)
            if (dist2(s.psfpx[static_cast<std::size_t>(k)], s.psfpy[static_cast<std::size_t>(k)], x, y) <
                dist2(s.psfpx[static_cast<std::size_t>(best)], s.psfpy[static_cast<std::size_t>(best)], x, y))
                best = k;
        slots = quadrant_slots(2.0f * distmaxsq);
        if (slots.empty())
            slots.push_back(star_slot(s, best, dist2(s.psfpx[static_cast<std::size_t>(best)], s.psfpy[static_cast<std::size_t>(best)], x, y)));
    }
    blend(slots, false, false, r);
}

void refstcurv(float x, float y, const RefSet& s, RefResult& r, float delx, float dely, float distmaxsq, int nvpsf) {
    (void)dely;
    if (s.nref() == 0) {
        outln(" +++ no close psf available, using whole ste ++");
        r.idsreft = 0;
        return;
    }
    const int per = std::clamp(nvpsf, 1, 4);
    std::vector<Slot> slots;
    for (int pass = 1; pass <= 2; ++pass) {
        slots.clear();
        const auto q = nearest_per_quadrant(x, y, s, pass == 1 ? distmaxsq : 2.0f * distmaxsq, per);
        float first = -1.0f;
        int close = -1;
        for (const auto& v : q)
            for (const auto& [k, d2] : v) {
                slots.push_back(star_slot(s, k, d2));
                if (first < 0.0f) first = d2;
                // The squared distance is compared with delx, as the
                // near-star test has always done.
                if (per == 1 && close < 0 && d2 < delx) close = k;
            }
        if (close >= 0) slots.push_back(star_slot(s, close, first > 0.0f ? first / 4.0f : 1.0f));
        if (static_cast<int>(slots.size()) > std::min(per, 2)) break;
    }
    if (slots.empty()) {
        outln(" +++ no close psf available, using whole ste ++");
        const int step = s.nref() / 16 + 1;
        for (int k = 0, taken = 0; k < s.nref() && taken < 16; k += step, ++taken) slots.push_back(star_slot(s, k, 1.0f));
    }
    blend(slots, false, false, r);
}

}  // namespace xov
