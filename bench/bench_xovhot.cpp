// The aperture photometry of one object (30 apertures of 3 to 61 pixels)
// against the same measurement written out as its loops, over 200
// objects at random sub-pixel centres of a star field, timed in turn in
// the same run: "ratio" is the engine's time over the plain loops' (0.5
// or less meets the target); "maxdiff" the largest relative difference of
// their growth curves and "areadiff" of their areas.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "framebench.h"
#include "photometry/partialpix.h"
#include "support/starfield.h"
#include "support/xovhotplain.h"

namespace {

using namespace xov;
using namespace xovbench;
using clock_type = std::chrono::steady_clock;

void BM_Xovhot(benchmark::State& state) {
    constexpr int kN = 400;
    static std::vector<std::int32_t> words(static_cast<std::size_t>(kN) * kN * 2);
    static const bool drawn = [] {
        xovtest::Field fd;
        fd.ni = kN;
        fd.nj = kN;
        fd.sky = 1000.0;
        fd.noise = true;
        const Pics p{words.data(), kN, kN, 2};
        xovtest::draw_field(p, 1, fd, xovtest::random_stars(60, kN, kN, 40, 5000.0, 200000.0, 3));
        return true;
    }();
    (void)drawn;
    const FrameView f{std::span<const std::int32_t>(words.data(), static_cast<std::size_t>(kN) * kN), kN, kN, kN, kN};
    std::vector<int> diam;
    for (int d = 3; d <= 61; d += 2) diam.push_back(d);
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> pos(40.0f, static_cast<float>(kN - 40));
    std::vector<std::pair<float, float>> centres(200);
    for (auto& c : centres) c = {pos(gen), pos(gen)};
    NeighbourMask mask;
    mask.reset(40);
    std::vector<float> ri(30), sp(31), pixn(30);
    double tfast = 0.0, tplain = 0.0, maxdiff = 0.0, areadiff = 0.0;
    for (auto _ : state) {
        auto t0 = clock_type::now();
        for (const auto& [x, y] : centres) {
            xovhot(ri, sp, x, y, 1000.0f, mask, 30, diam, f, pixn, 0);
            benchmark::DoNotOptimize(ri.data());
        }
        auto t1 = clock_type::now();
        for (const auto& [x, y] : centres) {
            const xovtest::PlainPhot q = xovtest::plain_xovhot(x, y, 1000.0f, mask, diam, f);
            benchmark::DoNotOptimize(q.ri.data());
        }
        auto t2 = clock_type::now();
        tfast += elapsed_ms(t0, t1);
        tplain += elapsed_ms(t1, t2);
    }
    for (const auto& [x, y] : centres) {
        xovhot(ri, sp, x, y, 1000.0f, mask, 30, diam, f, pixn, 0);
        const xovtest::PlainPhot q = xovtest::plain_xovhot(x, y, 1000.0f, mask, diam, f);
        for (std::size_t k = 0; k < 30; ++k) {
            maxdiff = std::max(maxdiff, std::fabs(static_cast<double>(ri[k] - q.ri[k])) / std::max(1.0, std::fabs(static_cast<double>(q.ri[k]))));
            areadiff = std::max(areadiff, std::fabs(static_cast<double>(pixn[k] - q.pixn[k])) / q.pixn[k]);
        }
    }
    const double it = static_cast<double>(state.iterations());
    state.counters["us_per_obj"] = 1000.0 * tfast / it / 200.0;
    state.counters["plain_us_per_obj"] = 1000.0 * tplain / it / 200.0;
    state.counters["ratio"] = tfast / tplain;
    state.counters["maxdiff"] = maxdiff;
    state.counters["areadiff"] = areadiff;
}
BENCHMARK(BM_Xovhot)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
