// Header-fix files from shapes drawn in SAOimage ("fhdr", "hfhd") and the
// classification editing of the C2 plot ("ppc2").
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/apert.h"
#include "common/devices.h"
#include "common/frames.h"
#include "common/objcat.h"
#include "common/textfield.h"
#include "common/xovarm.h"
#include "display/hdrfix.h"
#include "display/pc2plot.h"
#include "display/phmoverlay.h"
#include "display/plotfixture.h"
#include "display/viewerfixture.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::file_lines;
using xovtest::ViewerRecords;

// Fixture for fixhdr: three catalogue objects at known pixels, a record directory the region file
// is written into, and helpers that run fixhdr on frame 1 with typed input and read the fix file
// back as lines.
class RegionFix : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected fix lines in the tests below rest on these two settings as well as on the
        // three positions, so changing either changes those lines.
        apert.iapmin = 3;
        xovarm.ideld = 2;
        objcat.nob(1) = 3;
        // Object k gets the pixel in row k - 1; a region coordinate is shown half a pixel up, so
        // CIRCLE(99.5,199.5) lands on object 1 at (100, 200).
        const int ij[3][2] = {{100, 200}, {150, 250}, {300, 310}};
        for (int k = 1; k <= 3; ++k) {
            objcat.ijoi(k, 1) = ij[k - 1][0];
            objcat.ijoj(k, 1) = ij[k - 1][1];
        }
    }
    // Returns all console output; ipar 1 asks for the current form of the fix file and -1 for the
    // old form.
    std::string run(int ipar, const std::string& input = "") {
        ConsoleCapture cap(input);
        fixhdr(1, ipar);
        return cap.output();
    }
    // Reads from the same record directory fixhdr writes into, hdr.fix unless another name is
    // given.
    std::vector<std::string> fix(const std::string& name = "hdr.fix") const { return file_lines(rec.dir(), name); }
    ViewerRecords rec;
};

// Shapes at 500 and 600 lie far from all three objects, so they must be reported and left out; the
// others sit on one of the objects.
const std::string kRegion =
    "# Region file format: SAOimage\n"
    "# filename: fld.fits\n"
    " CIRCLE(99.5,199.5,4.05)\n"
    " BOX(149.5,249.5,5,5)\n"
    "#-ARROW(299.5,309.5,30,0)\n"
    "# ARROW(99.5,199.5,30,0)\n"
    " POINT(149.5,249.5)\n"
    "# TEXT(99.5,199.5,\"a\")\n"
    " CIRCLE(500,500,3)\n"
    " ELLIPSE(299.5,309.5,3,2,0)\n"
    " CIRCLE(600,600,3)\n";

// The region file's first "#" line becomes the fix file's header, padded with blanks, followed by
// one line per matched shape.
TEST_F(RegionFix, CurrentForm) {
    rec.dir().write("saoimage1.reg", kRegion);
    const std::string out = run(1);
    EXPECT_EQ(fix(), (std::vector<std::string>{"# hdr fix file for # Region file format: SAOimage          ",
                                               "    1 1     3", "    2 3     4", "    3 3   ", "    1 1   ", "    2 0   "}));
    // The file is said to be saved once it is there.
    const auto lines = xovtest::split_lines(out);
    EXPECT_EQ(lines.back(), "  .. hdr fix file is saved as: hdr.fix           ");
    // A single bell, printed before the two not-entered reports, not one per unmatched shape.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 1);
    EXPECT_TRUE(xovtest::in_order(lines, {" \a", " +++ position:   500.5  500.5 -- no obj found, not entered",
                                          " +++ position:   600.5  600.5 -- no obj found, not entered"}));
}

// On a full disk the file is refused with the line that names it and the
// cause, and never said to be saved.
TEST_F(RegionFix, AFullDiskSaysSoAndNothingIsSaved) {
    rec.dir().write("saoimage1.reg", kRegion);
    // Makes the write fail with errno 28, which the code must report as disk full; it is unset
    // straight after so no later test inherits the failure.
    setenv("XOV_TEST_WRITE_ERRNO", "28", 1);
    const std::string out = run(1);
    unsetenv("XOV_TEST_WRITE_ERRNO");
    EXPECT_EQ(out.find("saved"), std::string::npos) << out;
    EXPECT_NE(out.find(" *** cannot write hdr.fix: disk full, NO file written ***"), std::string::npos) << out;
    // Neither a partial nor an empty hdr.fix may be left behind.
    EXPECT_FALSE(rec.dir().exists("hdr.fix"));
}

// In the old form the entry "2 1 3 4" reads back as object 2, class 3, aperture 4, and fix_form
// must tell the form from the lines alone.
TEST_F(RegionFix, OldFormReadBack) {
    rec.dir().write("saoimage1.reg", " BOX(149.5,249.5,5,5)\n#-ARROW(299.5,309.5,30,0)\n POINT(149.5,249.5)\n");
    const std::string out = run(-1);
    EXPECT_NE(out.find("  ... old .hdr format (use fhdr for new format)"), std::string::npos);
    // No "#" lines: no header line, the first shape is the first entry.
    const auto lines = fix();
    EXPECT_EQ(lines, (std::vector<std::string>{"    2 1 3   4", "    3 1 3 ", "    2 1 0 "}));
    const FixEntry e = fix_entry(lines[0], fix_form(lines));
    EXPECT_EQ(e.obj, 2);
    EXPECT_EQ(e.cls, 3);
    EXPECT_EQ(e.ap, 4);
}

// An existing hdr.fix is moved to hdr.fix.B before the new one is written; with a section number
// of 2 the file is named hdr.fix.2 instead.
TEST_F(RegionFix, OldFileMovedAsideAndSectionName) {
    rec.dir().write("saoimage1.reg", " CIRCLE(99.5,199.5,4.05)\n");
    rec.dir().write("hdr.fix", "mine\n");
    run(1);
    EXPECT_EQ(fix("hdr.fix.B"), (std::vector<std::string>{"mine"}));
    EXPECT_EQ(fix(), (std::vector<std::string>{"    1 1     3"}));
    pic.nsct(1) = 2;
    run(1);
    EXPECT_EQ(fix("hdr.fix.2"), (std::vector<std::string>{"    1 1     3"}));
}

// An empty record directory gives no region file; no objects give no file at all; a line that is
// not a shape stops reading but keeps the entries before it.
TEST_F(RegionFix, Refusals) {
    EXPECT_EQ(run(1), "  *** no sao region file **\n");
    objcat.nob(1) = 0;
    rec.dir().write("saoimage1.reg", " CIRCLE(99.5,199.5,4.05)\n");
    EXPECT_EQ(run(1), "  ** no position file, can't create hdr,fix\n");
    objcat.nob(1) = 3;
    rec.dir().write("saoimage1.reg", " CIRCLE(99.5,199.5,4.05)\n global color=green\n BOX(149.5,249.5,5,5)\n");
    const std::string out = run(1);
    EXPECT_NE(out.find("  *** saoimage.reg file read format error ***\n ++:  global color=green"), std::string::npos);
    EXPECT_EQ(fix(), (std::vector<std::string>{"    1 1     3"}));
}

// The C2 plot's editing keys on four objects.
class Pc2Edit : public ::testing::Test {
protected:
    // The device is made an interactive window for pc2plot; saved was copied at construction,
    // before this runs, so TearDown restores the device of the previous test.
    void SetUp() override {
        plotdev.splot = padto("/xwin", 18);
        objcat.nob(1) = 4;
        for (int k = 1; k <= 4; ++k) {
            objcat.ijoi(k, 1) = 100 * k;
            objcat.ijoj(k, 1) = 10 * k;
        }
    }
    void TearDown() override { plotdev = saved; }
    // Cursor positions and keys come from the PlotDir list as "x y key" entries; typed answers
    // come from the console capture.
    void plot(C2Edits& e) {
        pc2plot(1, tmag, sumdel, err, iref, clsc, icl, padto("run.phm", 18), 0, e, Pics{nullptr, 0, 0, 0});
    }
    std::vector<float> tmag{-12.0f, -10.0f, -8.0f, -6.0f}, sumdel{-0.5f, 0.0f, 0.1f, -0.2f}, err{50.0f, 50.0f, 2.0f, 50.0f};
    // Object 2, at magnitude -10, is the reference star, and its class is 0.
    std::vector<int> icl{1, 0, 3, 4}, iref{2};
    std::vector<float> clsc{-0.175f, -0.075f, 0.1f};
    plotdev_t saved = plotdev;
    ViewerRecords rec;
};

TEST_F(Pc2Edit, KeysMakeChanges) {
    {
        // Three keys make changes: "3" on object 3 sets class 3 with aperture -99; "a" near object
        // 2 keeps its class and asks for an aperture, rejecting "zz" and taking 5; "2" on object 1
        // sets class 2. "x" at the origin finds no object.
        xovtest::PlotDir d({"-10 0 S", "-8 0.1 3", "-10.01 0.004 a", "-6 -0.2 t", "0 0 x", "-12 -0.5 ?", "-12 -0.5 9",
                            "-12 -0.5 R", "-12 -0.5 S", "-12 -0.5 2", "0 0 w"});
        ConsoleCapture cap("zz\n5\n");
        C2Edits e;
        plot(e);
        ASSERT_EQ(e.changes.size(), 3u);
        EXPECT_EQ(e.changes[0].obj, 3);
        EXPECT_EQ(e.changes[0].cls, 3);
        EXPECT_EQ(e.changes[0].ap, -99);
        EXPECT_EQ(e.changes[1].obj, 2);
        EXPECT_EQ(e.changes[1].cls, 0);  // the object's own class
        EXPECT_EQ(e.changes[1].ap, 5);
        EXPECT_EQ(e.changes[2].obj, 1);
        EXPECT_EQ(e.changes[2].cls, 2);
        EXPECT_EQ(e.lastcut, 0);
        // Both the marked object and the last change are drawn at their points.
        EXPECT_EQ(d.log_of("pgpt1 -8.0 0.1 12").size(), 1u);
        EXPECT_EQ(d.log_of("pgpt1 -12.0 -0.5 24").size(), 1u);
        const auto lines = cap.lines();
        EXPECT_TRUE(xovtest::in_order(
            lines,
            {"    .... classification editing commands     t - show info on marked object.", "    ? - display this help menu.",
             " ... obj#    3 @rmag,c2    -8.00   0.10", " ... obj#    2 @rmag,c2   -10.01   0.00",
             "   Enter new IDS aperture number [  0[:      ++++ input ERROR, try again ++++   ",
             "   Enter new IDS aperture number [  0[:  ... obj#    4 @rmag,c2    -6.00  -0.20", "        @I,J:   400    40  cl: 4",
             "   ++ no object found near:      0.0      0.0",
             "    .... classification editing commands     t - show info on marked object.",
             " ... obj#    1 @rmag,c2   -12.00  -0.50", " ...returning to general cursor command menu",
             "    .... classification editing commands     t - show info on marked object."}));
    }
    // The next plot offers the aperture answered last.
    xovtest::PlotDir d2({"-10 0 S", "-10 0 a"});
    // An empty answer takes the offered default, which is the aperture typed last in the previous
    // plot.
    ConsoleCapture cap2("\n");
    C2Edits e2;
    plot(e2);
    ASSERT_EQ(e2.changes.size(), 1u);
    EXPECT_EQ(e2.changes[0].ap, 5);
    EXPECT_NE(cap2.output().find("   Enter new IDS aperture number [  5[: "), std::string::npos);
}

// "R" zooms to the corners picked by "l" and "r", x -13 to -5 and y -1 to 0; "o" goes back to the
// first window.
TEST_F(Pc2Edit, ChangesDrawnAgainAndWindowRestored) {
    // Zoom, draw again, then "o" restores the first window with the change
    // drawn in colour 2 at its object.
    xovtest::PlotDir d({"-10 0 S", "-6 -0.2 0", "0 0 R", "-13 -1 l", "-5 0 r", "0 0 o", "0 0 q"});
    ConsoleCapture cap("");
    C2Edits e;
    plot(e);
    ASSERT_EQ(e.changes.size(), 1u);
    const auto env = d.log_of("pgenv");
    ASSERT_EQ(env.size(), 3u);
    EXPECT_EQ(env[1], "pgenv -13.0 -5.0 -1.0 0.0 0 0");
    EXPECT_EQ(env[2], "pgenv -16.0 -4.0 -1.2 0.5 0 0");
    EXPECT_EQ(d.log_of("pgpt1 -6.0 -0.2 7").size(), 3u);  // the key's mark, then twice as a change
    EXPECT_EQ(d.log_of("pgpt1 -10.0 0.0 10").size(), 3u);  // the reference star
}

TEST(Pc2FixEntry, Columns) {
    ViewerRecords rec;
    objcat.nob(1) = 7;
    objcat.ijoi(7, 1) = 1234;
    objcat.ijoj(7, 1) = 56;
    EXPECT_EQ(pc2_fix_entry({7, 3, -99}, 1), "    7  3 -99      1234    56");
    EXPECT_EQ(pc2_fix_entry({7, 1, 5}, 1), "    7  1   5      1234    56");
    // Read back by the current-form rule: no aperture number.
    const FixEntry e = fix_entry(pc2_fix_entry({7, 3, -99}, 1), kFixCurrent);
    EXPECT_EQ(e.cls, 3);
    EXPECT_EQ(e.ap, 0);
}

}  // namespace
