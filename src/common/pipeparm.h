// The survey pipeline's settings `pipeparm` and its ghost-image data
// `bsmaskdata`, as far as the rest of the system reads them.
#pragma once

namespace xov {

struct pipeparm_t {
    int itqspipe = 0;     // 1 while the pipeline runs
    int igetstar = 0;     // catalogue choice of the bright-star search
    int irplim = 0;       // threshold of the pixel search and replacement
    int irprep = 0;       // replacement value of the pixel search and replacement
    int isbpipe = 0;      // I size of the cosmic-ray search's filter box
    int jsbpipe = 0;      // J size of the cosmic-ray search's filter box
    float crsigpipe = 0;  // cosmic-ray threshold in local sigmas
    int ncrexcpipe = 0;   // cosmic-ray mask frame with a sign; 0 none
};
extern pipeparm_t pipeparm;

struct bsmaskdata_t {
    int ighostread = 0;  // 1 after the ghost polynomial file was read
};
extern bsmaskdata_t bsmaskdata;

}  // namespace xov
