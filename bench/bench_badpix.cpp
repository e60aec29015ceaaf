// "bpfi" on a whole 2150 x 4650 frame with 1% of its pixels bad and a few
// bad columns, against a plain copy of one frame.
#include <cstdint>

#include "framebench.h"
#include "imageops/badpix.h"

namespace {

using namespace xov;
using namespace xovbench;

void BM_BpfiOnePercent(benchmark::State& state) {
    const Pics p = full_store();
    std::int32_t* picture = p.frame(1).data();
    std::int32_t* mask = p.frame(2).data();
    for (std::size_t k = 0; k < p.frame_words(); ++k) {
        picture[k] = 1000 + static_cast<std::int32_t>((k * 7919) % 97);
        mask[k] = (k * 2654435761u) % 100 == 0 ? 1 : 0;  // 1% scattered
    }
    for (int c : {100, 101, 700, 1500, 2000})
        for (int j = 1; j <= kNv; ++j) p.ix(c, j, 2) = 1;
    versus_copy(state, p, [&] { bpfix(1, 2, 0, p); });
}
BENCHMARK(BM_BpfiOnePercent)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
