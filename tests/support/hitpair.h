// Two exposures of one star field as a user takes them, for the words that
// compare two frames: a sky of 1000 with the noise of its counts, four
// stars, and single-pixel cosmic-ray hits of 400 to 4000 ADU in each
// exposure at places of their own.  The same pixels can be put on any sky
// by adding a constant, so that a sky of 0 or below holds exactly the
// pixels of the sky of 1000 shifted.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "common/frames.h"
#include "common/store.h"
#include "support/noise.h"

namespace xovtest {

class HitPair {
public:
    static constexpr int kN = 256, kHits = 150;
    static constexpr double kSky = 1000.0;
    using Pixel = std::pair<int, int>;

    struct Star {
        double x, y, peak, sigma;
    };

    HitPair() {
        clean_.resize(static_cast<std::size_t>(kN) * kN);
        one_.resize(clean_.size());
        two_.resize(clean_.size());
        Noise n1(7), n2(8);
        for (int j = 1; j <= kN; ++j)
            for (int i = 1; i <= kN; ++i) {
                double v = kSky;
                for (const Star& s : stars()) {
                    const double r2 = (i - s.x) * (i - s.x) + (j - s.y) * (j - s.y);
                    v += s.peak * std::exp(-r2 / (2.0 * s.sigma * s.sigma));
                }
                clean_[k(i, j)] = v;
                one_[k(i, j)] = static_cast<int>(std::lround(v + std::sqrt(v) * n1()));
                two_[k(i, j)] = static_cast<int>(std::lround(v + std::sqrt(v) * n2()));
            }
        // Hits at least 3 pixels from one another (in either exposure) and
        // 8 from a star's centre.
        std::mt19937 gen(5);
        std::uniform_int_distribution<int> at(1, kN), amp(400, 4000);
        std::set<Pixel> all;
        for (std::set<Pixel>* hits : {&hits1_, &hits2_}) {
            std::vector<int>& frame = hits == &hits1_ ? one_ : two_;
            while (static_cast<int>(hits->size()) < kHits) {
                const Pixel h{at(gen), at(gen)};
                bool clear = true;
                for (const Pixel& o : all)
                    clear = clear && (std::abs(o.first - h.first) >= 3 || std::abs(o.second - h.second) >= 3);
                for (const Star& s : stars()) clear = clear && std::hypot(s.x - h.first, s.y - h.second) >= 8.0;
                if (!clear) continue;
                hits->insert(h);
                all.insert(h);
                frame[k(h.first, h.second)] += amp(gen);
            }
        }
    }

    static const std::vector<Star>& stars() {
        static const std::vector<Star> s = {{60, 70, 9000, 1.6}, {180, 200, 20000, 1.4}, {120, 30, 3000, 2.2}, {220, 90, 600, 1.8}};
        return s;
    }

    // The hits of the first and of the second exposure.
    const std::set<Pixel>& hits1() const { return hits1_; }
    const std::set<Pixel>& hits2() const { return hits2_; }
    bool hit(int i, int j) const { return hits1_.count({i, j}) + hits2_.count({i, j}) > 0; }

    // The field without noise or hits, on a sky of `sky`.
    double clean(int i, int j, double sky = kSky) const { return clean_[k(i, j)] - kSky + sky; }
    // The noise of the sky of 1000.
    static double sky_noise() { return std::sqrt(kSky); }
    // A pixel of a star: its light more than 10 times the sky's noise.
    bool star_pixel(int i, int j) const { return clean_[k(i, j)] - kSky > 10.0 * sky_noise(); }

    // The exposures put into frames f1 and f2 of p (both of kN x kN
    // pictures), on a sky of `sky`.
    void put(const xov::Pics& p, int f1, int f2, int sky) const {
        const int add = sky - static_cast<int>(kSky);
        for (int f : {f1, f2}) {
            xov::pic.nii(f) = kN;
            xov::pic.njj(f) = kN;
        }
        for (int j = 1; j <= kN; ++j)
            for (int i = 1; i <= kN; ++i) {
                p.ix(i, j, f1) = one_[k(i, j)] + add;
                p.ix(i, j, f2) = two_[k(i, j)] + add;
            }
    }
    // The first or second exposure's pixel on a sky of `sky`.
    int first(int i, int j, int sky) const { return one_[k(i, j)] + sky - static_cast<int>(kSky); }
    int second(int i, int j, int sky) const { return two_[k(i, j)] + sky - static_cast<int>(kSky); }

private:
    static std::size_t k(int i, int j) { return static_cast<std::size_t>(j - 1) * kN + static_cast<std::size_t>(i - 1); }
    std::vector<double> clean_;
    std::vector<int> one_, two_;
    std::set<Pixel> hits1_, hits2_;
};

}  // namespace xovtest
