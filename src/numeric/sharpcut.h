// The cut of the sharp-spike test: whether a neighbour of a peak is low
// enough for the peak to be a cosmic-ray hit or hot pixel rather than an
// object.  The finders, the list cleaning and the one-frame cosmic-ray
// map all judge neighbours by it.
#pragma once

#include <cmath>
#include <cstdint>

#include "common/rounding.h"

namespace xov {

// A sharpness divisor of 1 or below (in size) would call every neighbour
// of every peak low: there is then no sharpness test.
inline bool sharp_test_runs(float rwd) { return std::fabs(rwd) > 1.0f; }

// The test of the neighbours of a peak P on a background `level` whose
// noise is `noise`, with the divisor d: the base lies the noise below the
// level (the level's square root only on a sky whose noise it is), and
// the step is t = nint((P - base) / d).  A neighbour is low when its value
// minus the base is at most t, and either it holds no light (it lies
// within one and a half noises above the level) or it stands below the
// cut by more than its noise.  A hit's neighbours hold no light: they
// count as the plain cut counts them, and where the cut lies above the
// band of the sky's noise that holds them, all of that band counts.  A
// faint star's neighbours hold light, and where the step lies only a few
// noises above them their noise alone would put some below the plain cut
// and the star would pass for a hit.
struct SharpCut {
    long long base = 0;
    long long step = 0;
    float noise = 0.0f;

    SharpCut(std::int32_t peak, float level, float sig, float d) : noise(std::fabs(sig)) {
        base = nint(level - noise);
        step = nint(static_cast<float>(static_cast<long long>(peak) - base) / d);
    }
    // Above the band of no light (the base lies one noise below the level).
    bool lit(std::int32_t v) const { return static_cast<float>(static_cast<long long>(v) - base) > 2.5f * noise; }
    bool low(std::int32_t v) const {
        const long long e = static_cast<long long>(v) - base;
        if (e > step) return false;
        return !lit(v) || static_cast<float>(e) <= static_cast<float>(step) - noise;
    }
};

// The low side and diagonal neighbours of the peak of a 3 x 3 block
// (row after row, the peak at [4]; `valid` false for a neighbour without
// data, which is never low).  A low neighbour whose corner of the block
// holds light counts only where the neighbour across the peak from it is
// low too: light falling off to one side alone is the slope of an object
// whose centre lies a pixel off the peak (the brightest pixel of a faint
// star wanders with the noise), not the sharpness of a hit, whose
// neighbours hold no light.  A corner holds light when the neighbour
// stands above the level by more than half its noise and the mean of it
// and the two beside it along the block's edge by more than 2.5 of that
// mean's noise (the pixels' noise over the square root of 3): one pixel
// alone cannot tell a star's faint wing from the sky's noise.
struct SharpCounts {
    int side = 0, diag = 0;
};
inline SharpCounts sharp_neighbours(const std::int32_t (&block)[9], const bool (&valid)[9], float level, float noise, float d) {
    const SharpCut cut(block[4], level, noise, d);
    bool low[9] = {};
    for (int k = 0; k < 9; ++k) low[k] = k != 4 && valid[k] && cut.low(block[k]);
    // The two neighbours beside each one along the block's edge: beside
    // a side neighbour the corners of its edge, beside a corner the side
    // neighbours of its two edges.
    static constexpr int kBeside[9][2] = {{1, 3}, {0, 2}, {1, 5}, {0, 6}, {4, 4}, {2, 8}, {3, 7}, {6, 8}, {5, 7}};
    const auto lit = [&](int k) {
        if (static_cast<double>(block[k]) - level <= 0.5 * static_cast<double>(cut.noise)) return false;
        double sum = static_cast<double>(block[k]) - level;
        int n = 1;
        for (int b : kBeside[k]) {
            if (!valid[b]) continue;
            sum += static_cast<double>(block[b]) - level;
            ++n;
        }
        return sum / n > 2.5 * static_cast<double>(cut.noise) / std::sqrt(static_cast<double>(n));
    };
    SharpCounts c;
    for (int k = 0; k < 9; ++k) {
        if (k == 4 || !low[k]) continue;
        if (!low[8 - k] && lit(k)) continue;
        (k % 2 == 1 ? c.side : c.diag) += 1;
    }
    return c;
}

}  // namespace xov
