// encode: reals written as short text from a column of a field.
#include <gtest/gtest.h>

#include <string>

#include "common/inputs.h"

namespace {

using xov::encode;

TEST(Encode, WritesValueFromColumnOne) {
    struct Case {
        float value;
        int d;
        const char* text;
    } cases[] = {
        {7.0f, 2, "7"},
        {2.5f, 3, "2.500"},
        {0.0f, 3, "0"},
        {-0.25f, 2, "-0.25"},
        {50000.0f, 2, "5E04"},
        {0.00025f, 2, "2.50E-04"},
        {2.3f, 0, "2."},  // the fraction stays below one: a point and no digits
        {2.7f, 0, "3"},   // the rounding carries into the units: no point
        {32767.0f, 4, "3.2767E04"},
        {32767.0f, 0, "3.E04"},
        {32766.0f, 1, "32766"},        // just below the exponent threshold
        {-1234.5f, 1, "-1234.5"},
        {-123456.0f, 3, "-1.235E05"},  // the mantissa is rounded too
        {0.01f, 2, "0.01"},            // exactly 10^-d: still plain
        {0.0123f, 1, "1.2E-02"},       // below 10^-d
        {0.25f, 0, "3E-01"},           // below 1 with no decimals
        {9.9996f, 3, "10"},            // the carry makes the whole number 10
        {1.5f, 7, "1.5000000"},
    };
    for (const auto& c : cases) {
        std::string field(12, '#');
        int nptr = -1;
        EXPECT_EQ(encode(field, c.value, 1, c.d, nptr), 0) << c.value << " d=" << c.d;
        const std::string want = std::string(c.text) + std::string(12 - std::string(c.text).size(), ' ');
        EXPECT_EQ(field, want) << c.value << " d=" << c.d;
        EXPECT_EQ(nptr, static_cast<int>(std::string(c.text).size()) + 1) << c.value << " d=" << c.d;
    }
}

TEST(Encode, StartsAtGivenColumnAndBlanksTheWholeField) {
    std::string field = "abcdefghij";
    int nptr = 0;
    EXPECT_EQ(encode(field, -2.5f, 4, 2, nptr), 0);
    EXPECT_EQ(field, "   -2.50  ");
    EXPECT_EQ(nptr, 9);
}

TEST(Encode, FieldLengthDecides) {
    struct Case {
        int length;
        int iptr;
        int result;
        const char* field;
        int nptr;  // -1: left as it was
    } cases[] = {
        {9, 1, 0, "3.2767E04", 10},  // exactly full
        {8, 1, 1, "3.2767E0", -1},   // one character short: what fitted stays
        {10, 2, 0, " 3.2767E04", 11},
        {10, 3, 1, "  3.2767E0", -1},
        {5, 6, 1, "     ", -1},      // starts past the end
    };
    for (const auto& c : cases) {
        std::string field(static_cast<std::size_t>(c.length), 'x');
        int nptr = -1;
        EXPECT_EQ(encode(field, 32767.0f, c.iptr, 4, nptr), c.result) << c.length << " from " << c.iptr;
        EXPECT_EQ(field, c.field) << c.length << " from " << c.iptr;
        EXPECT_EQ(nptr, c.nptr) << c.length << " from " << c.iptr;
    }
}

}  // namespace
