// The "posf" sub-level: work on the two position lists at its own prompt.
#pragma once

#include <string_view>
#include <vector>

#include "interp/mainstate.h"

namespace xov {

// Runs the sub-level: true when left by "xov" or "q", false at an end of
// input (the command level then goes on down its own table).
bool posfil(MainState& m);

// The words of the sub-level's table, in the order they are compared
// (blank-padded to four characters).
std::vector<std::string_view> posf_words();

}  // namespace xov
