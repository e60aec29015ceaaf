// The marks every photometry command puts at the end of an object's line,
// on the line printed for the object and on its object line of the .phm
// file, one blank after the layout's last column, so that the file keeps
// its columns and a reader by words finds each as a word of its own
// (phmread.h takes them off):
// - " +blank": one of the object's apertures held blank pixels (pixels
//   without a value, or inside the pipeline pixels its masks mark bad):
//   they took no part in the sums, and their light was taken from the
//   object's own profile;
// - " +blend": a listed neighbour stands closer to the object than the
//   width of its own light (its FWHM): their light could not be parted,
//   and the magnitude holds both;
// - " +nocentre": the object's centring failed (it would have carried the
//   entry farther than the centroid takes a centre, or onto another
//   object's light): the entry kept its place.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace xov {

inline constexpr std::string_view kBlankApertureMark = " +blank";
inline constexpr std::string_view kBlendMark = " +blend";
inline constexpr std::string_view kNoCentreMark = " +nocentre";
inline constexpr std::array<std::string_view, 3> kLineMarks = {kBlankApertureMark, kBlendMark, kNoCentreMark};

// Which marks an object's line carries.
struct LineMarks {
    bool blank = false, blend = false, nocentre = false;
};

// The line with its marks, in the order above.
inline std::string with_marks(std::string line, const LineMarks& m) {
    if (m.blank) line += kBlankApertureMark;
    if (m.blend) line += kBlendMark;
    if (m.nocentre) line += kNoCentreMark;
    return line;
}

// The line with the blank-pixel mark when blanks is above 0.
inline std::string blank_marked(std::string line, int blanks) {
    LineMarks m;
    m.blank = blanks > 0;
    return with_marks(std::move(line), m);
}

}  // namespace xov
