// Lines of the simulation that give a text and then values with no
// columns of their own: the text exactly as it stands, then each value in
// the free-form number layout after one blank.
#pragma once

#include <string>
#include <string_view>

#include "common/leftout.h"
#include "common/textfmt.h"

namespace xov {

template <class... Args>
std::string textnum(std::string_view text, const Args&... args) {
    return std::string(text) + ff(args...);
}

}  // namespace xov
