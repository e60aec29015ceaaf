// Object finding: one run fills a frame's position list with the objects
// one of the detection engines finds (or the connected areas), then
// consolidates saturated stars, merges close detections, removes ghost
// images and writes the .pos file.  "find", "fins", "afin", "afim", "sfin",
// "satf", "qfin", "qfnd" and "cfin" run it asking what is missing
// (finobd); the pipeline and the transform search run it with their
// values given (find_objects).
#pragma once

#include <string_view>

#include "common/store.h"
#include "objects/findsetup.h"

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

// One run on frame nfr in mode ipar with everything given in the setup
// (the pipeline, the transform search): nothing is asked.  The file is
// s.name with ".pos" and the comment s.comment (none written when s.save is
// false or in the quick modes 7 and 8, which keep the list only).  The list
// is replaced only once the engine has searched.  Always done.
bool find_objects(int nfr, int ipar, const FindSetup& s, const Pics& p);

// The ring search's smoothed check asked into s where the search will run
// it (rwd above 0, an outer sky diameter the search takes): the
// connectivity diameter, then the smoothing box (iobjsm 0 or 1) or FWHM
// (above 1), each offering the last answer.  False at an end of input.
bool ask_ring_check(FindSetup& s);

// The finding commands: one run on frame nfr (0 or out of range: asked) in
// mode ipar with the user's settings.  strf is the file name without
// ".pos" and tcomment the comment (blank: asked); tht a threshold as a
// fraction of the sky (near 0: from the parameters, or asked); the ring
// search's check, the mask frame, the map frame and the ghost images are
// asked.  keep_level: the level the saturated-peak search (mode -2) keeps
// peaks at.  The list is replaced only once the engine has searched; an
// end of input before that leaves it as it was.  Always done.
bool finobd(int& nfr, std::string_view strf, std::string_view tcomment, float tht, int ipar, const Pics& p, float keep_level = 0.0f);

}  // namespace xov
