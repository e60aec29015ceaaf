// The sub-point tests of the growth curves (xovhot) and of the centroids
// (centroid_subpoints) run side by side without branches; they give what
// the plain point-by-point loops give, bit for bit: the same growth curves,
// rings and areas on crowded and smooth pictures, with masks, for series
// whose small apertures take the interpolated weights, around centres on
// the pixel grid as between pixels, and the same counts
// and offset sums for pixels at every offset, circles through the points
// included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "objects/centroid.h"
#include "photometry/neighmask.h"
#include "photometry/partialpix.h"
#include "support/centroidplain.h"
#include "support/crowdframe.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/xovhotbranching.h"

namespace {

using namespace xov;

struct Phot {
    std::vector<float> ri, sp, pixn;
};

template <class Engine>
Phot measure(Engine engine, const FrameView& f, float x, float y, float sky, const std::vector<int>& diam, const NeighbourMask& mask) {
    Phot r;
    r.ri.assign(diam.size(), -1.0f);
    r.pixn.assign(diam.size(), -1.0f);
    r.sp.assign(diam.size() + 1, -1.0f);
    engine(r.ri, r.sp, x, y, sky, mask, static_cast<int>(diam.size()), diam, f, r.pixn, 0);
    return r;
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(SubPoints, GrowthCurvesEqualThePlainLoopsBitForBit) {
    xovtest::SavedRecords saved;
    // The first 160 rows of the crowded frame, and a gradient with a star.
    const int ni = xovtest::CrowdFrame::kNi, nj = 160;
    xovtest::Picture pict(ni, nj, 2);
    xovtest::draw_crowd_frame(pict.p(), 1, nj);
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) pict.at(i, j, 2) = 1000 + (30 * i) % 3001 + 7 * j;
    pict.star(300.3, 80.6, 20000.0, 1.5, 2);
    const Pics p = pict.p();
    std::mt19937 gen(9);
    std::uniform_real_distribution<float> cx(2.0f, static_cast<float>(ni) - 1.0f), cy(2.0f, static_cast<float>(nj) - 1.0f);
    const std::vector<std::vector<int>> series = {{3, 5, 7, 9, 11, 13, 15, 17, 19, 21}, {2, 3, 4, 6, 8, 10, 12}, {10, 29}, {10, 27}, {1, 45}};
    int masked = 0;
    for (int f = 1; f <= 2; ++f) {
        const FrameView view{p.frame(f), ni, nj, ni, nj};
        for (const auto& diam : series)
            for (int t = 0; t < 60; ++t) {
                // Near the picture's edges too, and on the star.
                const float x = t % 7 == 0 ? 300.3f + 0.1f * static_cast<float>(t % 5) : cx(gen), y = t % 11 == 0 ? 3.5f : cy(gen);
                NeighbourMask mask;
                mask.reset(40);
                if (t % 3 == 0) {
                    for (int dm = -6; dm <= 6; ++dm) mask.add_run(4, 9, dm);
                    ++masked;
                }
                const Phot a = measure([](auto&&... v) { xovhot(std::forward<decltype(v)>(v)...); }, view, x, y, 1000.0f, diam, mask);
                const Phot b = measure(xovtest::branching_xovhot, view, x, y, 1000.0f, diam, mask);
                EXPECT_TRUE(same_bits(a.ri, b.ri)) << f << " " << x << " " << y << " " << diam.size();
                EXPECT_TRUE(same_bits(a.sp, b.sp)) << f << " " << x << " " << y << " " << diam.size();
                EXPECT_TRUE(same_bits(a.pixn, b.pixn)) << f << " " << x << " " << y << " " << diam.size();
            }
    }
    EXPECT_GT(masked, 0);
}

// Around an integer centre (the centroid's profile, psph's shifted copy)
// the pixels are booked by a plan kept per series: the same sums, bit for
// bit, for every series, near the picture's edges, with neighbours masked,
// whether the series' plan is new or made for an earlier object.
TEST(SubPoints, GrowthCurvesAroundIntegerCentresEqualThePlainLoopsBitForBit) {
    xovtest::SavedRecords saved;
    const int ni = xovtest::CrowdFrame::kNi, nj = 160;
    xovtest::Picture pict(ni, nj, 1);
    xovtest::draw_crowd_frame(pict.p(), 1, nj);
    const Pics p = pict.p();
    const FrameView view{p.frame(1), ni, nj, ni, nj};
    std::mt19937 gen(5);
    std::uniform_int_distribution<int> cx(1, ni), cy(1, nj);
    const std::vector<std::vector<int>> series = {{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {2, 3, 4, 5}, {3, 5, 7, 9, 11, 13, 15, 17, 19, 21}, {2, 3, 4, 6, 8, 10, 12}, {1, 45}};
    for (int round = 0; round < 2; ++round)
        for (const auto& diam : series)
            for (int t = 0; t < 40; ++t) {
                const int x = t % 9 == 0 ? 2 : cx(gen), y = t % 7 == 0 ? nj : cy(gen);
                NeighbourMask mask;
                mask.reset(40);
                if (t % 3 == 0)
                    for (int dm = -6; dm <= 6; ++dm) mask.add_run(-9, -3, dm);
                const float fx = static_cast<float>(x), fy = static_cast<float>(y);
                const Phot a = measure([](auto&&... v) { xovhot(std::forward<decltype(v)>(v)...); }, view, fx, fy, 1000.0f, diam, mask);
                const Phot b = measure(xovtest::branching_xovhot, view, fx, fy, 1000.0f, diam, mask);
                EXPECT_TRUE(same_bits(a.ri, b.ri)) << x << " " << y << " " << diam.size();
                EXPECT_TRUE(same_bits(a.sp, b.sp)) << x << " " << y << " " << diam.size();
                EXPECT_TRUE(same_bits(a.pixn, b.pixn)) << x << " " << y << " " << diam.size();
            }
}

TEST(SubPoints, CentroidCountsEqualThePlainLoops) {
    // Offsets in steps that put sub-points exactly on circles of the
    // radii below, and at random.
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> off(-4.0f, 4.0f);
    std::vector<std::pair<float, float>> at;
    for (int a = -40; a <= 40; ++a)
        for (int b = -40; b <= 40; b += 3) at.push_back({static_cast<float>(a) / 10.0f, static_cast<float>(b) / 10.0f});
    for (int k = 0; k < 5000; ++k) at.push_back({off(gen), off(gen)});
    int edge = 0;
    for (const float r : {0.5f, 1.0f, 2.0f, 2.5f, 3.0f, 3.5f})
        for (const auto& [dx, dy] : at) {
            int n = -1, sp = -1, sq = -1, pn = -2, psp = -2, psq = -2;
            centroid_subpoints(dx, dy, r * r, n, sp, sq);
            xovtest::plain_centroid_subpoints(dx, dy, r * r, pn, psp, psq);
            EXPECT_EQ(n, pn) << dx << " " << dy << " " << r;
            EXPECT_EQ(sp, psp) << dx << " " << dy << " " << r;
            EXPECT_EQ(sq, psq) << dx << " " << dy << " " << r;
            edge += n > 0 && n < 25 ? 1 : 0;
        }
    EXPECT_GT(edge, 1000);  // pixels cut by their circles
}

}  // namespace
