// The object lines of a photometry file as a test judges them: the fields
// that the xovh, psph, auph and aucp layouts keep in the same columns
// (extrapolated magnitude 27-33, S/N 34-40, peak 48-55, and sky, its
// sigma and the growth-curve class in 77-86, 87-94 and 110-111), by object
// number.  A number too wide for its field grows the line, so the last
// three are read as the sixth, fifth and last words from its end (before
// the blank-pixel mark of an object whose apertures held blank pixels).
#pragma once

#include <cstdlib>
#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/testsupport.h"

namespace xovtest {

// The words of an object line without the marks after its last field
// ("+blank", "+blend", "+nocentre").
inline void drop_marks(std::vector<std::string>& w) {
    while (!w.empty() && w.back().size() > 1 && w.back()[0] == '+') w.pop_back();
}

// An object line without those marks.
inline std::string without_marks(std::string l) {
    for (;;) {
        const std::size_t e = l.find_last_not_of(' ');
        if (e == std::string::npos) return l;
        const std::size_t b = l.find_last_of(' ', e);
        if (b == std::string::npos || l[b + 1] != '+' || e == b + 1) return l.substr(0, e + 1);
        l.resize(b);
    }
}

// Whether an object line carries mark `word` ("+blank", ...).
inline bool has_mark(const std::string& l, const std::string& word) {
    std::istringstream in(l);
    std::vector<std::string> w;
    for (std::string x; in >> x;) w.push_back(x);
    for (auto it = w.rbegin(); it != w.rend() && it->size() > 1 && (*it)[0] == '+'; ++it)
        if (*it == word) return true;
    return false;
}

struct PhmRow {
    double mag = 0, sn = 0, peak = 0, sky = 0, sig = 0;
    int cls = -1;
};

inline double phm_field(const std::string& line, std::size_t from, std::size_t to) {
    return std::atof(line.substr(from - 1, to - from + 1).c_str());
}

// The object lines of the file's text: lines of 111 columns or more whose
// first word is an object number (the growth lines are shorter; the
// header's lines begin with words).
inline std::map<int, PhmRow> phm_rows(const std::string& text) {
    std::map<int, PhmRow> m;
    for (const std::string& l : split_lines(text)) {
        if (l.size() < 111 || l[0] == '#') continue;
        std::istringstream in(l.substr(0, 5));
        int n = 0;
        if (!(in >> n) || n < 1) continue;
        std::istringstream words(l);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        // The marks follow the last field.
        drop_marks(w);
        if (w.size() < 7) continue;
        const auto back = [&](std::size_t k) { return std::atof(w[w.size() - k].c_str()); };
        m[n] = {phm_field(l, 27, 33), phm_field(l, 34, 40), phm_field(l, 48, 55), back(6), back(5), static_cast<int>(back(1))};
    }
    return m;
}

// The places and extrapolated magnitudes of the object lines of a
// crowded-field photometry file (centre in columns 6-12 and 13-19,
// magnitude 27-33), in file order; lines whose centre holds no decimal
// point are no object lines.
struct PhmPlace {
    double x, y, exmag;
};

inline std::vector<PhmPlace> phm_places(const std::string& text) {
    std::vector<PhmPlace> v;
    const std::vector<std::string> lines = split_lines(text);
    for (std::size_t k = 2; k < lines.size(); ++k) {
        const std::string& l = lines[k];
        if (l.size() < 33 || l[0] == '#') continue;
        if (l.substr(5, 7).find('.') == std::string::npos || l.substr(12, 7).find('.') == std::string::npos) continue;
        v.push_back({std::atof(l.substr(5, 7).c_str()), std::atof(l.substr(12, 7).c_str()), std::atof(l.substr(26, 7).c_str())});
    }
    return v;
}

// The text of a photometry file with its date and time (a weekday, a
// month, the day, hh:mm:ss and the year, in its first line) blanked, so
// that two runs on the same data compare equal.
inline std::string phm_without_date(const std::string& text) {
    static const std::regex stamp(R"([A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4})");
    const std::size_t eol = std::min(text.find('\n'), text.size());
    return std::regex_replace(text.substr(0, eol), stamp, std::string(24, ' ')) + text.substr(eol);
}

}  // namespace xovtest
