// Rotation of a picture by an angle about a point, with bilinear
// interpolation truncated toward zero.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "common/turnsense.h"
#include "imageops/frameops.h"
#include "imageops/transforms.h"

namespace xov {

bool rotate(int nfr, float x0, float y0, float angle, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    if (x0 == 0.0f && y0 == 0.0f && angle == 0.0f) {
        for (;;) {
            out("   Enter center of rotation, (X,Y, REAL): ");
            const int st = read2r(x0, y0);
            if (st == kReadEof) return true;
            if (st == kReadDone) break;
        }
    }
    if (angle == 0.0f) {
        for (;;) {
            out(std::string("   Enter rotation in degrees (") + kTurnSense + "): ");
            const int st = read1r(angle);
            if (st == kReadEof) return true;
            if (st == kReadDone) break;
        }
    }
    const float r = angle / 57.2958f;
    const Region whole = picture_of(nfr, p);
    const int ni = whole.i2, nj = whole.j2;
    const Staging out_frame(p, nfr);
    if (!out_frame.ok()) return true;
    // The interpolation's second column or row at the picture's last one
    // (weight 0 there) takes the nearest pixel inside the picture.
    auto at = [&](int i, int j) { return static_cast<float>(p.ix(std::min(i, ni), std::min(j, nj), nfr)); };
    for (int j = 1; j <= nj; ++j) {
        std::int32_t* o = out_frame.row(j);
        for (int i = 1; i <= ni; ++i) {
            const float dx1 = static_cast<float>(i) - x0, dy1 = static_cast<float>(j) - y0;
            if (dx1 == 0.0f && dy1 == 0.0f) {
                o[i - 1] = p.ix(i, j, nfr);
                continue;
            }
            const float d = std::sqrt(dx1 * dx1 + dy1 * dy1);
            const float th = std::atan2(dy1, dx1) - r;
            const float x = x0 + d * std::cos(th), y = y0 + d * std::sin(th);
            if (!(x >= 1.0f && x <= static_cast<float>(ni) && y >= 1.0f && y <= static_cast<float>(nj))) {
                o[i - 1] = 0;
                continue;
            }
            const int ip = trunc_int(x), jp = trunc_int(y);
            const float fx = x - static_cast<float>(ip), fy = y - static_cast<float>(jp);
            const float v = at(ip, jp) * (1.0f - fx) * (1.0f - fy) + at(ip + 1, jp + 1) * fx * fy +
                            at(ip, jp + 1) * (1.0f - fx) * fy + at(ip + 1, jp) * fx * (1.0f - fy);
            o[i - 1] = trunc_int(v);
        }
    }
    out_frame.finish();
    pic.nfl(6, nfr) = 1;
    outln("  ...FRAME" + fmt::I(nfr, 2) + " ROTATED BY " + fmt::F(angle, 5, 2) + " DEGREES");
    outln();
    pic.nfl(5, nfr) += 1;
    return true;
}

}  // namespace xov
