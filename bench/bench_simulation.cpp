// The simulation's sky with its rounding into a frame, against drawing the
// same Gaussian deviates alone; and a galaxy's convolution with the seeing
// on the fine grid, against a plain convolution over every element.
#include <cstdint>
#include <vector>

#include "framebench.h"
#include "numeric/numlib.h"
#include "simulation/fieldgen.h"
#include "simulation/placing.h"
#include "support/convarrplain.h"

namespace {

using namespace xov;
using namespace xovbench;

constexpr int kSim = 2048;  // the work picture's side

void BM_SkyGenMakeFrame(benchmark::State& state) {
    const Pics p = full_store();
    static std::vector<float> work(static_cast<std::size_t>(kSim) * kSim);
    float sink = 0.0f;
    versus(
        state,
        [&] {
            int idum = -3;
            float s = 0.0f;
            for (int k = 0; k < kSim * kSim; ++k) s += gasdev(idum);
            sink += s;
            benchmark::DoNotOptimize(sink);
        },
        [&] {
            skygen(1000.0f, 15.0f, kSim, kSim, work, kSim, kSim);
            makeframe(p.frame(1), work, p.nu, p.nv, kSim, kSim, kSim, kSim);
            benchmark::ClobberMemory();
        });
}
BENCHMARK(BM_SkyGenMakeFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ConvarrFineGrid(benchmark::State& state) {
    // A 40 x 40 fine grid of which the middle 19 x 19 hold the galaxy, and
    // a 99 x 99 seeing kernel.
    static Grid gala, kern, res, ref;
    int seed = -11;
    for (int j = 11; j <= 29; ++j)
        for (int i = 11; i <= 29; ++i) gala.at(i, j) = ran1(seed);
    for (int j = 1; j <= 99; ++j)
        for (int i = 1; i <= 99; ++i) kern.at(i, j) = 1.0f / (1.0f + 0.01f * static_cast<float>((i - 50) * (i - 50) + (j - 50) * (j - 50)));
    float rnorm = 0.0f;
    convarr(gala, 40, kern, 99, res, rnorm);
    xovtest::plain_convarr(gala, 40, kern, 99, ref);
    for (int j = 1; j <= 40; ++j)
        for (int i = 1; i <= 40; ++i)
            if (res.at(i, j) != ref.at(i, j)) {
                state.SkipWithError("convarr differs from the plain convolution");
                return;
            }
    versus(
        state, [&] { xovtest::plain_convarr(gala, 40, kern, 99, ref); benchmark::ClobberMemory(); },
        [&] { convarr(gala, 40, kern, 99, res, rnorm); benchmark::ClobberMemory(); });
}
BENCHMARK(BM_ConvarrFineGrid)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
