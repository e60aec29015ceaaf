// The picture expression: what the grammar takes and refuses with its echo
// (a number standing without a frame refused with its own line),
// strict left-to-right evaluation, scales written before a frame, zero
// divisors, boxes with and without a copy of the first term, the size
// warning and the question for the expression.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "common/boxes.h"
#include "common/frames.h"
#include "common/store.h"
#include "common/textfield.h"
#include "imageops/parith.h"
#include "support/picture.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::Rows;

TEST(ParexpGrammar, EchoesWhatItTakes) {
    struct Case {
        const char* text;
        const char* echo;
    };
    const std::vector<Case> cases = {
        {"p1=2.5*p2+5.9*p3", " p1=     2.500*p2  +     5.900*p3   "},
        {"p3=p1-p2*p4", " p3=     1.000*p1  -     1.000*p2  *     1.000*p4   "},
        {"p3=100/p2", " p3=   100.000/p2   "},
        {"p1=p2+", " p1=     1.000*p2  +"},
        {"p2=1e3*p2", " p2=  1000.000*p2   "},
        {" p5 = -0.5 * p1 / p2 ", " p5=    -0.500*p1  /     1.000*p2   "},
        {"p1=p1+p1+p1+p1+p1+p1", " p1=     1.000*p1  +     1.000*p1  +     1.000*p1  +     1.000*p1  +     1.000*p1  +"
                                 "     1.000*p1   "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Parexp e;
        ASSERT_TRUE(parse_parexp(c.text, 5, e));
        EXPECT_EQ(parexp_echo(e), c.echo);
    }
}

TEST(ParexpGrammar, RefusesWhatItCannotRead) {
    for (const char* text : {"p1p2", "P1=P2", "p0=p2", "p1=p0", "p1=px", "p6=p1", "p1=a*p2", "p1=5", "p1=0/p2",
                             "p1=*p2", "p1=p1+p1+p1+p1+p1+p1+p1", "", "                                                  p1=p2"}) {
        SCOPED_TRACE(text);
        Parexp e;
        EXPECT_FALSE(parse_parexp(text, 5, e));
    }
}

TEST(ParexpGrammar, RefusesANumberThatStandsWithoutAFrame) {
    // The grammar has no constant term: a number after the last joining
    // operator, or before a frame without * or /, is refused and kept to be
    // named, not skipped.
    struct Case {
        const char* text;
        const char* lone;
    };
    const std::vector<Case> cases = {
        {"p1=p1+100", "100"},       {"p1=p1 + 100 ", "100"}, {"p1=100+p2", "100"},     {"p1=p2*2", "2"},
        {"p1=p2*-1", "-1"},         {"p1=p2+1.5e2", "1.5e2"}, {"p1=p2+100+p3", "100"}, {"p1=5", "5"},
        {"p4=p1-p2/4-", "4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Parexp e;
        EXPECT_FALSE(parse_parexp(c.text, 5, e));
        EXPECT_EQ(e.lone, c.lone);
    }
    // Scales with their operator, and an operator after the last term with
    // nothing after it, stay as they were.
    for (const char* text : {"p4=p3*2/p2", "p1=p2+", "p1=2*p2-3/p3", "p1=p2 - "}) {
        SCOPED_TRACE(text);
        Parexp e;
        EXPECT_TRUE(parse_parexp(text, 5, e));
        EXPECT_EQ(e.lone, "");
    }
}

// Frames 1..4 of 4 x 3 (frame 5 the scratch frame).
class Parith : public ::testing::Test {
protected:
    static constexpr int kNu = 4, kNv = 3, kKf = 5;
    std::vector<std::int32_t> words = std::vector<std::int32_t>(kNu * kNv * kKf, 0);
    Pics p{words.data(), kNu, kNv, kKf};

    void SetUp() override {
        pic = pic_t{};
        picc = picc_t{};
        box = box_t{};
        for (int f = 1; f < kKf; ++f) {
            pic.nii(f) = kNu;
            pic.njj(f) = kNv;
            picc.ncomc(f) = padto("frame " + std::to_string(f) + " comment that goes on and on", kComcLen);
        }
        set(1, {{10, 20, 30, 40}, {-5, 0, 5, 7}, {1, 2, 3, 4}});
        set(2, {{2, 0, 3, -4}, {1, 1, 0, 2}, {5, 5, 5, 5}});
        set(3, {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}});
        set(4, {{-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}});
    }
    void TearDown() override {
        pic = pic_t{};
        picc = picc_t{};
        box = box_t{};
    }
    void set(int f, const Rows& rows) { xovtest::set_rows(p, f, rows); }
    Rows get(int f) { return xovtest::get_rows(p, f, kNu, kNv); }
    std::vector<std::string> run(const std::string& expr, const std::string& boxtext = "", const std::string& input = "") {
        ConsoleCapture cap(input);
        EXPECT_TRUE(parith(expr, boxtext, p));
        return cap.lines();
    }
};

TEST_F(Parith, EvaluatesLeftToRightWithoutPrecedence) {
    struct Case {
        const char* expr;
        Rows want;
    };
    const std::vector<Case> cases = {
        // 2.5 F1 + 5.9 F2 (products in single precision, halves away from zero)
        {"p4=2.5*p1+5.9*p2", {{37, 50, 93, 76}, {-7, 6, 13, 29}, {32, 35, 37, 40}}},
        // (F1 - F2) * F3, not F1 - F2 * F3
        {"p4=p1-p2*p3", {{8, 20, 27, 44}, {-12, -2, 10, 10}, {-12, -9, -6, -3}}},
        // F1 / 100
        {"p4=100/p1", {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"p4=10/p1", {{1, 2, 3, 4}, {-1, 0, 1, 1}, {0, 0, 0, 0}}},
        // F1 / F2, 0 wherever F2 is 0
        {"p4=p1/p2", {{5, 0, 10, -10}, {-5, 0, 0, 4}, {0, 0, 1, 1}}},
        {"p4=p1", {{10, 20, 30, 40}, {-5, 0, 5, 7}, {1, 2, 3, 4}}},
        {"p4=p1+", {{10, 20, 30, 40}, {-5, 0, 5, 7}, {1, 2, 3, 4}}},
        // The result frame may be a term: all terms are read first.
        {"p1=p1*p1-p1", {{90, 380, 870, 1560}, {30, 0, 20, 42}, {0, 2, 6, 12}}},
        {"p4=1e9*p1*p3", {{INT_MAX, INT_MAX, INT_MAX, INT_MAX}, {INT_MIN + 1, 0, INT_MAX, INT_MAX}, {INT_MAX, INT_MAX, INT_MAX, INT_MAX}}},  // held above the blank value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        SetUp();
        const auto lines = run(c.expr);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1], "   ...operating on whole picture");
        const int fr = c.expr[1] - '0';
        EXPECT_EQ(get(fr), c.want);
        EXPECT_EQ(pic.nfl(6, fr), 1);
    }
}

TEST_F(Parith, BlankInAnyTermGivesABlank) {
    // A blank pixel (the lowest value) in any term gives a blank, also over
    // a zero divisor (where a valued pixel gives 0) and in a product with 0.
    constexpr int B = INT_MIN;
    set(1, {{B, 20, B, 40}, {-5, 0, 5, 7}, {1, 2, 3, B}});
    set(2, {{2, 0, 0, B}, {1, B, 0, 2}, {5, 5, 5, 5}});
    struct Case {
        const char* expr;
        Rows want;
    };
    const std::vector<Case> cases = {
        {"p4=p1/p2", {{B, 0, B, B}, {-5, B, 0, 4}, {0, 0, 1, B}}},
        {"p4=p1*p2", {{B, 0, B, B}, {-5, B, 0, 14}, {5, 10, 15, B}}},
        {"p4=0*p1+p2", {{B, 0, B, B}, {1, B, 0, 2}, {5, 5, 5, B}}},
        {"p4=2*p2-p3", {{3, -1, -1, B}, {0, B, -2, 2}, {7, 7, 7, 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        run(c.expr);
        EXPECT_EQ(get(4), c.want);
    }
}

TEST_F(Parith, ResultRecordsAndComment) {
    pic.nii(1) = 3;  // the first term's picture decides the size
    pic.njj(1) = 2;
    pic.nii(2) = 3;
    pic.njj(2) = 2;
    pic.nf(4) = 9;
    run("p4=p1+p2");
    EXPECT_EQ(pic.nii(4), 3);
    EXPECT_EQ(pic.njj(4), 2);
    EXPECT_EQ(pic.nf(4), 9);  // the directory link stays without a box
    EXPECT_EQ(picc.ncomc(4), padto("frame 1 comment that goes on ap4=", kComcLen));
    EXPECT_EQ(get(4), (Rows{{12, 20, 33, -1}, {-4, 1, 5, -1}, {-1, -1, -1, -1}}));
}

TEST_F(Parith, BoxesCopyTheFirstTermOrKeepTheResult) {
    box.ibox(1, 3) = 2;
    box.ibox(2, 3) = 3;
    box.ibox(3, 3) = 2;
    box.ibox(4, 3) = 9;  // reaches beyond the picture: clipped
    pic.nf(1) = 6;
    pic.nfl(4, 1) = 2;
    auto lines = run("p4=p1+p2", "BOX3");
    EXPECT_EQ(lines, (std::vector<std::string>{" p4=     1.000*p1  +     1.000*p2   ",
                                               "  ...operating on I=    2 to    3, J=    2 to    9"}));
    // Outside the box frame 4 is a copy of frame 1, with its records.
    EXPECT_EQ(get(4), (Rows{{10, 20, 30, 40}, {-5, 1, 5, 7}, {1, 7, 8, 4}}));
    EXPECT_EQ(picc.ncomc(4), picc.ncomc(1));
    EXPECT_EQ(pic.nf(4), 6);
    EXPECT_EQ(pic.nfl(4, 4), 2);
    EXPECT_EQ(pic.nfl(6, 4), 1);
    // A result that is a term keeps its pixels outside the box.
    run("p2=p1-p2", "box3");
    EXPECT_EQ(get(2), (Rows{{2, 0, 3, -4}, {1, -1, 5, 2}, {5, -3, -2, 5}}));
    lines = run("p4=p3", "BOXz");
    EXPECT_EQ(lines.back(), "   *** ERROR *** illegal box number");
    EXPECT_EQ(get(4), (Rows{{10, 20, 30, 40}, {-5, 1, 5, 7}, {1, 7, 8, 4}}));
}

TEST_F(Parith, SizeWarningAndRefusals) {
    pic.nii(3) = 2;
    auto lines = run("p4=p1+p3", "", "n\n");
    EXPECT_EQ(lines.back(), "    Do you want to continue (y=<cr>/n): ");
    EXPECT_EQ(lines[lines.size() - 2], "  ++++Warning: frames have different sizes,");
    EXPECT_EQ(get(4)[0][0], -1);
    run("p4=p1+p3+p3", "", "\n");  // any other answer goes on, asking once
    EXPECT_EQ(get(4)[0][0], 12);
    lines = run("p4=p1+p7");
    EXPECT_EQ(lines, std::vector<std::string>{"    **** INCORRECT PARITH expression ****"});
    EXPECT_EQ(get(4)[0][0], 12);
    // A constant term says what stands alone, and nothing changes.
    const auto before = words;
    lines = run("p1=p1+100");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "  *** 100 stands without a frame: terms are pN, c*pN or c/pN (car adds a constant) ***",
                         "    **** INCORRECT PARITH expression ****"}));
    EXPECT_EQ(words, before);
}

TEST_F(Parith, AsksForTheExpressionAndThenUsesNoBox) {
    box.ibox(1, 3) = 1;
    box.ibox(2, 3) = 1;
    box.ibox(3, 3) = 1;
    box.ibox(4, 3) = 1;
    ConsoleCapture cap("p4=p3*2/p2\n");
    EXPECT_TRUE(parith("", "BOX3", p));
    EXPECT_EQ(cap.output(),
              "  Enter expression: (e.g. p1=2.5*p2+5.9*p3, MAX 5 operations\n"
              "       :  p4=     1.000*p3  *     2.000/p2   \n"
              "   ...operating on whole picture\n");
    // F3 * (F2 / 2): the scale 2 belongs to the term after it.
    const Rows want = {{1, 0, 2, -2}, {1, 1, 0, 2}, {8, 8, 8, 8}};
    EXPECT_EQ(get(4), want);
    ConsoleCapture eof("");
    EXPECT_TRUE(parith("", "", p));
    EXPECT_EQ(get(4), want);
}

}  // namespace
