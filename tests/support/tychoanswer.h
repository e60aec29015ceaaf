// Tycho-2 answers of the catalogue service for the stand-in to serve:
// stars given by their pixel position on a chip, written at the columns
// the system reads (name, BT, VT, RA, Dec).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/mosaicfixture.h"

namespace xovtest {

// A number written with a printf format.
inline std::string fixed(const char* f, double v) {
    char b[40];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// Puts text into columns c1..c2 (1-based) of line, right-aligned.
inline void put_right(std::string& line, int c1, int c2, const std::string& text) {
    const int w = c2 - c1 + 1;
    ASSERT_LE(static_cast<int>(text.size()), w) << text;
    line.replace(static_cast<std::size_t>(c2 - static_cast<int>(text.size())), text.size(), text);
}

struct TycStar {
    double x, y;  // pixel position on the chip
    double bt, vt;
};

// The answer for stars on the chip of world coordinates w: header, the
// separator line ("----" unless given; none when empty), the data lines,
// a blank line.
inline std::string tycho_answer(const ChipWcs& w, const std::vector<TycStar>& stars,
                                const std::string& separator = "----") {
    std::string s = "#RESOURCE=yCat_1259\n#Name: I/259\n#Title: The Tycho-2 Catalogue\nTYC\tBTmag\tVTmag\tRAmdeg\n";
    if (!separator.empty()) s += separator + "\n";
    int n = 0;
    for (const TycStar& t : stars) {
        double ra = 0, dec = 0;
        w.sky(t.x, t.y, ra, dec);
        std::string l(80, ' ');
        ++n;
        put_right(l, 1, 5, std::to_string(n));
        put_right(l, 6, 17, "TYC 1-" + std::to_string(n) + "-1");
        put_right(l, 29, 35, fixed("%7.3f", t.bt));
        put_right(l, 37, 42, fixed("%6.3f", t.vt));
        put_right(l, 51, 62, fixed("%12.9f", ra).substr(0, 12));
        put_right(l, 64, 75, fixed("%12.8f", dec));
        s += l + "\n";
    }
    return s + "\n";
}

}  // namespace xovtest
