// Frame arithmetic on small pictures: "car" with every operator, its box,
// its refusals and its question; "sum" and "aver" with their rounding,
// records and refusals; "pdiv" with its two ways of asking and its zeros;
// values beyond the 32-bit range held at its limits.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/boxes.h"
#include "common/frames.h"
#include "common/store.h"
#include "common/textfield.h"
#include "imageops/arith.h"
#include "support/picture.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::Rows;

// Frames 1..4 of 6 x 5 (frame 5 the scratch frame); the pictures are 4 x 3
// in the frame's corner, and the pixels outside them hold kOutside.
class Arith : public ::testing::Test {
protected:
    static constexpr int kNu = 6, kNv = 5, kKf = 5, kNi = 4, kNj = 3, kOutside = -777;
    std::vector<std::int32_t> words = std::vector<std::int32_t>(kNu * kNv * kKf, kOutside);
    Pics p{words.data(), kNu, kNv, kKf};

    void SetUp() override {
        pic = pic_t{};
        picc = picc_t{};
        box = box_t{};
        for (int f = 1; f < kKf; ++f) {
            pic.nii(f) = kNi;
            pic.njj(f) = kNj;
            picc.ncomc(f) = padto("comment of frame " + std::to_string(f) + " that is long", kComcLen);
        }
    }
    void TearDown() override {
        pic = pic_t{};
        picc = picc_t{};
        box = box_t{};
    }
    void set(int f, const Rows& rows) { xovtest::set_rows(p, f, rows); }
    Rows get(int f) { return xovtest::get_rows(p, f, kNi, kNj); }
    // The pixels of frame f outside the picture are as they were.
    void expect_outside_untouched(int f) {
        for (int j = 1; j <= kNv; ++j)
            for (int i = 1; i <= kNu; ++i)
                if (i > kNi || j > kNj) {
                    ASSERT_EQ(p.ix(i, j, f), kOutside) << i << "," << j << " of frame " << f;
                }
    }
};


TEST_F(Arith, CarOperatorsRoundingAndBoxes) {
    box.ibox(1, 3) = 2;  // box 3: columns 2..3, row 2
    box.ibox(2, 3) = 3;
    box.ibox(3, 3) = 2;
    box.ibox(4, 3) = 2;
    box.ibox(1, 4) = 3;  // box 4 reaches beyond the picture and the frame
    box.ibox(2, 4) = 50;
    box.ibox(3, 4) = 0;
    box.ibox(4, 4) = 1;
    const Rows start = {{10, -3, 7, 0}, {5, -5, 3, 1}, {-1, 2, -7, 9}};
    struct Case {
        const char* op;
        const char* box;
        std::vector<std::string> lines;
        Rows want;
    };
    const std::vector<Case> cases = {
        {"-5", "", {"  ...FRAME 1 -     5.0000"}, {{5, -8, 2, -5}, {0, -10, -2, -4}, {-6, -3, -12, 4}}},
        {"+2.5", "", {"  ...FRAME 1 +     2.5000"}, {{13, 0, 10, 3}, {8, -2, 6, 4}, {2, 5, -4, 12}}},
        {"-2.5", "", {"  ...FRAME 1 -     2.5000"}, {{7, -6, 4, -3}, {2, -8, 0, -2}, {-4, -1, -10, 6}}},
        {"/2.0", "BOX3",
         {"  ...FRAME 1 /     2.0000", "  ...operating on I=    2 to    3, J=    2 to    2"},
         {{10, -3, 7, 0}, {5, -3, 2, 1}, {-1, 2, -7, 9}}},  // -2.5 and 1.5 round away from zero
        {"*1.5", "", {"  ...FRAME 1 *     1.5000"}, {{15, -5, 11, 0}, {8, -8, 5, 2}, {-2, 3, -11, 14}}},
        // A box text naming no box is refused before anything changes.
        {"*1.5", "box0", {"  *** box0 names no box (BOX1 ... BOX9), nothing done ***"}, start},
        {"*2", "BOX4",
         {"  ...FRAME 1 *     2.0000", "  ...operating on I=    3 to   50, J=    0 to    1"},
         {{10, -3, 14, 0}, {5, -5, 3, 1}, {-1, 2, -7, 9}}},
        {"*2", "BOXx", {"  *** BOXx names no box (BOX1 ... BOX9), nothing done ***"}, start},
        {"*2", "box4", {"  ...FRAME 1 *     2.0000", "  ...operating on I=    3 to   50, J=    0 to    1"},
         {{10, -3, 14, 0}, {5, -5, 3, 1}, {-1, 2, -7, 9}}},
        {"%3", "", {"  ...FRAME 1 %     3.0000", "   **** INCORRECT INPUT ****"}, start},
        {"/0", "", {"  ...FRAME 1 /     0.0000", "   **** INCORRECT INPUT ****"}, start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + c.box);
        set(1, start);
        pic.nfl(6, 1) = 0;
        ConsoleCapture cap("");
        char op = ' ';
        float cons = 0.0f;
        EXPECT_TRUE(carith(1, op, cons, c.op, c.box, 0, p));
        EXPECT_EQ(cap.lines(), c.lines);
        EXPECT_EQ(get(1), c.want);
        EXPECT_EQ(pic.nfl(6, 1), c.want == start ? 0 : 1);
        expect_outside_untouched(1);
    }
}

TEST_F(Arith, CarAsksForWhatDoesNotRead) {
    set(2, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}});
    {
        // No frame, no text: both asked; a text whose constant does not
        // read (or is missing) is asked again.
        ConsoleCapture cap("2\n+abc\n*\n+ 1e1\n");
        char op = ' ';
        float cons = 0.0f;
        EXPECT_TRUE(carith(0, op, cons, "", "", 0, p));
        EXPECT_EQ(cap.output(),
                  "  ....Enter frame number...:    Enter operation (*/+-) and constant :    Enter operation (*/+-) and "
                  "constant :    Enter operation (*/+-) and constant :   ...FRAME 2 +    10.0000\n");
        EXPECT_EQ(op, '+');
        EXPECT_FLOAT_EQ(cons, 10.0f);
        EXPECT_EQ(get(2), (Rows{{11, 12, 13, 14}, {15, 16, 17, 18}, {19, 20, 21, 22}}));
    }
    {
        // End of input at the question changes nothing.
        ConsoleCapture cap("");
        char op = ' ';
        float cons = 0.0f;
        EXPECT_TRUE(carith(2, op, cons, "+x", "", 0, p));
        EXPECT_EQ(get(2), (Rows{{11, 12, 13, 14}, {15, 16, 17, 18}, {19, 20, 21, 22}}));
    }
    {
        // ifl 1: the operator and constant as passed, the text unread.
        ConsoleCapture cap("");
        char op = '*';
        float cons = -1.0f;
        EXPECT_TRUE(carith(2, op, cons, "+1000", "", 1, p));
        EXPECT_EQ(get(2), (Rows{{-11, -12, -13, -14}, {-15, -16, -17, -18}, {-19, -20, -21, -22}}));
    }
}

TEST_F(Arith, CarHoldsResultsWithin32BitsAndSaysHowManyPixelsItClipped) {
    // Results beyond the 32-bit range are held at its limits (never
    // wrapped), and a line after the operation's line counts the pixels so
    // held; a run that holds none prints no such line.
    const Rows edges = {{INT_MAX - 1, 5, INT_MIN + 1, -5}, {1000, -1000, 0, 1}, {2, 3, 4, 5}};
    const Rows small = {{0, 0, 0, 0}, {1000, -1000, 0, 1}, {2, 3, 4, 5}};
    struct Case {
        const char* op;
        Rows start, want;
        int clipped;
    };
    // The lowest value marks a blank pixel: results are held one above it.
    const int top = INT_MAX, bottom = INT_MIN + 1;
    const std::vector<Case> cases = {
        {"+10", edges, {{top, 15, bottom + 10, 5}, {1010, -990, 10, 11}, {12, 13, 14, 15}}, 1},
        {"-100", edges, {{top - 101, -95, bottom, -105}, {900, -1100, -100, -99}, {-98, -97, -96, -95}}, 1},
        {"+1", small, {{1, 1, 1, 1}, {1001, -999, 1, 2}, {3, 4, 5, 6}}, 0},
        {"*3e9", small, {{0, 0, 0, 0}, {top, bottom, 0, top}, {top, top, top, top}}, 7},
        {"*100000000", small, {{0, 0, 0, 0}, {top, bottom, 0, 100000000}, {200000000, 300000000, 400000000, 500000000}}, 2},
        {"/1e-9", small, {{0, 0, 0, 0}, {top, bottom, 0, 1000000000}, {2000000000, top, top, top}}, 5},
        // In single precision the largest value is 2^31: negated it fits,
        // the smallest value negated does not.
        {"*-1", {{bottom, top, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, {{top, bottom, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, 1},
        // A constant beyond 32 bits is added whole: -5 + 3e9 lies beyond
        // the range too, the smallest value does not.
        {"+3e9", edges, {{top, top, 852516353, top}, {top, top, top, top}, {top, top, top, top}}, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        set(1, c.start);
        ConsoleCapture cap("");
        char op = ' ';
        float cons = 0.0f;
        EXPECT_TRUE(carith(1, op, cons, c.op, "", 0, p));
        EXPECT_EQ(get(1), c.want);
        const auto lines = cap.lines();
        ASSERT_EQ(lines.size(), c.clipped > 0 ? 2u : 1u) << xovtest::joined(lines);
        EXPECT_EQ(lines[0].rfind("  ...FRAME 1 ", 0), 0u) << lines[0];
        if (c.clipped > 0) {
            EXPECT_EQ(lines[1], "  +++ " + std::to_string(c.clipped) + " pixels clipped at the 32-bit limits");
        }
        expect_outside_untouched(1);
    }
}

TEST_F(Arith, BlankPixelsStayBlankAndAreNeverCountedAsClipped) {
    // A blank pixel (the lowest 32-bit value) has no value: every operation
    // leaves it blank and counts it nowhere; a two-frame result is blank
    // where either operand is, and a value never turns into a blank.
    constexpr int B = INT_MIN;
    const int top = INT_MAX, bottom = INT_MIN + 1;
    const Rows a = {{B, 100, -7, bottom}, {2000000000, B, 0, 3}, {B, B, 40, -40}};
    const Rows b = {{5, B, 2, 1}, {0, B, B, 0}, {1, 8, -8, 4}};
    struct Case {
        const char* what;
        std::function<void()> run;
        int frame;
        Rows want;
        int clipped;  // the count on the clipping line, 0 for no line
    };
    char op = ' ';
    float cons = 0.0f;
    const std::vector<Case> cases = {
        {"*1000", [&] { carith(1, op, cons, "*1000", "", 0, p); }, 1,
         {{B, 100000, -7000, bottom}, {top, B, 0, 3000}, {B, B, 40000, -40000}}, 2},
        {"/-4", [&] { carith(1, op, cons, "/-4", "", 0, p); }, 1,
         {{B, -25, 2, 536870912}, {-500000000, B, 0, -1}, {B, B, -10, 10}}, 0},
        {"+1000", [&] { carith(1, op, cons, "+1000", "", 0, p); }, 1,
         {{B, 1100, 993, bottom + 1000}, {2000001000, B, 1000, 1003}, {B, B, 1040, 960}}, 0},
        {"-1000", [&] { carith(1, op, cons, "-1000", "", 0, p); }, 1,
         {{B, -900, -1007, bottom}, {1999999000, B, -1000, -997}, {B, B, -960, -1040}}, 1},
        {"sum", [&] { sumpic(1, 2, 3, 0, p); }, 3, {{B, B, -5, bottom}, {2000000000, B, B, 3}, {B, B, 32, -36}}, 0},
        {"aver", [&] { sumpic(1, 2, 3, 1, p); }, 3, {{B, B, -3, -1073741824}, {1000000000, B, B, 2}, {B, B, 16, -18}}, 0},
        // Over a zero divisor a valued pixel gives 0, a blank stays blank.
        {"pdiv", [&] { pdiv(1, 2, 3, 10.0f, p); }, 3, {{B, B, -35, bottom}, {0, B, B, 0}, {B, B, -50, -100}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set(1, a);
        set(2, b);
        set(3, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
        ConsoleCapture cap("");
        c.run();
        EXPECT_EQ(get(c.frame), c.want);
        const std::string out = cap.output();
        if (c.clipped > 0) {
            EXPECT_NE(out.find("  +++ " + std::to_string(c.clipped) + " pixels clipped at the 32-bit limits"),
                      std::string::npos)
                << out;
        } else {
            EXPECT_EQ(out.find("clipped"), std::string::npos) << out;
        }
        expect_outside_untouched(c.frame);
    }
}

TEST_F(Arith, SumAndAverRoundInSinglePrecision) {
    set(1, {{3, -3, 16777217, INT_MAX}, {1, 2, 0, -7}, {0, 0, 0, 0}});
    set(2, {{4, -4, 16777217, INT_MAX}, {1, 3, 0, -8}, {0, 0, 0, 0}});
    pic.nf(1) = 7;
    for (int k = 1; k <= 5; ++k) pic.nfl(k, 3) = 40 + k;
    {
        ConsoleCapture cap("");
        EXPECT_TRUE(sumpic(1, 2, 3, 1, p));
        EXPECT_EQ(cap.output(), "");
    }
    // 3.5 -> 4, -3.5 -> -4; 2^24+1 is 2^24 in single precision.
    EXPECT_EQ(get(3), (Rows{{4, -4, 16777216, INT_MAX}, {1, 3, 0, -8}, {0, 0, 0, 0}}));
    EXPECT_EQ(picc.ncomc(3), padto("comment of frame 1 that is lonaver", kComcLen));
    EXPECT_EQ(pic.nf(3), 7);
    EXPECT_EQ(pic.nfl(6, 3), 1);
    EXPECT_EQ(pic.nfl(2, 3), 42);  // the counters stay
    {
        ConsoleCapture cap("");
        EXPECT_TRUE(sumpic(1, 2, 4, 0, p));
    }
    EXPECT_EQ(get(4), (Rows{{7, -7, 33554432, INT_MAX}, {2, 5, 0, -15}, {0, 0, 0, 0}}));
    EXPECT_EQ(picc.ncomc(4), padto("comment of frame 1 that is lonsum", kComcLen));
    expect_outside_untouched(4);
    // In place: the result frame may be an operand.
    {
        ConsoleCapture cap("");
        EXPECT_TRUE(sumpic(2, 2, 2, 0, p));
    }
    EXPECT_EQ(p.ix(1, 1, 2), 8);
}

TEST_F(Arith, SumAsksAndRefuses) {
    set(1, {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}});
    set(2, {{2, 2, 2, 2}, {2, 2, 2, 2}, {2, 2, 2, 2}});
    set(3, {{9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}});
    {
        ConsoleCapture cap("1\n2\n6\n");
        EXPECT_TRUE(sumpic(0, 0, 0, 0, p));
        EXPECT_EQ(cap.output(),
                  "  ....Enter FIRST frame number...:   ....Enter SECOND frame number...:    Enter frame # for storing "
                  "result:   **** INPUT ERROR ***, NO SUM TAKEN\n");
    }
    {
        ConsoleCapture cap("3\n");
        EXPECT_TRUE(sumpic(1, 2, -1, 0, p));
        EXPECT_EQ(cap.output(), "   Enter frame # for storing result: ");
    }
    EXPECT_EQ(p.ix(1, 1, 3), 3);
    pic.nii(2) = 3;
    set(3, {{9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}});
    {
        ConsoleCapture cap("");
        EXPECT_TRUE(sumpic(1, 2, 3, 1, p));
        EXPECT_EQ(cap.lines(), (std::vector<std::string>{"  **** DISCREPANT NI, NJ;", "  **** INPUT ERROR ***, NO SUM TAKEN"}));
    }
    EXPECT_EQ(p.ix(1, 1, 3), 9);
}

TEST_F(Arith, PdivScaledRatioWithZeros) {
    set(1, {{10, 20, 30, -30}, {7, 0, 1, 2}, {INT_MAX, 5, 5, 5}});
    set(2, {{3, 0, 7, 7}, {2, 5, 0, 3}, {1, 5, 5, 5}});
    {
        ConsoleCapture cap("");
        EXPECT_TRUE(pdiv(1, 2, 3, 1000.0f, p));
        EXPECT_EQ(cap.lines(), std::vector<std::string>{"  FRAME 3 =    1000.000 *FRAME 1 / FRAME 2"});
    }
    // 10000/3 = 3333.33, 30000/7 = 4285.71, -4285.71, 3500, 0, 666.67
    EXPECT_EQ(get(3), (Rows{{3333, 0, 4286, -4286}, {3500, 0, 0, 667}, {INT_MAX, 1000, 1000, 1000}}));
    EXPECT_EQ(picc.ncomc(3), padto("comment of frame 1 that is lonpdiv", kComcLen));
    EXPECT_EQ(pic.nfl(6, 3), 1);
    expect_outside_untouched(3);
}

TEST_F(Arith, PdivAsksForTheConstantOrForEverything) {
    set(1, {{10, 20, 30, 40}, {1, 1, 1, 1}, {1, 1, 1, 1}});
    set(2, {{5, 5, 5, 5}, {1, 1, 1, 1}, {1, 1, 1, 1}});
    {
        ConsoleCapture cap("2\n");
        EXPECT_TRUE(pdiv(1, 2, 3, 0.0f, p));
        EXPECT_EQ(cap.output(), "   FRAME 3 = CONST * FRAME 1 / FRAME 2\n   Enter constant, (REAL), ctr d out: ");
    }
    EXPECT_EQ(p.ix(4, 1, 3), 16);
    {
        // Four values over two lines, separated by commas and blanks.
        ConsoleCapture cap("3,1\n2 4\n");
        EXPECT_TRUE(pdiv(0, 0, 0, 0.0f, p));
        EXPECT_EQ(cap.output(), "   Enter mult const.(C), F1, F2, F<RES>.\n   (F<RES>=C*F1/F2), ctr d out: ");
    }
    EXPECT_EQ(p.ix(1, 1, 4), 6);
    struct Case {
        int f1, f2, fres;
        float c;
        const char* input;
        std::vector<std::string> tail;  // the last lines printed
    };
    const std::vector<Case> cases = {
        {0, 0, 0, 0.0f, "2 1 2 x\n", {"   (F<RES>=C*F1/F2), ctr d out:    *** NO DIVISION TAKEN ***"}},
        {0, 0, 0, 0.0f, "2 1 2 6\n", {"   (F<RES>=C*F1/F2), ctr d out:    *** NO DIVISION TAKEN ***"}},
        {0, 0, 0, 0.0f, "0 1 2 3\n", {"   (F<RES>=C*F1/F2), ctr d out: "}},  // constant 0: silently nothing
        {0, 0, 0, 0.0f, "2 1\n", {"   (F<RES>=C*F1/F2), ctr d out: "}},     // end of input
        {1, 2, 9, 2.0f, "", {"  FRAME 9 =       2.000 *FRAME 1 / FRAME 2", "   *** NO DIVISION TAKEN ***"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        set(3, {{-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}});
        ConsoleCapture cap(c.input);
        EXPECT_TRUE(pdiv(c.f1, c.f2, c.fres, c.c, p));
        const auto lines = cap.lines();
        ASSERT_GE(lines.size(), c.tail.size());
        EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(c.tail.size()), lines.end()), c.tail);
        EXPECT_EQ(p.ix(1, 1, 3), -1);
    }
    pic.njj(2) = 2;
    ConsoleCapture cap("");
    EXPECT_TRUE(pdiv(1, 2, 3, 1.0f, p));
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{"  FRAME 3 =       1.000 *FRAME 1 / FRAME 2",
                                                     "   ***DISCREPANT NI, NJ****", "   *** NO DIVISION TAKEN ***"}));
}

}  // namespace
