// "medf" with 5 x 5 and 15 x 15 windows over a whole 2150 x 4650 frame of
// sky with noise and stars, against a plain copy of one frame, and the
// 15 x 15 against the 5 x 5.
#include <array>
#include <cmath>
#include <cstdint>

#include "framebench.h"
#include "imageops/medianfilter.h"
#include "numeric/numlib.h"

namespace {

using namespace xov;
using namespace xovbench;

Pics sky_store() {
    const Pics p = full_store();
    static bool filled = false;
    if (!filled) {
        int seed = -7;
        std::int32_t* w = p.frame(1).data();
        for (std::size_t k = 0; k < p.frame_words(); ++k)
            w[k] = static_cast<std::int32_t>(std::lround(1000.0 + 15.0 * gasdev(seed)));
        for (int s = 0; s < 3000; ++s) {  // stars up to the 16-bit top
            const int ic = 20 + (s * 7919) % (kNu - 40), jc = 20 + (s * 104729) % (kNv - 40);
            for (int j = jc - 6; j <= jc + 6; ++j)
                for (int i = ic - 6; i <= ic + 6; ++i) {
                    const double r2 = (i - ic) * (i - ic) + (j - jc) * (j - jc);
                    p.ix(i, j, 1) += static_cast<std::int32_t>(60000.0 * std::exp(-r2 / 4.0) / (1 + s % 5));
                }
        }
        filled = true;
    }
    return p;
}

void BM_MedfSquare(benchmark::State& state) {
    const Pics p = sky_store();
    const int s = static_cast<int>(state.range(0));
    const MedSection whole{1, 1, kNu, kNv};
    versus_copy(state, p, [&] { median_section(p, 1, whole, s, s, MedianMethod::histogram, &p.ix(1, 1, 2), kNu); });
}
BENCHMARK(BM_MedfSquare)->Arg(5)->Arg(15)->Unit(benchmark::kMillisecond)->Iterations(3);

// 15 x 15 against 5 x 5 in the same iterations: "ratio" is how many times
// the 5 x 5 filter's time the 15 x 15 takes.
void BM_Medf15Over5(benchmark::State& state) {
    const Pics p = sky_store();
    const MedSection whole{1, 1, kNu, kNv};
    auto square = [&](int s) { median_section(p, 1, whole, s, s, MedianMethod::histogram, &p.ix(1, 1, 2), kNu); };
    versus(state, [&] { square(5); }, [&] { square(15); });
}
BENCHMARK(BM_Medf15Over5)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
