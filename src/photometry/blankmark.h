// The mark every photometry command puts at the end of an object's line
// when one of the object's apertures holds blank pixels (pixels without a
// value, or inside the pipeline pixels its masks mark bad): they took no
// part in the sums, and their light was taken from the object's own
// profile.  It goes on the line printed for the object and on its object
// line of the .phm file, one blank after the layout's last column, so that
// the file keeps its columns and a reader by words finds it as a word of
// its own (phmread.h takes it off).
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
