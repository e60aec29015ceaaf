// Convolution of a whole 2150 x 4650 frame with a 31 x 31 kernel ("conv"),
// and the two-frame cosmic-ray map with local boxes ("crm2") of two such
// frames, against a plain copy of one frame.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "common/console.h"
#include "common/frames.h"
#include "common/xovarm.h"
#include "framebench.h"
#include "imageops/convolve.h"
#include "imageops/crmap2.h"
#include "numeric/numlib.h"

namespace {

using namespace xov;
using namespace xovbench;

// Sky with noise and stars in frame f; seed gives the noise.
void star_field(const Pics& p, int f, int seed) {
    std::int32_t* w = p.frame(f).data();
    for (std::size_t k = 0; k < p.frame_words(); ++k) w[k] = static_cast<std::int32_t>(std::lround(1000.0 + 15.0 * gasdev(seed)));
    for (int s = 0; s < 3000; ++s) {
        const int ic = 20 + (s * 7919) % (kNu - 40), jc = 20 + (s * 104729) % (kNv - 40);
        for (int j = jc - 6; j <= jc + 6; ++j)
            for (int i = ic - 6; i <= ic + 6; ++i)
                p.ix(i, j, f) += static_cast<std::int32_t>(20000.0 * std::exp(-((i - ic) * (i - ic) + (j - jc) * (j - jc)) / 5.0));
    }
}

void BM_Conv31(benchmark::State& state) {
    const Pics p = full_store();
    star_field(p, 1, -7);
    pic.nii(2) = pic.njj(2) = 31;
    for (int j = 1; j <= 31; ++j)
        for (int i = 1; i <= 31; ++i) p.ix(i, j, 2) = 1 + (i * j) % 7;
    versus_copy(state, p, [&] { convolve(1, 2, 3, p); });
}
BENCHMARK(BM_Conv31)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Crm2(benchmark::State& state) {
    const Pics p = full_store();
    star_field(p, 1, -7);
    star_field(p, 2, -11);
    for (long long h = 0; h < 5000; ++h)  // hits in the first exposure
        p.ix(3 + static_cast<int>((h * 15485863) % (kNu - 6)), 3 + static_cast<int>((h * 32452843) % (kNv - 6)), 1) += 3000;
    xovarm.iir = 11;
    xovarm.ior = 15;
    // Map 3, no shift, strip skies, threshold 1.5, for every run.
    static char answers[] = "3\n0 0\ns\n1.5\n";
    static std::FILE* devnull = std::fopen("/dev/null", "w");
    versus_copy(state, p, [&] {
        std::FILE* in = fmemopen(answers, sizeof answers - 1, "r");
        console_reset_for_test(in, devnull);
        clcosb(1, 2, xovarm.iir, xovarm.ior, 0, p);
        console_reset_for_test(nullptr, devnull);
        std::fclose(in);
    });
}
BENCHMARK(BM_Crm2)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
