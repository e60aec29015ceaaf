// Chip masks written to disk: one FITS file per chip, one multi-extension
// FITS file per pointing, or a text list of masked pixels.  The pipeline's
// per-chip writer and the mask commands "pmk0", "pmk1", "pmf0", "pmf1".
#pragma once

#include <fitsio.h>

#include <cstdint>
#include <ostream>
#include <string_view>

#include "common/store.h"

namespace xov {

// The pipeline's mask of one chip: re-reads the chip filen^cext into frame
// nfr, adds its saturated pixels to mask frame nfm, releases 11 x 11 boxes
// around the chip's saturated stars (its "ss" position file), makes the
// mask 0 and 1 and writes it as `imaskout` says: 1
// <pointing><filter>_<chip>mk.fits, compressed with gzip into that name
// with ".gz" (each made under a name of its own and given its name when
// whole, an earlier file of that name then moved aside); 2 chip cext into
// <pointing>_mk.fits.
void wrtmask(int nfr, int nfm, std::string_view filen, std::string_view cext, float adusat, const Pics& p);

// Writes the nii x njj mask (rows of nu words from ixmask) as chip ichip,
// header-data unit ichip + 1, of the multi-extension file outname (".fits"
// added when it is new).  A new file is made from the exposure's image file
// `tmpl` as template (every header copied, data zero), with OBJECT of its
// primary header primname + " xov mask", under a name of its own: it takes
// its name only when whole.  An existing file that is whole takes the chip
// in place; one that is cut or cannot be read is made anew (and moved
// aside when the new one is whole).  A file that cannot be written prints
// the failure line.
void wrtmefmask(std::string_view outname, std::string_view primname, int ichip, int nii, int njj,
                const std::int32_t* ixmask, int nu, int nv, std::string_view tmpl);

// Writes the nii x njj mask (rows of nu words from ixmask) into header-data
// unit ichip + 1 of the open file iout.  Returns the library's status of
// the writing (0 when written, or when the file has no such unit and
// nothing was written).
int wrtmefmask2(fitsfile* iout, int ichip, int nii, int njj, const std::int32_t* ixmask, int nu, int nv);

// The pixel-list lines of chip `chip`: one line (chip, column, row) per
// pixel above 0 of mask frame nfm within the limits of position list 1,
// row by row.
void wrtmkp(std::ostream& out, int chip, int nfm, const Pics& p);

// "pmk0" (ipar 0), "pmk1" (1), "pmf0" (0), "pmf1" (1): masks of chips nch1
// to nch2 of one pointing or of a list of pointings; ipar 1 or 3 adds the
// bright-star, bleeding and saturation layers.  ioutp is not used: the
// output follows `imaskout`.  Always done.
bool maskpipe(int nch1, int nch2, int ipar, int ioutp, const Pics& p);

}  // namespace xov
