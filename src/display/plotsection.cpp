/*
 * Limits frame sections to both the frame's picture size and the store's geometry, copies a
 * section into a row-major array of reals for the plots, and reads a zoom window and a cursor
 * readout line through the plot device.
 */
#include "display/plotsection.h"

#include <algorithm>
#include <cstdint>

#include "common/blankpix.h"
#include "common/frames.h"
#include "common/textfmt.h"
#include "display/pgdevice.h"

namespace xov {

int section_ni(int nfr, const Pics& p) { return std::min(pic.nii(nfr), p.nu); }
int section_nj(int nfr, const Pics& p) { return std::min(pic.njj(nfr), p.nv); }

bool on_frame(int nfr, int i, int j, const Pics& p) {
    return i >= 1 && j >= 1 && i <= section_ni(nfr, p) && j <= section_nj(nfr, p);
}

int section_to_reals(const Pics& p, int nfr, const PlotSection& s, std::span<float> work) {
    const int iex = s.iex();
    int peak = kBlankPixel;
    for (int j = s.jbeg; j <= s.jend; ++j) {
        const std::int32_t* row = &p.ix(s.ibeg, j, nfr);
        // Row j starts (j - jbeg) * iex reals into work, computed in size_t so that large sections
        // do not overflow int; for example, iex 10 and j = jbeg + 2 give offset 20.
        float* dst = work.data() + static_cast<std::size_t>(j - s.jbeg) * static_cast<std::size_t>(iex);
        for (int k = 0; k < iex; ++k) {
            const bool blank = is_blank(row[k]);
            peak = blank ? peak : std::max(peak, row[k]);
            dst[k] = blank ? kBlankReal : static_cast<float>(row[k]);
        }
    }
    return peak;
}

bool zoom_window(float& cx, float& cy, PlotWindow& w) {
    const float x1 = cx, y1 = cy;
    char key = 0;
    do {
        if (!pgcurse(cx, cy, key)) return false;
    } while (key != 'r');
    w = {x1, cx, y1, cy};
    return true;
}

std::string cursor_readout(float x, float y, int i, int j) {
    return " " + fmt::F(y, 8, 2) + fmt::F(x, 8, 2) + "   " + fmt::I(i, 5) + fmt::I(j, 5);
}

}  // namespace xov
