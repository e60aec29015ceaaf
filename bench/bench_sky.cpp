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

// Ring skies as the crowded-field photometry takes them: a ring between
// radius 4 and 10 (about 260 pixels, the centroid's) or 14 and 26 (about
// 1,500, the object's), centred on 1,000 places of a 1000 x 1000 sky of
// noise 12 with a star in every fiftieth pixel, read run by run.
void BM_ring_runs(benchmark::State& state) {
    constexpr int kSide = 1000;
    const int r1 = static_cast<int>(state.range(0)), r2 = static_cast<int>(state.range(1));
    static const std::vector<std::int32_t> sky = [] {
        int seed = -5;
        std::vector<std::int32_t> v(static_cast<std::size_t>(kSide) * kSide);
        for (std::size_t k = 0; k < v.size(); ++k) {
            float x = 1000.0f + 12.0f * gasdev(seed);
            if (k % 50 == 0) x += 3000.0f * ran1(seed);
            v[k] = nint(x);
        }
        return v;
    }();
    std::vector<std::vector<PixelRun>> rings;
    for (int c = 0; c < 1000; ++c) {
        const int io = 40 + (c * 37) % (kSide - 80), jo = 40 + (c * 53) % (kSide - 80);
        std::vector<PixelRun> runs;
        for (int dy = -r2; dy <= r2; ++dy) {
            int a = -1;
            for (int dx = -r2; dx <= r2 + 1; ++dx) {
                const int d2 = dx * dx + dy * dy;
                const bool in = dx <= r2 && d2 >= r1 * r1 && d2 <= r2 * r2;
                if (in && a < 0) a = dx;
                if (!in && a >= 0) {
                    runs.push_back({sky.data() + static_cast<std::size_t>(jo + dy) * kSide + (io + a), dx - a});
                    a = -1;
                }
            }
        }
        rings.push_back(runs);
    }
    std::vector<float> z(static_cast<std::size_t>(4 * r2 * r2 + 64));
    long long pixels = 0;
    for (auto _ : state) {
        for (const std::vector<PixelRun>& runs : rings) {
            int n = 0;
            for (const PixelRun& r : runs) n += r.n;
            int nz3 = 0, niter = 0;
            float mean = 0, med = 0, mode = 0, sig = 0, skew = 0, rej = 0, one = 0;
            mmm_pixel_runs(runs, n, z, nz3, mean, med, mode, sig, skew, rej, niter, 1.0f, one);
            benchmark::DoNotOptimize(mode);
            pixels += n;
        }
    }
    state.counters["ns/pixel"] = benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ring_runs)->Args({4, 10})->Args({14, 26})->Unit(benchmark::kMillisecond);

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
