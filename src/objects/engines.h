// The detection engines: pictures turned into lists of integer object
// positions above a threshold.  finobj ("find", "fins") judges each local
// maximum's core against two side patches; finoba ("qfin" and the quick
// modes) does the same with plain means; afinob ("afin", "afim", "sfin",
// "satf") judges a small aperture against the ring sky and checks a
// smoothed patch.
#pragma once

#include <cstdint>
#include <span>

#include "common/store.h"
#include "objects/detectform.h"
#include "objects/findsetup.h"

namespace xov {

// The picture searched: the frame itself, or a binned copy (modes 3 and 4
// of the finder).  Pixel (i, j) at v[(j - 1) nu + i - 1].  sky and noise:
// the frame's sky level and noise as the run measured them (noise 0: not
// known), by which finobj and finoba tell a level far below the sky.
struct SearchPicture {
    std::span<const std::int32_t> v;
    int nu = 0, ni = 0, nj = 0;
    float sky = 0.0f, noise = 0.0f;
    // The picture's sky and noise as the finder measured them, whatever
    // the mode (sky and noise above are set for the local searches only).
    float picture_sky = 0.0f, picture_noise = 0.0f;
    // The picture's rules for pixels without data (Pics::chip_rules).
    bool chip_rules = false;
    std::int32_t at(int i, int j) const { return v[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nu) + static_cast<std::size_t>(i - 1)]; }
};

// The largest outer sky diameter afinob takes.
inline constexpr int kAfinMaxSkyDiam = 51;

// Positions go to iji, ijj from the first entry on, their count to nob.
// When the list fills before the search ends, stoprow (where given) gets
// the row, in the frame's own rows, of the first object that found no
// place; it is left alone otherwise.
struct EngineOut {
    std::span<int> iji, ijj;
    int& nob;
    int* stoprow = nullptr;
};

// The engines answer true when they have searched (or found the search
// impossible, with an empty list).  A sharpness divisor of 1 or below in
// size tests no candidate for sharpness.
// th is the run's threshold in its form (a plain fraction above the
// background is the ratio form).
// finobj: frame nfr at full resolution, the picture searched, threshold th,
// ipar 0 or 3 (binned), the capacity, the saturation level and the
// sharpness divisor rwd.
bool finobj(const Pics& p, int nfr, const SearchPicture& s, EngineOut out, const Threshold& th, int ipar, int maxnob, int iadu, float rwd);

// finoba: peaks in [iadulow, iadu); rwd the sharpness divisor.
bool finoba(const SearchPicture& s, EngineOut out, const Threshold& th, int maxnob, int iadu, int iadulow, float rwd);

// afinob: the list limits bound the search; ipar 1, -1 (pixels whose mask
// value is positive skipped) or 4 (binned); iadut the saturation level, a
// negative value selecting the saturated-peak form.  The settings and the
// smoothed check's diameter and kernel come from set (thresky, iir, ior,
// rwd, conthres, smsig, iobjdiam, iobjsm, imerad, ipgdate, ircon, nsmooth,
// fwhm); nothing is asked.
bool afinob(const Pics& p, int nfr, const SearchPicture& s, std::span<const std::int32_t> mask, int ilpos, int jlpos, int iupos,
            int jupos, EngineOut out, const Threshold& th, int ipar, int maxnob, int iadut, const FindSetup& set);

}  // namespace xov
