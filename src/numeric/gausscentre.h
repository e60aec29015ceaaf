// The centre of a round object from its valued pixels alone, for objects
// partly hidden by an area without data: a first-moment centre (or any
// centre that stands the object's light symmetric about it) has nothing
// to find along the hidden side, and one whose missing pixels were given
// the object's profile around a guessed centre stays at the guess.
#pragma once

#include <cstdint>
#include <span>

namespace xov {

// Fits a circular Gaussian above `sky` (amplitude, width and centre) by
// least squares to the pixels of the square window `win` (side x side, row
// by row, pixel (a, b) at [(b - 1) side + a - 1]) that lie within `radius`
// of (x, y) and are not marked in `hidden` (same layout).  On success x and
// y receive the fitted centre, in window pixels, and true is returned;
// false (x, y unchanged) when fewer than 8 pixels count, the fit does not
// converge, its amplitude is not above the sky, its width is not between
// 0.4 and 15 pixels or its centre lies more than `reach` pixels from the
// start.
// How far the fit may move the centre of an object beside an area without
// data from where its centring started: a star's centre lies within
// 0.71 px of its brightest pixel; a fit that goes farther (over a close
// pair, 1.5 px to the middle of the two) follows other light.
inline constexpr float kBlankFitReach = 1.0f;

bool gauss_centre(std::span<const std::int32_t> win, std::span<const char> hidden, int side, float sky, float radius, float reach, float& x,
                  float& y);

}  // namespace xov
