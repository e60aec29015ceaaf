// Word splitting for answers and command lines.
#include "common/inputs.h"

namespace xov {

// Blanks separate words; a word opened by a double quote runs to the next
// double quote (blanks included, the quotes left out), or to the end of the
// text when no quote closes it.  The state follows the columns one by one:
// the delimiter that ends the open word is the character that preceded it
// (a blank or a quote).  Every word is counted; only as many as ib and ie
// hold are recorded.
int fstr(std::string_view str, int nc, std::span<int> ib, std::span<int> ie) {
    bool inword = false;
    bool quote = false;
    char delim = ' ';
    int k = 0;
    auto record = [](std::span<int> a, int word, int col) {
        if (word >= 1 && static_cast<std::size_t>(word) <= a.size()) a[static_cast<std::size_t>(word - 1)] = col;
    };
    for (int i = 1; i <= nc; ++i) {
        // Columns past the end of the text read as blanks.
        const char c = static_cast<std::size_t>(i) <= str.size() ? str[static_cast<std::size_t>(i - 1)] : ' ';
        if (!inword && !quote && (c == ' ' || c == '"')) {
            if (c == '"' && delim == ' ') quote = true;
            delim = c;
            continue;
        }
        if (c != delim && !inword) {
            inword = true;
            ++k;
            record(ib, k, i);
        }
        if (c == delim && inword) {
            record(ie, k, i - 1);
            inword = false;
            quote = false;
        }
    }
    if (inword) record(ie, k, nc);
    return k;
}

}  // namespace xov
