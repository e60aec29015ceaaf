// Sorting and index tables: results against the standard library's sort,
// companions kept with their keys, ties, and the short and empty cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

#include "numeric/numlib.h"
#include "support/testsupport.h"

namespace {

using namespace xov;

// Inputs shared by the sorts: ties, sorted, reversed, all equal, short.
std::vector<std::vector<int>> inputs() {
    // The fixed inputs cover the empty and one-element cases, both orders of two, repeated keys,
    // already sorted, reversed, all equal, and mixed signs with repeats.
    std::vector<std::vector<int>> v = {
        {},
        {5},
        {2, 1},
        {1, 2},
        {3, 1, 2, 3, 1, 2, 3},
        {1, 2, 3, 4, 5, 6, 7, 8},
        {8, 7, 6, 5, 4, 3, 2, 1},
        {4, 4, 4, 4, 4},
        {-5, 10, 0, -5, 7, 10, 10, -100, 3, 0, 0, 2, 99, -1, 16, 16},
    };
    // A fixed seed gives the same random inputs on every run, so a failing size can be reproduced.
    std::mt19937 gen(12345);
    // The sizes sit on and beside 16, 32 and 64, with larger ones after, so each sort meets
    // lengths just under, at and over these.
    for (int n : {15, 16, 17, 31, 32, 33, 64, 100, 257, 1000}) {
        std::vector<int> r(static_cast<std::size_t>(n));
        // Only 41 distinct values: the 1000-element input repeats each about 24 times on average.
        std::uniform_int_distribution<int> d(-20, 20);  // many ties
        for (int& x : r) x = d(gen);
        v.push_back(r);
    }
    // Nine fixed inputs followed by ten random ones, 19 in all.
    return v;
}

// Halving keeps every value exact in float (3 gives 1.5, -5 gives -2.5) and keeps equal keys
// equal, so exact comparison with the standard sort holds.
std::vector<float> as_float(const std::vector<int>& v) {
    std::vector<float> r;
    for (int x : v) r.push_back(static_cast<float>(x) * 0.5f);
    return r;
}

// n is taken from the input's size, so the empty input passes n = 0 to each sort.
TEST(Sorting, KeysAscendLikeTheStandardSort) {
    for (const auto& in : inputs()) {
        const int n = static_cast<int>(in.size());
        std::vector<float> want = as_float(in);
        std::sort(want.begin(), want.end());
        std::vector<int> wanti = in;
        std::sort(wanti.begin(), wanti.end());

        // rshsort and sort are checked on float keys and n2sort on int keys, each on a fresh copy.
        std::vector<float> a = as_float(in);
        rshsort(n, a);
        EXPECT_EQ(a, want) << "rshsort n=" << n;
        a = as_float(in);
        sort(n, a);
        EXPECT_EQ(a, want) << "sort n=" << n;
        std::vector<int> b = in;
        n2sort(n, b);
        EXPECT_EQ(b, wanti) << "n2sort n=" << n;
    }
}

TEST(Sorting, ShellSortEverySize) {
    // Every size up to 300 (the halving increments must end at 1 whatever n).
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    // ASSERT stops at the first size that sorts wrongly, so one failing size does not flood the
    // output.
    for (int n = 1; n <= 300; ++n) {
        std::vector<float> a(static_cast<std::size_t>(n));
        for (float& x : a) x = d(gen);
        std::vector<float> want = a;
        std::sort(want.begin(), want.end());
        rshsort(n, a);
        ASSERT_EQ(a, want) << n;
    }
}

TEST(Sorting, CompanionsTravelWithTheirKeys) {
    for (const auto& in : inputs()) {
        const int n = static_cast<int>(in.size());
        // Companion: the original place, so each (key, place) pair must survive.
        std::vector<int> place(in.size());
        // Places run from 1, so each key carries a distinct tag that identifies where it began.
        std::iota(place.begin(), place.end(), 1);
        std::vector<std::pair<float, int>> wantf;
        std::vector<std::pair<int, int>> wanti;
        for (std::size_t k = 0; k < in.size(); ++k) {
            wantf.emplace_back(as_float(in)[k], place[k]);
            wanti.emplace_back(in[k], place[k]);
        }
        // Sorting the pairs orders them by key, then by place, giving one canonical order to
        // compare against.
        std::sort(wantf.begin(), wantf.end());
        std::sort(wanti.begin(), wanti.end());

        std::vector<float> ra = as_float(in);
        std::vector<int> rb = place;
        rnsort2(n, ra, rb);
        std::vector<std::pair<float, int>> gotf;
        for (std::size_t k = 0; k < in.size(); ++k) gotf.emplace_back(ra[k], rb[k]);
        // Keys must come out ascending. Sorting gotf afterwards compares only the set of pairs, so
        // equal keys may leave in any order and stability is not required.
        EXPECT_TRUE(std::is_sorted(ra.begin(), ra.end())) << "rnsort2 n=" << n;
        std::sort(gotf.begin(), gotf.end());  // ties in any order
        EXPECT_EQ(gotf, wantf) << "rnsort2 n=" << n;

        std::vector<int> ia = in;
        rb = place;
        nsort2(n, ia, rb);
        std::vector<std::pair<int, int>> goti;
        for (std::size_t k = 0; k < in.size(); ++k) goti.emplace_back(ia[k], rb[k]);
        EXPECT_TRUE(std::is_sorted(ia.begin(), ia.end())) << "nsort2 n=" << n;
        std::sort(goti.begin(), goti.end());
        EXPECT_EQ(goti, wanti) << "nsort2 n=" << n;
    }
}

TEST(Sorting, OnlyTheFirstNElementsMove) {
    // The two trailing values are smaller than the first three, so reading or writing past n would
    // pull them forward.
    std::vector<float> a = {3, 2, 1, -9, -8};
    sort(3, a);
    EXPECT_EQ(a, (std::vector<float>{1, 2, 3, -9, -8}));
    std::vector<int> k = {3, 2, 1, -9, -8};
    std::vector<int> c = {1, 2, 3, 4, 5};
    // With keys 3, 2, 1 and companions 1, 2, 3, the companions come back reversed along with their
    // keys.
    nsort2(3, k, c);
    EXPECT_EQ(k, (std::vector<int>{1, 2, 3, -9, -8}));
    EXPECT_EQ(c, (std::vector<int>{3, 2, 1, 4, 5}));
}

// indx(1..n) must be a permutation of 1..n with arrin(indx(k)) ascending.
template <class T>
void expect_index_table(const std::vector<T>& arr, const std::vector<int>& indx, const char* who) {
    // After sorting, indx must equal 1..n exactly: a repeated or missing index fails here.
    std::vector<int> seen = indx;
    std::sort(seen.begin(), seen.end());
    std::vector<int> all(arr.size());
    std::iota(all.begin(), all.end(), 1);
    EXPECT_EQ(seen, all) << who << " n=" << arr.size();
    // Entries are 1-based, so each is reduced by 1 before indexing arr.
    for (std::size_t k = 1; k < indx.size(); ++k)
        EXPECT_LE(arr[static_cast<std::size_t>(indx[k - 1] - 1)], arr[static_cast<std::size_t>(indx[k] - 1)])
            << who << " n=" << arr.size() << " k=" << k;
}

TEST(IndexTables, RankTheArrayWithoutMovingIt) {
    for (const auto& in : inputs()) {
        // The empty input is skipped; the ranking routines print a message for zero objects
        // instead.
        if (in.empty()) continue;
        const int n = static_cast<int>(in.size());
        const std::vector<float> f = as_float(in);
        // Prefilled with -1, so an entry the routine never writes breaks the permutation check.
        std::vector<int> indx(in.size(), -1);
        indexx(n, f, indx);
        expect_index_table(f, indx, "indexx");
        std::vector<int> indx2(in.size(), -1);
        nindexx(n, in, indx2);
        expect_index_table(in, indx2, "nindexx");
    }
}

TEST(IndexTables, ZeroAndOneObjects) {
    struct Case {
        int n;
        int first;           // indx(1) afterwards
        bool message;
    };
    // n of 0 or -3 prints the message and sets indx[0] to 0. n of 1 sets it to 1 silently. indx[1]
    // staying 77 shows only the first slot is written.
    const std::vector<Case> cases = {{0, 0, true}, {-3, 0, true}, {1, 1, false}};
    for (const Case& c : cases) {
        for (int which = 0; which < 2; ++which) {
            xovtest::ConsoleCapture cap("");
            std::vector<int> indx = {77, 77};
            if (which == 0) {
                const std::vector<float> arr = {4.0f, 1.0f};
                indexx(c.n, arr, indx);
            } else {
                const std::vector<int> arr = {4, 1};
                nindexx(c.n, arr, indx);
            }
            EXPECT_EQ(indx[0], c.first) << c.n << " " << which;
            EXPECT_EQ(indx[1], 77) << c.n << " " << which;
            const auto lines = cap.lines();
            if (c.message)
                EXPECT_EQ(lines, std::vector<std::string>{"  ++++ zero object for ranking +++"}) << which;
            else
                EXPECT_TRUE(lines.empty()) << which;
        }
    }
}

// Pixel values: a narrow bulk with outliers on both sides, a wide spread,
// the 32-bit limits and tiny samples, each against the standard sort.
TEST(Sorting, PixelValuesLikeTheStandardSort) {
    // A fixed seed keeps every pixel case the same on each run.
    std::mt19937 rng(4711);
    struct Case {
        const char* what;
        std::size_t n;
        std::function<std::int32_t()> value;
    };
    // A normal sky of mean 1000 and spread 15 gives a narrow bulk of closely repeated values.
    std::normal_distribution<double> sky(1000.0, 15.0);
    std::uniform_int_distribution<std::int32_t> any(INT32_MIN, INT32_MAX);
    // In the star case about one draw in 50 takes a value from 0 to 65535. The outlier case makes
    // about one in 40 negative, down to -99999.
    const std::vector<Case> cases = {
        {"sky", 4096, [&] { return static_cast<std::int32_t>(sky(rng)); }},
        {"sky with stars", 2150,
         [&] { return rng() % 50 == 0 ? static_cast<std::int32_t>(rng() % 65536) : static_cast<std::int32_t>(sky(rng)); }},
        {"negative outliers", 3000, [&] { return rng() % 40 == 0 ? -static_cast<std::int32_t>(rng() % 100000) : static_cast<std::int32_t>(sky(rng)); }},
        {"whole 32-bit range", 5000, [&] { return any(rng); }},
        {"limits", 200, [&] { return rng() % 2 ? INT32_MAX : INT32_MIN; }},
        {"few", 7, [&] { return any(rng); }},
        {"none", 0, [&] { return 0; }},
    };
    // Each case fills its vector from its own generator; the none case checks that an empty vector
    // stays empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::int32_t> v(c.n);
        for (auto& x : v) x = c.value();
        std::vector<std::int32_t> want = v;
        std::sort(want.begin(), want.end());
        // sort_pixels reorders v in place and must match std::sort exactly, the 32-bit limits
        // included.
        xov::sort_pixels(v);
        EXPECT_EQ(v, want);
    }
}

}  // namespace
