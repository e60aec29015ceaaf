// The coarse transform search: the grid search on two lists of 300
// objects over the 2150 x 4650 field against the plain loops on lists of
// 100, in the same run.  "ratio" is the grid search's time over the plain
// loops' (below 1 meets the target).
#include <chrono>
#include <random>
#include <vector>

#include "framebench.h"
#include "objects/transfit.h"
#include "support/coarseplain.h"

namespace {

using namespace xov;
using namespace xovbench;
using clock_type = std::chrono::steady_clock;

struct Pair {
    std::vector<int> x1, y1, x2, y2;
    explicit Pair(int n) {
        std::mt19937 gen(static_cast<unsigned>(n));
        std::uniform_int_distribution<int> x(1, kNu), y(1, kNv), d(-2, 2);
        for (int k = 0; k < n; ++k) {
            x2.push_back(x(gen));
            y2.push_back(y(gen));
            // List 1: list 2 moved by (40, -25), jittered, and a tenth new.
            const bool own = k % 10 == 0;
            x1.push_back(own ? x(gen) : x2.back() + 40 + d(gen));
            y1.push_back(own ? y(gen) : y2.back() - 25 + d(gen));
        }
    }
};

void BM_CoarseSearch(benchmark::State& state) {
    static const Pair big(300), small(100);
    double tgrid = 0.0, tplain = 0.0;
    int count = 0;
    for (auto _ : state) {
        auto t0 = clock_type::now();
        const CoarseMatch g = coarse_search(big.x1, big.y1, big.x2, big.y2);
        auto t1 = clock_type::now();
        const CoarseMatch q = xovtest::plain_search(small.x1, small.y1, small.x2, small.y2);
        auto t2 = clock_type::now();
        benchmark::DoNotOptimize(q.count);
        count = g.count;
        tgrid += elapsed_ms(t0, t1);
        tplain += elapsed_ms(t1, t2);
    }
    const double it = static_cast<double>(state.iterations());
    state.counters["grid300_ms"] = tgrid / it;
    state.counters["plain100_ms"] = tplain / it;
    state.counters["ratio"] = tgrid / tplain;
    state.counters["matched"] = count;
}
BENCHMARK(BM_CoarseSearch)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
