// "gsky" on a whole 2150 x 4650 frame: 40 rows, the mode of each, their
// median.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "common/console.h"
#include "common/frames.h"
#include "common/store.h"
#include "numeric/numlib.h"
#include "numeric/stripsky.h"

namespace {

using namespace xov;

// This file sets its own frame size rather than taking it from the shared bench helpers.
constexpr int kNu = 2150, kNv = 4650;

void BM_GskyFullFrame(benchmark::State& state) {
    // Built once: room for two frames, of which only the first is filled, with a sky rising 0.01
    // per row plus noise from a fixed seed.
    static std::vector<std::int32_t> w = [] {
        std::vector<std::int32_t> v(static_cast<std::size_t>(kNu) * kNv * 2);
        int seed = -99;
        for (int j = 1; j <= kNv; ++j)
            for (int i = 1; i <= kNu; ++i)
                v[static_cast<std::size_t>(j - 1) * kNu + static_cast<std::size_t>(i - 1)] =
                    static_cast<std::int32_t>(std::lround(1000.0 + 0.01 * j + 8.0 * gasdev(seed)));
        return v;
    }();
    // The stored sizes of frame 1 are set to match the buffer before the timed loop.
    pic.nii(1) = kNu;
    pic.njj(1) = kNv;
    static std::FILE* devnull = std::fopen("/dev/null", "w");
    console_reset_for_test(nullptr, devnull);
    const Pics p{w.data(), kNu, kNv, 2};
    for (auto _ : state) {
        std::array<int, 5> args{1, 0, 0, 0, 0};
        stripmode(args, p);
        benchmark::DoNotOptimize(args);
    }
    // Resets the console after timing.
    console_reset_for_test(nullptr, nullptr);
}
BENCHMARK(BM_GskyFullFrame)->Unit(benchmark::kMillisecond);

}  // namespace
