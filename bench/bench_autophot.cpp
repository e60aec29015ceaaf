// A whole "auph" run (largest diameter 21, ten apertures) over the 5,000
// stars of the 2150 x 4650 star frame, against a plain copy of one frame
// timed in turn in the same run: "ratio" is the run's time over the
// copy's.  The run measures every star, chooses the reference star (the
// brightest), corrects the crowded isolation apertures, classifies and
// writes its .phm file.  "phot" (D 10, S 30) over the same list beside it,
// and "aucp" (Dmax 21, ten apertures, the neighbours of every star masked
// out of its rings): its target is twice the ratio of "auph" at most.
#include <array>
#include <filesystem>

#include "common/apert.h"
#include "common/objcat.h"
#include "common/pipeparm.h"
#include "common/xovarm.h"
#include "framebench.h"
#include "photometry/aucp.h"
#include "photometry/autophot.h"
#include "photometry/phot1.h"
#include "support/growthsettings.h"
#include "starlistbench.h"

namespace {

using namespace xov;
using namespace xovbench;

struct Setup {
    Pics p = full_store();
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "xov_bench_autophot";
    Setup() {
        draw_star_frame(p, 1);
        star_frame_list();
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
    versus_copy_in(state, u.dir, u.p, [&] {
        std::filesystem::remove("bench.phm");
        op(u.p);
    });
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
