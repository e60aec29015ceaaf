// Marks from the viewers into the position lists: the hand-mark file
// xovtemp1.COO added ("e"), deleted at ("x") and cleared ("clea"), and the
// ds9 region file's points added ("coo") and boxes kept ("dcoo"), with the
// overlay xovtemp1.coo rewritten after each hand-mark reading.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/objcat.h"
#include "display/viewerlists.h"
#include "support/lists.h"
#include "support/testsupport.h"
#include "viewerfixture.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::file_lines;
using xovtest::get_list;
using xovtest::Objs;
using xovtest::set_list;

const std::string kDummy = "    1 dummy ";

using HandMarks = xovtest::ViewerTest;

// The three marks get the third field 1 and go in among the list's two objects by ascending J (5,
// 8, 15, 30, 40). The mark file is removed once it is read. The overlay holds three kDummy lines
// and then every object, numbered from 1 with one decimal.
TEST_F(HandMarks, AddThreeMarks) {
    set_list(1, {{40, 8, 0}, {12, 30, 0}});
    dir().write("xovtemp1.COO", "  10   5\n  20  15\n  30  40\n");
    ConsoleCapture cap("");
    EXPECT_TRUE(makecoo(1, 1));
    EXPECT_EQ(get_list(1), (Objs{{10, 5, 1}, {40, 8, 0}, {20, 15, 1}, {12, 30, 0}, {30, 40, 1}}));
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{" ...  3 objects added to posfile",
                                                     " ... writing temp posfile to disk: xovtemp1.coo        "}));
    EXPECT_FALSE(dir().exists("xovtemp1.COO"));
    EXPECT_EQ(file_lines(dir(), "xovtemp1.coo"),
              (std::vector<std::string>{kDummy, kDummy, kDummy, " 1 10.0 5.0", " 2 40.0 8.0", " 3 20.0 15.0", " 4 12.0 30.0",
                                        " 5 30.0 40.0"}));
}

// A mark whose J equals that of objects already listed goes after them: (3,10) follows (5,10) and
// (7,10), and the existing order is kept.
TEST_F(HandMarks, EqualJKeepTheirOrder) {
    set_list(1, {{5, 10, 0}, {7, 10, 0}, {1, 12, 0}});
    dir().write("xovtemp1.COO", "3 10\n");
    ConsoleCapture cap("");
    makecoo(1, 1);
    EXPECT_EQ(get_list(1), (Objs{{5, 10, 0}, {7, 10, 0}, {3, 10, 1}, {1, 12, 0}}));
}

// Deleting with ipar 0: the mark (11,9) is one pixel off (10,10) in each coordinate and removes
// it. The mark (22,20) is two pixels off (20,20) and removes nothing. The objects left keep their
// third field, so (30,30) stays at 1.
TEST_F(HandMarks, DeleteOnePixelOffNotTwo) {
    set_list(1, {{10, 10, 0}, {20, 20, 0}, {30, 30, 1}});
    dir().write("xovtemp1.COO", "  11   9\n  22  20\n");
    ConsoleCapture cap("");
    EXPECT_TRUE(makecoo(1, 0));
    EXPECT_EQ(get_list(1), (Objs{{20, 20, 0}, {30, 30, 1}}));
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{"  ++ marked obj #    1 @    10    10  ... deleted",
                                                     " ... writing temp posfile to disk: xovtemp1.coo        "}));
    EXPECT_FALSE(dir().exists("xovtemp1.COO"));
    EXPECT_EQ(file_lines(dir(), "xovtemp1.coo"), (std::vector<std::string>{kDummy, kDummy, kDummy, " 1 20.0 20.0", " 2 30.0 30.0"}));
}

// With no mark file, only ipar 1 rewrites the overlay. Ipar 0 and 2 print nothing and leave the
// earlier "old" overlay as it is.
TEST_F(HandMarks, WithoutMarkFile) {
    set_list(1, {{10, 10, 0}});
    {
        // Adding writes the overlay from the list as it is.
        ConsoleCapture cap("");
        makecoo(1, 1);
        EXPECT_EQ(cap.lines(), std::vector<std::string>{" ... writing temp posfile to disk: xovtemp1.coo        "});
        EXPECT_EQ(file_lines(dir(), "xovtemp1.coo"), (std::vector<std::string>{kDummy, kDummy, kDummy, " 1 10.0 10.0"}));
    }
    dir().write("xovtemp1.coo", "old\n");
    for (int ipar : {0, 2}) {
        ConsoleCapture cap("");
        makecoo(1, ipar);
        EXPECT_TRUE(cap.lines().empty()) << ipar;
        EXPECT_EQ(dir().read("xovtemp1.coo"), "old\n") << ipar;
    }
    EXPECT_EQ(get_list(1), (Objs{{10, 10, 0}}));
    // An empty list gets no overlay.
    set_list(2, {});
    ConsoleCapture cap("");
    // List 2 holds no objects, so adding prints the no-position-file line and writes no
    // xovtemp2.coo.
    makecoo(2, 1);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"  No position file attached "});
    EXPECT_FALSE(dir().exists("xovtemp2.coo"));
}

TEST_F(HandMarks, ClearTheMarkFile) {
    set_list(1, {{10, 10, 0}});
    dir().write("xovtemp1.COO", "  11  11\n");
    ConsoleCapture cap("");
    // Ipar 2 deletes the mark file and the overlay together, and the list is not touched.
    makecoo(1, 2);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"  ... .COO file cleared"});
    EXPECT_FALSE(dir().exists("xovtemp1.COO"));
    EXPECT_FALSE(dir().exists("xovtemp1.coo"));
    EXPECT_EQ(get_list(1), (Objs{{10, 10, 0}}));
}

TEST_F(HandMarks, ABadLineEndsTheReading) {
    // The second line "13 x" cannot be read. Reading stops there, so (11,12) is added and (15,16)
    // after it never is.
    dir().write("xovtemp1.COO", "  11  12\n  13 x\n  15  16\n");
    ConsoleCapture cap("");
    makecoo(1, 1);
    EXPECT_EQ(get_list(1), (Objs{{11, 12, 1}}));
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{"     *** read error ***", " ...  1 objects added to posfile",
                                                     " ... writing temp posfile to disk: xovtemp1.coo        "}));
}

TEST_F(HandMarks, FrameAboveTheLists) {
    dir().write("xovtemp3.COO", "  11  12\n");
    // The unary plus turns each captureless lambda into a plain function pointer, so the braced
    // list has one element type. The fixture sets two position lists, so frame 3 first gets the
    // scratch question and is then refused. Neither file is touched.
    for (auto word : {+[](int f) { makecoo(f, 1); }, +[](int f) { makereg(f, 1); }}) {
        // The scratch question of the frame check comes first.
        ConsoleCapture cap("y\n");
        word(3);
        EXPECT_EQ(cap.output(), "  ++++ Do you really want to operate on SCRATCH frame? y/n   +++ no position file on frame # >= 3\n");
    }
    EXPECT_TRUE(dir().exists("xovtemp3.COO"));
    EXPECT_FALSE(dir().exists("xovtemp3.coo"));
}

TEST_F(HandMarks, NoMarkPastTheListsRoom) {
    // With room for three objects, a list of two takes only the first mark (5,5). The full-buffer
    // line is printed, and (6,6) and (7,7) are left out.
    objcat.nobmax = 3;
    set_list(1, {{10, 10, 0}, {20, 20, 0}});
    dir().write("xovtemp1.COO", "5 5\n6 6\n7 7\n");
    ConsoleCapture cap("");
    makecoo(1, 1);
    EXPECT_EQ(get_list(1), (Objs{{5, 5, 1}, {10, 10, 0}, {20, 20, 0}}));
    EXPECT_EQ(cap.lines().at(0), "  ++ Position file buffer full (3 objects)");
    EXPECT_EQ(objcat.nob(1), 3);
}

// ds9.reg as ds9 writes it: a header, the coordinate system, and entries
// with "# image" after them (or a point without it, which is not taken).
const char* const kDs9 =
    "# Region file format: DS9 version 3.0\n"
    "global color=green font=\"helvetica 10\"\n"
    " point(100,200) # image\n"
    " point(30.5,40.4) #image\n"
    " point(-3,40) # image\n"
    " point(7,8) # fk5\n"
    "-box(50,60,10,10,0) # image\n"
    " circle(5,5,3) # image\n";

TEST_F(HandMarks, Ds9PointsAdded) {
    set_list(1, {{10, 45, 0}});
    dir().write("ds9.reg", kDs9);
    ConsoleCapture cap("");
    // Only point entries marked "# image" or "#image" are considered. (30.5,40.4) rounds to
    // (31,40) and is placed by J ahead of (10,45). (-3,40) is refused with a warning. The fk5
    // point, the box and the circle add nothing.
    EXPECT_TRUE(makereg(1, 1));
    EXPECT_EQ(get_list(1), (Objs{{31, 40, 1}, {10, 45, 0}, {100, 200, 1}}));
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{
                               " 7 15 100.0 200.0 100 200",
                               " 7 17 30.5 40.4 31 40",
                               " 7 13 -3.0 40.0 -3 40",
                               "  +++ warning, negative co-ordinate at     -3     40 object not added +++",
                               " ...  3 objects added to posfile",
                           }));
    // The file stays; no overlay is written.
    EXPECT_TRUE(dir().exists("ds9.reg"));
    EXPECT_FALSE(dir().exists("xovtemp1.coo"));
}

TEST_F(HandMarks, Ds9BoxesKept) {
    set_list(1, {{10, 45, 0}, {50, 60, 0}, {70, 80, 0}});
    // The appended box at (70.4,79.6) rounds to (70,80), which matches the third object.
    dir().write("ds9.reg", kDs9 + std::string("-box(70.4,79.6,10,10,0) # image\n"));
    {
        ConsoleCapture cap("");
        // Keeping with ipar 0: objects at box centres stay and every other object is deleted. Here
        // only (10,45) goes. The objects kept get the third field 1.
        EXPECT_TRUE(makereg(1, 0));
        EXPECT_EQ(cap.lines(), (std::vector<std::string>{" 5 19 50.0 60.0 50 60", " 5 23 70.4 79.6 70 80",
                                                         " ++    1 objects deleted from original pos file"}));
    }
    // Every remaining object is a region object.
    EXPECT_EQ(get_list(1), (Objs{{50, 60, 1}, {70, 80, 1}}));
    // No "-box" line: nothing says which objects to keep, and the list
    // stays as it was.
    dir().write("ds9.reg", " point(100,200) # image\n");
    ConsoleCapture cap("");
    makereg(1, 0);
    // A region file without any "-box" line leaves the list unchanged and prints a line saying so.
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"  *** no boxes in the region file: list 1 kept as it was ***"});
    EXPECT_EQ(get_list(1), (Objs{{50, 60, 1}, {70, 80, 1}}));
}

TEST_F(HandMarks, Ds9MissingFile) {
    set_list(1, {{10, 45, 0}});
    {
        ConsoleCapture cap("");
        // With no ds9.reg, ipar 0 prints nothing and writes no overlay. Ipar 1 still writes the
        // overlay from the list unchanged.
        makereg(1, 0);
        EXPECT_TRUE(cap.lines().empty());
        EXPECT_FALSE(dir().exists("xovtemp1.coo"));
    }
    ConsoleCapture cap("");
    makereg(1, 1);
    EXPECT_EQ(file_lines(dir(), "xovtemp1.coo"), (std::vector<std::string>{kDummy, kDummy, kDummy, " 1 10.0 45.0"}));
    EXPECT_EQ(get_list(1), (Objs{{10, 45, 0}}));
}

TEST_F(HandMarks, Ds9UnreadableEntryEndsTheReading) {
    // "point(1,x)" cannot be read, so reading stops after (100,200) and (5,6) is never added.
    dir().write("ds9.reg", " point(100,200) # image\n point(1,x) # image\n point(5,6) # image\n");
    ConsoleCapture cap("");
    makereg(1, 1);
    EXPECT_EQ(get_list(1), (Objs{{100, 200, 1}}));
}

}  // namespace
