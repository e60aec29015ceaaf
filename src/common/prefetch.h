// Hints to the cache for pixels about to be read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace xov {

// Asks the cache for the pixels of the square of half-side h around column
// l, row m (from 1) of a frame of rows nu words long, as far as they lie on
// its picture of ni x nj: a hint, which changes nothing.  Measuring a list
// object by object reads a few rows of each object's square; issued for
// the next object while this one is measured, the misses overlap with the
// work instead of following each other.
inline void prefetch_square(std::span<const std::int32_t> frame, int nu, int ni, int nj, int l, int m, int h) {
    if (nu < 1) return;
    ni = std::min(ni, nu);
    nj = std::min<long long>(nj, static_cast<long long>(frame.size() / static_cast<std::size_t>(nu)));
    const int l1 = std::max(l - h, 1), l2 = std::min(l + h, ni), m1 = std::max(m - h, 1), m2 = std::min(m + h, nj);
    if (l1 > l2 || m1 > m2) return;
    // A routine that only prefetches counts as one without effects to the
    // compiler, which then drops its calls as dead: the empty volatile
    // statement keeps them.
    __asm__ volatile("");
    constexpr int kLine = 16;  // pixels of one cache line
    for (int y = m1; y <= m2; ++y) {
        const std::int32_t* row = frame.data() + static_cast<std::size_t>(y - 1) * static_cast<std::size_t>(nu);
        for (int x = l1; x < l2 + kLine; x += kLine) __builtin_prefetch(row + std::min(x, l2) - 1, 0, 1);
    }
}

}  // namespace xov
