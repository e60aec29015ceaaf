// Sectioned reading of large images: the grid of overlapping sections
// (record `mosaic`), the reader of one section of a 16-bit FITS file into a
// frame, the limits of a position list made on a section, cutting a list
// of the whole image down to one section, and a frame's section number.
#pragma once

#include <string_view>

#include "common/store.h"

namespace xov {

// Images wider or taller than this are read in sections.
inline constexpr int kSectionLimit = 4500;

// Reads section nsec (0 or less: ask when the image needs sections) of a
// 16-bit FITS file of the image directory into frame nfr of p (0: ask).
// The file is nam2 when nsec > 0, else nam1 (blank: ask).  ipar is not
// used.  A section or picture that does not fit the frame, a file that is
// not a 16-bit FITS file and a read error change nothing of the frame.
// Always done.
bool r8kfits(int nfr, int nsec, std::string_view nam1, std::string_view nam2, int ipar, const Pics& p);

// Sets up the sections for the whole image of frame nfr (naxx, nayy; the
// caller has checked nfr) and lists them.  mode 1 asks the set-up questions
// again; -1 takes the user's sizes when nothing is set up yet.  Always done.
bool subimage(int nfr, int mode);

// subimage for a whole image of naxx x nayy pixels.
void subimage_size(int naxx, int nayy, int mode);

// The set-up questions: sectioning mode, sizes (mode 1) and padding edge.
void simsetup();

// The section corners for the whole image of frame nfr (checked by the
// caller), and the same for an image of naxx x nayy pixels.
void secsetup(int nfr);
void secsetup_size(int naxx, int nayy);

// Number of sections of the grid set up (nxsec x nysec, at most 8).
int section_count();

// Sets and prints the limits of position list nlist (1 or 2): the area of
// the section in frame nlist away from the padding that a neighbouring
// section covers again.
void secposlim(int nlist);

// "scpo": keeps the objects of list nlist (1 or 2) inside the limits of its
// section and turns their positions into section coordinates.  Always done.
bool secpos(int nlist);

// "sect": sets the section number of frame nfr (asked when 0 or less) to
// ns; ns is asked when 0 or less, and again when it lies outside 0..8 (the
// sections the table holds).  Always done.
bool setnsct(int nfr, int ns, int kf);

}  // namespace xov
