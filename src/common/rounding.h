// Real to integer: the two conversions every subsystem uses, both exact for
// every value a frame can hold and saturating at the 32-bit limits.
#pragma once

#include <climits>
#include <cmath>

namespace xov {

// The nearest integer, halves away from zero (NaN gives 0).
inline int nint(double x) {
    if (std::isnan(x)) return 0;
    const double r = x >= 0.0 ? std::floor(x + 0.5) : std::ceil(x - 0.5);
    if (r >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (r <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(r);
}

// x truncated toward zero (NaN gives 0).
inline int trunc_int(double x) {
    if (std::isnan(x)) return 0;
    const double t = std::trunc(x);
    if (t >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (t <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(t);
}

}  // namespace xov
