// The command table: command words in their fixed order, each bound to its
// handler with the arguments and mode code it passes.
#pragma once

#include <string_view>
#include <vector>

#include "interp/mainstate.h"

namespace xov {

// A handler reports done (true) or not done (false); not done lets the word
// run on down the table as if its row had not matched.
using Handler = bool (*)(MainState& m, int mode);

enum class RowKind {
    words,  // the row takes the words listed
    level,  // a dispatch level offered every word that reaches it
    guard,  // the frame guard for the rows after it
};

struct CmdRow {
    RowKind kind;
    std::vector<std::string_view> words;  // the words of a words row
    std::vector<int> modes;               // mode of each word (empty: 0)
    Handler run;                          // null: not available, the word runs on
    std::string_view handler = {};        // the routine the row calls
};

// The rows in the order in which they are tested.
const std::vector<CmdRow>& cmdtable();

// Runs m.cmd.mnd through the table; true when a handler reported done.
bool dispatch(MainState& m, const std::vector<CmdRow>& table);

// The frame guard: a first argument that is not a user frame clears all
// five arguments, so that the handler asks for everything.
void frameguard(MainState& m);

}  // namespace xov
