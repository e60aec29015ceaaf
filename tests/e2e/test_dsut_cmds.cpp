// The viewer utility level "dsut" through the real program: measurements
// at the last hand mark, the contour plot and its kept window, a crbp
// macro built from marks made while the level runs and then run, and the
// reference-star editor taking up marks the viewer appends.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "support/fitsfixture.h"
#include "support/testsupport.h"
#include "support/xovsession.h"

namespace {

using xovtest::find_end;
using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::XovSession;
using Lines = std::vector<std::string>;

const std::string kDs = "    ds>> ";
const std::string kRef = "    >>ref>: ";
const std::string kShape = "  Enter position(s) with \"e\" and then shape type: ";

// Three Gaussian stars on a sky of 100 in a 41 x 41 picture, and their
// position list star.pos.
void star_field(const TempDir& dir) {
    const auto pixel = [](int i, int j) {
        double v = 100.0;
        const double s[3][3] = {{20, 21, 20000}, {8, 10, 8000}, {30, 33, 12000}};
        for (const auto& st : s) v += st[2] * std::exp(-((i - st[0]) * (i - st[0]) + (j - st[1]) * (j - st[1])) / 4.5);
        return static_cast<int>(std::lround(v));
    };
    ASSERT_EQ(xovtest::write_fits(dir.file("star.fits"), {{41, 41, LONG_IMG, {}, pixel}}), 0);
    dir.write("star.pos", "     3 three stars\n"
                          "      8    10    0      403      1\n"
                          "     20    21    0     1210      2\n"
                          "     30    33    0     1826      3\n");
}

// Success when each of want ends a line, in that order.
::testing::AssertionResult ends_in_order(const Lines& lines, const Lines& want) {
    int from = 0;
    for (const std::string& w : want) {
        const int k = find_end(lines, w, from);
        if (k < 0) return ::testing::AssertionFailure() << "missing or out of order: [" << w << "]\n" << xovtest::joined(lines);
        from = k + 1;
    }
    return ::testing::AssertionSuccess();
}

TEST(DsutCmds, MeasuresAtTheLastMark) {
    TempDir dir;
    star_field(dir);
    dir.write("xovtemp1.COO", "   8  10\n  20  21\n");
    const auto r = run_xov(dir, "rdis 1 star\ndsut 1\n+\n*\n5 21\n\nw\n15\n\nt\n\nq\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(ends_in_order(r.lines, {"  -- centroid --", "  Final CONVERGED centroid:    20.0000   21.0000    sky:     102.33",
                                        "  -- apterture photometry --", "  -- estimated FWHM -- "}));
    EXPECT_NE(r.output.find("   centroid:   20.00   21.00  cts:"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("  Estimated FWHM from object"), std::string::npos) << r.output;
    // The 11 x 11 table around the mark, on the terminal and in fort.8; a
    // blank answer at its movement prompt returns to the level.
    const Lines table = {"", " F 1<--J  #  26 #  25 #  24 #  23 #  22 #  21 #  20 #  19 #  18 #  17 #  16", ""};
    const int head = xovtest::find_line(r.lines, table[1]);
    ASSERT_GE(head, 0) << r.output;
    EXPECT_EQ(r.lines.at(static_cast<std::size_t>(head + 2)).rfind(" #  15:  ", 0), 0u);
    EXPECT_EQ(r.lines.at(static_cast<std::size_t>(head + 7)),
              " #  20:     177   671  2807  8322 16115 20100 16115  8322  2807   671   177");
    EXPECT_EQ(r.lines.at(static_cast<std::size_t>(head + 13)),
              "  ln,rn,un,dn,in,jn,fn (n=INT) to MOVE window, <cr>=out: " + kDs + "  ... .COO file cleared");
    const Lines printed = xovtest::split_lines(dir.read("fort.8"));
    ASSERT_EQ(printed.size(), 14u);
    EXPECT_EQ(Lines(printed.begin(), printed.begin() + 3), table);
    EXPECT_EQ(Lines(printed.begin() + 3, printed.end()),
              Lines(r.lines.begin() + head + 2, r.lines.begin() + head + 13));
    EXPECT_FALSE(dir.exists("xovtemp1.COO"));
}

TEST(DsutCmds, ContourAtTheMarkAndTheKeptWindow) {
    for (const bool pen : {false, true}) {
        TempDir dir;
        star_field(dir);
        dir.write("xovtemp1.COO", "  20  21\n");
        dir.write("cursor", "");
        const std::string script =
            std::string("rdis 1 star\ndsut 1\ncon\n20 20\n\n\n\n\n\n") + (pen ? "pen\n" : "") + "q\nstop\n";
        const auto r = run_xov(dir, script, {"XOV_CURSOR_SCRIPT=" + dir.file("cursor"), "XOV_PLOT_LOG=" + dir.file("plot.log")});
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(ends_in_order(r.lines, {"  -- contour plot --"}));
        EXPECT_NE(r.output.find("  Enter extend of plot in I and J direction ["), std::string::npos) << r.output;
        const Lines log = xovtest::split_lines(dir.read("plot.log"));
        // The section of 21 x 21 pixels centred on the mark, on the screen
        // device, kept open until "pen".
        int cons = 0;
        for (const std::string& l : log) cons += l.rfind("pgcons 21 21 1 21 1 21 ", 0) == 0;
        EXPECT_EQ(cons, 1) << dir.read("plot.log");
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front(), "pgbeg \"/null\"");
        EXPECT_EQ(log.back() == "pgend", pen) << dir.read("plot.log");
    }
}

TEST(DsutCmds, MacroFromMarksMadeWhileTheLevelRuns) {
    TempDir dir;
    ASSERT_EQ(xovtest::write_fits(dir.file("grid.fits"), {{40, 30, LONG_IMG, {}, [](int, int) { return 7; }}}), 0);
    dir.write("xovtemp1.COO", "  10  12\n  14  18\n");
    dir.write("dscrbp.macro", "an older macro\n");
    auto mark = [&](const std::string& line) { dir.write("xovtemp1.COO", dir.read("xovtemp1.COO") + line + "\n"); };
    XovSession s(dir);
    ASSERT_TRUE(s.wait_for(">> ")) << s.output();
    ASSERT_TRUE(s.send("rdis 1 grid", ">> ")) << s.output();
    ASSERT_TRUE(s.send("dsut 1", kDs)) << s.output();
    ASSERT_TRUE(s.send("bp", "  Enter comment: ")) << s.output();
    ASSERT_TRUE(s.send("two marks", "   Enter frame number for mask [ 0]: ")) << s.output();
    ASSERT_TRUE(s.send("2", kShape)) << s.output();
    ASSERT_TRUE(s.send("b", kShape)) << s.output();
    mark("  20   5");
    ASSERT_TRUE(s.send("p 5", kShape)) << s.output();
    mark("  26   9");
    ASSERT_TRUE(s.send("m 3", kShape)) << s.output();
    // No new mark: the same point again, entered all the same.
    ASSERT_TRUE(s.send("m 2", "     Do you want to re-enter? (y=dflt/n): ")) << s.output();
    ASSERT_TRUE(s.send("n", kShape)) << s.output();
    // One "d" takes back the whole second meteor, both its lines.
    ASSERT_TRUE(s.send("d", kShape)) << s.output();
    ASSERT_TRUE(s.send("", kDs)) << s.output();
    const auto r = s.finish("q\nmacr dscrbp\ntty 2 12 15 5 5\n\ntty 2 30 25 3 3\n\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(dir.read("dscrbp.macro"), "## two marks                               \n"
                                        "crbp\n"
                                        "  2\n"
                                        "     40    30\n"
                                        "b    10    12    14    18\n"
                                        "p    20     5     5\n"
                                        "m    20     5    26     9\n"
                                        "  3\n"
                                        " \n"
                                        "end\n");
    EXPECT_EQ(dir.read("dscrbp.macro.B"), "an older macro\n");
    // The terminal shows a meteor's thickness first.
    EXPECT_TRUE(ends_in_order(r.lines, {"b    10    12    14    18", "p    20     5     5", "  3", "m    20     5    26     9",
                                        "  +++ warning: co-ordinates the same as last entry", "  2",
                                        "m    20     5    26     9", " ..MACRO creation ended, stored in dscrbp.macro"}));
    // The macro builds the mask in frame 2: the box set, elsewhere 0.
    EXPECT_TRUE(ends_in_order(r.lines, {"  macro level  1 begins... ", " 10 12 14 18", " ...end of Macro level  1",
                                        " #  10:       1     1     1     1     1", " #  14:       1     1     1     1     1",
                                        " #  29:       0     0     0"}));
}

TEST(DsutCmds, TakingBackAMeteorLeavesAMacroThatRuns) {
    // A meteor taken back by one "d": the macro holds no entry, and replayed
    // it builds an empty mask without eating the command that follows it.
    TempDir dir;
    ASSERT_EQ(xovtest::write_fits(dir.file("grid.fits"), {{40, 30, LONG_IMG, {}, [](int, int) { return 7; }}}), 0);
    dir.write("xovtemp1.COO", "  10  12\n  14  18\n");
    const auto r = run_xov(dir, "rdis 1 grid\ndsut 1\nbp\nno meteor\n2\nm 3\nd\n\nq\n"
                                "macr dscrbp\nset ipgdate 0\ntty 2 12 15 5 5\n\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(dir.read("dscrbp.macro"), "## no meteor                               \n"
                                        "crbp\n"
                                        "  2\n"
                                        "     40    30\n"
                                        " \n"
                                        "end\n");
    EXPECT_TRUE(ends_in_order(r.lines, {"m    10    12    14    18", " ...end of Macro level  1",
                                        " ipgdate = 0 switch to print date on hardcopy graph",
                                        " #  12:       0     0     0     0     0"}))
        << r.output;
    EXPECT_EQ(r.output.find("Abnormal termination"), std::string::npos) << r.output;
}

TEST(DsutCmds, ViewerMarksJoinTheReferenceList) {
    TempDir dir;
    star_field(dir);
    XovSession s(dir);
    ASSERT_TRUE(s.wait_for(">> ")) << s.output();
    ASSERT_TRUE(s.send("rdis 1 star", ">> ")) << s.output();
    ASSERT_TRUE(s.send("rpof 1 star", ">> ")) << s.output();
    ASSERT_TRUE(s.send("dsut 1", kDs)) << s.output();
    ASSERT_TRUE(s.send("ref", kRef)) << s.output();
    ASSERT_TRUE(s.send("i 2", kRef)) << s.output();
    EXPECT_EQ(dir.read("xovtemp1.COO"), "  20   21\n");
    // The viewer appends a mark near object 3 and one at no object.
    dir.write("xovtemp1.COO", dir.read("xovtemp1.COO") + "  31  32\n   1   1\n");
    ASSERT_TRUE(s.send("t", kRef)) << s.output();
    ASSERT_TRUE(s.send("s", "   Enter output file name (.ref appended)[                  ]: ")) << s.output();
    ASSERT_TRUE(s.send("chosen", kDs)) << s.output();
    // "m" builds the list from the peaks.
    ASSERT_TRUE(s.send("ref", kRef)) << s.output();
    ASSERT_TRUE(s.send("m", "): ")) << s.output();
    ASSERT_TRUE(s.send("0.2", kRef)) << s.output();
    const auto r = s.finish("q\nq\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(ends_in_order(r.lines, {"++++ NO object at  1 1  +++", "  ...updating psf file, last update:  1 new   2",
                                        "   1      2     20     21   20100", "   2      3     30     33   12100",
                                        "  xov#   I   J   //// PSF input for chosen                2 objs entered",
                                        "  Ref#   1 xov #:    2 @    20   21", "  Ref#   2 xov #:    3 @    30   33",
                                        "...   1 PSF canidates found"}));
    EXPECT_EQ(dir.read("chosen.ref"), "  xov#   I   J   //// PSF input for chosen                2 objs entered\n 2 20 21\n 3 30 33\n");
    EXPECT_FALSE(dir.exists("xovtemp1.COO"));
}

TEST(DsutCmds, CheckedListComesBackToTheMarks) {
    TempDir dir;
    star_field(dir);
    dir.write("cursor", "");
    // The C2 test marks the one star of a flat sky as fuzzy; the default
    // answer deletes it, and the hand-mark file follows the list.
    const auto r = run_xov(dir, "rdis 1 star\nrpof 1 star\ndsut 1\nref\ni 2\nc\n15\n\nt\nq\nq\nstop\n",
                           {"XOV_CURSOR_SCRIPT=" + dir.file("cursor")});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(ends_in_order(r.lines, {"  ..Options: y=df=delete /s=set cut /e=exit /x=delete entered #s:   ...interation:  1  objects deleted ...",
                                        "  ...updating psf file, last update:  0 new   0"}));
}

}  // namespace
