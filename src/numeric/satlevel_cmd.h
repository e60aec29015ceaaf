// A frame's saturation for the commands: the routines of
// numeric/satlevel.h with the user's adusat.
#pragma once

#include <cstdint>

#include "common/xovarm.h"
#include "numeric/satlevel.h"

namespace xov {

inline std::int32_t saturation_limit(int f) { return saturation_limit(f, xovarm.adusat); }
inline std::int32_t saturation_level(int f) { return saturation_level(f, xovarm.adusat); }
inline std::int32_t sky_saturation_limit(int f) { return sky_saturation_limit(f, xovarm.adusat); }
inline bool say_unknown_saturation(int f) { return say_unknown_saturation(f, xovarm.adusat); }

}  // namespace xov
