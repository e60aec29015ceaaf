// The display level's word table: the 28 words in their order with the
// routine each runs, and words that are none of them declined.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "interp/displaylevel.h"

namespace {

using namespace xov;

// The display table must hold exactly these 28 entries in this order, each naming its routine;
// every row here has built true, so every entry's run must be set.
TEST(DisplayLevel, WordsInOrderWithTheirRoutines) {
    struct Row {
        std::string_view word, handler;
        bool built;
    };
    const std::vector<Row> want = {
        {"ds", "dsdriver", true},    {"dsd", "dsdriver", true},   {"dsl", "dsdriver", true},   {"dds", "dsdriver", true},
        {"ddsl", "dsdriver", true},  {"sao", "dsdriver", true},   {"saod", "dsdriver", true},  {"saol", "dsdriver", true},
        {"dsut", "dsutil", true},   {"e", "makecoo", true},      {"x", "makecoo", true},      {"rdap", "readaper", true},
        {"rdhf", "readaper", true}, {"cpap", "compaper", true}, {"cpat", "compaper", true}, {"coo", "makereg", true},
        {"scoo", "saocoo", true},    {"scor", "saocoo", true},    {"scon", "saocoo", true},    {"spos", "saoposf", true},
        {"rdma", "readaper", true}, {"dcoo", "makereg", true},   {"clea", "makecoo", true},   {"dssp", "dispspec", true},
        {"dssl", "dispslit", true}, {"dsob", "dispobj", true},  {"lcob", "locaobj", true},  {"ppc2", "pc2hdrfix", true},
    };
    const auto& table = display_table();
    // The size is asserted first so that the loop below never indexes past the end of the table.
    ASSERT_EQ(table.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(table[k].word, want[k].word) << k;
        EXPECT_EQ(table[k].handler, want[k].handler) << want[k].word;
        EXPECT_EQ(table[k].run != nullptr, want[k].built) << want[k].word;
    }
}

// Each word, set directly as m.cmd.mnd, must make xovcomtv return false: "e1  " starts with the
// table's word "e" yet is declined, and "head" is a word of the main table, not of this one.
TEST(DisplayLevel, DeclinedWords) {
    for (const char* word : {"dscm", "head", "sc  ", "e1  "}) {
        MainState m;
        m.kf = 3;
        m.cmd.mnd = word;
        EXPECT_FALSE(xovcomtv(m)) << word;
    }
}

}  // namespace
