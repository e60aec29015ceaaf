// Slit files (.axf) of multi-object spectroscopy: the spectral shift and
// length from the first line, then one slit per line from the third.
#pragma once

#include <vector>

namespace xov {

inline constexpr int kMaxSlits = 200;

struct SlitList {
    int count = 0;  // slits read
    std::vector<float> xm, ym, xright, xleft, rmagm;
    float sshift = 0.0f, speclen = 0.0f;
};

// Asks "  Enter axf file name: " and reads the file (the name as typed,
// then with ".axf"; asked again when neither opens).  False at an end of
// input (slits.count is 0 then); an empty file prints its message and
// gives no slits.
bool readaxf(SlitList& slits);

}  // namespace xov
