// Aperture photometry: building the tables (aparay and the surface
// coefficients) and measuring with auphot, over 10,000 objects on a
// 2150 x 4650 frame with noise and stars.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "common/apert.h"
#include "common/console.h"
#include "common/frames.h"
#include "common/store.h"
#include "common/xovarm.h"
#include "numeric/aperture.h"
#include "numeric/numlib.h"

namespace {

using namespace xov;

constexpr int kNu = 2150, kNv = 4650, kObjects = 10'000;

struct Field {
    std::vector<std::int32_t> w;
    std::vector<std::array<int, 2>> pos;
    Field() : w(static_cast<std::size_t>(kNu) * kNv * 2) {
        int seed = -1234;
        for (std::size_t k = 0; k < static_cast<std::size_t>(kNu) * kNv; ++k)
            w[k] = static_cast<std::int32_t>(std::lround(1000.0 + 10.0 * gasdev(seed)));
        // Objects on a grid, away from the edges; a star on each.
        for (int k = 0; k < kObjects; ++k) {
            const int io = 40 + (k % 100) * 20, jo = 40 + (k / 100) * 45;
            pos.push_back({io, jo});
            for (int j = jo - 6; j <= jo + 6; ++j)
                for (int i = io - 6; i <= io + 6; ++i) {
                    const double r2 = (i - io - 0.3) * (i - io - 0.3) + (j - jo + 0.2) * (j - jo + 0.2);
                    w[static_cast<std::size_t>(j - 1) * kNu + static_cast<std::size_t>(i - 1)] +=
                        static_cast<std::int32_t>(5000.0 * std::exp(-r2 / 4.5));
                }
        }
        pic.nii(1) = kNu;
        pic.njj(1) = kNv;
    }
    Pics p() { return {w.data(), kNu, kNv, 2}; }
};

Field& field() {
    static Field f;
    return f;
}

void quiet() {
    static std::FILE* devnull = std::fopen("/dev/null", "w");
    console_reset_for_test(nullptr, devnull);
}

// Per object: the apertures are built again (diameter d, sky ring out to
// 40 pixels) and the object measured with the plain ring sky.
void BM_AparayAuphot10k(benchmark::State& state) {
    Field& f = field();
    quiet();
    xovarm.skcmed = 2.0f;
    xovarm.skcmean = 1.0f;
    const int d = static_cast<int>(state.range(0));
    const int iskysec = static_cast<int>(state.range(1));
    std::array<float, 30> ri{};
    float ang, ell, peak, rad, deli, delj, delin, deljn, sky = 0, zsig;
    double total = 0;
    for (auto _ : state) {
        for (const auto& o : f.pos) {
            apset(apert, static_cast<float>(d), 40, 0);
            auphot(apert, 1, o[0], o[1], ri, ang, ell, peak, 1, rad, deli, delj, delin, deljn, 1, kNu, kNv, sky, zsig, 0,
                   f.p(), 0, iskysec, sky_mix(xovarm, Pics{}));
            total += ri[0];
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
    console_reset_for_test(nullptr, nullptr);
}
BENCHMARK(BM_AparayAuphot10k)->Args({7, 0})->Args({15, 0})->Args({15, 1})->Unit(benchmark::kMillisecond);

// The tables alone: aparay for diameters 1..455.
void BM_AparayAllDiameters(benchmark::State& state) {
    std::vector<int> it(kMaxApDiam);
    int irow, n;
    float qq, rr, pp;
    for (auto _ : state) {
        for (int d = 1; d <= kMaxApDiam; ++d) {
            aparay(d, it, irow, qq, rr, pp, n, 0);
            benchmark::DoNotOptimize(pp);
        }
    }
}
BENCHMARK(BM_AparayAllDiameters)->Unit(benchmark::kMillisecond);

}  // namespace
