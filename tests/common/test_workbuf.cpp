// Work buffers: slots never share memory, a buffer is reused (contents
// kept) for requests up to its size and replaced by a larger one.
#include <gtest/gtest.h>

#include <cstdint>

#include "common/workbuf.h"

namespace {

using namespace xov;

TEST(Workbuf, SlotsAreSeparateAndReused) {
    const auto a = workbuf<std::int32_t>(WorkSlot::result, 1000);
    const auto b = workbuf<std::int32_t>(WorkSlot::table, 1000);
    ASSERT_EQ(a.size(), 1000u);
    ASSERT_EQ(b.size(), 1000u);
    for (std::size_t k = 0; k < a.size(); ++k) a[k] = static_cast<std::int32_t>(k);
    for (std::size_t k = 0; k < b.size(); ++k) b[k] = -1;
    EXPECT_EQ(a[999], 999);  // writing b left a alone
    const auto again = workbuf<std::int32_t>(WorkSlot::result, 10);
    EXPECT_EQ(again.data(), a.data());
    EXPECT_EQ(again[9], 9);
    // Larger than before: a new buffer, all of it writable.
    const auto big = workbuf<std::int16_t>(WorkSlot::result, std::size_t{5} << 20);
    ASSERT_EQ(big.size(), std::size_t{5} << 20);
    big.back() = 7;
    big.front() = 8;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(big.data()) % 64, 0u);
    EXPECT_EQ(b[0], -1);
}

}  // namespace
