// "sshi" on a whole 2150 x 4650 frame against a plain copy of one frame:
// fractional shifts on both axes (two 45-tap passes), and each pass alone
// (the other axis then a plain copy), so that the two passes can be
// compared with each other.
#include <cstdint>

#include "common/xovarm.h"
#include "framebench.h"
#include "psf/sincshif.h"

namespace {

using namespace xov;
using namespace xovbench;

Pics sinc_store() {
    const Pics p = full_store();
    xovarm.isincf = 45;
    xovarm.isincs = 1;
    xovarm.jsincs = 1;
    static bool filled = false;
    if (!filled) {
        for (int f = 1; f <= kKf; ++f) draw_star_frame(p, f);
        filled = true;
    }
    return p;
}

void BM_SshiBothAxes(benchmark::State& state) {
    const Pics p = sinc_store();
    versus_copy(state, p, [&] { sincshif(1, 0.37f, -0.61f, p); });
}
BENCHMARK(BM_SshiBothAxes)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SshiIPassOnly(benchmark::State& state) {
    const Pics p = sinc_store();
    versus_copy(state, p, [&] { sincshif(1, 0.37f, 0.0f, p); });
}
BENCHMARK(BM_SshiIPassOnly)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SshiJPassOnly(benchmark::State& state) {
    const Pics p = sinc_store();
    versus_copy(state, p, [&] { sincshif(1, 0.0f, -0.61f, p); });
}
BENCHMARK(BM_SshiJPassOnly)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
