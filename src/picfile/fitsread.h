// Reading FITS pictures from the image directory into frames: one picture,
// one extension (chip) of a mosaic file as name^n, a gzip- or
// compress-packed file (unpacked in place first) or a tile-compressed .fz
// file.  The commands "rdis" and "rdf".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/store.h"

namespace xov {

// Header-only mode of rdkfits.
inline constexpr int kReadHeaderOnly = -1;

// Reads the picture `name` (blank: ask; "name^n" for extension n) into
// frame nfr of p (0: ask).  ir becomes 0 when the picture (with ihead -1:
// only its header, into the working header) was read, -1 when not.  irep
// is not used.  A failed read changes nothing of the frame.  Blank pixels
// (NaN, or the BLANK value of an integer picture) are read as INT_MIN.
// Always done.
bool rdkfits(int nfr, std::string_view name, int irep, const Pics& p, int& ir, int ihead);

// Splits "name^n": name loses "^n" and an ending ".fits" (or ".fits.gz",
// ".fits.Z", ".fz", ".fits.fz") typed before it; iext is n (0
// without "^", -999 when n does not read, with a message); cext is n as
// two characters ("0 " without "^").
void imagext(std::string& name, int& iext, std::string& cext);

// Result codes of imageex.
enum : int { kExFits = 0, kExZ = 1, kExGz = 2, kExFz = 3, kExNone = -1 };

// Looks for the picture `name` (typed with or without one of the endings
// imagext removes) in the image directory as name.fits, name.fits.gz,
// name.fz, name.fits.fz and name.fits.Z, in that order, and unpacks a .gz
// or .Z file in place.  found is the file to open (without the image
// directory); iimex the code (kExFz for both tile-compressed names).
void imageex(std::string_view name, std::string& found, int& iimex);

// The units of the picture `name` (found as imageex finds it, but without
// unpacking or a message) that hold a picture of two or more axes, tile-
// compressed ones included: 0 for the primary unit, n for extension n.
// Empty when there is no such file or it does not open.
std::vector<int> fits_picture_units(std::string_view name);

// NAXIS1 and NAXIS2 of the first unit of the FITS file at path that holds
// a picture (0 for an axis it lacks); false, with both 0, when it cannot be read.
bool fits_image_size(const std::string& path, long& n1, long& n2);

// The line that refuses a picture whose scale (BSCALE) or offset (BZERO)
// card holds no number, naming the card and its value text.
void scale_card_refused(std::string_view key, std::string_view value);

// Reports a FITS library status above 0 with its text and the library's
// message stack; nothing for 0 or less.
void printerror(int status);

// "rdf": reads directory entry `entry` (blank: ask; "n^e" for extension e)
// into frame nfr.  Always done.
bool rdirfil(int nfr, std::string_view entry, const Pics& p);

}  // namespace xov
