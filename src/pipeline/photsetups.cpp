#include "pipeline/photsetups.h"

#include <string>

#include "common/inputs.h"
#include "common/pipeparm.h"
#include "common/textfield.h"
#include "common/xovarm.h"
#include "numeric/mmm.h"

namespace xov {

namespace {

constexpr int kNameField = 24;  // the output name's characters

}  // namespace

float chip_saturation() {
    // The chip's level (getadusat) names the value at which saturation
    // sets in, as SATURATE and adusat do for the commands: a pixel at it
    // is saturated (a 12-bit camera's clipped 4095 with adusatpipe -4095),
    // so the engines take the level half a unit below it, as the commands
    // do.
    return piperun.chipsat - 0.5f;
}

PhotCaller pipeline_caller() {
    PhotCaller c;
    c.ask = false;
    c.lines = false;
    c.aperture_limit = pipeparm.iapmaxpipe;
    c.saturation = chip_saturation();
    const int ich = imagestats.ich_id;
    if (ich >= 1 && ich <= kMaxChips && imagestats.imstatspar(ich) == 1 && imagestats.ch_sky(ich) > kNoSky)
        c.chip_sky = ChipSky{imagestats.ch_sky(ich), imagestats.ch_rms(ich)};
    return c;
}

RefSearch pipeline_refsearch() {
    RefSearch s;
    s.caller = pipeline_caller();
    s.parm = xovarm;
    s.name = pipeparm.poutname;
    s.low_limit_fraction = pipeparm.adulowpipe;
    return s;
}

bool pipeline_autoref(int nfr, const Pics& p, int mode) { return autoref(nfr, p, mode, pipeline_refsearch()); }

bool pipeline_crowdsetup(CrowdSetup& s, int mask_frame) {
    s = CrowdSetup{};
    s.nfr = 1;
    s.comment = pipeparm.poutcomm;
    s.iapmax = pipeparm.iapmaxpipe;
    s.ipsfextend = 0;
    s.recentre = true;
    s.recentring = RecentreSetup{pipeparm.cdiampipe, pipeparm.ishmaxpipe, true, chip_saturation(), xovarm.itercen, centroid_rules(xovarm)};
    s.mask_frame = mask_frame;
    s.caller = pipeline_caller();
    s.reference_file = pipeparm.arefname;
    s.pixels_without_data = true;
    // The settings the pipeline runs under; what the run would change of
    // them (nvpsf, bgfac) stays with the run.
    s.parm = xovarm;
    std::string name = std::string(trimr(pipeparm.poutname));
    return readfn2(name, name, s.fnout, "phm", 'o', kNameField) == kFnDone;
}

bool pipeline_crowdphot(const Pics& p, int mask_frame, int astrom) {
    CrowdSetup s;
    if (!pipeline_crowdsetup(s, mask_frame)) return false;
    s.astrom = astrom;
    return crowdphot(s, kXovh, p);
}

}  // namespace xov
