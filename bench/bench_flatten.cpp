// Self-flattening by blocks ("sfla") and by rows ("rfla") of a whole
// 2150 x 4650 frame of sky with a gradient and noise, and the two-frame
// cleaning ("clcr") of two such frames, against a plain copy of one frame.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/xovarm.h"
#include "framebench.h"
#include "imageops/selflat.h"
#include "imageops/twoframe.h"
#include "numeric/numlib.h"

namespace {

using namespace xov;
using namespace xovbench;

// Frame 1 holds the sky.  A flattening changes it only slightly, which
// costs the next run the same.
Pics gradient_store() {
    const Pics p = full_store();
    static bool filled = false;
    if (!filled) {
        int seed = -11;
        std::int32_t* w = p.frame(1).data();
        for (int j = 1; j <= kNv; ++j)
            for (int i = 1; i <= kNu; ++i)
                w[static_cast<std::size_t>(j - 1) * kNu + static_cast<std::size_t>(i - 1)] =
                    static_cast<std::int32_t>(std::lround(1000.0 + 0.05 * j + 0.02 * i + 12.0 * gasdev(seed)));
        filled = true;
    }
    xovarm.skcmed = 2.0f;
    xovarm.skcmean = 1.0f;
    xovarm.ijflat = 7;
    return p;
}

void BM_Sfla(benchmark::State& state) {
    const Pics p = gradient_store();
    // Blocks of 64: the smallest size whose grid fits 155 blocks along 4650 rows.
    versus_copy(state, p, [&] { selflat_blocks(1, 64, "", p); });
}

void BM_Rfla(benchmark::State& state) {
    const Pics p = gradient_store();
    versus_copy(state, p, [&] { flatrow(1, FlatRanges{1, kNu}, 0, p, 7, 0); });
}

// Two exposures of the same sky (frames 1 and 2, with their own noise)
// cleaned against each other, shift 0 0 and threshold 5 answered.
void BM_Clcr(benchmark::State& state) {
    const Pics p = gradient_store();
    int seed = -23;
    std::int32_t* a = p.frame(1).data();
    std::int32_t* b = p.frame(2).data();
    for (std::size_t k = 0; k < p.frame_words(); ++k) b[k] = a[k] + static_cast<std::int32_t>(std::lround(8.0 * gasdev(seed)));
    std::string answers;
    for (int k = 0; k < 40; ++k) answers += "0 0\n5\n";
    std::FILE* in = fmemopen(answers.data(), answers.size(), "r");
    std::FILE* devnull = std::fopen("/dev/null", "w");
    console_reset_for_test(in, devnull);
    versus_copy(state, p, [&] { clcos(1, 2, 0, p); });
    console_reset_for_test(nullptr, devnull);
    std::fclose(in);
    std::fclose(devnull);
}

}  // namespace

BENCHMARK(BM_Sfla)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Rfla)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Clcr)->Unit(benchmark::kMillisecond)->Iterations(3);
