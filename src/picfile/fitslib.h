// Writing a frame through the FITS library: masks and other pictures that
// other subsystems save as new files.
#pragma once

#include <cstdint>
#include <string_view>

namespace xov {

// Writes the ni x nj corner of a frame (rows of nu words from picture,
// pixel (1,1)) as the new FITS file `name` (60 characters; no extension is
// added) through the library: a primary picture of 16-bit integers (32-bit
// when a value does not fit 16 bits, with a "  +++" line), OBJECT = objcom
// and DATE = the date and time of writing.  An existing file is never
// replaced.  Library errors are reported with printerror; a file begun and
// not completed is removed.  True when the file was written.  nfr is not
// used.
bool wrtcfits(int nfr, std::string_view name, std::string_view objcom, int ni, int nj, const std::int32_t* picture,
              int nu, int nv);

}  // namespace xov
