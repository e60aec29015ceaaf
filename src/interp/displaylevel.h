// The display level: the command words of the outside image viewers,
// offered every word that reaches its place in the command table.
#pragma once

#include <string_view>
#include <vector>

#include "interp/mainstate.h"

namespace xov {

// A display word and the routine it runs; null: its routine is not built
// and the word is declined.
struct DisplayRow {
    std::string_view word;
    bool (*run)(MainState& m);
    std::string_view handler;
};

// The 28 words in the order in which they are compared.
const std::vector<DisplayRow>& display_table();

// Runs the handler of m.cmd's word with the arguments as typed: true when
// the word is a display word and its handler ran, false when it is
// declined (the command loop then goes on down its table).
bool xovcomtv(MainState& m);

}  // namespace xov
