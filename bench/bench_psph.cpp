// "psph" on the crowded 2150 x 4650 frame of 5,004 stars, beside "xovh" on
// the same list (found once, not re-centred; diameter 21, adusat 60000,
// the .phm files written), each against a plain copy of one frame timed
// in the same run: "ratio" is psph's time in frame copies, "xovh_ratio"
// xovh's, and "psph_over_xovh" the two commands' times.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "common/apert.h"
#include "common/objcat.h"
#include "common/pipeparm.h"
#include "common/xovarm.h"
#include "framebench.h"
#include "interp/setparm.h"
#include "objects/finder.h"
#include "objects/finder_cmd.h"
#include "photometry/crowdphot.h"
#include "photometry/psph.h"
#include "support/crowdframe.h"

namespace {

using namespace xov;
using namespace xovbench;

struct Setup {
    Pics p = full_store();
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "xov_bench_psph";
    Setup() {
        answered("", [] { parmdefaults(); });
        apert.maxap = kMaxApDiam;
        xovarm.adusat = 60000.0f;
        xovarm.thresky = 1.5f;
        pipeparm.itqspipe = 0;
        objcat.nposfil = 2;
        objcat.nobmax = kNobStore;
        xovtest::draw_crowd_frame(p, 1);
        std::filesystem::create_directories(dir);
        const std::filesystem::path here = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        objcat.ilpos(1) = 0;
        int nfr = 1;
        answered("0\n", [&] { finobd(nfr, "bench", "benchmark run", 0.0f, kFindLocal, p); });
        std::filesystem::current_path(here);
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void run_xovh(const Pics& p) { answered("n\n\nn\nn\n", [&] { xovdri({1, 0, 0, 21}, "benchx", "benchmark run", kXovh, p); }); }
void run_psph(const Pics& p) { answered("n\n", [&] { sapdri({1, 0, 0, 21}, "benchp", "benchmark run", 1, p); }); }

void BM_PsphBesideXovh(benchmark::State& state) {
    Setup& u = setup();
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(u.dir);
    // xovh on the same list, against the same reference.
    using clock = std::chrono::steady_clock;
    double xovh_ms = 0.0, xref_ms = 0.0;
    const int xruns = 2;
    plain_copy(u.p);  // both once before timing, as versus does
    run_xovh(u.p);
    for (int k = 0; k < xruns; ++k) {
        const auto t0 = clock::now();
        plain_copy(u.p);
        const auto t1 = clock::now();
        run_xovh(u.p);
        const auto t2 = clock::now();
        xref_ms += elapsed_ms(t0, t1);
        xovh_ms += elapsed_ms(t1, t2);
    }
    versus_copy(state, u.p, [&] { run_psph(u.p); });
    const CrowdTables& t = psphtables();
    int sinc = 0;
    for (int k = 0; k < t.nob; ++k) sinc += t.rad[static_cast<std::size_t>(k)] > 0.5f;
    state.counters["objects"] = t.nob;
    state.counters["sinc_objects"] = sinc;
    state.counters["xovh_ms"] = xovh_ms / xruns;
    state.counters["xovh_ratio"] = xovh_ms / xref_ms;
    state.counters["psph_over_xovh"] = state.counters["ms"].value / (xovh_ms / xruns);
    std::filesystem::current_path(here);
}
BENCHMARK(BM_PsphBesideXovh)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
