// The reference-star judge's picture: the frame measured and the mask
// frame its caller gives (the pipeline's), read with no pipeline record
// set up.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/store.h"
#include "photometry/refjudge.h"

namespace {

using namespace xov;

TEST(RefJudgeFrame, TheMaskFrameGivenIsReadWithThePicture) {
    constexpr int nu = 6, nv = 5, kf = 4;
    std::vector<std::int32_t> words(static_cast<std::size_t>(nu) * nv * kf, 0);
    const Pics p{words.data(), nu, nv, kf};
    struct Case {
        int mask_frame;
        int want;  // the frame read as the mask, 0: none
    };
    // A mask frame is read when it is another frame of the store.
    for (const Case c : {Case{3, 3}, Case{4, 4}, Case{0, 0}, Case{2, 0}, Case{5, 0}, Case{-3, 0}}) {
        SCOPED_TRACE(c.mask_frame);
        RefRules r;
        judge_frame(r, p, 2, nu, nv, c.mask_frame);
        EXPECT_EQ(r.f.nu, nu);
        EXPECT_EQ(r.f.ni, nu);
        EXPECT_EQ(r.f.nj, nv);
        if (c.want == 0) {
            EXPECT_TRUE(r.mask.empty());
        } else {
            ASSERT_EQ(r.mask.size(), p.frame(c.want).size());
            EXPECT_EQ(r.mask.data(), p.frame(c.want).data());
        }
    }
    // A picture larger than the store's frames is read within them.
    RefRules r;
    judge_frame(r, p, 1, nu + 3, nv + 2, 3);
    EXPECT_EQ(r.f.ni, nu);
    EXPECT_EQ(r.f.nj, nv);
    EXPECT_EQ(r.mask.data(), p.frame(3).data());
}

}  // namespace
