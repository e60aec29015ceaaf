// The blind search for the shift and rotation (optionally with a scale)
// between two position lists ("ftra", "ftrs", "ftpa", "ftps"), kept in
// `transfmetrix`, and its application to a list ("tran"); the pipeline
// registers a reference filter's list onto the current image with it.
#pragma once

#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "common/store.h"
#include "objects/findsetup.h"

namespace xov {

// The best trial of the coarse search: the number of matches, the anchor
// (entry of list 2, from 0), the offset and angle, and the matched pairs
// (entry of list 2, entry of list 1, both from 0) in order of the list-2
// entry and then of the list-1 entry.  count 0: no trial.
struct CoarseMatch {
    int count = 0;
    int anchor = -1;
    double offi = 0.0, offj = 0.0, angle = 0.0;
    std::vector<std::pair<int, int>> pairs;
};

// Every object of list 2 as an anchor on every object of list 1 within
// 200 pixels, under 101 angles from -0.1 to 0.1 radian: the trial that
// brings most objects of list 2 within 5 pixels of an object of list 1
// (the first in that order among equals).
CoarseMatch coarse_search(std::span<const int> x1, std::span<const int> y1, std::span<const int> x2, std::span<const int> y2);

// The rotation search (ftrans1) and the search with scale (ftrans2) for
// the transform carrying list 2 (nobj2 positions) onto list 1: they fill
// `transfmetrix` and print their report.  The frame numbers are not used.
void ftrans1(int nfr1, int nfr2, int nobj1, std::span<const int> objx1, std::span<const int> objy1, int nobj2, std::span<const int> objx2,
             std::span<const int> objy2);
void ftrans2(int nfr1, int nfr2, int nobj1, std::span<const int> objx1, std::span<const int> objy1, int nobj2, std::span<const int> objx2,
             std::span<const int> objy2);

// The nob positions carried through the stored transform in place,
// rounded half away from zero.
void transfpos1(int nob, std::span<int> iii, std::span<int> jjj);

// The transform carrying list nfr_from's positions onto list nfr_to's
// objects, searched with rotation (with_scale false) or with scale too,
// both lists first held to what the search does in seconds (brightest
// first).  transfmetrix holds it where one was found.
void search_transform(int nfr_to, int nfr_from, bool with_scale, const Pics& p);

// The commands and the pipeline's fit below: transfit_cmd.cpp.
// "ftra" (ipart 1), "ftrs" (2): both frames' lists from the quick finder,
// then the rotation search (1) or the search with scale (2); "ftpa" (-1)
// and "ftps" (-2) search the lists as they are.  The transform found
// carries positions of frame nfr1 onto frame nfr2 (0s: asked).  Where no
// transform is found the quick finder's lists are given up: both lists are
// put back as they were, with a line.  Always done.
bool transfdri(int nfr1, int nfr2, const Pics& p, int ipart);

// "tran": the rotation-search transform applied to the list of frame nfr
// (0: asked).  Always done.
bool tposdri(int nfr, const Pics& p);

// The pipeline's registration: the reference filter's picture refilname
// read into frame 2, both frames searched quickly, the transform from
// frame 2's objects onto frame 1's found, and the reference filter's
// position file posfname read into list 1 and carried onto frame 1 by a
// transform that rests on at least minfit objects.  True when it was
// carried; false leaves the list as the file holds it.  The searches take
// the setup s, frame nfr's without the chip statistics s may give (they
// are the reference image's).
bool pfshiftfit(int nfr, std::string_view posfname, std::string_view refilname, const FindSetup& s, const Pics& p, int minfit = 0);

}  // namespace xov
