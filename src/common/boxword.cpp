#include "common/boxword.h"

#include <string>

#include "common/console.h"
#include "common/textfield.h"

namespace xov {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The word without its leading and trailing blanks.
std::string_view stripped(std::string_view w) {
    w = trimr(w);
    const std::size_t lead = w.find_first_not_of(' ');
    return lead == std::string_view::npos ? std::string_view() : w.substr(lead);
}

}  // namespace

int box_word(std::string_view word) {
    const std::string_view w = stripped(word);
    if (w.size() < 3 || lower(w[0]) != 'b' || lower(w[1]) != 'o' || lower(w[2]) != 'x') return kNoBoxWord;
    if (w.size() == 4 && w[3] >= '1' && w[3] <= '9') return w[3] - '0';
    return kBadBoxWord;
}

int box_text(std::string_view text) {
    if (isblank_text(text)) return 0;
    const int n = box_word(text);
    return n == kNoBoxWord ? kBadBoxWord : n;
}

void refuse_box_word(std::string_view word) {
    outln("  *** " + std::string(stripped(word)) + " names no box (BOX1 ... BOX9), nothing done ***");
}

}  // namespace xov
