// The one builder of a photometry file's object record: the S/N of the
// isolation aperture by the rule each run gives (the geometric area,
// capped at 999.9, or the pixels counted, uncapped), none without an
// aperture, a magnitude or a sky noise; the other fields as the tables
// hold them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "photometry/phmrecord.h"

namespace {

using namespace xov;

// Tables of two objects with three apertures each.
struct Tables {
    std::vector<int> ids{2, 0}, iclp{1, 0}, icls{3, 0};
    std::vector<float> reali{10.5f, 20.25f}, realj{30.75f, 40.0f}, exmag{-9.5f, kNoMag}, skyerr{50.0f, 0.0f}, pk{800.0f, 0.0f},
        sky{1000.0f, 1001.0f}, zsig{10.0f, 0.0f}, delmag{0.1f, kNoMag}, sumdel{0.02f, 0.0f};
    std::vector<char> blank{0, 1}, blend{1, 0};
    std::vector<float> rmag{-8.0f, -9.0f, -9.4f, kNoMag, kNoMag, kNoMag};
    float mag(int k, int n) const { return rmag[static_cast<std::size_t>((n - 1) * 3 + k - 1)]; }
};

TEST(PhmRecord, TheIsolationSnFollowsTheRunsRule) {
    const Tables t;
    const std::vector<float> counted{9.0f, 25.0f, 49.0f};
    const float light = std::pow(10.0f, 9.0f / 2.5f);  // magnitude -9 in aperture 2
    struct Case {
        const char* rule;
        SnRule sn;
        float want;
    } cases[] = {
        {"counted, uncapped", SnRule{counted}, light / (5.0f * 10.0f)},
        {"capped", SnRule{counted, 50.0f}, 50.0f},
        {"a tiny aperture counts as one pixel", SnRule{std::vector<float>{0.2f, 0.2f, 0.2f}}, light / 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        const std::span<const float> mags(t.rmag.data(), 3);
        const PhmObject o = phm_record(t, 1, 3, mags, PhmListed{11, 31, 4}, c.sn);
        EXPECT_FLOAT_EQ(o.snids, c.want);
        EXPECT_EQ(o.num, 1);
        EXPECT_EQ(o.ids, 2);
        EXPECT_FLOAT_EQ(o.magids, -9.0f);
        EXPECT_FLOAT_EQ(o.x, 10.5f);
        EXPECT_FLOAT_EQ(o.y, 30.75f);
        EXPECT_EQ(o.ii, 11);
        EXPECT_EQ(o.jj, 31);
        EXPECT_EQ(o.idob, 4);
        EXPECT_TRUE(o.blend);
        EXPECT_FALSE(o.blank);
        EXPECT_EQ(o.mags, (std::vector<float>{-8.0f, -9.0f, -9.4f}));
    }
    // An object kept without a measurement: no magnitude, no S/N.
    const PhmObject none = phm_record(t, 2, 3, std::span<const float>(t.rmag.data() + 3, 3), PhmListed{}, SnRule{counted});
    EXPECT_EQ(none.magids, kNoMag);
    EXPECT_EQ(none.snids, 0.0f);
    EXPECT_TRUE(none.blank);
}

}  // namespace
