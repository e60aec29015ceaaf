// Choosing the reference stars of the photometry: among the measured
// objects of one sector, by hand or automatically, with their combined
// growth curve (refstar); or from typed object numbers or a reference-star
// file, each star keeping its own curve (inrefst).
#pragma once

#include <string>

#include "common/photparm.h"
#include "photometry/phottable.h"
#include "photometry/refcurves.h"
#include "photometry/refjudge.h"

namespace xov {

// What refstar gives when its question had no usable answer.
inline constexpr int kRefNoAnswer = 2;

// Up to 10 reference stars of one sector into out (curve, peak, aperture,
// stars): ipart 1 chooses automatically and asks nothing, any other value
// asks ("fix" sets ipart to 1).  Every star taken without being named (by
// the blank answer, adopted when the automatic choice gives up, or chosen
// automatically) is one the judge finds sound (refjudge.h), looked for
// among every measured object of the sector, not only the candidates
// listed: the blank answer takes the best, the automatic choice the
// brightest sound ones that pass the candidates' limits of the moment.
// The automatic choice also stays below autolim (a caller may keep a
// margin below the saturation level).  When no object is sound, a line
// says so and why, and none is taken; a star taken after brighter objects
// were passed over comes with one line per reason.  nrefmin the least an
// automatic choice should find; iexap is first lowered to at most nap - 1
// (the judge is told the same).  npsfsec: the sectors per axis.  Returns 1
// at an end of input at a question, kRefNoAnswer when the question had no
// usable answer three times in a row (the command ends: its caller writes
// nothing), else 0.
int refstar(RefCurve& out, const RefJudge& judge, int nap, int& ipart, float autolim, int nrefmin, int& iexap, const SectorBounds& b,
            int npsfsec);

// The same with a judge of the table alone (no pixels) at the saturation
// level satlev, with parm's diameter step ideld and S/N aperture ise.
int refstar(RefCurve& out, const PhotTable& t, const PhotParm& parm, int nap, int& ipart, float autolim, float satlev, int nrefmin, int& iexap,
            const SectorBounds& b, int npsfsec);

// Where a reference-star set comes from: asked (the commands), or, asking
// nothing, the file (or object numbers) named (the survey pipeline's
// .ref file of its own selection).
struct SetSource {
    bool ask = true;
    std::string file;
};

// The reference-star set from typed object numbers or a .ref file (from
// `from` when it asks nothing): stars with an
// isolation aperture below nap, with a peak and sky above sat (the frame's
// saturation level) or with S/N below 20 are left out; at most irefmax.
// A blank answer at the question takes the star refstar's blank answer
// takes for a single sector over the picture, alone, or none with a line
// saying so.  Read without asking (the pipeline's file, which holds the
// stars its own selection kept), each star is also judged as the blank answer judges
// (refjudge.h) and left out with a line when it is no sound star; with
// none left, the best sound star of the picture is taken alone.  nsec:
// the frame's section number; ipsfextend 1 gives every star the aperture
// iexap.  Returns 1 when the command must be abandoned, else 0;
// *input_ended (when given) then tells whether it was an end of input at
// the prompt.
int inrefst(RefSet& out, const RefJudge& judge, int nap, int npsfsec, int irefmax, int nsec, int ipsfextend, int iexap,
            const SectorBounds& picture, const SetSource& from = {}, bool* input_ended = nullptr);

// The same with a judge of the table alone at the saturation level sat,
// with parm's ideld and ise.
int inrefst(RefSet& out, const PhotTable& t, const PhotParm& parm, int nap, int npsfsec, float sat, int irefmax, int nsec, int ipsfextend,
            int iexap, const SectorBounds& picture, const SetSource& from = {}, bool* input_ended = nullptr);

}  // namespace xov
