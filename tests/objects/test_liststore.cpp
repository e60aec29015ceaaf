// The position-list store: insertion in J order, the box search, exact
// lookup, deletion with compaction, deletion at a position and the stable
// sort by J, each on the lists of `objcat`.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "common/objcat.h"
#include "objects/liststore.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

// One entry of a list: its I, J and code.
struct Obj {
    int i, j, code;
    // The defaulted comparison checks all three fields; EXPECT_EQ needs it to compare whole lists.
    bool operator==(const Obj&) const = default;
};

// gtest calls PrintTo to show an Obj in a failure message, as (i,j,code).
void PrintTo(const Obj& o, std::ostream* os) { *os << "(" << o.i << "," << o.j << "," << o.code << ")"; }

using Objs = std::vector<Obj>;

// Two empty lists of the parameter file's default size.
void reset_lists() {
    xovtest::reset_picture_records();
    objcat.nposfil = 2;
    objcat.nobmax = 150000;
    // Every list in the store is emptied, not only the two in use, so a count left by an earlier
    // test cannot show through.
    for (int l = 1; l <= kListStore; ++l) objcat.nob(l) = 0;
}

// Writes list l as entries 1..size and sets its count; entries past the new count keep their old
// values.
void set_list(int l, const Objs& v) {
    objcat.nob(l) = static_cast<int>(v.size());
    for (std::size_t k = 0; k < v.size(); ++k) {
        // Store numbers start at 1, vector indexes at 0.
        const int n = static_cast<int>(k) + 1;
        objcat.ijoi(n, l) = v[k].i;
        objcat.ijoj(n, l) = v[k].j;
        objcat.idob(n, l) = v[k].code;
    }
}

// Entries 1..nob of list l.
Objs get_list(int l) {
    Objs v;
    for (int k = 1; k <= objcat.nob(l); ++k) v.push_back({objcat.ijoi(k, l), objcat.ijoj(k, l), objcat.idob(k, l)});
    return v;
}

// Entries 1..n of list l, whatever its count.
Objs entries(int l, int n) {
    // Reads past the count, so a test can check that a refused call did not write the entry behind
    // the last one.
    Objs v;
    for (int k = 1; k <= n; ++k) v.push_back({objcat.ijoi(k, l), objcat.ijoj(k, l), objcat.idob(k, l)});
    return v;
}

class ListStore : public ::testing::Test {
protected:
    void SetUp() override { reset_lists(); }
};

// ---------------------------------------------------------------- addobj

TEST_F(ListStore, InsertionKeepsJOrderAndLandsBehindEqualJ) {
    struct Case {
        const char* what;
        Objs before;
        int ii, ij;
        int number;  // the new object's number
        Objs after;
    };
    // Worked case: J = 10 goes after both existing J = 10 entries, so it becomes number 4 and (4,
    // 20) moves to 5. Each new entry gets code 1.
    const std::vector<Case> cases = {
        {"behind the equal J values",
         {{1, 3, 0}, {2, 10, 3}, {3, 10, -1}, {4, 20, 5}},
         5, 10, 4,
         {{1, 3, 0}, {2, 10, 3}, {3, 10, -1}, {5, 10, 1}, {4, 20, 5}}},
        {"empty list", {}, 7, 8, 1, {{7, 8, 1}}},
        {"no greater J: appended", {{1, 3, 0}, {2, 5, 4}}, 9, 9, 3, {{1, 3, 0}, {2, 5, 4}, {9, 9, 1}}},
        {"every J greater: first", {{1, 3, 0}, {2, 5, 4}}, 9, 1, 1, {{9, 1, 1}, {1, 3, 0}, {2, 5, 4}}},
        {"equal to the last J: appended", {{1, 3, 0}, {2, 5, 4}}, 6, 5, 3, {{1, 3, 0}, {2, 5, 4}, {6, 5, 1}}},
    };
    for (const Case& c : cases)
        for (int l = 1; l <= 2; ++l) {
            SCOPED_TRACE(std::string(c.what) + ", list " + std::to_string(l));
            reset_lists();
            // other is 2 when l is 1 and 1 when l is 2; its two entries must come through the
            // insertion unchanged.
            const int other = 3 - l;
            const Objs keep = {{11, 12, 0}, {13, 14, 2}};
            set_list(other, keep);
            set_list(l, c.before);
            // -5 is no valid number, so the check below shows that addobj wrote inn.
            int inn = -5;
            ConsoleCapture cap("");
            addobj(c.ii, c.ij, inn, l);
            EXPECT_EQ(inn, c.number);
            EXPECT_EQ(get_list(l), c.after);
            EXPECT_EQ(get_list(other), keep);
            // An insertion into a list with room prints nothing.
            EXPECT_EQ(cap.output(), "");
        }
}

TEST_F(ListStore, InsertionRefusesAFullListAndListsThatDoNotExist) {
    struct Case {
        const char* what;
        int nobmax;
        int nob;  // objects in list 1 before
        int nfr;
        std::string output;
    };
    // A full list prints its capacity in the message; lists 3 and 0 are refused without a message.
    const std::vector<Case> cases = {
        {"full list", 150000, 150000, 1, "  ++ Position file buffer full (150000 objects)\n"},
        {"full at a smaller capacity", 3, 3, 1, "  ++ Position file buffer full (3 objects)\n"},
        {"list 3", 150000, 4, 3, ""},
        {"list 0", 150000, 4, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_lists();
        objcat.nobmax = c.nobmax;
        objcat.nob(1) = c.nob;
        // The list is filled by hand up to the count, since reset_lists left it empty.
        for (int k = 1; k <= c.nob; ++k) {
            objcat.ijoi(k, 1) = k % 97;
            objcat.ijoj(k, 1) = k;  // J order: (5, 10) would go to number 10
            objcat.idob(k, 1) = k % 5;
        }
        // The entry behind the last one: an insertion would overwrite it.
        if (c.nob < kNobStore) objcat.ijoj(c.nob + 1, 1) = -3;
        // Captures the entries and the marker behind them, capped at the store size so the read
        // stays in range.
        const Objs before = entries(1, std::min(c.nob + 1, kNobStore));
        int inn = -5;
        ConsoleCapture cap("");
        addobj(5, 10, inn, c.nfr);
        EXPECT_EQ(cap.output(), c.output);
        // A refusal leaves inn at its sentinel.
        EXPECT_EQ(inn, -5);
        EXPECT_EQ(objcat.nob(1), c.nob);
        EXPECT_EQ(objcat.nob(2), 0);
        EXPECT_TRUE(entries(1, std::min(c.nob + 1, kNobStore)) == before);
    }
}

TEST_F(ListStore, InsertionsOneByOneBuildASortedList) {
    // The repeats at 10 and 30 test the order among equal J.
    const int js[] = {40, 10, 30, 10, 50, 20, 30};
    for (int k = 0; k < 7; ++k) {
        int inn = 0;
        addobj(k + 1, js[k], inn, 2);
        // inn is the new object's number when it is inserted; later insertions can move it, so it
        // is checked at once.
        EXPECT_EQ(objcat.idob(inn, 2), 1);
        EXPECT_EQ(objcat.ijoi(inn, 2), k + 1);
    }
    // Equal J in the order of insertion.
    EXPECT_EQ(get_list(2), (Objs{{2, 10, 1}, {4, 10, 1}, {6, 20, 1}, {3, 30, 1}, {7, 30, 1}, {1, 40, 1}, {5, 50, 1}}));
    // Insertions into list 2 leave list 1's count at zero.
    EXPECT_EQ(objcat.nob(1), 0);
}

// ---------------------------------------------------------------- locobj

TEST_F(ListStore, BoxSearchReturnsTheLowestNumberInsideTheBox) {
    // Objects 1 to 4 lie on the diagonal at 10, 20, 21 and 30.
    const std::vector<int> is = {10, 20, 21, 30}, js = {10, 20, 21, 30};
    struct Case {
        const char* what;
        int ii, jj, idd, nob;
        int num;
    };
    const std::vector<Case> cases = {
        {"exact position, box 0", 20, 20, 0, 4, 2},
        {"lower number though the higher is nearer", 21, 21, 1, 4, 2},
        {"lower number, the higher exactly at the point", 21, 21, 2, 4, 2},
        {"corner of the box included", 12, 8, 2, 4, 1},
        {"one column beyond the box", 13, 10, 2, 4, 0},
        {"one row beyond the box", 10, 13, 2, 4, 0},
        {"only the first nob objects searched", 30, 30, 1, 3, 0},
        {"the last object found", 30, 30, 1, 4, 4},
        {"empty list", 10, 10, 5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(locobj(c.ii, c.jj, c.idd, c.nob, is, js), c.num);
    }
}

// The store's columns are searched just like plain vectors.
TEST_F(ListStore, BoxSearchOnTheStoreColumns) {
    set_list(1, {{5, 5, 0}, {50, 50, 0}});
    set_list(2, {{50, 50, 0}, {5, 5, 0}});
    EXPECT_EQ(locobj(6, 4, 1, objcat.nob(1), list_i(1), list_j(1)), 1);
    // In list 2 the near object is entry 2, so the number follows the list's order, not the
    // position.
    EXPECT_EQ(locobj(6, 4, 1, objcat.nob(2), list_i(2), list_j(2)), 2);
    // A count of 0 searches nothing.
    EXPECT_EQ(locobj(6, 4, 1, 0, list_i(2), list_j(2)), 0);
}

// ---------------------------------------------------------------- getobjnum

TEST_F(ListStore, ExactLookupFindsTheLowestNumberOrSaysSo) {
    // Objects 2 and 3 share (7, 8).
    const std::vector<int> is = {5, 7, 7, 9}, js = {5, 8, 8, 9};
    struct Case {
        const char* what;
        int ix, iy, nob;
        bool found;
        int icen;
        std::string output;
    };
    // A hit prints the number and gives the lowest of equal positions. A miss prints a message,
    // returns false and sets icen to 0. With a count of 3, object 4 at (9, 9) is not searched.
    const std::vector<Case> cases = {
        {"two at the position", 7, 8, 4, true, 2, "  Reference object number:    2\n"},
        {"first object", 5, 5, 4, true, 1, "  Reference object number:    1\n"},
        {"one pixel off", 7, 9, 4, false, 0, "  **** No object found in the expected position ***\n"},
        {"beyond the count", 9, 9, 3, false, 0, "  **** No object found in the expected position ***\n"},
        {"empty list", 5, 5, 0, false, 0, "  **** No object found in the expected position ***\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConsoleCapture cap("");
        // -7 shows that icen is written on a miss as well.
        int icen = -7;
        EXPECT_EQ(getobjnum(c.ix, c.iy, is, js, c.nob, icen), c.found);
        EXPECT_EQ(icen, c.icen);
        EXPECT_EQ(cap.output(), c.output);
    }
}

// ---------------------------------------------------------------- delobj

TEST_F(ListStore, DeletionClosesUpTheRemainingObjects) {
    const Objs five = {{1, 10, 0}, {2, 20, 1}, {3, 30, 3}, {4, 40, -1}, {5, 50, 6}};
    struct Case {
        const char* what;
        Objs before;
        std::vector<int> ndo;
        int nfr;
        Objs after;
    };
    // Numbers may come in any order, a repeated number removes one object, numbers outside 1..nob
    // are skipped, and lists 3 and 0 are left alone. The entries that remain close up in their old
    // order.
    const std::vector<Case> cases = {
        {"objects 2 and 4 of 5", five, {2, 4}, 1, {{1, 10, 0}, {3, 30, 3}, {5, 50, 6}}},
        {"numbers in any order", five, {4, 2}, 1, {{1, 10, 0}, {3, 30, 3}, {5, 50, 6}}},
        {"first and last", five, {5, 1}, 1, {{2, 20, 1}, {3, 30, 3}, {4, 40, -1}}},
        {"a number given twice counts once", five, {2, 2}, 1, {{1, 10, 0}, {3, 30, 3}, {4, 40, -1}, {5, 50, 6}}},
        {"numbers outside 1..nob ignored", five, {0, 6, -1}, 1, five},
        {"one valid among invalid", five, {0, 3, 6}, 1, {{1, 10, 0}, {2, 20, 1}, {4, 40, -1}, {5, 50, 6}}},
        {"no numbers", five, {}, 1, five},
        {"every object", five, {1, 2, 3, 4, 5}, 1, {}},
        {"no numbers, empty list", {}, {}, 1, {}},
        {"list 3", five, {1, 2}, 3, five},
        {"list 0", five, {1, 2}, 0, five},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_lists();
        set_list(1, c.before);
        // List 2 holds the same five and must come through each deletion from list 1 unchanged.
        set_list(2, five);
        ConsoleCapture cap("");
        delobj(c.ndo, c.nfr);
        EXPECT_EQ(get_list(1), c.after);
        EXPECT_EQ(get_list(2), five);
        EXPECT_EQ(cap.output(), "");
    }
}

TEST_F(ListStore, DeletionFromList2LeavesList1) {
    const Objs three = {{1, 10, 0}, {2, 20, 1}, {3, 30, 3}};
    set_list(1, three);
    set_list(2, three);
    // A plain array is accepted as the set of numbers, as well as a vector.
    const int nd[] = {2};
    delobj(nd, 2);
    EXPECT_EQ(get_list(2), (Objs{{1, 10, 0}, {3, 30, 3}}));
    EXPECT_EQ(get_list(1), three);
}

// ---------------------------------------------------------------- zapobj

TEST_F(ListStore, DeletionAtAPositionUsesAThreeByThreeBox) {
    const Objs list = {{10, 10, 0}, {11, 11, 1}, {20, 20, 3}};
    struct Case {
        const char* what;
        int nfr, ii, jj;
        int idel, iir, jjr;
        Objs after;
    };
    // A value zapobj must leave in place when nothing is deleted.
    const int none = -8;  // iir and jjr when nothing was deleted
    // The box spans one pixel each way: (21, 19) is a corner of the box around (20, 20), while
    // (22, 20) is two away. At (11, 11) objects 1 and 2 are both in the box; object 1 goes and
    // gives its position (10, 10). At (12, 12) only object 2 is within one pixel.
    const std::vector<Case> cases = {
        {"at the object", 1, 20, 20, 1, 20, 20, {{10, 10, 0}, {11, 11, 1}}},
        {"at the corner of the box", 1, 21, 19, 1, 20, 20, {{10, 10, 0}, {11, 11, 1}}},
        {"2 pixels away", 1, 22, 20, 0, none, none, list},
        {"2 pixels away diagonally", 1, 18, 22, 0, none, none, list},
        {"the lower number though the higher is nearer", 1, 11, 11, 1, 10, 10, {{11, 11, 1}, {20, 20, 3}}},
        {"only the second in the box", 1, 12, 12, 1, 11, 11, {{10, 10, 0}, {20, 20, 3}}},
        {"list 3", 3, 20, 20, 0, none, none, list},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_lists();
        set_list(1, list);
        set_list(2, list);
        // idel starts at 7 so the test sees it set to 0 or 1.
        int iir = none, jjr = none, idel = 7;
        ConsoleCapture cap("");
        zapobj(c.nfr, c.ii, c.jj, iir, jjr, idel);
        EXPECT_EQ(idel, c.idel);
        EXPECT_EQ(iir, c.iir);
        EXPECT_EQ(jjr, c.jjr);
        EXPECT_EQ(get_list(1), c.after);
        EXPECT_EQ(get_list(2), list);
        EXPECT_EQ(cap.output(), "");
    }
}

TEST_F(ListStore, DeletionAtAPositionOnAnEmptyList) {
    int iir = 0, jjr = 0, idel = 7;
    // After reset_lists list 2 has no entries, so nothing can be deleted.
    zapobj(2, 1, 1, iir, jjr, idel);
    EXPECT_EQ(idel, 0);
    EXPECT_EQ(objcat.nob(2), 0);
}

// ---------------------------------------------------------------- arranpos

TEST_F(ListStore, SortByJIsStableAndStopsAtTheCount) {
    const Objs list = {{1, 5, 0}, {2, 3, 1}, {3, 5, 2}, {4, 1, 3}, {5, 3, 4}};
    struct Case {
        const char* what;
        int nob;
        Objs after;  // entries 1..5
    };
    // Only entries 1..nob are sorted. With nob 4 the J values 5, 3, 5, 1 become 1, 3, 5, 5, with
    // (1, 5) still before (3, 5), and entry 5 stays last. Counts of 1 and 0 change nothing.
    const std::vector<Case> cases = {
        {"whole list", 5, {{4, 1, 3}, {2, 3, 1}, {5, 3, 4}, {1, 5, 0}, {3, 5, 2}}},
        {"first four", 4, {{4, 1, 3}, {2, 3, 1}, {1, 5, 0}, {3, 5, 2}, {5, 3, 4}}},
        {"one object", 1, list},
        {"empty list", 0, list},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_lists();
        set_list(2, list);
        arranpos(c.nob, list_i(2), list_j(2), list_code(2));
        EXPECT_EQ(entries(2, 5), c.after);
    }
}

TEST_F(ListStore, SortOfALongListMatchesAStableSort) {
    // J from a fixed scramble with many repeats; I and the code name the
    // original entry, so that the order of equal J shows.
    Objs v;
    // J is 37k mod 23: k = 1 gives 14 and k = 2 gives 5. So 400 entries share 23 values of J, and
    // many ties test the stability.
    for (int k = 1; k <= 400; ++k) v.push_back({k, (k * 37) % 23, -k});
    set_list(1, v);
    arranpos(400, list_i(1), list_j(1), list_code(1));
    // std::stable_sort keeps equal J in their first order; the sorted list must match it entry for
    // entry.
    std::stable_sort(v.begin(), v.end(), [](const Obj& a, const Obj& b) { return a.j < b.j; });
    EXPECT_EQ(get_list(1), v);
}

}  // namespace
