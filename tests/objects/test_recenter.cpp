// Re-centring of position lists (ccenter, "acen") and of one object
// (rcentr), on noise-free Gaussian stars on a flat sky.
//
// Objects within half a pixel stay; 1.3 pixels off they move to the
// nearest pixel with code + 4; a start pixel above 0.4 of the saturation
// level lets a star move 3 pixels where a faint one stops at the limit; a
// first-pass centre 5 pixels off steps a pixel at a time and ends
// non-converging; an object without net counts keeps its place; a corner
// object searches its 3 neighbours; the questions (diameter, shift) and
// their refusals; the pipeline run asking nothing; two runs taking a code
// from 0 to 8; and a list of 60,000 objects re-centred whole and saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/apert.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/pipeparm.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "numeric/aperture.h"
#include "objects/liststore.h"
#include "objects/recenter.h"
#include "objects/recenter_cmd.h"
#include "support/lists.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::get_list;
using xovtest::in_order;
using xovtest::Obj;
using xovtest::Objs;
using xovtest::set_list;

const std::string kDiamQ = "    default=photometry centroid diameter (NAPCEN=  5): ";
const std::string kShiftQ = "   (default=1 pix, recommended for FWHM<3 pix): ";
const std::string kMaxShift = "   **** Maximum shift allowed  = 3 ***";

class Recentre : public ::testing::Test {
protected:
    xovtest::SavedRecords saved;  // put back when the test ends
    static constexpr int kN = 100;
    xovtest::Picture pict{kN, kN, 4};  // list 3 names a frame, not a list
    Pics p = pict.p();
    xovtest::InTempDir here;

    void SetUp() override {
        objcat.nposfil = 2;
        objcat.nobmax = kNobStore;
        objcat.pcomment(1) = "a list to centre";
        objcat.ireadsaoreg = 1;
        xovarm.napcen = 5;
        xovarm.itercen = 15;
        xovarm.censtep = 0.005f;
        xovarm.ict = 1;
        xovarm.skcmed = 2.0f;
        xovarm.skcmean = 1.0f;
        xovarm.adusat = 30000.0f;
        xovarm.ibell = 0;
        pipeparm.itqspipe = 0;
        pict.fill(1000);
    }

    // "acen" on list 1 with the answers given (the save's name and comment
    // included); the lines printed.
    std::vector<std::string> acen(const std::string& input) {
        ConsoleCapture cap(input);
        ccenter(1, 1, p);
        return cap.lines();
    }
};

TEST_F(Recentre, ObjectsMoveToThePixelOfTheirLightCentre) {
    pict.star(20.4, 20.4, 5000.0, 1.5);   // 0.4 off: stays
    pict.star(51.3, 20.0, 5000.0, 1.5);   // 1.3 off: one pixel
    pict.star(83.0, 50.0, 20000.0, 1.5);  // 3 off, brighter than 0.4 adusat: 3 pixels
    pict.star(23.0, 80.0, 5000.0, 1.5);   // 3 off, faint: held by the limit
    // (60, 80): flat sky, no net counts.
    set_list(1, {{20, 20, 0}, {50, 20, 1}, {80, 50, 3}, {20, 80, -1}, {60, 80, 0}});
    const auto out = acen("5\n1\nrecent\n\n");
    // The faint star gets as far as the limit allows, its last start
    // within it.
    const Objs want = {{20, 20, 0}, {51, 20, 5}, {83, 50, 7}, {21, 80, 3}, {60, 80, 0}};
    EXPECT_EQ(get_list(1), want);
    EXPECT_TRUE(in_order(out, {" a list to centre" + std::string(44, ' '), "  Enter aperture diameter for centroiding,", kDiamQ + "  cdiam  5.0",
                               " .... Estimate #  1  :    20.2236   20.2236", "  List: Objs with centroid >3 pix from integer pos",
                               "   --- Total of  2  objects with >2.0pix",
                               "  Iterative re-centroiding: Enter maximum convergent shift acceptable,",
                               kShiftQ + " OBJ#    2    50   20    50.99  20.00     0.99   0.00 -11.672  1   4435",
                               " ITN# 1    51   20     51.25    20.00      0.25   -0.00  -11.846   5901",
                               "/New Co-ord accptd/ Obj#   2 Old   50   20   4435  New: j= 1    51   20",
                               " ITN# 2    83   50     83.00    50.00     -0.00    0.00  -13.361  21000",
                               "/New Co-ord accptd/ Obj#   3 Old   80   50   3707  New: j= 2    83   50",
                               " ITN# 2    23   80     23.00    80.00      0.00    0.00  -11.855   6000",
                               " -- delta position larger than limit --", "   ----Going around the original position---",
                               " ITN#12    19   79     21.67    79.67      2.67    0.67   -9.642   1114",
                               " ITN#19    21   81     22.51    80.26      1.51   -0.74  -11.282   2646",
                               "  ....Rechecking the central 8 pixels..", "   --- Previous best iterative position accepted ",
                               "/New Co-ord accptd/ Obj#   4 Old   20   80   1677  New: j= 1    21   80", "", "  DONE!!  "}));
    // Saved at the end, codes and all.
    const auto file = xovtest::split_lines(here.dir().read("recent.pos"));
    ASSERT_EQ(file.size(), 3 + want.size());
    for (std::size_t k = 0; k < want.size(); ++k) {
        SCOPED_TRACE(k);
        const std::string& l = file[3 + k];
        EXPECT_EQ((Obj{std::stoi(l.substr(1, 6)), std::stoi(l.substr(7, 6)), std::stoi(l.substr(14, 4))}), want[k]);
    }

    // The 0.4 pixel object again, without net counts elsewhere: a run
    // with nothing to move prints no object lines.
    set_list(1, {{20, 20, 0}, {60, 80, 0}});
    const auto quiet = acen("5\n1\nn\n");
    EXPECT_EQ(get_list(1), (Objs{{20, 20, 0}, {60, 80, 0}}));
    EXPECT_EQ(std::count_if(quiet.begin(), quiet.end(), [](const std::string& l) { return l.find("OBJ#") != std::string::npos; }), 0);
}

TEST_F(Recentre, AFarCentreStepsAPixelAtATimeAndEndsNonConverging) {
    pict.star(55.0, 60.0, 5000.0, 2.0);
    set_list(1, {{50, 60, 0}});
    // A wide centroid sees the star from the listed pixel.
    const auto out = acen("15\n1\nn\n");
    EXPECT_EQ(get_list(1), (Objs{{50, 60, 0}}));
    const std::string far = " ++DELTA POS TOO LARGE, NEXT POSITION EST++";
    EXPECT_TRUE(in_order(out, {"-    1-    50   60    55.00  60.00      5.00  -0.00    0", "   --- Total of  1  objects with >2.0pix",
                               kShiftQ + " OBJ#    1    50   60    55.00  60.00     5.00  -0.00 -12.592  0   1220", far,
                               " ITN# 1    51   60     55.00    60.00      4.00    0.00  -12.685   1677", far,
                               " ITN# 2    52   60     55.00    60.00      3.00    0.00  -12.726   2623",
                               " ITN# 3    53   60     55.00    60.00      2.00   -0.00  -12.742   4033",
                               // the next start, 55, lies 5 pixels out
                               " ****NON-CONVERGING****", "   ----Going around the original position---",
                               "  ....Rechecking the central 8 pixels..", "   --- NO CHANGE MADE ---"}));
    EXPECT_EQ(std::count_if(out.begin(), out.end(), [](const std::string& l) { return l.starts_with(" ITN#"); }), 3 + 8);
}

TEST_F(Recentre, TwoRunsCanRaiseACodeFrom0To8) {
    // Two pixels off with a limit of 1: the first run takes the best of
    // the inner 8 pixels, the second the star's own pixel.
    pict.star(62.0, 40.0, 5000.0, 1.5);
    set_list(1, {{60, 40, 0}});
    auto out = acen("5\n1\nn\n");
    EXPECT_EQ(get_list(1), (Objs{{61, 40, 4}}));
    EXPECT_TRUE(in_order(out, {" -- delta position larger than limit --", "  ....Rechecking the central 8 pixels..", " 18 0.6224631 -11.74836",
                               "  ///Best Co-ord from inner 8 pixels accepted",
                               "/New Co-ord accptd/ Obj#   1 Old   60   40   3056  New: j=18    61   40"}));
    out = acen("5\n1\nn\n");
    EXPECT_EQ(get_list(1), (Objs{{62, 40, 8}}));
}

TEST_F(Recentre, QuestionsAskAgainAndGivenValuesAskNothing) {
    pict.star(23.0, 80.0, 5000.0, 1.5);
    set_list(1, {{20, 80, 0}});
    const std::string diam = "  Enter aperture diameter for centroiding,";
    const std::string shift = "  Iterative re-centroiding: Enter maximum convergent shift acceptable,";
    // Diameters 0 and -2, shifts -1 and 4 are asked again.
    auto out = acen("0\n-2\n5\n-1\n4\n1\nn\n");
    EXPECT_TRUE(in_order(out, {diam, kDiamQ + std::string(kInputError), diam, kDiamQ + std::string(kInputError), diam, kDiamQ + "  cdiam  5.0",
                               shift, kShiftQ + std::string(kInputError), shift, kShiftQ + kMaxShift, shift,
                               kShiftQ + " OBJ#    1    20   80    22.17  80.00     2.17   0.00 -10.769  0   1677"}));
    EXPECT_EQ(get_list(1), (Objs{{21, 80, 4}}));

    // End of input at either question changes nothing.
    for (const char* input : {"", "5\n"}) {
        set_list(1, {{20, 80, 0}});
        acen(input);
        EXPECT_EQ(get_list(1), (Objs{{20, 80, 0}}));
    }

    // The diameter and shift given (the pipeline's), above 3 held to 3
    // after one message; no questions, no object lines.
    set_list(1, {{20, 80, 0}});
    ConsoleCapture cap("");
    recentre(1, RecentreSetup{5.0f, 5, true, 30000.0f, 15, CentroidRules{1, 0.005f, 2.0f, 1.0f}}, p);
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{" a list to centre" + std::string(44, ' '), "  cdiam  5.0",
                                                     " .... Estimate #  1  :    21.3434   80.0000", "   --- Total of  1  objects with >2.0pix",
                                                     kMaxShift, "   +++ Interative centroiding done +++"}));
    EXPECT_EQ(get_list(1), (Objs{{23, 80, 4}}));
}

TEST_F(Recentre, RefusedLists) {
    set_list(1, {{20, 80, 0}});
    struct Case {
        int list;
        void (*setup)();
        const char* message;
    };
    for (const Case& c : {Case{3, [] {}, "   ***Position file number must be <=  2"}, Case{1, [] { pic.nii(1) = 0; }, "     ***** FRAME 1 NOT LOADED ******"}}) {
        SCOPED_TRACE(c.message);
        c.setup();
        ConsoleCapture cap("");
        ccenter(c.list, 1, p);
        EXPECT_EQ(cap.lines(), std::vector<std::string>{c.message});
        EXPECT_EQ(get_list(1), (Objs{{20, 80, 0}}));
    }
}

TEST_F(Recentre, OneObjectAtTheCornerSearchesItsThreeNeighbours) {
    pict.star(2.0, 2.0, 5000.0, 1.5);
    apset(apert, 5.0f, 31, 0);
    // The iteration's values: the saturation 30000, 15 iterations, the
    // centring's rules ict 1, censtep 0.005, the ring sky 2 x median - mean.
    const RecentreSetup given{5.0f, 1, false, 30000.0f, 15, CentroidRules{1, 0.005f, 2.0f, 1.0f}};
    // The magnitude given is brighter than any start can measure.
    int i0 = 1, j0 = 1, id = 0;
    std::vector<std::string> out;
    {
        ConsoleCapture cap("");
        rcentr(7, i0, j0, 1.8f, 1.8f, -20.0f, id, 1, 1, given, p);
        out = cap.lines();
    }
    EXPECT_EQ((Obj{i0, j0, id}), (Obj{2, 2, 4}));
    EXPECT_EQ(out, (std::vector<std::string>{
                       " OBJ#    7    1   1     1.80   1.80     0.80   0.80 -20.000  0   4206",
                       " ITN# 1     2    2      2.26     2.26      0.26    0.26  -11.622   6000",
                       "  -- unacceptable decrease in mag --",
                       "   ----Going around the original position---",
                       " ITN#16     1    2      2.20     2.26      1.20    0.26  -11.436   5004",
                       " ITN#18     2    1      2.26     2.20      0.26    1.20  -11.436   5004",
                       " ITN#19     2    2      2.26     2.26      0.26    0.26  -11.622   6000",
                       "  ....Rechecking the central 8 pixels..",
                       "  TURN 1 0",
                       "  TURN 2 0",
                       "  TURN 3 0",
                       "   --- Previous best iterative position accepted ",
                       "  ///// New Co-ordinates accepted /////",
                       " OBJ#   7 OLD    1    1    4206  SAVED NEW J= 1     2    2",
                   }));

    // Silent with ipar 0; within half a pixel nothing is measured.
    i0 = 1, j0 = 1, id = 0;
    ConsoleCapture cap("");
    rcentr(7, i0, j0, 1.8f, 1.8f, -20.0f, id, 0, 1, given, p);
    rcentr(8, i0, j0, 2.4f, 1.6f, -20.0f, id, 1, 1, given, p);
    EXPECT_EQ(cap.output(), "");
    EXPECT_EQ((Obj{i0, j0, id}), (Obj{2, 2, 4}));
}

TEST_F(Recentre, ALongListIsRecentredWholeAndSaved) {
    // 60,000 entries over a patch of flat sky, the last one 1.3 pixels off
    // a star.
    pict.star(81.3, 80.0, 5000.0, 1.5);
    Objs list;
    for (int k = 0; k < 59'999; ++k) list.push_back({2 + k % 50, 2 + (k / 50) % 50, 0});
    std::stable_sort(list.begin(), list.end(), [](const Obj& a, const Obj& b) { return a.j < b.j; });
    list.push_back({80, 80, 0});
    set_list(1, list);
    acen("5\n1\nlong\n\n");
    list.back() = {81, 80, 4};
    EXPECT_EQ(get_list(1), list);
    const auto file = xovtest::split_lines(here.dir().read("long.pos"));
    ASSERT_EQ(file.size(), 3u + 60'000u);
    EXPECT_EQ(file.back().substr(0, 18), " " + fmt::I(81, 6) + fmt::I(80, 6) + " " + fmt::I(4, 4));
}

}  // namespace
