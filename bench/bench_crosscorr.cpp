// "pcro", "icro" and the matching score on two lists of 100,000 objects
// spread over the 2150 x 4650 frame (half of list 2 the objects of list 1
// moved by (7, -4) and up to a pixel, half its own), each against a stable
// J sort of one list of 100,000 (the list store's sort) timed in turn in
// the same run: "ratio" is the operation's time over the sort's.
#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "common/objcat.h"
#include "framebench.h"
#include "objects/crosscorr_cmd.h"
#include "objects/liststore.h"
#include "objects/posmatch.h"

namespace {

using namespace xov;
using namespace xovbench;
using clock_type = std::chrono::steady_clock;

constexpr int kObjects = 100'000;

struct Lists {
    std::vector<int> ai, aj, bi, bj;
    Lists() {
        std::mt19937 gen(23);
        std::uniform_int_distribution<int> x(1, kNu), y(1, kNv), d(-1, 1);
        // The reference pair first, below everything else.
        ai.push_back(1000);
        aj.push_back(-100);
        bi.push_back(1007);
        bj.push_back(-104);
        for (int k = 1; k < kObjects; ++k) {
            ai.push_back(x(gen));
            aj.push_back(y(gen));
            if (k % 2 == 0) {
                bi.push_back(ai.back() + 7 + d(gen));
                bj.push_back(aj.back() - 4 + d(gen));
            } else {
                bi.push_back(x(gen));
                bj.push_back(y(gen));
            }
        }
        sort_by_j(ai, aj);
        sort_by_j(bi, bj);
    }
    static void sort_by_j(std::vector<int>& i, std::vector<int>& j) {
        std::vector<std::size_t> o(i.size());
        for (std::size_t k = 0; k < o.size(); ++k) o[k] = k;
        std::stable_sort(o.begin(), o.end(), [&](std::size_t a, std::size_t b) { return j[a] < j[b]; });
        std::vector<int> ti, tj;
        for (const std::size_t k : o) {
            ti.push_back(i[k]);
            tj.push_back(j[k]);
        }
        i = ti;
        j = tj;
    }
    static void put(int l, const std::vector<int>& i, const std::vector<int>& j) {
        std::copy(i.begin(), i.end(), list_i(l).begin());
        std::copy(j.begin(), j.end(), list_j(l).begin());
        std::fill_n(list_code(l).begin(), i.size(), 0);
        objcat.nob(l) = static_cast<int>(i.size());
    }
    void put_both() const {
        put(1, ai, aj);
        put(2, bi, bj);
    }
};

const Lists& lists() {
    static const Lists l;
    return l;
}

// The reference: list 2 as given, sorted by J.
double sort_ms() {
    const Lists& l = lists();
    Lists::put(2, l.bj, l.bi);  // out of J order
    auto t0 = clock_type::now();
    arranpos(kObjects, list_i(2), list_j(2), list_code(2));
    return elapsed_ms(t0, clock_type::now());
}

template <class Op>
void versus_sort(benchmark::State& state, Op op) {
    double top = 0.0, tref = 0.0;
    for (auto _ : state) {
        tref += sort_ms();
        lists().put_both();
        auto t0 = clock_type::now();
        op();
        top += elapsed_ms(t0, clock_type::now());
    }
    const double it = static_cast<double>(state.iterations());
    state.counters["ms"] = top / it;
    state.counters["ref_ms"] = tref / it;
    state.counters["ratio"] = top / tref;
    state.counters["pairs"] = objcat.nob(1);
}

void BM_Pcro(benchmark::State& state) {
    const Pics p = full_store();
    objcat.nposfil = 2;
    objcat.nobmax = kNobStore;
    versus_sort(state, [&] { answered("1 1\ny\n2\n", [&] { pcross(1, 2, p); }); });
}
BENCHMARK(BM_Pcro)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Icro(benchmark::State& state) {
    const Pics p = full_store();
    objcat.nposfil = 2;
    objcat.nobmax = kNobStore;
    // Pictures of a flat 1000: every object has a value to be judged by.
    for (const int f : {1, 2}) std::fill(p.frame(f).begin(), p.frame(f).end(), 1000);
    versus_sort(state, [&] { answered("1 1\ny\n2\n", [&] { icross(1, 2, p); }); });
}
BENCHMARK(BM_Icro)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MatchScore(benchmark::State& state) {
    const Lists& l = lists();
    std::vector<ListPoint> slave, carried;
    for (std::size_t k = 0; k < l.ai.size(); ++k) {
        carried.push_back({l.ai[k] + 7, l.aj[k] - 4});
        slave.push_back({l.bi[k], l.bj[k]});
    }
    int score = 0;
    versus_sort(state, [&] { score = match_score(slave, carried); });
    state.counters["score"] = score;
}
BENCHMARK(BM_MatchScore)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
