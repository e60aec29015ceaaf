#include "imageops/median5.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace xov {

namespace {

constexpr int kLanes = 8;
typedef std::int32_t v8si __attribute__((vector_size(32)));

// The compare-exchange of a sorting network: a gets the smaller, b the
// larger of each lane.  Outputs nobody reads are dropped by the compiler,
// so full networks cost only what the median needs of them.
#define XOV_CSWAP(a, b)                      \
    do {                                     \
        const v8si lo_ = (a) < (b) ? (a) : (b); \
        const v8si hi_ = (a) < (b) ? (b) : (a); \
        (a) = lo_;                           \
        (b) = hi_;                           \
    } while (0)

// Five values in ascending order (the nine-exchange network).
#define XOV_SORT5(v)           \
    do {                       \
        XOV_CSWAP(v[0], v[1]); \
        XOV_CSWAP(v[3], v[4]); \
        XOV_CSWAP(v[2], v[4]); \
        XOV_CSWAP(v[2], v[3]); \
        XOV_CSWAP(v[0], v[3]); \
        XOV_CSWAP(v[0], v[2]); \
        XOV_CSWAP(v[1], v[4]); \
        XOV_CSWAP(v[1], v[3]); \
        XOV_CSWAP(v[1], v[2]); \
    } while (0)

// Batcher's odd-even merge sort of 16 values, pair by pair.
constexpr int kSort16[][2] = {
    {0, 1},  {2, 3},   {4, 5},   {6, 7},   {8, 9},   {10, 11}, {12, 13}, {14, 15}, {0, 2},   {1, 3},   {4, 6},
    {5, 7},  {8, 10},  {9, 11},  {12, 14}, {13, 15}, {1, 2},   {5, 6},   {9, 10},  {13, 14}, {0, 4},   {1, 5},
    {2, 6},  {3, 7},   {8, 12},  {9, 13},  {10, 14}, {11, 15}, {2, 4},   {3, 5},   {10, 12}, {11, 13}, {1, 2},
    {3, 4},  {5, 6},   {9, 10},  {11, 12}, {13, 14}, {0, 8},   {1, 9},   {2, 10},  {3, 11},  {4, 12},  {5, 13},
    {6, 14}, {7, 15},  {4, 8},   {5, 9},   {6, 10},  {7, 11},  {2, 4},   {3, 5},   {6, 8},   {7, 9},   {10, 12},
    {11, 13}, {1, 2},  {3, 4},   {5, 6},   {7, 8},   {9, 10},  {11, 12}, {13, 14}};

// Eight medians: cs(r) are the five sorted-column rows (rank r of each
// column), x the first window's first column.
__attribute__((always_inline)) inline void eight(const std::int32_t* const* cs, int x, std::int32_t* res) {
    v8si m[5][5];  // m[r][c]: rank r of window column c
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) std::memcpy(&m[r][c], cs[r] + x + c, sizeof(v8si));
    for (int r = 0; r < 5; ++r) XOV_SORT5(m[r]);
    // Sorted along both ways, the six smallest places and the six largest
    // hold values on the wrong side of the median: it is the middle of the
    // other thirteen, taken with one value below them all and two above
    // as the eighth of sixteen.
    const v8si low = {INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN};
    const v8si high = {INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX};
    v8si v[16] = {m[0][3], m[0][4], m[1][2], m[1][3], m[1][4], m[2][1], m[2][2], m[2][3],
                  m[3][0], m[3][1], m[3][2], m[4][0], m[4][1], low,     high,    high};
#pragma GCC unroll 64
    for (const auto& e : kSort16) XOV_CSWAP(v[e[0]], v[e[1]]);
    std::memcpy(res, &v[7], sizeof(v8si));
}

__attribute__((target_clones("avx2", "default"))) void rows5(const std::int32_t* pad, int ei, int ej, std::int32_t* out,
                                                                std::size_t ostride) {
    const int pw = ei + 4;
    const int chunks = (ei + kLanes - 1) / kLanes;
    const std::size_t len = static_cast<std::size_t>(chunks * kLanes + 4);
    std::vector<std::int32_t> store(5 * len, 0);
    const std::int32_t* cs[5];
    std::int32_t* cw[5];
    for (int r = 0; r < 5; ++r) {
        cw[r] = store.data() + static_cast<std::size_t>(r) * len;
        cs[r] = cw[r];
    }
    for (int y = 0; y < ej; ++y) {
        // The window's columns of five, sorted, eight columns at a time.
        const std::int32_t* rows[5];
        for (int r = 0; r < 5; ++r) rows[r] = pad + static_cast<std::size_t>(y + r) * static_cast<std::size_t>(pw);
        int x = 0;
        for (; x + kLanes <= pw; x += kLanes) {
            v8si c[5];
            for (int r = 0; r < 5; ++r) std::memcpy(&c[r], rows[r] + x, sizeof(v8si));
            XOV_SORT5(c);
            for (int r = 0; r < 5; ++r) std::memcpy(cw[r] + x, &c[r], sizeof(v8si));
        }
        for (; x < pw; ++x) {
            std::int32_t c[5];
            for (int r = 0; r < 5; ++r) c[r] = rows[r][x];
            std::sort(c, c + 5);
            for (int r = 0; r < 5; ++r) cw[r][x] = c[r];
        }
        std::int32_t* o = out + static_cast<std::size_t>(y) * ostride;
        int i = 0;
        for (; i + kLanes <= ei; i += kLanes) eight(cs, i, o + i);
        if (i < ei) {
            std::int32_t res[kLanes];
            eight(cs, i, res);
            std::copy_n(res, ei - i, o + i);
        }
    }
}

}  // namespace

void median5x5(const std::int32_t* pad, int ei, int ej, std::int32_t* out, std::size_t ostride) {
    rows5(pad, ei, ej, out, ostride);
}

}  // namespace xov
