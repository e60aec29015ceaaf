// When a measured centre stands for the object at its start: net light
// clearly above the sky's noise, a centre within the aperture's radius of
// the start (as its chord table draws it) and on the picture; and auphot's
// first-moment offsets on blank sky and on a star.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "common/apert.h"
#include "common/frames.h"
#include "numeric/aperture.h"
#include "numeric/centreguard.h"
#include "support/picture.h"
#include "support/records.h"

namespace {

using namespace xov;

TEST(CentreGuard, LightMustStandClearOfTheSkysNoise) {
    struct Case {
        float net, zsig, npix;
        bool light;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // 3 sigma of 21 pixels at a noise of 10: 3 * 10 * sqrt(21) = 137.5.
    const Case cases[] = {
        {138.0f, 10.0f, 21.0f, true},   {137.0f, 10.0f, 21.0f, false}, {-500.0f, 10.0f, 21.0f, false},
        {0.0f, 10.0f, 21.0f, false},    {0.5f, 0.0f, 21.0f, true},     {0.0f, 0.0f, 21.0f, false},
        {-1.0f, 0.0f, 21.0f, false},    {nan, 10.0f, 21.0f, false},    {inf, 10.0f, 21.0f, false},
        {1.0e6f, nan, 21.0f, true},     {5.0e6f, 3000.0f, 1.0e4f, true}, {8.0e5f, 3000.0f, 1.0e4f, false},
    };
    for (const Case& c : cases) EXPECT_EQ(centre_light(c.net, c.zsig, c.npix), c.light) << c.net << " " << c.zsig << " " << c.npix;
}

TEST(CentreGuard, CentreWithinTheAperturesRadiusAndOnThePicture) {
    struct Case {
        float x, y;
        int io, jo;
        float d;
        bool near;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Diameter 5: pixel centres up to sqrt(26)/2 = 2.55 from the start.
    const Case cases[] = {
        {52.5f, 40.0f, 50, 40, 5.0f, true},    {52.6f, 40.0f, 50, 40, 5.0f, false}, {51.8f, 41.8f, 50, 40, 5.0f, true},
        {51.9f, 41.9f, 50, 40, 5.0f, false},   {50.0f, 40.0f, 50, 40, 1.0f, true},  {50.7f, 40.0f, 50, 40, 1.0f, true},
        {50.8f, 40.0f, 50, 40, 1.0f, false},   {0.5f, 40.0f, 1, 40, 5.0f, true},    {0.49f, 40.0f, 1, 40, 5.0f, false},
        {100.49f, 40.0f, 100, 40, 5.0f, true}, {100.5f, 40.0f, 100, 40, 5.0f, false}, {50.0f, 0.4f, 50, 1, 5.0f, false},
        {50.0f, 80.5f, 50, 80, 5.0f, false},   {nan, 40.0f, 50, 40, 5.0f, false},   {1179.1f, -2270.0f, 50, 40, 5.0f, false},
    };
    for (const Case& c : cases) EXPECT_EQ(centre_near(c.x, c.y, c.io, c.jo, c.d, 100, 80), c.near) << c.x << " " << c.y;
}

TEST(CentreGuard, OffsetsKeptOnlyOnLightNearTheStart) {
    float dx = 0.7f, dy = -0.4f;
    EXPECT_TRUE(keep_centre_offsets(1000.0f, 10.0f, 21.0f, 5.0f, 50, 40, 100, 80, dx, dy));
    EXPECT_EQ(dx, 0.7f);
    EXPECT_EQ(dy, -0.4f);
    // Light, but the centre beyond the radius; no light; off the picture.
    for (const auto& [net, ox, oy, io] : {std::array<float, 4>{1000.0f, 2.6f, 0.0f, 50.0f}, std::array<float, 4>{100.0f, 0.7f, -0.4f, 50.0f},
                                           std::array<float, 4>{1000.0f, -0.6f, 0.0f, 1.0f}}) {
        dx = ox;
        dy = oy;
        EXPECT_FALSE(keep_centre_offsets(net, 10.0f, 21.0f, 5.0f, static_cast<int>(io), 40, 100, 80, dx, dy)) << net << " " << ox;
        EXPECT_EQ(dx, 0.0f);
        EXPECT_EQ(dy, 0.0f);
    }
}

// auphot on places of a noisy sky of 1000 without objects: the first
// moment of noise is no centre, so every offset is 0; on a star 0.6 pixel
// off its start, the offsets point at it.
TEST(CentreGuard, AuphotOffsetsOnBlankSkyAndOnAStar) {
    xovtest::SavedRecords saved;
    xovtest::Picture pict(200, 200, 1);
    pict.noise(1000.0, 30.0, 7);
    pict.star(120.6, 80.0, 3000.0, 1.5);
    ASSERT_TRUE(apset(apert, 5.0f, 31, 0));
    int moved = 0;
    for (int j = 20; j <= 180; j += 8)
        for (int i = 20; i <= 180; i += 8) {
            if (std::hypot(i - 120.6, j - 80.0) < 20.0) continue;
            std::array<float, 30> ri{};
            float ang = 0, ell = 0, peak = 0, rad = 0, deli = 0, delj = 0, delin = 9, deljn = 9, sky = 0, zsig = 0;
            auphot(apert, 1, i, j, ri, ang, ell, peak, 1, rad, deli, delj, delin, deljn, 1, 200, 200, sky, zsig, 0, pict.p(), 0, 0, SkyMix{2.0f, 1.0f});
            // A noise peak above 3 sigma may keep its offsets, within the
            // aperture's radius.
            if (delin != 0.0f || deljn != 0.0f) {
                ++moved;
                EXPECT_LE(std::hypot(delin, deljn), std::sqrt(26.0f) / 2.0f);
            }
        }
    EXPECT_LE(moved, 2);
    std::array<float, 30> ri{};
    float ang = 0, ell = 0, peak = 0, rad = 0, deli = 0, delj = 0, delin = 0, deljn = 0, sky = 0, zsig = 0;
    auphot(apert, 1, 120, 80, ri, ang, ell, peak, 1, rad, deli, delj, delin, deljn, 1, 200, 200, sky, zsig, 0, pict.p(), 0, 0, SkyMix{2.0f, 1.0f});
    EXPECT_GT(delin, 0.3f);
    EXPECT_NEAR(deljn, 0.0f, 0.1f);
}

}  // namespace
