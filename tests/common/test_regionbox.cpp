// Viewer box lines: the half-pixel offsets by orientation and picture size
// (fixsaocor), the numbers of a region entry (saonumst) and the corners of
// a box line (rdcoobox), viewer entries and typed "b i1 j1 i2 j2" lines,
// good and bad.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/header.h"
#include "common/inputs.h"
#include "common/regionbox.h"
#include "common/textfield.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

TEST(Fixsaocor, OffsetsOnlyForOrientationZeroWithOneOddSide) {
    struct Case {
        int iorient, ni, nj;
        float dx, dy;
    } cases[] = {
        {0, 2049, 4096, 1.5f, 0.5f},  // I odd, J even
        {0, 2048, 4097, 0.5f, 1.5f},  // I even, J odd
        {0, 2048, 4096, 0.0f, 0.0f},  // both even
        {0, 2049, 4097, 0.0f, 0.0f},  // both odd
        {0, 1, 2, 1.5f, 0.5f},
        {0, 2, 1, 0.5f, 1.5f},
        {1, 2049, 4096, 0.0f, 0.0f},
        {1, 2048, 4097, 0.0f, 0.0f},
        {1, 2048, 4096, 0.0f, 0.0f},
        {2, 2049, 4096, 0.0f, 0.0f},
        {-1, 2048, 4097, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        float dx = -9.0f, dy = -9.0f;  // both are always set
        fixsaocor(dx, dy, c.iorient, c.ni, c.nj);
        EXPECT_EQ(dx, c.dx) << c.iorient << " " << c.ni << " x " << c.nj;
        EXPECT_EQ(dy, c.dy) << c.iorient << " " << c.ni << " x " << c.nj;
    }
}

TEST(Saonumst, TextBetweenTheParenthesesCutOrPaddedToThirty) {
    const std::string thirty = "123456789012345678901234567890";
    struct Case {
        std::string line, inside;  // inside before padding to 30
    } cases[] = {
        {"-BOX(100,200,10,20)", "100,200,10,20"},
        {" BOX(  100, 200 ,10 ,20)", "  100, 200 ,10 ,20"},  // blanks and commas kept
        {" TEXT(10,20) (x)", "10,20"},                      // the first pair only
        {") BOX(1,2)", "1,2"},                              // a ")" before the "(" is passed
        {"BOX 100 200 10 20", ""},                          // no "("
        {" BOX()", ""},
        {" BOX(1,2,3", "1,2,3"},                            // no ")": to the end
        {"(" + thirty + ")", thirty},
        {"(" + thirty + "abc)", thirty},                    // cut to 30
        // No ")" within 40 columns: the text runs to column 40 and is cut.
        {" BOX(" + thirty + "12345)", thirty},
        // A "(" beyond column 40 is not seen.
        {std::string(40, ' ') + "(1,2)", ""},
        {std::string(38, ' ') + "(1,2)", "1"},
    };
    for (const Case& c : cases) {
        const std::string got = saonumst(c.line);
        EXPECT_EQ(got.size(), 30u) << c.line;
        EXPECT_EQ(got, c.inside + std::string(30 - c.inside.size(), ' ')) << c.line;
    }
}

// One reading of a region line for every reader: what kind of line, which
// shape, included or excluded, whichever viewer wrote it.
TEST(RegionLine, ShapesOfBothViewersAndTheirHeaderLines) {
    using K = RegionLine::Kind;
    using S = RegionShape;
    struct Case {
        std::string line;
        K kind;
        S shape;
        bool excluded;
        std::string numbers;  // trailing blanks left out
    } cases[] = {
        // SAOimage: the mark in column 1, the shape in upper case.
        {" CIRCLE(40,150,4)", K::entry, S::circle, false, "40,150,4"},
        {"-CIRCLE(40,150,4)", K::entry, S::circle, true, "40,150,4"},
        {"-BOX(   10.0,    5.0,  5.5,  5.5)", K::entry, S::box, true, "   10.0,    5.0,  5.5,  5.5"},
        {" BOX(  500,   10, 0,   20)", K::entry, S::box, false, "  500,   10, 0,   20"},
        {" POINT(3,4)", K::entry, S::point, false, "3,4"},
        {"-ELLIPSE(20,5,3,2,0)", K::entry, S::ellipse, true, "20,5,3,2,0"},
        {" TEXT(   15,   25,1 ,\"1\")", K::entry, S::text, false, "   15,   25,1 ,\"1\""},
        {"  ARROW(5,5,14,0,315)", K::entry, S::arrow, false, "5,5,14,0,315"},
        {" -ARROW(5,5,14,0,315)", K::entry, S::arrow, true, "5,5,14,0,315"},
        {" POLYGON(1,2,3,4,5,6)", K::entry, S::other, false, "1,2,3,4,5,6"},
        {"# sao region file for: ", K::comment, S::none, false, ""},
        {"# type  x y (circle=afin, box=hand edited)", K::comment, S::none, false, ""},
        // ds9: the shape from column 1 in lower case, "-" before an
        // excluded one, its properties after a "#".
        {"circle(40,150,4)", K::entry, S::circle, false, "40,150,4"},
        {"-circle(90,90,4) # color=red", K::entry, S::circle, true, "90,90,4"},
        {"box(310,100,0,200,0)", K::entry, S::box, false, "310,100,0,200,0"},
        {"point(250,100) # point=circle", K::entry, S::point, false, "250,100"},
        {"-point(110,170) # point=x", K::entry, S::point, true, "110,170"},
        {"circle point(5,6)", K::entry, S::point, false, "5,6"},
        {"+circle(40,150,4)", K::entry, S::circle, false, "40,150,4"},
        {"line(1,2,3,4) # line=0 0", K::entry, S::other, false, "1,2,3,4"},
        {"circle(40,150,4)\r", K::entry, S::circle, false, "40,150,4"},
        {"image;circle(40,150,4)", K::entry, S::circle, false, "40,150,4"},
        {"physical; -box(1,2,3,4,0)", K::entry, S::box, true, "1,2,3,4,0"},
        {" point(100,200) # image", K::entry, S::point, false, "100,200"},
        {"# Region file format: DS9 version 4.1", K::comment, S::none, false, ""},
        {"global color=green dashlist=8 3 width=1 font=\"helvetica 10 normal roman\"", K::comment, S::none, false, ""},
        {"image", K::comment, S::none, false, ""},
        {"physical", K::comment, S::none, false, ""},
        {"# text(100,100) text={a note}", K::comment, S::none, false, ""},
        // Positions that are not the picture's pixels.
        {"fk5", K::foreign, S::none, false, ""},
        {"galactic", K::foreign, S::none, false, ""},
        {"wcsa", K::foreign, S::none, false, ""},
        {"fk5;circle(202.46,47.19,2\")", K::foreign, S::none, false, ""},
        {" point(7,8) # fk5", K::foreign, S::point, false, "7,8"},
        // Neither: blank lines, typed words.
        {"", K::plain, S::none, false, ""},
        {"   ", K::plain, S::none, false, ""},
        {"b 10 20 30 40", K::plain, S::none, false, ""},
        {"-(1,2)", K::plain, S::none, false, ""},
    };
    for (const Case& c : cases) {
        const RegionLine r = region_line(c.line);
        EXPECT_EQ(r.kind, c.kind) << "[" << c.line << "]";
        EXPECT_EQ(r.shape, c.shape) << "[" << c.line << "]";
        EXPECT_EQ(r.excluded, c.excluded) << "[" << c.line << "]";
        EXPECT_EQ(std::string(xov::trimr(r.numbers)), c.numbers) << "[" << c.line << "]";
    }
}

// Stores the cards (each padded to 80 columns, END after them) as frame
// f's header.
void store_cards(int f, const std::vector<std::string>& cards) {
    std::string h;
    for (const std::string& c : cards) h += padto(c, kCardLen);
    h += padto("END", kCardLen);
    headerst.headbst(f) = padto(h, kBlockLen * kMaxBlocks);
    headerst.nhbst(f) = 1;
}

// The numbers of a line as the reader gives them.
std::vector<double> values(const RegionLine& r) {
    std::vector<double> v;
    std::string t(r.numbers);
    for (char& c : t)
        if (c == ',') c = ' ';
    std::istringstream in(t);
    for (double x = 0; in >> x;) v.push_back(x);
    return v;
}

// A frame binned by two from a picture it was cut from at (41, 21)
// (image = 0.5 physical - 20, - 10): entries after "physical", or after a
// "physical;" prefix, come in its pixels, sizes halved, an arrow's ends
// both taken across; entries after "image", with "# image" after them, or
// in a file that names no system, as they stand, and so are the numbers
// that follow the places (a box's angle, a text's count and words).
TEST(RegionReader, PhysicalEntriesInThePicturesPixels) {
    xovtest::reset_picture_records();
    store_cards(1, {"LTV1    =                 -20.", "LTV2    =                 -10.", "LTM1_1  =                  0.5",
                    "LTM2_2  =                  0.5"});
    RegionReader rd(1);
    struct Step {
        std::string line;
        RegionLine::Kind kind;
        std::vector<double> numbers;
    };
    using K = RegionLine::Kind;
    const std::vector<Step> steps = {
        {"-box(100,60,11,11,0)", K::entry, {100, 60, 11, 11, 0}},
        {"physical", K::comment, {}},
        {"-box(100,60,11,11,0)", K::entry, {30, 20, 5.5, 5.5, 0}},
        {"circle(100,60,8)", K::entry, {30, 20, 4}},
        {"-ellipse(100,60,8,4,30)", K::entry, {30, 20, 4, 2, 30}},
        {"point(101,61) # point=x", K::entry, {30.5, 20.5}},
        {"circle(100,60,8) # image", K::entry, {100, 60, 8}},
        // From (100, 60) 20 along the angle 90: to (80, 60), in the
        // picture from (30, 20) to (20, 20): length 10, angle 90.
        {"  ARROW(100,60,20,0,90)", K::entry, {30, 20, 10, 0, 90}},
        {"image", K::comment, {}},
        {"-box(100,60,11,11,0)", K::entry, {100, 60, 11, 11, 0}},
        {"physical;-box(100,60,11,11,0)", K::entry, {30, 20, 5.5, 5.5, 0}},
        {"-box(100,60,11,11,0)", K::entry, {30, 20, 5.5, 5.5, 0}},
        {"image;-box(100,60,11,11,0)", K::entry, {100, 60, 11, 11, 0}},
        {"fk5", K::foreign, {}},
    };
    for (const Step& st : steps) {
        const RegionLine r = rd.line(st.line);
        EXPECT_EQ(r.kind, st.kind) << st.line;
        const std::vector<double> v = values(r);
        ASSERT_EQ(v.size(), st.numbers.size()) << st.line << " -> " << r.numbers;
        for (std::size_t k = 0; k < v.size(); ++k) EXPECT_NEAR(v[k], st.numbers[k], 1e-4) << st.line << " -> " << r.numbers;
    }
    // A text entry keeps its count and its words.
    RegionReader rt(1);
    rt.line("physical");
    EXPECT_EQ(rt.line(" TEXT(100,60,1 ,\"1\")").numbers.substr(0, 5), "30,20");
    EXPECT_EQ(std::string(trimr(rt.line(" TEXT(100,60,1 ,\"1\")").numbers.substr(5))), ",1 ,\"1\"");
    // Frame 2 has no LTV: physical is image.
    RegionReader plain(2);
    plain.line("physical");
    EXPECT_EQ(values(plain.line("-box(100,60,11,11,0)")), (std::vector<double>{100, 60, 11, 11, 0}));
    EXPECT_EQ(ds9_system_line(1), "image");
    EXPECT_EQ(ds9_system_line(2), "");
    // A turned picture: physical entries are foreign, image ones read.
    store_cards(3, {"LTM1_1  = 0.", "LTM1_2  = 1.", "LTM2_1  = 1.", "LTM2_2  = 0."});
    RegionReader turned(3);
    EXPECT_EQ(turned.line("-box(100,60,11,11,0)").kind, K::entry);
    turned.line("physical");
    const RegionLine t = turned.line("-box(100,60,11,11,0)");
    EXPECT_EQ(t.kind, K::foreign);
    EXPECT_TRUE(t.turned);
    xovtest::reset_picture_records();
}

TEST(Rdcoobox, CornersOfViewerEntriesAndTypedLines) {
    struct Case {
        std::string line;
        int iorient, ni, nj;
        int i1, j1, i2, j2;
    } cases[] = {
        // Centre 100, 200; sizes 10 and 20.
        {" BOX(100,200,10,20)", 1, 2048, 4096, 95, 190, 105, 210},
        {"-BOX(100,200,10,20)", 1, 2048, 4096, 95, 190, 105, 210},
        {" BOX(100 200 10 20)", 1, 2048, 4096, 95, 190, 105, 210},
        {" BOX(100,200,10,20,45)", 1, 2048, 4096, 95, 190, 105, 210},  // the angle is not read
        {" BOX(100,200,10,20)", 2, 2049, 4096, 95, 190, 105, 210},
        // ds9 writes the shape from column 1, in lower case, the angle after
        // the sizes; a header-less "image;" before it names the pixels.
        {"BOX(100,200,10,20)", 1, 2048, 4096, 95, 190, 105, 210},
        {"box(100,200,10,20,0)", 1, 2048, 4096, 95, 190, 105, 210},
        {"-box(100,200,10,20,0) # color=red", 1, 2048, 4096, 95, 190, 105, 210},
        {"image;box(100,200,10,20,0)", 1, 2048, 4096, 95, 190, 105, 210},
        {"box(100,200,10,20,0)\r", 0, 2048, 4096, 90, 195, 110, 205},
        // Orientation 0 takes the height before the width.
        {" BOX(100,200,10,20)", 0, 2048, 4096, 90, 195, 110, 205},
        {" BOX(100,200,10,20)", 0, 2049, 4097, 90, 195, 110, 205},
        // ... and adds the half-pixel offsets (1.5, 0.5) or (0.5, 1.5).
        {" BOX(100,200,10,20)", 0, 2049, 4096, 91, 195, 111, 205},
        {" BOX(100,200,10,20)", 0, 2048, 4097, 90, 196, 110, 206},
        // Corners truncated toward zero, not rounded.
        {" BOX(10.7,20.3,5,5)", 1, 2048, 4096, 8, 17, 13, 22},
        {" BOX(100.5,200.5,10.0,20.0)", 1, 2048, 4096, 95, 190, 105, 210},
        // Corners at or below 0 become 1.
        {" BOX(5,10,10,20)", 1, 2048, 4096, 1, 1, 10, 20},
        {" BOX(2.9,3.9,5,1)", 1, 2048, 4096, 1, 3, 5, 4},
        {" BOX(-5,-5,4,4)", 1, 2048, 4096, 1, 1, 1, 1},
        // Only 30 characters of numbers: the fourth number is cut to "2".
        {" BOX(1000.0000,2000.0000,100.0000,200.0000)", 1, 2048, 4096, 950, 1999, 1050, 2001},
        // Typed lines: the corners as given, no offsets and no lower limit.
        {"b 10 20 30 40", 1, 2048, 4096, 10, 20, 30, 40},
        {"10 20 30 40", 1, 2048, 4096, 10, 20, 30, 40},
        {"   b   10  20 30 40", 1, 2048, 4096, 10, 20, 30, 40},
        {"b 10 20 30 40", 0, 2049, 4096, 10, 20, 30, 40},
        {"b 30 40 10 20", 1, 2048, 4096, 30, 40, 10, 20},  // not put in order here
        {"b -5 0 3 4", 1, 2048, 4096, -5, 0, 3, 4},
        {"b 10 20 30 40 50", 1, 2048, 4096, 10, 20, 30, 40},
        {"10 20 30 40 more", 1, 2048, 4096, 10, 20, 30, 40},
    };
    for (const Case& c : cases) {
        ConsoleCapture cap("");
        int i1 = -7, j1 = -7, i2 = -7, j2 = -7;
        EXPECT_EQ(rdcoobox(c.line, i1, j1, i2, j2, c.iorient, c.ni, c.nj), 0) << c.line;
        EXPECT_EQ(i1, c.i1) << c.line << " orientation " << c.iorient;
        EXPECT_EQ(j1, c.j1) << c.line << " orientation " << c.iorient;
        EXPECT_EQ(i2, c.i2) << c.line << " orientation " << c.iorient;
        EXPECT_EQ(j2, c.j2) << c.line << " orientation " << c.iorient;
        EXPECT_EQ(cap.output(), "") << c.line;
    }
}

TEST(Rdcoobox, LinesWithoutABoxAreReadErrors) {
    const std::string lines[] = {
        " BOX(100,200,10)",     // three numbers
        " BOX(100,200,ten,20)", // a word that is no number
        " BOX 100 200 10 20",   // no parentheses: no numbers
        " BOX()",
        "b 10 20 30",
        "10 20 30",
        "b 10 20 x 40",
        "b 10 20 30.5 40",      // typed corners are integers
        "B 10 20 30 40",
        "b",
        "",
        "   ",
    };
    for (const std::string& line : lines) {
        ConsoleCapture cap("");
        int i1 = -7, j1 = -7, i2 = -7, j2 = -7;
        EXPECT_EQ(rdcoobox(line, i1, j1, i2, j2, 1, 2048, 4096), 1) << "[" << line << "]";
        EXPECT_EQ(cap.output(), "     *** read error ***\n") << "[" << line << "]";
        // The corners are not set.
        EXPECT_EQ(i1, -7) << line;
        EXPECT_EQ(j1, -7) << line;
        EXPECT_EQ(i2, -7) << line;
        EXPECT_EQ(j2, -7) << line;
    }
}

}  // namespace
