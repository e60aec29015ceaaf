// Shifts by whole or fractional pixels: new F(i + sx, j + sy) = old F(i, j),
// a fractional shift sharing each pixel between its neighbours.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "common/transf.h"
#include "imageops/frameops.h"
#include "imageops/transforms.h"
#include "imageops/turnedpairs.h"

namespace xov {

namespace {


// The shift last answered, offered as the default.
float last_sx = 0.0f, last_sy = 0.0f;

void no_shift() { outln(ff(" ***** NO SHIFT PERFORMED *****")); }

// One part of a shift: the whole pixels, the fraction's size and the side
// of the neighbour that shares the pixel.
struct Part {
    int whole = 0;
    float frac = 0.0f;
    int side = 0;
};

Part split(float s) {
    Part r;
    r.whole = std::fabs(s) > 0.001f ? nint(s) : 0;
    const float d = s - static_cast<float>(r.whole);
    r.side = trunc_int(d / (std::fabs(d) - 0.0001f));
    r.frac = std::fabs(d);
    // A fraction below 0.001 counts as none, and then has no side either
    // (a side would zero a column of a whole shift).
    if (r.frac < 0.001f) {
        r.frac = 0.0f;
        r.side = 0;
    }
    return r;
}

// Frame nfr moved by the last match with its rotation, in whole pixels:
// new F(i, j) = old F(i + [dx - th j], j + [dy + th i]), 0 where that lies
// outside the picture.
void turned_shift(int nfr, const Pics& p) {
    const Region r = picture_of(nfr, p);
    const Staging out_frame(p, nfr);
    if (!out_frame.ok()) return;
    const std::int32_t* old = &p.ix(1, 1, nfr);
    std::int32_t* o = nullptr;
    turned_pairs(
        r.i2, r.j2, r.i2, r.j2, static_cast<std::size_t>(p.nu),
        [&](int j) {
            o = out_frame.row(j);
            std::fill_n(o, r.i2, 0);
        },
        [&](int i, std::size_t k) { o[i - 1] = old[k]; });
    out_frame.finish();
    pic.nfl(5, nfr) += 1;
    pic.nfl(6, nfr) = 1;
    outln("  +++ FRAME " + fmt::I(nfr, 2) + " SHIFTED BY" + fmt::F(-transf.dxmean, 7, 2) + fmt::F(-transf.dymean, 7, 2) + " IN I, J +++");
}

}  // namespace

bool shiftp(int nfr, float sx, float sy, const Pics& p, int mode, MatchPlacing placing) {
    bool turned = false;
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) {
        if (mode == 0) no_shift();
        return true;
    }
    if (!frame_loaded(nfr)) return true;
    if (mode == 0) {
        if (std::fabs(sx) < 0.00001f && std::fabs(sy) < 0.00001f) {
            sx = last_sx;
            sy = last_sy;
            for (;;) {
                outln("  ENTER X,Y shifts, REAL, (New IX(i+sx,j+sy)=Old Ix(i,j)");
                out("      (default:" + fmt::F(sx, 8, 4) + fmt::F(sy, 8, 4) + "):");
                const int st = read2r(sx, sy);
                if (st == kReadEof) {
                    no_shift();
                    return true;
                }
                if (st == kReadDone) break;
            }
            last_sx = sx;
            last_sy = sy;
        }
    } else {
        // The pipeline's picture follows the whole transform of the last
        // match, its rotation included, as its position lists do; at the
        // prompt a rotation is reported and left out.
        // A failed match leaves 999 in place of a shift, and so does a run
        // that made none: shifting by it would wipe the picture.
        if (!shift_known()) {
            outln("  *** " + std::string(no_shift_cause()) + ": no shift known");
            no_shift();
            return true;
        }
        turned = placing == MatchPlacing::whole_transform && rotation_applies(transf.deltath);
        if (std::fabs(transf.deltath) > 0.001f && !turned) {
            outln("  *** warning, the transformation is not a pure shift");
            outln();
            outln("    rotation " + fmt::F(transf.deltath * 57.269f, 7, 2) + " is ignored **");
        }
        sx = -transf.dxmean;
        sy = -transf.dymean;
        if (mode == 2) {
            sx = static_cast<float>(nint(sx));
            sy = static_cast<float>(nint(sy));
        }
        outln("  Shift from smat/p result [dx,dy] : " + fmt::F(sx, 7, 3) + fmt::F(sy, 7, 3));
        if (turned) {
            outln(ff(" -- shifting include small angle rotation", transf.dxmean, transf.dymean,
                     transf.deltath * kMatchDegPerRad));
            turned_shift(nfr, p);
            return true;
        }
    }
    const Region r = picture_of(nfr, p);
    const int ni = r.i2, nj = r.j2;
    if (sx > static_cast<float>(ni) || sy > static_cast<float>(nj)) {
        no_shift();
        return true;
    }
    if (std::fabs(sx) < 0.001f && std::fabs(sy) < 0.001f) return true;

    const Part x = split(sx), y = split(sy);
    const bool whole = x.frac == 0.0f && y.frac == 0.0f;
    const Staging out_frame(p, nfr);
    if (!out_frame.ok()) return true;
    // Columns whose sources (ip and ip - side) both lie in the picture.
    const long long lo = std::max<long long>({1, 1LL + x.whole, 1LL + x.whole + x.side});
    const long long hi = std::min<long long>({ni, static_cast<long long>(ni) + x.whole,
                                              static_cast<long long>(ni) + x.whole + x.side});
    const int i1 = static_cast<int>(std::clamp<long long>(lo, 1, ni + 1LL));
    const int i2 = static_cast<int>(std::clamp<long long>(hi, 0, ni));
    const int n = std::max(i2 - i1 + 1, 0);
    const float dx = x.frac, dy = y.frac, omdx = 1.0f - dx, omdy = 1.0f - dy;
    std::vector<float> v(static_cast<std::size_t>(std::max(n, 1)));
    for (int j = 1; j <= nj; ++j) {
        std::int32_t* o = out_frame.row(j);
        const long long jp = static_cast<long long>(j) - y.whole, jq = jp - y.side;
        if (n == 0 || jp < 1 || jp > nj || jq < 1 || jq > nj) {
            std::fill_n(o, ni, 0);
            continue;
        }
        std::fill_n(o, i1 - 1, 0);
        std::fill(o + i2, o + ni, 0);
        // Sources of column i1: (ip, jp) and the neighbours (ip - side, ...).
        const std::int32_t* a = &p.ix(i1 - x.whole, static_cast<int>(jp), nfr);
        if (whole) {
            std::copy_n(a, n, o + i1 - 1);
            continue;
        }
        const std::int32_t* b = &p.ix(i1 - x.whole - x.side, static_cast<int>(jq), nfr);
        const std::int32_t* c = &p.ix(i1 - x.whole, static_cast<int>(jq), nfr);
        const std::int32_t* d = &p.ix(i1 - x.whole - x.side, static_cast<int>(jp), nfr);
        // A pixel made from a blank one (with a weight above 0) is blank.
        // The search for a blank runs in the same pass as the sums, at
        // several pixels at a time; only a row with one is gone over again.
        const int bx = dx > 0.0f, by = dy > 0.0f, bxy = bx & by;
        auto blank_from = [&](int k) {
            return static_cast<int>(a[k] == kBlankPixel) | (bxy & static_cast<int>(b[k] == kBlankPixel)) |
                   (by & static_cast<int>(c[k] == kBlankPixel)) | (bx & static_cast<int>(d[k] == kBlankPixel));
        };
        int any = 0;
        for (int k = 0; k < n; ++k) {
            v[static_cast<std::size_t>(k)] = static_cast<float>(a[k]) * omdx * omdy + static_cast<float>(b[k]) * dx * dy +
                                             static_cast<float>(c[k]) * dy * omdx + static_cast<float>(d[k]) * dx * omdy;
            any |= blank_from(k);
        }
        nint_row(v.data(), o + i1 - 1, n);
        if (any != 0)
            for (int k = 0; k < n; ++k)
                if (blank_from(k) != 0) o[i1 - 1 + k] = kBlankPixel;
    }
    out_frame.finish();
    pic.nfl(5, nfr) += 1;
    pic.nfl(6, nfr) = 1;
    outln("  +++ FRAME " + fmt::I(nfr, 2) + " SHIFTED BY" + fmt::F(sx, 7, 2) + fmt::F(sy, 7, 2) + " IN I, J +++");
    return true;
}

}  // namespace xov
