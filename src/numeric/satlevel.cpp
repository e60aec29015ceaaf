/*
 * Works out the value from which a frame's pixels count as saturated, from its SATURATE card, the
 * adusat setting and the range its stored integer type could hold. grid_sky takes a median sky
 * from a sparse grid of pixels. level_above_sky keeps a given level while that sky lies below it
 * and otherwise falls back to the card or storage_top. sky_saturation_limit turns that result into
 * a limit, and say_unknown_saturation warns when no level lies above the sky.
 */
#include "numeric/satlevel.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/frames.h"
#include "common/storedcards.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"

namespace xov {

std::int32_t storage_top(int f) {
    if (f < 1 || f > kMaxFrames || headerst.nhbst(f) < 1) return 0;
    // A tile-compressed picture keeps its own type in ZBITPIX; BITPIX
    // there describes the table that holds it.
    int bitpix = 0;
    // ZBITPIX is tried before BITPIX; a frame with neither gives 0.
    if (!stored_int(f, "ZBITPIX", bitpix) && !stored_int(f, "BITPIX", bitpix)) return 0;
    double lo = 0.0, hi = 0.0;
    if (bitpix == 8) {
        hi = 255.0;
    } else if (bitpix == 16) {
        lo = -32768.0;
        hi = 32767.0;
    } else {
        return 0;
    }
    const double scale = headerst.bscst(f), zero = headerst.bzest(f);
    // The larger end is taken because a negative BSCALE swaps the ends; for example, 16-bit with
    // BSCALE 1 and BZERO 32768 gives 65535.
    const double top = std::max(zero + scale * lo, zero + scale * hi);
    // The negated test also turns a NaN top into 0.
    if (!(top >= 1.0)) return 0;
    return trunc_int(std::min(top, 2147483647.0));
}

std::int32_t saturation_level(int f, float adusat) {
    const float card = f >= 1 && f <= kMaxFrames ? fitspar.saturate(f) : 0.0f;
    if (card >= 1.0f) return trunc_int(card);
    const std::int32_t adu = adusat >= 1.0f ? trunc_int(adusat) : 0;
    return std::max(adu, storage_top(f));
}

bool grid_sky(int f, float& sky) {
    if (f < 1 || f > kMaxFrames) return false;
    const Pics p = pics(f);
    const int ni = std::min(pic.nii(f), p.nu), nj = std::min(pic.njj(f), p.nv);
    if (ni < 1 || nj < 1) return false;
    // A square grid whose step spreads at most kSkyGridPixels over the
    // picture.
    const double area = static_cast<double>(ni) * static_cast<double>(nj);
    // Example: a 2048 x 2048 picture gives sqrt(4194304 / 1024) = 64, so 32 x 32 = 1024 samples
    // starting at row 33.
    const int step = std::max(1, static_cast<int>(std::ceil(std::sqrt(area / kSkyGridPixels))));
    std::vector<std::int32_t> v;
    v.reserve(static_cast<std::size_t>(kSkyGridPixels) + 64);
    for (int j = 1 + step / 2; j <= nj; j += step) {
        const std::int32_t* row = &p.ix(1, j, f);
        // row points at column 1, so row[i] is column i + 1 and the columns also start at 1 + step
        // / 2.
        for (int i = step / 2; i < ni; i += step)
            if (!is_blank(row[i])) v.push_back(row[i]);
    }
    if (v.empty()) return false;
    // For an even count this takes the upper of the two middle values.
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    sky = static_cast<float>(*mid);
    return true;
}

float level_above_sky(int f, float level) {
    float sky = 0.0f;
    if (!grid_sky(f, sky) || sky < level) return level;
    const float card = f <= kMaxFrames ? fitspar.saturate(f) : 0.0f;
    if (card > sky) return card;
    const std::int32_t top = storage_top(f);
    if (static_cast<float>(top) > sky) return static_cast<float>(top);
    return 0.0f;
}

std::int32_t sky_saturation_limit(int f, float adusat) {
    const std::int32_t limit = saturation_limit(f, adusat);
    const float own = level_above_sky(f, static_cast<float>(limit));
    if (own == static_cast<float>(limit)) return limit;
    // An unchanged level means the sky lay below the limit; otherwise the frame's own level less
    // 50 is used, or no limit when it is 0.
    return own > 0.0f ? trunc_int(own - 50.0f) : std::numeric_limits<std::int32_t>::max();
}

bool say_unknown_saturation(int f, float adusat) {
    const float card = f >= 1 && f <= kMaxFrames ? fitspar.saturate(f) : 0.0f;
    const float level = card > 0.0f ? card : adusat;
    float sky = 0.0f;
    if (!(level > 0.0f) || !grid_sky(f, sky) || level_above_sky(f, level) > 0.0f) return false;
    outln("  +++ sky " + fmt::ffint(nint(sky)) + " lies above adusat " + fmt::ffint(nint(adusat)) +
          ": no pixel is taken as saturated; set adusat to the frame's saturation level +++");
    return true;
}

}  // namespace xov

