// The centroid (pcentr) of a star beside a block of blank pixels: a blank
// pixel takes the light of the point opposite it through the estimate,
// so a 2 x 2 or 3 x 3 block on one side no longer pushes the centre away
// from it.  Several blocks and sides, centroid diameters 5 and 7, with and
// without noise.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/apert.h"
#include "common/blankpix.h"
#include "common/frames.h"
#include "common/store.h"
#include "objects/centroid.h"
#include "support/records.h"
#include "support/starfield.h"
#include "support/testsupport.h"

namespace {

using namespace xov;

class CentroidBlanks : public ::testing::Test {
protected:
    xovtest::SavedRecords saved;
    static constexpr int kN = 64;
    std::vector<std::int32_t> words = std::vector<std::int32_t>(static_cast<std::size_t>(kN) * kN * 2, 0);
    Pics p{words.data(), kN, kN, 2};

    // The centring's rules: ict 1, censtep 0.005, the ring sky
    // 2 x median - mean.
    const CentroidRules rules{1, 0.005f, 2.0f, 1.0f};
};

struct Block {
    std::string what;
    int i1, i2, j1, j2;
};

TEST_F(CentroidBlanks, ABlankBlockBesideAStarLeavesItsCentre) {
    // The star of 40000 ADU (sigma 1.5 px) at (32.3, 29.8), listed at (32, 30).
    constexpr double tx = 32.3, ty = 29.8;
    const std::vector<Block> blocks = {
        {"2 x 2 on the +I side", 34, 35, 29, 30},
        {"2 x 2 below", 32, 33, 27, 28},
        {"3 x 3 up and to the -I side", 30, 32, 31, 33},
        {"3 x 3 on the +I side", 34, 36, 29, 31},
        {"2 x 2 on the -I side", 30, 31, 29, 30},
    };
    for (const float diam : {5.0f, 7.0f})
        for (const std::uint32_t seed : {0u, 21u, 22u})
            for (const Block& b : blocks) {
                SCOPED_TRACE(b.what + ", diameter " + std::to_string(diam) + ", seed " + std::to_string(seed));
                xovtest::Field fd;
                fd.ni = kN;
                fd.nj = kN;
                fd.sigma = 1.5;
                fd.noise = seed != 0;
                fd.seed = seed;
                xovtest::draw_field(p, 1, fd, {{tx, ty, 40000.0}});
                for (int j = b.j1; j <= b.j2; ++j)
                    for (int i = b.i1; i <= b.i2; ++i) p.ix(i, j, 1) = kBlankPixel;
                float x = 0.0f, y = 0.0f, mag = 0.0f, sky = 0.0f;
                const int si[1] = {32}, sj[1] = {30};
                xovtest::ConsoleCapture cap("");
                pcentr(apert, rules, 1, 0, p, std::span<float>(&x, 1), std::span<float>(&y, 1), std::span<float>(&mag, 1), sky, si, sj, 1, diam, 31, 1, 15);
                EXPECT_NEAR(x, tx, 0.15);
                EXPECT_NEAR(y, ty, 0.15);
                // The first moments of the valued pixels alone within the
                // circle, the blank ones without weight, iterated from the
                // true centre: they walk away from the block.
                if (seed == 0) {
                    double cx = tx, cy = ty;
                    for (int step = 0; step < 15; ++step) {
                        double w = 0.0, wx = 0.0, wy = 0.0;
                        for (int j = 20; j <= 40; ++j)
                            for (int i = 20; i <= 44; ++i)
                                if (std::hypot(i - cx, j - cy) <= 0.5 * diam && !is_blank(p.ix(i, j, 1))) {
                                    const double v = p.ix(i, j, 1) - 1000.0;
                                    w += v;
                                    wx += v * i;
                                    wy += v * j;
                                }
                        cx = wx / w;
                        cy = wy / w;
                    }
                    EXPECT_GT(std::hypot(cx - tx, cy - ty), 0.15) << "the case does not need the blank pixels' light";
                }
            }
}

}  // namespace
