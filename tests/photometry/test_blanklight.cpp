// The light a blank pixel beside an object is given (pixel_light): beside
// a close pair of equal stars, off the pair's axis, no more than the point
// opposite it through the centre holds (the median light at its distance,
// a round object's, stands far above it there: a blank block there gave
// the pair more light than its pixels hold); beside a single round star,
// the star's own light there, for single blank pixels and pixels of a
// blank block alike.  On pictures with and without noise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "common/blankpix.h"
#include "photometry/blanklight.h"
#include "support/noise.h"

namespace {

using namespace xov;

constexpr int kSide = 64;
constexpr double kSky = 1000.0, kReadNoise = 5.0, kSigma = 3.5 / 2.3548200450309493;

// Pixel-integrated Gaussian stars of FWHM 3.5 px on a flat sky, with the
// photon noise of a gain of 1 and a read noise (none for seed 0).
struct Scene {
    std::vector<double> model = std::vector<double>(static_cast<std::size_t>(kSide) * kSide, kSky);
    double at(int i, int j) const { return model[static_cast<std::size_t>(j - 1) * kSide + static_cast<std::size_t>(i - 1)]; }
    Scene& star(double x, double y, double flux) {
        const double k = 1.0 / (kSigma * std::numbers::sqrt2);
        const auto share = [&](double a, double b, double c) { return 0.5 * (std::erf((b - c) * k) - std::erf((a - c) * k)); };
        for (int j = 1; j <= kSide; ++j)
            for (int i = 1; i <= kSide; ++i)
                model[static_cast<std::size_t>(j - 1) * kSide + static_cast<std::size_t>(i - 1)] += flux * share(i - 0.5, i + 0.5, x) * share(j - 0.5, j + 0.5, y);
        return *this;
    }
    std::vector<std::int32_t> pixels(unsigned seed) const {
        std::vector<std::int32_t> v(model.size());
        xovtest::Noise dev(seed == 0 ? 1u : seed);
        for (std::size_t k = 0; k < v.size(); ++k) {
            const double e = dev();
            v[k] = static_cast<std::int32_t>(std::lround(model[k] + (seed == 0 ? 0.0 : e * std::sqrt(model[k] + kReadNoise * kReadNoise))));
        }
        return v;
    }
    // The light above the sky of a pixel and its noise.
    double light(int i, int j) const { return at(i, j) - kSky; }
    double noise(int i, int j) const { return std::sqrt(at(i, j) + kReadNoise * kReadNoise); }
};

struct Blank {
    std::string what;
    int i, j;            // the pixel judged
    int i1, i2, j1, j2;  // the blank block that holds it
};

// Blank the square of each case in turn and compare the light given to
// the pixel with the light the scene holds there: within three times the
// pixel's noise.  `median_above`: the median of the valued pixels at the
// pixel's distance from the centre stands more than that above it.
void expect_truth(const Scene& s, double cx, double cy, const std::vector<Blank>& blanks, bool median_above) {
    for (const unsigned seed : {0u, 6u, 13u})
        for (const Blank& b : blanks) {
            SCOPED_TRACE(b.what + ", seed " + std::to_string(seed));
            std::vector<std::int32_t> pix = s.pixels(seed);
            for (int j = b.j1; j <= b.j2; ++j)
                for (int i = b.i1; i <= b.i2; ++i) pix[static_cast<std::size_t>(j - 1) * kSide + static_cast<std::size_t>(i - 1)] = kBlankPixel;
            const FrameView f{pix, kSide, kSide, kSide, kSide};
            const KnownPixels known{f};
            float light = -1.0e6f;
            std::vector<float> work;
            ASSERT_TRUE(pixel_light(known, b.i, b.j, static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(kSky), light, work));
            const double tol = 3.0 * s.noise(b.i, b.j);
            EXPECT_NEAR(light, s.light(b.i, b.j), tol);
            if (median_above && seed == 0) {
                // What a round object's profile gave it: the median of the
                // valued pixels at its distance, or the mean of its valued
                // neighbours where that is less and five or more of them
                // hold a value.
                std::vector<double> ring;
                const double d = std::hypot(b.i - cx, b.j - cy);
                for (int j = 1; j <= kSide; ++j)
                    for (int i = 1; i <= kSide; ++i)
                        if (!is_blank(f.at(i, j)) && std::fabs(std::hypot(i - cx, j - cy) - d) <= 0.5) ring.push_back(f.at(i, j) - kSky);
                std::nth_element(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(ring.size() / 2), ring.end());
                double round = ring[ring.size() / 2], sum = 0.0;
                int n = 0;
                for (int j = b.j - 1; j <= b.j + 1; ++j)
                    for (int i = b.i - 1; i <= b.i + 1; ++i)
                        if (!is_blank(f.at(i, j))) {
                            sum += f.at(i, j) - kSky;
                            ++n;
                        }
                if (n >= 5) round = std::min(round, sum / n);
                EXPECT_GT(round, s.light(b.i, b.j) + tol) << "the case does not need the point opposite";
            }
        }
}

TEST(PixelLight, BesideAClosePairNoMoreThanThePointOppositeHolds) {
    // Two stars of 20000 ADU 4 px apart along I, measured as one object
    // about their middle (32, 32.3); blocks of blank pixels off their
    // axis, whose pixels have too few valued neighbours to take their
    // light from.
    Scene s;
    s.star(30.0, 32.3, 20000.0).star(34.0, 32.3, 20000.0);
    expect_truth(s, 32.0, 32.3,
                 {{"the middle of a block above", 32, 35, 31, 33, 34, 36},
                  {"a corner of a block above", 31, 34, 31, 33, 34, 36},
                  {"the middle of a block below", 32, 30, 31, 33, 29, 31},
                  {"a corner of a block below", 33, 31, 31, 33, 29, 31},
                  {"the lower row of a block of two rows above", 32, 34, 31, 33, 34, 35}},
                 true);
}

TEST(PixelLight, BesideARoundStarItsOwnLight) {
    Scene s;
    s.star(32.3, 31.8, 20000.0);
    expect_truth(s, 32.3, 31.8,
                 {{"a pixel beside the centre", 33, 32, 33, 33, 32, 32},
                  {"a pixel 2 px below", 32, 30, 32, 32, 30, 30},
                  {"a pixel on the diagonal", 34, 34, 34, 34, 34, 34},
                  {"a pixel in the wing", 29, 33, 29, 29, 33, 33},
                  {"the middle of a blank block", 34, 32, 33, 35, 31, 33},
                  {"the middle of a blank block in the wing", 28, 29, 27, 29, 28, 30},
                  {"a corner of a blank block", 30, 30, 28, 30, 28, 30}},
                 false);
}

}  // namespace
