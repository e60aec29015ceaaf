#include "photometry/refjudge.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/rounding.h"
#include "common/store.h"
#include "photometry/growthcurve.h"
#include "photometry/snratio.h"

namespace xov {

namespace {

constexpr int kShapeSample = 5000;     // the brightest objects that give the stars' figures
constexpr float kSampleEllip = 0.5f;   // an object of the sample is no line
constexpr float kNeighbourReach = 30.0f;  // beyond the aperture, farther neighbours put no light in
constexpr float kFwhmPerWidth = 0.94f;    // a Gaussian star's FWHM over its width (2.355 / sqrt(2 pi))
constexpr int kRingLeast = 8;             // pixels of a ring of the outlier test at least

float flux(float m) { return std::pow(10.0f, -0.4f * m); }

float median_of(std::vector<float> v) {
    if (v.empty()) return 0.0f;
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// The value a quarter of the way up v.
float lower_quartile(std::vector<float> v) {
    if (v.empty()) return 0.0f;
    const auto q = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 4);
    std::nth_element(v.begin(), q, v.end());
    return *q;
}

// The value three quarters of the way up v.
float upper_quartile(std::vector<float> v) {
    if (v.empty()) return 0.0f;
    const auto q = v.begin() + static_cast<std::ptrdiff_t>((3 * (v.size() - 1)) / 4);
    std::nth_element(v.begin(), q, v.end());
    return *q;
}

}  // namespace

const char* ref_fault_text(RefFault f) {
    switch (f) {
        case RefFault::none: return "sound";
        case RefFault::saturated: return "saturated";
        case RefFault::shape: return "not star-shaped";
        case RefFault::crowded: return "crowded";
        case RefFault::ring: return "no clean sky ring";
        case RefFault::blanks: return "blank pixels in its apertures";
    }
    return "";
}

void judge_frame(RefRules& r, const Pics& p, int nfr, int ni, int nj, int mask_frame) {
    if (nfr < 1 || nfr > p.kf || p.nu <= 0 || p.nv <= 0 || ni <= 0 || nj <= 0) return;
    r.f = FrameView{p.frame(nfr), p.nu, p.nv, std::min(ni, p.nu), std::min(nj, p.nv)};
    const int m = mask_frame;
    if (m >= 1 && m <= p.kf && m != nfr) r.mask = p.frame(m);
}

RefJudge::RefJudge(const PhotTable& t, const RefRules& r) : t_(t), r_(r) {
    const auto u = static_cast<std::size_t>(std::max(t.nob, 0)) + 1;
    faults_.assign(u, -1);
    shapes_.assign(u, PixelShape{});
    shaped_.assign(u, 0);

    // The objects with light at a place, by their J centre: the neighbours
    // of the isolation test.
    for (int n = 1; n <= t.nob; ++n) {
        if (n <= static_cast<int>(t.unmeasured.size()) && t.unmeasured[static_cast<std::size_t>(n - 1)] != 0) continue;
        const int k = t.iso(n);
        if (k < 1 || k > kTableApertures || !(t.mag(k, n) < kNoMag) || !std::isfinite(t.x(n)) || !std::isfinite(t.y(n))) continue;
        byj_.push_back(n);
    }
    std::stable_sort(byj_.begin(), byj_.end(), [&](int a, int b) { return t.y(a) < t.y(b); });

    // The stars' figures, from the brightest measured objects of the whole
    // picture that are neither saturated nor a point or a line.
    std::vector<int> sample;
    for (int n = 1; n <= t.nob; ++n)
        if (measured(n, kSampleSn) && t.peak(n) + t.skyv(n) < r_.sat) sample.push_back(n);
    std::stable_sort(sample.begin(), sample.end(), [&](int a, int b) { return t.peak(a) > t.peak(b); });
    if (sample.size() > static_cast<std::size_t>(kShapeSample)) sample.resize(kShapeSample);
    std::vector<int> kept;
    constexpr std::size_t kAhead = 2;  // objects whose pixels are asked for ahead
    for (std::size_t q = 0; q < sample.size(); ++q) {
        const int n = sample[q];
        if (q + kAhead < sample.size()) {
            const int a = sample[q + kAhead];
            prefetch_shape(r_.f, t.x(a), t.y(a), peak_width(t, a));
        }
        if (!(peak_width(t, n) > 0.0f)) continue;
        if (!r_.f.ix.empty()) {
            const PixelShape& s = shape(n);
            if (!s.valid || s.size2 < kPointSize2 || s.ellip > kSampleEllip) continue;
        }
        kept.push_back(n);
    }
    width_ = xov::typical_width(t, kept, r_.sat);
    std::vector<float> el, size2, noise, iso;
    for (const int n : kept) {
        if (!star_width(peak_width(t, n), width_)) continue;
        if (!r_.f.ix.empty()) {
            el.push_back(shape(n).ellip);
            size2.push_back(shape(n).size2);
        }
        noise.push_back(t.noise(n));
        iso.push_back(static_cast<float>(t.iso(n)));
    }
    // A star is the roundest and most compact of what is not a point:
    // blends of two stars and galaxies are longer and wider, and where
    // pairs are many among the brightest objects their middle is a
    // blend's.
    ellip_ = lower_quartile(el);
    size2_ = lower_quartile(size2);
    noise_ = median_of(noise);
    iso_ = static_cast<int>(median_of(iso));
    reach_ = static_cast<int>(upper_quartile(iso));
}

const PixelShape& RefJudge::shape(int n) const {
    const auto x = static_cast<std::size_t>(n);
    if (shaped_[x] == 0) {
        shapes_[x] = pixel_shape(r_.f, t_.x(n), t_.y(n), t_.skyv(n), peak_width(t_, n));
        shaped_[x] = 1;
    }
    return shapes_[x];
}

bool RefJudge::measured(int n, float sn) const {
    if (n < 1 || n > t_.nob) return false;
    if (n <= static_cast<int>(t_.unmeasured.size()) && t_.unmeasured[static_cast<std::size_t>(n - 1)] != 0) return false;
    const int k = t_.iso(n);
    if (k < 1 || k > kTableApertures || !(t_.mag(k, n) < kNoMag)) return false;
    // A sky without noise (a simulation, a test frame) is a sky: its noise
    // of 0 is measured, not missing.
    if (!(t_.peak(n) > 0.0f) || !(t_.noise(n) >= 0.0f) || !(this->sn(n) >= sn)) return false;
    if (!std::isfinite(t_.x(n)) || !std::isfinite(t_.y(n)) || !std::isfinite(t_.skyv(n))) return false;
    return r_.f.ix.empty() || r_.f.inside(nint(t_.x(n)), nint(t_.y(n)));
}

float RefJudge::sn(int n) const {
    const int k = t_.iso(n);
    if (r_.ise <= k || k < 1 || k > kTableApertures) return t_.sn(n);
    const float d = diameter(k);
    return signal_to_noise(flux(t_.mag(k, n)), 0.25f * std::numbers::pi_v<float> * d * d, t_.noise(n));
}

bool RefJudge::star_shaped(int n) const {
    if (n < 1 || n > t_.nob || !star_width(peak_width(t_, n), width_)) return false;
    if (r_.f.ix.empty()) return true;
    const PixelShape& s = shape(n);
    return star_pixels(s, ellip_) && (size2_ <= 0.0f || s.size2 <= kSize2Wide * size2_) && s.ellip <= ellip_ + kEllipWide;
}

float RefJudge::diameter(int k) const { return static_cast<float>(r_.iapmin + (std::max(k, 1) - 1) * r_.ideld); }

float RefJudge::radius() const { return 0.5f * diameter(r_.iexap); }

float RefJudge::core() const { return 2.0f * kFwhmPerWidth * (width_ > 0.0f ? width_ : 3.0f); }

template <class F>
void RefJudge::neighbours(int n, float reach, F each) const {
    const float x = t_.x(n), y = t_.y(n);
    auto it = std::lower_bound(byj_.begin(), byj_.end(), y - reach, [&](int k, float v) { return t_.y(k) < v; });
    for (; it != byj_.end() && t_.y(*it) <= y + reach; ++it) {
        const int k = *it;
        if (k == n || std::fabs(t_.x(k) - x) > reach) continue;
        each(k, std::hypot(t_.x(k) - x, t_.y(k) - y));
    }
}

RefFault RefJudge::fault(int n) const {
    if (n < 1 || n > t_.nob) return RefFault::shape;
    signed char& f = faults_[static_cast<std::size_t>(n)];
    if (f < 0) f = static_cast<signed char>(judge(n));
    return static_cast<RefFault>(f);
}

RefFault RefJudge::judge(int n) const {
    if (!measured(n, kSampleSn)) return RefFault::shape;
    if (!(t_.peak(n) + t_.skyv(n) < r_.sat)) return RefFault::saturated;
    if (!star_shaped(n)) return RefFault::shape;
    // Its light centred away from where it was measured: something beside
    // it pulled the centre off (or a mask cut the star), and its curve is
    // not a star's.
    if (!r_.f.ix.empty() && shape(n).off > kCentreOff) return RefFault::crowded;
    // A curve cut far shorter than the stars' own on this frame: something
    // beside it, listed or not.  Settings that shorten every curve
    // (der1x 0.5, rmaxids 0) shorten the stars' too.
    const int least = std::min(std::max(r_.iexap, 1) / 2, std::max(3, iso_ / 2));
    if (t_.iso(n) <= least) return RefFault::crowded;
    if (crowded(n)) return RefFault::crowded;
    if (noise_ > 0.0f && t_.noise(n) > kRingNoise * noise_) return RefFault::ring;
    return pixels(n);
}

bool RefJudge::crowded(int n) const {
    const float own = flux(t_.mag(t_.iso(n), n));
    if (!(own > 0.0f) || !std::isfinite(own)) return true;
    // The curve is used as far as it goes, at most to the extrapolation
    // aperture: light beyond its end changes nothing.
    const float r = std::min(radius(), 0.5f * diameter(t_.iso(n)));
    double light = 0.0;
    neighbours(n, r + kNeighbourReach, [&](int k, float d) {
        // The share of the neighbour's light across the aperture's edge, as
        // a Gaussian of its own width would put it.
        const float sigma = std::max(peak_width(t_, k), 1.0f) / 2.5f;
        const float beyond = d - r;
        if (beyond > 6.0f * sigma) return;
        float share = 0.5f * std::erfc(beyond / (sigma * std::sqrt(2.0f)));
        // A neighbour the photometry masks apart from the star, beyond its
        // core, leaves a part of its light in the star's apertures: its
        // mask and the light taken away (neighbourlight.h) keep most of it
        // out, not all, and a reference star's curve is every object's
        // measure.
        if (d >= core()) share *= kMaskedShare;
        light += static_cast<double>(flux(t_.mag(t_.iso(k), k))) * share;
    });
    return light > static_cast<double>(kCrowdShare) * own;
}

RefFault RefJudge::pixels(int n) const {
    const FrameView& f = r_.f;
    if (f.ix.empty()) return RefFault::none;
    const float x = t_.x(n), y = t_.y(n);
    const float inner = std::max(0.75f * core(), 2.0f);
    // The apertures of the star's curve as far as it is used: light
    // beyond them stopped the curve before it reached it, or is not used.
    const float r = std::min(radius(), 0.5f * diameter(t_.iso(n)));
    // The listed neighbours' pixels: their light is judged by their
    // brightness (crowded), not as outliers.
    std::vector<std::pair<float, float>> near;  // centre
    std::vector<float> reach;
    neighbours(n, r + 2.0f * core(), [&](int k, float) {
        near.emplace_back(t_.x(k), t_.y(k));
        reach.push_back(std::max(core(), 2.0f * kFwhmPerWidth * peak_width(t_, k)));
    });
    const auto listed = [&](int i, int j) {
        for (std::size_t q = 0; q < near.size(); ++q)
            if (std::hypot(static_cast<float>(i) - near[q].first, static_cast<float>(j) - near[q].second) < reach[q]) return true;
        return false;
    };
    const int h = static_cast<int>(std::ceil(r));
    const int i0 = nint(x), j0 = nint(y);
    const int nrings = std::max(static_cast<int>(r) + 1, 1);
    // Ring q holds the pixels from q to q + 1 pixels out: about 2 pi (q + 1)
    // of them.
    std::vector<std::vector<float>> rings(static_cast<std::size_t>(nrings));
    for (int q = 0; q < nrings; ++q) rings[static_cast<std::size_t>(q)].reserve(static_cast<std::size_t>(8 * (q + 1)));
    const bool masked = !r_.mask.empty();
    for (int j = j0 - h; j <= j0 + h; ++j)
        for (int i = i0 - h; i <= i0 + h; ++i) {
            const float d = std::hypot(static_cast<float>(i) - x, static_cast<float>(j) - y);
            if (d > r) continue;
            // Off the picture: the photometry scales each ring up for the
            // share it loses there.
            if (!f.inside(i, j)) continue;
            const std::int32_t v = f.at(i, j);
            if (is_blank(v)) return RefFault::blanks;
            if (masked && r_.mask[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(f.nu) + static_cast<std::size_t>(i - 1)] != 0)
                return RefFault::blanks;
            if (static_cast<float>(v) > r_.sat) return RefFault::saturated;
            if (d >= inner && !listed(i, j)) rings[static_cast<std::size_t>(std::min(static_cast<int>(d), nrings - 1))].push_back(static_cast<float>(v));
        }
    // Something in the apertures beyond the star's core that its own light
    // does not explain: a pixel far above the others at its distance.
    for (std::vector<float>& ring : rings) {
        if (static_cast<int>(ring.size()) < kRingLeast) continue;
        const float top = *std::max_element(ring.begin(), ring.end());
        const float m = median_of(ring);
        std::vector<float> dev(ring.size());
        for (std::size_t q = 0; q < ring.size(); ++q) dev[q] = std::fabs(ring[q] - m);
        // Never narrower than the photon noise of the ring's level (at one
        // count per ADU): on a sky without noise the pixels of a ring of a
        // star's own light differ by its profile across the ring alone.
        const float spread = std::max({1.4826f * median_of(dev), t_.noise(n), std::sqrt(std::max(m, 1.0f))});
        if (top - m > kOutlier * spread) return RefFault::crowded;
    }
    return RefFault::none;
}

std::vector<int> RefJudge::pool(const SectorBounds& b) const {
    std::vector<int> v;
    for (int n = 1; n <= t_.nob; ++n)
        if (b.holds(t_.i(n), t_.j(n)) && measured(n)) v.push_back(n);
    // Ascending by the rounded peak, equal ones in list order, then turned:
    // the brightest first, equal ones the later first (as the candidates
    // are listed and gone through).
    std::stable_sort(v.begin(), v.end(), [&](int a, int c) { return nint(t_.peak(a)) < nint(t_.peak(c)); });
    std::reverse(v.begin(), v.end());
    return v;
}

int RefJudge::best(std::span<const int> pool, int iexap) const {
    int first = 0;
    for (const int n : pool) {
        if (!sound(n)) continue;
        if (t_.iso(n) > iexap / 2) return n;
        if (first == 0) first = n;
    }
    return first;
}

void RefJudge::say_passed(std::span<const int> passed) const {
    std::array<int, kRefFaults> count{};
    for (const int n : passed) ++count[static_cast<std::size_t>(fault(n))];
    for (int f = 1; f < kRefFaults; ++f)
        if (count[static_cast<std::size_t>(f)] > 0)
            outln("  +++ " + std::to_string(count[static_cast<std::size_t>(f)]) + " passed over: " + ref_fault_text(static_cast<RefFault>(f)));
}

}  // namespace xov
