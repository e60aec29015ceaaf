// Operations that work pixel by pixel: magnitudes ("amag", "dmag"), the
// median of several frames ("medp") and trimming ("trim").
#pragma once

#include <string_view>

#include "common/store.h"

namespace xov {

// "amag" (mode 1): intensities to magnitudes in negative hundredths;
// "dmag" (mode 0): back.  The zero point is asked for.  Always done.
bool magn(int nfr, int mode, const Pics& p);

// "medp": the pixel-by-pixel median of the frames listed in text (a
// file-number list, blank: ask) into frame nres; a check value other than
// 0 means the list was typed without quotes.  Always done.
bool smedian(std::string_view text, int nres, int check, const Pics& p);

// "trim": the picture of frame nfr cut to columns i1..i2 and rows j1..j2,
// moved to the corner.  Mode 0 asks for the limits (and leaves them in the
// arguments); mode 1 takes them as given.  Always done.
bool trimp(int nfr, int& i1, int& i2, int& j1, int& j2, int mode, const Pics& p);

}  // namespace xov
