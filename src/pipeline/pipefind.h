// The setups of the pipeline's finding calls, built from its own records:
// the user's settings with the saturation level the stage holds, the
// current chip's statistics where they are known, and its silent mode.
#pragma once

#include "objects/findsetup.h"
#include "objects/refmatch.h"

namespace xov {

// The finder's setup for the current chip (`imagestats.ich_id`): the
// user's settings, the chip's saturation level `chipsat` as the stage set it
// for the chip, the chip's sky and noise when its statistics are known,
// quiet.
FindSetup pipe_find_setup();

// The match's setup: the start shift `iinitpipe`, `jinitpipe`, the chip
// `jchip` naming the log, the stage's saturation level.
MatchSetup pipe_match_setup();

}  // namespace xov
