// The photometry engines as the survey pipeline runs them: their setups
// built from the pipeline's records, so that the engines read none of
// those records themselves, nor the settings (`xovarm`, which the
// pipeline reads for them and whose changes the runs do not keep).
// Nothing is asked and no per-object line is printed; the largest
// diameter is `iapmaxpipe`, the saturation level the chip's as the stages
// set it in `chipsat`, the back-up sky the chip's statistics when they
// hold one.
#pragma once

#include "common/store.h"
#include "photometry/autoref.h"
#include "photometry/crowdphot.h"

namespace xov {

// The saturation level the engines take for the chip: its level as the
// stages set it in `chipsat`, read as the value where saturation sets in.
float chip_saturation();

// The values every engine takes from the pipeline.
PhotCaller pipeline_caller();

// The reference-star search: also the .ref file's name `poutname` and the
// lower limit `adulowpipe`.
RefSearch pipeline_refsearch();

// "aref" (mode 1, with the .ref file) or "arf" (mode 0) on frame nfr as
// the pipeline runs it.
bool pipeline_autoref(int nfr, const Pics& p, int mode);

// The crowded-field photometry of list 1 as the pipeline runs it: the
// name `poutname`, the comment `poutcomm`, the diameter `iapmaxpipe`, no
// extended reference aperture, re-centring, the reference-star file
// `arefname`, the rule of chips with pixels without data, and the
// reference-star judge reading mask_frame (0: none).  False when the
// name cannot be taken.
bool pipeline_crowdsetup(CrowdSetup& s, int mask_frame);

// Runs it with the astrometry switch astrom (as `iastrom`: below 0 no
// astrometry file): true when the photometry file was written.
bool pipeline_crowdphot(const Pics& p, int mask_frame, int astrom);

}  // namespace xov
