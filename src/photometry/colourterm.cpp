#include "photometry/colourterm.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "imageops/move.h"
#include "imageops/smooth.h"
#include "imageops/transforms.h"
#include "numeric/pstat.h"

namespace xov {

namespace {

constexpr int kCutoff = 10;         // the smallest divisor of the maps of cc1 and cc2
constexpr float kMapScale = 1000.0f;
constexpr float kMapMax = 32767.0f;
constexpr float kEndValue = 999.0f;  // a colour term (cc1) or shift (cc2) that ends the routine
constexpr float kLargeValue = 2.0e9f;

// The answers last given, offered as the defaults.
float last_c1 = 0.0f, last_c2 = 0.0f, last_dx = 0.0f, last_dy = 0.0f;
int last_cutoff = 0;
float last_scale = 0.0f;

// A frame made usable; the scratch frame is taken as given.
bool usable(int& f, const Pics& p, int numf) { return querynfr(f, p.kf, f == p.kf ? -1 : numf) == kQnfrDone; }

// The colour-term question for frame a (the colour b - a); false at an end
// of input.
bool ask_term(int a, int b, bool crt, float& c) {
    const std::string q = "  ENTER colour term for frame" + fmt::I(a, 2) + "(" + fmt::I(b, 1) + "-" + fmt::I(a, 1) + ")" +
                          (crt ? "   CRT d OUT" : "");
    return ask1r(q, c);
}

// The sky question: s1 and s2 the sky levels after "y", else 1.  False at
// an end of input.
bool ask_skies(int nfr1, int nfr2, const Pics& p, float& s1, float& s2) {
    std::string a = " ";
    if (askstr("  Do you want to scale sky colour to 0? (y/n)", 1, a) != kReadDone) return false;
    s1 = s2 = 1.0f;
    if (a[0] != 'y') return true;
    s1 = colour_sky(nfr1, p);
    s2 = colour_sky(nfr2, p);
    if (!(s1 > 0.0f) || !(s2 > 0.0f)) {
        // A scale from a sky of 0 or below would divide by zero or turn
        // the map's sign.
        outln(ff("  +++ sky level not positive, plain ratio used", s1, s2));
        s1 = s2 = 1.0f;
    }
    return true;
}

// The common picture of two frames.
struct Area {
    int ni, nj;
};
Area common(int a, int b, const Pics& p) {
    return {std::min({pic.nii(a), pic.nii(b), p.nu}), std::min({pic.njj(a), pic.njj(b), p.nv})};
}

// Frame f scaled pixel by pixel through the map frame m: v -> nint(scale(v, map)) where
// the map allows; warn: the warning for values above 2E9.
template <class Scale>
void correct(int f, int m, const Pics& p, bool warn, Scale scale) {
    const Area a = common(f, m, p);
    for (int j = 1; j <= a.nj; ++j) {
        std::int32_t* row = &p.ix(1, j, f);
        const std::int32_t* map = &p.ix(1, j, m);
        for (int i = 1; i <= a.ni; ++i) {
            // Blank in, blank out: a blank pixel stays blank, and one
            // whose map pixel is blank becomes blank.
            if (is_blank(row[i - 1])) continue;
            if (is_blank(map[i - 1])) {
                row[i - 1] = kBlankPixel;
                continue;
            }
            float y = 0.0f;
            if (!scale(static_cast<float>(row[i - 1]), static_cast<float>(map[i - 1]), y)) continue;
            if (warn && y > kLargeValue) outln(ff(" +++ corrected value > 2E9, frame", f, " I,J", i, j, " value", y));
            row[i - 1] = nint(y);
        }
    }
    pic.nfl(6, f) = 1;
}

// One map of cc1 and cc2: the frame `top` copied (or its pixels `orig`
// when given) into nfrc, shifted by (sx, sy) for cc2, smoothed in place;
// the frame `bottom` smoothed into the scratch frame; the map of their
// ratio with the scale given.
bool make_map(int top, int bottom, int nfrc, bool shift, float sx, float sy, const std::vector<std::int32_t>* orig,
              float scal, const Pics& p) {
    move(top, nfrc, p);
    if (orig) std::copy(orig->begin(), orig->end(), p.frame(nfrc).begin());
    // shiftp asks for a shift below 0.00001: no shift is wanted then.
    if (shift && (std::fabs(sx) >= 0.00001f || std::fabs(sy) >= 0.00001f)) shiftp(nfrc, sx, sy, p, 0);
    smooth(nfrc, 3, kSmoothMean, p);
    smooth(bottom, 3, kSmoothMean, p, SmoothTo::scratch);
    return cmap1(nfrc, p.kf, nfrc, scal, kCutoff, p);
}

// The frames and the colour-map frame of cc1 and cc2; false to end.
bool frames(int& nfr1, int& nfr2, int& nfrc, const Pics& p) {
    if (!usable(nfr1, p, 1) || !usable(nfr2, p, 2)) return false;
    if (nfrc <= 0) nfrc = p.kf - 1;
    if (!usable(nfrc, p, 4)) return false;
    outln(" **Frame " + fmt::I(nfrc, 2) + "** will be used as colour map");
    return true;
}

}  // namespace

bool cmap1(int nfr, int nfr2, int nres, float scal, int ic, const Pics& p) {
    if (!usable(nfr, p, 1) || !usable(nfr2, p, 2) || !usable(nres, p, 4)) return false;
    if (ic == 0) {
        ic = last_cutoff;
        for (;;) {
            outln(ff(" ENTER cutoff point (INTEGER), CTR d OUT"));
            const int st = read1i(ic);
            if (st == kReadEof) return false;
            if (st == kReadDone) break;
        }
        last_cutoff = ic;
    }
    if (scal == 0.0f) {
        scal = last_scale;
        if (!ask1r(" ENTER scaling factor", scal)) return false;
        last_scale = scal;
    }
    const int ni = std::min(pic.nii(nfr), p.nu), nj = std::min(pic.njj(nfr), p.nv);
    const Area a = common(nfr, nfr2, p);
    std::vector<std::int32_t> out(static_cast<std::size_t>(std::max(ni, 0)));
    for (int j = 1; j <= nj; ++j) {
        const std::int32_t* top = &p.ix(1, j, nfr);
        const std::int32_t* bottom = &p.ix(1, j, nfr2);
        for (int i = 1; i <= ni; ++i) {
            std::int32_t r = 1;
            // Where the divisor is missing, 0 or below the cutoff, the map
            // is 1; where either frame is blank, blank.
            if (i <= a.ni && j <= a.nj && (is_blank(top[i - 1]) || is_blank(bottom[i - 1]))) {
                r = kBlankPixel;
            } else if (i <= a.ni && j <= a.nj && bottom[i - 1] >= ic && bottom[i - 1] != 0) {
                const float x = static_cast<float>(top[i - 1]) * scal / static_cast<float>(bottom[i - 1]);
                if (std::fabs(x) <= kMapMax) r = trunc_int(x);
            }
            out[static_cast<std::size_t>(i - 1)] = r;
        }
        std::copy(out.begin(), out.end(), &p.ix(1, j, nres));
    }
    frame_made(nres);
    pic.nii(nres) = ni;
    pic.njj(nres) = nj;
    pic.nfl(6, nres) = 1;
    return true;
}

float colour_sky(int nfr, const Pics& p) {
    const int rows[2] = {pic.nii(nfr) / 3, 2 * pic.nii(nfr) / 3};
    float sum = 0.0f;
    for (const int r : rows) {
        float ave = 0.0f, sig = 0.0f;
        int npix = 0;
        pstat(nfr, std::max(r, 1), 0, 0, 0, ave, sig, npix, -9, p);
        sum += ave;
    }
    return sum / 2.0f;
}

bool cc1(int nfr1, int nfr2, int nfrc, const Pics& p) {
    if (!frames(nfr1, nfr2, nfrc, p)) return true;
    float c1 = last_c1, c2 = last_c2;
    if (!ask_term(nfr1, nfr2, true, c1) || c1 == kEndValue) return true;
    last_c1 = c1;
    if (!ask_term(nfr2, nfr1, true, c2) || c2 == kEndValue) return true;
    last_c2 = c2;
    float s1 = 1.0f, s2 = 1.0f;
    if (!ask_skies(nfr1, nfr2, p, s1, s2)) return true;
    if (!make_map(nfr1, nfr2, nfrc, false, 0.0f, 0.0f, nullptr, kMapScale * s2 / s1, p)) return true;
    if (c1 != 0.0f) {
        const float f1 = std::pow(10.0f, -0.4f * c1);
        correct(nfr1, nfrc, p, false, [&](float v, float map, float& y) {
            y = v * f1 / kMapScale * map;
            return true;
        });
    }
    if (c2 != 0.0f) {
        // Where the map is 0 or below (frame 1 not positive there) the
        // pixel is left as it is.
        const float f2 = std::pow(10.0f, -0.4f * c2);
        correct(nfr2, nfrc, p, false, [&](float v, float map, float& y) {
            if (!(map > 0.0f)) return false;
            y = v * f2 * kMapScale / map;
            return true;
        });
    }
    return true;
}

bool cc2(int nfr1, int nfr2, int nfrc, const Pics& p) {
    if (!frames(nfr1, nfr2, nfrc, p)) return true;
    float c1 = last_c1, c2 = last_c2;
    if (!ask_term(nfr1, nfr2, false, c1)) return true;
    last_c1 = c1;
    if (!ask_term(nfr2, nfr1, false, c2)) return true;
    last_c2 = c2;
    float dx = last_dx, dy = last_dy;
    for (;;) {
        outln(ff("  ENTER shift of F2 wrt F1, (ij(F2)-ij(F1))", "  REAL"));
        const int st = read2r(dx, dy);
        if (st == kReadEof) return true;
        if (st == kReadDone) break;
    }
    last_dx = dx;
    last_dy = dy;
    if (dx == kEndValue) return true;
    float s1 = 1.0f, s2 = 1.0f;
    if (!ask_skies(nfr1, nfr2, p, s1, s2)) return true;
    // Both maps come from the frames as they were: frame 1 is kept for the
    // second map before the first correction changes it.
    std::vector<std::int32_t> orig1;
    if (c1 != 0.0f && c2 != 0.0f) orig1.assign(p.frame(nfr1).begin(), p.frame(nfr1).end());
    if (c1 != 0.0f) {
        if (!make_map(nfr2, nfr1, nfrc, true, -dx, -dy, nullptr, kMapScale * s1 / s2, p)) return true;
        correct(nfr1, nfrc, p, true, [&](float v, float map, float& y) {
            if (!(map > 0.0f)) return false;
            y = v * std::pow(map / kMapScale, c1);
            return true;
        });
    }
    if (c2 != 0.0f) {
        if (!make_map(nfr1, nfr2, nfrc, true, dx, dy, orig1.empty() ? nullptr : &orig1, kMapScale * s2 / s1, p))
            return true;
        correct(nfr2, nfrc, p, true, [&](float v, float map, float& y) {
            if (!(map > 0.0f)) return false;
            y = v * std::pow(map / kMapScale, c2);
            return true;
        });
    }
    return true;
}

}  // namespace xov
