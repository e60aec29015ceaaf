// Real to integer: the two conversions every subsystem uses, both exact for
// every value a frame can hold and saturating at the 32-bit limits.  The
// lowest 32-bit value marks a pixel without a value (blankpix.h), so a
// value saturates at the one above it: a result never turns into a blank.
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>

namespace xov {

// The lowest value a number converted to integer takes.
inline constexpr int kLowestInt = INT_MIN + 1;

// The nearest integer, halves away from zero (NaN gives 0).
inline int nint(double x) {
    if (std::isnan(x)) return 0;
    const double r = x >= 0.0 ? std::floor(x + 0.5) : std::ceil(x - 0.5);
    if (r >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (r <= static_cast<double>(kLowestInt)) return kLowestInt;
    return static_cast<int>(r);
}

// nint of a single-precision value, written for pixel loops: the same
// result as nint(x) for every float, in a form the compiler can run on
// several pixels at once.  Adding the float just below one half and
// truncating rounds halves away from zero and never rounds a value below a
// half up (x + 0.5f itself would round 0.49999997f to 1).
inline std::int32_t nintf(float x) {
    float w = x + std::copysign(0.49999997f, x);
    const bool high = w >= 2147483648.0f;
    const bool nan = x != x;
    w = w > -2147483648.0f ? w : -2147483648.0f;
    w = w < 2147483520.0f ? w : 2147483520.0f;  // the largest float below 2^31
    std::int32_t t = static_cast<std::int32_t>(w);
    t = high ? INT_MAX : t;
    t = t == INT_MIN ? kLowestInt : t;
    return nan ? 0 : t;
}

// Whether every value of x(0..n-1) lies well inside the 32-bit range (a
// NaN does not), so that converting needs no limit checks.
inline bool within_int(const float* x, int n) {
    int outside = 0;
    for (int k = 0; k < n; ++k) outside |= static_cast<int>(!(std::fabs(x[k]) < 2147483520.0f));
    return outside == 0;
}

// nintf over a row: out[k] = nintf(x[k]) for k < n.  A row whose values
// all lie well inside the 32-bit range (the usual case) is rounded without
// the limit checks, at several values at a time.
inline void nint_row(const float* x, std::int32_t* out, int n) {
    if (!within_int(x, n)) {
        for (int k = 0; k < n; ++k) out[k] = nintf(x[k]);
        return;
    }
    for (int k = 0; k < n; ++k) out[k] = static_cast<std::int32_t>(x[k] + std::copysign(0.49999997f, x[k]));
}

// A 64-bit integer saturated to the 32-bit range: sums of typed positions
// and sizes are taken in 64 bits and brought back with it.
inline int sat_int(long long v) {
    if (v >= INT_MAX) return INT_MAX;
    if (v <= kLowestInt) return kLowestInt;
    return static_cast<int>(v);
}

// x truncated toward zero (NaN gives 0).
inline int trunc_int(double x) {
    if (std::isnan(x)) return 0;
    const double t = std::trunc(x);
    if (t >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (t <= static_cast<double>(kLowestInt)) return kLowestInt;
    return static_cast<int>(t);
}

// trunc_int over a row of single-precision values, the short way when
// every value lies well inside the 32-bit range.
inline void trunc_row(const float* x, std::int32_t* out, int n) {
    if (!within_int(x, n)) {
        for (int k = 0; k < n; ++k) out[k] = trunc_int(x[k]);
        return;
    }
    for (int k = 0; k < n; ++k) out[k] = static_cast<std::int32_t>(x[k]);
}

}  // namespace xov
