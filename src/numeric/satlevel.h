// The value from which a pixel counts as saturated: it then carries no
// level of the sky and stays out of modes, skies and fits.  And the
// saturation a question offers as the limit or value of a replacement.
#pragma once

#include <cstdint>
#include <limits>

#include "common/header.h"
#include "common/rounding.h"
#include "common/store.h"

namespace xov {

// The functions below take the setting adusat (the camera's saturation
// where a header gives none) as a value: the commands give the user's
// (numeric/satlevel_cmd.h), the pipeline its chip's.

// The frame's SATURATE when its header gave one, else adusat, less 50 as
// for "near saturation" elsewhere; none (the largest value) when neither
// gives a level above 0.
inline std::int32_t saturation_limit(int f, float adusat) {
    const float header = f >= 1 && f <= kMaxFrames ? fitspar.saturate(f) : 0.0f;
    const float level = header > 0.0f ? header : adusat;
    if (!(level > 0.0f)) return std::numeric_limits<std::int32_t>::max();
    return trunc_int(level - 50.0f);
}

// The largest value the file frame f was read from could hold, when it
// held 8- or 16-bit integers (after its BSCALE and BZERO: 65535 for
// unsigned 16-bit data, 32767 for signed); 0 for wider or real pictures
// and for a frame without a stored header.  A camera's converter stops
// there, so counts up to it are real data.
std::int32_t storage_top(int f);

// Frame f's saturation as the questions of the replacing commands offer it
// ("rpge", "rple", "rpsa"), so that Enter replaces no pixel below it and a
// replaced pixel still counts as saturated: the frame's SATURATE when its
// header gave one; else adusat, but never below storage_top (the default
// adusat lies far below the top of unsigned 16-bit data).  0 when nothing
// gives a level above 0: then nothing is offered.
std::int32_t saturation_level(int f, float adusat);

// Frame f's sky as its saturation is judged against: the median of a grid
// of up to kSkyGridPixels of its pixels (blank ones left out); false when
// the frame holds no picture or no valued pixel.
inline constexpr int kSkyGridPixels = 1024;
bool grid_sky(int f, float& sky);

// The level at which frame f saturates, for a command whose own rule gives
// `level` (its SATURATE card, adusat, or a limit just below them): that
// level while the frame's sky (grid_sky) lies below it.  A sky at or above
// it shows that it is not this frame's level, or the sky itself would be
// saturated (the default adusat of 29000 lies far below the top of 16-bit
// data): the frame's own level is taken then, its SATURATE card or, without
// one, the largest value its file could hold (storage_top), whichever lies
// above the sky; 0 when neither does (no level known).
float level_above_sky(int f, float level);

// saturation_limit(f) judged against the frame's sky (level_above_sky):
// the limit itself while the sky lies below it, else the frame's own level
// less 50, or none (the largest value) where nothing gives it.  For the
// commands that leave saturated pixels out of a frame's sky or noise.
std::int32_t sky_saturation_limit(int f, float adusat);

// When frame f's sky lies at or above its saturation (its SATURATE card,
// else adusat) and nothing else gives a level above it, one line that
// names the sky and adusat and asks for adusat to be set; the command then
// takes no pixel as saturated.  Returns whether it said so.
bool say_unknown_saturation(int f, float adusat);

}  // namespace xov
