// The line of a reader or a merge that stopped at a list's limit with more
// to take: "  +++ only the first N <what>, M more left out +++", so that
// nothing is lost without a word.
#pragma once

#include <string>
#include <string_view>

#include "common/textfmt.h"

namespace xov {

inline std::string left_out_line(std::string_view what, int kept, int left) {
    return "  +++ only the first" + ff(kept) + " " + std::string(what) + "," + ff(left) + " more left out +++";
}

}  // namespace xov
