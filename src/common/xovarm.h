// The record of tunables `xovarm`, kept in the parameter file xovarm.dat:
// the user's settings, read and written by the commands (the routines
// below them are given a copy, PhotParm of common/settings.h).
#pragma once

#include "common/photparm.h"

namespace xov {

extern xovarm_t xovarm;

}  // namespace xov
