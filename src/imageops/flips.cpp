// Mirrors, quarter and half turns and the transpose: every pixel goes to
// its new place in the scratch frame, and the result comes back with move.
#include <algorithm>
#include <cstdint>

#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/textfmt.h"
#include "imageops/frameops.h"
#include "imageops/transforms.h"

namespace xov {

namespace {

// Pixel (i, j) of the ni x nj picture goes to place(i, j); the result is
// nw x nh.  A result that the frame cannot hold is refused.
template <class Place>
void remap(int nfr, const Pics& p, int nw, int nh, Place&& place) {
    const Region r = picture_of(nfr, p);
    if (nw > p.nu || nh > p.nv) {
        outln(" *** the turned picture (" + fmt::I(nw, 5) + " X" + fmt::I(nh, 5) + ") does not fit the frame (" +
              fmt::I(p.nu, 5) + " X" + fmt::I(p.nv, 5) + "), nothing done");
        return;
    }
    const Staging out_frame(p, nfr);
    if (!out_frame.ok()) return;
    for (int j = 1; j <= r.j2; ++j) {
        const std::int32_t* src = &p.ix(1, j, nfr);
        for (int i = 1; i <= r.i2; ++i) {
            const auto [ti, tj] = place(i, j);
            out_frame.row(tj)[ti - 1] = src[i - 1];
        }
    }
    pic.nii(nfr) = nw;
    pic.njj(nfr) = nh;
    out_frame.finish();
    pic.nfl(4, nfr) += 1;
    pic.nfl(6, nfr) = 1;
}

struct At {
    int i, j;
};

}  // namespace

bool mirror(int nfr, int mode, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    const int ni = picture_of(nfr, p).i2, nj = picture_of(nfr, p).j2;
    if (mode == 1) {
        remap(nfr, p, ni, nj, [&](int i, int j) { return At{i, nj - j + 1}; });
    } else {
        remap(nfr, p, ni, nj, [&](int i, int j) { return At{ni - i + 1, j}; });
    }
    return true;
}

bool rot90(int nfr, int mode, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    const int ni = picture_of(nfr, p).i2, nj = picture_of(nfr, p).j2;
    switch (mode) {
        case 2:
            remap(nfr, p, ni, nj, [&](int i, int j) { return At{ni - i + 1, nj - j + 1}; });
            break;
        case 1:
            remap(nfr, p, nj, ni, [&](int i, int j) { return At{j, ni - i + 1}; });
            break;
        default:
            remap(nfr, p, nj, ni, [&](int i, int j) { return At{nj - j + 1, i}; });
            break;
    }
    return true;
}

bool transp(int nfr, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    const int ni = picture_of(nfr, p).i2, nj = picture_of(nfr, p).j2;
    remap(nfr, p, nj, ni, [](int i, int j) { return At{j, i}; });
    return true;
}

}  // namespace xov
