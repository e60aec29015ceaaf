// The centroid of 5,000 stars of a simulated 2150 x 4650 frame (diameter
// 5, iterated, tables built once), against the work it cannot do without:
// one one-aperture measurement per star and one plain scan of the
// centroid window per refinement step, each timed alone in the same run.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/apert.h"
#include "common/console.h"
#include "common/frames.h"
#include "common/xovarm.h"
#include "framebench.h"
#include "numeric/aperture.h"
#include "objects/centroid.h"
#include "support/starfield.h"

namespace {

using namespace xov;
using namespace xovbench;

void BM_Pcentr(benchmark::State& state) {
    const Pics p = full_store();
    xovarm.ict = 1;
    xovarm.censtep = 0.005f;
    xovarm.skcmed = 2.0f;
    xovarm.skcmean = 1.0f;
    xovtest::Field field;
    field.ni = kNu;
    field.nj = kNv;
    field.noise = true;
    field.seed = 5;
    const auto stars = xovtest::draw_field(p, 1, field, xovtest::random_stars(5000, kNu, kNv, 20, 2000.0, 200000.0, 11));
    std::vector<int> si, sj;
    for (const auto& s : stars) {
        si.push_back(static_cast<int>(std::lround(s.x)));
        sj.push_back(static_cast<int>(std::lround(s.y)));
    }
    const int n = static_cast<int>(si.size());
    std::vector<float> ri(si.size()), rj(si.size()), rm(si.size());
    float sky = 0.0f;
    apset(apert, 5.0f, 31, 0);
    // The refinement steps taken: the estimate and final lines of a run
    // with the progress shown.
    std::FILE* log = std::tmpfile();
    console_reset_for_test(nullptr, log);
    pcentr(apert, centroid_rules(xovarm), 1, 1, p, ri, rj, rm, sky, si, sj, n, 0.0f, 0, 1, 15);
    std::fflush(log);
    std::rewind(log);
    long long steps = 0;
    char buf[256];
    while (std::fgets(buf, sizeof buf, log) != nullptr) {
        const std::string l(buf);
        if (l.find(" .... Estimate #") != std::string::npos) ++steps;  // each estimate line precedes one step
    }
    std::fclose(log);
    static std::FILE* devnull = std::fopen("/dev/null", "w");
    console_reset_for_test(nullptr, devnull);
    const int h = static_cast<int>((5.0f + 1.5f) / 2.0f);
    const double per_star = static_cast<double>(steps) / n;
    versus(
        state,
        [&] {
            std::array<float, 30> r{};
            float ang = 0, ell = 0, peak = 0, rad = 0, di = 0, dj = 0, din = 0, djn = 0, sk = 0, zs = 0;
            for (int k = 0; k < n; ++k)
                auphot(apert, 1, si[k], sj[k], r, ang, ell, peak, 1, rad, di, dj, din, djn, 1, kNu, kNv, sk, zs, 0, p, 0, 0, sky_mix(xovarm, Pics{}));
            // The window scans, as many as the refinement steps taken.
            double acc = 0.0;
            for (long long s = 0; s < steps; ++s) {
                const int k = static_cast<int>(s % n);
                float w = 0.0f, wx = 0.0f, wy = 0.0f;
                for (int m = sj[k] - h; m <= sj[k] + h; ++m)
                    for (int l = si[k] - h; l <= si[k] + h; ++l) {
                        const float v = static_cast<float>(p.ix(l, m, 1)) - sk;
                        w += v;
                        wx += v * static_cast<float>(l);
                        wy += v * static_cast<float>(m);
                    }
                acc += w + wx + wy;
            }
            benchmark::DoNotOptimize(acc);
        },
        [&] { pcentr(apert, centroid_rules(xovarm), 1, 0, p, ri, rj, rm, sky, si, sj, n, 0.0f, 0, 1, 15); });
    state.counters["steps_per_star"] = per_star;
}
BENCHMARK(BM_Pcentr)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
