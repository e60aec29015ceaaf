// The detection threshold of a finding run and the one test every engine
// judges a candidate by.
//
// On a sky well above its noise a candidate stands out when its brightness
// B is at least 1 + th times its background G, th being the threshold as a
// fraction of the sky.  With G near the sky that is B - G >= th sky.  A
// threshold computed from thresky (noise units) reads every such ratio as
// if the frame's sky stood at the level the ratios were set for (the
// frame's noise times the square root of kRatioSky, numeric/skyratio.h):
// the frame is shifted by that level less its sky before the ratio is
// taken.  So the same pixels on any sky give the same answer, on a flat
// sky B - G >= thresky sigma, on a star's halo a little more (as on a sky
// of kRatioSky with its own noise), and a sky of 0 or below has a ratio
// like any other.  A threshold typed as a fraction of the sky keeps that
// sky on a sky well above its noise; on one that is not (a sky-subtracted
// frame, an over-subtracted bias, a sky of a few sigma) the frame is read
// with its sky at kSkyNoises sigma, where the two meet.  The choice is
// made once per run, from the frame's sky and noise, here.
#pragma once

#include <cfloat>
#include <cmath>

#include "numeric/skyratio.h"

namespace xov {

// A threshold held to the reals: a setting near the largest real (thresky
// of 3.4e38 noises) would overflow; it stays a threshold nothing reaches.
inline float finite_threshold(float x) { return std::fmin(std::fmax(x, -FLT_MAX), FLT_MAX); }

// A sky below this many times its noise is not well above it.
inline constexpr float kSkyNoises = 5.0f;

struct Threshold {
    bool diff = false;     // judged as a difference: B - G against th ADU
    float th = 0.0f;       // ratio: the fraction of the level; difference: ADU
    float shift = 0.0f;    // ratio: added to B and G, the frame's sky moved to the level the ratio is read at
    bool in_adu = false;   // shown (and written) as ADU above the background
    float shown = 0.0f;    // the threshold as shown and written: a fraction of the sky, or ADU
    float sig = -1.0f;     // the noise of the frame's sky as measured (below 0: none measured)

    Threshold() = default;
    // A plain fraction of the background: the ratio form.
    Threshold(float fraction) : th(fraction), shown(fraction) {}  // NOLINT(google-explicit-constructor)
    static Threshold difference(float adu) {
        Threshold t;
        t.diff = true;
        t.th = adu;
        t.in_adu = true;
        t.shown = adu;
        return t;
    }
    // The ratio form with the frame shifted by `by`, shown as `as`.
    static Threshold shifted(float fraction, float by, bool adu, float as) {
        Threshold t(fraction);
        t.shift = by;
        t.in_adu = adu;
        t.shown = as;
        return t;
    }

    // The cut a brightness must reach for a threshold t of this form (a
    // fraction, or ADU): the factor 1 + t, or t itself.
    float cut(float t) const { return diff ? t : 1.0f + t; }
    float cut() const { return cut(th); }
    // The cut of a candidate judged by k times its own noise over its own
    // sky: 1 + k noise / sky (the sky as read), or k noise.
    float noise_cut(float k, float noise, float sky) const {
        return finite_threshold(diff ? k * noise : 1.0f + k * noise / (sky + shift));
    }

    // Whether brightness b over background g reaches (exceeds, falls below)
    // the cut c.  Without a positive background (as read) there is no
    // ratio to judge.
    bool reaches(float b, float g, float c) const { return diff ? b - g >= c : g + shift > 0.0f && (b + shift) / (g + shift) >= c; }
    bool exceeds(float b, float g, float c) const { return diff ? b - g > c : g + shift > 0.0f && (b + shift) / (g + shift) > c; }
    bool below(float b, float g, float c) const { return diff ? b - g < c : g + shift > 0.0f && (b + shift) / (g + shift) < c; }
    // b against g as the detection lines show it: their ratio (4
    // decimals), or their difference in ADU (1 decimal).
    float excess(float b, float g) const { return in_adu ? b - g : b / g; }
    int excess_decimals() const { return in_adu ? 1 : 4; }
    // Whether s lies below g by more than the fraction f of g's level (as
    // read).
    bool well_below(float g, float s, float f) const {
        return diff ? g - s > f * std::fabs(g) : g + shift > 0.0f && (g - s) / (g + shift) > f;
    }
    // The level a fifth below g's (as read): 0.8 of a positive level, 1.2
    // of a negative one.
    float lowered(float g) const;
    // The noise of a background g: the sky's as measured, else the square
    // root of g (the noise of a sky of counts).
    float noise_at(float g) const { return sig >= 0.0f ? sig : std::sqrt(std::fabs(g)); }
};

// Whether a sky is not well above its noise: 0 or below, or below
// kSkyNoises sigma.
inline bool sky_near_noise(float sky, float sig) { return !(sky > kSkyNoises * sig); }

// The run's threshold from the frame's sky and noise: computed from thresky
// (noise units), or given as a fraction th of the sky.  Computed: the
// fraction |thresky| sigma / L of the level L = ratio_level(sigma), the
// frame read with its sky at L; shown as the fraction of the frame's sky
// where it is well above its noise, else as |thresky| sigma ADU.  Given: the
// fraction of the sky where that is well above its noise, else of the level
// kSkyNoises sigma (shown as th times it in ADU).  A sky that is no number
// (not measured) takes the difference form.  A noise that is a number and
// not below 0 is kept as the sky's noise.
Threshold detection_threshold(float sky, float sig, bool computed, float thresky, float th);

// A level less a fifth of its size: 0.8 of a positive level, 1.2 of a
// negative one (a limit meant to lie below the sky stays below it).
inline float fifth_below(float level) { return level >= 0.0f ? 0.8f * level : 1.2f * level; }

inline float Threshold::lowered(float g) const { return diff ? fifth_below(g) : fifth_below(g + shift) - shift; }

}  // namespace xov
