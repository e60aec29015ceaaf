// "cshi" on a pointing of 4 full-size chips (2048 x 4612) in 2 filters,
// against the sum of the same work done directly: reading the 8 chips and,
// per chip, the quick find and reference choice on the reference filter
// and the match on the other.  "ratio" is cshi's time over that sum, both
// timed in turn in the same run.
#include <filesystem>
#include <string>

#include "common/apert.h"
#include "common/pipeparm.h"
#include "common/xovarm.h"
#include "framebench.h"
#include "pointingbench.h"
#include "interp/setparm.h"
#include "objects/quickfind.h"
#include "pipeline/pipefind.h"
#include "objects/refmatch.h"
#include "photometry/autoref.h"
#include "picfile/fitsread.h"
#include "pipeline/chipshift.h"
#include "pipeline/settqspipe.h"
#include "support/mosaicfixture.h"

namespace {

using namespace xov;
using namespace xovbench;

constexpr int kChips = 4;

struct Setup {
    Pics p = full_store();
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "xov_bench_chipshift";
    Setup() { pipeline_bench_start(dir, kChips); }
};

Setup& setup() {
    static Setup s;
    return s;
}

// The work of cshi done directly, chip by chip.
void direct(const Pics& p) {
    pipeparm.itqspipe = 1;
    for (int c = 1; c <= kChips; ++c) {
        const std::string cext = std::to_string(c);
        int ir = 0, nfr = 1, iret = 0;
        rdkfits(1, "D3_g^" + cext, 0, p, ir, 0);
        quickfind(nfr, pipe_find_setup(), p);
        RefSearch r;
        r.parm = xovarm;
        autoref(1, p, 0, r);
        rdkfits(1, "D3_r^" + cext, 0, p, ir, 0);
        pipeparm.iinitpipe = 12;
        pipeparm.jinitpipe = -7;
        simposmat(1, xovarm.iir, iret, 1, 1, pipe_match_setup(), p);
    }
    pipeparm.itqspipe = 0;
}

void BM_CshiFourChips(benchmark::State& state) {
    Setup& u = setup();
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(u.dir);
    versus(
        state, [&] { answered("", [&] { direct(u.p); }); },
        [&] { answered("D3_g D3_r\n", [&] { mulshdri(0, 0, u.p); }); });
    std::filesystem::current_path(here);
    // Both must have matched every chip.
    state.counters["imatch_chip1"] = matchinfo.imatch(2, 1);
    state.counters["imatch_chip4"] = matchinfo.imatch(2, 4);
}
BENCHMARK(BM_CshiFourChips)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
