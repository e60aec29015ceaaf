#include "photometry/neighbourlight.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <climits>
#include <cstddef>

#include "common/blankpix.h"
#include "common/rounding.h"
#include "numeric/gausscentre.h"
#include "objects/samestar.h"

namespace xov {

namespace {

// The median's noise is this many times a pixel's over the square root of
// the pixels behind it; a shell stands clearly above the sky at kClear
// times that.
constexpr float kMedianNoise = 1.2533f;
constexpr float kClear = 2.0f;

// A shell is whole once the pixels reached lie this far beyond it: a
// centre within half a pixel of its pixel moves a distance by at most
// half a diagonal.
constexpr float kShellDone = 0.5f + 0.7072f;

// The fitted centre: over a circle of at least kFitLeast px, moving at
// most kFitReach px.
constexpr float kFitLeast = 3.0f;
constexpr float kFitReach = 1.5f;
constexpr float kFitMove = 0.5f;

// The point opposite a masked pixel gives it its light where valued,
// unmasked pixels hold at least this share of the point's weights.
constexpr float kMirrorWeight = 0.5f;
constexpr float kMirrorCorner = 0.15f;

// A neighbour's light is followed out to kReachWidths times the distance
// at which it has fallen to half its centre's (at least kLeastReach
// pixels); the kLevelShells shells beyond give the level it stands on.
constexpr float kReachWidths = 5.0f;
constexpr int kLeastReach = 3;
constexpr int kLevelShells = 2;

// Its light at kCompactWidths half widths stays below kCompactShare of its
// centre's.
constexpr float kCompactWidths = 3.0f;
constexpr float kCompactShare = 0.1f;
// A shell's light above the lowest inside it by more than kRiseNoise times
// its median's noise and kRiseShare of the centre's light is a rise.
constexpr float kRiseNoise = 3.0f;
constexpr float kRiseShare = 0.02f;

// A pixel where a neighbour's light stands above this share of the
// object's own is left out of the object's centre.
constexpr float kTouchShare = 0.1f;

// A neighbour's light is taken away only where its half width is at most
// kWiderShare times the object's own (the stars of a frame share one
// width), or, where the object's own is not seen, at most kWidestHalf px
// (a FWHM of 10 px).
constexpr float kWiderShare = 2.0f;
constexpr float kWidestHalf = 5.0f;

// The object's own profile leaves out the pixels less than kOwnMargin px
// farther from a listed neighbour than from the object: a neighbour's wing
// reaches past the line halfway between them (a star four times brighter
// 7 px away raised the object's light 3 px out by a quarter).
constexpr float kOwnMargin = 1.5f;

// A neighbour whose centre lies on pixels without data takes the object's
// own profile, scaled by the median ratio of its valued pixels to that
// profile where the profile stands above kBorrowShare of its centre's
// light; at least kBorrowLeast such pixels.
constexpr float kBorrowShare = 0.1f;
constexpr std::size_t kBorrowLeast = 4;

// A neighbour closer to the object than this many times the distance at
// which its light falls to half (1.15 FWHM) is not parted from it: the
// light of two stars a FWHM apart has one peak.
constexpr float kBlendWidths = 2.3f;

struct Offset {
    int dx, dy;
    float d;
};

// The offsets around a pixel out to kLightReach + 2, nearest first.
const std::vector<Offset>& offsets() {
    static const std::vector<Offset> v = [] {
        std::vector<Offset> o;
        const int h = kLightReach + 2;
        for (int dy = -h; dy <= h; ++dy)
            for (int dx = -h; dx <= h; ++dx) {
                const float d = std::sqrt(static_cast<float>(dx * dx + dy * dy));
                if (d <= static_cast<float>(h)) o.push_back({dx, dy, d});
            }
        std::stable_sort(o.begin(), o.end(), [](const Offset& a, const Offset& b) { return a.d < b.d; });
        return o;
    }();
    return v;
}

float median(std::vector<float>& v) {
    const std::size_t h = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(h), v.end());
    float m = v[h];
    if (v.size() % 2 == 0) m = 0.5f * (m + *std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(h)));
    return m;
}

// The offset of the peak of a round (Gaussian) profile through three
// values beside each other, the middle one the highest; a parabola
// through them where one is not above the sky.  Within half a pixel.
float peak_offset(float lo, float mid, float hi) {
    float d = 0.0f;
    if (lo > 0.0f && mid > 0.0f && hi > 0.0f) {
        const float a = std::log(lo), b = std::log(mid), c = std::log(hi);
        const float den = a - 2.0f * b + c;
        if (den < 0.0f) d = 0.5f * (a - c) / den;
    } else {
        const float den = lo - 2.0f * mid + hi;
        if (den < 0.0f) d = 0.5f * (lo - hi) / den;
    }
    return std::isfinite(d) ? std::clamp(d, -0.5f, 0.5f) : 0.0f;
}

// The whole number nearest a value the copies hold, halves up: the same
// pixels on any sky are given the same light above it (halves away from
// zero round a pixel below 0 the other way).
std::int32_t level_round(double v) { return nint(std::floor(v + 0.5)); }

}  // namespace

bool peak_centre(const FrameView& f, int i, int j, float sky, float& cx, float& cy, float& peak) {
    // The brightest valued pixel of the 3 x 3 around (i, j).
    int bi = 0, bj = 0;
    double top = 0.0;
    bool any = false;
    for (int q = -1; q <= 1; ++q)
        for (int u = -1; u <= 1; ++u) {
            if (!f.inside(i + u, j + q)) continue;
            const std::int32_t v = f.at(i + u, j + q);
            if (is_blank(v)) continue;
            if (!any || static_cast<double>(v) > top) {
                top = static_cast<double>(v);
                bi = i + u;
                bj = j + q;
                any = true;
            }
        }
    if (!any || !(top - sky > 0.0)) return false;
    // A side off the picture or blank reads as the middle: no offset
    // toward it.
    const auto net = [&](int a, int b) {
        if (!f.inside(a, b) || is_blank(f.at(a, b))) return static_cast<float>(top - sky);
        return static_cast<float>(static_cast<double>(f.at(a, b)) - sky);
    };
    const float mid = static_cast<float>(top - sky);
    peak = mid;
    cx = static_cast<float>(bi) + peak_offset(net(bi - 1, bj), mid, net(bi + 1, bj));
    cy = static_cast<float>(bj) + peak_offset(net(bi, bj - 1), mid, net(bi, bj + 1));
    return true;
}

float NeighbourProfile::at(float d) const {
    if (light.empty()) return 0.0f;
    if (d <= r.front()) return light.front();
    // Between two shells the light falls as a star's wing does, by the same
    // factor over each step of distance (a straight line between them
    // stands above a star's light).
    for (std::size_t s = 1; s < light.size(); ++s)
        if (d <= r[s]) {
            const float u = (d - r[s - 1]) / std::max(r[s] - r[s - 1], 1e-3f);
            if (light[s - 1] > 0.0f && light[s] > 0.0f) return light[s - 1] * std::pow(light[s] / light[s - 1], u);
            return light[s - 1] + (light[s] - light[s - 1]) * u;
        }
    // Beyond the last shell with light the profile falls to none within a
    // pixel.
    const float past = d - r.back();
    return past >= 1.0f ? 0.0f : light.back() * (1.0f - past);
}

namespace {

// The profile of the object listed at (in, jn), centred at (cx, cy) on its
// brightest pixel of light `peak`, from its pixels on the side (ux, uy)
// points to (every side where both are 0); as neighbour_profile, a pixel
// less than `margin` px farther from one of `others` than from (cx, cy)
// being theirs.
NeighbourProfile profile_about(const FrameView& f, int in, int jn, float cx, float cy, float peak, float ux, float uy, float sky, float zsig,
                               std::span<const std::pair<int, int>> others, float margin = 0.0f) {
    NeighbourProfile p;
    p.cx = cx;
    p.cy = cy;
    const float noise = std::isfinite(zsig) && zsig > 0.0f ? zsig : 0.0f;
    constexpr std::size_t kShells = kLightReach + 1;
    // Each shell's light and the distances of its pixels: the light falls
    // outward, so the median light is the light at the median distance (the
    // mean distance of a shell a pixel wide lies off it, by up to a sixth
    // of the light on a star's steep flank).
    thread_local std::array<std::vector<float>, kShells> shell, dist;
    std::array<float, kShells> med{}, rad{};
    for (std::size_t k = 0; k < kShells; ++k) {
        shell[k].clear();
        dist[k].clear();
    }
    // The shells are gathered out to `last`: kReachWidths half widths of
    // its light beyond its centre and two shells more, whose pixels give
    // the level the light stands on.
    int last = kLightReach;
    // Its centre's light: its brightest pixel (a centre between pixels
    // leaves the first shell a pixel out).
    float top = peak;
    bool halved = false;
    const auto finish = [&](int k) {
        std::vector<float>& v = shell[static_cast<std::size_t>(k)];
        if (v.empty()) return;
        // (The median reorders the shell's values, which are used as a
        // whole from here on.)
        med[static_cast<std::size_t>(k)] = median(v);
        rad[static_cast<std::size_t>(k)] = median(dist[static_cast<std::size_t>(k)]);
        if (k <= 1) top = std::max(top, med[static_cast<std::size_t>(k)]);
        if (!halved && k >= 1 && top > 0.0f && med[static_cast<std::size_t>(k)] <= 0.5f * top) {
            halved = true;
            // Between this shell and the one inside it, where the light
            // falls to half.
            const std::size_t a = static_cast<std::size_t>(k - 1), b = static_cast<std::size_t>(k);
            const float ra = shell[a].empty() ? 0.0f : rad[a], ma = shell[a].empty() ? top : med[a];
            const float drop = ma - med[b];
            p.half = drop > 0.0f ? ra + (rad[b] - ra) * std::clamp((ma - 0.5f * top) / drop, 0.0f, 1.0f) : rad[b];
            last = std::clamp(static_cast<int>(std::ceil(kReachWidths * p.half)) + kLevelShells, kLeastReach + kLevelShells, kLightReach);
        }
    };
    int next = 0;  // the next shell to finish
    for (const Offset& o : offsets()) {
        while (next <= last && o.d > static_cast<float>(next) + kShellDone) finish(next++);
        if (next > last) break;
        const int i = in + o.dx, j = jn + o.dy;
        if (!f.inside(i, j)) continue;
        const float dx = static_cast<float>(i) - cx, dy = static_cast<float>(j) - cy;
        const float d2 = dx * dx + dy * dy;
        // The object's side (the centre pixel has none).
        if (d2 >= 0.25f && dx * ux + dy * uy < 0.0f) continue;
        bool theirs = false;
        for (const auto& [a, b] : others) {
            const float ex = static_cast<float>(i - a), ey = static_cast<float>(j - b);
            const float near = std::sqrt(d2) + margin;
            if (ex * ex + ey * ey < near * near) {
                theirs = true;
                break;
            }
        }
        if (theirs) continue;
        const std::int32_t v = f.at(i, j);
        if (is_blank(v)) continue;
        const float d = std::sqrt(d2);
        const int k = nint(d);
        if (k < next || k > last) continue;
        shell[static_cast<std::size_t>(k)].push_back(static_cast<float>(v) - sky);
        dist[static_cast<std::size_t>(k)].push_back(d);
    }
    while (next <= last) finish(next++);
    // The level its light stands on: the median of the outermost shells
    // (a neighbour on a galaxy's light, or on a slope of the sky, stands
    // above the object's sky; only its own light is taken away).
    const int reach = last - kLevelShells;
    std::vector<float> outer;
    for (int k = reach + 1; k <= last; ++k) outer.insert(outer.end(), shell[static_cast<std::size_t>(k)].begin(), shell[static_cast<std::size_t>(k)].end());
    const float level = outer.empty() ? 0.0f : median(outer);
    // A star's light falls steadily, to a few hundredths of its centre's
    // within three half widths; light that rises again on its far side, or
    // stays higher there, is no star's (a knot on a galaxy's arm, the
    // galaxy's own slope, another object), and is left to the masks.
    // Once its light has fallen into the noise about the level, the shells
    // beyond are the sky's.
    if (!halved) return p;
    float low = top;
    for (int k = 1; k <= reach; ++k) {
        const std::size_t e = static_cast<std::size_t>(k);
        if (shell[e].empty()) continue;
        const float sd = kMedianNoise * noise / std::sqrt(static_cast<float>(shell[e].size()));
        if (med[e] > low + std::max(kRiseNoise * sd, kRiseShare * (top - level))) return p;
        low = std::min(low, med[e]);
        if (!(low - level > kClear * sd)) break;
    }
    const int k3 = std::min(nint(kCompactWidths * p.half), reach);
    if (!shell[static_cast<std::size_t>(k3)].empty() && med[static_cast<std::size_t>(k3)] - level > kCompactShare * (top - level)) return p;
    for (int k = 0; k <= reach; ++k) {
        const int n = static_cast<int>(shell[static_cast<std::size_t>(k)].size());
        // A centre between pixels has none within half a pixel: there its
        // brightest pixel's light stands.
        if (n == 0 && k == 0) {
            p.r.push_back(0.0f);
            p.light.push_back(top - level);
            continue;
        }
        float m = med[static_cast<std::size_t>(k)] - level;
        if (k >= 1) {
            if (n < 2 || !(m > kClear * kMedianNoise * noise / std::sqrt(static_cast<float>(n))) || !(m > 0.0f)) break;
            // Falling outward: a rise is another object's light.  The
            // centre is a single pixel, as noisy as any: it stands at least
            // as high as the shell around it.
            if (k == 1 && !p.light.empty())
                p.light.back() = std::max(p.light.back(), m);
            else if (!p.light.empty())
                m = std::min(m, p.light.back());
        }
        p.r.push_back(rad[static_cast<std::size_t>(k)]);
        p.light.push_back(m);
    }
    // Nothing beyond its centre stands above the noise: no light of its
    // own to take away (a peak of the noise).
    if (p.light.empty() || p.r.back() < 0.5f) {
        p.r.clear();
        p.light.clear();
    }
    return p;
}

// Whether the 3 x 3 pixels around (i, j) hold a pixel without data.
bool blank_core(const FrameView& f, int i, int j) {
    for (int q = j - 1; q <= j + 1; ++q)
        for (int u = i - 1; u <= i + 1; ++u)
            if (!f.inside(u, q) || is_blank(f.at(u, q))) return true;
    return false;
}

// The light of the listed neighbour at (in, jn) whose centre lies on
// pixels without data, where its own profile cannot be read: the object's
// own profile `own` (the stars of a frame share one), placed and scaled to
// fit the neighbour's valued pixels (those nearer none of `others`).  Empty where too few of its pixels are valued.  A
// blank block over a star 4 px from another left the star's wings outside
// the block in the other's apertures.
NeighbourProfile borrowed_profile(const FrameView& f, int in, int jn, float sky, const NeighbourProfile& own, std::span<const std::pair<int, int>> others) {
    NeighbourProfile p;
    if (own.empty() || !f.inside(in, jn) || !(own.light.front() > 0.0f)) return p;
    const float top = own.light.front(), reach = own.r.back();
    // The neighbour's valued pixels near its place (those nearer none of
    // `others`).
    struct Pixel {
        int i, j;
        float v;
    };
    thread_local std::vector<Pixel> px;
    px.clear();
    for (const Offset& o : offsets()) {
        if (o.d > reach + 1.0f) break;
        const int i = in + o.dx, j = jn + o.dy;
        if (!f.inside(i, j) || is_blank(f.at(i, j))) continue;
        const float d2 = o.d * o.d;
        const bool theirs = std::any_of(others.begin(), others.end(), [&](const std::pair<int, int>& e) {
            const float ex = static_cast<float>(i - e.first), ey = static_cast<float>(j - e.second);
            return ex * ex + ey * ey < d2;
        });
        if (!theirs) px.push_back({i, j, static_cast<float>(f.at(i, j)) - sky});
    }
    // Its centre and scale: the place within half a pixel of its listed
    // pixel (in tenths) where the scaled profile leaves the least light
    // over (a borrowed profile half a pixel off left a fifth of the
    // neighbour's light in the object's apertures, or took as much of the
    // object's).
    thread_local std::vector<float> ratio;
    float best = -1.0f, bx = 0.0f, by = 0.0f, ba = 0.0f;
    for (int q = -5; q <= 5; ++q)
        for (int u = -5; u <= 5; ++u) {
            const float x = static_cast<float>(in) + 0.1f * static_cast<float>(u), y = static_cast<float>(jn) + 0.1f * static_cast<float>(q);
            ratio.clear();
            for (const Pixel& e : px) {
                const float m = own.at(std::hypot(static_cast<float>(e.i) - x, static_cast<float>(e.j) - y));
                if (m > kBorrowShare * top) ratio.push_back(e.v / m);
            }
            if (ratio.size() < kBorrowLeast) continue;
            const float a = median(ratio);
            if (!(a > 0.0f)) continue;
            float left = 0.0f;
            for (const Pixel& e : px) {
                const float m = own.at(std::hypot(static_cast<float>(e.i) - x, static_cast<float>(e.j) - y));
                if (m > kBorrowShare * top) left += std::fabs(e.v - a * m);
            }
            if (best < 0.0f || left < best) {
                best = left;
                bx = x;
                by = y;
                ba = a;
            }
        }
    if (best < 0.0f) return p;
    p.cx = bx;
    p.cy = by;
    p.half = own.half;
    p.r = own.r;
    p.light = own.light;
    for (float& v : p.light) v *= ba;
    return p;
}

}  // namespace

NeighbourProfile neighbour_profile(const FrameView& f, int in, int jn, int oi, int oj, float sky, float zsig,
                                   std::span<const std::pair<int, int>> others) {
    if (!f.inside(in, jn) || (in == oi && jn == oj)) return {};
    // Its centre: on its brightest pixel next to its listed one, moved by
    // the peak of a round profile through that pixel and the two beside it
    // on each axis (a first moment over its pixels is pulled toward the
    // object's light beside it, and the profile taken about a centre half a
    // pixel off left its light in the object's apertures).
    float cx = 0.0f, cy = 0.0f, peak = 0.0f;
    if (!peak_centre(f, in, jn, sky, cx, cy, peak)) return {};
    // Its far side: away from the object.
    const float ux = cx - static_cast<float>(oi), uy = cy - static_cast<float>(oj);
    if (!(std::hypot(ux, uy) > 0.0f)) return {};
    return profile_about(f, in, jn, cx, cy, peak, ux, uy, sky, zsig, others);
}

NeighbourProfile own_profile(const FrameView& f, int i, int j, float sky, float zsig, std::span<const std::pair<int, int>> others) {
    if (!f.inside(i, j)) return {};
    float cx = 0.0f, cy = 0.0f, peak = 0.0f;
    if (!peak_centre(f, i, j, sky, cx, cy, peak)) return {};
    return profile_about(f, i, j, cx, cy, peak, 0.0f, 0.0f, sky, zsig, others, kOwnMargin);
}

bool fitted_centre(const FrameView& g, const NeighbourMask& mask, int oi, int oj, float sky, float cdiam, float& x, float& y) {
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1.0e7f || std::fabs(y) > 1.0e7f) return false;
    const float radius = std::max(0.5f * cdiam + 1.0f, kFitLeast);
    const int ci = nint(x), cj = nint(y), half = static_cast<int>(radius) + 2, side = 2 * half + 1;
    // Left out: the masked pixels and those off the picture or blank.
    thread_local std::vector<std::int32_t> win;
    thread_local std::vector<char> hidden;
    win.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), 0);
    hidden.assign(win.size(), 1);
    bool any = false;
    for (int b = -half; b <= half; ++b)
        for (int a = -half; a <= half; ++a) {
            const int i = ci + a, j = cj + b;
            if (!g.inside(i, j) || is_blank(g.at(i, j))) continue;
            const std::size_t k = static_cast<std::size_t>(b + half) * static_cast<std::size_t>(side) + static_cast<std::size_t>(a + half);
            win[k] = g.at(i, j);
            if (mask.at(i - oi, j - oj) != 0) {
                const float dx = static_cast<float>(i) - x, dy = static_cast<float>(j) - y;
                any = any || dx * dx + dy * dy <= radius * radius;
                continue;
            }
            hidden[k] = 0;
        }
    if (!any) return false;
    const float ox = static_cast<float>(ci - half - 1), oy = static_cast<float>(cj - half - 1);
    float fx = x - ox, fy = y - oy;
    if (!gauss_centre(win, hidden, side, sky, radius, kFitReach, fx, fy)) return false;
    // A star's centre moves by a fraction of a pixel; a fit that went
    // farther followed other light (a galaxy's slope under a knot).
    if (std::hypot(fx + ox - x, fy + oy - y) > kFitMove) return false;
    x = fx + ox;
    y = fy + oy;
    return true;
}

CleanView take_neighbour_light(const FrameView& f, std::span<const int> nng, std::span<const int> ijoi, std::span<const int> ijoj, int ii,
                               int jj, float sky, float zsig, int half) {
    CleanView c;
    c.view = f;
    if (nng.empty() || !f.inside(ii, jj)) return c;
    thread_local std::vector<std::pair<int, int>> places;
    thread_local std::vector<NeighbourProfile> profiles;
    // The object's own centre, for the distance of each neighbour.
    float ox = static_cast<float>(ii), oy = static_cast<float>(jj);
    float opeak = 0.0f;
    if (!peak_centre(f, ii, jj, sky, ox, oy, opeak)) {
        ox = static_cast<float>(ii);
        oy = static_cast<float>(jj);
    }
    places.clear();
    places.emplace_back(ii, jj);
    for (const int k : nng) places.emplace_back(ijoi[static_cast<std::size_t>(k - 1)], ijoj[static_cast<std::size_t>(k - 1)]);
    profiles.clear();
    // Entries within kSameStar of each other are one star (a finder's
    // second detection on it): its light is taken away once, from the
    // entry on its brightest pixel.
    thread_local std::vector<std::size_t> order;
    order.clear();
    for (std::size_t q = 1; q < places.size(); ++q)
        if (f.inside(places[q].first, places[q].second)) order.push_back(q);
    const auto value = [&](std::size_t q) {
        const std::int32_t v = f.at(places[q].first, places[q].second);
        return is_blank(v) ? static_cast<double>(INT_MIN) : static_cast<double>(v);
    };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return value(a) > value(b); });
    const auto same = [](const std::pair<int, int>& a, const std::pair<int, int>& b) { return same_star(a.first, a.second, b.first, b.second); };
    thread_local std::vector<std::pair<int, int>> others, done, taken;
    done.clear();
    taken.clear();
    // The object's own profile, read once when a neighbour needs it.
    thread_local NeighbourProfile own;
    thread_local std::vector<std::pair<int, int>> mine;
    bool own_read = false;
    const auto own_light = [&]() -> const NeighbourProfile& {
        if (!own_read) {
            own_read = true;
            mine.clear();
            for (std::size_t e = 1; e < places.size(); ++e)
                if (!same(places[e], places[0])) mine.push_back(places[e]);
            own = own_profile(f, ii, jj, sky, zsig, mine);
        }
        return own;
    };
    // The widest light taken away: kWiderShare times the object's own half
    // width (where its own profile shows one), else kWidestHalf.
    const auto widest = [&] {
        const NeighbourProfile& o = own_light();
        return o.empty() || !(o.half > 0.0f) ? kWidestHalf : kWiderShare * o.half;
    };
    for (const std::size_t q : order) {
        // Another entry a pixel or two from the object's own, measured as
        // an object of its own (an entry on the same star is taken for its
        // twin, and the object measured again without it): the two cannot
        // be parted, and the object is a blend.
        if (same(places[q], places[0])) {
            c.blend = true;
            continue;
        }
        if (std::any_of(done.begin(), done.end(), [&](const std::pair<int, int>& d) { return same(d, places[q]); })) continue;
        done.push_back(places[q]);
        others.clear();
        for (std::size_t e = 0; e < places.size(); ++e)
            if (e != q && !same(places[e], places[q])) others.push_back(places[e]);
        NeighbourProfile p = neighbour_profile(f, places[q].first, places[q].second, ii, jj, sky, zsig, others);
        // A neighbour with pixels without data in its core: its brightest
        // pixels may be among them, and the profile read from the others
        // stands too low and about a centre off its own.  The object's own
        // profile, fitted to its valued pixels, gives its light.
        if (blank_core(f, places[q].first, places[q].second)) {
            NeighbourProfile b = borrowed_profile(f, places[q].first, places[q].second, sky, own_light(), others);
            if (!b.empty()) p = std::move(b);
        }
        if (p.empty()) {
            // Its light not read (its centre on pixels without data, say):
            // a blend where its place lies as close as one whose light is.
            const NeighbourProfile& o = own_light();
            if (!o.empty() && std::hypot(static_cast<float>(places[q].first) - ox, static_cast<float>(places[q].second) - oy) <= kBlendWidths * o.half)
                c.blend = true;
            continue;
        }
        // Light far wider than the object's own is no star's of this
        // frame but a galaxy's, which stands in the object's sky ring as
        // well: taken away from its apertures alone, a knot on a galaxy's
        // arm lost its light to the arm beside it.  It is left to the
        // masks.
        if (p.half > widest()) continue;
        // A neighbour within the width of its own light of the object's
        // centre cannot be parted from it: its far side holds the object's
        // light too (two detections of one knot, a blend).  Its light is
        // left as it is, and the object is said to be a blend.
        // (The wider of its half width and the object's own: the two stars
        // of a pair share one width, and a far side read over a few noisy
        // pixels may make one of them look narrow.)
        const float width = std::max(p.half, own_light().empty() ? 0.0f : own_light().half);
        if (std::hypot(p.cx - ox, p.cy - oy) <= kBlendWidths * width) {
            c.blend = true;
            continue;
        }
        profiles.push_back(std::move(p));
        taken.push_back(places[q]);
    }
    // The neighbours whose light is taken away, each entry on the star.
    for (std::size_t q = 1; q < places.size(); ++q)
        if (std::any_of(taken.begin(), taken.end(), [&](const std::pair<int, int>& d) { return same(d, places[q]); })) c.parted.push_back(nng[q - 1]);
    if (profiles.empty()) return c;
    const int ni = std::min(f.ni, f.nu), nj = std::min(f.nj, f.nv);
    const int i1 = std::max(ii - half, 1), i2 = std::min(ii + half, ni);
    const int j1 = std::max(jj - half, 1), j2 = std::min(jj + half, nj);
    const int w = i2 - i1 + 1, h = j2 - j1 + 1;
    thread_local std::vector<float> light;
    light.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0.0f);
    for (const NeighbourProfile& p : profiles) {
        const float reach = p.r.back() + 1.0f;
        const int a1 = std::max(static_cast<int>(std::floor(p.cx - reach)), i1), a2 = std::min(static_cast<int>(std::ceil(p.cx + reach)), i2);
        const int b1 = std::max(static_cast<int>(std::floor(p.cy - reach)), j1), b2 = std::min(static_cast<int>(std::ceil(p.cy + reach)), j2);
        for (int j = b1; j <= b2; ++j)
            for (int i = a1; i <= a2; ++i) {
                const float d = std::hypot(static_cast<float>(i) - p.cx, static_cast<float>(j) - p.cy);
                if (d >= reach) continue;
                light[static_cast<std::size_t>(j - j1) * static_cast<std::size_t>(w) + static_cast<std::size_t>(i - i1)] += p.at(d);
            }
    }
    thread_local std::vector<std::int32_t> copy;
    copy.resize(light.size());
    for (int j = j1; j <= j2; ++j) {
        const std::int32_t* row = f.ix.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(f.nu);
        const std::size_t base = static_cast<std::size_t>(j - j1) * static_cast<std::size_t>(w);
        for (int i = i1; i <= i2; ++i) {
            const std::int32_t v = row[i - 1];
            const float l = light[base + static_cast<std::size_t>(i - i1)];
            copy[base + static_cast<std::size_t>(i - i1)] = is_blank(v) || l == 0.0f ? v : level_round(static_cast<double>(v) - l);
        }
    }
    // Where a neighbour's light stands above the object's own (the light
    // at the point opposite through the object's centre, the neighbours'
    // taken away there too), what is left after taking it away is mostly
    // its error: those pixels are masked, and take the object's light from
    // opposite them.
    c.dominated.clear();
    c.touched.clear();
    const auto clean_at = [&](int i, int j, float& v) {
        if (i < i1 || i > i2 || j < j1 || j > j2) return false;
        const std::int32_t q = copy[static_cast<std::size_t>(j - j1) * static_cast<std::size_t>(w) + static_cast<std::size_t>(i - i1)];
        if (is_blank(q)) return false;
        v = static_cast<float>(q) - sky;
        return true;
    };
    for (int j = j1; j <= j2; ++j)
        for (int i = i1; i <= i2; ++i) {
            const float l = light[static_cast<std::size_t>(j - j1) * static_cast<std::size_t>(w) + static_cast<std::size_t>(i - i1)];
            if (!(l > 0.0f)) continue;
            float own = 0.0f;
            if (!clean_at(nint(2.0f * ox - static_cast<float>(i)), nint(2.0f * oy - static_cast<float>(j)), own) && !clean_at(i, j, own)) continue;
            if (l > std::max(own, 0.0f)) c.dominated.emplace_back(i - ii, j - jj);
            if (l > kTouchShare * std::max(own, 0.0f)) c.touched.emplace_back(i - ii, j - jj);
        }
    c.view = FrameView{copy, w, h, w, h};
    c.pixels = copy.data();
    c.di = i1 - 1;
    c.dj = j1 - 1;
    return c;
}

}  // namespace xov

namespace xov {

const MirrorView& mirror_masked(const FrameView& g, const NeighbourMask& mask, const NeighbourMask& fill, int oi, int oj, float xc, float yc, int reach,
                                float gx, float gy) {
    thread_local MirrorView m;
    thread_local std::vector<std::int32_t> copy;
    m.filled = 0;
    m.mask = mask;
    m.view = g;
    m.pixels = nullptr;
    m.di = m.dj = 0;
    if (mask.empty() || fill.empty() || !std::isfinite(xc) || !std::isfinite(yc) || std::fabs(xc) > 1.0e7f || std::fabs(yc) > 1.0e7f) return m;
    const int ci = oi, cj = oj;
    const int ni = std::min(g.ni, g.nu), nj = std::min(g.nj, g.nv);
    const int half = reach + 4 + std::max(std::abs(nint(xc) - oi), std::abs(nint(yc) - oj));
    const int i1 = std::max(ci - half, 1), i2 = std::min(ci + half, ni);
    const int j1 = std::max(cj - half, 1), j2 = std::min(cj + half, nj);
    if (i1 > i2 || j1 > j2) return m;
    const int w = i2 - i1 + 1, h = j2 - j1 + 1;
    copy.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int j = j1; j <= j2; ++j)
        std::copy_n(g.ix.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(g.nu) + static_cast<std::size_t>(i1 - 1), w,
                    copy.data() + static_cast<std::size_t>(j - j1) * static_cast<std::size_t>(w));
    // A pixel that holds the object's light as it stands.
    const auto usable = [&](int i, int j) { return g.inside(i, j) && !is_blank(g.at(i, j)) && mask.at(i - ci, j - cj) == 0; };
    const float r2 = static_cast<float>(reach) * static_cast<float>(reach);
    for (int j = j1; j <= j2; ++j)
        for (int i = i1; i <= i2; ++i) {
            const std::int32_t mv = mask.at(i - ci, j - cj);
            if (mv == 0 || fill.at(i - ci, j - cj) != mv) continue;
            const float dx = static_cast<float>(i) - xc, dy = static_cast<float>(j) - yc;
            if (dx * dx + dy * dy > r2) continue;
            const float qx = xc - dx, qy = yc - dy;
            const int a = static_cast<int>(std::floor(qx)), b = static_cast<int>(std::floor(qy));
            const float fx = qx - static_cast<float>(a), fy = qy - static_cast<float>(b);
            // Between the four pixels around the point; one without the
            // object's light (blank, masked) that weighs more than
            // kMirrorCorner leaves the pixel masked: across a star's core
            // the others' light stands far from its own.
            double s = 0.0, sw = 0.0;
            bool lost = false;
            for (int q = 0; q <= 1; ++q)
                for (int u = 0; u <= 1; ++u) {
                    const float wt = (u == 0 ? 1.0f - fx : fx) * (q == 0 ? 1.0f - fy : fy);
                    if (wt <= 0.0f) continue;
                    if (!usable(a + u, b + q)) {
                        lost = lost || wt > kMirrorCorner;
                        continue;
                    }
                    s += static_cast<double>(wt) * g.at(a + u, b + q);
                    sw += wt;
                }
            if (lost || sw < kMirrorWeight) continue;
            copy[static_cast<std::size_t>(j - j1) * static_cast<std::size_t>(w) + static_cast<std::size_t>(i - i1)] =
                level_round(s / sw + 2.0 * (static_cast<double>(gx) * dx + static_cast<double>(gy) * dy));
            m.mask.add(i - ci, j - cj, -mask.at(i - ci, j - cj));
            ++m.filled;
        }
    if (m.filled == 0) return m;
    m.view = FrameView{copy, w, h, w, h};
    m.pixels = copy.data();
    m.di = i1 - 1;
    m.dj = j1 - 1;
    return m;
}

}  // namespace xov
