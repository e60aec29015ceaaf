// Global skies of a picture or a large region: the median of row modes of
// up to 40 rows spread over a region (stripsky, with the "gsky" command
// stripmode), the sky from rows spread over the middle of the picture that
// leaves out masked pixels and listed bright stars (rowskyval), and the
// "rbst" command that fills the bright-star list by hand (bstarlis).
#pragma once

#include <span>

#include "common/store.h"

namespace xov {

inline constexpr int kStripMaxRows = 40;
// Tables of rowskyval: the row results and the pixels of one row.
inline constexpr int kRowSkyMaxRows = 200;
inline constexpr int kRowSkyMaxSample = 20'000;
// Stars that "rbst" enters.
inline constexpr int kBstarlisMax = 5;

// "gsky": nfr holds the five integer arguments of the command line: frame,
// then I1, I2, J1, J2 of the region.  I1 and I2 both 0 take the whole
// picture and write 1, nii, 1, njj back into nfr[1..4].  The frame is asked
// when it is not valid (and the scratch frame confirmed once).  Always done.
bool stripmode(std::span<int, 5> nfr, const Pics& p);

// Sky and sigma per pixel of the region i1..i2 x j1..j2 of frame nfr from
// nst rows (0 or less, or above 40: 40 with a note) spread evenly over it;
// each row's mode comes from pstat (iw 1: one printed line per row).  The
// frame is checked once (asked when not valid; the scratch frame is
// confirmed once, not for every row).  The summary line is always printed.  A row that pstat cannot measure (outside
// the picture) is left out.
void stripsky(int nfr, int i1, int j1, int i2, int j2, int nst, float& sky, float& sig, int iw, const Pics& p);

// Global sky avsky and sigma avsig of frame |nfrw| from nrow rows between
// columns ni1 and ni2 (see the description of the command output in the
// source).  |nfmt| is a mask frame when 1..kf-1; nfmt 0 or negative also
// leaves out the listed bright stars.  At most 200 row results are kept
// (later rows are not sampled) and at most 20,000 pixels of a row: a row
// with more candidates takes every s-th of them, s the smallest step that
// fits.  Returns the number of row results kept; with none, avsky and
// avsig are the no-value -99999 (kNoSky) and a line says so.
int rowskyval(int nfrw, int nfmt, int nrow, int ni1, int ni2, float& avsky, float& avsig, const Pics& p);

// Sky and sigma of frame nfr from whole rows spread evenly over its
// picture, for a picture whose rows rowskyval cannot use: the rows are
// pooled into one sample of at most kRowSkyMaxSample pixels (every s-th
// row, s the smallest step that fits; in a row wider than the sample every
// t-th pixel) and reduced by mmm, whose mode and sigma are the result.
// Pixels where mask frame nfm (when a user frame, 1..kf-1) is not 0 are
// left out.  Prints nothing.  Returns the number of pixels pooled; 0, with
// avsky and avsig unchanged, when the frame holds no picture or every
// sampled pixel is masked.
int wholerowsky(int nfr, float& avsky, float& avsig, const Pics& p, int nfm = 0);

// Where a global sky came from.
enum class SkyFrom { rows, whole, none };

// The global sky of frame |nfrw|: rowskyval with these arguments; when that
// keeps no row (rows too narrow between the column limits, or all masked
// or rejected), wholerowsky of the frame with the mask frame |nfmt|.  With
// neither (SkyFrom::none) avsky and avsig are left as they were: the
// no-value of rowskyval never stands for a sky.  The caller says which
// sky it took.
SkyFrom globalsky(int nfrw, int nfmt, int nrow, int ni1, int ni2, float& avsky, float& avsig, const Pics& p);

// "rbst": enters up to 5 bright stars into `bstarxy`.  Always done.
bool bstarlis();

}  // namespace xov
