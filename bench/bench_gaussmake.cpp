// "make" with noise on a full frame: the noise values, twenty star boxes
// and the background over every pixel, against a plain copy of one frame.
#include <vector>

#include "framebench.h"
#include "simulation/gaussmake.h"

namespace {

using namespace xov;
using namespace xovbench;

void BM_MakeNoise(benchmark::State& state) {
    const Pics p = full_store();
    std::vector<MakeObj> objs;
    for (int k = 0; k < kMakeMaxObj; ++k) objs.push_back({100 + 97 * k, 200 + 211 * k, 10000.0f + 500.0f * static_cast<float>(k)});
    versus_copy(state, p, [&] {
        makepic(1, 1000.0f, 0.0f, 6.2f, objs, true, p);
        benchmark::ClobberMemory();
    });
}
BENCHMARK(BM_MakeNoise)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
