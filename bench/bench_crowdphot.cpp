// "find" then "xovh" on the crowded 2150 x 4650 frame of 5,004 stars, with
// the accuracy check's settings (re-centring, diameter 21, adusat 60000,
// answers given, the .phm file written), against a plain copy of one frame
// timed in the same run: "ratio" is the run's time in frame copies.  The
// search and the measuring run on the machine's threads, and once more on
// one thread.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/apert.h"
#include "common/objcat.h"
#include "common/pipeparm.h"
#include "common/workers.h"
#include "common/xovarm.h"
#include "framebench.h"
#include "interp/setparm.h"
#include "objects/finder.h"
#include "objects/finder_cmd.h"
#include "photometry/crowdphot.h"
#include "support/crowdframe.h"

namespace {

using namespace xov;
using namespace xovbench;

struct Setup {
    Pics p = full_store();
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "xov_bench_crowdphot";
    std::vector<xovtest::Star> truth;
    Setup() {
        answered("", [] { parmdefaults(); });
        apert.maxap = kMaxApDiam;
        xovarm.adusat = 60000.0f;
        xovarm.thresky = 1.5f;  // detection at 1.5 sigma, as Source Extractor's default
        pipeparm.itqspipe = 0;
        objcat.nposfil = 2;
        objcat.nobmax = kNobStore;
        truth = xovtest::draw_crowd_frame(p, 1).truth;
        std::filesystem::create_directories(dir);
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

double find_ms = 0.0, xovh_ms = 0.0;  // the two commands' shares, summed over the runs

// The threads a run with the setting `threads` uses.
int worker_count_used(int threads) {
    set_worker_count(threads);
    const int n = worker_count();
    set_worker_count(0);
    return n;
}

void run_once(const Pics& p) {
    const auto t0 = std::chrono::steady_clock::now();
    std::filesystem::remove("bench.pos");
    std::filesystem::remove("bench.phm");
    objcat.ilpos(1) = 0;
    int nfr = 1;
    answered("0\n", [&] { finobd(nfr, "bench", "benchmark run", 0.0f, kFindLocal, p); });
    const auto t1 = std::chrono::steady_clock::now();
    answered("y\n\n\n\n", [&] { xovdri({1, 0, 0, 21}, "bench", "benchmark run", kXovh, p); });
    const auto t2 = std::chrono::steady_clock::now();
    find_ms += elapsed_ms(t0, t1);
    xovh_ms += elapsed_ms(t1, t2);
}

// threads: the threads of the search and the measuring (0: the machine's).
void find_then_xovh(benchmark::State& state, int threads) {
    Setup& u = setup();
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(u.dir);
    find_ms = 0.0;
    xovh_ms = 0.0;
    set_worker_count(threads);
    versus_copy(state, u.p, [&] { run_once(u.p); });
    set_worker_count(0);
    state.counters["threads"] = worker_count_used(threads);
    const double runs = static_cast<double>(state.iterations()) + 1.0;
    state.counters["find_ms"] = find_ms / runs;
    state.counters["xovh_ms"] = xovh_ms / runs;
    // The accuracy check on the whole frame: stars of S/N >= 5 with a
    // measured centre within 1 px, their median centre error, and the
    // median of exmag + 2.5 log10 F for S/N >= 100.
    const CrowdTables& t = crowdtables();
    std::vector<int> order(static_cast<std::size_t>(t.nob));
    for (int k = 0; k < t.nob; ++k) order[static_cast<std::size_t>(k)] = k;
    std::sort(order.begin(), order.end(), [&](int a, int b) { return t.realj[static_cast<std::size_t>(a)] < t.realj[static_cast<std::size_t>(b)]; });
    int want = 0, got = 0;
    std::vector<double> dpos, dmag;
    for (const xovtest::Star& s : u.truth) {
        const double sn = xovtest::crowd_snr(s.flux);
        if (sn < 5.0) continue;
        ++want;
        auto lo = std::lower_bound(order.begin(), order.end(), s.y - 1.0, [&](int k, double y) { return t.realj[static_cast<std::size_t>(k)] < y; });
        double best = 2.0;
        int bk = -1;
        for (auto q = lo; q != order.end() && t.realj[static_cast<std::size_t>(*q)] <= s.y + 1.0; ++q) {
            const double d = std::hypot(t.reali[static_cast<std::size_t>(*q)] - s.x, t.realj[static_cast<std::size_t>(*q)] - s.y);
            if (d < best) {
                best = d;
                bk = *q;
            }
        }
        if (bk < 0 || best > 1.0) continue;
        ++got;
        dpos.push_back(best);
        if (sn >= 100.0) dmag.push_back(t.exmag[static_cast<std::size_t>(bk)] + 2.5 * std::log10(s.flux));
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
    };
    state.counters["objects"] = t.nob;
    state.counters["found"] = static_cast<double>(got) / std::max(want, 1);
    state.counters["dpos"] = median(dpos);
    state.counters["dmag"] = median(dmag);
    std::filesystem::current_path(here);
}
void BM_FindThenXovh(benchmark::State& state) { find_then_xovh(state, 0); }
void BM_FindThenXovhOneThread(benchmark::State& state) { find_then_xovh(state, 1); }
BENCHMARK(BM_FindThenXovh)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FindThenXovhOneThread)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
