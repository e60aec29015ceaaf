#include "objects/sharptest.h"

#include <algorithm>
#include <cstdint>

#include "common/frames.h"
#include "common/nodata.h"
#include "numeric/sharpcut.h"

namespace xov {

void sharp_counts(const Pics& p, int nfr, int ic, int jc, float level, float noise, float d, int& side, int& diag) {
    const int ni = std::max(pic.nii(nfr), 1), nj = std::max(pic.njj(nfr), 1);
    std::int32_t block[9];
    bool valid[9];
    for (int b = 0; b < 3; ++b)
        for (int a = 0; a < 3; ++a) {
            const std::int32_t v = p.ix(std::clamp(ic + a - 1, 1, ni), std::clamp(jc + b - 1, 1, nj), nfr);
            block[3 * b + a] = v;
            // A neighbour without data (blank, or a chip's empty area
            // inside the pipeline) tells nothing: it is not low.
            valid[3 * b + a] = !nodata_value(v, p.chip_rules);
        }
    const SharpCounts c = sharp_neighbours(block, valid, level, noise, d);
    side = c.side;
    diag = c.diag;
}

}  // namespace xov
