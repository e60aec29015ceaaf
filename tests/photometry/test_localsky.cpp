// When a ring's sky cannot stand for an object's sky: too few pixels
// behind it, or a noise far above the frame's; never its level.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "photometry/localsky.h"

namespace {

using xov::ring_sky_fails;

TEST(RingSky, FailsOnlyForTooFewPixelsOrAFarNoise) {
    struct Case {
        std::string what;
        int npix;
        float zsig, bsig;
        bool fails;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> cases = {
        {"an ordinary ring", 2500, 32.0f, 33.0f, false},
        {"a ring cut to 82 pixels by the edge", 82, 3.0f, 52.0f, false},
        {"20 pixels", 20, 30.0f, 30.0f, false},
        {"19 pixels", 19, 30.0f, 30.0f, true},
        {"no pixel", 0, 30.0f, 30.0f, true},
        {"a noise of 5 times the frame's", 2500, 150.0f, 30.0f, false},
        {"a noise just above 5 times the frame's", 2500, 150.1f, 30.0f, true},
        {"a back-up noise given negative", 2500, 150.0f, -30.0f, false},
        {"a frame without noise: 1 ADU stands for it", 2500, 5.0f, 0.0f, false},
        {"a frame without noise, a ring of 6 ADU", 2500, 6.0f, 0.0f, true},
        {"a noise that is no number", 2500, nan, 30.0f, true},
    };
    for (const Case& c : cases) EXPECT_EQ(ring_sky_fails(c.npix, c.zsig, c.bsig), c.fails) << c.what;
}

}  // namespace
