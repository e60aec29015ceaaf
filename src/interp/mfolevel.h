// The "mfo" sub-level: operations on pictures of the picture directory on
// disk, at its own prompt, until "q", "xov" or "qns".
#pragma once

#include <string_view>
#include <vector>

#include "interp/mainstate.h"

namespace xov {

// Runs the sub-level; always done.
bool mulfil(MainState& m);

// The words of the sub-level's table, in the order they are compared
// (blank-padded to four characters).
std::vector<std::string_view> mfo_words();

}  // namespace xov
