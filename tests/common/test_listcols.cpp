// The per-list tables of the position lists: a list's values come into
// being, zero, when the list is first written, list by list.
#include <gtest/gtest.h>

#include "common/arrays.h"

namespace {

using xov::ListCols;

using Table = ListCols<int, 1000, 2>;

TEST(ListCols, ListsAreMadeWhenFirstWrittenAndStartAtZero) {
    Table t;
    const Table& ct = t;
    // Reading an untouched list gives zero and makes nothing.
    EXPECT_EQ(ct(1, 1), 0);
    EXPECT_EQ(ct(1000, 2), 0);
    EXPECT_TRUE(t.col[0].empty());
    EXPECT_TRUE(t.col[1].empty());

    t(7, 2) = 42;
    EXPECT_TRUE(t.col[0].empty());  // list 1 still costs nothing
    ASSERT_EQ(t.col[1].size(), 1000u);
    EXPECT_EQ(ct(7, 2), 42);
    EXPECT_EQ(ct(6, 2), 0);
    EXPECT_EQ(ct(1000, 2), 0);
    EXPECT_EQ(ct(7, 1), 0);

    // Spans over a list stay valid: its storage is made once.
    int* first = &t(1, 2);
    t(1000, 2) = 5;
    EXPECT_EQ(first, &t(1, 2));
    EXPECT_EQ(first[999], 5);

    Table copy = t;
    EXPECT_EQ(copy(7, 2), 42);
    EXPECT_EQ(copy(1000, 2), 5);
    t = Table{};
    EXPECT_EQ(ct(7, 2), 0);
    EXPECT_EQ(copy(7, 2), 42);
}

TEST(ListColsDeathTest, IndicesOutsideTheTableStopTheProgram) {
    Table t;
    EXPECT_DEATH(t(0, 1) = 1, "index 0 outside 1..1000");
    EXPECT_DEATH(t(1001, 1) = 1, "index 1001 outside 1..1000");
    EXPECT_DEATH(t(1, 3) = 1, "index 3 outside 1..2");
    const Table& ct = t;
    EXPECT_DEATH((void)ct(1, 0), "index 0 outside 1..2");
}

}  // namespace
