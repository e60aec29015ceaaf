// Cross-correlation of the two lists ("pcro", "rcro", "icro") on a pair
// of simulated frames shifted by (7, -4), each list with objects of its
// own: exactly the common stars stay, entry k the same star in both lists
// with its code, one table line per pair, and lists given out of J order
// pair the same.  The rules at the edges: "pcro" 0 0, the city-block
// test, a later candidate taking a pair only when strictly closer, the
// thinning keeping the brighter of two close objects, centroids near and
// far from their pixels, the reference questions; long lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/frames.h"
#include "common/objcat.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "objects/crosscorr.h"
#include "objects/crosscorr_cmd.h"
#include "objects/liststore.h"
#include "support/lists.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::get_list;
using xovtest::in_order;
using xovtest::Obj;
using xovtest::Objs;
using xovtest::set_list;

using Word = std::function<bool(int, int, const Pics&)>;

std::string pair_line(int k, const Obj& a, const Obj& b) {
    return " " + fmt::I(k, 4) + "     " + fmt::I(a.i, 4) + fmt::I(a.j, 4) + "          " + fmt::I(b.i, 4) + fmt::I(b.j, 4);
}

Objs j_sorted(Objs v) {
    std::stable_sort(v.begin(), v.end(), [](const Obj& a, const Obj& b) { return a.j < b.j; });
    return v;
}

class CrossCorr : public ::testing::Test {
protected:
    xovtest::SavedRecords saved;
    static constexpr int kN = 200;
    xovtest::Picture pict{kN, kN, 4};
    Pics p = pict.p();

    void SetUp() override {
        objcat.nposfil = 2;
        objcat.nobmax = kNobStore;
        xovarm.napcen = 5;
        xovarm.itercen = 15;
        xovarm.censtep = 0.005f;
        xovarm.ict = 1;
        xovarm.skcmed = 2.0f;
        xovarm.skcmean = 1.0f;
        xovarm.ibell = 0;
        xovarm.iprt = 0;
        pict.fill(1000, 1);
        pict.fill(1000, 2);
    }

    std::vector<std::string> run(const Word& w, const std::string& input, int a = 1, int b = 2) {
        ConsoleCapture cap(input);
        w(a, b, p);
        return cap.lines();
    }

    // Twelve stars in frame 1 and the same stars moved by (7, -4) in frame
    // 2, at their pixels in the lists (codes 10.. in list 1, 40.. in list
    // 2); each list also holds three objects of its own.  The first star
    // has the lowest J of both lists.
    struct Pair {
        Objs one, two;  // the lists, J-sorted
        Objs common1, common2;  // the stars of each list, J-sorted
    };
    Pair shifted_pair() {
        Pair r;
        int code = 0;
        for (int j = 20; j <= 170; j += 50)
            for (int i = 30; i <= 150; i += 60) {
                const double x = i + 0.2 * (code % 3), y = j + 0.3 * (code % 2);
                pict.star(x, y, 6000.0, 1.5, 1);
                pict.star(x + 7.0, y - 4.0, 6000.0, 1.5, 2);
                r.common1.push_back({i, j, 10 + code});
                r.common2.push_back({i + 7, j - 4, 40 + code});
                ++code;
            }
        r.one = r.common1;
        r.two = r.common2;
        r.one.insert(r.one.end(), {{60, 45, 1}, {120, 130, 2}, {180, 185, 3}});
        r.two.insert(r.two.end(), {{100, 70, 4}, {20, 150, 5}, {175, 60, 6}});
        r.one = j_sorted(r.one);
        r.two = j_sorted(r.two);
        return r;
    }
};

TEST_F(CrossCorr, OnlyTheCommonStarsStayPairedEntryByEntry) {
    struct Case {
        const char* what;
        Word word;
        std::string input, head;
    };
    const std::vector<Case> cases = {
        {"pcro", pcross, "1 1\ny\n2\n", "  CROSS CORRELATED FILES, 12  OBECTS"},
        {"icro", icross, "1 1\ny\n2\n", "   CROSS CORRELATED FILES, 12  obects"},
        {"rcro", rcross, "1 1\ny\n2\n", "  CROSS CORRELATED FILES, 12  OBECTS"},
    };
    const Pair pr = shifted_pair();
    for (const Case& c : cases)
        for (const bool shuffled : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (shuffled ? " unsorted" : ""));
            Objs one = pr.one, two = pr.two;
            if (shuffled) {
                // Out of J order, the first star still first.
                std::mt19937 gen(3);
                std::shuffle(one.begin() + 1, one.end(), gen);
                std::shuffle(two.begin() + 1, two.end(), gen);
            }
            set_list(1, one);
            set_list(2, two);
            const auto out = run(c.word, c.input);
            const int at = xovtest::find_end(out, c.head);
            ASSERT_GE(at, 0);
            const std::vector<std::string> table(out.begin() + at + 1, out.end());
            const Objs got1 = get_list(1), got2 = get_list(2);
            if (!shuffled) {
                // The count after the radius question, then the table.
                EXPECT_EQ(got1, pr.common1);
                EXPECT_EQ(got2, pr.common2);
                std::vector<std::string> want;
                for (std::size_t k = 0; k < pr.common1.size(); ++k)
                    want.push_back(pair_line(static_cast<int>(k) + 1, pr.common1[k], pr.common2[k]));
                EXPECT_EQ(table, want);
                continue;
            }
            // Objects of equal J keep the order they were given in: the
            // same pairs, entry by entry.
            ASSERT_EQ(got1.size(), pr.common1.size());
            ASSERT_EQ(got2.size(), got1.size());
            EXPECT_EQ(table.size(), got1.size());
            for (std::size_t k = 0; k < got1.size(); ++k) EXPECT_EQ(got2[k].code, got1[k].code + 30) << k;
            Objs sorted1 = got1;
            std::sort(sorted1.begin(), sorted1.end(), [](const Obj& a, const Obj& b) { return a.code < b.code; });
            EXPECT_EQ(sorted1, pr.common1);
        }
}

// Lists as a user may have them, brightest first: object 1 of each list
// is the same star, in the middle of the field, and list 2 holds an object
// of its own below every star.  The numbers name the objects as given:
// every common star is paired with itself.  "icro" and "rcro" keep list
// 1's order (pair k the user's k-th paired object); "pcro" writes the
// pairs in J order of list 1.
TEST_F(CrossCorr, ReferenceNumbersNameTheObjectsInTheUsersOrder) {
    struct Case {
        const char* what;
        Word word;
        bool j_order;
    };
    const std::vector<Case> cases = {{"pcro", pcross, true}, {"icro", icross, false}, {"rcro", rcross, false}};
    const Pair pr = shifted_pair();
    // Brightest first: star 7 (the middle of the field), then list 1
    // from the top down, list 2 shuffled.
    const auto star7 = [](const Obj& o) { return o.code == 17 || o.code == 47; };
    Objs one = pr.one, two = pr.two;
    two.push_back({100, 3, 7});
    std::reverse(one.begin(), one.end());
    std::mt19937 gen(5);
    std::shuffle(two.begin(), two.end(), gen);
    std::stable_partition(one.begin(), one.end(), star7);
    std::stable_partition(two.begin(), two.end(), star7);
    ASSERT_TRUE(star7(one.front()) && star7(two.front()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_list(1, one);
        set_list(2, two);
        const auto out = run(c.word, "1 1\ny\n2\n");
        EXPECT_GE(xovtest::find_end(out, "  FILE# 1  CENTRAL OBJECT AT   90 120"), 0);
        EXPECT_GE(xovtest::find_end(out, "  FILE# 2  CENTRAL OBJECT AT   97 116"), 0);
        const Objs got1 = get_list(1), got2 = get_list(2);
        ASSERT_EQ(got1.size(), pr.common1.size());
        ASSERT_EQ(got2.size(), got1.size());
        for (std::size_t k = 0; k < got1.size(); ++k) EXPECT_EQ(got2[k].code, got1[k].code + 30) << k;
        // List 1's common stars in the order the Part writes them.
        Objs want;
        for (const Obj& o : one)
            if (o.code >= 10 && o.code < 40) want.push_back(o);
        EXPECT_EQ(got1, c.j_order ? j_sorted(want) : want);
    }
}

// A declined command leaves both lists as the user gave them (out of J
// order): "n" to the positions, then "0 0" (which ends "pcro" and "icro",
// and sends "rcro" to the positions, where the input ends); a radius
// question that meets the end of input, likewise.
TEST_F(CrossCorr, ADeclinedCommandLeavesBothListsAsGiven) {
    const Pair pr = shifted_pair();
    Objs one = pr.one, two = pr.two;
    std::reverse(one.begin(), one.end());
    std::mt19937 gen(9);
    std::shuffle(two.begin(), two.end(), gen);
    for (const auto& [what, word] : std::vector<std::pair<const char*, Word>>{{"pcro", pcross}, {"icro", icross}, {"rcro", rcross}})
        for (const std::string input : {"1 1\nn\n0 0\n", "1 1\ny\n"}) {
            SCOPED_TRACE(std::string(what) + " answering " + input);
            set_list(1, one);
            set_list(2, two);
            run(word, input);
            EXPECT_EQ(get_list(1), one);
            EXPECT_EQ(get_list(2), two);
        }
}

TEST_F(CrossCorr, PcroPairsByCityBlockAndTheCloserCandidate) {
    struct Case {
        const char* what;
        Objs one, two, kept1, kept2;
    };
    const Obj ref{50, 50, 0};
    const std::vector<Case> cases = {
        {"(2, 1) is beyond a city block of 2", {ref, {100, 100, 1}}, {ref, {102, 101, 2}}, {ref}, {ref}},
        {"(1, 1) is within it", {ref, {100, 100, 1}}, {ref, {101, 101, 2}}, {ref, {100, 100, 1}}, {ref, {101, 101, 2}}},
        // The later object is as close: the earlier keeps the pair.
        {"equally close", {ref, {100, 100, 1}, {102, 100, 3}}, {ref, {101, 100, 2}}, {ref, {100, 100, 1}}, {ref, {101, 100, 2}}},
        // Strictly closer: it takes the pair, the earlier one goes.
        {"strictly closer", {ref, {100, 100, 1}, {101, 100, 3}}, {ref, {101, 100, 2}}, {ref, {101, 100, 3}}, {ref, {101, 100, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_list(1, c.one);
        set_list(2, c.two);
        run(pcross, "1 1\ny\n2\n");
        EXPECT_EQ(get_list(1), c.kept1);
        EXPECT_EQ(get_list(2), c.kept2);
    }
}

TEST_F(CrossCorr, ReferenceQuestions) {
    const Objs one = {{50, 50, 0}, {60, 70, 1}}, two = {{55, 46, 0}, {65, 66, 1}};
    struct Case {
        const char* what;
        Word word;
        std::string input;
        std::vector<std::string> lines;
        bool out_of_bound;
    };
    const std::string oob = "  **** Object nmber out of bound ***";
    const std::vector<Case> cases = {
        {"pcro 0 0 ends", pcross, "0 0\n", {}, false},
        {"pcro out of the list: asked again", pcross, "3 1\n0 0\n", {}, true},
        {"pcro positions not accepted: asked again", pcross, "2 2\nn\n0 0\n",
         {"  FILE# 1  CENTRAL OBJECT AT   60  70", "  FILE# 2  CENTRAL OBJECT AT   65  66"}, false},
        {"icro 0 1: refused", icross, "0 1\n", {}, true},
        {"rcro out of the list: refused", rcross, "3 1\n", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_list(1, one);
        set_list(2, two);
        const auto out = run(c.word, c.input);
        EXPECT_EQ(get_list(1), one);
        EXPECT_EQ(get_list(2), two);
        for (const std::string& l : c.lines) EXPECT_GE(xovtest::find_end(out, l), 0) << l;
        EXPECT_EQ(xovtest::find_end(out, oob) >= 0, c.out_of_bound);
    }
    // rcro 0 0 asks for positions, looking each up in its list.
    pict.star(50.0, 50.0, 6000.0, 1.5, 1);
    pict.star(55.0, 46.0, 6000.0, 1.5, 2);
    pict.star(60.0, 70.0, 6000.0, 1.5, 1);
    pict.star(65.0, 66.0, 6000.0, 1.5, 2);
    set_list(1, one);
    set_list(2, two);
    const auto out = run(rcross, "0 0\n51 50\n50 50\n55 46\n2\n");
    for (const std::string l : {"  Enter integer position of ref. for frame 1 (dflt:    0    0):   **** No object found in the expected position ***",
                                 "  Enter integer position of ref. for frame 1 (dflt:   51   50):   Reference object number:    1",
                                 "  Enter integer position of ref. for frame 2 (dflt:    0    0):   Reference object number:    1"})
        EXPECT_GE(xovtest::find_end(out, l), 0) << l;
    // Found by position, the references go straight to the radius.
    EXPECT_EQ(xovtest::find_end(out, " Are the positions acceptable? y/n: "), -1);
    EXPECT_EQ(get_list(1), one);
    EXPECT_EQ(get_list(2), two);
}

TEST_F(CrossCorr, RcroThinsCrowdsAndMovesOnlyNearCentroids) {
    // Two bright pixels next to each other in list 1: the brighter stays.
    // A star 1.4 pixels from its listed pixel moves there; one 3 pixels
    // off keeps its pixel.  Frame 2 holds the same, moved by (7, -4).
    xovarm.napcen = 11;
    for (const int f : {1, 2}) {
        const int di = f == 1 ? 0 : 7, dj = f == 1 ? 0 : -4;
        pict.star(40.0 + di, 40.0 + dj, 6000.0, 1.5, f);
        pict.at(100 + di, 100 + dj, f) = 5000;
        pict.at(101 + di, 100 + dj, f) = 3000;
        pict.star(61.4 + di, 140.0 + dj, 6000.0, 1.5, f);
        pict.star(83.0 + di, 170.0 + dj, 6000.0, 1.5, f);
    }
    set_list(1, {{40, 40, 0}, {100, 100, 5}, {101, 100, 6}, {60, 140, 7}, {80, 170, 8}});
    set_list(2, {{47, 36, 0}, {107, 96, 5}, {108, 96, 6}, {67, 136, 7}, {87, 166, 8}});
    const auto out = run(rcross, "1 1\ny\n2\n");
    EXPECT_EQ(get_list(1), (Objs{{40, 40, 0}, {100, 100, 5}, {61, 140, 7}, {80, 170, 8}}));
    EXPECT_EQ(get_list(2), (Objs{{47, 36, 0}, {107, 96, 5}, {68, 136, 7}, {87, 166, 8}}));
    const int at = xovtest::find_end(out, "   -- Centroids of reference objs:    40.00   40.00   47.00   36.00");
    ASSERT_GE(at, 0);
    EXPECT_EQ(std::vector<std::string>(out.begin() + at + 1, out.begin() + at + 4),
              (std::vector<std::string>{"    Computing centroids for first file...", "    Computing centroids for second file...",
                                        "  CROSS CORRELATED FILES, 4  OBECTS"}));
}

TEST_F(CrossCorr, LongListsCrossCorrelate) {
    // 30,010 objects a list: 20,000 common (moved by (7, -4)), 10,000 of
    // each list's own far from the others.
    Objs one, two, common1, common2;
    one.push_back({5, 1, 0});
    two.push_back({12, -3, 0});
    common1.push_back(one.front());
    common2.push_back(two.front());
    for (int k = 0; k < 20'000; ++k) {
        const Obj a{10 + 10 * (k % 200), 10 + 10 * (k / 200), k};
        one.push_back(a);
        two.push_back({a.i + 7, a.j - 4, k});
        common1.push_back(a);
        common2.push_back({a.i + 7, a.j - 4, k});
    }
    for (int k = 0; k < 10'000; ++k) {
        one.push_back({5000 + k, 5000, -1});
        two.push_back({-5000 - k, 9000, -1});
    }
    set_list(1, j_sorted(one));
    set_list(2, j_sorted(two));
    run(pcross, "1 1\ny\n2\n");
    EXPECT_EQ(get_list(1), j_sorted(common1));
    EXPECT_EQ(get_list(2), j_sorted(common2));
}

}  // namespace
