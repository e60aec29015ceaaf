// Lines of the simulation that give a text and then values with no
// columns of their own: the text exactly as it stands, then each value in
// the free-form number layout after one blank.
#pragma once

#include <string>
#include <string_view>

#include "common/textfmt.h"

namespace xov {

template <class... Args>
std::string textnum(std::string_view text, const Args&... args) {
    return std::string(text) + ff(args...);
}

// The line of a reader that stopped at its limit with more in the file:
// "  +++ only the first N <what> read, M more left out +++".
inline std::string left_out_line(std::string_view what, int kept, int left) {
    return textnum("  +++ only the first", kept) + " " + std::string(what) + "," + ff(left) + " more left out +++";
}

}  // namespace xov
