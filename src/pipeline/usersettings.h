// The user's settings over one pipeline command.  The stages give the
// engines they call the pipeline's own values (the chip's saturation, a
// fixed finding threshold, a wider sky ring, the replacement limits, the
// initial shifts, the mask frame) in their setups and in `piperun`, and
// change no setting of "set" or "pset" for that; the guard also gives
// every setting back when the command ends, however it ends: normal end,
// refusal, end of input or failure.
#pragma once

#include "common/store.h"

#include "common/pipeparm.h"
#include "common/xovarm.h"

namespace xov {

// The view the pipeline's stages are given: the user's, with the chip's
// rules for pixels without data (Pics::chip_rules).
inline Pics chip_view(const Pics& user_view) {
    Pics p = user_view;
    p.chip_rules = true;
    return p;
}

// Turns the pipeline switch on while it lives and starts the run's values
// (`piperun`) from the user's; when it goes, the switch off and every
// setting of "set" (`xovarm`) and "pset" back to what it was when made.  What the pipeline leaves for the next command
// (the last output name and comment, chip, reference-star file and
// low-limit fraction) stays as the run left it.
class PipelineRun {
public:
    PipelineRun();
    ~PipelineRun();
    PipelineRun(const PipelineRun&) = delete;
    PipelineRun& operator=(const PipelineRun&) = delete;

private:
    xovarm_t xovarm_;
    pipeparm_t pipeparm_;
    float colapert_;
    int ichipsh_, iccdgap_, jccdgap_;
    float gappercent_;
};

}  // namespace xov
