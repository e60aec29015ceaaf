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

// The pixel systems a region file may name: ds9's "image" (the picture's
// own pixels) and "physical" (the pixels of the picture a cut-out or a
// binned copy was made from, IRAF's LTV and LTM cards).
enum class RegionSystem { unnamed, image, physical };

struct RegionLine {
    enum Kind {
        comment,  // "#" first, "global ...", or the pixel system (image, physical): nothing to read
        foreign,  // a coordinate system other than the picture's pixels (fk5, galactic, wcs ...),
                  // alone or after an entry ("point(7,8) # fk5", shape set), or physical
                  // positions that the frame's LTM turns (`turned`)
        entry,    // a shape with its numbers in parentheses
        plain,    // anything else (a blank line, typed words)
    };
    Kind kind = plain;
    RegionShape shape = RegionShape::none;
    bool excluded = false;  // "-" before the shape
    std::string text;       // the entry (after a "system;" prefix), cut or blank-padded to 40 columns
    std::string numbers;    // saonumst of text; in the picture's pixels where RegionReader turned them
    // The pixel system the line names: alone on the line or before a ";"
    // (`sets`: it holds for the lines after it too), or after an entry's
    // "#" (for that entry alone).
    RegionSystem system = RegionSystem::unnamed;
    bool sets = false;
    bool turned = false;  // foreign: physical positions of a frame whose LTM turns or mirrors them
};

// Reads one line of a region file (a trailing carriage return dropped).
// An arrow is SAOimage's: "ARR" in columns 3 to 5, its columns 2 and 3 the
// marks.  The numbers are read as the line gives them.
RegionLine region_line(std::string_view line);

// The picture's pixels from physical coordinates, IRAF's convention:
// image = LTM physical + LTV (LTV1, LTV2, LTM1_1 .. LTM2_2 of the header;
// LTM the unit matrix and LTV 0 where the cards are missing).
struct PixelMap {
    double m11 = 1.0, m12 = 0.0, m21 = 0.0, m22 = 1.0;
    double v1 = 0.0, v2 = 0.0;
    bool identity() const { return m11 == 1.0 && m12 == 0.0 && m21 == 0.0 && m22 == 1.0 && v1 == 0.0 && v2 == 0.0; }
    // A matrix that mixes the axes (a turned picture) or that is singular:
    // sizes and angles cannot be taken across axis by axis.
    bool turned() const { return m12 != 0.0 || m21 != 0.0 || m11 == 0.0 || m22 == 0.0; }
};

// Frame nfr's map from its stored header's LTV and LTM cards (the unit map
// for a frame without them, or nfr outside the frames).
PixelMap frame_pixel_map(int nfr);

// A region file read line by line for frame nfr's picture: ds9's
// coordinate-system lines ("image", "physical", alone or before a ";")
// hold for the entries after them, files without one (SAOimage, ds9's
// SAOimage format, the files this program writes) are in the picture's
// pixels.  An entry in physical coordinates has its numbers turned into
// the picture's pixels through the frame's LTV and LTM (positions, sizes,
// an arrow's length and angle); where the LTM turns the axes it is
// foreign, with `turned` set.  A frame without LTV and LTM reads physical
// as image.
class RegionReader {
public:
    RegionReader() = default;
    explicit RegionReader(int nfr) : map_(frame_pixel_map(nfr)) {}
    RegionLine line(std::string_view raw);

private:
    PixelMap map_;
    bool physical_ = false;
};

// The coordinate-system line that a region file in ds9's own format
// written for frame nfr carries after its comment lines: "image" where the
// frame's physical coordinates are not its pixels (ds9 reads a file of its
// format that names none as physical), else nothing.  Files in the
// SAOimage dialect carry none: that format's positions are the picture's
// pixels, and ds9 refuses a system line in it.
std::string ds9_system_line(int nfr);

// The line of every region reader for a file whose positions are not the
// picture's pixels (r the line that showed it).
void foreign_region_message(std::string_view name, const RegionLine& r);

// The free-form line "    *** read error ***" of the region and mark
// readers; returns 1.
int region_read_error();

// The corners of a box line: a viewer " BOX(" entry (centre, sizes) or the
// words "b i1 j1 i2 j2" or "i1 j1 i2 j2".  Returns 0 with the corners set,
// or 1 after printing "    *** read error ***".
int rdcoobox(std::string_view string, int& ix1, int& iy1, int& ix2, int& iy2, int iorient, int ni, int nj);

// rdcoobox of a line already read (r), the box entry's numbers as r holds
// them (turned into the picture's pixels by a RegionReader); string is the
// line itself, for the word forms.
int rdcoobox(const RegionLine& r, std::string_view string, int& ix1, int& iy1, int& ix2, int& iy2, int iorient, int ni,
             int nj);

}  // namespace xov
