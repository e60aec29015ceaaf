// fstr: the word splitter of answers and command lines.
#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "common/inputs.h"

namespace {

using Cols = std::vector<std::pair<int, int>>;

TEST(Fstr, SplitsIntoWords) {
    struct Case {
        const char* text;
        int nc;
        Cols words;  // first and last column of each word
    } cases[] = {
        {"ab cd  ef", 9, {{1, 2}, {4, 5}, {8, 9}}},
        {"   lead", 7, {{4, 7}}},
        {"", 0, {}},
        {"      ", 6, {}},
        {"\"a b\" c", 7, {{2, 4}, {7, 7}}},      // quotes left out, blank kept inside
        {"x \"a b\"c", 8, {{1, 1}, {4, 6}, {8, 8}}},
        {"ab \"cd ef", 9, {{1, 2}, {5, 9}}},    // unmatched quote runs to the end
        {"ab\"cd ef", 8, {{1, 5}, {7, 8}}},     // a quote inside a word is a character
        {"abc def", 5, {{1, 3}, {5, 5}}},       // only nc columns
        {"abc", 10, {{1, 3}}},                  // columns past the text are blanks
        {"  \"x y\"  z  ", 12, {{4, 6}, {10, 10}}},
    };
    for (const auto& c : cases) {
        std::array<int, 6> ib{}, ie{};
        const int k = xov::fstr(c.text, c.nc, ib, ie);
        ASSERT_EQ(k, static_cast<int>(c.words.size())) << c.text;
        for (int w = 0; w < k; ++w) {
            EXPECT_EQ(ib[static_cast<std::size_t>(w)], c.words[static_cast<std::size_t>(w)].first) << c.text << " word " << w + 1;
            EXPECT_EQ(ie[static_cast<std::size_t>(w)], c.words[static_cast<std::size_t>(w)].second) << c.text << " word " << w + 1;
        }
    }
}

TEST(Fstr, CountsWordsBeyondCapacityWithoutRecordingThem) {
    std::array<int, 4> ib{-1, -1, -1, -1}, ie{-1, -1, -1, -1};
    const int k = xov::fstr("a bb ccc dddd", 13, std::span<int>(ib).first(2), std::span<int>(ie).first(2));
    EXPECT_EQ(k, 4);
    EXPECT_EQ(ib, (std::array<int, 4>{1, 3, -1, -1}));
    EXPECT_EQ(ie, (std::array<int, 4>{1, 4, -1, -1}));
}

TEST(Fstr, TwinSplitsTheSame) {
    std::array<int, 3> ib{}, ie{};
    EXPECT_EQ(xov::fstr1("x \"y z\"", 7, ib, ie), 2);
    EXPECT_EQ(ib[1], 4);
    EXPECT_EQ(ie[1], 6);
}

}  // namespace
