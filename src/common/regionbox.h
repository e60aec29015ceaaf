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

// What one line of a region file holds.  SAOimage writes the include mark
// in column 1 (a blank, or "-" for an excluded region) and the shape name in
// upper case after it; ds9 writes the shape in lower case from column 1 ("-"
// before it for an excluded region) in its own format and in its SAOimage
// format alike, and its own format adds header lines ("# Region file
// format", "global ...", the coordinate system alone on a line or before a
// ";" in front of the shape).
enum class RegionShape { none, box, circle, ellipse, point, arrow, text, other };

struct RegionLine {
    enum Kind {
        comment,  // "#" first, "global ...", or the pixel system (image, physical): nothing to read
        foreign,  // a coordinate system other than the picture's pixels (fk5, galactic, wcs ...),
                  // alone or after an entry ("point(7,8) # fk5", shape set)
        entry,    // a shape with its numbers in parentheses
        plain,    // anything else (a blank line, typed words)
    };
    Kind kind = plain;
    RegionShape shape = RegionShape::none;
    bool excluded = false;  // "-" before the shape
    std::string text;       // the entry (after a "system;" prefix), cut or blank-padded to 40 columns
    std::string numbers;    // saonumst of text
};

// Reads one line of a region file (a trailing carriage return dropped).
// An arrow is SAOimage's: "ARR" in columns 3 to 5, its columns 2 and 3 the
// marks.
RegionLine region_line(std::string_view line);

// The line of every region reader for a file whose positions are not the
// picture's pixels.
void foreign_region_message(std::string_view name);

// The free-form line "    *** read error ***" of the region and mark
// readers; returns 1.
int region_read_error();

// The corners of a box line: a viewer " BOX(" entry (centre, sizes) or the
// words "b i1 j1 i2 j2" or "i1 j1 i2 j2".  Returns 0 with the corners set,
// or 1 after printing "    *** read error ***".
int rdcoobox(std::string_view string, int& ix1, int& iy1, int& ix2, int& iy2, int iorient, int ni, int nj);

}  // namespace xov
