// Blank answers at the questions of "rpge", "shk", "shr", "cent", "crm2",
// "cr2o" and "wtav", and "par" with a leading minus, in a fresh run: an
// offered answer keeps the picture, does what it says, or is refused with
// one line; a question is never asked again and again.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::occurrences;
using xovtest::run_xov;
using xovtest::TempDir;

constexpr int kNi = 80, kNj = 60;

// Sky 1000 with a slope, a star at (40, 30) and one pixel past saturation.
int field(int i, int j) {
    if (i == 10 && j == 10) return 40000;
    const int di = i - 40, dj = j - 30;
    return 1000 + i / 4 + (di * di + dj * dj <= 4 ? 5000 : 0);
}
int second(int i, int j) { return 2000 + 3 * j - i; }

void write_pair(const TempDir& dir) {
    ASSERT_EQ(xovtest::write_fits(dir.file("field.fits"), {{kNi, kNj, LONG_IMG, {}, field}}), 0);
    ASSERT_EQ(xovtest::write_fits(dir.file("second.fits"), {{kNi, kNj, LONG_IMG, {}, second}}), 0);
}

// A 32-bit frame without SATURATE: the saturation offered is adusat
// (29000 by default); only the pixel past it changes, to it.
TEST(OfferedAnswers, RpgeBlankAnswersReplaceOnlyPixelsPastSaturation) {
    TempDir dir;
    write_pair(dir);
    const auto r = run_xov(dir, "rdis 1 field\nrpge 1\n\n\nwdis 1 out\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const auto f = xovtest::read_fits(dir.file("out.fits"));
    ASSERT_EQ(f.status, 0) << r.output;
    ASSERT_EQ(f.pix.size(), static_cast<std::size_t>(kNi * kNj));
    int changed = 0;
    for (int j = 1; j <= kNj; ++j)
        for (int i = 1; i <= kNi; ++i) {
            const int was = field(i, j), now = f.pix[static_cast<std::size_t>((j - 1) * kNi + i - 1)];
            if (was > 29000) {
                EXPECT_EQ(now, 29000);
            } else if (now != was) {
                ++changed;
            }
        }
    EXPECT_EQ(changed, 0) << r.output;
    EXPECT_NE(r.output.find("  Enter upper limit of search (dflt: 29000): "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(" 1  Pixels replaced"), std::string::npos) << r.output;
}

struct ParCase {
    const char* what;
    std::string expr;
    int (*truth)(int, int);
};
void PrintTo(const ParCase& c, std::ostream* os) { *os << c.what; }

class ParLeadingMinus : public ::testing::TestWithParam<ParCase> {};

TEST_P(ParLeadingMinus, GivesTheNegatedFrame) {
    const ParCase& c = GetParam();
    TempDir dir;
    write_pair(dir);
    const auto r = run_xov(dir, "rdis 1 field\nrdis 2 second\npar " + c.expr + "\nwdis 3 out\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const auto f = xovtest::read_fits(dir.file("out.fits"));
    ASSERT_EQ(f.status, 0) << r.output;
    ASSERT_EQ(f.pix.size(), static_cast<std::size_t>(kNi * kNj));
    int wrong = 0;
    for (int j = 1; j <= kNj; ++j)
        for (int i = 1; i <= kNi; ++i) wrong += f.pix[static_cast<std::size_t>((j - 1) * kNi + i - 1)] != c.truth(i, j);
    EXPECT_EQ(wrong, 0) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Cases, ParLeadingMinus,
                         ::testing::Values(ParCase{"MinusFrame", "p3=-p2", [](int i, int j) { return -second(i, j); }},
                                           ParCase{"MinusFirstOfTwo", "p3=-p1+p2",
                                                   [](int i, int j) { return second(i, j) - field(i, j); }},
                                           ParCase{"MinusAfterJoin", "p3=p1*-p2",
                                                   [](int i, int j) { return -field(i, j) * second(i, j); }}),
                         [](const auto& info) { return std::string(info.param.what); });

struct Blank {
    const char* what;
    std::string script;    // after the two frames are read
    std::string question;  // asked once
    std::string after;     // printed once the blank answer is taken or refused
};
void PrintTo(const Blank& c, std::ostream* os) { *os << c.what; }

class BlankAnswers : public ::testing::TestWithParam<Blank> {};

TEST_P(BlankAnswers, AreTakenOrRefusedOnce) {
    const Blank& c = GetParam();
    TempDir dir;
    write_pair(dir);
    const auto r = run_xov(dir, "rdis 1 field\nrdis 2 second\n" + c.script + "\n\n\n\n\n\n\n\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(occurrences(r.lines, c.question), 1) << r.output;
    EXPECT_NE(r.output.find(c.after), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlankAnswers,
    ::testing::Values(
        Blank{"Shk", "shk 1", "   Enter shrink factor (integer) & scale factor[  2 1.00]: ",
              " ... Array shrunk by factor  2, new size:     40    30"},
        Blank{"Shr", "shr 1", "   Enter shrink factor (Real number above 0) :",
              "  *** a shrink factor above 0 is needed, nothing done ***"},
        Blank{"Cent", "cent 1", "   Enter interger pixel centroid [I,J:   40   30]: ", "centroid:"},
        Blank{"Crm2", "crm2 1 2", "  Enter frame # for storing map [df:  3]: ", "  Enter INTEGER shift (in I,J) of frame 2"},
        Blank{"Cr2o", "cr2o 1 2", "  Enter frame # for storing map [df:  3]: ", "  Enter INTEGER shift (in I,J) of frame 2"},
        Blank{"Wtav", "wtav 1 2", "  Enter frame# for result (can overwrite 1 of 2 images)[3]: ",
              "  Enter shift in IJ (2nd image - 1st image)"}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
