// Re-centring of a position list on the pixels that hold the objects'
// light centres (the photometry drivers, the pipeline and "acen", whose
// handler is in recenter_cmd.cpp), and the same iteration for one
// object measured by the caller (rcentr).
#pragma once

#include <functional>

#include "common/store.h"
#include "objects/centroidrules.h"

namespace xov {

// The values of a re-centring: the centroid diameter, the largest
// accepted shift (above 3: 3, with a line), quiet (no object lines), the
// saturation level (0.4 of it is the brightness above which a start may
// lie 3 pixels out), the centroid's iterations at most and its rules.
struct RecentreSetup {
    float cdiam = 0.0f;
    int ishmax = 1;
    bool quiet = false;
    float adusat = 0.0f;
    int itercen = 15;
    CentroidRules centring{};
};

// The re-centring's values from settings: the centroid diameter napcen,
// adusat, itercen and the centring rules; the largest shift 1, not quiet.
inline RecentreSetup recentre_setup(const PhotParm& parm) {
    RecentreSetup s;
    s.cdiam = static_cast<float>(parm.napcen);
    s.adusat = parm.adusat;
    s.itercen = parm.itercen;
    s.centring = centroid_rules(parm);
    return s;
}

// The questions of a re-centring that asks (the commands): the centroid
// diameter, after the list's comment line, and the largest shift, after
// the first pass; each false at an end of input, which ends the run.  A
// question not given takes the setup's value.
struct RecentreQuestions {
    std::function<bool(float& cdiam)> diameter;
    std::function<bool(int& ishmax)> shift;
};

// List nfr, which is also the frame measured, re-centred with the values
// of s and the answers of ask.  ipar 1 ("acen") lists its work, objects
// moved onto the pixel of another leaving it; ipar 0 re-centres in place
// for the photometry and keeps every entry under its number, with a last
// line.  True when the list was re-centred; false when the list or its
// frame was refused or a question ended the run.
bool recentre_list(int nfr, int ipar, const RecentreSetup& s, const RecentreQuestions& ask, const Pics& p);

// List nfr (a frame number) re-centred in place as recentre_list's ipar 0
// does, with the values of s; nothing is asked.  Always done.
bool recentre(int nfr, const RecentreSetup& s, const Pics& p);

// One object numbered i at the listed position (i0, j0), whose centroid
// (reali, realj) and magnitude rmag the caller measured with the centroid
// diameter set in the aperture tables: (i0, j0) receive the accepted
// position and id gains 4 when it changes; s gives the saturation level,
// the iterations and the centroid's rules.  ipar 1 prints the progress.
void rcentr(int i, int& i0, int& j0, float reali, float realj, float rmag, int& id, int ipar, int nfr, const RecentreSetup& s, const Pics& p);

}  // namespace xov
