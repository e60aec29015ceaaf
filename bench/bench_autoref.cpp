// "aref" (lower limit 0.1 of adusat, largest diameter 21, the .ref file
// written) over the 5,000 stars of the 2150 x 4650 star frame, against a
// plain copy of one frame timed in turn in the same run: "ratio" is the
// run's time over the copy's.  Beside it the crowded-field photometry
// ("xovh", diameter 21, no file, no re-centring) of the same list, the
// mark "aref" should not pass.
#include <filesystem>

#include "common/apert.h"
#include "common/objcat.h"
#include "common/pipeparm.h"
#include "common/refobj.h"
#include "common/xovarm.h"
#include "framebench.h"
#include "interp/setparm.h"
#include "photometry/autoref.h"
#include "photometry/crowdphot.h"
#include "starlistbench.h"

namespace {

using namespace xov;
using namespace xovbench;

struct Setup {
    Pics p = full_store();
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "xov_bench_autoref";
    Setup() {
        answered("", [] { parmdefaults(); });
        apert.maxap = kMaxApDiam;
        pipeparm.itqspipe = 0;
        draw_star_frame(p, 1);
        star_frame_list();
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
    versus_copy_in(state, u.dir, u.p, [&] { op(u.p); });
}

void BM_ArefRun(benchmark::State& state) {
    run(state, [](const Pics& p) {
        std::filesystem::remove("bench.ref");
        RefSearch r;
        r.parm = xovarm;
        answered("0.1\n21\nbench\n", [&] { autoref(1, p, 1, r); });
    });
    state.counters["refstars"] = refobj.nobref;
}
BENCHMARK(BM_ArefRun)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_XovhSameList(benchmark::State& state) {
    run(state, [](const Pics& p) {
        CrowdSetup s;
        s.fnout = "n";
        s.comment = "benchmark run";
        s.iapmax = 21;
        s.recentre = false;
        s.parm = xovarm;
        answered("\n\n\n\n", [&] { crowdphot(s, kXovh, p); });
    });
}
BENCHMARK(BM_XovhSameList)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
