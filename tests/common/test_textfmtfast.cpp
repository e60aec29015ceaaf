// Fw.d worked in whole numbers gives, character for character, what the
// exact decimal expansion gives: values of every size and sign, halves
// that round away from zero, values that need fewer decimals to fit or fit
// in no way, negative zero, reals and doubles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "common/textfmt.h"
#include "support/textfmtplain.h"

namespace {

TEST(FormatF, WholeNumberDigitsEqualTheExactDecimalForm) {
    std::mt19937_64 rng(15);
    std::vector<double> values = {0.0, -0.0, 0.5, -0.5, 1.5, 2.5, 0.05, 0.15, 0.25, 0.35, 1.005, 999.5, 9.995, 99.95, 1234.567, 123456.7,
                                  -1234.567, 1e15, 999999999999999.9, 1e-7, 4.9e-324, 1e300, -1e300, 0.125, 0.375, 2.675,
                                  std::numeric_limits<double>::max()};
    for (int k = 0; k < 40000; ++k) {
        switch (k % 5) {
            case 0: {  // a real of any bit pattern
                const auto bits = static_cast<std::uint32_t>(rng());
                float f;
                std::memcpy(&f, &bits, sizeof f);
                if (std::isfinite(f)) values.push_back(f);
                break;
            }
            case 1: {  // a double of any bit pattern
                const std::uint64_t bits = rng();
                double d;
                std::memcpy(&d, &bits, sizeof d);
                if (std::isfinite(d)) values.push_back(d);
                break;
            }
            case 2:  // magnitudes and counts as printed
                values.push_back(static_cast<float>(static_cast<double>(static_cast<std::int64_t>(rng() % 2000001) - 1000000) / 1000.0));
                break;
            case 3:  // exact halves at a few decimals
                values.push_back(static_cast<double>(static_cast<std::int64_t>(rng() % 200001) - 100000) / 2.0 / std::pow(10.0, static_cast<double>(rng() % 6)));
                break;
            default:  // up to the 15 digits the whole-number form takes
                values.push_back(std::ldexp(static_cast<double>(rng() % (1ULL << 53)), static_cast<int>(rng() % 120) - 110));
                break;
        }
    }
    int checked = 0;
    for (const double v : values)
        for (const auto& [w, d] : {std::pair{6, 2}, {8, 1}, {10, 4}, {7, 3}, {9, 0}, {15, 2}, {12, 9}, {4, 3}, {25, 18}, {30, 20}}) {
            ASSERT_EQ(xov::fmt::F(v, w, d), xovtest::plainfmt::plain_F(v, w, d)) << v << " F" << w << "." << d;
            ++checked;
        }
    EXPECT_GT(checked, 300000);
}

}  // namespace
