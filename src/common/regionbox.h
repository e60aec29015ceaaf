// Box lines as the image viewer's region files and the bad-pixel macros
// write them: the half-pixel offsets between the viewer's coordinates and
// the picture's, the numbers of a region entry, and the corners of a box.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace xov {

// The offsets (delpx, delpy) added to region positions read and taken off
// list positions written, for orientation iorient and picture size ni x nj.
void fixsaocor(float& delpx, float& delpy, int iorient, int ni, int nj);

// The text strictly between the first "(" and the next ")" of the first 40
// characters of string (to column 40 without a ")"; blank without a "("),
// cut or blank-padded to 30 characters.
std::string saonumst(std::string_view string);

// The first v.size() numbers of an entry's number text (separated by blanks
// or commas): the count read, fewer when the text ends first, or -1 when a
// word is no number.
int region_reals(std::string_view numbers, std::span<float> v);

// The free-form line "    *** read error ***" of the region and mark
// readers; returns 1.
int region_read_error();

// The corners of a box line: a viewer " BOX(" entry (centre, sizes) or the
// words "b i1 j1 i2 j2" or "i1 j1 i2 j2".  Returns 0 with the corners set,
// or 1 after printing "    *** read error ***".
int rdcoobox(std::string_view string, int& ix1, int& iy1, int& ix2, int& iy2, int iorient, int ni, int nj);

}  // namespace xov
