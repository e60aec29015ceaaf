// The finding engines called with their setup given and no settings
// record set up: every mode of the finder finds the stars of a small made
// frame and asks nothing, the settings record stays as it was, the
// re-centring moves a listed pixel onto its star, and the match finds the
// shift of its reference stars from the start shift given.  The ring
// searches measure each candidate's ring with the sky weights of the
// setup.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/frames.h"
#include "common/objcat.h"
#include "common/refobj.h"
#include "common/store.h"
#include "common/transf.h"
#include "common/xovarm.h"
#include "objects/finder.h"
#include "objects/findsetup.h"
#include "objects/recenter.h"
#include "objects/refmatch.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

constexpr int kN = 120;

// A frame of sky 1000 with noise of sigma 10 and four stars of sigma 1.5.
const std::vector<std::pair<int, int>> kStars = {{30, 25}, {85, 30}, {40, 80}, {95, 95}};

// Every value the finder reads, given here: nothing comes from `xovarm`.
FindSetup given_setup() {
    FindSetup s;
    s.thresky = 5.0f;
    s.adusat = 60000.0f;
    s.iir = 11;
    s.ior = 15;
    s.rwd = 4.0f;
    s.conthres = 0.3333f;
    s.smsig = 3.0f;
    s.iobjdiam = 3;
    s.iobjsm = 1;
    s.imerad = 1;
    s.ipgdate = 1;
    s.ircon = 2;
    s.nsmooth = 3;
    s.chip_stats = true;  // the chip's sky and noise, as the pipeline knows them
    s.chip_sky = 1000.0f;
    s.chip_noise = 10.0f;
    s.name = "given";
    s.comment = "given setup";
    return s;
}

class FindSetupRuns : public ::testing::Test {
protected:
    xovtest::SavedRecords saved;  // the list store put back when the test ends
    xovtest::Picture pict{kN, kN, 3};
    Pics p = pict.p();
    xovtest::InTempDir here;

    void SetUp() override {
        // The list store's size: the lists are the runs' output.
        objcat.nposfil = 2;
        objcat.nobmax = kNobStore;
        pict.noise(1000.0, 10.0, -3);
        for (const auto& [x, y] : kStars) pict.star(x, y, 6000.0, 1.5);
        pict.fill(0, 3);  // a mask frame without bad pixels
    }
    static std::vector<std::pair<int, int>> listed() {
        std::vector<std::pair<int, int>> v;
        for (int k = 1; k <= objcat.nob(1); ++k) v.emplace_back(objcat.ijoi(k, 1), objcat.ijoj(k, 1));
        return v;
    }
    // Whether every star is listed once within a pixel, and nothing else.
    static void expect_stars(const std::vector<std::pair<int, int>>& got) {
        ASSERT_EQ(got.size(), kStars.size()) << ::testing::PrintToString(got);
        for (const auto& [x, y] : kStars) {
            int on = 0;
            for (const auto& [i, j] : got) on += std::abs(i - x) <= 1 && std::abs(j - y) <= 1;
            EXPECT_EQ(on, 1) << x << "," << y;
        }
    }
};

TEST_F(FindSetupRuns, EveryModeFindsTheStarsOfItsSetupAndAsksNothing) {
    struct Mode {
        const char* what;
        int mode;
        bool ring;
    };
    const std::vector<Mode> modes = {{"find", kFindLocal, false},      {"fins", kFindLocalBinned, false}, {"qfin", kFindQuick, false},
                                     {"the quick fit", kFindQuickFit, false}, {"afin", kFindRing, true},   {"afim", kFindRingMasked, true},
                                     {"sfin", kFindRingBinned, true}};
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.what);
        FindSetup s = given_setup();
        s.mask = 3;
        s.mask_given = true;
        objcat.nob(1) = 0;
        objcat.ilpos(1) = objcat.jlpos(1) = objcat.iupos(1) = objcat.jupos(1) = 0;
        ConsoleCapture cap("");  // a question would meet the end of input
        EXPECT_TRUE(find_objects(1, m.mode, s, p));
        EXPECT_EQ(cap.output().find("Enter"), std::string::npos) << cap.output();
        EXPECT_NE(cap.output().find(" Precomputed sky,sig used:  1000.0 10.0"), std::string::npos) << cap.output();
        expect_stars(listed());
        const bool quick = m.mode == kFindQuickFit;
        EXPECT_EQ(here.dir().exists("given.pos"), !quick);
        if (!quick) {
            EXPECT_EQ(xovtest::split_lines(here.dir().read("given.pos")).size(), kStars.size() + 3);
        }
        std::filesystem::remove(here.dir().file("given.pos"));
    }
}

TEST_F(FindSetupRuns, TheSaturatedPeakSearchKeepsItsLevelAndAddsTheCatalogueStarsGiven) {
    // Two stars saturated at 28500; the others stay below the level kept.
    for (const auto& [x, y] : {std::pair{60, 50}, std::pair{20, 100}}) pict.star(x, y, 200000.0, 1.5);
    for (int j = 1; j <= kN; ++j)
        for (int i = 1; i <= kN; ++i) pict.at(i, j) = std::min(pict.at(i, j), 28500);
    FindSetup s = given_setup();
    s.adusat = 29000.0f;
    s.thresky = -100.0f;
    s.keep_level = 28000.0f;
    s.add_catalogue = true;
    s.catalogue = {{100.2f, 60.4f}, {500.0f, 10.0f}};  // one on the picture, one off it
    s.catalogue_count = 2;
    ConsoleCapture cap("");
    EXPECT_TRUE(find_objects(1, kFindSaturated, s, p));
    EXPECT_EQ(listed(), (std::vector<std::pair<int, int>>{{60, 50}, {100, 60}, {20, 100}})) << cap.output();
    EXPECT_NE(cap.output().find("  ++  2 USNO/Tycho bright stars added, "), std::string::npos);
}

TEST_F(FindSetupRuns, TheSettingsRecordStaysAsItWas) {
    // A setup unlike the settings: a fixed threshold, a wide ring, a
    // diameter the search holds to 7.  The settings are not touched.
    const auto before = std::make_unique<xovarm_t>(xovarm);
    FindSetup s = given_setup();
    s.thresky = -100.0f;
    s.iir = 21;
    s.ior = 31;
    s.iobjdiam = 9;
    s.adusat = 57000.0f;
    ConsoleCapture cap("");
    EXPECT_TRUE(find_objects(1, kFindRing, s, p));
    EXPECT_EQ(std::memcmp(before.get(), &xovarm, sizeof(xovarm_t)), 0);
    EXPECT_GE(objcat.nob(1), 1);
}

TEST_F(FindSetupRuns, RecentringMovesEachEntryOntoItsStarWithTheValuesGiven) {
    objcat.nob(1) = 0;
    // Each star listed one pixel off its centre.
    for (const auto& [x, y] : kStars) {
        const int k = ++objcat.nob(1);
        objcat.ijoi(k, 1) = x + 1;
        objcat.ijoj(k, 1) = y;
        objcat.idob(k, 1) = 0;
    }
    ConsoleCapture cap("");
    EXPECT_TRUE(recentre(1, RecentreSetup{5.0f, 1, true, 60000.0f}, p));
    EXPECT_EQ(cap.output().find("Enter"), std::string::npos) << cap.output();
    EXPECT_EQ(cap.output().find("New Co-ord accptd"), std::string::npos);  // quiet
    EXPECT_EQ(listed(), kStars) << cap.output();
    for (int k = 1; k <= objcat.nob(1); ++k) EXPECT_EQ(objcat.idob(k, 1), 4);
}

TEST_F(FindSetupRuns, TheMatchFindsTheShiftFromTheStartGiven) {
    // The reference stars at the stars' places less (4, -3): frame 1 holds
    // them moved by (4, -3); the start shift given is (3, -2).
    const refobj_t saved_ref = refobj;
    const transf_t saved_transf = transf;
    refobj.nobref = static_cast<int>(kStars.size());
    for (int k = 1; k <= refobj.nobref; ++k) {
        refobj.refx(k) = static_cast<float>(kStars[static_cast<std::size_t>(k - 1)].first - 4);
        refobj.refy(k) = static_cast<float>(kStars[static_cast<std::size_t>(k - 1)].second + 3);
    }
    MatchSetup ms;
    ms.start_given = true;
    ms.is = 3;
    ms.js = -2;
    ms.chip = 5;
    ms.adusat = 60000.0f;
    int iret = 99;
    ConsoleCapture cap("");  // the start shift is not asked
    EXPECT_TRUE(simposmat(1, 11, iret, 0, 0, ms, p));
    EXPECT_EQ(iret, kMatchGood) << cap.output();
    EXPECT_NEAR(transf.dxmean, 4.0f, 0.3f);
    EXPECT_NEAR(transf.dymean, -3.0f, 0.3f);
    refobj = saved_ref;
    transf = saved_transf;
}

}  // namespace
