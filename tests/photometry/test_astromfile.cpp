// The astrometry file (.asm): the split of an angle into sexagesimal fields
// with its carries, the file's name rules, and its three layouts checked
// column by column for declinations on both sides of zero.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "common/header.h"
#include "photometry/astromfile.h"
#include "support/records.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::InTempDir;
using xovtest::split_lines;

// Each case gives an angle (degrees or hours), the decimals kept in the seconds, and the expected
// sign character, whole units, minutes and seconds. Rounding the seconds to that many decimals can
// carry upward: 59.996 s at two decimals rounds to 60.00, so the seconds become 0 and the minutes
// go from 3 to 4. A value that rounds to zero gets a blank sign, not '-': -1e-10 gives ' ' with
// 0:0:0.
TEST(D2dms, SignFieldsAndCarries) {
    struct Case {
        const char* what;
        double value;
        int decimals;
        char sign;
        int whole, minutes;
        double seconds;
    };
    // 5 h 3 m as decimal hours, 5.05, the base for the seconds cases.
    const double h5m3 = 5.0 + 3.0 / 60.0;
    const std::vector<Case> cases = {
        {"-5.5 degrees", -5.5, 1, '-', 5, 30, 0.0},
        {"-0.5 degrees keeps its sign", -0.5, 1, '-', 0, 30, 0.0},
        {"-1e-10 is no negative angle", -1e-10, 1, ' ', 0, 0, 0.0},
        {"-25.25 degrees", -25.25, 1, '-', 25, 15, 0.0},
        {"5 h 3 m", h5m3, 2, ' ', 5, 3, 0.0},
        {"12.345 s stay", h5m3 + 12.345 / 3600.0, 2, ' ', 5, 3, 12.35},
        {"59.996 s carry into the minutes", h5m3 + 59.996 / 3600.0, 2, ' ', 5, 4, 0.0},
        {"59.994 s stay", h5m3 + 59.994 / 3600.0, 2, ' ', 5, 3, 59.99},
        {"59.96 arcsec with one decimal carry", -(1.0 + 59.0 / 60.0 + 59.96 / 3600.0), 1, '-', 2, 0, 0.0},
        {"23:59:59.996 carries into 24", 24.0 - 0.004 / 3600.0, 2, ' ', 24, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The outputs start at values d2dms never returns ('x', -1), so a field it leaves unset
        // fails the checks.
        char sign = 'x';
        int whole = -1, minutes = -1;
        double seconds = -1.0;
        d2dms(c.value, sign, whole, minutes, seconds, c.decimals);
        EXPECT_EQ(sign, c.sign);
        EXPECT_EQ(whole, c.whole);
        EXPECT_EQ(minutes, c.minutes);
        EXPECT_NEAR(seconds, c.seconds, 1e-9);
    }
}

// A name ending in ".phm" gets ".asm" instead, and a long stem is kept whole. A name with a
// section number and trailing blanks after ".phm" is expected to give "field.p.asm".
TEST(Asmname, BothNameRules) {
    EXPECT_EQ(asmname("field.phm"), "field.asm");
    EXPECT_EQ(asmname("field.phm.3   "), "field.p.asm");
    EXPECT_EQ(asmname("a_rather_long_field_name.phm"), "a_rather_long_field_name.asm");
}

class AstromFile : public ::testing::Test {
protected:
    xovtest::SavedRecords saved;
    InTempDir here;
    // Objects 1-4 at declinations -5.5, -0.5, -1e-10 and -25.25 (0.25
    // degrees per row), all at the right ascension crval1 / 15 hours.
    std::vector<float> x{10.0f, 20.0f, 30.0f, 40.0f}, y{22.0f, 2.0f, 0.0f, 101.0f};

    // Only frame 1's world coordinates are set. The reference pixel is (0, 0) and each row adds
    // -0.25 degrees of declination. The tiny negative crval2 puts object 3, at row 0, at -1e-10,
    // which tests the blank-sign rule.
    void SetUp() override {
        wcspar.iwcs = 1;
        wcspar.crpix1(1) = 0.0;
        wcspar.crpix2(1) = 0.0;
        wcspar.crval2(1) = -1e-10;
        wcspar.cd2_2(1) = -0.25f;
        set_ra(5.0 + 3.0 / 60.0);
    }
    // 15 degrees per hour, so 5 h 3 m becomes 75.75 degrees.
    static void set_ra(double hours) { wcspar.crval1(1) = 15.0 * hours; }

    // Writes objects 1-4 with the console silenced and returns the .asm file's lines. When
    // astromout wrote no file it returns an empty vector, which the no-file checks rely on.
    std::vector<std::string> write(const std::string& name, int iastrom) {
        ConsoleCapture cap("");
        astromout(1, 4, x, y, name, iastrom);
        const std::string f = asmname(name);
        return here.dir().exists(f) ? split_lines(here.dir().read(f)) : std::vector<std::string>{};
    }
};

// Layout 2 gives decimal and sexagesimal fields, layout 1 sexagesimal only, and layouts 0 and 5
// decimal only. Object 3 prints as -0.000000 in decimal but with a blank sign in sexagesimal, as
// d2dms gives it.
TEST_F(AstromFile, TheLayouts) {
    struct Case {
        int iastrom;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {2,
         {"    1  5.0500000  -5.500000   5: 3: 0.00 - 5:30: 0.0", "    2  5.0500000  -0.500000   5: 3: 0.00 - 0:30: 0.0",
          "    3  5.0500000  -0.000000   5: 3: 0.00   0: 0: 0.0", "    4  5.0500000 -25.250000   5: 3: 0.00 -25:15: 0.0"}},
        {1, {"    1   5: 3: 0.00 - 5:30: 0.0", "    2   5: 3: 0.00 - 0:30: 0.0", "    3   5: 3: 0.00   0: 0: 0.0", "    4   5: 3: 0.00 -25:15: 0.0"}},
        {0, {"    1   5.0500000  -5.500000", "    2   5.0500000  -0.500000", "    3   5.0500000  -0.000000", "    4   5.0500000 -25.250000"}},
        {5, {"    1   5.0500000  -5.500000", "    2   5.0500000  -0.500000", "    3   5.0500000  -0.000000", "    4   5.0500000 -25.250000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iastrom);
        const auto lines = write("field.phm", c.iastrom);
        // One header line plus one line per object.
        ASSERT_EQ(lines.size(), 5u);
        // The header names the photometry file and gives a ctime-style date and time (weekday,
        // month, day, time, year), then ten blanks.
        EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(# astrometry file for field\.phm [A-Z][a-z]{2} [A-Z][a-z]{2} [ 1-3]\d \d\d:\d\d:\d\d \d{4} {10})")))
            << lines[0];
        for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(lines[k + 1], c.lines[k]);
    }
    // Columns of the sexagesimal fields in layout 2: hours in 30-31, the
    // declination's sign in 42 and its degrees in 43-44.
    const auto both = write("field.phm", 2);
    // substr takes 0-based offsets, so 29 is column 30.
    EXPECT_EQ(both[4].substr(29, 2), " 5");
    EXPECT_EQ(both[4].substr(41, 1), "-");
    EXPECT_EQ(both[4].substr(42, 2), "25");
    EXPECT_EQ(both[4].size(), 52u);
    const auto hms = write("field.phm", 1);
    EXPECT_EQ(hms[1].substr(19, 1), "-");
    EXPECT_EQ(hms[1].size(), 30u);
}

TEST_F(AstromFile, NumbersPastFiveColumnsAreWrittenInFull) {
    // 100,001 objects at the place of object 1: from 100,000 on the number
    // is written whole, a blank after it, the fields after it each one
    // column on.
    const std::size_t n = 100001;
    const std::vector<float> xs(n, x[0]), ys(n, y[0]);
    {
        ConsoleCapture cap("");
        astromout(1, static_cast<int>(n), xs, ys, "big.phm", 0);
    }
    // The header plus one line per object, so lines[k] is object k.
    const auto lines = split_lines(here.dir().read("big.asm"));
    ASSERT_EQ(lines.size(), n + 1);
    EXPECT_EQ(lines[99999], "99999   5.0500000  -5.500000");
    EXPECT_EQ(lines[100000], "100000   5.0500000  -5.500000");
    EXPECT_EQ(lines[100001], "100001   5.0500000  -5.500000");
}

TEST_F(AstromFile, CarriedSecondsAndTheDayBoundary) {
    // 59.996 s rounds to 60.00 at two decimals and carries into the minutes, so the file shows
    // 5:4:0.00.
    set_ra(5.0 + 3.0 / 60.0 + 59.996 / 3600.0);
    auto lines = write("field.phm", 1);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "    1   5: 4: 0.00 - 5:30: 0.0");
    // d2dms turns this value into hour 24, yet the file shows 0:0:0.00, so the writer wraps hour
    // 24 to 0.
    set_ra(24.0 - 0.004 / 3600.0);
    lines = write("field.phm", 2);
    ASSERT_EQ(lines.size(), 5u);
    // Columns 30-40 hold the right ascension in layout 2.
    EXPECT_EQ(lines[1].substr(29, 11), " 0: 0: 0.00");
}

TEST_F(AstromFile, NamesAndWhenNothingIsWritten) {
    // A section's photometry file, and a second run moving the first file aside.
    write("field.phm.3", 0);
    // A section's photometry file gets the ".p.asm" name.
    EXPECT_TRUE(here.dir().exists("field.p.asm"));
    write("field.phm", 0);
    write("field.phm", 0);
    EXPECT_TRUE(here.dir().exists("field.asm"));
    // The file written first is kept under the ".B" suffix.
    EXPECT_TRUE(here.dir().exists("field.asm.B"));

    // No file with iastrom below 0 or without world coordinates.
    EXPECT_TRUE(write("none.phm", -1).empty());
    // With no world coordinates, no file is written even for layout 0.
    wcspar.iwcs = 0;
    EXPECT_TRUE(write("none.phm", 0).empty());
    EXPECT_FALSE(here.dir().exists("none.asm"));
}

}  // namespace
