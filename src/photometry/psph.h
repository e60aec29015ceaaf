// Sinc-shifted stellar photometry ("psph"): the crowded-field photometry
// of a position list, except that an object whose peak reaches a
// threshold is copied with its neighbourhood into frame 2, shifted by sinc
// interpolation until its centre sits on a pixel centre, and measured
// there in whole-pixel apertures.  The reference stars and classes follow
// (without questions after the reference stars), and the .phm file tags
// the objects measured on the shifted copy.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "common/photparm.h"
#include "common/store.h"
#include "photometry/crowdphot.h"

namespace xov {

// The frame that holds the interim copy and its backup block.
inline constexpr int kInterimFrame = 2;

// The net peak from which an object takes the sinc path: cplx per cent of
// the room between the saturation level adusat (the frame's: its SATURATE
// card where it has one, photsat.h) and a working level below
// the backup sky bsky.  That level was half the backup sky (500 on a sky
// of 1000), which moved the limit with the sky's level (at 30,000 stars of
// S/N 11 took the sinc path, and the copy's centring wandered off them);
// it is the frame's read with its sky at kRatioSky (numeric/skyratio.h):
// half of kRatioSky below the sky, so that the same pixels and saturation
// level shifted by a constant give the same limit, and a sky of 1000 the
// limit it always had.
float sinc_peak_limit(float cplx, float adusat, float bsky);

// The per-object tables of the last "psph" (rad: 1 for an object measured
// on the shifted copy, else 0).
const CrowdTables& psphtables();

// The interim picture in frame kInterimFrame: its size nii x njj (its
// backup block beyond it, at (nii, njj)), its centre pixel (ipsff, jpsff),
// and the sky diameter irobj of the first centre of the sinc centring.
struct PsphInterim {
    int nii = 0, njj = 0, ipsff = 0, jpsff = 0, irobj = 0;
};

// What the command has settled before the measurement: the frame nfr of
// the list (its objects centred as asked), the largest object diameter and
// the sky diameter of the series (sky_diameter of diamrange.h), the
// interim picture (already sized in frame 2), the .phm file's name
// ("n": none written, nor the reference stars' file of the classes) and
// comment ("c": the list's own), and the mode code of the classes.
struct PsphJob {
    int nfr = 0;
    int iapmax = 0, iap2 = 0;
    PsphInterim w;
    std::string phmfile = "n";
    std::string comment;
    int mode = 0;
};

// The measurement of "psph" with the settings parm (the sinc filter's
// among them, which must build a kernel): the aperture series, the
// back-up sky, the pass over the list with its sinc path for objects
// whose peak reaches sinc_peak_limit, the check for objects next to much
// brighter ones, the reference stars and classes, and the .phm file.
void psph_run(const PsphJob& job, const Pics& p, const PhotParm& parm);

// The command (psph_cmd.cpp): nfr holds the frame and the diameter as
// argument 4 (argument 3 with the name "n"); strf the name, tcomment the
// comment, as typed (blank: asked); ipart the mode code; first_diameter
// the diameter offered before any is typed.  The settings' nvpsf is
// lowered to 4 for good.  Always done.
bool sapdri(std::array<int, 4> nfr, std::string_view strf, std::string_view tcomment, int ipart, const Pics& p,
            int first_diameter = kFirstDiameter);

}  // namespace xov
