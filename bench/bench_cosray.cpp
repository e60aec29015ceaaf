// The one-frame cosmic-ray search ("crm1") over a whole 2150 x 4650 frame
// of sky with noise, stars and hits, 7 x 7 filter, against a plain copy of
// one frame.
#include <cmath>
#include <cstdint>

#include "common/xovarm.h"
#include "framebench.h"
#include "imageops/cosray.h"
#include "numeric/numlib.h"

namespace {

using namespace xov;
using namespace xovbench;

void BM_Crm1(benchmark::State& state) {
    const Pics p = full_store();
    xovarm.skcmed = 2.0f;
    xovarm.skcmean = 1.0f;
    int seed = -31;
    std::int32_t* w = p.frame(1).data();
    for (std::size_t k = 0; k < p.frame_words(); ++k) w[k] = static_cast<std::int32_t>(std::lround(1000.0 + 15.0 * gasdev(seed)));
    for (int s = 0; s < 3000; ++s) {  // stars
        const int ic = 20 + (s * 7919) % (kNu - 40), jc = 20 + (s * 104729) % (kNv - 40);
        for (int j = jc - 6; j <= jc + 6; ++j)
            for (int i = ic - 6; i <= ic + 6; ++i)
                p.ix(i, j, 1) += static_cast<std::int32_t>(20000.0 * std::exp(-((i - ic) * (i - ic) + (j - jc) * (j - jc)) / 5.0));
    }
    for (long long h = 0; h < 5000; ++h)  // hits
        p.ix(3 + static_cast<int>((h * 15485863) % (kNu - 6)), 3 + static_cast<int>((h * 32452843) % (kNv - 6)), 1) += 3000;
    CrSearch s;
    s.isb = s.jsb = 7;
    s.sigcrit = 6.0f;
    versus_copy(state, p, [&] { crsearch(1, 2, s, 9, 4.0f, 0, p); });
}
BENCHMARK(BM_Crm1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
