// "cona" on a whole 2150 x 4650 frame holding some 20,000 blobs over a sky
// with texture, against a plain copy of one frame.
#include <array>
#include <cstdint>

#include "framebench.h"
#include "imageops/connarea.h"

namespace {

using namespace xov;
using namespace xovbench;

void BM_ConaManyAreas(benchmark::State& state) {
    const Pics p = full_store();
    std::int32_t* w = p.frame(1).data();
    for (std::size_t k = 0; k < p.frame_words(); ++k) w[k] = 100 + static_cast<std::int32_t>((k * 7919) % 13);
    // Blobs of 5 x 5 with a bright centre, every 25 columns and 20 rows.
    for (int jc = 10; jc <= kNv - 10; jc += 20)
        for (int ic = 10; ic <= kNu - 10; ic += 25)
            for (int j = jc - 2; j <= jc + 2; ++j)
                for (int i = ic - 2; i <= ic + 2; ++i) p.ix(i, j, 1) = (i == ic && j == jc) ? 900 : 400;
    versus_copy(state, p, [&] {
        std::array<int, 5> args{1, 2, 800, 300, 4};
        conarea(args, 0, p);
    });
}
BENCHMARK(BM_ConaManyAreas)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
