// The small text files exchanged with the outside image viewers: the name
// of a frame's region file, the hand-mark file xovtemp<N>.COO, the position
// overlay xovtemp<N>.coo, and single entries of the region files.  The half-
// pixel offsets, the numbers of an entry and box lines are in
// common/regionbox.h.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/regionbox.h"

namespace xov {

// The file name for frame nfr: the part of inname (20 characters) before
// its first "." or blank, the frame number, "." and appen
// ("saoimage.reg", "reg", 1 -> saoimage1.reg).
std::string makecooname(std::string_view inname, std::string_view appen, int nfr);

// The frame's region file: makecooname of the parameter saoregname.
std::string regionname(int nfr);

// The hand-mark file of frame nfr, xovtemp<N>.COO, and its position
// overlay, xovtemp<N>.coo.
std::string handmarkname(int nfr);
std::string overlayname(int nfr);

// Hand marks read from a mark file: two integers I, J per line (free
// format), at most maxmarks of them, to the end of the file.  A line that
// does not hold two whole numbers ends the reading with
// "    *** read error ***"; the marks before it stay.
struct Marks {
    std::vector<int> i, j;
    int size() const { return static_cast<int>(i.size()); }
};
Marks read_handmarks(std::istream& in, int maxmarks);

// The last of up to 500 marks of the hand-mark file `name`: ii, jj receive
// the last mark read (unchanged when none), last the number read; then
// " ..last marked coordinate: " with ii and jj.  Returns 0, or 1 with
// " ++++ no current position +++" when the file cannot be opened.
int readdsco(const std::string& name, int& ii, int& jj, int& last);

// The corners of a box from two POINT entries of a region file (orientation
// 1 only).  Lines that are not both POINT entries give -999 for all four
// and 0.  Returns 1 after " ** iroient=0 not supported ** " for any other
// orientation, or after "    *** read error ***".
int rdcoopt(std::string_view string1, std::string_view string2, int& ix1, int& iy1, int& ix2, int& iy2, int iorient,
            int ni, int nj);

// rdcoopt of two lines already read (their numbers as they hold them,
// turned into the picture's pixels by a RegionReader).
int rdcoopt(const RegionLine& r1, const RegionLine& r2, int& ix1, int& iy1, int& ix2, int& iy2, int iorient);

// Writes list nfr as the position overlay xovtemp<N>.coo of the display
// program (ipar 1): three "   1 dummy " lines, then the object number, I
// and J of each object (free format).  The hand-mark file of the frame is
// deleted first.  A number that names no list or an empty list writes
// nothing, with its message.
void wdspos(int nfr, int ipar);

// "  +++ warning, negative co-ordinate at" I J " object not added +++".
void negative_warning(int i, int j);

}  // namespace xov
