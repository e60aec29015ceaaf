// The detection threshold of a finding run and the one test every engine
// judges a candidate by.
//
// On a sky well above its noise a candidate stands out when its brightness
// B is at least 1 + th times its background G, th being the threshold as a
// fraction of the sky (thresky noise units over the sky level).  With G
// near the sky that is B - G >= thresky sigma.  On a sky that is not well
// above its noise (a sky-subtracted frame, an over-subtracted bias, a sky
// of a few sigma) the ratio flips its sign or grows without bound; there
// the run takes the difference form, B - G >= the threshold in ADU.  The
// choice is made once per run, from the frame's sky and noise, here.
#pragma once

#include <cmath>

namespace xov {

// A sky below this many times its noise is not well above it.
inline constexpr float kSkyNoises = 5.0f;

struct Threshold {
    bool diff = false;  // the difference form
    float th = 0.0f;    // ratio form: fraction of the background; difference form: ADU above it

    Threshold() = default;
    // A plain fraction of the background: the ratio form.
    Threshold(float fraction) : th(fraction) {}  // NOLINT(google-explicit-constructor)
    static Threshold difference(float adu) {
        Threshold t;
        t.diff = true;
        t.th = adu;
        return t;
    }

    // The cut a brightness must reach for a threshold t of this form (a
    // fraction, or ADU): the factor 1 + t, or t itself.
    float cut(float t) const { return diff ? t : 1.0f + t; }
    float cut() const { return cut(th); }
    // The cut of a candidate judged by k times its own noise over its own
    // sky: 1 + k noise / sky, or k noise.
    float noise_cut(float k, float noise, float sky) const { return diff ? k * noise : 1.0f + k * noise / sky; }

    // Whether brightness b over background g reaches (exceeds, falls below)
    // the cut c.  Without a background there is no ratio to judge.
    bool reaches(float b, float g, float c) const { return diff ? b - g >= c : g != 0.0f && b / g >= c; }
    bool exceeds(float b, float g, float c) const { return diff ? b - g > c : g != 0.0f && b / g > c; }
    bool below(float b, float g, float c) const { return diff ? b - g < c : g != 0.0f && b / g < c; }
    // b against g as the detection lines show it: their ratio (4
    // decimals), or their difference in ADU (1 decimal).
    float excess(float b, float g) const { return diff ? b - g : b / g; }
    int excess_decimals() const { return diff ? 1 : 4; }
    // Whether s lies below g by more than the fraction f of g's level.
    bool well_below(float g, float s, float f) const { return diff ? g - s > f * std::fabs(g) : (g - s) / g > f; }
};

// Whether a sky is not well above its noise: 0 or below, or below
// kSkyNoises sigma.
inline bool sky_near_noise(float sky, float sig) { return !(sky > kSkyNoises * sig); }

// The run's threshold from the frame's sky and noise: computed from thresky
// (noise units), or given as a fraction th of the sky.  On a sky well above
// its noise the ratio form with |thresky| sigma / sky, or th; otherwise the
// difference form with |thresky| sigma ADU, or th times the level at which
// the two forms meet (kSkyNoises sigma).
Threshold detection_threshold(float sky, float sig, bool computed, float thresky, float th);

// A level less a fifth of its size: 0.8 of a positive level, 1.2 of a
// negative one (a limit meant to lie below the sky stays below it).
inline float fifth_below(float level) { return level >= 0.0f ? 0.8f * level : 1.2f * level; }

}  // namespace xov
