// The astrometry file (.asm) of the crowded-field photometry: the sky
// position of every object of a list from its fractional centre and the
// frame's linear world coordinates, in decimal or sexagesimal form.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace xov {

// Splits an angle into its sign ('-' below -1e-9, else blank), whole
// units, whole minutes and seconds.  The seconds are rounded to the
// decimals they are written with before the split, so that the fields
// never show 60 seconds or 60 minutes: 5 h 3 m 59.996 s with two decimals
// gives 5 h 4 m 0.00 s.
void d2dms(double value, char& sign, int& whole, int& minutes, double& seconds, int decimals);

// The file name: the photometry file name up to its last non-blank
// without its last four characters, and ".asm" (field.phm gives
// field.asm, field.phm.3 gives field.p.asm).
std::string asmname(std::string_view name);

// Writes the astrometry file for the nob objects of list nfr at the
// centres reali, realj (object n at [n - 1]), named after the photometry
// file name: layout ioutpar 2 both forms, 1 sexagesimal, any other value of
// 0 or more decimal.  Nothing is written when ioutpar is negative, when
// the frames hold no world coordinates, or when the file cannot be opened.
void astromout(int nfr, int nob, std::span<const float> reali, std::span<const float> realj, std::string_view name, int ioutpar);

}  // namespace xov
