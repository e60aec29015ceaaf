/*
 * Builds the pipeline's finder and match setups from the user's settings. They take the stage's
 * saturation level, the chip's statistics and the start shift.
 */
#include "pipeline/pipefind.h"

#include "common/pipeparm.h"
#include "common/xovarm.h"
#include "objects/finder.h"
#include "objects/finder_cmd.h"

namespace xov {

FindSetup pipe_find_setup() {
    FindSetup s = user_find_setup();
    s.adusat = piperun.chipsat;
    s.quiet = true;
    s.nsmooth = pipeparm.nsmthlenp;
    const int ich = imagestats.ich_id;
    // The chip's sky and noise replace the user's only when its statistics record is filled
    // (imstatspar 1).
    if (ich > 0 && ich <= kMaxChips && imagestats.imstatspar(ich) == 1) {
        s.chip_stats = true;
        s.chip_sky = imagestats.ch_sky(ich);
        s.chip_noise = imagestats.ch_rms(ich);
    }
    return s;
}

MatchSetup pipe_match_setup() {
    MatchSetup m;
    m.start_given = true;
    m.is = piperun.iinitpipe;
    m.js = piperun.jinitpipe;
    m.chip = pipeparm.jchip;
    m.adusat = piperun.chipsat;
    m.centring = centroid_rules(xovarm);
    return m;
}

}  // namespace xov
