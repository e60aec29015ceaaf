// The sinc filter's settings as the user has set them ("set isincf",
// "isincs", "jsincs"), for the commands that shift pictures by it.
#pragma once

#include "common/xovarm.h"
#include "numeric/sinckernel.h"

namespace xov {

inline SincParm sinc_settings() { return sinc_parm(xovarm); }

}  // namespace xov
