// Object finding: one run fills a frame's position list with the objects
// one of the detection engines finds (or the connected areas), then
// consolidates saturated stars, merges close detections, removes ghost
// images and writes the .pos file, with the values of its setup
// (find_objects).  The commands "find", "fins", "afin", "afim", "sfin",
// "satf", "qfin", "qfnd" and "cfin" run it asking what is missing
// (finder_cmd.cpp); the pipeline and the transform search run it
// with their values given.
#pragma once

#include <functional>
#include <string>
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

// The questions of a run that asks (the finding commands,
// finder_cmd.cpp), each put to the user at its step of the run with
// the run's setup to fill: before_sky once the list's limits are settled
// (the name, the comment, the threshold, the mask or map frame), before
// the sky is measured; before_search once the sky and the threshold are
// measured (the ring search's check); before_finish once the list is
// cleaned up (the ghost images), before they are removed and the file is
// written.  A question that gives false ends the run there, the list as
// it was.  A run without questions asks nothing.
struct FindQuestions {
    std::function<bool(FindSetup&)> before_sky, before_search;
    std::function<void(FindSetup&)> before_finish;
};

// One run on frame nfr in mode ipar with the setup s (the pipeline, the
// transform search, the commands with their answers).  The file is s.file
// when given, else s.name with ".pos", and the comment s.comment (none
// written when s.save is false or in the quick modes 7 and 8, which keep
// the list only).  The list is replaced only once the engine has searched.
// Always done.
bool find_objects(int nfr, int ipar, const FindSetup& s, const Pics& p, const FindQuestions& ask = {});

// Whether mode ipar searches against a sky ring (and so has the ring
// search's smoothed check).
bool find_ring_mode(int ipar);

// The file of a name: its first 24 characters up to the first blank,
// with ".pos" (pos_file_name); given_pos_name also prints the name's line
// (and one when the name was cut).
std::string pos_file_name(std::string_view name);
std::string given_pos_name(std::string_view name);

// The threshold offered, as a fraction of the sky, on frame nfr: three sky
// sigmas (sigma / sky each) measured with the setup's sky rules.
float offered_fraction(int nfr, const FindSetup& s, const Pics& p);

}  // namespace xov
