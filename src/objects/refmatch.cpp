#include "objects/refmatch.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "common/console.h"
#include "common/dirtable.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/header.h"
#include "common/inputs.h"
#include "common/outfiles.h"
#include "common/platform.h"
#include "common/refobj.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/transf.h"
#include "numeric/skyratio.h"
#include "objects/centroid.h"
#include "objects/liststore.h"
#include "picfile/wcsconv.h"

namespace xov {

namespace {

constexpr float kFailed = 999.0f;
constexpr float kDegree = 57.296f;       // degrees per radian
constexpr float kCentroidDiam = 5.0f;
constexpr int kCentroidSky = 55;
constexpr int kCentroidIter = 15;
constexpr float kNoMag = 99.0f;          // the centroid's mark of a start without signal
constexpr int kLogNameLen = 40;
constexpr int kSearchPasses = 3;         // searches through the transform of the stars found

}  // namespace

void MatchReport::line(const std::string& s) const {
    if (log != nullptr)
        *log << s << '\n';
    else
        outln(s);
}

void MatchReport::both(const std::string& s) const {
    if (log != nullptr) *log << s << '\n';
    outln(s);
}

void findpk(int num, int& ii, int& jj, const Pics& p, int nfr, int nsch, int& ipeak, int iadusat, const MatchReport& dev) {
    const int ni = pic.nii(nfr), nj = pic.njj(nfr);
    int mi = ii, mj = jj;
    int best = picture_value(nfr, ii, jj, p);
    // Only the part of the square on the picture is searched.
    for (int j = std::max(jj - nsch, 1); j <= std::min(jj + nsch, nj); ++j)
        for (int i = std::max(ii - nsch, 1); i <= std::min(ii + nsch, ni); ++i) {
            const int v = p.ix(i, j, nfr);
            if (v > best) {
                best = v;
                mi = i;
                mj = j;
            }
        }
    // A maximum on the square's border, or on the picture's edge where
    // the square is cut, may belong to a brighter pixel beyond.
    const bool border = std::abs(mi - ii) >= nsch || std::abs(mj - jj) >= nsch || mi <= 1 || mj <= 1 || mi >= ni || mj >= nj;
    if (border) {
        dev.both(".... old peak" + fmt::I(ii, 5) + fmt::I(jj, 5) + "  NEW peak found at border: " + fmt::I(mi, 5) + fmt::I(mj, 5) +
                 fmt::I(best, 7));
        ii = mi;
        jj = mj;
        ipeak = kPeakBorder;
        return;
    }
    dev.line(fmt::I(num, 3) + ".... old peak" + fmt::I(ii, 5) + fmt::I(jj, 5) + "  NEW peak found: " + fmt::I(mi, 5) + fmt::I(mj, 5) +
             fmt::I(best, 7));
    if (best > 1 && best < iadusat) {
        ii = mi;
        jj = mj;
        ipeak = kPeakUsable;
    } else {
        dev.line(" **peak saturated or below sky, not used");
        ipeak = best > 1 ? kPeakSaturated : kPeakUnusable;
    }
}

void simptrans(float xorig, float yorig, float& xnew, float& ynew, int ipar) {
    const float th = transf.deltath;
    xnew = xorig - yorig * th + transf.dxmean;
    ynew = yorig + xorig * th + (ipar == 0 ? transf.aadelxy + yorig * transf.bbdelxy : transf.dymean);
}

void avsigrej(std::span<const float> xx, float& ave, float& sig, int nptt, int& nrej, std::vector<int>& nmrej) {
    struct Value {
        float v;
        int at;
    };
    std::vector<Value> vals;
    const int n = std::clamp(nptt, 0, static_cast<int>(xx.size()));
    for (int k = 0; k < n; ++k) vals.push_back({xx[static_cast<std::size_t>(k)], k + 1});
    const int quarter = n / 4;
    nrej = 0;
    nmrej.clear();
    ave = 0.0f;
    sig = 0.0f;
    for (int pass = 1; pass <= 10; ++pass) {
        const std::size_t m = vals.size();
        if (m == 0) break;  // no values: sigma 0, the mean left at 0
        if (m == 1) {
            ave = vals.front().v;
            sig = 0.0f;
            break;
        }
        double s = 0.0;
        for (const Value& x : vals) s += x.v;
        const float mean = static_cast<float>(s / static_cast<double>(m));
        double ss = 0.0;
        for (const Value& x : vals) ss += (static_cast<double>(x.v) - mean) * (static_cast<double>(x.v) - mean);
        const float sd = static_cast<float>(std::max(std::sqrt(ss / static_cast<double>(m - 1)), std::sqrt(1.0e-9)));
        ave = mean;
        sig = sd;
        const float limit = (pass == 1 ? 2.0f : pass == 2 ? 2.5f : 3.0f) * sd;
        int removed = 0;
        for (std::size_t k = 0; k < vals.size(); ++k) {
            if (!(std::fabs(vals[k].v - mean) > limit)) continue;
            ++nrej;
            if (nrej > quarter) {
                outln("  ** more than 1/4 rejected **  rejection algorithm stopped ");
                outln("  ** aver/sig prob not correct ** ");
                break;
            }
            nmrej.push_back(vals[k].at);
            vals.erase(vals.begin() + static_cast<std::ptrdiff_t>(k));
            ++removed;
            // The value that moved into this place waits for the next pass.
        }
        if (removed == 0) break;
    }
    if (nrej != static_cast<int>(nmrej.size())) outln(" **** rejection cts inconsistent");
}

namespace {

// The log of "smap": the picture's file name, the chip number and ".mat".
std::string log_name(int nfr, int chip) {
    const int nf = pic.nf(nfr);
    const std::string base = nf >= 1 && nf <= kDirSlots ? std::string(trimr(dir.nfilen(nf))) : std::string();
    std::string name = (base.empty() ? std::string("xovmatch") : base) + fmt::ffint(chip) + ".mat";
    if (name.size() > static_cast<std::size_t>(kLogNameLen)) name.resize(kLogNameLen);
    return name;
}

// The start shift asked (blank: 0, 0); "auto" and other answers that are
// not two integers turn to the world co-ordinates.  False at an end of
// input.
bool ask_start(int& is, int& js) {
    for (;;) {
        outln("  Enter initial rough x/y shifts (to add to fiducial co-ords) [0,0]");
        out(" enter auto for wcs determinted initital shifts: ");
        int a = is, b = js;
        const int st = read2i(a, b);
        if (st == kReadEof) return false;
        if (st == kReadDone) {
            is = a;
            js = b;
            return true;
        }
        if (wcspar.iwcs == 1) {
            outln("  using wcs solution for initial shifts");
            // The reference's world co-ordinates are known only inside
            // the pipeline: the start shift stays as it was.
            outln("  ** using buffer frames not implemented yet *");
            return true;
        }
        outln(" ** no wcs solution for auto initial shifts");
    }
}

struct Star {
    bool found = false;
    float x = 0.0f, y = 0.0f;  // centre found
    int pi = 0, pj = 0;        // position predicted
    bool border = false;       // the brightest pixel lay on the border of its box
    bool saturated = false;    // the peak is saturated in this frame
};

// Stars 1..n looked for about their predicted positions (newi, newj of
// `refobj`, moved to the peaks found): found, centred and checked against
// the sky.  nsat counts the stars whose peak is saturated in frame nfr.
void search_stars(int nfr, int isbox, int iadusat, const CentroidRules& centring, int n, std::vector<Star>& st, int& nsat, const Pics& p,
                  const MatchReport& dev) {
    const int ni = pic.nii(nfr), nj = pic.njj(nfr);
    // Stars whose peak is saturated in this frame (a reference chosen on a
    // fainter filter) say nothing of the match: not counted as missed.
    nsat = 0;
    for (int k = 1; k <= n; ++k) {
        int& ii = refobj.newi(k);
        int& jj = refobj.newj(k);
        Star& s = st[static_cast<std::size_t>(k)];
        s = Star{};
        s.pi = ii;
        s.pj = jj;
        if (ii < 1 || ii > ni || jj < 1 || jj > nj) {
            dev.line("  *** obj at " + fmt::I(ii, 6) + fmt::I(jj, 6) + " out of bound, not used");
            continue;
        }
        int ipeak = 0;
        findpk(k, ii, jj, p, nfr, isbox, ipeak, iadusat, dev);
        if (ipeak == kPeakSaturated) ++nsat;
        s.border = ipeak == kPeakBorder;
        s.saturated = ipeak == kPeakSaturated;
        if (ipeak != kPeakUsable) continue;
        float x = 0.0f, y = 0.0f, mag = 0.0f, sky = 0.0f, skysig = 0.0f;
        const int si[1] = {ii}, sj[1] = {jj};
        pcentr(apert, centring, nfr, 0, p, std::span<float>(&x, 1), std::span<float>(&y, 1), std::span<float>(&mag, 1), sky, si, sj, 1, kCentroidDiam,
               kCentroidSky, 1, kCentroidIter, &skysig);
        // No signal: no centre to take.
        if (mag >= kNoMag) continue;
        dev.line(" ........ref:" + fmt::F(refobj.refx(k), 9, 3) + fmt::F(refobj.refy(k), 9, 3) + "  new: " + fmt::F(x, 9, 3) + fmt::F(y, 9, 3));
        const int peak = p.ix(ii, jj, nfr);
        // The peak must stand above the sky as 1.5 times a sky of
        // kRatioSky does, in units of this sky's noise.
        if (peak < nint(sky + 0.5f * ratio_level(skysig))) {
            dev.line(" +++ peak value" + fmt::I(peak, 7) + " too low compared to sky" + fmt::F(sky, 7, 1) + " **rejected**");
            continue;
        }
        s.found = true;
        s.x = x;
        s.y = y;
    }
}

// The rotation and shifts of the found stars into `transf` (the shifts
// 999 with fewer than two stars), reported; the number of stars used.
int measure_transform(int n, const std::vector<Star>& st, const MatchReport& dev) {
    // The rotation from the directions between pairs of found stars.
    std::vector<float> angles;
    for (int i = 1; i <= n; ++i) {
        if (!st[static_cast<std::size_t>(i)].found) continue;
        for (int j = 1; j < i; ++j) {
            if (!st[static_cast<std::size_t>(j)].found) continue;
            const float dx = refobj.refx(i) - refobj.refx(j), dy = refobj.refy(i) - refobj.refy(j);
            const float r = std::sqrt(dx * dx + dy * dy);
            if (!(r > 0.0f)) continue;  // one position twice: no direction
            const float t1 = std::acos(std::clamp(dx / r, -1.0f, 1.0f));
            const float t2 = std::acos(std::clamp((st[static_cast<std::size_t>(i)].x - st[static_cast<std::size_t>(j)].x) / r, -1.0f, 1.0f));
            angles.push_back(t2 - t1);
        }
    }
    float amean = 0.0f, asig = 0.0f;
    int arej = 0;
    std::vector<int> where;
    avsigrej(angles, amean, asig, static_cast<int>(angles.size()), arej, where);
    dev.line(" averging: # of theta:" + fmt::I(static_cast<int>(angles.size()), 6) + ", rejected:" + fmt::I(arej, 3) + " mean:" +
             fmt::F(amean * kDegree, 7, 3) + "  sig:" + fmt::F(asig * kDegree, 7, 4));
    float theta = 0.0f;
    if (std::fabs(amean) > 2.0f * asig)
        theta = amean;
    else
        dev.line("  ... rotation too small rel to sigma, Set to 0.0");
    transf.deltath = theta;

    // The shifts of the found stars, with the rotation taken out.
    std::vector<float> dxs, dys;
    for (int k = 1; k <= n; ++k) {
        const Star& s = st[static_cast<std::size_t>(k)];
        if (!s.found) continue;
        dxs.push_back(s.x - refobj.refx(k) + refobj.refy(k) * theta);
        dys.push_back(s.y - refobj.refy(k) - refobj.refx(k) * theta);
        dev.line(" ref obj#" + fmt::I(k, 3) + " delx " + fmt::F(dxs.back(), 8, 3) + "  dely " + fmt::F(dys.back(), 8, 3) +
                 fmt::I(static_cast<int>(dxs.size()), 5));
    }
    const int nused = static_cast<int>(dxs.size());
    transf.nstars = nused;
    transf.matched = true;
    float sx = kFailed, sy = kFailed;
    int rx = 0, ry = 0;
    transf.dxmean = transf.dymean = kFailed;
    if (nused >= 2) {
        avsigrej(dxs, transf.dxmean, sx, nused, rx, where);
        avsigrej(dys, transf.dymean, sy, nused, ry, where);
    } else {
        outln("  **** no good object to compute x shift");
        outln("  **** no good object to compute y shift");
    }
    dev.line(" # of delta x:" + fmt::I(nused, 4) + ", rejected:" + fmt::I(rx, 3) + " mean:" + fmt::F(transf.dxmean, 8, 3) + "  sig:" +
             fmt::F(sx, 8, 4));
    dev.line(" # of delta y:" + fmt::I(nused, 4) + ", rejected:" + fmt::I(ry, 3) + " mean:" + fmt::F(transf.dymean, 8, 3) + "  sig" +
             fmt::F(sy, 8, 4));
    transf.istretch = 0;
    transf.bbdelxy = 0.0f;
    transf.aadelxy = transf.dymean;
    // No fit is made: its uncertainties, chi^2 and q show as 0.
    dev.line(" Fit to dy: Dy=" + fmt::F(transf.aadelxy, 7, 3) + "+/-" + fmt::F(0.0f, 6, 3) + " dy/y:" + fmt::F(transf.bbdelxy, 8, 6) + "+/-" +
             fmt::F(0.0f, 8, 6) + "  chi^2,q" + fmt::F(0.0f, 10, 4) + fmt::F(0.0f, 6, 3));
    dev.line("  ... Verification: ");
    dev.both(" ... shift (" + fmt::F(transf.dxmean, 8, 3) + fmt::F(transf.dymean, 8, 3) + ") and rotate (" + fmt::F(theta * kDegree, 7, 4) +
             ") only.. ");
    return nused;
}

// The stars not found that the transform in `transf` places where they
// were not looked for: at least 2 pixels (more than the rounding of the
// start shift) from their first prediction, and outside the square of
// half-size isbox searched about it or, for a star whose brightest pixel
// lay on the border of that square (its light reaching in from beyond),
// anywhere.  A start shift right only near a turn's centre leaves the
// stars far from it beyond their boxes, where the transform of the stars
// found predicts them.  at receives every star's position through the
// transform.
int predict_again(int n, int isbox, const std::vector<Star>& st, int ipar, std::vector<std::pair<int, int>>& at) {
    int nmoved = 0;
    at.assign(static_cast<std::size_t>(n) + 1, {0, 0});
    for (int k = 1; k <= n; ++k) {
        float cx = 0.0f, cy = 0.0f;
        simptrans(refobj.refx(k), refobj.refy(k), cx, cy, ipar);
        auto& a = at[static_cast<std::size_t>(k)];
        a = {nintf(cx), nintf(cy)};
        const Star& s = st[static_cast<std::size_t>(k)];
        if (s.found || s.saturated) continue;
        const long long di = std::llabs(static_cast<long long>(a.first) - s.pi), dj = std::llabs(static_cast<long long>(a.second) - s.pj);
        if (std::max(di, dj) >= 2 && (s.border || di >= isbox || dj >= isbox)) ++nmoved;
    }
    return nmoved;
}

}  // namespace

bool simposmat(int nfr, int isbox, int& iret, int ipar, int ipipe, const MatchSetup& ms, const Pics& p) {
    const int iadusat = nint(ms.adusat);
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    int is = 0, js = 0;
    if (ms.start_given) {
        is = ms.is;
        js = ms.js;
    } else if (!ask_start(is, js)) {
        return true;
    }
    OutFile logf;
    std::string logname;
    MatchReport dev;
    if (ipipe == 1) {
        logname = log_name(nfr, ms.chip);
        // A log that cannot be made: the report goes to the terminal.
        if (opennew(logf, kOpennewMoveAside, kLogNameLen, logname) == 0) dev.log = &logf;
    }

    const int n = std::clamp(refobj.nobref, 0, kMaxRefStars);
    std::vector<Star> st(static_cast<std::size_t>(n) + 1);
    for (int k = 1; k <= n; ++k) {
        refobj.newi(k) = nint(refobj.refx(k)) + is;
        refobj.newj(k) = nint(refobj.refy(k)) + js;
    }
    int nsat = 0;
    search_stars(nfr, isbox, iadusat, ms.centring, n, st, nsat, p, dev);
    int nused = measure_transform(n, st, dev);
    // Stars not found where the stars found give a transform that puts
    // them elsewhere: all are looked for again where that transform
    // predicts them, and the match is judged on that search.  A turn the
    // first search could not measure (most stars beyond their boxes, the
    // start shift right only near the turn's centre) is measured by the
    // next, whose transform may put the stars still missed elsewhere
    // again: the search follows it a few times.  A match that found its
    // stars is left as it is.
    for (int pass = 0; pass < kSearchPasses && nused >= 2; ++pass) {
        std::vector<std::pair<int, int>> at;
        const int nmoved = predict_again(n, isbox, st, ipar, at);
        if (nmoved == 0) break;
        dev.both("  ... " + fmt::I(nmoved, 3) + " ref objs missed where this transform puts them; searching again through it");
        for (int k = 1; k <= n; ++k) {
            refobj.newi(k) = at[static_cast<std::size_t>(k)].first;
            refobj.newj(k) = at[static_cast<std::size_t>(k)].second;
        }
        search_stars(nfr, isbox, iadusat, ms.centring, n, st, nsat, p, dev);
        nused = measure_transform(n, st, dev);
    }

    // Every star carried through the transform and compared with what was
    // found.
    int score = 0;
    for (int k = 1; k <= n; ++k) {
        const Star& s = st[static_cast<std::size_t>(k)];
        float cx = 0.0f, cy = 0.0f;
        simptrans(refobj.refx(k), refobj.refy(k), cx, cy, ipar);
        const int ci = nintf(cx), cj = nintf(cy);
        dev.line("#" + fmt::I(k, 3) + " ref:" + fmt::I(nint(refobj.refx(k)), 5) + fmt::I(nint(refobj.refy(k)), 5) + "  computed:" + fmt::I(ci, 5) +
                 fmt::I(cj, 5) + "  actual:" + fmt::I(refobj.newi(k), 5) + fmt::I(refobj.newj(k), 5) + (s.found ? "" : " **bad obj, not used "));
        if (!s.found) continue;
        const long long di = std::llabs(static_cast<long long>(ci) - nintf(s.x)), dj = std::llabs(static_cast<long long>(cj) - nintf(s.y));
        if (di > 2)
            score += static_cast<int>(std::min<long long>(di, 1'000'000));
        else if (dj > 2)
            score += static_cast<int>(std::min<long long>(dj, 1'000'000));
        else if (di == 2 || dj == 2)
            score += 1;
    }
    const int limit = std::max(nint(0.3 * nused), 5);
    int outcome = kMatchGood;
    dev.line("  Transformation validation score:" + fmt::I(score, 4));
    dev.line("   For " + fmt::I(nused, 3) + " ref objs, a score of <" + fmt::I(limit, 3) + " is acceptable.");
    if (nused < 2) {
        dev.line(ff("  **** no matching objects, failed ***", n));
        outcome = kMatchFailed;
    }
    if (score >= limit) {
        if (score < nint(1.333 * limit)) {
            dev.line("  +++ warning, match scores indicate possible poor transform +++");
        } else if (score < 3 * limit) {
            dev.line(" +++ shift may be incorrect, photometry should be checked");
            outcome = std::min<int>(outcome, kMatchCheck);
        } else {
            dev.line("  **** shift correction faulty, photometry not done, skipping to next image");
            outcome = kMatchFailed;
        }
    }
    const int ncount = n - nsat;
    transf.nref = ncount;
    if (nsat > 0)
        dev.line("  " + fmt::I(nsat, 3) + " of " + fmt::I(n, 3) + " ref objs saturated in this frame, not counted");
    if (ncount > 0) {
        const float frac = static_cast<float>(nused) / static_cast<float>(ncount);
        if (frac <= 0.85f) {
            dev.line("  " + fmt::I(ncount - nused, 3) + " out of " + fmt::I(ncount, 3) + " rejected");
            if (frac <= 0.6f) {
                dev.line("  **** more than 40% rejected, match failed ****");
                outcome = kMatchFailed;
            } else {
                dev.line("  ++++ between 15% to 40%  rejected, check match ++++");
                // A worse verdict of the score stands.
                outcome = std::min<int>(outcome, kMatchCheck);
            }
        }
    }
    iret = outcome;
    if (dev.log != nullptr) {
        // A log that failed is gone: nothing to rename.
        if (!logf.close()) return true;
        if (outcome == kMatchFailed) file_rename(logname, logname + ".FAILED");
        if (outcome == kMatchCheck) file_rename(logname, logname + ".CHECK");
    }
    return true;
}

}  // namespace xov
