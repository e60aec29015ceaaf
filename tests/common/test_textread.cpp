// Reading numbers from words, and splitting list-directed records.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/textread.h"

namespace {

using namespace xov;

TEST(TextRead, Words) {
    // Expected readings; nullopt where the word does not read.  A failed
    // reading must leave the variable alone, which the sentinel shows.
    struct Case {
        const char* word;
        std::optional<int> i;
        std::optional<double> r;
    } cases[] = {
        {"5", 5, 5.0},
        {"-12", -12, -12.0},
        {"+7", 7, 7.0},
        {"0", 0, 0.0},
        {"-0", 0, -0.0},
        {" 4 2 ", 42, 42.0},  // blanks inside a number are ignored
        {"2.5", std::nullopt, 2.5},
        {"1e3", std::nullopt, 1000.0},
        {"1.5D2", std::nullopt, 150.0},
        {"1d-2", std::nullopt, 0.01},
        {"-2.5e-1", std::nullopt, -0.25},
        {"+.5E+1", std::nullopt, 5.0},
        {".5", std::nullopt, 0.5},
        {"5.", std::nullopt, 5.0},
        {"2147483647", 2147483647, 2147483647.0},
        {"-2147483648", -2147483647 - 1, -2147483648.0},
        {"2147483648", std::nullopt, 2147483648.0},
        {"-2147483649", std::nullopt, -2147483649.0},
        {"99999999999999999999", std::nullopt, 1e20},
        {"abc", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"   ", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt},
        {".", std::nullopt, std::nullopt},
        {"1e", std::nullopt, std::nullopt},
        {"1e+", std::nullopt, std::nullopt},
        {"e5", std::nullopt, std::nullopt},
        {"1.5.2", std::nullopt, std::nullopt},
        {"12abc", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
        {"inf", std::nullopt, std::nullopt},
        {"nan", std::nullopt, std::nullopt},
        {"--5", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("word \"") + c.word + "\"");
        int i = -99;
        EXPECT_EQ(read_int(c.word, i), c.i.has_value());
        EXPECT_EQ(i, c.i.value_or(-99));
        EXPECT_EQ(int_or_zero(c.word), c.i.value_or(0));

        double d = -99.0;
        EXPECT_EQ(read_double(c.word, d), c.r.has_value());
        EXPECT_EQ(d, c.r.value_or(-99.0));

        float f = -99.0f;
        EXPECT_EQ(read_real(c.word, f), c.r.has_value());
        EXPECT_EQ(f, c.r ? static_cast<float>(*c.r) : -99.0f);
        EXPECT_EQ(real_or_zero(c.word), c.r ? static_cast<float>(*c.r) : 0.0f);
    }
}

TEST(TextRead, RealsReadAtTheirOwnPrecision) {
    // A real is read straight to float, not through double: this decimal
    // lies just above a float tie, which double rounding would lose.
    float f = 0;
    ASSERT_TRUE(read_real("1.00000005960464477550", f));
    EXPECT_EQ(f, 1.00000011920928955078125f);

    double d = 0;
    ASSERT_TRUE(read_double("0.1", d));
    EXPECT_EQ(d, 0.1);
}

TEST(TextRead, OutOfRange) {
    // Too large for the type does not read; too small reads as (nearly) zero.
    float f = -99.0f;
    EXPECT_FALSE(read_real("1e39", f));
    EXPECT_FALSE(read_real("-1e39", f));
    EXPECT_EQ(f, -99.0f);
    EXPECT_TRUE(read_real("1e-50", f));
    EXPECT_EQ(f, 0.0f);

    double d = -99.0;
    EXPECT_TRUE(read_double("1e39", d));
    EXPECT_EQ(d, 1e39);
    EXPECT_FALSE(read_double("1e400", d));
    EXPECT_FALSE(read_double("-1D400", d));
    EXPECT_EQ(d, 1e39);
}

TEST(TextRead, ListValues) {
    struct Case {
        const char* record;
        std::vector<std::string> want;
    } cases[] = {
        {"1 2 3 / label", {"1", "2", "3"}},
        {"1,2,,4", {"1", "2", "", "4"}},
        {" 0.3, 0.2 -0.35    /  CLPC", {"0.3", "0.2", "-0.35"}},
        {"/ only", {}},
        {",5", {"", "5"}},
        {",,", {"", ""}},
        {"1 , 2", {"1", "2"}},     // blanks around a comma make one separator
        {"1, ,2", {"1", "", "2"}},  // a blank between two commas is a null value
        {"1,2,", {"1", "2"}},
        {"7/", {"7"}},
        {"a\tb  c", {"a", "b", "c"}},
        {"", {}},
        {"   ", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(list_values(c.record), c.want) << '"' << c.record << '"';
}

}  // namespace
