#include "pipeline/matchplace.h"
#include "pipeline/pipefind.h"

#include <algorithm>
#include <cmath>

#include "common/console.h"
#include "common/frames.h"
#include "common/header.h"
#include "common/pipeparm.h"
#include "common/textfmt.h"
#include "common/transf.h"
#include "common/xovarm.h"
#include "objects/refmatch.h"

namespace xov {

namespace {

bool wcs_fit = false;  // the judgement of the last pipe_match

// Where a transform puts the middle of frame nfr's picture.
void centre_of(const transf_t& t, int nfr, double& x, double& y) {
    const double xc = std::max(pic.nii(nfr), 2) * 0.5, yc = std::max(pic.njj(nfr), 2) * 0.5;
    x = xc + t.dxmean - t.deltath * yc;
    y = yc + t.dymean + t.deltath * xc;
}

// Whether the world coordinates may place frame nfr, judged by the match
// in `transf` (left as it is).
bool judge_wcs(int nfr) {
    if (transf.nref < kMinMatchStars) return true;
    if (transf.nstars < 2 || transf.dxmean == kFailedMatch || transf.dymean == kFailedMatch) return false;
    const transf_t match = transf;
    const bool have = wcs_transf(nfr);
    const transf_t wcs = transf;
    transf = match;
    if (!have) return false;
    double mx = 0, my = 0, wx = 0, wy = 0;
    centre_of(match, nfr, mx, my);
    centre_of(wcs, nfr, wx, wy);
    return std::fabs(mx - wx) <= 3.0 && std::fabs(my - wy) <= 3.0;
}

}  // namespace

bool wcs_may_place() { return wcs_fit; }

int pipe_match(int nfr, int chip, int filter, const Pics& p) {
    int iret = kMatchFailed;
    // A match that ends before it measures anything leaves a failure, never
    // the transform of the chip before.
    transf.dxmean = transf.dymean = kFailedMatch;
    transf.deltath = 0.0f;
    transf.nstars = 0;
    transf.nref = 0;
    transf.matched = true;
    simposmat(nfr, xovarm.iir, iret, 1, 1, pipe_match_setup(), p);
    wcs_fit = judge_wcs(nfr);
    if (iret >= 0 && transf.nstars < kMinMatchStars) {
        outln("  +++ chip " + fmt::ffint(chip) + " filter " + fmt::ffint(filter) + ": match on " + fmt::ffint(transf.nstars) +
              " stars refused (at least " + fmt::ffint(kMinMatchStars) + " needed) +++");
        iret = kMatchFailed;
        transf.dxmean = transf.dymean = kFailedMatch;
        transf.deltath = 0.0f;
    }
    return iret;
}

namespace {

constexpr double kRadPerDeg = 0.017453292519943295;

// A linear description of world coordinates: pixel (x, y) to (RA offset
// times the cosine of the declination, declination), degrees, as the
// pipeline's list placing reads them.
struct Wcs {
    double crpix1 = 0, crpix2 = 0, crval1 = 0, crval2 = 0, cd11 = 0, cd12 = 0, cd21 = 0, cd22 = 0;
    double det() const { return cd11 * cd22 - cd12 * cd21; }
    void sky(double x, double y, double& ra, double& dec) const {
        const double dx = x - crpix1, dy = y - crpix2;
        dec = crval2 + cd21 * dx + cd22 * dy;
        ra = crval1 + (cd11 * dx + cd12 * dy) / std::cos(dec * kRadPerDeg);
    }
    void pixel(double ra, double dec, double& x, double& y) const {
        const double r = (ra - crval1) * std::cos(dec * kRadPerDeg), d = dec - crval2;
        x = crpix1 + (r * cd22 - d * cd12) / det();
        y = crpix2 + (d * cd11 - r * cd21) / det();
    }
};

Wcs wcs_of(int nfr) {
    return {wcspar.crpix1(nfr), wcspar.crpix2(nfr), wcspar.crval1(nfr), wcspar.crval2(nfr),
            wcspar.cd1_1(nfr),  wcspar.cd1_2(nfr),  wcspar.cd2_1(nfr),  wcspar.cd2_2(nfr)};
}

Wcs reference{};  // the position reference's chip, as last kept

}  // namespace

void keep_reference_wcs(int nfr) {
    if (nfr >= 1 && nfr <= kMaxFrames) reference = wcs_of(nfr);
}

bool wcs_transf(int nfr) {
    if (nfr < 1 || nfr > kMaxFrames) return false;
    const Wcs& ref = reference;
    const Wcs own = wcs_of(nfr);
    if (ref.det() == 0.0 || own.det() == 0.0) return false;
    // Two points of the reference grid a chip's width apart, carried onto
    // frame nfr: the turn of the line between them and the shift at the
    // chip's middle.
    const double xc = std::max(pic.nii(nfr), 2) * 0.5, yc = std::max(pic.njj(nfr), 2) * 0.5, span = std::max(xc, 50.0);
    double ra = 0, dec = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    ref.sky(xc, yc, ra, dec);
    own.pixel(ra, dec, x1, y1);
    ref.sky(xc + span, yc, ra, dec);
    own.pixel(ra, dec, x2, y2);
    const double th = std::atan2(y2 - y1, x2 - x1);
    if (!std::isfinite(th) || !std::isfinite(x1) || !std::isfinite(y1)) return false;
    transf.deltath = static_cast<float>(th);
    transf.dxmean = static_cast<float>(x1 - xc + th * yc);
    transf.dymean = static_cast<float>(y1 - yc - th * xc);
    transf.nstars = 0;
    return true;
}

void say_wcs_placed(int chip, int filter) {
    outln("  +++ chip " + fmt::ffint(chip) + " filter " + fmt::ffint(filter) + ": no match to trust; placed by its world coordinates +++");
}

}  // namespace xov
