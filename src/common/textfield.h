// Fixed-length text fields: texts of the records are blank-padded to their
// length, as they are written to files and compared column by column.
#pragma once

#include <string>
#include <string_view>

namespace xov {

// n blanks.
inline std::string blanks(int n) { return std::string(static_cast<std::size_t>(n > 0 ? n : 0), ' '); }

// s cut or blank-padded to exactly n characters.
inline std::string padto(std::string_view s, int n) {
    std::string r(s.substr(0, static_cast<std::size_t>(n > 0 ? n : 0)));
    r.resize(static_cast<std::size_t>(n > 0 ? n : 0), ' ');
    return r;
}

// s without its trailing blanks (and trailing zero bytes).
inline std::string_view trimr(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\0')) --n;
    return s.substr(0, n);
}

// Length to the last non-blank character (0 for a blank text).
inline int lnblnk(std::string_view s) { return static_cast<int>(trimr(s).size()); }

inline bool isblank_text(std::string_view s) { return trimr(s).empty(); }

}  // namespace xov
