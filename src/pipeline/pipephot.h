// The pipeline's photometry of one chip in every filter: the chip read,
// its mask built or read, the chip's object list brought onto the
// filter's pixel grid, bleeding columns and cosmic rays masked and
// repaired, reference stars chosen and the list measured into the
// filter's photometry file; every filter's header values and photometry
// name recorded for the control file.
#pragma once

#include <string_view>

#include "common/store.h"
#include "pipeline/ctrlfile.h"
#include "pipeline/pipefiles.h"

namespace xov {

// filestr, maskstr: the image and mask lines with their words iw, mw;
// nmask the mask word count (-1: no mask files).  Filters below ifilbeg
// are only read for their header values.  cext: the chip text.  Frames 1
// and 2 are used (frame 4 holds the mask while a fitted transform reads
// the reference chip).
// False when the stage ended early (a reference or header-only chip that
// could not be read, holds no data or no raw counts; an unreadable chip
// text).  A measured filter whose chip could not be read, holds no data or
// no raw counts is left out with a line (the other filters are measured),
// as is a filter skipped after a failed match.  `files`, when given,
// receives the filters that have their photometry file: written by this
// stage, or, for the filters below ifilbeg, found on disk.
bool pipephot(std::string_view filestr, std::string_view maskstr, int nmask, const PipeLine& iw, const PipeLine& mw,
              int ifilbeg, const Pics& p, std::string_view cext, PhmSlots* files = nullptr);

// List nfr moved onto the grid of the frame just matched by the match in
// `transf`: by its shift alone when its rotation is 0.01 degrees or less,
// else through the shift and the rotation (rotshiftlist, with a line).
void movebymatch(int nfr, const Pics& p);

// List nfr moved by (dx, dy) and the rotation th (radians): each object
// from (I, J) to (I + [dx - th J], J + [dy + th I]), [x] rounded half away
// from zero.
void rotshiftlist(int nfr, float dx, float dy, float th);

}  // namespace xov
