// "rejp" and the list re-centring over the list found on the 2150 x 4650
// frame of 5,000 stars, each against the measurement it cannot do without,
// timed alone in the same run: one ring sky per object for "rejp", one
// one-step centroid per object for the re-centring.  "ratio" is the pass's
// time over 1.2 times that reference (1 meets it).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "common/apert.h"
#include "common/console.h"
#include "common/objcat.h"
#include "common/pipeparm.h"
#include "common/xovarm.h"
#include "framebench.h"
#include "numeric/aperture.h"
#include "numeric/regionsky.h"
#include "objects/centroid.h"
#include "objects/engines.h"
#include "objects/liststore.h"
#include "objects/recenter_cmd.h"
#include "objects/rejects.h"

namespace {

using namespace xov;
using namespace xovbench;
using clock_type = std::chrono::steady_clock;

// Draws the stars, sets the parameters, then runs finobj once at threshold 0.3 to get the list
// that both passes work over.
struct Setup {
    Pics p = full_store();
    std::vector<int> fi, fj;  // the list found
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "xov_bench_listclean";
    Setup() {
        draw_star_frame(p, 1);
        xovarm.rwd = 4.0f;
        xovarm.iir = 11;
        xovarm.ior = 15;
        xovarm.iobjdiam = 3;
        xovarm.adusat = 29000.0f;
        xovarm.ict = 1;
        xovarm.censtep = 0.005f;
        xovarm.skcmed = 2.0f;
        xovarm.skcmean = 1.0f;
        objcat.nposfil = 2;
        objcat.nobmax = kNobStore;
        pipeparm.cdiampipe = 5.0f;
        pipeparm.ishmaxpipe = 1;
        std::vector<int> ii(kNobStore + 1), jj(kNobStore + 1);
        int nob = 0;
        const SearchPicture s{p.frame(1), kNu, kNu, kNv};
        finobj(p, 1, s, EngineOut{ii, jj, nob}, 0.3f, 0, kNobStore, 29000, xovarm.rwd);
        // Only the first nob entries hold found objects; the rest of the kNobStore + 1 slots are
        // dropped.
        fi.assign(ii.begin(), ii.begin() + nob);
        fj.assign(jj.begin(), jj.begin() + nob);
        std::filesystem::create_directories(dir);
    }
    // List 1 as found, codes 0.
    void restore() const {
        // Copies the found list back into list 1, zeroes its codes and resets its count, so that
        // each timed pass begins on the same list whatever the previous pass left there.
        const int n = static_cast<int>(fi.size());
        std::copy(fi.begin(), fi.end(), list_i(1).begin());
        std::copy(fj.begin(), fj.end(), list_j(1).begin());
        std::fill_n(list_code(1).begin(), n, 0);
        objcat.nob(1) = n;
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

// tref already carries the factor 1.2, so a pass of 60 ms against a raw reference of 40 ms gives
// ref_ms 48 and a ratio of 1.25.
void report(benchmark::State& state, double top, double tref, std::size_t n) {
    const double it = static_cast<double>(state.iterations());
    state.counters["ms"] = top / it;
    state.counters["ref_ms"] = tref / it;
    state.counters["ratio"] = top / tref;
    state.counters["objects"] = static_cast<double>(n);
}

void BM_Rejp(benchmark::State& state) {
    Setup& u = setup();
    const std::filesystem::path here = std::filesystem::current_path();
    // The pass runs inside the benchmark's own folder; the previous working folder is restored
    // after the loop.
    std::filesystem::current_path(u.dir);
    std::vector<float> work(3000);
    double top = 0.0, tref = 0.0;
    for (auto _ : state) {
        u.restore();
        // The ring is rebuilt before the clock starts, so each iteration times the same ring.
        aparay_ap(apert, 1, xovarm.iir, 0);
        aparay_sky(apert, xovarm.ior, 0);
        auto t0 = clock_type::now();
        double acc = 0.0;
        for (std::size_t k = 0; k < u.fi.size(); ++k) {
            float sky = 0.0f, sig = 0.0f;
            int n3 = 0, ipr = 0;
            // Reference work: one ring sky at each found position, summed and kept alive so that
            // it is not optimised away.
            rcsky(apert, sky_mix(xovarm, Pics{}), 1, sky, sig, 1, u.fi[k], u.fj[k], kNu, kNv, u.p.frame(1), kNu, kNv, work, 3000, n3, 0, ipr);
            acc += sky;
        }
        benchmark::DoNotOptimize(acc);
        auto t1 = clock_type::now();
        rchkpos(1, xovarm, u.p);
        auto t2 = clock_type::now();
        // Only the reference is scaled by 1.2; the rchkpos pass is timed as it stands.
        tref += 1.2 * elapsed_ms(t0, t1);
        top += elapsed_ms(t1, t2);
    }
    std::filesystem::current_path(here);
    report(state, top, tref, u.fi.size());
    state.counters["kept"] = objcat.nob(1);
}
BENCHMARK(BM_Rejp)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Acen(benchmark::State& state) {
    Setup& u = setup();
    const int n = static_cast<int>(u.fi.size());
    std::vector<float> ri(u.fi.size()), rj(u.fi.size()), rm(u.fi.size());
    double top = 0.0, tref = 0.0;
    int moved = 0;
    // Set for the loop and cleared again after it.
    pipeparm.itqspipe = 1;  // the photometry drivers' run in the pipeline: nothing asked
    for (auto _ : state) {
        u.restore();
        auto t0 = clock_type::now();
        float sky = 0.0f;
        // Reference work: one centroid step over all n objects into ri, rj and rm.
        pcentr(apert, centroid_rules(xovarm), 1, 0, u.p, ri, rj, rm, sky, u.fi, u.fj, n, pipeparm.cdiampipe, 31, 0, 1);
        benchmark::DoNotOptimize(ri.data());
        auto t1 = clock_type::now();
        ccenter(1, 0, u.p);
        auto t2 = clock_type::now();
        tref += 1.2 * elapsed_ms(t0, t1);
        top += elapsed_ms(t1, t2);
        moved = 0;
        // Counts the entries of list 1 whose code is 4 or more after the pass; only the last
        // iteration's count is reported.
        for (int k = 0; k < n; ++k) moved += list_code(1)[static_cast<std::size_t>(k)] >= 4;
    }
    pipeparm.itqspipe = 0;
    report(state, top, tref, u.fi.size());
    state.counters["moved"] = moved;
}
BENCHMARK(BM_Acen)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
