// Choosing reference stars (bright, isolated, unsaturated point sources)
// from a frame's position list: the candidate search by peak value and
// isolation (initref), the concentration test that measures every
// candidate with the partial-pixel engine and removes fuzzy ones pass
// after pass (psfc2), the replacement by objects marked by hand in the
// viewer (updateref, readcoo) and the final centring (fracpos).  "aref"
// and "arf" (autoref) run the four in turn, fill `refobj` and, for "aref",
// write the .ref file; the display utility and the pipeline call the
// stages themselves.
//
// Candidate lists belong to the caller: npsf(k) the object number in the
// frame's list, ipsf(k), jpsf(k) its integer position, element k at
// [k - 1]; the count travels separately and the vectors grow as needed.
#pragma once

#include <algorithm>

#include <string>
#include <vector>

#include "objects/centroidrules.h"
#include "common/photparm.h"
#include "common/store.h"
#include "photometry/photcaller.h"

namespace xov {

// Candidates the concentration test measures at most.
inline constexpr int kMaxPsfMeasured = 1000;

// Outcome of the stages that ask: done, or an end of input at their
// question, which makes "aref" abandon the command.
enum : int { kRefDone = 0, kRefEof = 1 };

// How the reference stars are looked for: the command asks what is
// missing (the lower limit, the .ref file's name, the diameter); a caller
// that asks nothing (the survey pipeline) gives them, with its chip's
// saturation level and sky, and has no per-candidate lines printed.  The
// settings are given too: the user's for the commands, those the pipeline
// runs under for the pipeline.
struct RefSearch {
    PhotCaller caller;
    PhotParm parm;                    // the candidates' isolation ior and the level adusat where the frame gives none
    std::string name;                 // the .ref file's name (".ref" appended) when nothing is asked
    float low_limit_fraction = 0.0f;  // the candidates' lower net limit as a fraction of the saturation level, when nothing is asked
};

// "aref" (mode 1: also the .ref file) and "arf" (mode 0) on frame nfr
// (0: asked), as s gives.  Always done.
// tested (where given) is set once the candidates reach the concentration
// test.
bool autoref(int nfr, const Pics& p, int mode, const RefSearch& s, bool* tested = nullptr);

// Candidate search over the list of frame nfr: itok 'm' starts a new list,
// 'a' adds to npsf(1..ipsf) what is not there yet; the count stays below
// maxmark.  The lower limit is asked unless s asks nothing.  kRefEof (list
// unchanged) at an end of input at the question.
int initref(int nfr, char itok, int& ipsf, std::vector<int>& npsf, int maxmark, const Pics& p, const RefSearch& s);

// Concentration test of the nob candidates: fuzzy ones are removed from
// all three lists, the others keep their order, and nob is lowered.
// iapmaxt: the largest aperture diameter (0: asked, or, when c asks
// nothing, c's aperture limit).  ipar 0 draws the C2 plot and asks what to
// delete; 1 deletes without asking.  kRefEof (lists unchanged) at an end
// of input at the diameter question.  parm: the settings the test is run
// with.
int psfc2(int nfr, std::vector<int>& ipsf, std::vector<int>& jpsf, std::vector<int>& npsf, int& nob, int iapmaxt, int ipar,
          const Pics& p, const PhotParm& parm, const PhotCaller& c = {});

// The settings the commands run the test with: nvpsf lowered to 4 and the
// print switch iprt cleared, as they then also keep them (autoref_cmd.h).
inline PhotParm concentration_parm(PhotParm parm) {
    parm.nvpsf = std::min(parm.nvpsf, 4);
    parm.iprt = 0;
    return parm;
}

// Whether the test marks a candidate with concentration index c2 for
// deletion under the threshold thr: below it, or above 50.
bool c2_fuzzy(float c2, float thr);

// The objects of list nfr marked in xovtemp<nfr>.COO replace the first
// entries of npsf (at most maxn); ipsf comes in as the current count and
// goes out as the number of marked objects found.
void updateref(int nfr, int& ipsf, std::vector<int>& npsf, int maxn);

// The name of the hand-mark file of frame nfr.
std::string cooname(int nfr);

// Reads at most nmax marks (I, J) of xovtemp<nfr>.COO; ncoo the number read.
// False, with its line, when there is no such file or it cannot be read.
bool readcoo(int nfr, int& ncoo, std::vector<int>& iitem, std::vector<int>& jjtem, int nmax);

// Centres the stars of `refobj` on frame nfr.  ipar 1 also writes their
// centres to a .pos file whose name and comment it asks.
void fracpos(int nfr, const Pics& p, int ipar, const CentroidRules& centring);

}  // namespace xov
