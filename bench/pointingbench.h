// What the pipeline benchmarks share: the program's default parameters and
// pipeline settings, and a pointing of full-size chips written into a
// folder of its own.
#pragma once

#include <filesystem>

#include "common/apert.h"
#include "common/pipeparm.h"
#include "framebench.h"
#include "interp/setparm.h"
#include "pipeline/settqspipe.h"
#include "support/mosaicfixture.h"

namespace xovbench {

// The defaults set, and `nchips` chips of 2048 x 4612 in g and r (r
// shifted by 12.4, -7.3 pixels), 20 x 40 isolated stars on every chip,
// written into the emptied folder dir.
inline void pipeline_bench_start(const std::filesystem::path& dir, int nchips) {
    answered("", [] {
        xov::parmdefaults();
        xov::settqspipe("", "", 0, 0.0f, 0);
    });
    xov::apert.maxap = xov::kMaxApDiam;  // as the program sets it at start-up
    xov::pipeparm.itqspipe = 0;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    xovtest::Mosaic m;
    m.pointing = "D3";
    m.filters = {xovtest::MosaicFilter{}, xovtest::MosaicFilter{}};
    m.filters[1].name = "r";
    m.filters[1].dx = 12.4;
    m.filters[1].dy = -7.3;
    m.nchips = nchips;
    m.ni = 2048;
    m.nj = 4612;
    xovtest::add_star_grid(m, 20, 40, 100.0, 112.0);
    xovtest::write_mosaic(dir.string(), m);
}

}  // namespace xovbench
