// Header-fix files: corrections to the classes and apertures of a
// photometry run, made from shapes drawn in SAOimage ("fhdr", "hfhd") or
// from objects picked on the C2 plot ("ppc2").
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "common/store.h"
#include "display/pc2plot.h"

namespace xov {

// The class texts of a header-fix entry made from a region shape: ipar 1
// the current form (" 1   " galaxy, " 3   " star, " 0   " class 0), -1 the
// old form (" 1 1 ", " 1 3 ", " 1 0 ").
enum class FixKind { galaxy, star, zero };
std::string fix_class_text(FixKind kind, int ipar);

// The entry of one change made on the C2 plot: object number (5 columns),
// class (3), aperture number (4), four blanks and the object's I and J in
// list nfr (6 columns each).
std::string pc2_fix_entry(const C2Change& c, int nfr);

// "fhdr" (ipar 1) and "hfhd" (ipar -1): the region file of frame nfr into
// hdr.fix (an existing one moved aside).  Always done.
bool fixhdr(int nfr, int ipar);

// "ppc2": the photometry file named by comstr (blank: asked) into the
// list of frame nfr, its C2 plot with the editing keys, and the changes
// into a header-fix file.  Always done.
bool pc2hdrfix(int nfr, std::string_view comstr, const Pics& p);

}  // namespace xov
