// Pixels that hold no data, and the pixels a sky, a noise or a weight is
// taken from.
//
// A blank pixel (NaN, BLANK, ZBLANK) never holds data.  Inside the survey
// pipeline, whose chips hold raw counts (a sky well above 0), a pixel from
// -2 to 2 holds none either: the stages set a blank pixel to 0, a mosaic's
// edge or a strip that a dithered filter does not reach is 0, and the
// pipeline's bad-pixel mask marks that very range.  The stages repair the
// working chip (frame 1) across its mask by interpolation, after which its
// empty area looks like a flat sky without noise; so the pixels of frame 1
// that held no data when the chip was read are remembered and stay out of
// every sky, noise and weight taken from it while the pipeline runs.
// Which rule holds is the caller's: a picture view (`Pics::chip_rules`)
// or a flag given with the values, never a mode of the process.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/blankpix.h"
#include "common/store.h"

namespace xov {

inline constexpr std::int32_t kNoDataLow = -2;
inline constexpr std::int32_t kNoDataHigh = 2;

// Whether v lies in the range of values the pipeline's bad-pixel mask
// marks (from -2 to 2).
inline bool in_nodata_range(std::int32_t v) { return v >= kNoDataLow && v <= kNoDataHigh; }

// Whether v holds no data by its value: blank, or under the chip's rules
// (chip_rules) from -2 to 2.
inline bool nodata_value(std::int32_t v, bool chip_rules) { return is_blank(v) || (chip_rules && in_nodata_range(v)); }

// Whether any of the n values at v holds no data by its value: one pass
// without branches, counting, which the compiler runs on several values
// at a time.
inline bool any_nodata(const std::int32_t* v, std::size_t n, bool chip_rules) {
    const int pipe = chip_rules ? 1 : 0;
    constexpr std::uint32_t kSpan = static_cast<std::uint32_t>(kNoDataHigh - kNoDataLow);
    int count = 0;
    for (std::size_t k = 0; k < n; ++k) {
        // From -2 to 2: v + 2 from 0 to 4, in unsigned arithmetic.
        const std::uint32_t shifted = static_cast<std::uint32_t>(v[k]) - static_cast<std::uint32_t>(kNoDataLow);
        count += static_cast<int>(v[k] == kBlankPixel) | (pipe & static_cast<int>(shifted <= kSpan));
    }
    return count != 0;
}

// The n values at v with those that hold no data taken out (the others
// close up in their order); returns how many are left.
inline int without_nodata(std::int32_t* v, int n, bool chip_rules) {
    return static_cast<int>(std::remove_if(v, v + n, [chip_rules](std::int32_t x) { return nodata_value(x, chip_rules); }) - v);
}

// Remembers the pixels of frame 1's picture that hold no data now (the
// pipeline calls it when it reads its working chip).
void keep_nodata(const Pics& p);

// Adds to them the pixels that mask frame nfm marks bad (non-zero): a
// mask file's bad pixels hold no data either, though the stages repair
// them like the rest (the pipeline calls it once a filter's mask is read).
// They are also remembered on their own, with the layer of direct
// neighbours the stages pad the mask with before they repair the chip
// across it, as the chip's masked pixels (masked_pixel, masked_in_disc).
void keep_masked(const Pics& p, int nfm);

// Adds to them the pixels of frame 1's picture (ni x nj) that `map`
// marks (row by row, non-zero): pixels whose value is some other light
// than the sky's or an object's, as a bleeding trail's spilt charge,
// which the stages repair like the rest.
void keep_marked(const std::vector<char>& map, int ni, int nj);

// Whether pixel (i, j) of frame 1 of p is one of those remembered as
// without data (blank or empty when read, a mask file's, or added by
// keep_marked); false where p does not follow the chip's rules.
bool remembered_nodata(const Pics& p, int i, int j);

// Whether pixel (i, j) of frame 1 of p is one that a mask file marks bad,
// or one of their padding (keep_masked); false where p does not follow
// the chip's rules.
bool masked_pixel(const Pics& p, int i, int j);

// How many of frame 1's masked pixels (masked_pixel) lie within radius r
// of (x, y); 0 where p does not follow the chip's rules.
int masked_in_disc(const Pics& p, float x, float y, float r);

// The pixels of one frame that count in a sky, a noise or a weight: never
// a blank one; under the chip's rules (p.chip_rules) also none without
// data by its value and, for frame 1, none remembered as without data
// when its chip was read.  Otherwise every pixel with a value counts.
class SkyPixels {
public:
    SkyPixels(int nfr, const Pics& p);
    // Whether any pixel with a value may be left out (else every pixel
    // but the blank ones counts).
    bool any() const { return any_; }
    // Whether pixel i (from 1) of row j, of value v, counts.
    bool counts(int i, int j, std::int32_t v) const {
        return !is_blank(v) && (!any_ || (!nodata_value(v, true) && (runs_ == nullptr || !remembered(i, j))));
    }
    // The pixels of row j from column i1 to i2 (row points at column i1)
    // that count, copied to out; returns how many.
    int gather(const std::int32_t* row, int i1, int i2, int j, std::int32_t* out) const;

private:
    bool any_ = false;
    const std::vector<int>* runs_ = nullptr;  // remembered runs of frame 1, when they apply
    const std::vector<int>* first_ = nullptr;  // where row j's runs start in runs_
    bool remembered(int i, int j) const;
};

}  // namespace xov
