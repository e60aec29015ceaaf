// How a caller runs the photometry engines (crowded-field photometry,
// reference stars, growth curves): the commands build it from the user's
// settings and answers, the survey pipeline from its own records.  The
// engines read nothing else to tell the two apart.
#pragma once

#include <optional>

namespace xov {

// The largest object diameter offered before any is typed.
inline constexpr int kFirstDiameter = 41;

// A chip's back-up sky and its noise, measured before the photometry.
struct ChipSky {
    float sky = 0.0f, rms = 0.0f;
};

struct PhotCaller {
    // false: nothing is asked; the values given stand for the answers
    // (the choices fall to the automatic ones, the plots to the hard-copy
    // device).
    bool ask = true;
    // false: the per-object lines (centroids, growth-curve stops, classes,
    // candidates) are not printed.
    bool lines = true;
    // The largest object diameter: taken without a question when nothing
    // is asked, else offered at the first question and printed with it.
    int aperture_limit = kFirstDiameter;
    // The level above which a pixel is saturated, as given (a chip's card
    // with its margin); none: the frame's own level (photsat.h).
    std::optional<float> saturation;
    // The back-up sky given (none: computed from the picture).
    std::optional<ChipSky> chip_sky;
    // The pipeline switch as the diagnostic lines print it (1: nothing asked).
    int code() const { return ask ? 0 : 1; }
};

}  // namespace xov
