// "find" then "xovh" on the crowded 2150 x 4650 frame of 5,004 stars, with
// the accuracy check's settings (re-centring, diameter 21, adusat 60000,
// answers given, the .phm file written), against a plain copy of one frame
// timed in the same run: "ratio" is the run's time in frame copies.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/apert.h"
#include "common/objcat.h"
#include "common/pipeparm.h"
#include "common/xovarm.h"
#include "framebench.h"
#include "interp/setparm.h"
#include "objects/finder.h"
#include "photometry/crowdphot.h"
#include "support/crowdframe.h"

namespace {

using namespace xov;
using namespace xovbench;

struct Setup {
    Pics p = full_store();
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "xov_bench_crowdphot";
    Setup() {
        answered("", [] { parmdefaults(); });
        apert.maxap = kMaxApDiam;
        xovarm.adusat = 60000.0f;
        pipeparm.itqspipe = 0;
        objcat.nposfil = 2;
        objcat.nobmax = kNobStore;
        xovtest::draw_crowd_frame(p, 1);
        std::filesystem::create_directories(dir);
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void run_once(const Pics& p) {
    std::filesystem::remove("bench.pos");
    std::filesystem::remove("bench.phm");
    objcat.ilpos(1) = 0;
    int nfr = 1;
    answered("0\n", [&] { finobd(nfr, "bench", "benchmark run", 0.0f, kFindLocal, p); });
    answered("y\n\n\n\n", [&] { xovdri({1, 0, 0, 21}, "bench", "benchmark run", kXovh, p); });
}

void BM_FindThenXovh(benchmark::State& state) {
    Setup& u = setup();
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(u.dir);
    versus_copy(state, u.p, [&] { run_once(u.p); });
    state.counters["objects"] = crowdtables().nob;
    std::filesystem::current_path(here);
}
BENCHMARK(BM_FindThenXovh)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
