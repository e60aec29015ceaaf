// Merging of close detections: objects of a list lying within the merging
// radius of each other are grouped and each group becomes one object at
// its centroid (the finder's clean-up and "merp").
#pragma once

#include <span>

#include "common/store.h"
#include "objects/centroidrules.h"

namespace xov {

// Merges the list held in ii, jj and codes (entry k of the list at index
// k - 1, entries 1..nob) on frame nfr, nj the frame's picture height; nob
// receives the new count.  Groups are formed from pairs within `imerad`
// (1..3) in I and J, looked for within a window of list entries; each group
// is centred (`pcentr`, aperture `napcen`, at most `itercen` iterations,
// with the rules `centring`)
// and takes the place and the code of its first member.  The list is
// left sorted by J.  talk false (the pipeline's silent mode) leaves the
// pair and group lines out.
struct MergeSetup {
    int imerad = 0;
    int napcen = 5;
    int itercen = 15;
    CentroidRules centring{};
};
void mergeobj(int nfr, const Pics& p, int nj, std::span<int> ii, std::span<int> jj, std::span<int> codes, int& nob, const MergeSetup& m,
              bool talk = true);

}  // namespace xov
