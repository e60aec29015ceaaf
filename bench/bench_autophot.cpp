// A whole "auph" run (largest diameter 21, ten apertures) over the 5,000
// stars of the 2150 x 4650 star frame, against a plain copy of one frame
// timed in turn in the same run: "ratio" is the run's time over the
// copy's.  The run measures every star, chooses the reference star (the
// brightest), corrects the crowded isolation apertures, classifies and
// writes its .phm file.  "phot" (D 10, S 30) over the same list beside it,
// and "aucp" (Dmax 21, ten apertures, the neighbours of every star masked
// out of its rings): its target is twice the ratio of "auph" at most.
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <vector>

#include "common/apert.h"
#include "common/objcat.h"
#include "common/pipeparm.h"
#include "common/xovarm.h"
#include "framebench.h"
#include "photometry/aucp.h"
#include "photometry/autophot.h"
#include "photometry/phot1.h"
#include "support/growthsettings.h"
#include "support/starfield.h"

namespace {

using namespace xov;
using namespace xovbench;

struct Setup {
    Pics p = full_store();
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "xov_bench_autophot";
    Setup() {
        draw_star_frame(p, 1);
        // The stars of the frame, at their nearest pixels, in J order.
        auto stars = xovtest::random_stars(5000, kNu, kNv, 20, 2000.0, 200000.0, 9);
        std::sort(stars.begin(), stars.end(), [](const xovtest::Star& a, const xovtest::Star& b) { return a.y < b.y; });
        objcat.nposfil = 2;
        objcat.nobmax = kNobStore;
        objcat.nob(1) = static_cast<int>(stars.size());
        for (std::size_t k = 0; k < stars.size(); ++k) {
            const int n = static_cast<int>(k) + 1;
            objcat.ijoi(n, 1) = static_cast<int>(std::lround(stars[k].x));
            objcat.ijoj(n, 1) = static_cast<int>(std::lround(stars[k].y));
            objcat.idob(n, 1) = 0;
        }
        xovtest::growth_settings();
        xovarm.idcor = 1;
        std::filesystem::create_directories(dir);
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

template <class Run>
void run(benchmark::State& state, Run&& op) {
    Setup& u = setup();
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(u.dir);
    versus_copy(state, u.p, [&] {
        std::filesystem::remove("bench.phm");
        op(u.p);
    });
    std::filesystem::current_path(here);
    state.counters["objects"] = objcat.nob(1);
}

void BM_AuphRun(benchmark::State& state) {
    run(state, [](const Pics& p) {
        answered("\nn\nn\n", [&] {
            std::array<int, 5> nfra{1, 0, 0, 21, 0};
            apdri(nfra, "bench", "benchmark run", kAuphList, p);
        });
    });
    state.counters["nap"] = apert.nap;
}
BENCHMARK(BM_AuphRun)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_AucpRun(benchmark::State& state) {
    run(state, [](const Pics& p) {
        answered("\nn\nn\n", [&] {
            std::array<int, 5> nfra{1, 0, 0, 21, 0};
            acpdri(nfra, "bench", "benchmark run", p);
        });
    });
    state.counters["nap"] = apert.nap;
}
BENCHMARK(BM_AucpRun)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_PhotRun(benchmark::State& state) {
    run(state, [](const Pics& p) {
        answered("", [&] {
            std::array<int, 5> nfra{1, 0, 0, 10, 30};
            phodri(nfra, "bench", "benchmark run", kPhotList, p);
        });
    });
}
BENCHMARK(BM_PhotRun)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
