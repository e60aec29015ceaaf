// The pipeline's object finding on one chip: the chip of the first finding
// filter repaired and masked (bad pixels, saturated stars, bleeding
// columns, bright stars and their ghosts), optionally deepened by the
// chip of a second filter, smoothed and searched; the list checked for
// cosmic rays and written with the saturated stars as <pointing>^<chip>.pos.
#pragma once

#include <string_view>

#include "common/store.h"
#include "pipeline/pipefiles.h"

namespace xov {

// nfil1, nfil2: the finding filters (numbers of image words; nfil2 0 for
// one filter).  filestr, maskstr: the image and mask lines with their
// words iw, mw; nmask the mask word count (-1: no mask files, the masks
// are built from the images).  cext: the chip text.  Frames 1 to 4 are
// used.  Failures end the stage with a message and false (a chip that
// could not be read, holds no data or no raw counts; an unreadable chip
// text); when that chip is the reference filter's, the first other filter
// whose chip holds data stands in for it (standinref) and the stage goes
// on.  A second filter's chip that could not be read, holds no data or
// no raw counts is left out with a line, and the chip is searched as with
// one filter.  A mask file that cannot be read is no mask for its filter:
// the chip's own bad pixels take its place.  Blank pixels are bad pixels.
bool pipeobjf(int nfil1, int nfil2, std::string_view filestr, std::string_view maskstr, int nmask, const PipeLine& iw,
              const PipeLine& mw, const Pics& p, std::string_view cext);

}  // namespace xov
