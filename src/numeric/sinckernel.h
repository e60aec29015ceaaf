// The tapered sinc kernel of the sub-pixel shifts and the two passes that
// apply it, along I (each row on its own) and along J (each column).
//
// Both the PSF tools and the sinc-shifted photometry shift pictures with
// the same kernel; they differ only in whether the kernel's normalisation
// line is printed and in the values that stand for pixels beyond the
// picture's edges (the edge modes, or a sky value).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/photparm.h"

namespace xov {

// Longest kernel (the parameter isincf holds its length).
inline constexpr int kSincMax = 151;

// Whether the kernel parameters isincf (2..151), isincs and jsincs (at
// least 1) can build a kernel; when not, prints why (" ***") and gives
// false, and the caller changes nothing.
// The sinc filter's settings: its length (2 to 151 taps) and the spacing of
// the sinc's zeros along I and J (1 or more).
struct SincParm {
    int isincf = 45, isincs = 1, jsincs = 1;
};
bool sincparm_ok(const SincParm& s);
// The sinc filter's settings among the settings parm.
inline SincParm sinc_parm(const PhotParm& parm) { return SincParm{parm.isincf, parm.isincs, parm.jsincs}; }

// The whole-pixel part of a shift s for zero spacing n: n * nint(s / n).
int sinc_whole(float s, int n);

// The kernel for a shift s with the zeros of the sinc n pixels apart, l
// taps long (2..151): is2 receives the centre tap (l + 2) / 2, ish the
// whole-pixel part of the shift, sinc(0..l-1) the weights, tapered and
// normalised to sum 1.  print: the line "  Filter normalization: " with
// the sum before normalising.
void sinckernel(float s, int n, int l, int& is2, int& ish, std::span<float> sinc, bool print);

// The kernel of one pass with its taps, centre tap and whole-pixel part.
struct SincKernel {
    std::array<float, kSincMax> w{};
    int is2 = 0, ish = 0, len = 0;
    std::span<const float> taps() const { return {w.data(), static_cast<std::size_t>(len)}; }
};

// The kernel of a pass of len taps (the filter's isincf), built for the
// negated shift, so that the new pixel at p + shift carries the old value
// at p.  print as for sinckernel.
SincKernel sinc_pass_kernel(float shift, int nscale, int len, bool print);

// A picture laid out in rows: pixel (i, j), both from 1, at
// base[(j - 1) * stride + (i - 1)].
struct SincPlane {
    std::int32_t* base;
    std::size_t stride;
    std::int32_t* row(int j) const { return base + static_cast<std::size_t>(j - 1) * stride; }
};

// The I pass: for the rows j1..j2 and columns i1..i2, dst(i, j) becomes
// sum over k = 1..l of w(k) * src(i - is2 + ish + k, j), rounded to the
// nearest integer (halves away from zero); a column q <= 0 reads vnear, a
// column q > ni reads vfar (NaN: no value there).  Blank pixels are no
// data: where taps fall on them the sum is of the taps with a value, its
// weights normalised afresh; a pixel whose main lobe (the taps it lies
// between) reaches a blank one has no value to be had and is blank.  The window must lie inside both planes; src
// and dst may be the same plane (each row is read before it is written).
void sinc_pass_i(const SincPlane& src, const SincPlane& dst, int ni, int i1, int i2, int j1, int j2,
                 std::span<const float> w, int is2, int ish, float vnear, float vfar);

// The J pass likewise along the columns: dst(i, j) from src(i, j - is2 +
// ish + k); a row q <= 0 reads vnear, a row q > nj reads vfar; blank
// pixels as in the I pass.  src and dst must not be the same plane.
void sinc_pass_j(const SincPlane& src, const SincPlane& dst, int nj, int i1, int i2, int j1, int j2,
                 std::span<const float> w, int is2, int ish, float vnear, float vfar);

}  // namespace xov
