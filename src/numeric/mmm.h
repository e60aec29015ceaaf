// The robust sky estimator of a sample (mmm) and the sorts it uses: quik1,
// a quicksort that moves the rows of a companion table with its keys, and
// slow1, the plain exchange sort.
//
// Arrays: element k of a 1-based array is span[k - 1].  A count larger than
// the array is a programming fault and stops the program (nothing is read or
// written outside the array).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "common/blankpix.h"
#include "numeric/numlib.h"

namespace xov {

// Blank pixels (kBlankPixel; as reals, kBlankReal and below) hold no value
// and take no part in any estimate here: the results are those of the
// sample without them, and a sample of blank pixels only is no sample.
// (The lowest value a pixel can hold, one above the marker, is the same
// real and is left out of a sample of reals alike.)

// The marker written to the real results of mmm when there is no sample.
inline constexpr float kNoSky = -99999.0f;
// zskew when zsigma is 0.00001 or less.
inline constexpr float kNoSkew = 1.0e9f;

// Mean, median, mode and sigma of the sky sample zray(1..nz1) after
// iterative clipping around the mode.  zray is left sorted ascending.
//
// rkluge above 1 is a fixed clip factor in sigmas; 1 or less scales the
// sample size for the automatic factor (callers pass 1.0).  nz3 is the
// number of values behind the final statistics, niter the number of passes
// (at most 11), zreject the clip factor last computed, onemean the mean of
// the whole sample.  nz1 <= 0 gives nz3 = niter = 0 and -99999.0 in the six
// results zmean..zreject, with onemean untouched.
//
// Passes that end with the mode more than 1.5 beyond the sample's values (a
// tenth or more of it saturated, say) start again once from the values
// within three sigmas of the middle value, the sigma read from the cleaner
// side of it, when they are at least 60 % of the sample; onemean is then the
// mean of that set.  A sample split between two levels keeps the result of
// its passes, but for its mode, which is then its middle value.
//
// A variance that comes out negative by rounding counts as 0, so that every
// output is always set.
// A sample that its caller has sorted ascending already, with its sum and
// sum of squares as mmm would form them: a caller that knows them exactly
// (whole numbers whose sums stay below 2^53, where the order of the
// additions cannot matter) spares mmm its sort and its first pass.
struct MmmSorted {
    double s = 0.0;
    double ss = 0.0;
};

void mmm(std::span<float> zray, int nz1, int& nz3, float& zmean, float& zmedian, float& zmode, float& zsigma,
         float& zskew, float& zreject, int& niter, float rkluge, float& onemean, const MmmSorted* sorted = nullptr);

// mmm of a sample of whole numbers v(1..n), the pixels of a region.  They
// are sorted as integers (counting the bulk of a sky; much faster than a
// sort of reals) and summed exactly, then zray(1..n) receives them as reals,
// ascending, and mmm runs on that presorted sample.  The results, and zray,
// are those of mmm on the reals of v in their first order: a sort is a sort,
// and whole numbers up to 2^24 in size whose sums of squares stay below 2^53
// convert and add without rounding in any order.  A sample outside those
// bounds goes to mmm as it stands.  v is left in an unspecified order;
// with blank pixels in it, zray receives the n' others only.
void mmm_pixels(std::span<std::int32_t> v, int n, std::span<float> zray, int& nz3, float& zmean, float& zmedian,
                float& zmode, float& zsigma, float& zskew, float& zreject, int& niter, float rkluge, float& onemean);

// A run of pixels: n values from p on.
struct PixelRun {
    const std::int32_t* p = nullptr;
    int n = 0;
};

// mmm_pixels of the values of the runs taken in order (n values in all,
// n <= zray.size()), without gathering them first: they are counted
// into a histogram, the few far from the first values sorted apart, and
// zray(1..n) receives the sorted sample as reals.  The results, and zray,
// are those of mmm_pixels on the values gathered in run order.
void mmm_pixel_runs(std::span<const PixelRun> runs, int n, std::span<float> zray, int& nz3, float& zmean, float& zmedian,
                    float& zmode, float& zsigma, float& zskew, float& zreject, int& niter, float rkluge, float& onemean);

// The same for whole numbers v(1..n) already sorted ascending.  False, with
// nothing done, when the sample lies outside the bounds above; the caller
// then hands mmm the reals of the sample in their first order.
bool mmm_sorted_pixels(std::span<const std::int32_t> v, int n, std::span<float> zray, int& nz3, float& zmean,
                       float& zmedian, float& zmode, float& zsigma, float& zskew, float& zreject, int& niter,
                       float rkluge, float& onemean);

// The same without zray: the sorted sample is v itself, and mmm's passes
// run on the whole numbers, with exact 64-bit sums and every
// single-precision step on their reals, giving the same results.
bool mmm_sorted_whole(std::span<const std::int32_t> v, int n, int& nz3, float& zmean, float& zmedian, float& zmode,
                      float& zsigma, float& zskew, float& zreject, int& niter, float rkluge, float& onemean);

// The results of mmm_sorted_whole on eight samples side by side, lane l
// from sample l; taken[l] is false (and the lane's results unset) for a
// sample that mmm_sorted_whole refuses.
struct MmmLanes {
    std::array<bool, kPixelLanes> taken{};
    std::array<int, kPixelLanes> nz3{}, niter{};
    std::array<float, kPixelLanes> mean{}, median{}, mode{}, sigma{}, skew{}, reject{}, onemean{};
};

// mmm_sorted_whole of the eight samples of n whole numbers (1 <= n <= 32)
// in the columns of lanes, each sorted ascending (sort_pixel_lanes), at
// once: the same passes, counts and single-precision steps, worked on all
// eight lanes together, with the same results bit for bit.
void mmm_sorted_lanes(const PixelLanes& lanes, int n, float rkluge, MmmLanes& out);

// The results of mmm_sorted_whole on one sample; taken is false (and the
// results unset) for a sample that it refuses.
struct MmmOne {
    bool taken = false;
    int nz3 = 0, niter = 0;
    float mean = 0, median = 0, mode = 0, sigma = 0, skew = 0, reject = 0, onemean = 0;
};

// mmm_sorted_whole at the usual scale (1) of count samples of 25 whole
// numbers, each sorted ascending, held in columns: place q of sample k is
// z[q * stride + k] (stride >= count).  out[k] receives sample k's results,
// bit for bit those of mmm_sorted_whole.  With sixteen lanes every step of
// the passes works on sixteen samples that still need one: a lane whose
// sample has stopped takes the next sample waiting.
void mmm_sorted_columns25(const std::int32_t* z, std::size_t stride, int count, std::span<MmmOne> out);
// The same for count samples that fill hands over sixteen at a time, in
// order: fill(ctx, first, rows, rowstride) writes samples first ..
// first + 15 (those below count; the places of the others are read but
// not used), each sorted ascending, place q of sample first + l at
// rows[q * rowstride + l].
using SortedSamples25 = void (*)(void* ctx, int first, std::int32_t* rows, std::size_t rowstride);
void mmm_sorted_stream25(int count, SortedSamples25 fill, void* ctx, std::span<MmmOne> out);
// The same stream giving each sample's level alone, as a finder takes it:
// level[k] is the sample's mode, or its first pass's mean where its skew
// exceeds flat_skew (no spread); marks[k] holds kLevelTaken where the
// sample was taken (within the exact bounds) and kLevelFlat where its
// skew exceeds flat_skew.  Bit for bit the fields of mmm_sorted_stream25.
inline constexpr unsigned char kLevelTaken = 1, kLevelFlat = 2;
void mmm_sorted_levels25(int count, SortedSamples25 fill, void* ctx, float flat_skew, std::span<float> level, std::span<unsigned char> marks);

// The largest number of columns of a companion table of quik1.
inline constexpr int kQuik1MaxCols = 64;

// Sorts the keys kkk(1..nnn) ascending and moves the rows of the companion
// table rrr alongside them.  rrr holds jrrr columns (0..64) of irrr places
// each, column after column: element (k, c) is rrr[(c - 1) * irrr + k - 1];
// irrr >= nnn.  The table may be the key array itself (irrr = nnn, jrrr 1).
void quik1(int nnn, std::span<float> kkk, std::span<float> rrr, int irrr, int jrrr);

// Sorts kkk(1..n) ascending by exchanges: for every place i and every place
// j, the two values are swapped when kkk(j) > kkk(i).  O(n^2).
void slow1(int n, std::span<float> kkk);

}  // namespace xov
