// What the frame benchmarks share: the full frame size, the picture store
// set up for it, and timing against a reference measured in the same run.
//
// Each benchmark reports "ms" (its mean time) and "ratio": its time over
// the reference's, both timed in turn within the same iterations so that
// the machine's state is the same for both.  The reference of an operation
// is a plain copy of one frame unless its benchmark names another.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <functional>
#include <string>

#include "common/console.h"
#include "common/frames.h"
#include "common/store.h"
#include "support/starfield.h"

namespace xovbench {

inline constexpr int kNu = 2150, kNv = 4650, kKf = 5;

// The store with the full frame geometry, every frame's picture the whole
// frame, and the console writing to /dev/null.
inline xov::Pics full_store() {
    static std::FILE* devnull = std::fopen("/dev/null", "w");
    xov::console_reset_for_test(nullptr, devnull);
    xov::buffsize.nu = kNu;
    xov::buffsize.nv = kNv;
    xov::buffsize.nbuff = xov::kStoreWords;
    for (int f = 1; f <= kKf; ++f) {
        xov::pic.nii(f) = kNu;
        xov::pic.njj(f) = kNv;
    }
    return xov::pics(kKf);
}

// Runs fn with the answers typed on the command input and the output
// thrown away.
template <class Fn>
void answered(const std::string& answers, Fn&& fn) {
    static std::FILE* devnull = std::fopen("/dev/null", "w");
    std::string text = answers;
    std::FILE* in = fmemopen(text.data(), text.size(), "r");
    xov::console_reset_for_test(in, devnull);
    fn();
    xov::console_reset_for_test(nullptr, devnull);
    std::fclose(in);
}

// Milliseconds from a to b.
inline double elapsed_ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// A plain copy of one frame onto another (both already touched).
inline void plain_copy(const xov::Pics& p, int from = 4, int to = 5) {
    std::memcpy(p.frame(to).data(), p.frame(from).data(), p.frame_words() * sizeof(std::int32_t));
    benchmark::ClobberMemory();
}

// Runs `op` once per iteration and `ref` once beside it; reports the mean
// time of op and its ratio to ref's.
inline void versus(benchmark::State& state, const std::function<void()>& ref, const std::function<void()>& op) {
    using clock = std::chrono::steady_clock;
    double tref = 0.0, top = 0.0;
    ref();  // both once before timing: pages and caches as in use
    op();
    for (auto _ : state) {
        auto t0 = clock::now();
        ref();
        auto t1 = clock::now();
        op();
        auto t2 = clock::now();
        tref += std::chrono::duration<double, std::milli>(t1 - t0).count();
        top += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ms"] = top / n;
    state.counters["ref_ms"] = tref / n;
    state.counters["ratio"] = top / tref;
}

// The detection benchmarks' frame: 5,000 Gaussian stars (sigma 1.5 px) on
// a sky of 1000 with the noise of the counts' square root, from fixed seeds,
// drawn into frame f of the full store.
inline void draw_star_frame(const xov::Pics& p, int f) {
    xovtest::Field field;
    field.ni = kNu;
    field.nj = kNv;
    field.noise = true;
    field.readnoise = 0.0;
    field.seed = 3;
    xovtest::draw_field(p, f, field, xovtest::random_stars(5000, kNu, kNv, 20, 2000.0, 200000.0, 9));
}

// An operation against a plain copy of one frame.
inline void versus_copy(benchmark::State& state, const xov::Pics& p, const std::function<void()>& op) {
    versus(state, [&] { plain_copy(p); }, op);
}

}  // namespace xovbench
