// An engine given its settings and its picture's rules as values compiles
// among the engines.
#include "common/nodata.h"
#include "common/photparm.h"
#include "numeric/regionsky.h"
#include "numeric/satlevel.h"

int limit(const xov::PhotParm& parm, const xov::Pics& p) {
    const xov::SkyMix mix = xov::sky_mix(parm, p);
    return mix.chip_rules ? xov::saturation_limit(1, p.adusat) : parm.napcen;
}
