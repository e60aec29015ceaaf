// Object finding: one run fills a frame's position list with the objects
// one of the detection engines finds (or the connected areas), then
// consolidates saturated stars, merges close detections, removes ghost
// images and writes the .pos file.  "find", "fins", "afin", "afim", "sfin",
// "satf", "qfin", "qfnd" and "cfin" run it, and so do the pipeline and the
// transform search with their values given.
#pragma once

#include <string_view>

#include "common/store.h"

namespace xov {

// Mode codes of a run: the engine and the picture it searches.
enum : int {
    kFindLocal = 0,        // "find": local maxima against side patches
    kFindRing = 1,         // "afin": local maxima against a sky ring
    kFindQuick = 2,        // "qfin": local maxima against plain patch means
    kFindLocalBinned = 3,  // "fins": "find" on the picture binned 2 x 2
    kFindRingBinned = 4,   // "sfin": "afin" on the picture binned 2 x 2
    kFindAreas = 6,        // "cfin": connected areas, appended to the list
    kFindQuickMatch = 7,   // "qfnd": the quick finder's matching levels, list only
    kFindQuickFit = 8,     // the quick finder's transform-fit levels, list only
    kFindRingMasked = -1,  // "afim": "afin" skipping the pixels of a mask frame
    kFindSaturated = -2,   // "satf": saturated peaks only
};

// One run on frame nfr (0 or out of range: asked) in mode ipar.  strf is the
// file name without ".pos" and tcomment the comment (blank: asked); tht a
// threshold as a fraction of the sky (near 0: from the parameters, or
// asked).  Modes 7 and 8, and any run while the pipeline runs, ask nothing.
// The list is replaced only once the engine has searched; an end of input
// before that leaves it as it was.  Always done.
bool finobd(int& nfr, std::string_view strf, std::string_view tcomment, float tht, int ipar, const Pics& p);

}  // namespace xov
