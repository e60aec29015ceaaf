// The photometry's centre (photcen) beside a bright neighbour whose
// masked pixels hold 2 or more, where two neighbours' masks, or a
// neighbour's disc and its cut line, overlap: those pixels hold the
// neighbour's light as much as the pixels marked once, and are replaced
// from the object's own profile alike, so the centre stays on the star.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "photometry/partialpix.h"
#include "support/picture.h"
#include "support/records.h"

namespace {

using namespace xov;

class PhotcenMasks : public ::testing::Test {
protected:
    xovtest::SavedRecords saved;
    static constexpr int kN = 120;
    xovtest::Picture pict{kN, kN, 2};
    Pics p = pict.p();
    FrameView f{p.frame(1), kN, kN, kN, kN};
};

// A mask around (60, 60) from rows of offsets: value v on offsets
// dl1..dl2 of rows dm1..dm2.
struct Patch {
    int dl1, dl2, dm1, dm2, v;
};
NeighbourMask mask_of(const std::vector<Patch>& patches, bool ones_only) {
    NeighbourMask m;
    m.reset(20);
    for (const Patch& q : patches)
        if (!ones_only || q.v == 1)
            for (int dm = q.dm1; dm <= q.dm2; ++dm) m.add_run(q.dl1, q.dl2, dm, q.v);
    return m;
}

TEST_F(PhotcenMasks, PixelsMaskedTwiceAreReplacedFromTheProfileAsOnce) {
    // The star at (60.3, 59.8), a neighbour twice as bright 3.6 px away
    // along +I; the neighbour's pixels inside the centroid circle masked.
    constexpr float tx = 60.3f, ty = 59.8f;
    struct Case {
        std::string what;
        std::vector<Patch> patches;
    };
    const std::vector<Case> cases = {
        {"two neighbours' masks over the whole side", {{2, 6, -2, 2, 2}}},
        {"three masks over it", {{2, 6, -2, 2, 3}}},
        {"a disc and its cut line over the nearest columns", {{2, 3, -2, 2, 2}, {4, 6, -2, 2, 1}}},
        {"a second disc over the middle rows", {{2, 6, -2, -1, 1}, {2, 6, 0, 1, 2}, {2, 6, 2, 2, 1}}},
    };
    for (const int seed : {0, 17, 29})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what + ", seed " + std::to_string(seed));
            if (seed == 0)
                pict.fill(1000);
            else
                pict.noise(1000.0, 10.0, seed);
            pict.star(tx, ty, 8000.0, 1.5);
            pict.star(63.9, 59.8, 16000.0, 1.5);
            float x = 0.0f, y = 0.0f;
            photcen(60, 60, x, y, 1000.0f, mask_of(c.patches, false), 5.0f, f, 0.005f, 15, 0);
            EXPECT_NEAR(x, tx, 0.1f);
            EXPECT_NEAR(y, ty, 0.1f);
            // The pixels marked once alone replaced (those marked more
            // often keeping the neighbour's light), the centre leaves the
            // star: pulled toward the neighbour, or fallen back to the
            // listed pixel.
            float ox = 0.0f, oy = 0.0f;
            photcen(60, 60, ox, oy, 1000.0f, mask_of(c.patches, true), 5.0f, f, 0.005f, 15, 0);
            EXPECT_GT(std::hypot(ox - tx, oy - ty), 0.1f) << "the case does not need the pixels marked more than once";
        }
}

}  // namespace
