// The "cc" calculator through the real program: expressions and settings,
// leaving with a blank line (done) or with "off" and a term and by the end of
// input (not done: the word is then an invalid command), lines that stay out
// of the history, lines from a macro, and Omega values that last from one
// visit to the next; answers beyond the range of a real.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/testsupport.h"

namespace {

using xovtest::find_line;
using xovtest::run_xov;
using xovtest::TempDir;

const std::string kInvalid = " **** Invalid command ****";
const std::string kHeader = " CALCULATOR MODE: enter h for help";
const std::string kP = " ^^ ";

int count_invalid(const std::vector<std::string>& lines) {
    int n = 0;
    for (const auto& l : lines)
        if (l.find(kInvalid) != std::string::npos) ++n;
    return n;
}

TEST(CcCalculator, LeftWithABlankLine) {
    TempDir dir;
    auto r = run_xov(dir,
                     "cc\n"
                     "2+3*4\n"
                     "2e3\n"
                     "pds 1\n"
                     "qdif 3,5\n"
                     "1/0\n"
                     "\n"  // leaves: done
                     "hist\n"
                     "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const int h = xovtest::find_end(r.lines, ">> " + kHeader);
    ASSERT_GE(h, 0) << r.output;
    const std::vector<std::string> want = {
        kP + "        2.0000    +  3.0000    *  4.0000     ",
        "          =   20.00000    ",
        kP + "        2.0000    e  3.0000     ",
        "          =   8.000000    ",
        kP + " pds    1.0000     ",
        "          =   4496.985    ",
        kP + " qdif   3.0000    ,  5.0000     ",
        "  +++ b is greater than a, no diff taken ",
        "          =   3.000000    ",
        kP + "        1.0000    /  0.0000     ",
        " ***********ILLEGAL EXPRESSION**********",
    };
    ASSERT_GT(r.lines.size(), static_cast<std::size_t>(h) + want.size()) << r.output;
    for (std::size_t k = 0; k < want.size(); ++k)
        EXPECT_EQ(r.lines[static_cast<std::size_t>(h) + 1 + k], want[k]) << k << "\n" << r.output;
    // Left with the blank line: the word was handled.
    EXPECT_EQ(count_invalid(r.lines), 0) << r.output;
    // The calculator's lines do not reach the history.
    EXPECT_GE(find_line(r.lines, "  <  1:: cc" + std::string(58, ' ')), 0) << r.output;
    EXPECT_EQ(r.output.find("  <  2:: 2+3*4"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find(":: pds"), std::string::npos) << r.output;
}

TEST(CcCalculator, LeftNotDone) {
    struct Case {
        const char* what;
        std::string script;
        std::string last;  // the calculator's last line, followed by the invalid-command line
    };
    const Case cases[] = {
        {"off with a term", "cc\noff 1\nstop\n", kP + " off    1.0000     "},
        {"off with an expression", "cc\n7\noff ans*2\nstop\n", kP + " off    7.0000    *  2.0000     "},
        {"end of input", "cc\n2+2\n", "          =   4.000000    "},
    };
    for (const Case& c : cases) {
        TempDir dir;
        auto r = run_xov(dir, c.script);
        const int k = find_line(r.lines, c.last);
        ASSERT_GE(k, 0) << c.what << "\n" << r.output;
        ASSERT_LT(static_cast<std::size_t>(k) + 1, r.lines.size()) << c.what << "\n" << r.output;
        // After "off" the invalid-command line follows on a line of its own;
        // at the end of input it follows the prompt.
        const std::string& next = r.lines[static_cast<std::size_t>(k) + 1];
        EXPECT_TRUE(next == kInvalid || next == kP + kInvalid) << c.what << "\n" << r.output;
        EXPECT_EQ(count_invalid(r.lines), 1) << c.what << "\n" << r.output;
    }
}

TEST(CcCalculator, OffAloneIsIllegalAndTheCalculatorGoesOn) {
    TempDir dir;
    auto r = run_xov(dir, "cc\noff\nsqrt 16\n\nstop\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_GE(find_line(r.lines, kP + " ***********ILLEGAL EXPRESSION**********"), 0) << r.output;
    EXPECT_GE(find_line(r.lines, "          =   4.000000    "), 0) << r.output;
    EXPECT_EQ(count_invalid(r.lines), 0) << r.output;
}

TEST(CcCalculator, AnswersBeyondTheRangeOfARealAreIllegalAndQsumScales) {
    // A product beyond the range of a real is refused and leaves the
    // answer before it (7); the quadrature sum of two numbers whose squares
    // do not fit is given.  Nothing prints "Infinity".
    TempDir dir;
    auto r = run_xov(dir, "cc\n7\n1E20*1E20\nans\nqsum 3E20,4E20\n\nstop\n");
    EXPECT_EQ(r.status, 0);
    const int h = xovtest::find_end(r.lines, ">> " + kHeader);
    ASSERT_GE(h, 0) << r.output;
    const std::vector<std::string> want = {
        kP + "        7.0000     ",
        "          =   7.000000    ",
        kP + "       0.10000E+21* 0.10000E+21 ",
        " ***********ILLEGAL EXPRESSION**********",
        kP + "        7.0000     ",
        "          =   7.000000    ",
        kP + " qsum  0.30000E+21, 0.40000E+21 ",
        "          =  0.5000000E+21",
    };
    ASSERT_GT(r.lines.size(), static_cast<std::size_t>(h) + want.size()) << r.output;
    for (std::size_t k = 0; k < want.size(); ++k)
        EXPECT_EQ(r.lines[static_cast<std::size_t>(h) + 1 + k], want[k]) << k << "\n" << r.output;
    EXPECT_EQ(r.output.find("Infinity"), std::string::npos) << r.output;
}

TEST(CcCalculator, OmegasLastWhileH0StartsAgain) {
    TempDir dir;
    auto r = run_xov(dir,
                     "cc\nho 70\nol 0.7\n\n"
                     "cc\nho\nol\npds 1\n\n"
                     "stop\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_GE(find_line(r.lines, " LambdaCDM: Omega_m= 0.3 Omega_L= 0.7"), 0) << r.output;
    // The second visit: H0 is 50 again, Omega_Lambda still 0.7.
    const int second = xovtest::find_end(r.lines, "  2>> " + kHeader);
    ASSERT_GE(second, 0) << r.output;
    const auto at = [&](int k) { return r.lines.at(static_cast<std::size_t>(second + k)); };
    EXPECT_EQ(at(1), kP + " old constant = 50.0") << r.output;
    EXPECT_EQ(at(2), kP + " old Omega_L= 0.7  Omega_total = 1, assumed") << r.output;
    EXPECT_EQ(at(3), kP + " pds    1.0000     ") << r.output;
    // 0.77143 (the integral of 1/E to z = 1) times 299799/50.
    const std::string res = at(4);
    ASSERT_EQ(res.rfind("          =", 0), 0u) << r.output;
    EXPECT_NEAR(std::stod(res.substr(11)), 4625.4, 0.2) << r.output;
}

TEST(CcCalculator, LinesComeFromARunningMacro) {
    TempDir dir;
    dir.write("calc.macro", "cc\n6*7\nlog 100\n\nend\n");
    auto r = run_xov(dir, "macr calc\nstop\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_GE(find_line(r.lines, "          =   42.00000    "), 0) << r.output;
    EXPECT_GE(find_line(r.lines, "          =   2.000000    "), 0) << r.output;
    EXPECT_GE(find_line(r.lines, " ...end of Macro level  1"), 0) << r.output;
    EXPECT_EQ(count_invalid(r.lines), 0) << r.output;
}

}  // namespace
