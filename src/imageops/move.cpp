/*
 * Copies one frame's pixels onto another, row by row, clipped to the destination's recorded size;
 * from a frame below kf the header fields come along first, so the size used is the source's.
 */
#include "imageops/move.h"

#include <algorithm>

#include "common/frames.h"

namespace xov {

void move(int from, int to, const Pics& p) {
    if (from < 1 || from > p.kf || to < 1 || to > p.kf) return;
    if (from < p.kf) {
        pic.nii(to) = pic.nii(from);
        pic.njj(to) = pic.njj(from);
        pic.nf(to) = pic.nf(from);
        picc.ncomc(to) = picc.ncomc(from);
        for (int k = 1; k <= 5; ++k) pic.nfl(k, to) = pic.nfl(k, from);
        pic.nfl(6, to) = 1;
    }
    // A user frame moved onto itself is only marked changed.
    if (from == to) return;
    // The picture's corner of the frame, never beyond the frame itself.
    const int ni = std::clamp(pic.nii(to), 0, p.nu);
    const int nj = std::clamp(pic.njj(to), 0, p.nv);
    for (int j = 1; j <= nj; ++j) {
        const auto src = p.row(j, from);
        std::copy_n(src.begin(), ni, p.row(j, to).begin());
    }
}

}  // namespace xov
