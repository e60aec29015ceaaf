// The small routines of the viewer exchange files: region file names, box
// corners from two POINT entries, and the last mark of a hand-mark file.
// (The offsets and the numbers of an entry are tested with the box lines.)
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "display/viewerfiles.h"
#include "support/testsupport.h"
#include "viewerfixture.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

TEST(Makecooname, StemFrameAndExtension) {
    struct Case {
        const char* inname;
        const char* appen;
        int nfr;
        const char* want;
    } cases[] = {
        {"saoimage.reg        ", "reg", 1, "saoimage1.reg"},
        // The stem stops at the first blank.
        {"my regions          ", "reg", 2, "my2.reg"},
        {"a.b.c", "reg", 12, "a12.reg"},
        // No "." or blank in the 20 characters: all of them.
        {"abcdefghijklmnopqrstuvw", "coo", 3, "abcdefghijklmnopqrst3.coo"},
    };
    for (const Case& c : cases) EXPECT_EQ(makecooname(c.inname, c.appen, c.nfr), c.want) << c.inname;
}

TEST(Rdcoopt, CornersFromTwoPointEntries) {
    struct Case {
        const char* s1;
        const char* s2;
        int iorient;
        int outcome;
        std::array<int, 4> corners;
        const char* message;  // "" for none
    } cases[] = {
        {" POINT(10,20)", " BOX(1,2,3,4)", 1, 0, {-999, -999, -999, -999}, ""},
        {" CIRCLE(10,20,3)", " POINT(1,2)", 1, 0, {-999, -999, -999, -999}, ""},
        // Orientation 0 is refused after its message.
        {" POINT(10,20)", " POINT(30,40)", 0, 1, {0, 0, 0, 0}, " ** iroient=0 not supported ** "},
        {" POINT(10.4,20.5)", "-POINT(0.3, 30)", 1, 0, {10, 21, 1, 30}, ""},
        {" POINT(a,20)", " POINT(30,40)", 1, 1, {0, 0, 0, 0}, "     *** read error ***"},
    };
    for (const Case& c : cases) {
        ConsoleCapture cap("");
        std::array<int, 4> v{0, 0, 0, 0};
        EXPECT_EQ(rdcoopt(c.s1, c.s2, v[0], v[1], v[2], v[3], c.iorient, 100, 100), c.outcome) << c.s1;
        EXPECT_EQ(v, c.corners) << c.s1;
        if (*c.message != '\0') {
            EXPECT_EQ(cap.lines(), std::vector<std::string>{c.message}) << c.s1;
        } else {
            EXPECT_TRUE(cap.lines().empty()) << c.s1;
        }
    }
}

class Readdsco : public ::testing::Test {
protected:
    xovtest::ViewerRecords rec;
};

TEST_F(Readdsco, FirstFiveHundredMarks) {
    std::string text;
    for (int k = 1; k <= 600; ++k) text += std::to_string(k) + " " + std::to_string(1000 + k) + "\n";
    rec.dir().write("xovtemp1.COO", text);
    ConsoleCapture cap("");
    int ii = -1, jj = -1, last = -1;
    EXPECT_EQ(readdsco("xovtemp1.COO", ii, jj, last), 0);
    EXPECT_EQ(last, 500);
    EXPECT_EQ(ii, 500);
    EXPECT_EQ(jj, 1500);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{" ..last marked coordinate:    500  1500"});
}

TEST_F(Readdsco, EmptyFileKeepsTheValuesPassed) {
    rec.dir().write("xovtemp1.COO", "");
    ConsoleCapture cap("");
    int ii = 7, jj = 8, last = -1;
    EXPECT_EQ(readdsco("xovtemp1.COO", ii, jj, last), 0);
    EXPECT_EQ(last, 0);
    EXPECT_EQ(ii, 7);
    EXPECT_EQ(jj, 8);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{" ..last marked coordinate:      7     8"});
}

TEST_F(Readdsco, MissingFileAndBadLine) {
    {
        ConsoleCapture cap("");
        int ii = 0, jj = 0, last = 0;
        EXPECT_EQ(readdsco("xovtemp2.COO", ii, jj, last), 1);
        EXPECT_EQ(cap.lines(), std::vector<std::string>{" ++++ no current position +++"});
    }
    // A line without two whole numbers ends the reading; the marks before it count.
    rec.dir().write("xovtemp1.COO", "  12  34\n  56,78\n  90\n  11  22\n");
    ConsoleCapture cap("");
    int ii = 0, jj = 0, last = 0;
    EXPECT_EQ(readdsco("xovtemp1.COO", ii, jj, last), 0);
    EXPECT_EQ(last, 2);
    EXPECT_EQ(ii, 56);
    EXPECT_EQ(jj, 78);
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{"     *** read error ***", " ..last marked coordinate:     56    78"}));
}

}  // namespace
