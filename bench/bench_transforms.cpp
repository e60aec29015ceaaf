// Smoothing by the window mean with small and large windows (running sums:
// the time must not grow with the window) and a fractional shift, on whole
// 2150 x 4650 frames against a plain copy of one frame.
#include <cstdint>

#include "common/console.h"
#include "framebench.h"
#include "imageops/smooth.h"
#include "imageops/transforms.h"

namespace {

using namespace xov;
using namespace xovbench;

Pics textured_store() {
    const Pics p = full_store();
    static bool filled = false;
    if (!filled) {
        for (int f = 1; f <= kKf; ++f) {
            std::int32_t* w = p.frame(f).data();
            for (std::size_t k = 0; k < p.frame_words(); ++k) w[k] = 1000 + static_cast<std::int32_t>((k * 7919 + f) % 211);
        }
        filled = true;
    }
    return p;
}

void BM_SmooN(benchmark::State& state) {
    const Pics p = textured_store();
    const int n = static_cast<int>(state.range(0));
    versus_copy(state, p, [&] { smooth(1, n, kSmoothMean, p); });
}
BENCHMARK(BM_SmooN)->Arg(3)->Arg(31)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ShifFractional(benchmark::State& state) {
    const Pics p = textured_store();
    versus_copy(state, p, [&] { shiftp(1, 0.37f, -0.61f, p, 0); });
}
BENCHMARK(BM_ShifFractional)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
