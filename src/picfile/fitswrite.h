// The system's own FITS writer: a frame written as a FITS file of
// 2880-byte records with its stored header edited to the picture (or a
// minimal header), and entered in the picture directory.  The command
// "wdis".  The header builders and the data records serve other writers of
// temporary files as well.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "common/store.h"

namespace xov {

inline constexpr int kFitsRecord = 2880;  // bytes of a FITS record

// How a picture's values go into the file: the FITS integer type (16 or 32
// bits) and the scale and offset (file value = (pixel - bzero) / bscale).
// A picture with blank pixels marks them with the file value
// fits_blank_value(bitpix), named by a BLANK card; no pixel with a value
// is written as that file value.
struct FitsScaling {
    int bitpix = 16;
    float bscale = 1.0f;
    float bzero = 0.0f;
    bool unscaled = false;  // bscale and bzero were replaced by 1 and 0
    bool blanks = false;    // the picture has blank pixels
};

// The file value that marks a blank pixel in an integer picture of bitpix
// 16 or 32 bits: the lowest value of the type.
constexpr std::int32_t fits_blank_value(int bitpix) { return bitpix == 16 ? -32768 : INT32_MIN; }

// The type the ni x nj corner of a frame (rows of nu words) needs under
// bscale and bzero: 16 bits when every value fits, else 32 bits.  When a
// value does not fit 32 bits either, or the scale is 0 or not finite, the
// values are written unscaled (scale 1, offset 0), in 16 bits when they
// fit.  Nothing is ever wrapped around.  With blank pixels the lowest file
// value of the type is theirs: a value that would be written as it needs
// the next type (or no scale).
FitsScaling fitsscaling(const std::int32_t* picture, int nu, int ni, int nj, float bscale, float bzero);

// The 16-bit file value of pixel p: (p - bzero) / bscale in single
// precision, rounded half away from zero, not limited to 16 bits.
std::int32_t fitsvalue16(std::int32_t p, float bscale, float bzero);

// The ni x nj corner of a frame (rows of nu words) as 16-bit file values
// (fitsvalue16) into out, row after row, with the bytes of each value
// exchanged when swap is set.  False when a value does not fit 16 bits
// (out is then incomplete).  With blanks, a blank pixel is written as
// fits_blank_value(16) and a value must fit above it.
bool pack16(const std::int32_t* picture, int nu, int ni, int nj, float bscale, float bzero, bool swap,
            std::int16_t* out, bool blanks = false);

// What fitsdataout did.
struct FitsDataResult {
    bool ok = true;           // every record was written
    long long clipped = 0;    // values held at the limits of the type
};

// Writes the ni x nj corner of a frame (rows of nu words, picture = pixel
// (1,1)) as data records h+1 onward of `out`: pixel (1,1) first, along the
// rows, 1440 16-bit values (bitpix 16) or 720 32-bit values (bitpix 32) per
// record, the last record filled up with zeros.  ibyte 1 exchanges the
// bytes of every value, which gives the big-endian order FITS requires on
// the little-endian machines the system runs on; any other value keeps the
// machine's order.  16-bit values are computed as fitsvalue16; 32-bit
// values in double precision.  A value beyond the type's range is held at
// its limit and counted, never wrapped.  With blanks (the header names the
// blank value), a blank pixel is written as fits_blank_value(bitpix) and a
// value is held above it.  A corner larger than the frame writes nothing
// (ok false).
FitsDataResult fitsdataout(std::ostream& out, int h, const std::int32_t* picture, int nu, int nv, int ni, int nj,
                           int ibyte, float bscale, float bzero, int bitpix = 16, bool blanks = false);

// Builds block 1 of the working header as the minimal header for an
// ni x nj picture with the working header's bscale and bzero and the first
// 20 characters of objnam as OBJECT; with blanks a BLANK card follows
// BZERO.  The block count is not changed.  nfr and ipar are not used.
void makefhd(int nfr, int ni, int nj, int ipar, std::string_view objnam, int bitpix = 16, bool blanks = false);

// Builds the same header into block (2880 characters) with the given
// offset and scale and all 36 characters of objnam as OBJECT.
void makefhd1(int ni, int nj, std::string_view objnam, std::string& block, float bzero, float bscale, int bitpix = 16,
              bool blanks = false);

// Exchanges the bytes of each pair of the first nbyte bytes (nbyte even).
void byte_swap(void* buffer, std::size_t nbyte);

// The file name for a typed picture name: ".fits" added unless the name
// already ends in ".fits".
std::string outfitsname(std::string_view word);

// "wdis": writes frame nfr of p (0: ask) as the file name (blank: ask; the
// first word is taken) in the image directory.  irep 0 makes a directory
// entry with a comment question, 1 one with the frame's comment, other
// values none.  An existing file is replaced only when it is listed and
// the overwrite question is answered "y"; the new file is written whole
// before it replaces the old one, and the entry is made only when the file
// was written.  ir: 0, or -1 when no file was written for want of a name,
// an empty frame or a full directory.  Always done.
bool wdkfits(int nfr, std::string_view name, int irep, const Pics& p, int& ir);

// Writes frame nfr over the picture file dname.fits of the image
// directory, its directory entry left as it is: the new file is written
// whole under a temporary name and then takes the old one's place, so a
// failure leaves the old file.  False (with a message) when nothing was
// written.
bool fits_rewrite(int nfr, std::string_view dname, const Pics& p);

// Writes frame nfr as the picture file dname.fits of the image directory
// (no directory entry is touched) under a temporary name; when whole, an
// older file of that name is moved aside (the one rule of replaced files:
// name.B ... name.BBBBBB) and the new file takes its name.  A failure
// leaves every older file with its name.  False (with a message) when
// nothing was written.
bool fits_write_keeping(int nfr, std::string_view dname, const Pics& p);

}  // namespace xov
