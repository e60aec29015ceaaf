// "rpsa" (fixsatpix) on a full 2048 x 4612 chip of a generated mosaic
// exposure with 300 saturated stars, against a plain copy of one frame.
#include <algorithm>
#include <cstdint>

#include "framebench.h"
#include "pipeline/satpix.h"
#include "support/mosaicfixture.h"

namespace {

using namespace xovbench;

constexpr int kChipI = 2048, kChipJ = 4612;

// Frame 3: the chip as generated; frames 3 and 4 sized to it.
xov::Pics chip_store() {
    static bool made = false;
    xov::Pics p = full_store();
    for (int f = 3; f <= 4; ++f) {
        xov::pic.nii(f) = kChipI;
        xov::pic.njj(f) = kChipJ;
    }
    if (!made) {
        xovtest::Mosaic m;
        m.nchips = 1;
        m.ni = kChipI;
        m.nj = kChipJ;
        const xovtest::ChipWcs w = m.wcs(1, 1);
        for (int k = 0; k < 300; ++k) {
            double ra = 0, dec = 0;
            w.sky(40.0 + (k % 15) * 130.0, 40.0 + (k / 15) * 225.0, ra, dec);
            m.saturated.push_back({ra, dec, 3.0e6, 20});
        }
        const std::vector<int> px = xovtest::chip_pixels(m, 1, 1);
        for (int j = 1; j <= kChipJ; ++j)
            std::copy_n(px.begin() + static_cast<std::ptrdiff_t>(j - 1) * kChipI, kChipI, p.row(j, 3).begin());
        made = true;
    }
    return p;
}

void BM_fixsatpix(benchmark::State& state) {
    const xov::Pics p = chip_store();
    // The reference restores the chip into frame 4 before each run.
    versus(state, [&] { plain_copy(p, 3, 4); }, [&] {
        int nfr = 4, top = 60000;
        xov::fixsatpix(nfr, top, p);
    });
}
BENCHMARK(BM_fixsatpix)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
