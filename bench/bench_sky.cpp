// Speed of the sky estimator on a large sample and of the pixel statistics
// on a full default frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "common/console.h"
#include "common/frames.h"
#include "common/store.h"
#include "numeric/mmm.h"
#include "numeric/numlib.h"
#include "numeric/pstat.h"

namespace {

using namespace xov;

std::vector<float> sky_sample(int n) {
    int seed = -3;
    std::vector<float> z(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        float v = 1000.0f + 12.0f * gasdev(seed);
        if (k % 50 == 0) v += 3000.0f * ran1(seed);  // stars
        z[static_cast<std::size_t>(k)] = static_cast<float>(nint(v));
    }
    return z;
}

void BM_mmm(benchmark::State& state) {
    const std::vector<float> orig = sky_sample(static_cast<int>(state.range(0)));
    std::vector<float> z(orig.size());
    for (auto _ : state) {
        state.PauseTiming();
        z = orig;
        state.ResumeTiming();
        int nz3 = 0, niter = 0;
        float mean = 0, med = 0, mode = 0, sig = 0, skew = 0, rej = 0, one = 0;
        mmm(z, static_cast<int>(z.size()), nz3, mean, med, mode, sig, skew, rej, niter, 1.0f, one);
        benchmark::DoNotOptimize(mode);
    }
}
BENCHMARK(BM_mmm)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// A full 2150 x 4650 frame in the picture store.
struct FullFrame {
    Pics p;
    FullFrame() : p{dumpic(), 2150, 4650, 4} {
        int seed = -9;
        for (int j = 1; j <= p.nv; ++j)
            for (int i = 1; i <= p.nu; ++i) p.ix(i, j, 1) = 1000 + static_cast<int>(20.0f * ran1(seed));
        pic.nii(1) = p.nu;
        pic.njj(1) = p.nv;
    }
};

// "psta" (mode 0: every pixel) and "pmod" (mode 1: the first 100,000
// pixels and their sort) over the whole picture; the result line goes to
// /dev/null.
void BM_pstat_full_frame(benchmark::State& state) {
    static FullFrame f;
    const int mode = static_cast<int>(state.range(0));
    std::FILE* sink = std::fopen("/dev/null", "w");
    console_reset_for_test(nullptr, sink);
    for (auto _ : state) {
        float ave = 0, sig = 0;
        int npix = 0;
        pstat(1, 1, 1, f.p.nu, f.p.nv, ave, sig, npix, mode, f.p);
        benchmark::DoNotOptimize(ave);
    }
    console_reset_for_test(nullptr, nullptr);
    std::fclose(sink);
}
BENCHMARK(BM_pstat_full_frame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
