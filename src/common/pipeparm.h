// The survey pipeline's settings `pipeparm`, the chip-shift and colour
// settings kept with the per-filter and match records, and the ghost-image
// data `bsmaskdata`, as far as the rest of the system reads them.
#pragma once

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

// Colour aperture of the per-filter record.
struct filinfo_t {
    float colapert = 0;  // colour aperture in arcseconds
};
extern filinfo_t filinfo;

// Chip-shift settings of the match record.
struct matchinfo_t {
    int ichipsh = 0;         // how chip shifts between filters are found (1, 2, 3)
    int iccdgap = 0;         // gap between chips in I, pixels
    int jccdgap = 0;         // gap between chips in J, pixels
    float gappercent = 0;    // largest acceptable % of area lost between filters
};
extern matchinfo_t matchinfo;

struct bsmaskdata_t {
    int ighostread = 0;  // 1 after the ghost polynomial file was read
};
extern bsmaskdata_t bsmaskdata;

// Per-chip statistics of the pipeline, for up to 50 chips.
inline constexpr int kMaxChips = 50;
inline constexpr int kMaxChipStars = 15;
struct imagestats_t {
    int ich_id = 0;                        // chip whose statistics are current, 0 none
    Vec1<int, kMaxChips> imstatspar;       // 1 when chip c's statistics are valid
    Vec1<float, kMaxChips> ch_sky, ch_rms; // sky level and noise, ADU
    Vec1<int, kMaxChips> nbstar_ch;        // catalogue bright stars of the chip (at most 15)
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

// World co-ordinates of pixel (1,1) of each filter's reference picture.
inline constexpr int kMaxFilters = 10;
struct fwcspar_t {
    Vec1<float, kMaxFilters> fra11;   // right ascension, hours
    Vec1<float, kMaxFilters> fdec11;  // declination, degrees
};
extern fwcspar_t fwcspar;

}  // namespace xov
