// The survey pipeline's records: its settings `pipeparm`, the per-filter
// tables `filinfo` and `fwcspar`, the control file's filter order
// `hdrfoder`, the shifts between filters `matchinfo`, the per-chip
// statistics `imagestats`, the saturated stars `satstars` and the
// ghost-image data `bsmaskdata`.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "common/arrays.h"

namespace xov {

struct pipeparm_t {
    pipeparm_t();
    int itqspipe = 0;      // 1 while a pipeline command runs
    int irplim = 0;        // lower limit of "rple" inside the pipeline
    int irprep = 0;        // replacement value of "rple" inside the pipeline
    int iwcssh = 0;        // 1: first shift between filters from the world coordinates
    int iinitpipe = 0;     // initial I shift for automatic matching
    int jinitpipe = 0;     // initial J shift for automatic matching
    int iaprefpipe = 0;    // largest aperture of the reference-star photometry
    float cdiampipe = 0;   // centroiding aperture diameter
    int ishmaxpipe = 0;    // largest convergent shift of re-centring
    int iapmaxpipe = 0;    // largest photometry aperture diameter
    std::string poutname;  // current output name, 24 characters
    std::string poutcomm;  // current output comment, 60 characters
    int jchip = 0;         // chip being processed
    int imaskpipe = 0;     // mask frame of the finder inside the pipeline
    int npadpipe = 0;      // padding layers of bleeding-column masks
    int ismtypepipe = 0;   // smoothing before final finding: 1 tapered, else box
    int ismthlenp = 0;     // length of that smoothing
    std::string arefname;  // reference-star file, 24 characters
    int nsmthlenp = 0;     // smoothing box of the finder's check step
    int isbpipe = 0;       // I size of the cosmic-ray filter box
    int jsbpipe = 0;       // J size of the cosmic-ray filter box
    float crsigpipe = 0;   // cosmic-ray threshold in local sigmas
    int ncrexcpipe = 0;    // cosmic-ray exclusion mask frame with a sign; 0 none
    int isatpixpipe = 0;   // saturated pixel value to be replaced
    float adulowpipe = 0;  // lower net-count limit of reference stars (fraction of adusat)
    Vec1<float, 5> adulowfil;  // adulowpipe for filters 1 to 5
    float adusatpipe = 0;  // a negative value overrides the header saturation level
    int imaskout = 0;      // chip mask file: 1 FITS, 2 multi-extension, 0 text, -1 none
    int igetstar = 0;      // bright-star catalogue: 1 Tycho-2, 2 USNO-B1.0
};
extern pipeparm_t pipeparm;

// The values a pipeline command works with on the chip being processed,
// given to the engines it calls: the user's settings ("set" and "pset")
// are never changed for them.  A command starts from the user's values
// (usersettings.h).
struct piperun_t {
    float chipsat = 0;  // the chip's saturation level (getadusat), for the user's adusat
    int irplim = 0;     // lower limit of the pipeline's "rple"
    int irprep = 0;     // its replacement value
    int iinitpipe = 0;  // initial I shift of the next automatic match
    int jinitpipe = 0;  // initial J shift of the next automatic match
    int imaskpipe = 0;  // mask frame of the finder
};
extern piperun_t piperun;

// Per-filter tables of the current run, ten filter slots: the header values
// of each filter's chip as the stages copied them, for the control file.
inline constexpr int kMaxFilters = 10;
struct filinfo_t {
    filinfo_t();
    std::string pfiltstr;                      // the image line of the run, 60 characters
    int nfilt = 0;                             // images (filters) of the run
    int nfilref = 0;                           // reference filter
    Vec1<std::string, kMaxFilters> phmname;    // photometry file (or chip) name, 24 characters
    Vec1<std::string, kMaxFilters> fobsdate;   // observation date yy/mm/dd, 20 characters
    Vec1<std::string, kMaxFilters> fobstime;   // observation time hh:mm, 20 characters
    Vec1<float, kMaxFilters> fzpt;             // zero point
    Vec1<float, kMaxFilters> fairmterm;        // airmass term
    Vec1<float, kMaxFilters> fcolterm;         // colour term
    Vec1<float, kMaxFilters> frlat;            // observatory latitude, degrees
    Vec1<float, kMaxFilters> frlong;           // observatory longitude, degrees
    Vec1<float, kMaxFilters> fgain;            // gain, e-/ADU
    Vec1<float, kMaxFilters> fscale;           // pixel scale, arcseconds per pixel
    Vec1<float, kMaxFilters> fexptime;         // exposure time
    Vec1<std::string, kMaxFilters> fobser;     // observatory code, 4 characters
    std::string frastr;                        // RA of the reference filter's chip, blanks for colons, 20
    std::string fdecstr;                       // its Dec likewise, 20 characters
    float colapert = 0;                        // colour aperture in arcseconds
    Vec1<char, kMaxFilters> ffiltn;            // filter letter
    // The letters of the run's output names: image k's FILTER value as read
    // when the run began (blank when unknown) and the letter it was given.
    Vec1<std::string, kMaxFilters> filtval;
    Vec1<char, kMaxFilters> filtlet;
};
extern filinfo_t filinfo;

// World coordinates of each filter's chip as last copied.
struct fwcspar_t {
    Vec1<float, kMaxFilters> fcrpix1, fcrpix2;          // reference pixel
    Vec1<float, kMaxFilters> fcrval1, fcrval2;          // reference value, degrees
    Vec1<float, kMaxFilters> fcd1_1, fcd1_2, fcd2_1, fcd2_2;  // CD matrix
    int ifwcs = 0;                                      // the flag iwcs at the last copy
    Vec1<float, kMaxFilters> fra11;                     // pixel (1,1): right ascension, hours
    Vec1<float, kMaxFilters> fdec11;                    // pixel (1,1): declination, degrees
};
extern fwcspar_t fwcspar;

// Filter order of the control file: the filter slot and reference colour of
// each of its positions.
inline constexpr int kMaxOrder = 6;
struct hdrfoder_t {
    int nfilh = 0;                    // entries of the order
    Vec1<int, kMaxOrder> jforder;     // filter slot of each position; 0 first: no order given
    Vec1<int, kMaxOrder> jrefcol;     // reference colour of each position
};
extern hdrfoder_t hdrfoder;

// Shifts between the reference filter's chip and the other filters' chips,
// per filter and chip (filter index first), with the chip-shift settings.
inline constexpr int kMaxMatchChips = 40;
struct matchinfo_t {
    Mat1<float, kMaxFilters, kMaxMatchChips> xchshift, ychshift;  // estimated from the world coordinates
    Mat1<float, kMaxFilters, kMaxMatchChips> pmxshift, pmyshift;  // found by matching; 999 empty chip
    Mat1<float, kMaxFilters, kMaxMatchChips> pmdeltath;           // rotation, radians; 999 empty chip
    Mat1<int, kMaxFilters, kMaxMatchChips> imatch;                // 1 good, 0 check, -1 failed, -2 empty
    // Whether the world coordinates may place the chip where its match
    // failed: the match had too few stars to tell, or its stars stand
    // where the world coordinates put them.
    Mat1<int, kMaxFilters, kMaxMatchChips> wcsok;
    // The filter that stands in as chip c's position reference when the
    // reference filter's chip holds nothing (0: the reference filter
    // itself); the shifts of that chip are taken against it.
    Vec1<int, kMaxMatchChips> chipref;
    int ichipsh = 0;         // how chip shifts between filters are found (1, 2, 3)
    int iccdgap = 0;         // gap between chips in I, pixels
    int jccdgap = 0;         // gap between chips in J, pixels
    float gappercent = 0;    // largest acceptable % of area lost between filters
};
extern matchinfo_t matchinfo;

// Ghost-image centres: a bilinear polynomial in the star's pixel position
// for each chip (1 to 36) and ghost class (1 to 3); coefficient (j, i) of
// chip c and class g, the first index running fastest, so that the four
// coefficients of one chip and class lie side by side in storage order.
inline constexpr int kGhostChips = 36;
inline constexpr int kGhostClasses = 3;
struct ghostpoly_t {
    std::array<float, 4 * kGhostChips * kGhostClasses> a{};
    // Coefficient k (1 to 4, storage order) of chip c and class g.
    float& coef(int k, int c, int g) {
        if (k < 1 || k > 4) index_fault("ghost coefficient", k, 4);
        if (c < 1 || c > kGhostChips) index_fault("ghost chip", c, kGhostChips);
        if (g < 1 || g > kGhostClasses) index_fault("ghost class", g, kGhostClasses);
        return a[static_cast<std::size_t>(((g - 1) * kGhostChips + (c - 1)) * 4 + (k - 1))];
    }
    float coef(int k, int c, int g) const { return const_cast<ghostpoly_t*>(this)->coef(k, c, g); }
    float& operator()(int j, int i, int c, int g) { return coef(j + 2 * (i - 1), c, g); }
};

struct bsmaskdata_t {
    bsmaskdata_t();             // the camera's compiled-in polynomials
    ghostpoly_t ghostplx;       // column of the ghost centre
    ghostpoly_t ghostply;       // row of the ghost centre
    std::array<float, 4> bsmaskrad{};  // mask radius of ghost class g (index g), pixels
    Mat1<float, 3, 2> bspmag;   // entries 2, 3 of tier t: limits between classes 1|2 and 2|3
    int ighostread = 0;         // 1 once radii and limits are loaded (initghost or "rdgh")
};
extern bsmaskdata_t bsmaskdata;

// Per-chip statistics of the pipeline, for up to 50 chips.
inline constexpr int kMaxChips = 50;
inline constexpr int kMaxChipStars = 20;  // as many as the bright-star list holds
struct imagestats_t {
    Vec1<int, kMaxChips> imstatspar;       // 1 measured, -1 empty chip, 0 not measured
    int ich_id = 0;                        // chip the pipeline works on now, 0 none
    Vec1<float, kMaxChips> ch_rms;         // sky noise, ADU (999.9 empty chip)
    Vec1<float, kMaxChips> ch_sky;         // sky level, ADU (9999.9 empty chip)
    Vec1<int, kMaxChips> nbstar_ch;        // catalogue bright stars of the chip (at most 20)
    Mat1<float, kMaxChipStars, kMaxChips> ch_bsmag;        // their magnitudes
    Mat1<float, kMaxChipStars, kMaxChips> ch_bsx, ch_bsy;  // their pixel positions
};
extern imagestats_t imagestats;

// Saturated stars found by the pipeline's object finding.
inline constexpr int kMaxSatStars = 1000;
struct satstars_t {
    int nsatstars = 0;
    Vec1<int, kMaxSatStars> ixsats, jysats;  // column and row of star k
};
extern satstars_t satstars;

}  // namespace xov
