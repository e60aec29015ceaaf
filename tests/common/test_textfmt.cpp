// Fixed-column fields (Iw, Fw.d, Ew.d, Gw.d, An, nX) and the free-form
// layout of numbers and lines.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "common/linebuf.h"
#include "common/textfmt.h"

namespace {

using namespace xov;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct RealCase {
    double v;
    int w, d;
    const char* want;
};

TEST(TextFmtI, RightAlignedOrAsterisks) {
    struct Case {
        long long v;
        int w;
        const char* want;
    } cases[] = {
        {5, 3, "  5"},
        {0, 1, "0"},
        {-12, 3, "-12"},
        {-12, 2, "**"},  // the sign needs a column too
        {123, 2, "**"},
        {-5, 1, "*"},
        {1234567, 7, "1234567"},
        {LLONG_MIN, 20, "-9223372036854775808"},
        {LLONG_MAX, 18, "******************"},
    };
    for (const Case& c : cases) EXPECT_EQ(fmt::I(c.v, c.w), c.want) << c.v << " I" << c.w;
}

// The terminal's forms: what fits is written as I and F write it; what
// fits in no way is written whole after one blank, never as asterisks.
TEST(TextFmtScreen, NumbersWholeWithABlankBefore) {
    struct Case {
        double v;
        int w, d;  // d < 0: an integer field
        const char* want;
    } cases[] = {
        {1234, 4, -1, "1234"},
        {12345, 4, -1, " 12345"},
        {-123, 3, -1, " -123"},
        {29000.0, 7, 0, " 29000."},
        {2147483647.0, 7, 0, " 2147483647."},
        {2.1e9, 8, 1, " 2100000000.0"},
        {123456.7, 7, 2, "123457."},  // fewer decimals where they fit
        {-22.5, 6, 2, "-22.50"},
    };
    for (const Case& c : cases) {
        const std::string got = c.d < 0 ? fmt::Iscreen(static_cast<long long>(c.v), c.w) : fmt::Fscreen(c.v, c.w, c.d);
        EXPECT_EQ(got, c.want) << c.v << " " << c.w << " " << c.d;
    }
}

TEST(TextFmtI, TooWideTakesTheBlanksBeforeItOrIsWrittenInFull) {
    // What stands before the field, the number, the width, the line after.
    struct Case {
        const char* before;
        long long v;
        int w;
        const char* want;
    } cases[] = {
        {" ", 7, 3, "   7"},                     // fits: Iw
        {" ", 1234, 3, "1234"},                  // takes the blank at the line's start
        {"", 1234, 3, "1234"},                   // nothing before: written in full
        {" ", 60000, 3, "60000"},                // too few blanks: in full, one column more
        {"  ", 100000, 5, " 100000"},            // takes one of two blanks after a value
        {"x  ", 100000, 5, "x 100000"},
        {"x ", 100000, 5, "x 100000"},           // keeps the one blank: one column more
        {"objs", 150000, 6, "objs 150000"},      // filling the field after a label: a blank
        {"objs", 12345, 6, "objs 12345"},        // room to spare: Iw
        {"to ", 52054, 4, "to 52054"},
        {"merged:", 42363, 4, "merged: 42363"},
        {"merged:", 123, 4, "merged: 123"},
        {"a", -12345, 5, "a -12345"},
        {"   ", -99, 1, " -99"},                  // ending where the field ends
    };
    for (const Case& c : cases) {
        std::string line = c.before;
        fmt::append_I_wide(line, c.v, c.w);
        EXPECT_EQ(line, c.want) << "[" << c.before << "] " << c.v << " in " << c.w;
        // The fixed-column writer of long files lays down the same.
        Line l;
        l += c.before;
        l.put_I_wide(c.v, c.w);
        EXPECT_EQ(l.view(), c.want);
    }
}

TEST(TextFmtF, TooWideAfterAValueIsWrittenAfterABlank) {
    // What stands before the field, the value, Fw.d, the line after.
    struct Case {
        const char* before;
        float v;
        int w, d;
        const char* want;
    } cases[] = {
        {"-17.500", 14716.3f, 8, 1, "-17.500 14716.3"},       // room in the field: Fw.d
        {"-20.440", 225566.1f, 8, 1, "-20.440 225566.1"},     // fills it after a value: a blank first
        {"-22.698", 1845851.9f, 8, 1, "-22.698 1845851.9"},   // fewer decimals would fill it too
        {"-23.495", 123456789.0f, 8, 1, "-23.495 123456792.0"},  // fits in no way: in full
        {"  ", 1234.567f, 6, 2, "  1234.6"},                   // fills it after a blank: as Fw.d
        {"", 1234.567f, 6, 2, "1234.6"},
        {"x   ", 123456.7f, 6, 2, "x 123456.70"},             // takes the blanks before it
        {"x", 99.0f, 7, 3, "x 99.000"},
        {"x", -1.5f, 7, 3, "x -1.500"},
    };
    for (const Case& c : cases) {
        std::string line = c.before;
        fmt::append_F_wide(line, c.v, c.w, c.d);
        EXPECT_EQ(line, c.want) << "[" << c.before << "] " << c.v << " in F" << c.w << "." << c.d;
        Line l;
        l += c.before;
        l.put_F_wide(c.v, c.w, c.d);
        EXPECT_EQ(l.view(), c.want);
    }
}

TEST(TextFmtF, FixedPoint) {
    const RealCase cases[] = {
        // Exact binary ties round away from zero.
        {0.25, 4, 1, " 0.3"},
        {-0.25, 5, 1, " -0.3"},
        {0.125, 5, 2, " 0.13"},
        {0.0625, 6, 3, " 0.063"},
        {-0.0625, 6, 3, "-0.063"},
        {2.5, 3, 0, " 3."},
        {-2.5, 4, 0, " -3."},
        {1234.5, 8, 0, "   1235."},
        // Near-ties whose binary value lies below the half round down ...
        {0.15, 4, 1, " 0.1"},
        {2.675, 5, 2, " 2.67"},
        {1.005, 5, 2, " 1.00"},
        // ... and those above it round up (99.95 is 99.950000000000003 in binary).
        {99.95, 5, 1, "100.0"},
        {0.35, 4, 1, " 0.3"},
        {0.45, 4, 1, " 0.5"},
        // The leading zero goes when the field is one short.
        {0.5, 3, 1, "0.5"},
        {0.5, 2, 1, ".5"},
        {-0.5, 3, 1, "-.5"},
        {0.0, 2, 1, ".0"},
        // With no decimals the zero is the only digit and stays.
        {0.4, 2, 0, "0."},
        {-0.4, 3, 0, "-0."},
        {-0.4, 2, 0, "**"},
        {0.0, 1, 0, "*"},
        // Zero, and negative values rounding to zero, keep their sign.
        {0.0, 5, 2, " 0.00"},
        {-0.0, 4, 1, "-0.0"},
        {-0.04, 4, 1, "-0.0"},
        {-1e-300, 6, 2, " -0.00"},
        {1e-300, 6, 2, "  0.00"},
        // Too wide with d decimals, also through a carry: fewer decimals
        // in the same width.
        {123.456, 6, 2, "123.46"},
        {123.456, 5, 2, "123.5"},
        {-123.456, 7, 2, "-123.46"},
        {-123.456, 6, 2, "-123.5"},
        {99.96, 4, 1, "100."},
        {9.96, 4, 1, "10.0"},
        // Large values and a single-precision value passed as double.
        {1e10, 15, 1, "  10000000000.0"},
        {static_cast<double>(0.1f), 12, 10, "0.1000000015"},
        {kInf, 10, 3, "  Infinity"},
        {-kInf, 10, 3, " -Infinity"},
        {-kInf, 4, 0, "-Inf"},
        {-kInf, 3, 0, "***"},
        {kNaN, 5, 1, "  NaN"},
        {kNaN, 2, 0, "**"},
    };
    for (const RealCase& c : cases)
        EXPECT_EQ(fmt::F(c.v, c.w, c.d), c.want) << c.v << " F" << c.w << "." << c.d;
}

// A real that does not fit its field with d decimals keeps its number with
// fewer decimals in the same width, each rounded from the exact value; only
// one that fits with no decimals at all becomes asterisks.
TEST(TextFmtF, FewerDecimalsBeforeAsterisks) {
    const RealCase cases[] = {
        {1234.567, 6, 2, "1234.6"},
        {1770.23, 6, 2, "1770.2"},
        {123456.7, 7, 2, "123457."},
        {-1234.56, 6, 2, "-1235."},
        {9.9996, 5, 3, "10.00"},     // the carry that widens it costs one decimal
        {99999.4, 6, 2, "99999."},
        {-0.123, 3, 2, "-.1"},
        {112700.5, 10, 4, "112700.500"},
        {999.95, 6, 3, "999.95"},
        {999.96, 5, 2, "1000."},
        // Rounded from the value, never from the longer field: 1234.45 is
        // 1234.4500000000000455 in binary and rounds up to one decimal.
        {1234.45, 6, 2, "1234.5"},
        {1234.449, 6, 2, "1234.4"},
        // No decimals left: asterisks.
        {99999.6, 6, 2, "******"},
        {1234567.0, 7, 2, "*******"},
        {-12345.0, 5, 1, "*****"},
    };
    for (const RealCase& c : cases)
        EXPECT_EQ(fmt::F(c.v, c.w, c.d), c.want) << c.v << " F" << c.w << "." << c.d;
    // The writer of long files follows the same rule.
    for (const RealCase& c : cases) {
        std::string got;
        fmt::append_F(got, static_cast<float>(c.v), c.w, c.d);
        EXPECT_EQ(got, fmt::F(static_cast<float>(c.v), c.w, c.d)) << c.v << " F" << c.w << "." << c.d;
        EXPECT_EQ(got.find('*') == std::string::npos, std::string(c.want).find('*') == std::string::npos) << c.v;
    }
}

TEST(TextFmtE, Exponential) {
    const RealCase cases[] = {
        {0.0, 10, 3, " 0.000E+00"},
        {-0.0, 10, 3, "-0.000E+00"},
        {1234.0, 10, 3, " 0.123E+04"},
        {1234.0, 9, 3, "0.123E+04"},
        {1234.0, 8, 3, ".123E+04"},  // no room for the leading zero
        {1234.0, 7, 3, "*******"},
        {-1234.0, 10, 3, "-0.123E+04"},
        {-1234.0, 9, 3, "-.123E+04"},
        {0.5, 6, 3, "******"},
        {0.0123, 10, 2, "  0.12E-01"},
        // Rounding: exact ties away from zero, near-ties by their binary value.
        {0.25, 8, 1, " 0.3E+00"},
        {-0.25, 8, 1, "-0.3E+00"},
        {0.125, 9, 2, " 0.13E+00"},
        {0.35, 8, 1, " 0.3E+00"},
        {2.675, 10, 3, " 0.267E+01"},
        // A carry out of the mantissa raises the exponent.
        {99.5, 9, 2, " 0.10E+03"},
        {0.0996, 10, 2, "  0.10E+00"},
        // Three-digit exponents drop the letter E.
        {1.5e100, 12, 4, "  0.1500+101"},
        {1.5e-100, 12, 4, "  0.1500E-99"},
        {-1.5e-100, 12, 4, " -0.1500E-99"},
        {1.5e-300, 12, 4, "  0.1500-299"},
        {9.99995e99, 12, 4, "  0.1000+101"},
        {1.0e-99, 12, 4, "  0.1000E-98"},
        {std::numeric_limits<double>::denorm_min(), 12, 4, "  0.4941-323"},
        {std::numeric_limits<double>::max(), 12, 4, "  0.1798+309"},
        {kInf, 10, 3, "  Infinity"},
        {kNaN, 10, 3, "       NaN"},
    };
    for (const RealCase& c : cases)
        EXPECT_EQ(fmt::E(c.v, c.w, c.d), c.want) << c.v << " E" << c.w << "." << c.d;
}

TEST(TextFmtG, FixedOrExponential) {
    const RealCase cases[] = {
        {1234.5678, 13, 6, "  1234.57    "},
        {0.5, 10, 3, " 0.500    "},
        {0.1, 10, 3, " 0.100    "},
        {2.5, 12, 4, "   2.500    "},
        {12345.0, 12, 5, "  12345.    "},
        {0.25, 9, 1, "  0.3    "},
        {-999.4, 9, 3, "-999.    "},
        {999.4, 10, 3, "  999.    "},
        // Zero has d - 1 decimals and keeps its sign.
        {0.0, 10, 3, "  0.00    "},
        {-0.0, 10, 3, " -0.00    "},
        {0.0, 8, 1, "  0.    "},
        // Crossing into E form: 10^d and more after rounding, or below 0.1.
        {1.0e7, 13, 6, " 0.100000E+08"},
        {999.5, 10, 3, " 0.100E+04"},
        {0.0999, 10, 3, " 0.999E-01"},
        {0.09996, 10, 3, " 0.100    "},  // rounds up to 0.1: fixed form
        {-1.5e-200, 12, 3, "  -0.150-199"},
        {1.5e200, 12, 3, "   0.150+201"},
        // Which form is taken follows the exact binary value: 9.95 is
        // 9.9499999999999993, which stays at two digits, 9.96 rounds to 10.
        {9.95, 8, 2, " 9.9    "},
        {9.96, 8, 2, " 10.    "},
        {0.995, 7, 2, ".99    "},
        // A fixed form that does not fit fills the whole field with asterisks.
        {999.4, 6, 3, "******"},
        {-999.4, 8, 3, "********"},
        {0.0, 4, 3, "****"},
        {kInf, 10, 3, "  Infinity"},
        {kNaN, 10, 3, "       NaN"},
    };
    for (const RealCase& c : cases)
        EXPECT_EQ(fmt::G(c.v, c.w, c.d), c.want) << c.v << " G" << c.w << "." << c.d;
}

TEST(TextFmtA, CutOrPadded) {
    struct Case {
        const char* s;
        int n;
        const char* want;
    } cases[] = {
        {"abc", 5, "abc  "}, {"abcdef", 3, "abc"}, {"abc", 3, "abc"}, {"", 2, "  "}, {"xy", 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(fmt::A(c.s, c.n), c.want) << '"' << c.s << "\" A" << c.n;
    EXPECT_EQ(fmt::X(3), "   ");
    EXPECT_EQ(fmt::X(0), "");
    EXPECT_EQ(fmt::X(-2), "");
}

TEST(TextFmtFree, Integers) {
    EXPECT_EQ(fmt::ffint(0), "0");
    EXPECT_EQ(fmt::ffint(-45), "-45");
    EXPECT_EQ(fmt::ffint(1234567890123LL), "1234567890123");
}

TEST(TextFmtFree, Reals) {
    struct Case {
        double v;
        const char* want;
    } cases[] = {
        {12.5, "12.5"},
        {5.0, "5.0"},
        {-5.0, "-5.0"},
        {0.001, "0.001"},
        {0.0001, "0.0001"},
        {1.0 / 3, "0.3333333"},
        {-2.0 / 3, "-0.6666667"},
        {1234567.0, "1234567.0"},
        {100.0, "100.0"},
        {0.0, "0.0"},
        {static_cast<double>(0.1f), "0.1"},  // single precision rounds back to 0.1
        {2.675, "2.675"},
        // Seven significant digits, exact ties away from zero.
        {123456.75, "123456.8"},
        {-123456.25, "-123456.3"},
        {1234567.5, "1234568.0"},
        {9999999.4, "9999999.0"},
        // Exponent form below 10^-4 and from 10^7, judged after rounding.
        {9999999.5, "1.0E+07"},
        {1.5e7, "1.5E+07"},
        {1.0e7, "1.0E+07"},
        {12345678.0, "1.234568E+07"},
        {2.5e-5, "2.5E-05"},
        {1.0e-5, "1.0E-05"},
        {-3.25e-12, "-3.25E-12"},
        {1.0e100, "1.0E+100"},
        {1.0e-300, "1.0E-300"},
        {kNaN, "NaN"},
        {kInf, "Infinity"},
        {-kInf, "-Infinity"},
    };
    for (const Case& c : cases) EXPECT_EQ(fmt::ffreal(c.v), c.want) << c.v;
}

TEST(TextFmtFree, Lines) {
    EXPECT_EQ(ff("No. of files in directory", 0), " No. of files in directory 0");
    EXPECT_EQ(ff("scale", 2.5f, "to", 3L, std::string("x")), " scale 2.5 to 3 x");
    EXPECT_EQ(ff(1.0e7, -2LL), " 1.0E+07 -2");
}

}  // namespace
