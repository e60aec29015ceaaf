// The finding commands "find", "fins", "afin", "afim", "sfin", "satf",
// "qfin", "qfnd" and "cfin": the finder (objects/finder.h) run with the
// user's settings, asking what is missing.
#pragma once

#include <string_view>

#include "common/store.h"
#include "objects/findsetup.h"

namespace xov {

// The settings of the search as the user has set them ("set"), with the
// answers last given to the finding dialogue (the threshold fraction and
// the ring search's check); the rest as a fresh dialogue starts.
FindSetup user_find_setup();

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
