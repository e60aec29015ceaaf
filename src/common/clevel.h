// The contour levels of the last contour plot (`clevel`), kept for the
// level kind "l" of the next one.
#pragma once

#include "common/arrays.h"

namespace xov {

inline constexpr int kMaxLevels = 20;

struct clevel_t {
    Vec1<float, kMaxLevels> ctl;  // level k, 1..20; unused places 0
};
extern clevel_t clevel;

}  // namespace xov
