// List editing: "trim" with its limits and shift to the corner; the line
// editor's add, mark, change, type and rearrange; "shif" given and asked,
// "shtr" from the last match and refused after a failed one; "comb"
// pairing radius by radius, appending with codes, its radius limit, long
// lists and a full receiving list, against a plain reference of the
// pairing; "rfps" following a brighter pixel; "merp" on an unsorted list;
// and every word refusing a list number that names no list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/frames.h"
#include "common/objcat.h"
#include "common/textfmt.h"
#include "common/transf.h"
#include "objects/listedit.h"
#include "objects/listedit_cmd.h"
#include "objects/listgeom.h"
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

class ListEdit : public ::testing::Test {
protected:
    xovtest::SavedRecords saved;
    static constexpr int kN = 100;
    xovtest::Picture pict{kN, kN, 4};  // frame 3 is a frame but no list
    Pics p = pict.p();
    const transf_t saved_transf = transf;

    void SetUp() override {
        objcat.nposfil = 2;
        objcat.nobmax = kNobStore;
        objcat.pcomment(1) = "list one";
    }
    void TearDown() override { transf = saved_transf; }

    template <class F>
    std::vector<std::string> run(const std::string& input, F f) {
        ConsoleCapture cap(input);
        f();
        return cap.lines();
    }
};

TEST_F(ListEdit, TrimKeepsTheLimitsAndShiftsToTheCorner) {
    set_list(1, {{9, 5, 0}, {10, 5, 1}, {15, 50, 0}, {20, 100, 3}, {21, 7, 0}, {12, 101, 0}});
    const auto out = run("10 20\n5 100\ny\n", [&] { ptrim(1, p); });
    EXPECT_EQ(get_list(1), (Objs{{1, 1, 1}, {6, 46, 0}, {11, 96, 3}}));
    // The limit questions stand in front of the count.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(out[0].starts_with("  Enter pixel limits for I (dftl:")) << out[0];
    EXPECT_TRUE(out[0].ends_with("  ...Position file trimmed to    3 objects,")) << out[0];
    EXPECT_EQ(out[1], "     Do you want to shift to edge=(1,1)? (y/n):  ... Position file shifted so that old(  10,  5) = (1,1)");
    // Declined, the trimmed positions stay; end of input at the question
    // keeps the trim.
    set_list(1, {{9, 5, 0}, {10, 5, 1}});
    run("10 20\n5 100\nn\n", [&] { ptrim(1, p); });
    EXPECT_EQ(get_list(1), (Objs{{10, 5, 1}}));
    set_list(1, {{9, 5, 0}, {10, 5, 1}});
    run("10 20\n5 100\n", [&] { ptrim(1, p); });
    EXPECT_EQ(get_list(1), (Objs{{10, 5, 1}}));
}

TEST_F(ListEdit, TheEditorAddsMarksChangesAndRearranges) {
    set_list(1, {{1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {4, 4, 0}, {5, 5, 0}});
    const std::string menu = "  ENTER editing code: a=add, x=delete,  c=change, t=type, r=rearrange, <cr> = end";
    const auto out = run(
        "c\n4\n40 41\n"  // code 0 -> 2
        "c\n4\n\n"       // a blank answer: the last pair; code 2 -> 4
        "x\n2 3 9\n"     // 9 is no object
        "t\n"
        "r\n"
        "a\n7 8\n"
        "q\n"
        "\n",
        [&] { pedit(1, p); });
    EXPECT_EQ(get_list(1), (Objs{{1, 1, 0}, {5, 5, 0}, {40, 41, 4}, {7, 8, 1}}));
    // The numbers read are shown after the question.
    EXPECT_TRUE(in_order(out, {menu, "  ENTER object numbers to be changes:     4", " object #  4 :      4   4   0  enter new I J", menu,
                               "  ENTER object numbers to be changes:     4", " object #  4 :     40  41   2  enter new I J", menu,
                               "  ENTER object numbers to be deleted:     2   3   9", "  **** Object nmber out of bound ***", menu,
                               "   CURRENT POSITION FILE FOR FRAME 1", menu, menu, "  ENTER i j co-ordinates, integers: " + menu,
                               "  ***** INCORRECT INPUT *****", menu}));
    // The listing shows the marks.
    const auto t = std::find(out.begin(), out.end(), "   CURRENT POSITION FILE FOR FRAME 1");
    ASSERT_NE(t, out.end());
    EXPECT_NE(t[3].find("   -1"), std::string::npos) << t[3];
    EXPECT_NE(t[4].find("   -1"), std::string::npos) << t[4];

    // On a full list "a" adds nothing.
    objcat.nobmax = 4;
    const auto full = run("a\n7 8\n\n", [&] { pedit(1, p); });
    EXPECT_EQ(objcat.nob(1), 4);
    EXPECT_TRUE(in_order(full, {"  ENTER i j co-ordinates, integers:   ++ Position file buffer full (4 objects)"}));
    // A blank first pair offers nothing: the command ends there, and the
    // next line is left for the next command, not read as a position or
    // an editing code.
    objcat.nobmax = kNobStore;
    const auto blank = run("a\n\n7 8\n\n", [&] { pedit(1, p); });
    EXPECT_EQ(objcat.nob(1), 4);
    EXPECT_TRUE(in_order(blank, {"  ENTER i j co-ordinates, integers:      ++++ input ERROR, try again ++++   ",
                                 xov::kNoUsableAnswer}));
    EXPECT_FALSE(in_order(blank, {"  ***** INCORRECT INPUT *****"}));
}

TEST_F(ListEdit, ShifAndShtr) {
    const Objs list = {{10, 20, 0}, {30, 40, 3}};
    struct Case {
        const char* what;
        int idt, jdt;
        std::string text3, input;
        int ipar;
        float dx, dy;
        int si, sj;
    };
    const std::vector<Case> cases = {
        {"shif 1 5 0: the third argument given as text", 5, 0, "0", "", 0, 0, 0, 5, 0},
        {"shif 1 5: asked", 5, 0, "", "2 -1\n", 0, 0, 0, 2, -1},
        {"shif 1: asked, end of input", 0, 0, "", "", 0, 0, 0, 0, 0},
        {"shtr: halves away from zero", 0, 0, "", "", 1, -2.5f, 1.49f, -3, 1},
        {"shtr after a failed match", 0, 0, "", "", 1, 999.0f, 999.0f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_list(1, list);
        transf.dxmean = c.dx;
        transf.dymean = c.dy;
        transf.matched = true;  // every case follows a match
        const auto out = run(c.input, [&] { pfshift(1, c.idt, c.jdt, c.text3, c.ipar, p); });
        EXPECT_EQ(get_list(1), (Objs{{10 + c.si, 20 + c.sj, 0}, {30 + c.si, 40 + c.sj, 3}}));
        if (c.ipar == 1) {
            EXPECT_EQ(out.front(), c.dx == 999.0f ? "  *** the last match failed (shift 999): list not shifted ***"
                                                  : " .. posf shifting from smat/p dx(  -2.500)/dy(  1.490) :   -3   1");
        } else if (c.text3.empty()) {
            ASSERT_FALSE(out.empty());
            EXPECT_TRUE(out.front().starts_with("  Enter integer shift of position file (default:")) << out.front();
        } else {
            EXPECT_TRUE(out.empty());
        }
    }
}

// The pairing of "comb" as written: radius by radius, each free object of
// A in list order with the first free object of B in list order (B's
// candidates looked up by J, the smallest entry number taken).
std::vector<int> reference_pairs(const Objs& a, const Objs& b, int r) {
    std::vector<int> byj(b.size());
    for (std::size_t m = 0; m < b.size(); ++m) byj[m] = static_cast<int>(m);
    std::stable_sort(byj.begin(), byj.end(), [&](int x, int y) { return b[static_cast<std::size_t>(x)].j < b[static_cast<std::size_t>(y)].j; });
    std::vector<int> pair(a.size(), -1);
    std::vector<char> taken(b.size(), 0);
    for (int rad = 0; rad <= r; ++rad)
        for (std::size_t k = 0; k < a.size(); ++k) {
            if (pair[k] >= 0) continue;
            auto it = std::lower_bound(byj.begin(), byj.end(), a[k].j - rad,
                                       [&](int m, int j) { return b[static_cast<std::size_t>(m)].j < j; });
            int best = -1;
            for (; it != byj.end() && b[static_cast<std::size_t>(*it)].j <= a[k].j + rad; ++it) {
                const std::size_t m = static_cast<std::size_t>(*it);
                if (!taken[m] && std::abs(b[m].i - a[k].i) <= rad && (best < 0 || *it < best)) best = *it;
            }
            if (best < 0) continue;
            pair[k] = best;
            taken[static_cast<std::size_t>(best)] = 1;
        }
    return pair;
}

TEST_F(ListEdit, CombPairsRadiusByRadiusAndAppendsTheRest) {
    // B's (10, 10) pairs with A's (10, 10) at r = 0 although A's earlier
    // (11, 11) lies at (1, 1) from it; A's (11, 11) then takes (13, 13) at
    // r = 2.  (50, 5) matches nothing and joins A with its code.
    set_list(1, {{11, 11, 0}, {10, 10, 1}, {70, 60, 0}});
    set_list(2, {{10, 10, 5}, {13, 13, 6}, {50, 5, 3}});
    const auto out = run("2\n", [&] { pfcombin(1, 2, p); });
    EXPECT_EQ(out, (std::vector<std::string>{"  Enter max radius of recognition (default:  0):   .. merge radius= 0 pix;  total objs merged:   1",
                                             "  .. merge radius= 1 pix;  total objs merged:   0",
                                             "  .. merge radius= 2 pix;  total objs merged:   1", " --- total number merged:    2",
                                             "   total new obj addeded to file 1:   1 (verified:   1)"}));
    EXPECT_EQ(get_list(1), (Objs{{50, 5, 3}, {10, 10, 1}, {11, 11, 0}, {70, 60, 0}}));
    EXPECT_EQ(get_list(2), (Objs{{10, 10, 5}, {13, 13, 6}, {50, 5, 3}}));

    // A radius above 30 is held to 30; a negative one is asked again.
    set_list(1, {{1, 1, 0}});
    set_list(2, {{31, 31, 0}});
    const auto far = run("-1\n31\n", [&] { pfcombin(1, 2, p); });
    EXPECT_GE(xovtest::find_end(far, "  ++ max radius too large, set to 30 ++"), 0);
    EXPECT_EQ(far.back(), "   total new obj addeded to file 1:   0 (verified:   0)");
    EXPECT_TRUE(in_order(far, {"  .. merge radius=29 pix;  total objs merged:   0", "  .. merge radius=30 pix;  total objs merged:   1"}));
    EXPECT_EQ(objcat.nob(1), 1);

    // No second list: nothing to do.
    set_list(1, {{1, 1, 0}});
    run("0\n", [&] { pfcombin(0, 0, p); });
    EXPECT_EQ(get_list(1), (Objs{{1, 1, 0}}));

    // A and the objects to append would overflow the list: A keeps its
    // objects and takes the first of B's that fit, and a line says how
    // many were left out; a full A takes none, and says so.
    objcat.nobmax = 3;
    set_list(1, {{1, 1, 0}, {2, 2, 0}});
    set_list(2, {{60, 60, 4}, {50, 50, 5}, {2, 2, 0}, {70, 3, 6}});
    const auto over = run("1\n", [&] { pfcombin(1, 2, p); });
    EXPECT_TRUE(in_order(over, {"   total new obj addeded to file 1:   1 (verified:   3)", "  ++ Position file buffer full (3 objects)",
                                "  +++ only the first 1 new objects added, 2 more left out +++"}));
    EXPECT_EQ(get_list(1), (Objs{{1, 1, 0}, {2, 2, 0}, {60, 60, 4}}));
    const auto full = run("1\n", [&] { pfcombin(1, 2, p); });
    EXPECT_TRUE(in_order(full, {"   total new obj addeded to file 1:   0 (verified:   2)", "  ++ Position file buffer full (3 objects)",
                                "  +++ no new objects added, 2 left out +++"}));
    EXPECT_EQ(get_list(1), (Objs{{1, 1, 0}, {2, 2, 0}, {60, 60, 4}}));
}

TEST_F(ListEdit, CombAgreesWithThePlainPairingOnLongCrowdedLists) {
    struct Case {
        int n, span, r;
    };
    // Crowded (many candidates per box) and 20,000 objects a list.
    for (const Case c : {Case{3000, 120, 5}, Case{20000, 2000, 3}}) {
        SCOPED_TRACE(c.n);
        std::mt19937 gen(static_cast<unsigned>(c.n));
        std::uniform_int_distribution<int> pos(-20, c.span), code(-1, 5);
        Objs a, b;
        for (int k = 0; k < c.n; ++k) a.push_back({pos(gen), pos(gen), code(gen)});
        for (int k = 0; k < c.n; ++k) b.push_back({pos(gen), pos(gen), code(gen)});
        std::stable_sort(a.begin(), a.end(), [](const Obj& x, const Obj& y) { return x.j < y.j; });
        set_list(1, a);
        set_list(2, b);
        run(std::to_string(c.r) + "\n", [&] { pfcombin(1, 2, p); });
        const std::vector<int> pair = reference_pairs(a, b, c.r);
        std::vector<char> used(b.size(), 0);
        for (const int m : pair)
            if (m >= 0) used[static_cast<std::size_t>(m)] = 1;
        Objs want = a;
        for (std::size_t m = 0; m < b.size(); ++m)
            if (!used[m]) want.push_back(b[m]);
        std::stable_sort(want.begin(), want.end(), [](const Obj& x, const Obj& y) { return x.j < y.j; });
        EXPECT_EQ(get_list(1), want);
    }
}

TEST_F(ListEdit, RfpsFollowsABrighterPixelAndMerpSortsFirst) {
    pict.fill(0);
    pict.at(50, 50) = 100;
    pict.at(51, 51) = 200;  // the corner of the 3 x 3 box
    pict.at(52, 52) = 300;  // brighter, beyond it
    pict.at(20, 20) = 50;   // a local peak: stays
    set_list(1, {{50, 50, 7}, {20, 20, 0}, {0, 50, 1}});
    const auto out = run("1\n", [&] { refinepos(1, p); });
    EXPECT_EQ(get_list(1), (Objs{{52, 52, 7}, {20, 20, 0}, {0, 50, 1}}));
    EXPECT_EQ(out, (std::vector<std::string>{" Enter pixel layers to be checked (max=3) [1]:  1 50 50   newpeak found:  51 51",
                                             " ... Obj#    1 @ new     51    51     200, further changed to @     52    52     300",
                                             "   Number of Objects with changed center:  1"}));
    // Two layers reach (52, 52) at once.
    set_list(1, {{50, 50, 7}});
    run("2\n", [&] { refinepos(1, p); });
    EXPECT_EQ(get_list(1), (Objs{{52, 52, 7}}));

    // merp on a list out of J order: sorted, then merged.
    pict.fill(1000);
    pict.star(30.2, 29.7, 40000.0, 1.5);
    // The merging's values: radius 1, centroid diameter 5, 15 iterations,
    // the centring's rules ict 1, censtep 0.005, the ring sky 2 x median -
    // mean.
    const MergeSetup merge{1, 5, 15, CentroidRules{1, 0.005f, 2.0f, 1.0f}};
    set_list(1, {{30, 31, 0}, {5, 5, 2}, {31, 30, 0}});
    run("", [&] { merge_list(1, merge, p); });
    EXPECT_EQ(get_list(1), (Objs{{5, 5, 2}, {30, 30, 0}}));
}

TEST_F(ListEdit, EveryWordRefusesAListNumberThatNamesNoList) {
    set_list(1, {{1, 2, 0}});
    set_list(2, {{3, 4, 0}});
    const std::string le = "   *** OBJECT FILE NUMBER MUST BE <= ***", frame = "  *** FRAME NUMBER MUST <= FOR POSITION FILE",
                      object = "   *** OBJECT FILE NUMBER MUST BE <=  2";
    struct Case {
        const char* word;
        std::function<void()> run;
        std::string input, message;
    };
    const std::vector<Case> cases = {
        {"trim", [&] { ptrim(3, p); }, "", le},
        {"edit", [&] { pedit(3, p); }, "", "   *** OBJECT FILE NUMBER MUST BE < ***"},
        {"shif", [&] { pfshift(3, 1, 1, "1", 0, p); }, "", le},
        {"shtr", [&] { pfshift(3, 0, 0, "", 1, p); }, "", le},
        {"comb", [&] { pfcombin(1, 3, p); }, "y\n", object},  // 3 is the count of lists + 1
        {"comb", [&] { pfcombin(3, 1, p); }, "y\n", object},
        {"rfps", [&] { refinepos(3, p); }, "", frame},
        {"merp", [&] { merobjd(3, p); }, "", frame},
        {"scpf", [&] { scalepf(3, p); }, "", object},
        {"rot", [&] { rotpof(3, p); }, "", object},
        {"tfpo", [&] { transpof(1, 3, p); }, "", object},
        {"tfpo", [&] { transpof(3, 2, p); }, "", object},
        {"miri", [&] { mirrorpf(3, kMirrorJ, p); }, "", frame},
        {"mirj", [&] { mirrorpf(3, kMirrorI, p); }, "", frame},
        {"tran", [&] { transppf(3, p); }, "", frame},
        {"r90", [&] { rot90pf(3, kTurn90, p); }, "", frame},
        {"r90c", [&] { rot90pf(3, kTurn90Back, p); }, "", frame},
        {"r180", [&] { rot90pf(3, kTurn180, p); }, "", frame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const auto out = run(c.input, c.run);
        ASSERT_FALSE(out.empty());
        EXPECT_TRUE(out.back().ends_with(c.message)) << out.back();
        EXPECT_EQ(get_list(1), (Objs{{1, 2, 0}}));
        EXPECT_EQ(get_list(2), (Objs{{3, 4, 0}}));
    }
}

}  // namespace
