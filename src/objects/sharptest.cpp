#include "objects/sharptest.h"

#include <algorithm>

#include "common/frames.h"
#include "common/nodata.h"
#include "numeric/sharpcut.h"

namespace xov {

void sharp_counts(const Pics& p, int nfr, int ic, int jc, float level, float noise, float d, int& side, int& diag) {
    const int ni = std::max(pic.nii(nfr), 1), nj = std::max(pic.njj(nfr), 1);
    auto at = [&](int i, int j) { return p.ix(std::clamp(i, 1, ni), std::clamp(j, 1, nj), nfr); };
    const SharpCut cut(at(ic, jc), level, noise, d);
    // A neighbour without data (blank, or a chip's empty area inside the
    // pipeline) tells nothing: it is not low.
    auto low = [&](int i, int j) {
        const std::int32_t v = at(i, j);
        return !nodata_value(v) && cut.low(v);
    };
    side = low(ic - 1, jc) + low(ic + 1, jc) + low(ic, jc - 1) + low(ic, jc + 1);
    diag = low(ic - 1, jc - 1) + low(ic + 1, jc - 1) + low(ic - 1, jc + 1) + low(ic + 1, jc + 1);
}

}  // namespace xov
