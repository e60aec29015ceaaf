// Very bright stars, and lines read back as numbers: the fixtures of the
// tests that values too wide for their fields are written whole.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "support/starfield.h"

namespace xovtest {

// The blank-separated words of a line, each read as a number; false when
// one does not read whole.
inline bool numbers(const std::string& line, std::vector<double>& v) {
    v.clear();
    std::istringstream in(line);
    std::string w;
    while (in >> w) {
        std::size_t used = 0;
        try {
            v.push_back(std::stod(w, &used));
        } catch (...) {
            return false;
        }
        if (used != w.size()) return false;
    }
    return true;
}

// Stars from 1e7 to 2.5e9 counts on a sky of 1000; with a sigma of 2
// pixels the brightest peaks near 1e8, well inside the 32-bit store.
inline const std::vector<Star>& bright_stars() {
    static const std::vector<Star> stars{{40.3, 40.6, 1.0e7},  {110.7, 45.2, 4.0e7},  {60.4, 110.5, 1.5e8},
                                         {130.2, 120.8, 6.0e8}, {45.6, 165.3, 1.2e9}, {120.5, 170.4, 2.5e9}};
    return stars;
}

}  // namespace xovtest
