// "pcro", "icro" and "rcro" at the posf level on two lists as a user has
// them, brightest first (not in J order), read from files with "rpof":
// a star field and its copy moved by (7, -4), each list with objects of
// its own, the second with one below every star.  The reference numbers
// "1 1" name the brightest star of each list, the same star: every
// common star is paired with itself, judged against the truth the test
// drew.  A declined command leaves both lists as they were: saved again,
// they are the files read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "support/fieldfiles.h"
#include "support/fitsfixture.h"
#include "support/starfield.h"
#include "support/testsupport.h"

namespace {

using xovtest::PosEntry;
using xovtest::run_xov;
using xovtest::Star;
using xovtest::TempDir;
using xovtest::XovRun;

constexpr int kSide = 300;
constexpr int kStars = 60;
constexpr int kOwnCode = 500;  // codes of the objects of one list only
constexpr int kDi = 7, kDj = -4;

using Entry = xovtest::ListEntry;

std::vector<Star> field_stars() { return xovtest::random_stars(kStars, kSide, kSide, 20, 40000.0, 400000.0, 126); }

// The field as "one.fits", its copy moved by (7, -4) as "two.fits", and
// their lists "one.pos" and "two.pos", brightest first: the stars at their
// pixels (code: the star's number from 1) and eight places of sky of each
// list's own, list 2's first at J = 2, below every star.  Returns the two
// lists as written.
std::pair<std::vector<Entry>, std::vector<Entry>> write_field(const TempDir& dir) {
    std::vector<Star> stars = field_stars(), moved;
    for (const Star& s : stars) moved.push_back({s.x + kDi, s.y + kDj, s.flux});
    for (const auto& [name, st, seed] : {std::tuple{"one", stars, 21u}, std::tuple{"two", moved, 22u}}) {
        xovtest::Picture pict = xovtest::noisy_field(kSide, kSide, seed, st);
        EXPECT_EQ(xovtest::write_fits(dir.file(std::string(name) + ".fits"), {{kSide, kSide, LONG_IMG, {}, [&](int i, int j) { return pict.at(i, j); }}}),
                  0);
    }
    std::vector<int> order(stars.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int>(k);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return stars[static_cast<std::size_t>(a)].flux > stars[static_cast<std::size_t>(b)].flux; });
    // Places of sky: at least 15 px from every star in both frames.
    const auto clear = [&](int i, int j) {
        for (const Star& s : stars)
            if (std::hypot(s.x - i, s.y - j) < 15.0 || std::hypot(s.x + kDi - i, s.y + kDj - j) < 15.0) return false;
        return true;
    };
    std::vector<std::pair<int, int>> sky;
    for (int j = 2; j < kSide && sky.size() < 16; j += 11)
        for (int i = 5; i < kSide && sky.size() < 16; i += 37)
            if (clear(i, j)) sky.emplace_back(i, j);
    EXPECT_EQ(sky.size(), 16u);
    EXPECT_EQ(sky.front().second, 2);
    std::vector<Entry> one, two;
    for (const int k : order) {
        const Star& s = stars[static_cast<std::size_t>(k)];
        one.push_back({static_cast<int>(std::lround(s.x)), static_cast<int>(std::lround(s.y)), k + 1});
        two.push_back({static_cast<int>(std::lround(s.x)) + kDi, static_cast<int>(std::lround(s.y)) + kDj, k + 1});
    }
    for (std::size_t k = 0; k < 8; ++k) {
        one.push_back({sky[2 * k + 1].first, sky[2 * k + 1].second, kOwnCode + static_cast<int>(k)});
        two.insert(two.begin() + static_cast<std::ptrdiff_t>(3 + 5 * k), Entry{sky[2 * k].first, sky[2 * k].second, kOwnCode + 10 + static_cast<int>(k)});
    }
    for (const auto& [name, list] : {std::pair{"one.pos", &one}, std::pair{"two.pos", &two}}) {
        std::vector<PosEntry> pe;
        for (const Entry& e : *list) pe.push_back({e.i, e.j, e.code, 0});
        dir.write(name, xovtest::pos_text("brightest first", pe));
    }
    return {one, two};
}

const std::string kRead = "rdis 1 one\nrdis 2 two\nposf\nrpof 1 one\nrpof 2 two\n";
const std::string kSave = "save 1 out1\nafter\nsave 2 out2\nafter\nq\nstop\n";

// "y": the common stars paired with themselves, entry k of each saved list
// the same star; "icro" and "rcro" keep list 1's order, "pcro" writes the
// pairs in J order of list 1.
TEST(CrossLists, TheReferenceNumbersNameTheUsersObjectsAndEveryStarPairsWithItself) {
    struct Case {
        const char* word;
        bool j_order;
    };
    for (const Case& c : {Case{"pcro", true}, Case{"icro", false}, Case{"rcro", false}}) {
        SCOPED_TRACE(c.word);
        TempDir dir;
        const auto [one, two] = write_field(dir);
        const XovRun r = run_xov(dir, kRead + c.word + " 1 2\n1 1\ny\n2\n" + kSave);
        ASSERT_EQ(r.status, 0) << r.output;
        // The reference shown is the brightest star of each list.
        char ref1[64], ref2[64];
        std::snprintf(ref1, sizeof ref1, "  FILE# 1  CENTRAL OBJECT AT %4d%4d", one[0].i, one[0].j);
        std::snprintf(ref2, sizeof ref2, "  FILE# 2  CENTRAL OBJECT AT %4d%4d", two[0].i, two[0].j);
        EXPECT_NE(r.output.find(ref1), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(ref2), std::string::npos) << r.output;
        const std::vector<Entry> got1 = xovtest::saved_entries(dir, "out1.pos"), got2 = xovtest::saved_entries(dir, "out2.pos");
        ASSERT_EQ(got1.size(), got2.size()) << r.output;
        // Every star found again (the thinning may drop a close pair).
        EXPECT_GE(got1.size(), static_cast<std::size_t>(kStars - 4)) << r.output;
        int wrong = 0;
        for (std::size_t k = 0; k < got1.size(); ++k) {
            wrong += got1[k].code != got2[k].code || got1[k].code >= kOwnCode;
            // Each at the truth, shifted by (7, -4) in the copy.
            EXPECT_LE(std::abs(got2[k].i - got1[k].i - kDi) + std::abs(got2[k].j - got1[k].j - kDj), 2) << k;
        }
        EXPECT_EQ(wrong, 0) << r.output;
        // The order written.
        std::vector<Entry> want;
        for (const Entry& e : one)
            for (const Entry& g : got1)
                if (g.code == e.code) want.push_back(g);
        if (c.j_order) std::stable_sort(want.begin(), want.end(), [](const Entry& a, const Entry& b) { return a.j < b.j; });
        EXPECT_EQ(got1, want);
    }
}

// "n" to the positions, then "0 0" (which ends "pcro" and "icro", and
// sends "rcro" to the position questions, ended by "xov" read as a
// position of no object and a blank answer): both lists as read.
TEST(CrossLists, ADeclinedCommandLeavesBothListsAsTheyWere) {
    for (const char* word : {"pcro", "icro", "rcro"}) {
        SCOPED_TRACE(word);
        TempDir dir;
        const auto [one, two] = write_field(dir);
        const std::string decline = std::string(word) == "rcro" ? "1 1\nn\n0 0\n\n" : "1 1\nn\n0 0\n";
        const XovRun r = run_xov(dir, kRead + word + " 1 2\n" + decline + kSave);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(xovtest::saved_entries(dir, "out1.pos"), one) << r.output;
        EXPECT_EQ(xovtest::saved_entries(dir, "out2.pos"), two) << r.output;
    }
}

// The code of the list entry at the place the "CENTRAL OBJECT AT" line of
// file f shows (-1 when there is no such line or entry).
int central_code(const XovRun& r, int f, const std::vector<Entry>& list) {
    char key[32];
    std::snprintf(key, sizeof key, "  FILE#%2d  CENTRAL OBJECT AT ", f);
    for (const std::string& l : r.lines) {
        const auto at = l.find(key);
        if (at == std::string::npos) continue;
        int i = 0, j = 0;
        if (std::sscanf(l.c_str() + at + std::strlen(key), "%4d%4d", &i, &j) != 2) return -1;
        for (const Entry& e : list)
            if (e.i == i && e.j == j) return e.code;
        return -1;
    }
    return -1;
}

// Enter at the reference question takes the pair offered: one star of the
// field in both lists (not one of a list's own places), and every common
// star is paired with itself as after typed numbers.
TEST(CrossLists, EnterAtTheReferenceQuestionNamesOneStarInBothLists) {
    for (const char* word : {"pcro", "icro", "rcro"}) {
        SCOPED_TRACE(word);
        TempDir dir;
        const auto [one, two] = write_field(dir);
        const XovRun r = run_xov(dir, kRead + word + " 1 2\n\ny\n2\n" + kSave);
        ASSERT_EQ(r.status, 0) << r.output;
        const int c1 = central_code(r, 1, one), c2 = central_code(r, 2, two);
        EXPECT_EQ(c1, c2) << r.output;
        EXPECT_GE(c1, 1) << r.output;
        EXPECT_LT(c1, kOwnCode) << r.output;
        const std::vector<Entry> got1 = xovtest::saved_entries(dir, "out1.pos"), got2 = xovtest::saved_entries(dir, "out2.pos");
        ASSERT_EQ(got1.size(), got2.size()) << r.output;
        EXPECT_GE(got1.size(), static_cast<std::size_t>(kStars - 4)) << r.output;
        for (std::size_t k = 0; k < got1.size(); ++k) EXPECT_EQ(got1[k].code, got2[k].code) << k;
    }
}

}  // namespace
