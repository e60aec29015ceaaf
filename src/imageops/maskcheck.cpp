/*
 * Samples a frame on a grid of every third pixel of every third row, inset from each edge by a
 * twenty-fifth of the side, and asks the user before a frame with too many samples of magnitude 10
 * or more is taken as a mask.
 */
#include "imageops/maskcheck.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "common/console.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "imageops/frameops.h"

namespace xov {

bool mask_like(int m, const Pics& p) {
    const Region r = picture_of(m, p);
    const int cb = r.i2 / 25, cj = r.j2 / 25, ce = r.i2 - cb, je = r.j2 - cj;
    // The tolerated count, at most 10: a 100 x 100 picture gives cb = cj = 4, ce = je = 96, 0.4 x
    // (23 + 23) = 18.4, so 18, held to 10.
    const int limit = std::min(trunc_int(0.4f * static_cast<float>((ce - cb) / 4 + (je - cj) / 4)), 10);
    const int rows = (je - cj + 3) / 3, cols = (ce - cb + 3) / 3;
    int count = 0;
    for (int rr = 0; rr < rows; ++rr) {
        const int j = cj + 3 * rr;
        if (j < 1 || j > r.j2) continue;  // a mask under 25 rows samples from row 0
        for (int cc = 0; cc < cols; ++cc) {
            const int i = cb + 3 * cc;
            if (i < 1 || i > r.i2) continue;
            const std::int32_t v = p.ix(i, j, m);
            if (v >= 10 || v <= -10) ++count;
            // The question comes on the first sample past the limit, and its answer ends the scan.
            if (count <= limit) continue;
            std::string yn = " ";
            for (;;) {
                out("  Frame " + fmt::I(m, 2) + " may not be a mask, do you want to continue (y/n=dflt): ");
                const int st = readstr(1, yn);
                if (st == kReadEof) return false;
                if (st == kReadDone) break;
            }
            // Only an answer starting with y goes on.
            if (yn[0] == 'y') return true;
            outln(" ********* FRAME " + fmt::I(m, 2) + " IS NOT A MASK *******");
            return false;
        }
    }
    return true;
}


}  // namespace xov
