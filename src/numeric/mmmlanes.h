// The pieces the 8-lane (AVX2) and 16-lane (AVX-512) forms of mmm share:
// the finder's patch size, where a stream's results go, which lanes the
// machine has, and the 16-lane stream.
#pragma once

#include <cstdint>

#include "numeric/mmm.h"
#include "numeric/numlib.h"

namespace xov::skylanes {

// The finder's patches: samples of 25, at the usual scale.
constexpr int kLanePlaces = 25;

// Where the stream's results go: whole records (an MmmOne per sample), or
// each sample's level and marks alone.
struct LevelSink {
    float* level;
    unsigned char* marks;
    float flat_skew;
};
inline void put(MmmOne* out, int id, const MmmOne& o) { out[id] = o; }
inline void put(const LevelSink& sink, int id, const MmmOne& o) {
    const bool flat = o.skew > sink.flat_skew;
    sink.level[id] = flat ? o.onemean : o.mode;
    sink.marks[id] = static_cast<unsigned char>((o.taken ? kLevelTaken : 0) | (flat ? kLevelFlat : 0));
}

inline bool have_avx2() { return lane_width() >= LaneWidth::avx2; }
inline bool have_avx512() { return lane_width() == LaneWidth::avx512; }

// mmm_sorted_whole of a stream of count sorted samples of 25 whole numbers
// on sixteen lanes (AVX-512; only where have_avx512()), the results to
// out(id) or to the sink's level and marks.
void stream25_wide(int count, SortedSamples25 fill, void* ctx, MmmOne* out);
void stream25_wide(int count, SortedSamples25 fill, void* ctx, const LevelSink& out);

}  // namespace xov::skylanes
