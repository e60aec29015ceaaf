#include "pipeline/usersettings.h"

#include <string>
#include <utility>

namespace xov {

PipelineRun::PipelineRun()
    : xovarm_(xovarm),
      pipeparm_(pipeparm),
      colapert_(filinfo.colapert),
      ichipsh_(matchinfo.ichipsh),
      iccdgap_(matchinfo.iccdgap),
      jccdgap_(matchinfo.jccdgap),
      gappercent_(matchinfo.gappercent) {
    pipeparm.itqspipe = 1;
    // The run's values start from the user's.
    piperun.chipsat = xovarm.adusat;
    piperun.irplim = pipeparm.irplim;
    piperun.irprep = pipeparm.irprep;
    piperun.iinitpipe = pipeparm.iinitpipe;
    piperun.jinitpipe = pipeparm.jinitpipe;
    piperun.imaskpipe = pipeparm.imaskpipe;
}

PipelineRun::~PipelineRun() {
    xovarm = xovarm_;
    // The run's results for the next command are kept; the settings are
    // the user's.
    pipeparm_t p = pipeparm_;
    p.poutname = std::move(pipeparm.poutname);
    p.poutcomm = std::move(pipeparm.poutcomm);
    p.jchip = pipeparm.jchip;
    p.arefname = std::move(pipeparm.arefname);
    p.adulowpipe = pipeparm.adulowpipe;
    p.itqspipe = 0;
    pipeparm = std::move(p);
    filinfo.colapert = colapert_;
    matchinfo.ichipsh = ichipsh_;
    matchinfo.iccdgap = iccdgap_;
    matchinfo.jccdgap = jccdgap_;
    matchinfo.gappercent = gappercent_;
}

}  // namespace xov
