// One finder, two callers: "afim" answered as a user answers it and the
// pipeline's final search with the setup the pipeline builds from its own
// records, on the same frame with the same values, give the same list and
// the same position file; the pipeline's setup carries the chip's
// statistics, and the match's setup the pipeline's start shift and chip.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "common/frames.h"
#include "common/objcat.h"
#include "common/pipeparm.h"
#include "common/store.h"
#include "common/xovarm.h"
#include "objects/finder.h"
#include "objects/finder_cmd.h"
#include "pipeline/pipefind.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

class PipeFind : public ::testing::Test {
protected:
    xovtest::SavedRecords saved;
    xovtest::SavedPipeRecords saved_pipe;
    static constexpr int kNi = 320, kNj = 90;  // wide enough for the row sky
    xovtest::Picture pict{kNi, kNj, 3};
    Pics p = pict.p();
    xovtest::InTempDir here;

    void SetUp() override {
        objcat.nposfil = 2;
        objcat.nobmax = kNobStore;
        xovarm.thresky = 5.0f;
        xovarm.adusat = 60000.0f;
        xovarm.iir = 11;
        xovarm.ior = 15;
        xovarm.rwd = 4.0f;
        xovarm.conthres = 0.3333f;
        xovarm.smsig = 3.0f;
        xovarm.iobjdiam = 3;
        xovarm.iobjsm = 1;
        xovarm.imerad = 1;
        xovarm.ipgdate = 1;
        xovarm.napcen = 5;
        xovarm.itercen = 15;
        xovarm.ict = 1;
        xovarm.censtep = 0.005f;
        xovarm.skcmed = 2.0f;
        xovarm.skcmean = 1.0f;
        pipeparm.nsmthlenp = 3;
        imagestats.ich_id = 0;  // no chip statistics: both measure the sky
        pict.noise(1000.0, 12.0, -41);
        // Stars from faint to bright, two of them close together.
        const std::vector<std::pair<double, double>> at = {{40, 20}, {90, 60}, {150, 30}, {153, 33}, {220, 70}, {280, 25}};
        for (std::size_t k = 0; k < at.size(); ++k) pict.star(at[k].first, at[k].second, 300.0 + 900.0 * static_cast<double>(k), 1.6);
        pict.fill(0, 3);
    }
    static std::vector<std::pair<int, int>> listed() {
        std::vector<std::pair<int, int>> v;
        for (int k = 1; k <= objcat.nob(1); ++k) v.emplace_back(objcat.ijoi(k, 1), objcat.ijoj(k, 1));
        return v;
    }
    // A .pos file's lines without its first (the count and the comment
    // that names the file).
    std::vector<std::string> body(const std::string& file) const {
        std::vector<std::string> l = xovtest::split_lines(here.dir().read(file));
        if (!l.empty()) l.erase(l.begin());
        return l;
    }
};

TEST_F(PipeFind, TheCommandAndThePipelineGiveTheSameList) {
    // "afim": no mask frame, the check's diameter 2 and box 3, no ghosts.
    {
        ConsoleCapture cap("0\n2\n3\n0\n");
        int nfr = 1;
        EXPECT_TRUE(finobd(nfr, "cmd", "same values", 0.0f, kFindRingMasked, p));
    }
    const std::vector<std::pair<int, int>> command = listed();
    ASSERT_GE(command.size(), 4u);
    objcat.nob(1) = 0;
    // The pipeline's final search: its setup from its records, its mask
    // frame given.
    FindSetup s = pipe_find_setup();
    s.mask = 0;
    s.mask_given = true;
    s.name = "pipe";
    s.comment = "same values";
    std::string out;
    {
        ConsoleCapture cap("");
        EXPECT_TRUE(find_objects(1, kFindRingMasked, s, p));
        out = cap.output();
    }
    EXPECT_EQ(out.find("Enter"), std::string::npos) << out;
    EXPECT_EQ(listed(), command);
    EXPECT_EQ(body("pipe.pos"), body("cmd.pos"));
    // The settings are the user's still.
    EXPECT_EQ(xovarm.thresky, 5.0f);
    EXPECT_EQ(xovarm.adusat, 60000.0f);
    EXPECT_EQ(xovarm.ior, 15);
}

TEST_F(PipeFind, ThePipelinesSetupsCarryItsRecords) {
    xovarm.adusat = 29000.0f;       // the user's level
    piperun.chipsat = 57000.0f;  // the chip's level as a stage holds it
    imagestats.ich_id = 4;
    imagestats.imstatspar(4) = 1;
    imagestats.ch_sky(4) = 812.5f;
    imagestats.ch_rms(4) = 9.5f;
    pipeparm.nsmthlenp = 5;
    const FindSetup s = pipe_find_setup();
    EXPECT_TRUE(s.quiet);
    EXPECT_TRUE(s.chip_stats);
    EXPECT_EQ(s.chip_sky, 812.5f);
    EXPECT_EQ(s.chip_noise, 9.5f);
    EXPECT_EQ(s.nsmooth, 5);
    EXPECT_EQ(s.adusat, 57000.0f);
    EXPECT_EQ(s.thresky, 5.0f);
    // A chip without statistics: the sky is measured.
    imagestats.imstatspar(4) = 0;
    EXPECT_FALSE(pipe_find_setup().chip_stats);

    piperun.iinitpipe = 12;
    piperun.jinitpipe = -7;
    pipeparm.jchip = 4;
    const MatchSetup m = pipe_match_setup();
    EXPECT_TRUE(m.start_given);
    EXPECT_EQ(m.is, 12);
    EXPECT_EQ(m.js, -7);
    EXPECT_EQ(m.chip, 4);
    EXPECT_EQ(m.adusat, 57000.0f);
}

}  // namespace
