// The mask layers and sky statistics that the chip statistics build for one
// chip (bad pixels, saturated pixels, bright-star ghost discs, the masked
// row sky) followed by the bleeding columns and spikes of its saturated
// stars, on a full 2048 x 4612 chip with 60 saturated stars and 20 listed
// bright stars, against one std::sort of a copy of the chip's pixels.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/marks.h"
#include "common/objcat.h"
#include "common/pipeparm.h"
#include "common/xovarm.h"
#include "framebench.h"
#include "numeric/stripsky.h"
#include "pipeline/bleedmap.h"
#include "pipeline/ghostmask.h"
#include "pipeline/maskframe.h"
#include "support/mosaicfixture.h"

namespace {

using namespace xovbench;

constexpr int kChipI = 2048, kChipJ = 4612;
constexpr int kSaturated = 60;

// Frame 1: the chip; list 1: its saturated stars; the bright-star list set
// directly.
xov::Pics chip_store(std::vector<std::pair<int, int>>& sat) {
    xov::Pics p = full_store();
    xovtest::Mosaic m;
    m.nchips = 1;
    m.ni = kChipI;
    m.nj = kChipJ;
    const xovtest::ChipWcs w = m.wcs(1, 1);
    for (int k = 0; k < kSaturated; ++k) {
        const double x = 100.0 + (k % 6) * 350.0, y = 150.0 + (k / 6) * 440.0;
        double ra = 0, dec = 0;
        w.sky(x, y, ra, dec);
        m.saturated.push_back({ra, dec, 3.0e6, 40});
        sat.emplace_back(static_cast<int>(x + 0.5), static_cast<int>(y + 0.5));
    }
    const std::vector<int> px = xovtest::chip_pixels(m, 1, 1);
    for (int j = 1; j <= kChipJ; ++j)
        std::copy_n(px.begin() + static_cast<std::ptrdiff_t>(j - 1) * kChipI, kChipI, p.row(j, 1).begin());
    for (int f = 1; f <= 2; ++f) {
        xov::pic.nii(f) = kChipI;
        xov::pic.njj(f) = kChipJ;
    }
    xov::bstarxy.nbstar = 20;
    for (int k = 1; k <= 20; ++k) {
        xov::bstarxy.bstx(k) = 90.0f + static_cast<float>(k) * 95.0f;
        xov::bstarxy.bsty(k) = 200.0f + static_cast<float>(k) * 210.0f;
        xov::bstarxy.bsmag(k) = 8.0f + 0.2f * static_cast<float>(k);
    }
    xov::xovarm.adusat = 57000.0f;
    xov::xovarm.ior = 3;
    xov::xovarm.iir = 3;
    xov::xovarm.iapis = 10;
    xov::xovarm.dsc(1) = 20.0f;
    xov::xovarm.dsc(2) = 40.0f;
    xov::xovarm.dsc(3) = 0.0f;
    xov::xovarm.difang = 0.0f;
    xov::pipeparm.itqspipe = 1;
    xov::pipeparm.npadpipe = 2;
    xov::imagestats.ich_id = 5;
    xov::initghost();
    return p;
}

void BM_chipmask(benchmark::State& state) {
    std::vector<std::pair<int, int>> sat;
    const xov::Pics p = chip_store(sat);
    std::vector<std::int32_t> copy(static_cast<std::size_t>(kChipI) * kChipJ);
    const auto ref = [&] {
        for (int j = 1; j <= kChipJ; ++j)
            std::copy_n(p.row(j, 1).begin(), kChipI, copy.begin() + static_cast<std::ptrdiff_t>(j - 1) * kChipI);
        std::sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy.data());
    };
    const auto op = [&] {
        xov::createmask(p.frame(1).data(), p.frame(2).data(), p.nu, p.nv, kChipI, kChipJ, xov::pic.nii(2),
                        xov::pic.njj(2), 0);
        xov::satumap(1, 2, xov::xovarm.adusat - 500.0f, p, 1);
        xov::bstarmask(2, 1, p, "5", 1, 1, 0);
        float sky = 0.0f, rms = 0.0f;
        xov::rowskyval(1, 2, 100, 50, kChipI - 50, sky, rms, p);
        xov::objcat.nob(1) = static_cast<int>(sat.size());
        for (std::size_t k = 0; k < sat.size(); ++k) {
            xov::objcat.ijoi(static_cast<int>(k) + 1, 1) = sat[k].first;
            xov::objcat.ijoj(static_cast<int>(k) + 1, 1) = sat[k].second;
        }
        xov::bleedmap(1, 2, p, 0, 0, 0);
        benchmark::ClobberMemory();
    };
    versus(state, ref, op);
}
BENCHMARK(BM_chipmask)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
