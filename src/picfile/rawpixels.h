// The pixels of a plain picture read straight from its file: the common
// 16- and 32-bit pictures stored uncompressed on disk, whose file values
// become pixel values by a whole-number offset alone.
#pragma once

#include <fitsio.h>

#include <cstddef>
#include <cstdint>

namespace xov {

// Reads the current unit of f (n1 x n2 values of BITPIX bitpix, 16 or 32)
// into dst, row j at dst + (j - 1) * stride, each value the file value plus
// offset; a 32-bit value at the lowest 32-bit value (the blank marker) is
// held one above it and counted in held.  The file is read in blocks of
// rows and each block converted while it is in the cache, sparing the
// library's separate passes.  False, with dst unspecified and nothing
// printed, where the unit is not such a picture on disk (a packed or
// remote file, a short file, another type); the caller then reads it
// through the library.  Only for pictures without a BLANK card, with
// BSCALE 1 (and, for 32 bits, BZERO 0).
bool read_raw_pixels(fitsfile* f, int bitpix, std::int32_t offset, int n1, int n2, std::int32_t* dst, std::size_t stride,
                     long long& held);

}  // namespace xov
