// The setup of one object finding: the settings the search uses, the
// answers of the finding dialogue and the values a caller gives instead of
// answers (the survey pipeline's chip statistics, its mask frame, its
// saturation levels).  The commands build it from the user's settings and
// answers (finder_cmd.cpp), the pipeline from its own records; the
// finder and its engines read nothing else.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/photparm.h"
#include "objects/centroidrules.h"

namespace xov {

struct FindSetup {
    // The settings of the search (as "set" names them).
    float thresky = 0.0f;   // threshold in sky noises (near 0: the run's fraction; below 0: fixed)
    float adusat = 0.0f;    // saturation level
    int iir = 0, ior = 0;   // sky ring diameters of the ring search
    float rwd = 0.0f;       // sharpness divisor (1 or below: no sharpness test)
    float conthres = 0.0f;  // connectivity threshold of the smoothed check
    float smsig = 0.0f;     // the smoothed check's noise factor
    int iobjdiam = 3;       // object aperture of the ring search (held to 3..7)
    int iobjsm = 0;         // the smoothed check's kernel: 0 box, 1 weighted box, above 1 Gaussian
    int imerad = 0;         // merging radius
    int napcen = 5;         // centroid diameter of the merged groups
    int itercen = 15;       // their centroid iterations at most
    int ipgdate = 0;        // 1: a peak may equal its neighbours
    int ibflag = 0;         // the saturated stars' bleeding rule
    float skcmed = 2.0f, skcmean = 1.0f;  // ring skies: skcmed x median - skcmean x mean
    int ict = 1;            // the centring's first estimate (CentroidRules)
    float censtep = 0.005f; // the step at which the centring stands

    // The answers of the dialogue, or the caller's values.
    float fraction = 0.0f;  // threshold as a fraction of the sky, where thresky is near 0
    int mask = 0;           // mask frame of the masked ring search (0: none)
    bool mask_given = false;  // the mask frame is the caller's (said with a line)
    int map = 0;            // frame of the connected-area map
    int ircon = 2;          // connectivity diameter of the smoothed check (1..5)
    int nsmooth = 3;        // smoothing box of the check (iobjsm 0 or 1)
    float fwhm = 2.0f;      // smoothing FWHM of the check (iobjsm above 1)
    std::vector<std::pair<int, int>> ghosts;  // ghost image offsets (i, j)

    // The pipeline's values.
    bool quiet = false;        // the pipeline's silent mode: no pair lines of the merging
    bool chip_stats = false;   // the chip's sky and noise are known: taken, not measured
    float chip_sky = 0.0f, chip_noise = 0.0f;
    float keep_level = 0.0f;   // the saturated-peak search keeps peaks at or above this level
    bool add_catalogue = false;  // the saturated-peak search adds the catalogue's bright stars
    int catalogue_count = 0;     // bright stars the chip's statistics name (said with a line)
    std::vector<std::pair<float, float>> catalogue;  // their places

    // The position file: name without ".pos" and comment; save false
    // writes none.  file: the whole name (".pos" and any section digit
    // with it) where the caller has settled it, used as it is.
    std::string name, comment;
    bool save = true;
    std::string file;
};

// The centring of the search's clean-up under the setup's settings.
inline CentroidRules find_centring(const FindSetup& s) { return {s.ict, s.censtep, s.skcmed, s.skcmean}; }

// The setup of the given settings (as "set" names them), the rest as a
// fresh dialogue starts: the search with the user's settings is
// user_find_setup (finder_cmd.cpp), that of the engines' tests with
// the settings' defaults.
FindSetup find_setup(const PhotParm& parm);

}  // namespace xov
