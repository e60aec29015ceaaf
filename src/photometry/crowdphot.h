// Crowded-field photometry of a whole position list ("xovh", "apph",
// "appg" and the survey pipeline's photometry steps): for every object a
// ring sky, its neighbours masked, a fractional centre, a partial-pixel
// growth curve and an isolation aperture; then the isolation apertures of
// objects close to much brighter ones are cut back, the reference stars
// are chosen and every object classified, bright galaxies are measured a
// second time with larger apertures, and the .phm, .asm and (for "appg")
// .gpx files are written.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/photparm.h"
#include "common/store.h"
#include "objects/recenter.h"
#include "photometry/linemarks.h"
#include "photometry/photcaller.h"

namespace xov {

// Mode codes of the callers.
enum : int { kXovh = 0, kApph = 1, kAppg = 2 };

// The per-object tables of the last run, each sized to its list: object n
// (from 1) at [n - 1]; its growth curve rmag(k, n) at [(n - 1) 30 + k - 1]
// and its ring means sp(k, n), k = 0..30, at [(n - 1) 31 + k].  They live
// for the whole run of the program; the next run overwrites them.
struct CrowdTables {
    int nob = 0;
    std::vector<int> ids, iclp, icls, nnei, idbr;
    std::vector<float> pk, reali, realj, sky, zsig, delmag, exmag, skyerr, sumdel, rad;
    std::vector<float> rmag, sp;
    std::vector<int> nhalo;  // objects sent back for a new sky by the slope check
    int mh = 0;              // their count
    // 1: kept under its number without a measurement and left out of
    // everything after the measuring pass: measured at the centre of an
    // object before it in the list, or (inside the pipeline) standing on a
    // pixel of the chip that holds no data.
    std::vector<char> unmeasured;
    // 1: its apertures held pixels without a value, whose light the
    // photometry took from its own profile (the mark of its .phm line).
    std::vector<char> blank;
    // 1: a listed neighbour too close to part from it (its .phm line's
    // blend mark); its centring failed and it kept its place (the centre
    // mark).
    std::vector<char> blend, nocentre;
    LineMarks marks(std::size_t x) const { return {blank[x] != 0, blend[x] != 0, nocentre[x] != 0}; }
    void resize(int n);
    // Entry x (from 0) kept under its number without a measurement: no
    // magnitude, no profile, peak, S/N, isolation aperture or neighbours.
    void clear_measurement(std::size_t x);
    float mag(int k, int n) const { return rmag[static_cast<std::size_t>(n - 1) * 30 + static_cast<std::size_t>(k - 1)]; }
};
const CrowdTables& crowdtables();

// The largest nvpsf a run works with (classstage.h).
inline constexpr int kMaxNvpsf = 4;

// What a run is given.  The command fills it from the user's answers and
// settings; the survey pipeline from its records (list 1, its output name
// and comment, its diameter, no extended reference aperture, re-centring,
// nothing asked, the chip's level and sky, its reference-star file and the
// rule for pixels without data) and the settings it runs under.
struct CrowdSetup {
    int nfr = 1;                 // list (and frame) number
    std::string fnout = "n";     // the .phm name with its extension, before the section digit; "n": no file
    std::string comment;         // the run's comment ("c": the list's own)
    int iapmax = 41;             // largest object diameter
    int ipsfextend = 0;          // 1: stars of a typed list or file get the extrapolation aperture
    bool recentre = true;        // re-centre the list first
    // The re-centring's values when the caller gives them; else those of
    // the run's settings (recentre_setup(parm)).  Nothing is asked.
    std::optional<RecentreSetup> recentring;
    bool checked = false;        // the list has been checked and its length warned about
    int mask_frame = 0;          // a frame whose pixels mark where the picture holds no data, read by the
                                 // reference-star judge with the picture (the pipeline's mask; 0: none)
    PhotCaller caller;           // asked or not, lines, the given saturation level and back-up sky
    std::string reference_file;  // the reference-star file (or numbers) of a star set when nothing is asked
    // The rule of chips with pixels without data (the pipeline's): an
    // entry on such a pixel, or with a mask's bad pixels in its aperture,
    // is kept without a measurement (maskedentries.h) and held at its
    // place by the re-centring; an entry listed off the chip is written at
    // the chip's nearest pixel; the chip holds no blank pixel (the stages
    // filled them), so its rings need no mirror.
    bool pixels_without_data = false;
    // The astrometry file's switch as `iastrom` (below 0: no file), when
    // the caller gives one; else parm's `iastrom`.
    std::optional<int> astrom;
    // The settings the run works with (the sky weights, the centring, the
    // growth-curve stops, the classification's limits, the bright
    // galaxies' factor, ...): the user's for the commands, those the
    // pipeline runs under for the pipeline.  The run changes none of them.
    PhotParm parm;
};

// What a run would change of its settings for good, for a caller that
// keeps such changes (the commands write them into the user's settings,
// the pipeline keeps none).
struct CrowdChanges {
    // The run went as far as the measuring pass: nvpsf at most kMaxNvpsf.
    bool nvpsf_capped = false;
    // bgfac as lowered where the bright galaxies' widened diameter left
    // the aperture table no room for a ring (none: not lowered).
    std::optional<float> bgfac;
};

// Measures list s.nfr and writes its files, asking nothing before the
// classification stage (nor in it when s.caller asks nothing).  ipart:
// the mode code.  changes, when given, receives what the run would change
// of s.parm for good.  True when the photometry file was written.
bool crowdphot(CrowdSetup s, int ipart, const Pics& p, CrowdChanges* changes = nullptr);

// The command (crowdphot_cmd.cpp), with the user's settings, which keep
// what the run changes of them: nfra holds frame, and the diameter as argument 4 (argument
// 3 with the name "n"); strf the name, tcomment the comment, as typed
// (blank: asked).  Asks for what is missing, re-centres on request and,
// for "xovh", asks whether to go on.  first_diameter: the diameter offered
// before any is typed.  Always done.
bool xovdri(std::array<int, 4> nfra, std::string_view strf, std::string_view tcomment, int ipart, const Pics& p,
            int first_diameter = kFirstDiameter);

}  // namespace xov
