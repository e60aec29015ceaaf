// The three detection engines on a full 2150 x 4650 frame of 5,000
// Gaussian stars (sigma 1.5 px, sky 1000, noise of the counts' square
// root, fixed seed), each against 3 plain passes over the frame plus 1.2
// times its sky work at every local maximum (two robust estimates of 25
// values, one ring sky, or two plain patch means), timed alone in the same
// run.  "ratio" is the engine's time over that budget (1 meets it).
#include <array>
#include <chrono>
#include <cstdio>
#include <vector>

#include "common/apert.h"
#include "common/console.h"
#include "common/frames.h"
#include "common/objcat.h"
#include "common/pipeparm.h"
#include "common/xovarm.h"
#include "framebench.h"
#include "numeric/aperture.h"
#include "numeric/mmm.h"
#include "numeric/regionsky.h"
#include "objects/engines.h"
#include "objects/finder.h"
#include "objects/finder_cmd.h"

namespace {

using namespace xov;
using namespace xovbench;
using clock_type = std::chrono::steady_clock;

// Fills the shared parameter blocks that all three engines and their sky work read. It runs once,
// inside Setup, before any timing, so every benchmark sees the same settings; itqspipe 1 keeps the
// engines from asking anything.
void defaults() {
    xovarm.rwd = 4.0f;
    xovarm.thresky = 1.0f;
    xovarm.iir = 11;
    xovarm.ior = 15;
    xovarm.iobjdiam = 3;
    xovarm.conthres = 0.3333f;
    xovarm.iobjsm = 1;
    xovarm.smsig = 3.0f;
    xovarm.imerad = 1;
    xovarm.ipgdate = 1;
    xovarm.skcmed = 2.0f;
    xovarm.skcmean = 1.0f;
    pipeparm.itqspipe = 1;  // no questions
    pipeparm.nsmthlenp = 3;
}

// Built once and shared by the three benchmarks: the star frame in frame 1, a search picture over
// it with rows kNu long, and the list of local maxima that sets how much sky work the budget
// holds.
struct Setup {
    Pics p = full_store();
    SearchPicture s;
    std::vector<std::array<int, 2>> maxima;  // local maxima of the search area
    Setup() {
        static std::FILE* devnull = std::fopen("/dev/null", "w");
        // Console output goes to /dev/null so printing does not land in the timings.
        console_reset_for_test(nullptr, devnull);
        defaults();
        draw_star_frame(p, 1);
        s.v = p.frame(1);
        s.nu = kNu;
        s.ni = kNu;
        s.nj = kNv;
        // Starting at 4 and stopping 3 short of each edge keeps both this 3x3 test and the
        // five-row patches of the sky work inside the frame; for j = 4 the patch rows run 2 to 6.
        for (int j = 4; j <= kNv - 3; ++j)
            for (int i = 4; i <= kNu - 3; ++i) {
                const std::int32_t v = s.at(i, j);
                // A pixel is a maximum when no neighbour is strictly greater, so on a flat top
                // each equal pixel counts; two touching pixels of 1200 add two maxima.
                bool top = true;
                for (int y = j - 1; y <= j + 1 && top; ++y)
                    for (int x = i - 1; x <= i + 1; ++x)
                        if (s.at(x, y) > v) top = false;
                if (top) maxima.push_back({i, j});
            }
    }
};

// The function-local static builds the frame and the maxima on the first call, which each
// benchmark makes before run's loop, so that work is never timed.
Setup& setup() {
    static Setup s;
    return s;
}

// Each iteration times three phases in turn. The budget is the copy time plus 1.2 times the sky
// time, and the engine time is summed apart. With copies of 30 ms, sky work of 50 ms and an engine
// of 100 ms, the budget is 90 ms and the ratio is 1.11.
template <class Engine, class SkyWork>
void run(benchmark::State& state, Engine&& engine, SkyWork&& sky_work) {
    Setup& u = setup();
    double top = 0.0, tref = 0.0;
    for (auto _ : state) {
        auto t0 = clock_type::now();
        for (int k = 0; k < 3; ++k) plain_copy(u.p, 1, 5);
        auto t1 = clock_type::now();
        double acc = 0.0;
        for (const auto& m : u.maxima) acc += sky_work(m[0], m[1]);
        // Using the sum stops the compiler from dropping the sky loop.
        benchmark::DoNotOptimize(acc);
        auto t2 = clock_type::now();
        engine();
        auto t3 = clock_type::now();
        tref += elapsed_ms(t0, t1) + 1.2 * elapsed_ms(t1, t2);
        top += elapsed_ms(t2, t3);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ms"] = top / n;
    state.counters["budget_ms"] = tref / n;
    state.counters["ratio"] = top / tref;
    state.counters["maxima"] = static_cast<double>(u.maxima.size());
    // Microseconds per maximum: 1000 times the mean engine ms over the count, so 100 ms over
    // 50,000 maxima gives 2.
    state.counters["us_per_max"] = 1000.0 * top / n / static_cast<double>(u.maxima.size());
}

void BM_Finobj(benchmark::State& state) {
    Setup& u = setup();
    std::vector<int> ii(kNobStore), jj(kNobStore);
    int nob = 0;
    run(
        state, [&] { finobj(u.p, 1, u.s, EngineOut{ii, jj, nob}, 0.3f, 0, kNobStore, 60000, xovarm.rwd); },
        [&](int i, int j) {
            std::array<float, 25> a{}, b{};
            int k = 0;
            for (int y = j - 2; y <= j + 2; ++y)
                for (int x = 0; x < 5; ++x) {
                    a[static_cast<std::size_t>(k)] = static_cast<float>(u.s.at(std::max(i - 8, 1) + x, y));
                    b[static_cast<std::size_t>(k++)] = static_cast<float>(u.s.at(std::min(i + 4, kNu - 4) + x, y));
                }
            int nz3 = 0, nit = 0;
            float mean = 0, med = 0, mode = 0, sig = 0, skew = 0, rej = 0, one = 0, mode2 = 0;
            // Each patch goes through mmm once; only the two modes feed the returned value.
            mmm(a, 25, nz3, mean, med, mode, sig, skew, rej, nit, 1.0f, one);
            mmm(b, 25, nz3, mean, med, mode2, sig, skew, rej, nit, 1.0f, one);
            return static_cast<double>(mode + mode2);
        });
}
BENCHMARK(BM_Finobj)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Finoba(benchmark::State& state) {
    Setup& u = setup();
    std::vector<int> ii(kNobStore), jj(kNobStore);
    int nob = 0;
    run(
        state, [&] { finoba(u.s, EngineOut{ii, jj, nob}, 0.3f, kNobStore, 60000, 0, xovarm.rwd); },
        [&](int i, int j) {
            // The same two patches as summed; long long keeps the 50 added pixel values clear of
            // int overflow.
            long long a = 0, b = 0;
            for (int y = j - 2; y <= j + 2; ++y)
                for (int x = 0; x < 5; ++x) {
                    a += u.s.at(std::max(i - 8, 1) + x, y);
                    b += u.s.at(std::min(i + 4, kNu - 4) + x, y);
                }
            // Dividing both sums by 25 gives the sum of the two patch means.
            return static_cast<double>(a + b) / 25.0;
        });
}
BENCHMARK(BM_Finoba)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_Afinob(benchmark::State& state) {
    Setup& u = setup();
    std::vector<int> ii(kNobStore), jj(kNobStore);
    int nob = 0;
    std::vector<float> work(4096);
    // The ring the engine measures: aperture 1 of the inner diameter and
    // the sky aperture of the outer one.
    aparay_ap(apert, 1, xovarm.iir, 0);
    aparay_sky(apert, xovarm.ior, 0);
    const FindSetup set = user_find_setup();
    run(
        state, [&] { afinob(u.p, 1, u.s, {}, 1, 1, kNu, kNv, EngineOut{ii, jj, nob}, 0.3f, 1, kNobStore, 60000, set); },
        [&](int i, int j) {
            float sky = 0, sig = 0;
            int n3 = 0, ipr = 0;
            // One ring sky per maximum, using the shared work buffer and its length.
            rcsky(apert, sky_mix(xovarm, Pics{}), 1, sky, sig, 1, i, j, kNu, kNv, u.s.v, kNu, kNv, work, static_cast<int>(work.size()), n3, 0, ipr);
            return static_cast<double>(sky);
        });
}
BENCHMARK(BM_Afinob)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
