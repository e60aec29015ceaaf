// The picture store `dumpic` and its frame geometry `buffsize`.
//
// One block of 50,000,000 32-bit words, cut into kf frames of nu x nv.
// Pixel (i, j) of frame f (i along a row, j the row number, both from 1) is
// word (f-1)*nu*nv + (j-1)*nu + i.  The top 2,000,000 words are the scratch
// area; operations keep their own work buffers instead of laying them there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace xov {

inline constexpr int kStoreWords = 50'000'000;
inline constexpr int kScratchWords = 2'000'000;
inline constexpr int kScratchStart = kStoreWords - kScratchWords + 1;  // word 48,000,001
inline constexpr int kMaxFrames = 15;

struct buffsize_t {
    int nbuff = 0;  // words in the store (the frame count uses it; the store keeps 50,000,000)
    int nu = 0;     // pixels per row of a frame
    int nv = 0;     // rows per frame
};
extern buffsize_t buffsize;

// The store itself: mapped zero-filled on first use.
std::int32_t* dumpic();

// The store as handed to picture handlers ("P"): the words with the geometry.
struct Pics {
    std::int32_t* ixb;
    int nu;
    int nv;
    int kf;
    // The frames are the survey pipeline's chip: a value from -2 to 2 holds
    // no data, and frame 1's pixels remembered as without data or masked
    // when the chip was read (common/nodata.h) are left out too.  The
    // pipeline gives its views this rule; a plain view has it off.
    bool chip_rules = false;
    // The camera's saturation where a frame's header gives none (the
    // setting adusat as the caller gives it; 0: no level known).
    float adusat = 0.0f;

    std::size_t frame_words() const { return static_cast<std::size_t>(nu) * static_cast<std::size_t>(nv); }
    // Index of pixel (i, j) of frame f in ixb (0-based word index).
    std::size_t word(int i, int j, int f) const {
        return static_cast<std::size_t>(f - 1) * frame_words() +
               static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nu) + static_cast<std::size_t>(i - 1);
    }
    std::int32_t& ix(int i, int j, int f) const { return ixb[word(i, j, f)]; }
    // Whole frame f as one span of nu*nv words.
    std::span<std::int32_t> frame(int f) const { return {ixb + word(1, 1, f), frame_words()}; }
    // Row j of frame f, nu words.
    std::span<std::int32_t> row(int j, int f) const { return {ixb + word(1, j, f), static_cast<std::size_t>(nu)}; }
};

// The store with the current geometry and the given frame count.
Pics pics(int kf);

}  // namespace xov
