// Frame arithmetic on whole 2150 x 4650 frames against a plain copy of one
// frame: "car" with a constant added and with a factor, "sum" and "aver"
// into another frame and in place, and "par" with two terms.
#include <cstdint>

#include "framebench.h"
#include "imageops/arith.h"
#include "imageops/parith.h"

namespace {

using namespace xov;
using namespace xovbench;

// Frames 1 and 2 hold a sky with texture; frames 4 and 5 serve the copy.
Pics arith_store() {
    const Pics p = full_store();
    static bool filled = false;
    if (!filled) {
        for (int f = 1; f <= kKf; ++f) {
            std::int32_t* w = p.frame(f).data();
            for (std::size_t k = 0; k < p.frame_words(); ++k) w[k] = 1000 + static_cast<std::int32_t>((k * 7919 + f) % 211);
        }
        filled = true;
    }
    return p;
}

void BM_CarAdd(benchmark::State& state) {
    const Pics p = arith_store();
    versus_copy(state, p, [&] {
        char op = ' ';
        float c = 0.0f;
        carith(1, op, c, "+3", "", 0, p);
    });
}
BENCHMARK(BM_CarAdd)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_CarMultiply(benchmark::State& state) {
    const Pics p = arith_store();
    versus_copy(state, p, [&] {
        char op = ' ';
        float c = 0.0f;
        carith(1, op, c, "*-1.0", "", 0, p);
    });
}
BENCHMARK(BM_CarMultiply)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_SumIntoAnotherFrame(benchmark::State& state) {
    const Pics p = arith_store();
    versus_copy(state, p, [&] { sumpic(1, 2, 3, 0, p); });
}
BENCHMARK(BM_SumIntoAnotherFrame)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_AverInPlace(benchmark::State& state) {
    const Pics p = arith_store();
    versus_copy(state, p, [&] { sumpic(1, 2, 1, 1, p); });
}
BENCHMARK(BM_AverInPlace)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_ParTwoTerms(benchmark::State& state) {
    const Pics p = arith_store();
    versus_copy(state, p, [&] { parith("p3=2.5*p1+5.9*p2", "", p); });
}
BENCHMARK(BM_ParTwoTerms)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
