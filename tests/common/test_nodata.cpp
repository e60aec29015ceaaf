// The pixels a sky is taken from inside the pipeline: blank pixels and
// those without data by their value never count, the working chip's
// pixels that held no data when it was read stay out after their repair,
// and so do the pixels its mask marks bad (keep_masked), which the stages
// repair in the same way.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "common/frames.h"
#include "common/nodata.h"
#include "common/store.h"

namespace {

using namespace xov;

class NoData : public ::testing::Test {
protected:
    static constexpr int kNu = 24, kNv = 12, kKf = 3, kNi = 20, kNj = 10;
    std::vector<std::int32_t> words;
    Pics p{nullptr, 0, 0, 0};

    void SetUp() override {
        pic = pic_t{};
        words.assign(static_cast<std::size_t>(kNu) * kNv * kKf, 0);
        p = Pics{words.data(), kNu, kNv, kKf};
        for (int f = 1; f <= kKf; ++f) {
            pic.nii(f) = kNi;
            pic.njj(f) = kNj;
        }
        for (int j = 1; j <= kNj; ++j)
            for (int i = 1; i <= kNi; ++i) p.ix(i, j, 1) = 1000 + i + j;
    }
    void TearDown() override {
        pic = pic_t{};
    }
};

TEST_F(NoData, MaskedPixelsStayOutOfTheSkiesAfterTheirRepair) {
    p.chip_rules = true;  // the pipeline's chip
    // As read: a blank pixel, a run of an empty strip (0) and a bad value.
    p.ix(3, 2, 1) = INT_MIN;
    for (int i = 15; i <= 20; ++i) p.ix(i, 4, 1) = 0;
    p.ix(7, 9, 1) = -1;
    keep_nodata(p);
    // The mask (frame 2) marks a block and one pixel that also held no data.
    for (int j = 5; j <= 7; ++j)
        for (int i = 4; i <= 9; ++i) p.ix(i, j, 2) = 1;
    p.ix(16, 4, 2) = 1;
    keep_masked(p, 2);
    // The stages repair every one of them.
    for (int j = 1; j <= kNj; ++j)
        for (int i = 1; i <= kNi; ++i)
            if (p.ix(i, j, 1) < 10) p.ix(i, j, 1) = 1000;
    for (int j = 5; j <= 7; ++j)
        for (int i = 4; i <= 9; ++i) p.ix(i, j, 1) = 1000;

    const SkyPixels counted(1, p);
    for (int j = 1; j <= kNj; ++j)
        for (int i = 1; i <= kNi; ++i) {
            const bool out = (i == 3 && j == 2) || (j == 4 && i >= 15) || (i == 7 && j == 9) || (j >= 5 && j <= 7 && i >= 4 && i <= 9);
            EXPECT_EQ(counted.counts(i, j, p.ix(i, j, 1)), !out) << i << "," << j;
        }
    // Another frame's pixels count by their values alone.
    const SkyPixels other(2, p);
    EXPECT_TRUE(other.counts(5, 6, 1000));

    // A mask smaller than the chip marks its own pixels only; a mask frame
    // that is no frame adds nothing.
    pic.nii(2) = 5;
    pic.njj(2) = 5;
    keep_nodata(p);
    keep_masked(p, 2);
    keep_masked(p, 0);
    const SkyPixels cut(1, p);
    EXPECT_FALSE(cut.counts(5, 5, 1000));
    EXPECT_TRUE(cut.counts(6, 5, 1000));
    EXPECT_TRUE(cut.counts(5, 6, 1000));

    // Outside the chip's rules every pixel with a value counts.
    p.chip_rules = false;
    const SkyPixels typed(1, p);
    EXPECT_TRUE(typed.counts(5, 5, 1000));
    EXPECT_FALSE(typed.counts(5, 5, INT_MIN));
}

}  // namespace
