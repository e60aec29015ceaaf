// "comb" on two lists of 100,000 objects spread over the 2150 x 4650
// frame, radius 5, against a stable J sort of one list of 100,000 (the
// list store's sort), timed in turn in the same run: "ratio" is the
// combination's time over the sort's.
#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "common/objcat.h"
#include "framebench.h"
#include "objects/listedit.h"
#include "objects/liststore.h"

namespace {

using namespace xov;
using namespace xovbench;
using clock_type = std::chrono::steady_clock;

constexpr int kObjects = 100'000;

struct Lists {
    std::vector<int> ai, aj, ac, bi, bj, bc;
    Lists() {
        std::mt19937 gen(17);
        std::uniform_int_distribution<int> x(1, kNu), y(1, kNv);
        for (int k = 0; k < kObjects; ++k) {
            ai.push_back(x(gen));
            aj.push_back(y(gen));
            ac.push_back(0);
        }
        std::vector<std::size_t> order(ai.size());
        for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return aj[a] < aj[b]; });
        std::vector<int> si, sj;
        for (const std::size_t k : order) {
            si.push_back(ai[k]);
            sj.push_back(aj[k]);
        }
        ai = si;
        aj = sj;
        // B: half of A's objects moved by up to 5 pixels, half new.
        std::uniform_int_distribution<int> d(-5, 5);
        for (int k = 0; k < kObjects; ++k) {
            const std::size_t u = static_cast<std::size_t>(k);
            if (k % 2 == 0) {
                bi.push_back(ai[u] + d(gen));
                bj.push_back(aj[u] + d(gen));
            } else {
                bi.push_back(x(gen));
                bj.push_back(y(gen));
            }
            bc.push_back(1);
        }
    }
    static void put(int l, const std::vector<int>& i, const std::vector<int>& j, const std::vector<int>& c) {
        std::copy(i.begin(), i.end(), list_i(l).begin());
        std::copy(j.begin(), j.end(), list_j(l).begin());
        std::copy(c.begin(), c.end(), list_code(l).begin());
        objcat.nob(l) = static_cast<int>(i.size());
    }
};

void BM_Comb(benchmark::State& state) {
    const Pics p = full_store();
    objcat.nposfil = 2;
    objcat.nobmax = kNobStore;
    static const Lists lists;
    double top = 0.0, tref = 0.0;
    int after = 0;
    for (auto _ : state) {
        // The reference: list 2's entries sorted by J.
        Lists::put(2, lists.bi, lists.bj, lists.bc);
        auto t0 = clock_type::now();
        arranpos(kObjects, list_i(2), list_j(2), list_code(2));
        auto t1 = clock_type::now();
        Lists::put(1, lists.ai, lists.aj, lists.ac);
        Lists::put(2, lists.bi, lists.bj, lists.bc);
        auto t2 = clock_type::now();
        answered("5\n", [&] { pfcombin(1, 2, p); });
        auto t3 = clock_type::now();
        tref += elapsed_ms(t0, t1);
        top += elapsed_ms(t2, t3);
        after = objcat.nob(1);
    }
    const double it = static_cast<double>(state.iterations());
    state.counters["ms"] = top / it;
    state.counters["ref_ms"] = tref / it;
    state.counters["ratio"] = top / tref;
    state.counters["combined"] = after;
}
BENCHMARK(BM_Comb)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
