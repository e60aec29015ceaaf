// What the photometry benchmarks on the star frame share: the frame's
// stars as position list 1, and a run against a plain copy of one frame
// inside a directory of its own.
#pragma once

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

#include "common/objcat.h"
#include "framebench.h"
#include "support/starfield.h"

namespace xovbench {

// The stars of the star frame (draw_star_frame), at their nearest pixels,
// in J order, as list 1.
inline void star_frame_list() {
    using xov::objcat;
    auto stars = xovtest::random_stars(5000, kNu, kNv, 20, 2000.0, 200000.0, 9);
    std::sort(stars.begin(), stars.end(), [](const xovtest::Star& a, const xovtest::Star& b) { return a.y < b.y; });
    objcat.nposfil = 2;
    objcat.nobmax = xov::kNobStore;
    objcat.nob(1) = static_cast<int>(stars.size());
    for (std::size_t k = 0; k < stars.size(); ++k) {
        const int n = static_cast<int>(k) + 1;
        objcat.ijoi(n, 1) = static_cast<int>(std::lround(stars[k].x));
        objcat.ijoj(n, 1) = static_cast<int>(std::lround(stars[k].y));
        objcat.idob(n, 1) = 0;
    }
}

// `op` against a plain copy of one frame of p, run in dir; the objects of
// list 1 counted.
inline void versus_copy_in(benchmark::State& state, const std::filesystem::path& dir, const xov::Pics& p, const std::function<void()>& op) {
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    versus_copy(state, p, op);
    std::filesystem::current_path(here);
    state.counters["objects"] = xov::objcat.nob(1);
}

}  // namespace xovbench
