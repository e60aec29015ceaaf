#pragma once

#include <string>
#include <string_view>

namespace xov {

// Builds head (to its last non-blank character) + the digits of n + ".fits"
// into name, and deletes that file when it exists.
void chfitsname(std::string& name, int n, std::string_view head);

}  // namespace xov
