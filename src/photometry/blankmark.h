// The mark every photometry command puts at the end of an object's line
// when one of the object's apertures holds blank pixels (pixels without a
// value): they took no part in the sums, so the object's counts may be
// short of its light.  The files keep their columns; the mark goes on the
// line printed for the object.
#pragma once

#include <string>
#include <string_view>

namespace xov {

inline constexpr std::string_view kBlankApertureMark = " +blank";

// The line with the mark when blanks is above 0.
inline std::string blank_marked(std::string line, int blanks) {
    if (blanks > 0) line += kBlankApertureMark;
    return line;
}

}  // namespace xov
