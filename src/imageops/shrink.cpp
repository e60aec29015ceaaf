// Block shrinking and resampling by a real factor.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "imageops/frameops.h"
#include "imageops/transforms.h"

namespace xov {

namespace {

// The answers last given to the questions of "shk" and "shr", offered as
// their defaults.  Before any answer "shk" offers the 2 x 2 block mean;
// "shr" offers nothing, since every factor but 1 leaves part of the
// picture out (1 changes nothing).
float shk_factor = 2.0f;
float shk_scale = 1.0f;
float shr_factor = 0.0f;

}  // namespace

bool shrinki(int nfr, int factor, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    int f = factor;
    float scale = 1.0f;  // a factor from the command line: the block mean
    // A factor below 1 cannot shrink: it is asked for like a missing one.
    while (f < 1) {
        float fa = shk_factor, sc = shk_scale;
        out("   Enter shrink factor (integer) & scale factor[" + fmt::I(nint(fa), 3) + fmt::F(sc, 5, 2) + "]: ");
        const int st = read2r(fa, sc);
        if (st == kReadEof) return true;
        if (st == kReadError) {
            outln(ff("  *** input error ***"));
            return true;
        }
        f = nint(fa);
        scale = sc;
        if (sc == 0.0f) f = 0;
        if (f >= 1) {
            shk_factor = fa;
            shk_scale = sc;
        }
    }
    const Region whole = picture_of(nfr, p);
    const int ni = whole.i2 / f, nj = whole.j2 / f;
    // A factor above the picture's width or height leaves no pixel: the
    // frame keeps its picture.
    if (ni < 1 || nj < 1) {
        outln(ff("  *** input error ***"));
        return true;
    }
    const float q = scale / static_cast<float>(f * f);
    // Written in place in increasing order: pixel (i, j) lies at or before
    // the first pixel of its block and after every block already read.  A
    // block's blank pixels are no data: a block with some takes the mean of
    // its valued pixels for every pixel of the block (so a sum keeps the
    // flux the block would hold), and a block with none is blank.
    for (int j = 1; j <= nj; ++j) {
        for (int i = 1; i <= ni; ++i) {
            long long sum = 0;  // never wraps, whatever the block holds
            int valued = 0;
            for (int jj = (j - 1) * f + 1; jj <= j * f; ++jj) {
                const std::int32_t* row = &p.ix((i - 1) * f + 1, jj, nfr);
                for (int ii = 0; ii < f; ++ii) {
                    const bool v = !is_blank(row[ii]);
                    sum += v ? row[ii] : 0;
                    valued += static_cast<int>(v);
                }
            }
            if (valued == f * f) {
                p.ix(i, j, nfr) = nintf(static_cast<float>(sum) * q);
            } else if (valued == 0) {
                p.ix(i, j, nfr) = kBlankPixel;
            } else {
                p.ix(i, j, nfr) = nint(static_cast<double>(sum) / valued * f * f * q);
            }
        }
    }
    pic.nii(nfr) = ni;
    pic.njj(nfr) = nj;
    picc.ncomc(nfr) = tagged_comment(picc.ncomc(nfr), 25, "shrunk");
    outln(" ... Array shrunk by factor " + fmt::I(f, 2) + ", new size: " + fmt::I(ni, 6) + fmt::I(nj, 6));
    pic.nfl(6, nfr) = 1;
    return true;
}

bool shrink(int nfr, float factor, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    float s = factor;
    // A factor of 0 or below has no picture to give: it is asked for.
    while (!(s > 0.0f)) {
        const bool offered = shr_factor > 0.0f;
        out(offered ? "   Enter shrink factor (Real number, default" + fmt::F(shr_factor, 6, 2) + ") :"
                    : std::string("   Enter shrink factor (Real number above 0) :"));
        // A blank answer leaves the NaN in place.
        s = offered ? shr_factor : std::numeric_limits<float>::quiet_NaN();
        const int st = read1r(s);
        if (st == kReadEof) return true;
        if (st == kReadDone && std::isnan(s)) {
            outln("  *** a shrink factor above 0 is needed, nothing done ***");
            return true;
        }
        if (st != kReadDone) s = 0.0f;
        if (s > 0.0f) shr_factor = s;
    }
    const Staging out_frame(p, nfr);
    if (!out_frame.ok()) return true;
    const Region r = picture_of(nfr, p);
    const int ni = r.i2, nj = r.j2;
    // Sources beyond the picture's edge (column or row 0, or one past the
    // last) take the nearest pixel inside it.
    auto col = [&](int k) { return std::clamp(k, 1, ni); };
    auto row = [&](int l) { return std::clamp(l, 1, nj); };
    for (int l = 1; l <= nj; ++l) {
        std::int32_t* o = out_frame.row(l);
        const float v = static_cast<float>(l) / s;
        const int ll = trunc_int(v);
        const float fv = v - static_cast<float>(ll);
        for (int k = 1; k <= ni; ++k) {
            const float u = static_cast<float>(k) / s;
            const int kk = trunc_int(u);
            if (kk > ni || ll > nj) {
                o[k - 1] = 0;
                continue;
            }
            const float fu = u - static_cast<float>(kk);
            const std::int32_t a = p.ix(col(kk), row(ll), nfr), b = p.ix(col(kk + 1), row(ll), nfr);
            const std::int32_t c = p.ix(col(kk), row(ll + 1), nfr), d = p.ix(col(kk + 1), row(ll + 1), nfr);
            const float a1 = static_cast<float>(a) + static_cast<float>(static_cast<long long>(b) - a) * fu;
            const float a2 = static_cast<float>(c) + static_cast<float>(static_cast<long long>(d) - c) * fu;
            o[k - 1] = trunc_int(a1 + (a2 - a1) * fv);
            // A pixel made from a blank one (with a weight above 0) is blank.
            if (is_blank(a) || (fu > 0.0f && is_blank(b)) || (fv > 0.0f && is_blank(c)) ||
                (fu > 0.0f && fv > 0.0f && is_blank(d)))
                o[k - 1] = kBlankPixel;
        }
    }
    out_frame.finish();
    pic.nfl(6, nfr) = 1;
    outln("  ++++ ARRAY SHRUNK BY FACTOR " + fmt::F(s, 6, 3) + " ++++");
    return true;
}

}  // namespace xov
