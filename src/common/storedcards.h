// Single cards of a frame's stored header (headerst): the card itself and
// its value, for the keywords that the keyword parser does not keep.
#pragma once

#include <string>
#include <string_view>

namespace xov {

// The 80-character card `key` (the keyword, its first 8 columns trimmed)
// among frame f's stored cards up to the END card; the last such card
// where there are several; empty where there is none (or no header).
std::string stored_card(int f, std::string_view key);

// The number that card `key` of frame f holds (columns 11 to 30, or the
// free-format number there); false where there is no such card or it
// holds no number.
bool stored_int(int f, std::string_view key, int& value);
bool stored_double(int f, std::string_view key, double& value);

}  // namespace xov
