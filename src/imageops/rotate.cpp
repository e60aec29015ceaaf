// Rotation of a picture by an angle about a point, with bilinear
// interpolation truncated toward zero; a whole number of turns changes
// nothing.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "common/blankpix.h"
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

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kGrid = 1024.0;  // source positions are rounded to 1/kGrid of a pixel

}  // namespace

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
        // A blank answer leaves the angle unset, and nothing is turned.
        angle = std::nanf("");
        for (;;) {
            out(std::string("   Enter rotation in degrees (") + kTurnSense + "): ");
            const int st = read1r(angle);
            if (st == kReadEof) return true;
            if (st == kReadDone) break;
        }
        if (std::isnan(angle)) {
            outln("  ...FRAME" + fmt::I(nfr, 2) + " NOT ROTATED (no angle given)");
            return true;
        }
    }
    // A whole number of turns leaves every pixel where it is.
    if (std::fmod(angle, 360.0f) == 0.0f) {
        outln("  ...FRAME" + fmt::I(nfr, 2) + " ROTATED BY " + fmt::F(angle, 5, 2) + " DEGREES");
        outln();
        return true;
    }
    const double r = static_cast<double>(angle) * (kPi / 180.0), cr = std::cos(r), sr = std::sin(r);
    const Region whole = picture_of(nfr, p);
    const int ni = whole.i2, nj = whole.j2;
    const Staging out_frame(p, nfr);
    if (!out_frame.ok()) return true;
    // The interpolation's second column or row at the picture's last one
    // (weight 0 there) takes the nearest pixel inside the picture.
    auto at = [&](int i, int j) { return static_cast<float>(p.ix(std::min(i, ni), std::min(j, nj), nfr)); };
    auto blank_at = [&](int i, int j) { return is_blank(p.ix(std::min(i, ni), std::min(j, nj), nfr)); };
    for (int j = 1; j <= nj; ++j) {
        std::int32_t* o = out_frame.row(j);
        const double dy1 = j - static_cast<double>(y0);
        for (int i = 1; i <= ni; ++i) {
            const double dx1 = i - static_cast<double>(x0);
            if (dx1 == 0.0 && dy1 == 0.0) {
                o[i - 1] = p.ix(i, j, nfr);
                continue;
            }
            // The source point, the destination turned back by the angle,
            // rounded to a 1/1024 of a pixel: a turn that carries pixels
            // onto pixels (a quarter or half turn about a pixel's centre)
            // takes each from its own place, not from a hair beside it,
            // which truncation would shift by a whole pixel or put off the
            // picture's edge.
            const double x = std::nearbyint((x0 + dx1 * cr + dy1 * sr) * kGrid) / kGrid;
            const double y = std::nearbyint((y0 + dy1 * cr - dx1 * sr) * kGrid) / kGrid;
            if (!(x >= 1.0 && x <= ni && y >= 1.0 && y <= nj)) {
                o[i - 1] = 0;
                continue;
            }
            const int ip = static_cast<int>(x), jp = static_cast<int>(y);
            const float fx = static_cast<float>(x - ip), fy = static_cast<float>(y - jp);
            const float v = at(ip, jp) * (1.0f - fx) * (1.0f - fy) + at(ip + 1, jp + 1) * fx * fy +
                            at(ip, jp + 1) * (1.0f - fx) * fy + at(ip + 1, jp) * fx * (1.0f - fy);
            o[i - 1] = trunc_int(v);
            // A pixel made from a blank one (with a weight above 0) is blank.
            if (blank_at(ip, jp) || (fx > 0.0f && blank_at(ip + 1, jp)) || (fy > 0.0f && blank_at(ip, jp + 1)) ||
                (fx > 0.0f && fy > 0.0f && blank_at(ip + 1, jp + 1)))
                o[i - 1] = kBlankPixel;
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
