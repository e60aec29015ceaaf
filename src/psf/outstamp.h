// The FITS stamps of the galaxy fits: galaxy, mask and PSF stamps written
// through the FITS library as new files with the frame's exposure keywords.
#pragma once

#include <span>
#include <string_view>

namespace xov {

// Deletes the file fname when it exists, so that a stamp can be created
// under its name; status receives 0, or 1 when an existing file would not go.
void deletefile(std::string_view fname, int& status);

// Writes the ni x nj values of array (row after row, ni values a row) as the
// new FITS file outname (an existing file of that name is deleted first):
// a 32-bit integer picture of the reals rounded half away from zero, with
// EXPTIME obstime, GAIN ccdgain, RDNOISE rdnoise, NCOMBINE ncombine and a
// COMMENT card with the 20-character comment.  A value beyond the 32-bit
// integers (or not a number) writes nothing, with a " ***" line; library
// errors are reported with printerror and the file begun is removed.  True
// when written.
bool outstamp(std::span<const float> array, int ni, int nj, float obstime, float ccdgain, float rdnoise, int ncombine,
              std::string_view outname, std::string_view comment);

}  // namespace xov
