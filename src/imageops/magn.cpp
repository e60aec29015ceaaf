// Intensities and magnitudes: pixel = -100 m, with m = -2.5 log10(p) + zp.
#include <cmath>
#include <cstdint>

#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "imageops/frameops.h"
#include "imageops/pixelmaps.h"

namespace xov {

namespace {

float last_zp = 0.0f;  // the zero point last answered, offered as the default

}  // namespace

bool magn(int nfr, int mode, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    outln(mode == 1 ? "   Final pixel value = negative 100th mag" : "  Input pixel values assumed to be in -'ve 100th mag");
    float zp = last_zp;
    for (;;) {
        out("   ENTER zero point magnitude (in mag) (default" + fmt::F(zp, 7, 3) + "): ");
        const int st = read1r(zp);
        if (st == kReadEof) return true;
        if (st == kReadDone) break;
    }
    last_zp = zp;
    const float z = 100.0f * zp;
    pic.nfl(6, nfr) = 1;
    const Region r = picture_of(nfr, p);
    if (mode == 1) {
        real_rows(p, nfr, r, [&](int j, float* x) {
            const std::int32_t* row = &p.ix(1, j, nfr);
            // A blank pixel stays blank (NaN, stored blank again).
            for (int i = 0; i < r.i2; ++i)
                x[i] = row[i] > 0 ? 250.0f * std::log10(static_cast<float>(row[i])) - z
                                  : (is_blank(row[i]) ? pixel_real(row[i]) : 0.0f);
        });
        outln("   --- Frame" + fmt::I(nfr, 2) + " converted to mag, (-'ve 100th),");
        outln("           NOTE: NEGATIVE intensities set to ZERO");
        return true;
    }
    // The power in double precision: 10^2 must give 100, not 99.99999
    // truncated to 99.  Values beyond 32 bits are held at the limit.
    for (int j = r.j1; j <= r.j2; ++j) {
        std::int32_t* row = &p.ix(1, j, nfr);
        for (int i = 0; i < r.i2; ++i)
            if (!is_blank(row[i]))
                row[i] = trunc_int(std::pow(10.0, static_cast<double>((static_cast<float>(row[i]) + z) / 250.0f)));
    }
    return true;
}

}  // namespace xov
