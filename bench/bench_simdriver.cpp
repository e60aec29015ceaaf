// "gend" with the default count laws on a 2048 x 2048 picture: the whole
// command against a plain copy of one frame, with each step's share of the
// command and the share of the driver's own work (questions, object loops,
// lines, sorting and the list file) outside the routines that draw,
// generate and place.
#include <filesystem>

#include "common/xovarm.h"
#include "framebench.h"
#include "simulation/simdriver.h"
#include "support/simdefaults.h"

namespace {

using namespace xov;
using namespace xovbench;

using xovtest::sim_defaults;

void BM_GendFullPicture(benchmark::State& state) {
    const Pics p = full_store();
    sim_defaults();
    const std::filesystem::path here = std::filesystem::current_path();
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "xov_bench_gend";
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    SimTimes sum;
    int runs = 0;
    versus_copy(state, p, [&] {
        std::filesystem::remove("bench.sim");
        // Telescope and filter as offered, 2048 x 2048 at 0.3"/pixel, seeing
        // 1", 300 s, the list bench.sim, the count laws as offered.
        answered("\n\n2048 2048\n0.3\n1.0\n300\nbench\n\n", [&] { gendri(1, 2, p); });
        const SimTimes& t = simtimes();
        sum.objects += t.objects;
        sum.sky += t.sky;
        sum.stars += t.stars;
        sum.galaxies += t.galaxies;
        sum.rays += t.rays;
        sum.frame += t.frame;
        sum.list += t.list;
        sum.total += t.total;
        sum.blocks += t.blocks;
        ++runs;
    });
    std::filesystem::current_path(here);
    std::filesystem::remove_all(dir);
    if (runs == 0 || sum.total <= 0.0) {
        state.SkipWithError("gend did not run");
        return;
    }
    state.counters["objects_share"] = sum.objects / sum.total;
    state.counters["sky_share"] = sum.sky / sum.total;
    state.counters["stars_share"] = sum.stars / sum.total;
    state.counters["galaxies_share"] = sum.galaxies / sum.total;
    state.counters["rays_share"] = sum.rays / sum.total;
    state.counters["frame_share"] = sum.frame / sum.total;
    state.counters["list_share"] = sum.list / sum.total;
    state.counters["own_share"] = (sum.total - sum.blocks) / sum.total;
}
BENCHMARK(BM_GendFullPicture)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
