// Viewer box lines: the half-pixel offsets by orientation and picture size
// (fixsaocor), the numbers of a region entry (saonumst) and the corners of
// a box line (rdcoobox), viewer entries and typed "b i1 j1 i2 j2" lines,
// good and bad.
#include <gtest/gtest.h>

#include <string>

#include "common/inputs.h"
#include "common/regionbox.h"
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
        "BOX(100,200,10,20)",   // BOX in column 1 is no viewer box entry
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
