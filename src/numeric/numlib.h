// The numerical toolbox: sorting and index tables, uniform and Gaussian
// random deviates, linear least squares by singular value decomposition, the
// incomplete gamma function, and the system's own statistics helpers.
//
// Arrays: the descriptions number elements from 1; here element k of such an
// array is span[k - 1], and an index table holds the 1-based numbers
// (indx[k - 1] = the number of the k-th smallest element).  Where a count n is
// passed with an array, the first n elements are used; an n larger than the
// array is a programming fault and stops the program (nothing is read or
// written outside the array).
//
// Precision: everything is single precision (float) except the inside of
// gammln, which works in double precision.
//
// Pauses: a routine that meets a condition it cannot handle prints its text
// and reads one line from the command input (numpause): "go" lets it carry on
// with what it has, any other answer or the end of input ends the process.
#pragma once

#include "common/rounding.h"

#include <cstddef>
#include <functional>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace xov {

// ---------------------------------------------------------------- pause

// Exit status of the process when a pause is answered with anything but "go".
inline constexpr int kPauseExitStatus = 1;

// Prints text as one line and reads one answer line from the command input:
// "go" (blanks around it allowed) returns; anything else, the end of input
// included, ends the process.
void numpause(std::string_view text);

// ---------------------------------------------------------------- own helpers

// The median of x(1..np), np >= 1.  np 1: x(1); np 2: the mean of both (x not
// reordered); otherwise x(1..np) is sorted ascending in place (rshsort) and
// the middle value (odd np) or the mean of the two middle values is
// returned.  np < 1 gives 0 and leaves x alone.
float slomed(int np, std::span<float> x);

// Mean, sigma, largest and smallest of the integers istat(1..npt).  Sums,
// mean and variance in double precision (the single-precision one-pass form
// gives several times the true sigma on large bright samples); for npt > 1
// sig = sqrt(max(1e-5, (sum x^2 - sum x * mean) / (npt - 1))); for npt = 1
// sig keeps the value passed in.  npt < 1 leaves every output alone.  Blank
// pixels (kBlankPixel) take no part: the figures are those of the others,
// and with no other every output is left alone.
void avsig(std::span<const int> istat, float& ave, float& sig, int& imax, int& imin, int npt);

// The same for the reals x(1..npt), except that sig is 9999.99 when npt <= 1,
// with no floor otherwise.  Mean in double precision and squares taken
// about it, so that the variance neither cancels nor comes out negative.
// npt < 1 gives ave, rmax and rmin 0 and sig 9999.99.
inline constexpr float kNoSigma = 9999.99f;
void avsigr(std::span<const float> x, float& ave, float& sig, float& rmax, float& rmin, int npt);

// Robust mean, median and mode of x(1..n) with two-sigma rejection of the
// extreme values.  On return x(1..nret) are the kept values in ascending
// order and index(k) is the place (1-based) that x(k) had on entry; rmean and
// sig are the mean and sample sigma of the kept values (avsigr), rmed their
// median and rmod = 3 rmed - 2 rmean.  n < 1 gives nret 0, zeros and
// sig 9999.99.
void mememo(std::span<float> x, int n, int& nret, std::span<int> index, float& rmean, float& rmed, float& rmod,
            float& sig);

// ---------------------------------------------------------------- sorting

// Shell's method with halving increments: arr(1..n) ascending in place.
void rshsort(int n, std::span<float> arr);
// Heapsort: ra(1..n) ascending.
void sort(int n, std::span<float> ra);
// Heapsort of the reals ra(1..n), moving the integers rb alongside.
void rnsort2(int n, std::span<float> ra, std::span<int> rb);
// Heapsort of the integers ra(1..n).
void n2sort(int n, std::span<int> ra);
// Pixel values v ascending, fast where most of them lie in a narrow range
// (a sky with some stars): those are counted into their places, the few
// outside sorted by comparison.  The same order as any sort gives.
void sort_pixels(std::span<std::int32_t> v);
// The widest vector instructions the lane routines below (and mmm's) use:
// the most the machine has, or less when a check limits them, so that it
// can compare every form with the plain one.  The results are the same.
enum class LaneWidth { plain, avx2, avx512 };
void set_lane_width(LaneWidth most);
LaneWidth lane_width();
// Eight samples of up to 32 whole numbers each, sorted side by side:
// sample l is the column v[0..n-1][l].
inline constexpr int kPixelLanes = 8;
inline constexpr int kPixelLaneDepth = 32;
struct PixelLanes {
    alignas(32) std::int32_t v[kPixelLaneDepth][kPixelLanes];
};
// Sorts the places 0..n-1 (n <= 32) of every column ascending: one fixed
// sorting network (Batcher's odd-even merge of 32 places, less the
// comparators that reach place n or beyond, as if those held +infinity)
// run on all eight columns at once, without branches.
void sort_pixel_lanes(PixelLanes& lanes, int n);
// Lane l of lanes receives the 5 x 5 patch whose top-left pixel is
// corner[l], rows `stride` words apart: places 5y .. 5y + 4 hold its row y.
// Eight words are read from each of its rows, which must all be readable.
void load_patch_lanes(PixelLanes& lanes, const std::int32_t* const* corner, std::size_t stride);
// Sixteen patches (corner[0..15]) loaded as load_patch_lanes does, the
// first eight into a and the others into b, and sorted as sort_pixel_lanes
// sorts them (25 places).
void load_sort_patches(PixelLanes& a, PixelLanes& b, const std::int32_t* const* corner, std::size_t stride);
// The same sixteen patches sorted, place q of patch l written to
// rows[q * rowstride + l] (rowstride >= 16).
void load_sort_patch_columns(std::int32_t* rows, std::size_t rowstride, const std::int32_t* const* corner, std::size_t stride);
// Heapsort of the integers ra(1..n), moving the integers rb alongside.
void nsort2(int n, std::span<int> ra, std::span<int> rb);
// The merging's heap sort of integers carrying integers: nsort2 itself.
inline void n2sort2(int n, std::span<int> ra, std::span<int> rb) { nsort2(n, ra, rb); }

// Index table: indx(1..n) such that arrin(indx(k)) ascends (ties in no
// defined order).  n <= 0 prints "  ++++ zero object for ranking +++" and
// sets indx(1) = 0 (when indx has room for it); n = 1 gives indx(1) = 1.
void indexx(int n, std::span<const float> arrin, std::span<int> indx);
// The same for an integer array.
void nindexx(int n, std::span<const int> arrin, std::span<int> indx);

// ---------------------------------------------------------------- random deviates

// Uniform deviate in (0, 1), at most 1 - 1.2e-7: the minimal-standard
// generator (16807, 2^31 - 1) with a 32-entry Bays-Durham shuffle.  idum <= 0
// (or the first call of the process) starts a fresh sequence from
// max(-idum, 1); idum is then the generator's state, to be passed back
// unchanged.  The shuffle table lives in process-wide storage.
float ran1(int& idum);

// Unit Gaussian deviate by the polar Box-Muller method on pairs of ran1
// deviates; each accepted pair gives two deviates, the second kept for the
// next call.  A negative idum (a fresh seed) drops a kept deviate.
float gasdev(int& idum);

// ---------------------------------------------------------------- least squares

// A matrix of reals with 1-based, checked element access.
class FMatrix {
public:
    FMatrix() = default;
    FMatrix(int rows, int cols) : rows_(rows < 0 ? 0 : rows), cols_(cols < 0 ? 0 : cols),
        a_(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols_), 0.0f) {}
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    float& operator()(int i, int j);
    float operator()(int i, int j) const;

private:
    int rows_ = 0;
    int cols_ = 0;
    std::vector<float> a_;
};

// The basis functions of a fit: funcs(x, afunc, ma) sets afunc(1..ma) to the
// ma basis functions at x.
using BasisFuncs = std::function<void(float x, std::span<float> afunc, int ma)>;

// The polynomial basis afunc(1..np) = 1, x, x^2, ..., x^(np-1).
void fpoly(float x, std::span<float> p, int np);

// Singular value decomposition a(1..m, 1..n) = U diag(w) V^T (Householder
// reduction to bidiagonal form and QR iteration); U replaces the first m x n
// elements of a, w(1..n) and v(1..n, 1..n) receive the rest.  At most 100
// columns (refused with a message and false otherwise).  After 30 iterations
// for one singular value it pauses with "No convergence in 30 iterations"
// and, when continued, returns false with what it has.
bool svdcmp(FMatrix& a, int m, int n, std::span<float> w, FMatrix& v);

// Solves U diag(w) V^T x = b for x(1..n) by back-substitution, skipping
// zero singular values.  At most 100 columns.
void svbksb(const FMatrix& u, std::span<const float> w, const FMatrix& v, int m, int n, std::span<const float> b,
            std::span<float> x);

// Linear least squares: fits the ma coefficients a(1..ma) of the basis
// functions to y(1..ndata) weighted by 1/sig(1..ndata).  u (ndata x ma),
// v (ma x ma) and w(1..ma) receive the decomposition; singular values below
// 1e-5 times the largest are set to 0.  chisq is the weighted sum of squared
// residuals.  At most 1000 data points and 50 basis functions (refused with
// a message and false otherwise).
bool svdfit(std::span<const float> x, std::span<const float> y, std::span<const float> sig, int ndata,
            std::span<float> a, int ma, FMatrix& u, FMatrix& v, std::span<float> w, float& chisq,
            const BasisFuncs& funcs);

// ---------------------------------------------------------------- incomplete gamma

// ln Gamma(xx) for xx > 0 (Lanczos series with six coefficients, computed in
// double precision).
float gammln(float xx);
// Series for P(a, x): gamser and gln = ln Gamma(a).  x < 0 pauses with
// no text and gives 0; 100 iterations without reaching the relative accuracy
// 3e-7 pause with "A too large, ITMAX too small".
void gser(float& gamser, float a, float x, float& gln);
// Continued fraction for Q(a, x); the same limits and pause.
void gcf(float& gammcf, float a, float x, float& gln);
// Q(a, x) = 1 - P(a, x): the series for x < a + 1, the continued fraction
// otherwise.  x < 0 or a <= 0 pauses with no text, then goes on.
float gammq(float a, float x);


namespace detail {
// Stops the program when the first n elements are asked of an array of size
// elements (a programming fault of the caller).
void need(const char* who, int n, std::size_t size);
}  // namespace detail

}  // namespace xov
