// Fields appended for long files against the reference formatting: every
// width and decimal count the writers use, over values of every size,
// ties that round away from zero, negative zeros and overflowing fields.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/textfmt.h"

namespace {

using namespace xov;

TEST(AppendFields, RealsEqualTheReferenceFormatting) {
    std::vector<float> values = {0.0f,     -0.0f,    0.005f,   -0.005f,  0.125f,     -0.125f,     0.0625f,  2.5f,
                                 -2.5f,    999.99f,  999.995f, 1000.5f,  -99.994f,   -99.995f,    99.0f,    32767.5f,
                                 1.0e-7f,  -1.0e-7f, 1.0e12f,  -3.0e11f, 123456.79f, 1.5e-45f,    8.0e9f,   0.3f,
                                 0.45f,    0.55f,    1.005f,   2.675f,   std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(), 3.4e38f, -3.4e38f};
    std::mt19937 gen(7);
    std::uniform_int_distribution<std::uint32_t> bits;
    std::uniform_real_distribution<float> moderate(-2000.0f, 2000.0f);
    for (int k = 0; k < 20000; ++k) {
        values.push_back(std::bit_cast<float>(bits(gen)));
        values.push_back(moderate(gen));
        // Values on a grid of halves of the last decimal: ties.
        values.push_back(static_cast<float>(static_cast<int>(bits(gen) % 200001) - 100000) / 64.0f);
    }
    const int widths[][2] = {{5, 2}, {6, 2}, {6, 3}, {7, 1}, {7, 2}, {7, 3}, {8, 1}, {8, 3}, {8, 4}, {9, 4}, {10, 3}, {12, 4}, {4, 0}, {9, 6}};
    for (const auto& wd : widths)
        for (const float v : values) {
            std::string got;
            fmt::append_F(got, v, wd[0], wd[1]);
            ASSERT_EQ(got, fmt::F(v, wd[0], wd[1])) << "value " << v << " bits " << std::bit_cast<std::uint32_t>(v) << " F"
                                                    << wd[0] << "." << wd[1];
        }
}

TEST(AppendFields, IntegersEqualTheReferenceFormatting) {
    const long long values[] = {0, 5, -5, 99, 100, -99, -100, 9999, 10000, -9999, 2147483647LL, -2147483648LL,
                                std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max()};
    for (const int w : {1, 2, 3, 4, 5, 7, 20})
        for (const long long v : values) {
            std::string got = "x";
            fmt::append_I(got, v, w);
            EXPECT_EQ(got, "x" + fmt::I(v, w)) << v << " I" << w;
        }
}

}  // namespace
