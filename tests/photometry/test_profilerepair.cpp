// Aperture sums over a mask file's bad column repaired from the star's own
// profile: a star beside a masked column (the stages fill the column and
// its padding with values that are not its light) gets back the light of
// its unmasked pixels at the same distances, within a few hundredths of a
// magnitude; a star whose core lies on the masked pixels, or whose repair
// would give too much of its light, is left for the caller to write
// without a magnitude.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "common/frames.h"
#include "common/nodata.h"
#include "common/store.h"
#include "photometry/profilerepair.h"

namespace {

using namespace xov;

constexpr int kN = 80, kKf = 2;
constexpr float kSky = 1000.0f;
constexpr double kFlux = 2.0e5, kSigma = 1.5;
const std::vector<int> kDiam = {3, 5, 7, 9, 11, 13};

class ProfileRepairTest : public ::testing::Test {
protected:
    std::vector<std::int32_t> words;
    Pics p{nullptr, 0, 0, 0};
    std::vector<double> truth;  // the star's light above the sky, pixel by pixel

    void SetUp() override {
        pic = pic_t{};
        words.assign(static_cast<std::size_t>(kN) * kN * kKf, 0);
        p = Pics{words.data(), kN, kN, kKf};
        p.chip_rules = true;  // the pipeline's chip
        for (int f = 1; f <= kKf; ++f) pic.nii(f) = pic.njj(f) = kN;
    }
    void TearDown() override {
        pic = pic_t{};
    }
    // A Gaussian star at (x0, y0) on the sky (no noise), the column col and
    // its padding marked bad and filled with the sky, as a poor repair
    // leaves them.
    void star_by_column(double x0, double y0, int col) {
        truth.assign(static_cast<std::size_t>(kN) * kN, 0.0);
        for (int j = 1; j <= kN; ++j)
            for (int i = 1; i <= kN; ++i) {
                const double v = kFlux / (2.0 * M_PI * kSigma * kSigma) *
                                 std::exp(-((i - x0) * (i - x0) + (j - y0) * (j - y0)) / (2.0 * kSigma * kSigma));
                truth[static_cast<std::size_t>(j - 1) * kN + static_cast<std::size_t>(i - 1)] = v;
                p.ix(i, j, 1) = static_cast<std::int32_t>(std::lround(kSky + v));
                p.ix(i, j, 2) = i == col ? 1 : 0;
            }
        keep_nodata(p);
        keep_masked(p, 2);
        for (int j = 1; j <= kN; ++j)
            for (int i = col - 1; i <= col + 1; ++i) p.ix(i, j, 1) = static_cast<std::int32_t>(kSky);
    }
    // The magnitudes of the whole pixels within each aperture of (x, y):
    // of the frame as it stands, or of the true light.
    std::vector<float> mags(double x, double y, bool true_light) const {
        std::vector<float> m;
        for (const int d : kDiam) {
            double s = 0.0;
            for (int j = 1; j <= kN; ++j)
                for (int i = 1; i <= kN; ++i) {
                    if (std::hypot(i - x, j - y) > 0.5 * d) continue;
                    s += true_light ? truth[static_cast<std::size_t>(j - 1) * kN + static_cast<std::size_t>(i - 1)]
                                    : p.ix(i, j, 1) - kSky;
                }
            m.push_back(static_cast<float>(-2.5 * std::log10(s)));
        }
        return m;
    }
};

TEST_F(ProfileRepairTest, StarBesideMaskedColumnGetsItsLightBack) {
    // Table of cases: the star's distance from the masked column.
    for (const double off : {2.0, 2.6, 3.3, 4.5}) {
        SCOPED_TRACE(off);
        const double x0 = 40.2, y0 = 39.7;
        star_by_column(x0, y0, static_cast<int>(std::lround(x0 - off)));
        std::vector<float> m = mags(x0, y0, false);
        const std::vector<float> want = mags(x0, y0, true);
        const int ids = 5;  // diameter 11
        // The filled column cut the star's light short.
        EXPECT_GT(m[ids - 1] - want[ids - 1], 0.02f);
        ASSERT_TRUE(repair_from_profile(1, p, static_cast<float>(x0), static_cast<float>(y0), kSky, kDiam, static_cast<int>(kDiam.size()), ids,
                                        m, 0.3f));
        for (std::size_t k = 0; k < kDiam.size(); ++k) EXPECT_NEAR(m[k], want[k], 0.03f) << "diameter " << kDiam[k];
    }
}

TEST_F(ProfileRepairTest, CoreOnMaskedPixelsIsNotGuessed) {
    const double x0 = 40.3, y0 = 39.8;
    star_by_column(x0, y0, 40);
    std::vector<float> m = mags(x0, y0, false);
    const std::vector<float> before = m;
    EXPECT_FALSE(repair_from_profile(1, p, static_cast<float>(x0), static_cast<float>(y0), kSky, kDiam, static_cast<int>(kDiam.size()), 5, m,
                                     0.3f));
    EXPECT_EQ(m, before);
}

TEST_F(ProfileRepairTest, NothingOutsideThePipeline) {
    star_by_column(40.2, 39.7, 38);
    const Pics plain{};
    EXPECT_FALSE(masked_pixel(plain, 38, 40));
    EXPECT_EQ(masked_in_disc(plain, 40.2f, 39.7f, 5.0f), 0);
}

}  // namespace
