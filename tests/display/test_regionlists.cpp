// Position lists out to the frame's region file and back: the grid, boxes
// and numbers written, and the list rebuilt from the file as the viewer
// saves it (kept boxes, added and deleting marks, ellipses snapped to the
// brightest pixel, objects deleted along arrows, format errors).
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "common/frames.h"
#include "common/objcat.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "display/regionlists.h"
#include "support/lists.h"
#include "support/picture.h"
#include "support/testsupport.h"
#include "viewerfixture.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::file_lines;
using xovtest::get_list;
using xovtest::Objs;
using xovtest::set_list;

// The writer's third header line; region() repeats it so that files built here look like written
// ones.
const std::string kHeader3 = "# type  x y (circle=afin, box=hand edited)";

// Tests on saocoo, which writes frame 1's list as a region file, and saoposf, which rebuilds the
// list from one.
class RegionLists : public xovtest::ViewerTest {
protected:
    // A region file as the viewer saves it: three header lines, then the entries.
    void region(const std::vector<std::string>& entries, const std::string& name = "saoimage1.reg") const {
        // Two header lines plus kHeader3, so a reader that skips three header lines lands on the
        // first entry.
        std::string s = "# sao region file for: \n# ...\n" + kHeader3 + "\n";
        for (const std::string& e : entries) s += e + "\n";
        dir().write(name, s);
    }
    // Reads the region file back into list 1 and returns what was printed.
    std::vector<std::string> spos(const Pics& p) const {
        ConsoleCapture cap("");
        EXPECT_TRUE(saoposf(1, p, 1));
        return cap.lines();
    }
};

// The four summary lines of a rebuilt list.
std::vector<std::string> summary(int added, int deleted, int by_arrows, int nomark, int total) {
    // Field widths 4, 5, 6, 4 and 6 match the reader's own summary lines.
    return {" .. Total of" + fmt::I(added, 4) + " objs added;   " + fmt::I(deleted, 5) + " objs deleted of which" + fmt::I(by_arrows, 6) +
                " from bad lines",
            "       " + fmt::I(nomark, 4) + " position marked for deletion with no objs found",
            "    New total number of objects:" + fmt::I(total, 6), "  ---  pos file rearranged ordered in j, .reg NOT upated."};
}

// a followed by b.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    // Joins message lists for the expectations below.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A 2048 × 4096 frame gets lines every 500 pixels in x (500 to 2500) and every 310 in y (310 to
// 4340). A cross marks the middle of each of the 5 × 14 cells, then one box is written per object:
// 3 + 5 + 14 + 2 · 70 + 2 = 164 lines. Writing clears ireadsaoreg.
TEST_F(RegionLists, GridAndBoxesOfALargeFrame) {
    pic.nii(1) = 2048;
    pic.njj(1) = 4096;
    objcat.pcomment(1) = padto("two objects", kPcommentLen);
    set_list(1, {{100, 200, 0}, {300, 400, 1}});
    objcat.ireadsaoreg = 1;
    ConsoleCapture cap("");
    EXPECT_TRUE(saocoo(1, kSaoBoxes));
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{" ... posfil written out as: saoimage1.reg       ",
                                                     "  SAO image posfil display: BOX=original objects,",
                                                     "    add obj: CIRCLE(e); delete obj: CIRCLE(s) or d"}));
    EXPECT_EQ(objcat.ireadsaoreg, 0);
    const std::vector<std::string> f = file_lines(dir(), "saoimage1.reg");
    ASSERT_EQ(f.size(), 3u + 5u + 14u + 2u * 5u * 14u + 2u);
    const std::vector<std::string> head(f.begin(), f.begin() + 22);
    EXPECT_EQ(head, (std::vector<std::string>{
                        "# sao region file for: ",
                        "# ..." + padto("two objects", 60),
                        kHeader3,
                        // Lines across x every 500 pixels, the last past the edge.
                        " BOX(  500, 2048, 0, 4096)", " BOX( 1000, 2048, 0, 4096)", " BOX( 1500, 2048, 0, 4096)",
                        " BOX( 2000, 2048, 0, 4096)", " BOX( 2500, 2048, 0, 4096)",
                        // Lines across y every 310 pixels.
                        " BOX( 1024,  310, 2048, 0)", " BOX( 1024,  620, 2048, 0)", " BOX( 1024,  930, 2048, 0)",
                        " BOX( 1024, 1240, 2048, 0)", " BOX( 1024, 1550, 2048, 0)", " BOX( 1024, 1860, 2048, 0)",
                        " BOX( 1024, 2170, 2048, 0)", " BOX( 1024, 2480, 2048, 0)", " BOX( 1024, 2790, 2048, 0)",
                        " BOX( 1024, 3100, 2048, 0)", " BOX( 1024, 3410, 2048, 0)", " BOX( 1024, 3720, 2048, 0)",
                        " BOX( 1024, 4030, 2048, 0)", " BOX( 1024, 4340, 2048, 0)"}));
    // One cross in the middle of every cell: the first, the second row's
    // first and the last.
    EXPECT_EQ(f[22], " BOX(  250,  155,    7, 0)");
    // Each cross is a horizontal and a vertical zero-width box. Cells go along y first, so the
    // next cross is one cell up (465 = 310 + 155), and the second x column (750) starts 2 · 14
    // lines later.
    EXPECT_EQ(f[23], " BOX(  250,  155, 0,    7)");
    EXPECT_EQ(f[24], " BOX(  250,  465,    7, 0)");
    EXPECT_EQ(f[22 + 2 * 14], " BOX(  750,  155,    7, 0)");
    // The last cell's middle is 2000 + 250 = 2250 and 4030 + 155 = 4185.
    EXPECT_EQ(f[f.size() - 4], " BOX( 2250, 4185,    7, 0)");
    EXPECT_EQ(f[f.size() - 3], " BOX( 2250, 4185, 0,    7)");
    // Found objects get the large box, added ones the small one.
    EXPECT_EQ(f[f.size() - 2], "-BOX(  100.0,  200.0,  5.5,  5.5)");
    // Class 0 gets the 5.5 box and class 1 the 3.3 box.
    EXPECT_EQ(f[f.size() - 1], "-BOX(  300.0,  400.0,  3.3,  3.3)");
}

// With orientation 0 the two spacings trade axes: 310 steps the first coordinate (310 and 620 for
// 400 pixels) and 500 the second (500 and 1000 for 600), and each cross lists its vertical box
// first. The quiet mode prints only the file name.
TEST_F(RegionLists, GridOfOrientationZero) {
    pic.nii(1) = 400;
    pic.njj(1) = 600;
    xovarm.iorient = 0;
    ConsoleCapture cap("");
    saocoo(1, kSaoBoxesQuiet);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{" ... posfil written out as: saoimage1.reg       "});
    const std::vector<std::string> f = file_lines(dir(), "saoimage1.reg");
    EXPECT_EQ(std::vector<std::string>(f.begin() + 3, f.end()),
              (std::vector<std::string>{" BOX(  310,  300,  600, 0)", " BOX(  620,  300,  600, 0)",
                                        " BOX(  200,  500, 0,  400)", " BOX(  200, 1000, 0,  400)",
                                        " BOX(  155,  250, 0,    7)", " BOX(  155,  250,    7, 0)",
                                        " BOX(  155,  750, 0,    7)", " BOX(  155,  750,    7, 0)",
                                        " BOX(  465,  250, 0,    7)", " BOX(  465,  250,    7, 0)",
                                        " BOX(  465,  750, 0,    7)", " BOX(  465,  750,    7, 0)"}));
}

// Object numbers are written as TEXT 5 pixels past the position in orientation 1 (10, 20 gives 15,
// 25) and 5 before it in orientation 0 (5, 15). The class-1 entry starts with '-'. This mode
// leaves ireadsaoreg at 1.
TEST_F(RegionLists, NumbersAsText) {
    pic.nii(1) = 100;
    pic.njj(1) = 100;
    set_list(1, {{10, 20, 0}, {30, 40, 1}});
    objcat.ireadsaoreg = 1;
    for (int iorient : {1, 0}) {
        xovarm.iorient = iorient;
        ConsoleCapture cap("");
        saocoo(1, kSaoNumbers);
        // The second writing moves the first file aside.
        EXPECT_EQ(cap.lines().back(), " ... posfil written out as: saoimage1.reg       ");
        EXPECT_EQ(cap.lines().size(), iorient == 1 ? 1u : 2u);
        const std::vector<std::string> f = file_lines(dir(), "saoimage1.reg");
        ASSERT_GE(f.size(), 2u);
        const std::vector<std::string> last(f.end() - 2, f.end());
        if (iorient == 1)
            EXPECT_EQ(last, (std::vector<std::string>{" TEXT(   15,   25,1 ,\"1\")", "-TEXT(   35,   45,1 ,\"2\")"}));
        else
            EXPECT_EQ(last, (std::vector<std::string>{" TEXT(    5,   15,1 ,\"1\")", "-TEXT(   25,   35,1 ,\"2\")"}));
    }
    EXPECT_EQ(objcat.ireadsaoreg, 1);
}

// The answer 2 9 reaches past the three objects; only objects 2 and 3 are written, and the line
// before them is no object box.
TEST_F(RegionLists, RangeAsked) {
    pic.nii(1) = 100;
    pic.njj(1) = 100;
    set_list(1, {{10, 20, 0}, {30, 40, 1}, {50, 60, 0}});
    ConsoleCapture cap("2 9\n");
    saocoo(1, kSaoBoxesRange);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"  Enter object number range [     1     3]:  ... posfil written out as: saoimage1.reg       "});
    const std::vector<std::string> f = file_lines(dir(), "saoimage1.reg");
    ASSERT_GE(f.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(f.end() - 2, f.end()),
              (std::vector<std::string>{"-BOX(   30.0,   40.0,  3.3,  3.3)", "-BOX(   50.0,   60.0,  5.5,  5.5)"}));
    EXPECT_NE(f[f.size() - 3].substr(0, 4), "-BOX");
}

// Frame 3 is a scratch frame: even after the confirmation, no list is written or read there and no
// file is made.
TEST_F(RegionLists, FrameAboveTheLists) {
    {
        ConsoleCapture cap("y\n");
        saocoo(3, kSaoBoxes);
        EXPECT_EQ(cap.output(), "  ++++ Do you really want to operate on SCRATCH frame? y/n   +++ no position file on frame # >= 3\n");
    }
    EXPECT_FALSE(dir().exists("saoimage3.reg"));
    ConsoleCapture cap("y\n");
    saoposf(3, xovtest::Picture(4, 4).p(), 1);
    EXPECT_EQ(cap.output(), "  ++++ Do you really want to operate on SCRATCH frame? y/n   no pos file allow for frame 3\n");
}

// A file written and read back unedited must give the same list in both orientations, objects on
// the far edge (31, 20) included. Reading sets ireadsaoreg to 1.
TEST_F(RegionLists, WrittenAndReadBackUnedited) {
    for (int iorient : {1, 0}) {
        // 31 x 20 pixels: with orientation 0 the offsets are 1.5 and 0.5.
        xovtest::Picture pic31(31, 20);
        xovarm.iorient = iorient;
        const Objs list = {{10, 5, 0}, {20, 15, 1}, {3, 18, 1}, {31, 20, 0}};
        set_list(1, list);
        {
            ConsoleCapture cap("");
            saocoo(1, kSaoBoxes);
        }
        EXPECT_EQ(spos(pic31.p()), summary(0, 0, 0, 0, 4)) << iorient;
        EXPECT_EQ(get_list(1), list) << iorient;
        EXPECT_EQ(objcat.ireadsaoreg, 1);
    }
}

// A file with nothing but comment and header lines (however many) is
// empty: the list stays.
TEST_F(RegionLists, MissingAndShortFiles) {
    xovtest::Picture pp(30, 20);
    set_list(1, {{10, 5, 0}});
    // Without a file nothing is read and the list stays.
    EXPECT_EQ(spos(pp.p()), std::vector<std::string>{" ** saoimage1.reg        file does not exist"});
    // Empty text, bare comments, the writer's header and a ds9 header each count as empty, and
    // ireadsaoreg is left at 0.
    for (const char* text : {"", "# one\n# two\n", "# sao region file for: \n# ...\n# type  x y (circle=afin, box=hand edited)\n",
                             "# Region file format: DS9 version 4.1\nglobal color=green\nimage\n"}) {
        dir().write("saoimage1.reg", text);
        EXPECT_EQ(spos(pp.p()), std::vector<std::string>{" *** empty .reg file, no pos update done "}) << text;
        EXPECT_EQ(get_list(1), (Objs{{10, 5, 0}})) << text;
        EXPECT_EQ(objcat.ireadsaoreg, 0) << text;
    }
}

// The entries of a file without header lines are all read: the first
// three are no header to skip.
TEST_F(RegionLists, FileWithoutHeaderLines) {
    xovtest::Picture pp(30, 20);
    pp.fill(100);
    set_list(1, {{10, 5, 0}, {20, 15, 0}, {3, 18, 0}, {25, 2, 0}});
    // The fifth entry, an included circle at 20, 15, deletes that object; the rebuilt list is
    // ordered by j: 2, 5, 18.
    dir().write("saoimage1.reg", "-box(10,5,5.5,5.5,0)\n-box(20,15,5.5,5.5,0)\n-box(3,18,5.5,5.5,0)\n-box(25,2,5.5,5.5,0)\ncircle(20,15,3)\n");
    EXPECT_EQ(spos(pp.p()), summary(0, 1, 0, 0, 3));
    EXPECT_EQ(get_list(1), (Objs{{25, 2, 0}, {10, 5, 0}, {3, 18, 0}}));
}

// A file that names no object (the header alone, the grid, numbers as text,
// shapes the reader does not know) leaves the list as it was, with a line.
TEST_F(RegionLists, NoObjectEntryLeavesTheList) {
    xovtest::Picture pp(30, 20);
    const Objs list = {{10, 5, 0}, {20, 15, 1}, {3, 18, 1}};
    const std::vector<std::vector<std::string>> files = {
        {" BOX(  500,   10, 0,   20)", " TEXT(   15,   25,1 ,\"1\")", "-TEXT(    5,   13,1 ,\"2\")"}, {"-line(1,2,3,4)", "# text(5,5) text={x}"}};
    for (const auto& entries : files) {
        set_list(1, list);
        objcat.ireadsaoreg = 0;
        region(entries);
        EXPECT_EQ(spos(pp.p()), std::vector<std::string>{" *** no object entries in the .reg file, no pos update done "});
        EXPECT_EQ(get_list(1), list);
        EXPECT_EQ(objcat.ireadsaoreg, 0);
    }
}

// ds9 writes the shape names in lower case; they mean what the upper-case
// names mean.
TEST_F(RegionLists, LowerCaseShapes) {
    xovtest::Picture pp(30, 20);
    pp.fill(100);
    set_list(1, {{10, 5, 0}, {20, 15, 1}, {3, 18, 1}});
    // Excluded circles and points add class-1 objects, with the circle at 5.4, 6.6 rounded to 5,
    // 7; the included circle at 20, 15 deletes; the result is ordered by j.
    region({"-box(10,5,5.5,5.5,0)", "-box(20,15,3.3,3.3,0)", "-box(3,18,3.3,3.3,0)", " circle(20,15,3)", "-point(25,12)", "-circle(5.4,6.6,3)"});
    EXPECT_EQ(spos(pp.p()), summary(2, 1, 0, 0, 4));
    EXPECT_EQ(get_list(1), (Objs{{10, 5, 0}, {5, 7, 1}, {25, 12, 1}, {3, 18, 1}}));
}

TEST_F(RegionLists, MarksAddAndDelete) {
    xovtest::Picture pp(30, 20);
    pp.fill(100);
    pp.at(21, 6) = 500;  // the brightest pixel within 2 of the ellipse
    pp.at(23, 5) = 900;  // 3 pixels off: not looked at
    set_list(1, {{10, 5, 0}, {20, 15, 1}, {3, 18, 1}});
    // The summary counts 2 added (the ellipse and the circle at 5.4, 6.6) and 2 deleted (by the
    // circle near 10, 5 and the point near 3, 18). It also counts 1 mark at 25, 12 with no object.
    // The point at x 0.4 rounds to 0 and is refused.
    region({"# a comment", "-BOX(   10.0,    5.0,  5.5,  5.5)", "-BOX(   20.0,   15.0,  3.3,  3.3)", "-BOX(    3.0,   18.0,  3.3,  3.3)",
            " BOX(  500,   10, 0,   20)", " TEXT(   15,   25,1 ,\"1\")", "-CIRCLE(5.4,6.6,3)", "-POINT(0.4,12)",
            "-ELLIPSE(20,5,3,2,0)", " CIRCLE(11,6,3)", " POINT(2.6,17.5)", " CIRCLE(25,12,3)"});
    EXPECT_EQ(spos(pp.p()), (std::vector<std::string>{
                                 "  +++ warning, negative co-ordinate at      0     12 object not added +++",
                                 "   1: marked for delete @   25   12 + no obj found +",
                             }) + summary(2, 2, 0, 1, 3));
    // The ellipse at (20, 5) lands on (21, 6), the brightest pixel within reach; the list is
    // ordered by j: 6, 7, 15.
    EXPECT_EQ(get_list(1), (Objs{{21, 6, 1}, {5, 7, 1}, {20, 15, 1}}));
}

// The boxes of the objects the arrow tests start from: two neighbours on
// row 10, a saturated object on the same row, one above it and one far off.
const std::vector<std::string> kArrowBoxes = {"-BOX(   10.0,   10.0,  5.5,  5.5)", "-BOX(   11.0,   10.0,  5.5,  5.5)",
                                              "-BOX(   15.0,   10.0,  5.5,  5.5)", "-BOX(   15.0,   15.0,  5.5,  5.5)",
                                              "-BOX(   28.0,    3.0,  5.5,  5.5)"};

// One arrow test: the arrow entries added after kArrowBoxes, the objects that must stay, and the
// leading messages.
struct ArrowCase {
    const char* name;
    std::vector<std::string> arrows;
    Objs kept;
    std::vector<std::string> messages;  // lines before the arrows' own lines and the summary
};

// Lets gtest name a failing case by its name.
void PrintTo(const ArrowCase& c, std::ostream* os) { *os << c.name; }

class Arrows : public RegionLists, public ::testing::WithParamInterface<ArrowCase> {};

// Deletions here come only from arrows, so the deleted count and the bad-line count are both 5 −
// kept.
TEST_P(Arrows, DeleteAlongTheLine) {
    const ArrowCase& c = GetParam();
    xovtest::Picture pp(30, 20);
    pp.fill(100);
    pp.at(15, 10) = 29000;  // at the saturation level
    // The list the boxes were written from.
    set_list(1, {{28, 3, 0}, {10, 10, 0}, {11, 10, 0}, {15, 10, 0}, {15, 15, 0}});
    region(kArrowBoxes + c.arrows);
    const std::vector<std::string> out = spos(pp.p());
    const int nkept = static_cast<int>(c.kept.size());
    const int ndel = 5 - nkept;
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(out.end() - 4, out.end()), summary(0, ndel, ndel, 0, nkept));
    for (std::size_t k = 0; k < c.messages.size(); ++k) {
        ASSERT_LT(k, out.size());
        EXPECT_EQ(out[k], c.messages[k]);
    }
    EXPECT_EQ(get_list(1), c.kept);
}

// The arrow along row 10: from (5, 10), 20 long, pointing along +x.
const std::string kRow = "5,10,20,0,270";
// The reader's line for this arrow: the entry padded to 30 characters, then 3 10 27 10, which lie
// 2 beyond the arrow's ends at x 5 and 25 on row 10.
const std::string kRowLine = padto(kRow, 30) + "    3   10   27   10";

INSTANTIATE_TEST_SUITE_P(
    Region, Arrows,
    ::testing::Values(
        ArrowCase{"blank column 2 spares saturated objects",
                  {"  ARROW(" + kRow + ")"},
                  {{28, 3, 0}, {15, 10, 0}, {15, 15, 0}},
                  {}},
        ArrowCase{"any other arrow deletes them",
                  {" -ARROW(" + kRow + ")"},
                  {{28, 3, 0}, {15, 15, 0}},
                  {}},
        // From (5, 5) at 45 degrees to (15, 15): the band is 2 pixels either side.
        ArrowCase{"diagonal", {"  ARROW(5,5,14.1421,0,315)"}, {{28, 3, 0}, {15, 10, 0}}, {}},
        ArrowCase{"read error skips the arrow",
                  {"  ARROW(5,x,20,0,270)", " -ARROW(" + kRow + ")"},
                  {{28, 3, 0}, {15, 15, 0}},
                  {"  +++ read error ARROW entry 1"}},
        ArrowCase{"too few numbers end the arrows",
                  {"  ARROW(5,10,20,0)", " -ARROW(" + kRow + ")"},
                  {{28, 3, 0}, {10, 10, 0}, {11, 10, 0}, {15, 10, 0}, {15, 15, 0}},
                  {}}),
    [](const auto& info) { return xovtest::case_name(info.param.name); });

// One arrow gives one line of its own before the four summary lines.
TEST_F(RegionLists, ArrowLinePrinted) {
    xovtest::Picture pp(30, 20);
    region(kArrowBoxes + std::vector<std::string>{" -ARROW(" + kRow + ")"});
    const std::vector<std::string> out = spos(pp.p());
    ASSERT_EQ(out.size(), 5u);
    // The characters of columns 2 and 3, the numbers, the box; then the slope.
    EXPECT_EQ(out[0].substr(0, 3 + 30 + 20), "-A " + kRowLine);
    EXPECT_EQ(out[0].size(), 3u + 30u + 20u + 9u);
}

// 101 arrows pass the limit of 100: the message comes first, and the five boxes still give five
// objects.
TEST_F(RegionLists, TooManyArrows) {
    xovtest::Picture pp(30, 20);
    set_list(1, {});
    std::vector<std::string> lines = kArrowBoxes;
    for (int k = 0; k < 101; ++k) lines.push_back("  ARROW(100,100,1,0,0)");
    region(lines);
    const std::vector<std::string> out = spos(pp.p());
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], " ***  Too many bad columns (max=100), rest not done");
    EXPECT_EQ(objcat.nob(1), 5);
}

// An entry that cannot be read (an empty line, a box with two numbers, letters for numbers)
// abandons the whole file even after good entries, so the list and ireadsaoreg stay as before.
TEST_F(RegionLists, FormatErrorLeavesTheList) {
    xovtest::Picture pp(30, 20);
    const Objs before = {{7, 3, 1}, {4, 9, 0}};
    for (const std::string& bad : {std::string(""), std::string("-BOX(1,2)"), std::string(" CIRCLE(a,b,3)")}) {
        set_list(1, before);
        objcat.ireadsaoreg = 0;
        region({"-BOX(   10.0,   10.0,  5.5,  5.5)", "-CIRCLE(5,5,3)", " CIRCLE(10,10,2)", bad, "-BOX(   11.0,   10.0,  5.5,  5.5)"});
        EXPECT_EQ(spos(pp.p()), std::vector<std::string>{" *** .reg input format error ***"}) << bad;
        EXPECT_EQ(get_list(1), before) << bad;
        EXPECT_EQ(objcat.ireadsaoreg, 0) << bad;
    }
}

// nobmax 2 leaves no room for the circle's object; the two boxes are kept and the message comes
// first.
TEST_F(RegionLists, NoObjectPastTheListsRoom) {
    xovtest::Picture pp(30, 20);
    objcat.nobmax = 2;
    region({"-BOX(   10.0,   10.0,  5.5,  5.5)", "-BOX(   11.0,   10.0,  5.5,  5.5)", "-CIRCLE(5,5,3)"});
    const std::vector<std::string> out = spos(pp.p());
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], "  ++ Position file buffer full (2 objects)");
    EXPECT_EQ(get_list(1), (Objs{{10, 10, 0}, {11, 10, 0}}));
}

// localmax moves (i, j) to the brightest pixel within irad in each direction, with the window cut
// at the 6 × 5 frame's edges. Only a strictly brighter pixel replaces the start. Among equal
// pixels the first met row by row, lower j first, wins, so (4, 1) beats (1, 2).
TEST(Localmax, BrightestPixelNearby) {
    xovtest::Picture pp(6, 5);
    struct Case {
        const char* name;
        std::vector<std::array<int, 3>> pixels;  // i, j, value
        int i, j, irad;
        int wi, wj;
    } cases[] = {
        {"flat: the start stays", {}, 3, 3, 2, 3, 3},
        {"a brighter pixel", {{5, 4, 9}}, 3, 3, 2, 5, 4},
        {"out of reach", {{6, 5, 9}}, 3, 3, 2, 3, 3},
        {"ties: the first row by row", {{1, 2, 9}, {4, 1, 9}}, 3, 3, 2, 4, 1},
        {"ties: the start first", {{3, 3, 9}, {1, 1, 9}}, 3, 3, 2, 3, 3},
        {"window cut at the edges", {{6, 5, 9}}, 6, 5, 2, 6, 5},
        {"window cut at the edges, corner", {{1, 1, 4}, {2, 2, 3}}, 1, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        pp.fill(1);
        for (const auto& px : c.pixels) pp.at(px[0], px[1]) = px[2];
        int i = c.i, j = c.j;
        localmax(pp.p(), 1, 6, 5, i, j, c.irad);
        EXPECT_EQ(i, c.wi) << c.name;
        EXPECT_EQ(j, c.wj) << c.name;
    }
}

}  // namespace
