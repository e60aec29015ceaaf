// A whole "find" and "afin" run on the 2150 x 4650 frame of 5,000 stars
// against its engine alone, timed in turn in the same run: "ratio" is the
// run's time over the engine's, so that ratio - 1 is what the run's own
// steps add (the row sky, the saturated stars, the merging, the ghost
// question and the .pos file).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/objcat.h"
#include "common/pipeparm.h"
#include "common/xovarm.h"
#include "framebench.h"
#include "numeric/stripsky.h"
#include "objects/engines.h"
#include "objects/finder.h"
#include "objects/finder_cmd.h"

namespace {

using namespace xov;
using namespace xovbench;
using clock_type = std::chrono::steady_clock;

struct Setup {
    Pics p = full_store();
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "xov_bench_finder";
    Setup() {
        draw_star_frame(p, 1);
        xovarm.rwd = 4.0f;
        xovarm.thresky = 1.0f;
        xovarm.adusat = 29000.0f;
        xovarm.iir = 11;
        xovarm.ior = 15;
        xovarm.iobjdiam = 3;
        xovarm.conthres = 0.3333f;
        xovarm.iobjsm = 1;
        xovarm.imerad = 1;
        xovarm.napcen = 5;
        xovarm.itercen = 15;
        xovarm.ipgdate = 1;
        pipeparm.itqspipe = 0;
        objcat.nposfil = 2;
        objcat.nobmax = kNobStore;
        std::filesystem::create_directories(dir);
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

// engine_answers: what the run asks for the engine (the engine itself asks
// nothing), then the ghost count.
template <class Engine>
void run(benchmark::State& state, int mode, const std::string& engine_answers, Engine&& engine) {
    Setup& u = setup();
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(u.dir);
    // The engine alone gets the threshold the run computes.
    float sky = 0.0f, sig = 0.0f;
    answered("", [&] { rowskyval(1, 0, 100, 50, kNu - 50, sky, sig, u.p); });
    const float th = std::fabs(xovarm.thresky) * sig / sky;
    std::vector<int> ii(kNobStore + 1), jj(kNobStore + 1);
    double te = 0.0, tr = 0.0;
    int found = 0;
    for (auto _ : state) {
        int nob = 0;
        auto t0 = clock_type::now();
        answered(engine_answers, [&] { engine(u.p, EngineOut{ii, jj, nob}, th); });
        auto t1 = clock_type::now();
        std::filesystem::remove("bench.pos");
        int nfr = 1;
        objcat.ilpos(1) = 0;
        answered(engine_answers + "0\n", [&] { finobd(nfr, "bench", "benchmark run", 0.0f, mode, u.p); });
        auto t2 = clock_type::now();
        te += elapsed_ms(t0, t1);
        tr += elapsed_ms(t1, t2);
        found = nob;
    }
    std::filesystem::current_path(here);
    const double n = static_cast<double>(state.iterations());
    state.counters["ms"] = tr / n;
    state.counters["engine_ms"] = te / n;
    state.counters["ratio"] = tr / te;
    state.counters["found"] = found;
    state.counters["kept"] = objcat.nob(1);
}

void BM_FindRun(benchmark::State& state) {
    run(state, kFindLocal, "", [](const Pics& p, EngineOut out, float th) {
        const SearchPicture s{p.frame(1), kNu, kNu, kNv};
        finobj(p, 1, s, out, th, kFindLocal, kNobStore, static_cast<int>(xovarm.adusat), xovarm.rwd);
    });
}
BENCHMARK(BM_FindRun)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_AfinRun(benchmark::State& state) {
    run(state, kFindRing, "2\n3\n", [](const Pics& p, EngineOut out, float th) {
        const SearchPicture s{p.frame(1), kNu, kNu, kNv};
        // The run's answers to the check's questions: 2 and 3.
        FindSetup set = user_find_setup();
        set.ircon = 2;
        set.nsmooth = 3;
        afinob(p, 1, s, {}, 1, 1, kNu, kNv, out, th, kFindRing, kNobStore, static_cast<int>(xovarm.adusat), set);
    });
}
BENCHMARK(BM_AfinRun)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
