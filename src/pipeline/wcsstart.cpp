/*
 * Finds the start shift of a match onto frame nb from world co-ordinates, given as where pixel
 * (1,1) of filter nf's reference picture lands. wcsshift converts that pixel's stored RA and dec;
 * wcsshift_stars converts the reference stars' mean pixel instead and falls back on wcsshift
 * without stars or a placement.
 */
#include "pipeline/wcsstart.h"

#include <algorithm>
#include <cmath>

#include "common/console.h"
#include "common/pipeparm.h"
#include "common/refobj.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "picfile/wcsconv.h"

namespace xov {

void wcsshift(int nb, int nf, int& ishift, int& jshift, int ipar) {
    if (ipar != 2) {
        outln("  ** using buffer frames not implemented yet *");
        return;
    }
    // The stored RA is scaled by 15, turning hours into degrees; dec is used as stored.
    const double ra = static_cast<double>(fwcspar.fra11(nf)) * 15.0, dec = fwcspar.fdec11(nf);
    outln(ff(" (1,1) RA, dec of ref", ra, dec));
    float x = 0.0f, y = 0.0f;
    xypixpos(nb, x, y, ra, dec);
    outln(ff(" xy of RA Dec in new frame ", x, y));
    ishift = nint(x);
    jshift = nint(y);
}

void wcsshift_stars(int nb, int nf, int& ishift, int& jshift) {
    // Only the first kMaxRefStars entries of refobj enter the mean.
    const int n = std::min(refobj.nobref, kMaxRefStars);
    if (n < 1) {
        wcsshift(nb, nf, ishift, jshift, 2);
        return;
    }
    double sx = 0.0, sy = 0.0;
    for (int k = 1; k <= n; ++k) {
        sx += refobj.refx(k);
        sy += refobj.refy(k);
    }
    const double xm = sx / n, ym = sy / n;
    // The sky at that pixel of filter nf's picture, as astrom reads a
    // frame's linear world co-ordinates.
    constexpr double kDegPerRad = 57.29577951308232;
    const double dx = xm - fwcspar.fcrpix1(nf), dy = ym - fwcspar.fcrpix2(nf);
    const double dec = fwcspar.fcrval2(nf) + fwcspar.fcd2_1(nf) * dx + fwcspar.fcd2_2(nf) * dy;
    // The RA offset is divided by cos(dec), so a step across the sky becomes the wider step in RA
    // it spans away from the equator.
    const double ra = fwcspar.fcrval1(nf) + (fwcspar.fcd1_1(nf) * dx + fwcspar.fcd1_2(nf) * dy) / std::cos(dec / kDegPerRad);
    outln(ff(" middle of the reference stars", static_cast<float>(xm), static_cast<float>(ym), " RA, dec", ra, dec));
    float x = 0.0f, y = 0.0f;
    if (!xypixpos(nb, x, y, ra, dec)) {
        wcsshift(nb, nf, ishift, jshift, 2);
        return;
    }
    outln(ff(" xy of RA Dec in new frame ", x, y));
    // Given as wcsshift gives it: where pixel (1,1) falls under the shift
    // that holds at the stars' middle.
    ishift = nint(static_cast<double>(x) - xm + 1.0);
    jshift = nint(static_cast<double>(y) - ym + 1.0);
}

}  // namespace xov
