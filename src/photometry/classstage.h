// The classification stage of the crowded-field photometry: after every
// object of a list has been measured, the reference stars are chosen (per
// PSF sector, or one set for the whole picture from typed numbers or a .ref
// file), the FWHM is estimated, the peak zero point fixed, and every object
// gets a reference growth curve for its position, its extrapolated
// magnitude and its star/galaxy classes.  The C2 plot follows, and for
// "xovh" a dialogue that may change the reference stars or the class
// limits and classify again.
//
// The parameters come from the settings the run is given (npsfsec, nvpsf,
// irefmin, isdap, rrefmax, raduclas, clpc, clsc, sseqmag, bgmag, ideld,
// ise), the first diameter from apert (iapmin), the plot devices from
// plotdev; the saturation level is the frame's (photsat.h, with the
// settings' adusat) unless the caller gives one.
#pragma once

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "common/photparm.h"
#include "common/store.h"
#include "photometry/photcaller.h"
#include "photometry/phmfile.h"

namespace xov {

// The driver's per-object tables, each sized to the list: object n (from 1)
// at [n - 1]; its growth curve rmag(k, n) at [(n - 1) 30 + k - 1] and its
// ring means sp(k, n), k = 0..30, at [(n - 1) 31 + k].
inline constexpr int kProfileValues = 31;
struct ClassTables {
    int nob = 0;
    std::span<const float> rmag, sp;
    std::span<const float> pk, sky, skyerr;  // net peak, sky level, S/N of the error aperture
    std::span<const int> ii, ij;             // list position
    std::span<float> reali, realj;           // centre (an object outside the picture gets its list position)
    std::span<int> ids;                      // isolation aperture (0 for an object outside the picture)
    // Written by the stage.
    std::span<float> exmag, delmag, sumdel;
    std::span<int> iclp, icls;
    std::span<const float> zsig;             // the sky's noise per pixel
    // 1: an object kept without a measurement (measured at the centre of
    // one before it, or on a pixel without data): unclassified, at its
    // centre (empty: none).
    std::span<const char> unmeasured;
};

// What the run hands over.
struct ClassRun {
    int ni = 0, nj = 0;       // picture size
    int nap = 0;              // apertures of the series
    int iexap1 = 0;           // extrapolation aperture of the file header, min(iexap, nap)
    int ipsfextend = 0;       // 1: stars of a typed list or file get the aperture iexap1
    int nsct = 0;             // section number of the frame
    std::string_view name;    // output file name: the plot's title and file
    int nfr = 0;              // the frame: its saturation level (photsat.h)
    const Pics* pics = nullptr;  // the store holding it: its pixels judged for the reference stars (none: not judged)
    int mask_frame = 0;          // the pipeline's mask frame the judge reads with them (0: none)
    // How the caller runs the stage: with nothing asked the reference
    // stars are chosen automatically (a star set read from
    // reference_file), the plot goes to the hard-copy device and no
    // dialogue follows; without lines the objects' lines are not printed.
    PhotCaller caller{};
    std::string_view reference_file{};
    PhotParm parm{};  // the settings of the run
};

// What the sinc-shifted photometry ("psph") changes.
struct ClassOptions {
    int irefmax = 3000;             // stars of a reference set at most
    bool classify_outside = false;  // objects outside the picture are classified with the others
    bool sinc_lines = false;        // every object's "#" line, in the sinc layout; no "coming out" line
    bool plot_only = false;         // the C2 plot always on the hard-copy device; no question, no dialogue
    static ClassOptions sinc() { return {300, true, true, true}; }
};

struct ClassOutcome {
    std::array<float, 3> clsct{};    // working class limits clsct(1..3)
    float fwhm = 0.0f;               // FWHM of the header (0 without reference stars)
    float aa = 0.0f;                 // peak zero point
    std::vector<int> refs;           // the header's reference stars in the order shown
    std::vector<PhmSector> sectors;  // with more than one sector per axis: each sector's FWHM and stars
    int ibright = 0;                 // 1: an object brighter than bgmag is a galaxy
    bool end = false;                // the command must end without writing a file
};

// Runs the stage over the tables.  ipart is the mode code (0 "xovh",
// 1 "apph", 2 "appg"): "fix" in the last sector's reference-star dialogue
// turns it into 1, and that code governs the plot question.
ClassOutcome classstage(const ClassTables& t, const ClassRun& run, int& ipart, const ClassOptions& opt = {});

}  // namespace xov
