// Cuts and two-level maps on a full 2150 x 4650 frame of noise and stars,
// plotted on the null device:
//   "rowp" over all rows and "colp" over all columns (colp:0 and colp:1),
//   the whole command and its band average alone against a plain copy of
//   one frame, and the whole command against a plain copy plus the same
//   profile plotted straight through the library (the library's drawing of
//   a noisy line of thousands of points outweighs the frame pass);
//   "hard" at 2.5 sigma, against the same dots handed straight to the plot
//   library in row batches (device opened, box drawn and device closed in
//   both).
#include <benchmark/benchmark.h>

#include <cpgplot.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/devices.h"
#include "display/cuts.h"
#include "display/pgdevice.h"
#include "display/twolevel.h"
#include "framebench.h"
#include "numeric/pstat.h"

namespace {

using namespace xov;
using xovbench::kNu;
using xovbench::kNv;

const Pics& star_store() {
    static const Pics p = [] {
        const Pics s = xovbench::full_store();
        xovbench::draw_star_frame(s, 1);
        return s;
    }();
    xovbench::full_store();  // the console and frame sizes as the benchmarks need them
    return p;
}

// The command over all rows (ipar 0) or all columns (1): the band's
// limits, with the device word after them as on the command line.
void command(const Pics& p, int ipar) {
    if (ipar == kCutRows)
        cscut(1, 1, kNv, "4650", "/null", kCutRows, 1, p);
    else
        cscut(1, 1, kNu, "2150", "/null", kCutColumns, 1, p);
}

// The profile's plot straight through the library: device, box, labels,
// line, close, as graphcut draws it on the null device.
void library_plot(const std::vector<float>& y) {
    static std::vector<float> x;
    x.resize(y.size());
    for (std::size_t k = 0; k < x.size(); ++k) x[k] = static_cast<float>(k + 1);
    float lo = 40000.0f, hi = 0.0f;
    for (float v : y) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    cpgbeg(0, "/null", 1, 1);
    cpgask(0);
    cpgenv(1.0f, static_cast<float>(y.size()), 100.0f * static_cast<float>(static_cast<int>(lo / 100.0f)),
           100.0f * static_cast<float>(static_cast<int>(hi / 100.0f) + 1), 0, 0);
    cpglab(" pixel", "ADU", "Row(s) 0001 to 4650");
    cpgline(static_cast<int>(y.size()), x.data(), y.data());
    cpgend();
}

// The whole command against a plain copy of the frame.
void BM_CutCommand(benchmark::State& state) {
    const Pics& p = star_store();
    const int ipar = static_cast<int>(state.range(0));
    xovbench::versus_copy(state, p, [&] { command(p, ipar); });
}
BENCHMARK(BM_CutCommand)->ArgName("colp")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

// The band average alone against a plain copy of the frame.
void BM_CutProfile(benchmark::State& state) {
    const Pics& p = star_store();
    const int ipar = static_cast<int>(state.range(0));
    std::vector<float> y;
    xovbench::versus_copy(state, p, [&] { bandprof(p, 1, 1, ipar == kCutRows ? kNv : kNu, ipar, y); });
}
BENCHMARK(BM_CutProfile)->ArgName("colp")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

// The whole command against a plain copy plus the same profile plotted
// straight through the library: what the command adds to the drawing.
void BM_CutCommandVersusLibrary(benchmark::State& state) {
    const Pics& p = star_store();
    const int ipar = static_cast<int>(state.range(0));
    std::vector<float> y;
    bandprof(p, 1, 1, ipar == kCutRows ? kNv : kNu, ipar, y);
    xovbench::versus(
        state,
        [&] {
            xovbench::plain_copy(p);
            library_plot(y);
        },
        [&] { command(p, ipar); });
}
BENCHMARK(BM_CutCommandVersusLibrary)->ArgName("colp")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

// The dots of the band of "hard" at 2.5 sigma, row by row, as the plot
// library takes them.
struct RowDots {
    std::vector<float> x, y;
    std::vector<std::size_t> start;  // first dot of each row; one more at the end
};
RowDots band_dots(const Pics& p) {
    float rmode = 0.0f, sig = 0.0f;
    int npix = 0;
    pstat_window(1, kNu / 3 - 15, kNv / 3 - 15, kNu / 3 + 15, kNv / 3 + 15, rmode, sig, npix, -1, p);
    const HardBand b = hardband(rmode, sig, 2.5f);
    RowDots d;
    for (int j = 1; j <= kNv; ++j) {
        d.start.push_back(d.x.size());
        const std::int32_t* row = p.row(j, 1).data();
        for (int i = 0; i < kNu; ++i)
            if (row[i] >= b.lo && row[i] <= b.hi) {
                d.x.push_back(static_cast<float>(j));
                d.y.push_back(static_cast<float>(i + 1));
            }
    }
    d.start.push_back(d.x.size());
    return d;
}

void BM_HardFullFrame(benchmark::State& state) {
    const Pics& p = star_store();
    static const RowDots dots = band_dots(p);
    const auto direct = [&] {
        cpgbeg(0, "/null", 1, 1);
        cpgask(0);
        cpgenv(static_cast<float>(kNv), 0.0f, static_cast<float>(kNu), 0.0f, 1, 0);
        for (std::size_t r = 0; r + 1 < dots.start.size(); ++r) {
            const std::size_t a = dots.start[r], n = dots.start[r + 1] - a;
            if (n > 0) cpgpt(static_cast<int>(n), dots.x.data() + a, dots.y.data() + a, -1);
        }
        cpgend();
    };
    const auto hard = [&] {
        xovbench::answered("/null\n", [&] { pghard({1, 0, 0, 0, 0}, "bench", "2.5", kMapDots, 0, p); });
    };
    xovbench::versus(state, direct, hard);
    state.counters["dots"] = static_cast<double>(dots.x.size());
}
BENCHMARK(BM_HardFullFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
