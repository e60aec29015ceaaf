// Matching of the reference stars `refobj` in another frame ("smat",
// "smap" and the survey pipeline): each star is looked for near its
// reference position plus a rough start shift, centred, and the shift and
// small rotation between the frames go to `transf`, checked star by star.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "common/store.h"
#include "objects/centroidrules.h"

namespace xov {

// Outcomes of a match.
enum : int { kMatchGood = 1, kMatchCheck = 0, kMatchFailed = -1 };

// Where the report lines of a match go: the log file when one is open,
// else the terminal.
struct MatchReport {
    std::ostream* log = nullptr;
    void line(const std::string& s) const;
    // To the report and, in log mode, also to the terminal.
    void both(const std::string& s) const;
};

// The values of a match: the start shift given (the pipeline's) or
// asked, the chip number that names the log, the saturation level and
// the rules of the stars' centring.
struct MatchSetup {
    bool start_given = false;
    int is = 0, js = 0;
    int chip = 0;
    float adusat = 0.0f;
    CentroidRules centring{};
};

// "smat" (ipipe 0, report on the terminal) and "smap" (ipipe 1, report in
// the log named after the frame's picture and the chip ms.chip): reference
// stars matched in frame nfr (0: asked) with search half-size isbox.  iret
// receives kMatchGood, kMatchCheck or kMatchFailed.  ipar 1 measures the
// rotation.  The start shift is ms.is, ms.js where given, else asked.  When the stars found give a transform that
// places stars not found at least 2 pixels from where they were looked
// for, and outside their search box (or anywhere, for a star whose
// brightest pixel lay on the box's border), every star is looked for
// again where that transform puts it and the match is judged on that
// second search.  The share of stars found, which fails the match at 0.6
// or less, leaves out the stars whose peak is saturated in frame nfr.
// Always done; iret stays as it was when the command was abandoned at a
// question.
bool simposmat(int nfr, int isbox, int& iret, int ipar, int ipipe, const MatchSetup& ms, const Pics& p);

// What the peak search found for a star: a usable peak, none (at 1 or
// below), a saturated one, or one on the border of the square (not
// usable: the star may lie beyond it).
enum : int { kPeakUnusable = 0, kPeakUsable = 1, kPeakSaturated = 2, kPeakBorder = 3 };

// The brightest pixel of frame nfr in the square of half-size nsch around
// (ii, jj) (star number num), pixels off the picture skipped: inside the
// square and off the picture's edge it is usable (ipeak kPeakUsable) when
// above 1 and below iadusat, and the star moves there, saturated (ipeak
// kPeakSaturated) at iadusat or above; on the border it moves there and
// is not usable (ipeak kPeakBorder).
void findpk(int num, int& ii, int& jj, const Pics& p, int nfr, int nsch, int& ipeak, int iadusat, const MatchReport& dev);

// A position carried through `transf` (ipar 0 takes the J term from
// aadelxy and bbdelxy).
void simptrans(float xorig, float yorig, float& xnew, float& ynew, int ipar);

// Mean ave and sample sigma sig of xx(1..nptt) with iterative rejection
// beyond 2, 2.5 and then 3 sigma, at most a quarter of the values: nrej
// the rejections counted, nmrej their places (from 1) in xx.
void avsigrej(std::span<const float> xx, float& ave, float& sig, int nptt, int& nrej, std::vector<int>& nmrej);

}  // namespace xov
