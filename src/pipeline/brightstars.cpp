#include "pipeline/brightstars.h"

#include <cmath>
#include <cstdlib>

#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/header.h"
#include "common/inputs.h"
#include "common/marks.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "picfile/wcsconv.h"
#include "pipeline/catquery.h"

namespace xov {

namespace {

using fmt::F;
using fmt::I;

constexpr int kMaxBright = 20;

// The search radius last answered in this run.
float last_radius = 0.0f;

std::string star_text(double ra, double dec, float m, float x, float y) {
    return F(ra, 11, 6) + F(dec, 11, 6) + F(m, 6, 2) + "   " + F(x, 7, 1) + F(y, 7, 1);
}

}  // namespace

float qkmaskrad(float m) {
    if (m <= 6.0f) return 1500.0f;
    if (m <= 7.0f) return 1000.0f;
    if (m <= 8.0f) return 650.0f;
    if (m <= 9.0f) return 350.0f;
    if (m <= 10.0f) return 200.0f;
    if (m <= 11.0f) return 110.0f;
    return 60.0f;
}

bool usnodri(int nfrt, int kf, float bsmag1, float bsmag2, int igetstar) {
    // The sign asks for the radius; the lowest integer is a frame past the
    // last one (refused by the frame question), not a wrapped one.
    int nfr = sat_int(std::llabs(static_cast<long long>(nfrt)));
    outln(ff(nfr, nfrt));
    if (querynfr(nfr, kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    const int nii = pic.nii(nfr), njj = pic.njj(nfr);
    // The pixel scale of the PIXSCALE card, else of the world coordinates
    // (many frames carry only these); without either no radius can be
    // formed from the picture's size, and a query of radius 0 finds nothing.
    float scale = fitspar.pixscale(nfr);
    if (!(scale > 0.0f)) scale = wcs_pixscale(nfr);
    if (nfrt > 0 && !(scale > 0.0f)) {
        outln("  *** frame" + I(nfr, 3) + " has no pixel scale (no PIXSCALE card, no world coordinates): no catalogue query ***");
        bstarxy.nbstar = 0;
        return true;
    }
    float r = 0.0f;
    if (nfrt < 0) {
        r = last_radius;
        if (!ask1r("  Enter search radius in min [" + F(r, 6, 2) + "]: ", r)) return true;
        last_radius = r;
    } else {
        r = 0.5f * std::sqrt(static_cast<float>(nii) * static_cast<float>(nii) +
                             static_cast<float>(njj) * static_cast<float>(njj)) *
            scale / 60.0f;
    }
    outln(ff(" pix scale and search radius", scale, r));

    const float x0 = static_cast<float>(nii) / 2.0f, y0 = static_cast<float>(njj) / 2.0f;
    double rah = 0.0, dec = 0.0;
    astrom(nfr, x0, y0, rah, dec);
    // astrom gives the right ascension in hours; the service takes degrees.
    const double ra = rah * 15.0;
    outln(ff(" field center ", x0, y0, "  RA,Dec ", ra, dec));

    CatStars st;
    if (igetstar == 2)
        queryusnob1(static_cast<float>(ra), static_cast<float>(dec), r, bsmag1, bsmag2, st);
    else if (igetstar == 1)
        querytycho(static_cast<float>(ra), static_cast<float>(dec), r, bsmag1, bsmag2, st);
    outln(I(st.nstars, 4) + " bright stars between mags " + F(bsmag1, 6, 2) + " and " + F(bsmag2, 6, 2));

    bstarxy.nbstar = 0;
    const float margin = nfrt > 0 ? 300.0f : 100000.0f;
    outln("     List of stars within" + F(margin, 7, 0) + " pix of CCD chip");
    outln(" #     RA         Dec      mag      Ipix    Jpix qkmask rad");
    int non = 0;
    for (int k = 0; k < st.nstars; ++k) {
        const auto u = static_cast<std::size_t>(k);
        float x = 0.0f, y = 0.0f;
        // A frame without world coordinates places no star (said once).
        if (!xypixpos(nfr, x, y, st.sra[u], st.sdec[u])) break;
        const bool xin = -margin < x && x < static_cast<float>(nii) + margin;
        const bool yin = -margin < y && y < static_cast<float>(njj) + margin;
        if (xin && yin) {
            ++non;
            float rad = 0.0f;
            if (bstarxy.nbstar < kMaxBright) {
                const int n = ++bstarxy.nbstar;
                rad = qkmaskrad(st.smag[u]);
                bstarxy.bstx(n) = x;
                bstarxy.bsty(n) = y;
                bstarxy.bsmag(n) = st.smag[u];
                bstarxy.bsrad(n) = rad;
            }
            outln(I(non, 3) + star_text(st.sra[u], st.sdec[u], st.smag[u], x, y) + "  " + F(rad, 6, 0));
        } else {
            if (xin) outln(" out of y bound");
            outln(" 0 " + star_text(st.sra[u], st.sdec[u], st.smag[u], x, y) + " not on chip");
        }
    }
    if (non > bstarxy.nbstar)
        outln("  +++ too many bright stars on the chip, only the first 20 saved");
    return true;
}

}  // namespace xov
