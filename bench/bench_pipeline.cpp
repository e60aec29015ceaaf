// "pipe" on a pointing of 2 full-size chips (2048 x 4612) in 2 filters,
// catalogue off, against the finder ("afim" on each chip) and the
// photometry ("xovh" on each chip and filter) run directly on the same
// chips, both timed in turn in the same run.  "ratio" is pipe's time over
// the direct runs' (3 or less meets the target).
//
// The pipeline finds on the smoothed mean of both filters and so lists
// many more objects than "afim" on one raw chip at the same threshold.
// Two comparisons: the direct photometry measures afim's own list
// (pipe_list:0), or the list the pipeline wrote for the chip
// (<pointing>^<chip>.pos, from the run before; pipe_list:1), so that both
// sides measure the same objects.  "direct_objects" is the list afim
// found, "pipe_objects" the pipeline's.
#include <filesystem>
#include <string>

#include "common/devices.h"
#include "common/objcat.h"
#include "common/pipeparm.h"
#include "common/xovarm.h"
#include "framebench.h"
#include "pointingbench.h"
#include "objects/finder.h"
#include "pipeline/pipefind.h"
#include "photometry/crowdphot.h"
#include "picfile/fitsread.h"
#include "pipeline/chipstage.h"
#include "pipeline/ghostmask.h"
#include "pipeline/maskframe.h"
#include "pipeline/tqspipe.h"

namespace {

using namespace xov;
using namespace xovbench;

constexpr int kChips = 2;

struct Setup {
    Pics p = full_store();
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "xov_bench_pipeline";
    Setup() {
        pipeline_bench_start(dir, kChips);
        answered("", [] { initghost(); });
        pipeparm.igetstar = 0;
        // Both sides draw their classification plots on the null device.
        plotdev.hplot = "/null";
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

// The finder and the photometry run directly, chip by chip: "afim" on the
// first filter's chip with its bad-pixel mask, then "xovh" of afim's list
// or of the chip's pipeline list on the chip of each filter.
int direct_objects = 0;

void direct(const Pics& p, bool pipeline_list) {
    pipeparm.itqspipe = 1;
    pipeparm.imaskpipe = 3;
    for (int c = 1; c <= kChips; ++c) {
        const std::string cext = std::to_string(c);
        // The chip's own sky and sigma from the statistics the pipeline
        // run measured, as its stages take them.
        imagestats.ich_id = c;
        int ir = 0, nfr = 1;
        rdkfits(1, "D3_g^" + cext, 0, p, ir, 0);
        createmask(p.frame(1).data(), p.frame(3).data(), p.nu, p.nv, pic.nii(1), pic.njj(1), pic.nii(3), pic.njj(3), 0);
        FindSetup fs = pipe_find_setup();
        fs.mask = pipeparm.imaskpipe;
        fs.mask_given = true;
        fs.name = "direct" + cext;
        fs.comment = "direct";
        find_objects(nfr, kFindRingMasked, fs, p);
        direct_objects = objcat.nob(1);
        if (pipeline_list) readstagelist(1, "D3^" + cext, p);
        for (const char* f : {"g", "r"}) {
            rdkfits(1, std::string("D3_") + f + "^" + cext, 0, p, ir, 0);
            xovdri({1, 0, 0, 0}, "direct" + cext + f, "direct", kXovh, p);
        }
    }
    imagestats.ich_id = 0;
    pipeparm.itqspipe = 0;
}

void BM_PipeTwoChips(benchmark::State& state) {
    Setup& u = setup();
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(u.dir);
    versus(
        state, [&] { answered("", [&] { direct(u.p, state.range(0) != 0); }); },
        [&] { answered("D3_g D3_r\nauto\n1 2\n", [&] { tqspipe(0, 0, kPipeAll, u.p); }); });
    std::filesystem::current_path(here);
    state.counters["direct_objects"] = direct_objects;
    state.counters["pipe_objects"] = objcat.nob(1);
}
BENCHMARK(BM_PipeTwoChips)->ArgName("pipe_list")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
