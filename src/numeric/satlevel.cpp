#include "numeric/satlevel.h"

#include <algorithm>
#include <string_view>

#include "common/textfield.h"
#include "common/textread.h"

namespace xov {

namespace {

// The integer value (columns 11-30) of the card `key` among the stored
// cards of frame f, up to the END card; false when there is none.
bool stored_int(int f, std::string_view key, int& value) {
    const int nhb = std::min(headerst.nhbst(f), kMaxBlocks);
    const std::string_view h = headerst.headbst(f);
    for (int k = 0; k < nhb * kCardsPerBlock; ++k) {
        const std::size_t at = static_cast<std::size_t>(k) * kCardLen;
        if (at + kCardLen > h.size()) break;
        const std::string_view card = h.substr(at, kCardLen);
        const std::string_view name = trimr(card.substr(0, 8));
        if (name == "END") break;
        if (name == key && card.substr(8, 2) == "= ") return read_int(trimr(card.substr(10, 20)), value);
    }
    return false;
}

}  // namespace

std::int32_t storage_top(int f) {
    if (f < 1 || f > kMaxFrames || headerst.nhbst(f) < 1) return 0;
    // A tile-compressed picture keeps its own type in ZBITPIX; BITPIX
    // there describes the table that holds it.
    int bitpix = 0;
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
    const double top = std::max(zero + scale * lo, zero + scale * hi);
    if (!(top >= 1.0)) return 0;
    return trunc_int(std::min(top, 2147483647.0));
}

std::int32_t saturation_level(int f) {
    const float card = f >= 1 && f <= kMaxFrames ? fitspar.saturate(f) : 0.0f;
    if (card >= 1.0f) return trunc_int(card);
    const std::int32_t adu = xovarm.adusat >= 1.0f ? trunc_int(xovarm.adusat) : 0;
    return std::max(adu, storage_top(f));
}

}  // namespace xov
