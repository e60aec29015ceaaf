// N x N smoothing of a frame by the window mean ("smoo") or by a tapered
// kernel ("tsmo").
#pragma once

#include "common/store.h"

namespace xov {

// The kinds: the window mean (its window shrinks at the picture's edges,
// the mean truncated toward zero), and the tapered kernel of weights
// 1 / (1 + distance), at most 11 x 11, rounded (the border of half the
// size keeps the picture's own pixels).
enum : int { kSmoothTapered = 0, kSmoothMean = 1 };

// Where the result goes: back into the frame, or left in the scratch frame
// (with the frame's size) while the frame stays as it was.
enum class SmoothTo { frame, scratch };

inline constexpr int kTaperMax = 11;

// Smooths frame nfr (0: ask) with N x N windows (0, even or negative: ask)
// of the given kind.  Always done.
bool smooth(int nfr, int n, int kind, const Pics& p, SmoothTo to = SmoothTo::frame);

}  // namespace xov
