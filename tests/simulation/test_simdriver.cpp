// The simulation driver in the process: frame 1 with its size, changed
// flag, keyword table and file name after a picture command, every other
// frame as it was, nothing changed by a list command, and the step times.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "common/frames.h"
#include "common/header.h"
#include "common/store.h"
#include "common/textfield.h"
#include "common/xovarm.h"
#include "simtest.h"
#include "simulation/simdriver.h"
#include "support/simdefaults.h"
#include "support/testsupport.h"

namespace {

using namespace xov;

constexpr int kNu = 300, kNv = 300, kKf = 6;

// A small geometry, the simulation parameters at their defaults and a
// pattern in every frame; all put back afterwards.
class SimDriver : public ::testing::Test {
protected:
    void SetUp() override {
        xovtest::reset_picture_records();
        buffsize.nu = kNu;
        buffsize.nv = kNv;
        xovtest::sim_defaults();
        p = pics(kKf);
        for (int f = 1; f <= kKf; ++f) {
            const std::span<std::int32_t> w = p.frame(f);
            for (std::size_t k = 0; k < w.size(); ++k) w[k] = pattern(f, k);
        }
        picc.fitsname(1) = "old.fits";
    }
    void TearDown() override {
        buffsize = keep_size;
        xovarm = keep_parm;
        xovtest::reset_picture_records();
    }
    static std::int32_t pattern(int f, std::size_t k) { return static_cast<std::int32_t>(f * 1000 + k % 997); }
    bool frame_kept(int f) const {
        const std::span<std::int32_t> w = p.frame(f);
        for (std::size_t k = 0; k < w.size(); ++k)
            if (w[k] != pattern(f, k)) return false;
        return true;
    }

    xovtest::InTempDir here;
    simtest::SeedSecond seed{11};
    buffsize_t keep_size = buffsize;
    xovarm_t keep_parm = xovarm;
    Pics p{};
};

const std::string kAnswers = "\n\n200 100\n0.3\n1.0\n300\nunit\n\n";

TEST_F(SimDriver, PictureCommandFillsFrameOneAndItsTables) {
    {
        xovtest::ConsoleCapture cap(kAnswers);
        EXPECT_TRUE(gendri(0, 2, p));
    }
    EXPECT_EQ(pic.nii(1), 200);
    EXPECT_EQ(pic.njj(1), 100);
    EXPECT_EQ(pic.nfl(6, 1), 1);
    EXPECT_FLOAT_EQ(fitspar.ccdgn(1), 3.5f);
    EXPECT_FLOAT_EQ(fitspar.exptime(1), 300.0f);
    EXPECT_FLOAT_EQ(fitspar.readnoise(1), 10.0f);
    EXPECT_FLOAT_EQ(fitspar.pixscale(1), 0.3f);
    ASSERT_EQ(fitspar.obsdate(1).size(), 20u);
    EXPECT_EQ(fitspar.obsdate(1)[3], ' ');  // "Mon Dec 14 16:16:49 "
    EXPECT_TRUE(trimr(picc.fitsname(1)).empty());
    // The picture's part of frame 1 holds sky near its level; the rest of
    // each row is left alone.
    long long sum = 0;
    for (int j = 1; j <= 100; ++j)
        for (int i = 1; i <= 200; ++i) sum += p.ix(i, j, 1);
    const double mean = static_cast<double>(sum) / 20000.0;
    EXPECT_GT(mean, 780.0);
    EXPECT_LT(mean, 1200.0);
    EXPECT_EQ(p.ix(201, 1, 1), pattern(1, 200));
    EXPECT_EQ(p.ix(1, 101, 1), pattern(1, 100 * kNu));
    for (int f = 2; f <= kKf; ++f) EXPECT_TRUE(frame_kept(f)) << f;

    const SimTimes& t = simtimes();
    EXPECT_GT(t.total, 0.0);
    EXPECT_GT(t.sky, 0.0);
    EXPECT_GT(t.blocks, 0.0);
    EXPECT_LE(t.blocks, t.total);
    EXPECT_LE(t.objects + t.sky + t.stars + t.galaxies + t.rays + t.frame + t.list, t.total);
}

TEST_F(SimDriver, ListCommandChangesNoFrame) {
    {
        xovtest::ConsoleCapture cap(kAnswers + "\n");
        EXPECT_TRUE(gendri(0, -2, p));
    }
    EXPECT_EQ(pic.nii(1), 0);
    EXPECT_EQ(pic.nfl(6, 1), 0);
    EXPECT_EQ(picc.fitsname(1), "old.fits");
    for (int f = 1; f <= kKf; ++f) EXPECT_TRUE(frame_kept(f)) << f;
    EXPECT_TRUE(here.dir().exists("unit.sim"));
}

TEST_F(SimDriver, EndOfInputLeavesFrameOneAsItWas) {
    {
        xovtest::ConsoleCapture cap("\n\n200 100\n0.3\n1.0\n");
        EXPECT_TRUE(gendri(0, 2, p));
    }
    EXPECT_EQ(pic.nii(1), 0);
    EXPECT_EQ(picc.fitsname(1), "old.fits");
    for (int f = 1; f <= kKf; ++f) EXPECT_TRUE(frame_kept(f)) << f;
    EXPECT_FALSE(here.dir().exists("unit.sim"));
}

}  // namespace
