// The repair pass for chips whose world coordinates failed the match: the
// per-filter averages, the rounded start of the repeated match, and the
// parameters given back on every way out.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/pipeparm.h"
#include "common/xovarm.h"
#include "pipeline/pipefiles.h"
#include "pipeline/pipeobjf.h"
#include "pipeline/rephot.h"
#include "support/fitsfixture.h"
#include "support/mosaicfixture.h"
#include "support/picture.h"
#include "support/pipestart.h"
#include "support/records.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

class Rephot : public ::testing::Test {
protected:
    void SetUp() override { xovtest::pipe_stage_start(); }
    // Filter f's chip m: status and world-coordinate estimate.
    static void chip(int f, int m, int st, float x, float y) {
        matchinfo.imatch(f, m) = st;
        matchinfo.xchshift(f, m) = x;
        matchinfo.ychshift(f, m) = y;
    }
    static bool has(const std::vector<std::string>& lines, const std::string& text) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }

    // A pointing in filters g and r, r shifted by (6, -4).
    static xovtest::Mosaic shifted_pair() {
        xovtest::Mosaic m;
        m.filters = {xovtest::MosaicFilter{}, xovtest::MosaicFilter{}};
        m.filters[1].name = "r";
        m.filters[1].dx = 6.0;
        m.filters[1].dy = -4.0;
        return m;
    }

    xovtest::SavedRecords saved;
    xovtest::SavedPipeRecords pipe_saved;
};

TEST_F(Rephot, Averages) {
    filinfo.nfilt = 4;
    // Filter 2: chips 1, 3 and 5 good (12, 13, 12.2 / -7, -8, -7.5), 2
    // failed, 4 to be checked; filter 3: only chips to be checked and an
    // empty one; filter 4 all good.  Chips 6 on lie outside the range.
    chip(2, 1, 1, 12.0f, -7.0f);
    chip(2, 2, -1, 80.0f, 50.0f);
    chip(2, 3, 1, 13.0f, -8.0f);
    chip(2, 4, 0, 30.0f, 30.0f);
    chip(2, 5, 1, 12.2f, -7.5f);
    chip(2, 6, -1, 0.0f, 0.0f);
    for (int m = 1; m <= 5; ++m) chip(3, m, m == 2 ? -2 : 0, 5.0f, 5.0f);
    for (int m = 1; m <= 5; ++m) chip(4, m, 1, -3.0f, 4.0f);
    AvShifts av;
    av.avx(1) = 55.0f;  // the reference filter's slot is left
    int ifix = -7;
    ConsoleCapture cap("");
    avshifts(av, 1, 5, ifix);
    const auto lines = cap.lines();
    EXPECT_EQ(ifix, 1);
    EXPECT_FLOAT_EQ(av.avx(1), 55.0f);
    EXPECT_EQ(av.nav(2), 3);
    EXPECT_NEAR(av.avx(2), 12.4f, 1e-5f);
    EXPECT_NEAR(av.avy(2), -7.5f, 1e-5f);
    EXPECT_EQ(av.nav(3), 0);
    EXPECT_FLOAT_EQ(av.avx(3), 999.9f);
    EXPECT_FLOAT_EQ(av.avy(3), 999.9f);
    EXPECT_EQ(av.nav(4), 5);
    EXPECT_FLOAT_EQ(av.avx(4), -3.0f);
    EXPECT_FLOAT_EQ(av.avy(4), 4.0f);
    EXPECT_EQ(lines, std::vector<std::string>{"  **** no data for computing aver shifts 3"});

    // Without failed chips the flag stays clear; filter 3's empty chip
    // alone sets it.
    chip(2, 2, 1, 12.0f, -7.0f);
    avshifts(av, 1, 5, ifix);
    EXPECT_EQ(ifix, 1);
    chip(3, 2, 0, 5.0f, 5.0f);
    avshifts(av, 1, 5, ifix);
    EXPECT_EQ(ifix, 0);
}

// On a pointing whose second filter is shifted by (6, -4): the repeated
// match starts from the rounded averages, halves away from zero; iastrom
// and the stage parameters come back on every way out.
TEST_F(Rephot, RepairOfOneChip) {
    xovtest::InTempDir here;
    xovtest::Mosaic m = shifted_pair();
    m.nchips = 2;
    m.ni = m.nj = 400;
    m.zero_filter_chips = {{1, 2}};
    xovtest::add_star_grid(m, 4, 4, 80.0, 80.0);
    ASSERT_EQ(xovtest::write_mosaic(here.dir().path().string(), m), 0);
    xovtest::Picture pc(420, 420, 5);
    const std::string line = "D3_g D3_r";
    const PipeLine iw = splitpipeline(line), none = splitpipeline("");
    filinfo.nfilt = 2;
    {
        ConsoleCapture cap("");
        pipeobjf(1, 0, line, "", -1, iw, none, pc.p(), "1");
    }
    ASSERT_TRUE(here.dir().exists("D3^1.pos"));

    struct Case {
        float avx, avy;
        const char* chip;
        std::string start;  // the start line; empty: the repair ends before
        bool measured;
    };
    const std::vector<Case> cases = {
        {12.4f, -7.5f, "1", "  ### shifts estimated from average:    12   -8", true},
        {5.5f, -3.5f, "1", "  ### shifts estimated from average:     6   -4", true},
        {-250.0f, 300.0f, "1", "  ### shifts estimated from average:  -250  300", false},
        {6.0f, -4.0f, "2", "", false},  // the reference chip is empty
        {6.0f, -4.0f, "x", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start + c.chip);
        std::filesystem::remove(here.dir().file("D3^1r.phm"));
        AvShifts av;
        av.avx(2) = c.avx;
        av.avy(2) = c.avy;
        av.nav(2) = 2;  // matched on two chips
        xovarm.iastrom = 3;
        xovarm.iir = 11;
        xovarm.thresky = 5.0f;
        pipeparm.jchip = 1;
        matchinfo.imatch(2, 1) = -1;
        ConsoleCapture cap("");
        fixphotpipe(av, 2, line, "", -1, pc.p(), iw, none, c.chip);
        const auto lines = cap.lines();
        EXPECT_EQ(xovarm.iastrom, 3);
        EXPECT_EQ(xovarm.iir, 11);
        EXPECT_EQ(xovarm.thresky, 5.0f);
        if (!c.start.empty()) {
            EXPECT_TRUE(has(lines, c.start)) << cap.output();
        }
        EXPECT_EQ(has(lines, "running xovhot D3^1r"), c.measured) << cap.output();
        EXPECT_EQ(here.dir().exists("D3^1r.phm"), c.measured);
        if (std::string(c.chip) == "1") {
            EXPECT_EQ(matchinfo.imatch(2, 1) >= 0, c.measured);
            EXPECT_EQ(has(lines, "   ***** STILL matching problem for Chip  1 filter  2 give up!!"), !c.measured);
        }
        for (const auto& l : lines) EXPECT_EQ(l.find("Enter"), std::string::npos) << l;
    }
}

// The repair with mask files, which carry no world coordinates: the
// reference filter measured again writes its astrometry file, a repaired
// other filter none.
TEST_F(Rephot, MaskFilesKeepWorldCoordinates) {
    xovtest::InTempDir here;
    xovtest::Mosaic m = shifted_pair();
    m.nchips = 1;
    m.ni = m.nj = 400;
    xovtest::add_star_grid(m, 4, 4, 80.0, 80.0);
    ASSERT_EQ(xovtest::write_mosaic(here.dir().path().string(), m), 0);
    for (const char* f : {"mk_g.fits", "mk_r.fits"}) ASSERT_EQ(xovtest::write_block_mask(here.dir().file(f)), 0);
    xovtest::Picture pc(420, 420, 5);
    const std::string line = "D3_g D3_r", maskline = "mk_g mk_r";
    const PipeLine iw = splitpipeline(line), mw = splitpipeline(maskline), none = splitpipeline("");
    filinfo.nfilt = 2;
    {
        ConsoleCapture cap("");
        pipeobjf(1, 0, line, "", -1, iw, none, pc.p(), "1");
    }
    ASSERT_TRUE(here.dir().exists("D3^1.pos"));
    for (int f : {2, 1}) {
        SCOPED_TRACE(f);
        AvShifts av;
        av.avx(2) = 6.0f;
        av.avy(2) = -4.0f;
        xovarm.iastrom = 0;
        pipeparm.jchip = 1;
        matchinfo.imatch(f, 1) = -1;
        ConsoleCapture cap("");
        fixphotpipe(av, f, line, maskline, 2, pc.p(), iw, mw, "1");
        const auto lines = cap.lines();
        EXPECT_TRUE(has(lines, "  ###  reading mask: " + std::string(f == 1 ? "mk_g" : "mk_r"))) << cap.output();
        EXPECT_EQ(xovarm.iastrom, 0);
    }
    for (const char* f : {"D3^1g.phm", "D3^1r.phm", "D3^1g.asm"}) EXPECT_TRUE(here.dir().exists(f)) << f;
    EXPECT_FALSE(here.dir().exists("D3^1r.asm"));
}

}  // namespace
