// When a ring's sky cannot stand for an object's sky: too few pixels
// behind it after clipping, or figures that are no numbers; never its
// level nor its noise.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "photometry/localsky.h"

namespace {

using xov::ring_sky_fails;

TEST(RingSky, FailsOnlyForTooFewPixelsOrNoNumber) {
    struct Case {
        std::string what;
        int npix;
        float sky, zsig;
        bool fails;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<Case> cases = {
        {"an ordinary ring", 2500, 1000.0f, 32.0f, false},
        {"a ring cut to 82 pixels by the edge", 82, 40.0f, 3.0f, false},
        {"20 pixels", 20, 40.0f, 30.0f, false},
        {"19 pixels", 19, 40.0f, 30.0f, true},
        {"no pixel", 0, 40.0f, 30.0f, true},
        {"a nucleus: noise 40 times a frame's of 2.4", 2500, 489.0f, 96.0f, false},
        {"a sky below 0", 2500, -2000.0f, 30.0f, false},
        {"a frame without noise", 2500, 1000.0f, 0.0f, false},
        {"a noise that is no number", 2500, 40.0f, nan, true},
        {"a sky that is no number", 2500, nan, 3.0f, true},
        {"an infinite sky", 2500, inf, 3.0f, true},
    };
    for (const Case& c : cases) EXPECT_EQ(ring_sky_fails(c.npix, c.sky, c.zsig), c.fails) << c.what;
}

}  // namespace
