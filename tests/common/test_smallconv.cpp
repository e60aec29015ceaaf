// The bell, numbered-name digits and integer limits.
#include <gtest/gtest.h>

#include <climits>

#include "common/inputs.h"
#include "support/testsupport.h"

namespace {

// Each case pairs a number with the three characters expected: 0 to 999 are zero-padded, so 7
// gives "007", while 1234 keeps its last two digits behind an x and negatives turn digits into x.
TEST(Ntocha, ThreeDigits) {
    struct Case {
        int n;
        const char* text;
    } cases[] = {
        {7, "007"}, {0, "000"}, {50, "050"}, {999, "999"}, {1234, "x34"}, {-7, "00x"}, {-123, "xxx"}, {1000, "x00"},
    };
    for (const auto& c : cases) EXPECT_EQ(xov::ntocha(c.n), c.text) << c.n;
}

TEST(Ntocha4, FourDigits) {
    struct Case {
        int n;
        const char* text;
    } cases[] = {
        {7, "0007"}, {2024, "2024"}, {9999, "9999"}, {12345, "x345"}, {-5, "000x"}, {-1234, "xxxx"},
    };
    for (const auto& c : cases) EXPECT_EQ(xov::ntocha4(c.n), c.text) << c.n;
}

TEST(Intlim, IntegerUnchanged) {
    for (int n : {0, 5, -7, INT_MAX, INT_MIN}) EXPECT_EQ(xov::intlimi(n), n);
}

// 0.49999997 is the float just below a half, where x + 0.5 in float gives 1; clamping stops at
// INT_MIN + 1, so rounding never yields INT_MIN itself.
TEST(Intlim, RealRoundsHalvesAwayFromZero) {
    struct Case {
        float x;
        int n;
    } cases[] = {
        {2.5f, 3},         {-2.5f, -3},       {2.49f, 2},          {-2.49f, -2}, {0.5f, 1},
        {-0.5f, -1},       {0.0f, 0},         {0.49999997f, 0},    // float x + 0.5 would round to 1
        {8388609.0f, 8388609},                                      // odd above 2^23
        {1.0e10f, INT_MAX}, {-1.0e10f, INT_MIN + 1},  // the lowest value marks a blank pixel
    };
    for (const auto& c : cases) EXPECT_EQ(xov::intlimr(c.x), c.n) << c.x;
}

// Zero or below writes nothing; from one up, a blank, one bell per count up to two, then a
// newline, so 9 writes the same as 2.
TEST(Rbell, WritesBlankAndBells) {
    struct Case {
        int n;
        const char* out;
    } cases[] = {
        {0, ""}, {-3, ""}, {1, " \a\n"}, {2, " \a\a\n"}, {9, " \a\a\n"},
    };
    for (const auto& c : cases) {
        // A fresh capture for each case keeps one call's output out of the next case's check.
        xovtest::ConsoleCapture cap("");
        xov::rbell(c.n);
        EXPECT_EQ(cap.output(), c.out) << c.n;
    }
}

}  // namespace
