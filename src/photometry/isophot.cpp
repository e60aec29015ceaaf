// "isop": the measurement of an object through its isophote levels, with
// the values handed in (the questions are isophot_cmd.cpp's).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/frames.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "numeric/segments.h"
#include "photometry/surfphot.h"

namespace xov {

namespace {

// The error given when it cannot be computed: no area growth, a level exactly at the sky, or a net
// total that is not positive.
constexpr float kErrNone = 99.0f;

// The level line and the total line of one level.
struct LevelRow {
    int i = 0, off = 0, npix = 0;
    float smag = 0, serr = 0, xcen = 0, ycen = 0, rad = 0, theta = 0, arad = 0, brad = 0, ell = 0, net = 0, tmag = 0, terr = 0;
};
std::string level_line(const LevelRow& r) {
    return " " + fmt::I(r.i, 2) + fmt::I(r.off, 6) + fmt::F(r.smag, 8, 3) + fmt::F(r.serr, 6, 3) + fmt::F(r.xcen, 9, 3) + fmt::F(r.ycen, 9, 3) +
           fmt::F(r.rad, 8, 3) + fmt::F(r.theta, 8, 2) + " " + fmt::F(r.arad, 7, 2) + fmt::F(r.brad, 7, 2) + fmt::F(r.ell, 7, 3);
}
std::string total_line(const LevelRow& r) {
    return std::string(5, ' ') + "# of pix:" + fmt::I(r.npix, 7) + "  total net cts:" + fmt::F(r.net, 10, 1) + " mag:" + fmt::F(r.tmag, 8, 3) +
           fmt::F(r.terr, 7, 3);
}

}  // namespace

void isophot_levels(const IsophotSetup& q, OutFile& file, const std::string& comment, const Pics& p) {
    const int nfr = q.nfr, ci = q.ci, cj = q.cj, mf = q.mf;
    const int nl = static_cast<int>(q.levels.size());
    const float sky = q.sky, skysig = q.skysig, skyerr = q.skyerr;
    const int ni = std::min(pic.nii(nfr), p.nu), nj = std::min(pic.njj(nfr), p.nv);
    const std::string head = "  #  ADU  mag/sq pix  area wt. centroid   radius  angle      a      b      e";
    if (file.is_open()) {
        file << " " << comment << "\n";
        file << " Isophot levels: background=" << fmt::F(sky, 9, 2) << "  sigma=" << fmt::F(skysig, 9, 3) << "\n";
        file << head << "\n";
    }
    outln(head);

    // The area lists hold the whole picture.
    const std::size_t most = static_cast<std::size_t>(ni) * static_cast<std::size_t>(nj);
    // segcon fills is/js with the npx pixels of a level's area; sizing them to ni*nj means any
    // area fits.
    std::vector<int> is(most), js(most);
    // The previous level's area and net counts, the base of the next ring's error.
    int n0 = 0;
    double s0 = 0.0;
    for (int i = 1; i <= nl; ++i) {
        const int level = q.levels[static_cast<std::size_t>(i - 1)];
        int npx = 0;
        segcon(ci, cj, level, is, js, npx, ni, nj, p.frame(nfr), p.nu, p.nv);
        if (npx <= 0) {
            outln(ff("  +++ no pixel at or above level", i, "+++"));
            continue;
        }
        // In the mask frame mf, each unmarked pixel takes nl - i + 1 (with nl = 5, level 1 writes
        // 5), so a pixel keeps the mark of the first level that reached it.
        if (mf > 0)
            for (int k = 0; k < npx; ++k) {
                std::int32_t& v = p.ix(is[static_cast<std::size_t>(k)], js[static_cast<std::size_t>(k)], mf);
                if (v == 0) v = nl - i + 1;
            }
        // The sums of positions and of pixel values are exact (whole
        // numbers): the net counts of a wide isophote on a high sky are a
        // small difference of two large numbers.
        long long sx = 0, sy = 0, total = 0;
        for (int k = 0; k < npx; ++k) {
            sx += is[static_cast<std::size_t>(k)];
            sy += js[static_cast<std::size_t>(k)];
            total += p.ix(is[static_cast<std::size_t>(k)], js[static_cast<std::size_t>(k)], nfr);
        }
        const float n = static_cast<float>(npx);
        LevelRow r;
        r.i = i;
        r.npix = npx;
        r.off = level - nint(sky);
        r.xcen = static_cast<float>(sx) / n;
        r.ycen = static_cast<float>(sy) / n;
        // The radius of a circle with the area's pixel count: 314 pixels give a radius of about
        // 10.
        r.rad = std::sqrt(n / 3.1416f);
        float mxx = 0.0f, mxy = 0.0f, myy = 0.0f;
        for (int k = 0; k < npx; ++k) {
            const float dx = static_cast<float>(is[static_cast<std::size_t>(k)]) - r.xcen, dy = static_cast<float>(js[static_cast<std::size_t>(k)]) - r.ycen;
            mxx += dx * dx;
            mxy += dx * dy;
            myy += dy * dy;
        }
        // The second moments about the centroid.
        mxx /= n;
        mxy /= n;
        myy /= n;
        float d = mxx - myy;
        // A floor on d keeps it from being zero, so the angle and the axes stay defined for round
        // areas.
        if (std::fabs(d) < 1.0e-7f) d = 1.0e-7f;
        // 28.6479 is 90/pi, which gives half the atan2 angle in degrees: the major axis's position
        // angle.
        r.theta = 28.6479f * std::atan2(2.0f * mxy, d);
        // pp + qq and pp - qq are four times the moment matrix's larger and smaller eigenvalues,
        // so arad and brad are twice the rms spread along each axis.
        const float pp = 2.0f * (mxx + myy), qq = 2.0f * std::sqrt(std::max(d * d + 4.0f * mxy * mxy, 0.00001f));
        r.arad = std::sqrt(std::max(pp + qq, 1.0e-6f));
        r.brad = std::sqrt(std::max(pp - qq, 1.0e-6f));
        r.ell = 1.0f - r.brad / std::max(r.arad, 0.00001f);
        // The sum is taken in double so the exact integer total keeps its precision before the sky
        // is subtracted.
        const float s = static_cast<float>(static_cast<double>(total) - static_cast<double>(npx) * static_cast<double>(sky));
        r.net = s;
        // The level's error from the ring since the previous area; a ring
        // that did not grow has none.
        const int dn = npx - n0;
        const float above = static_cast<float>(level) - sky;
        if (dn > 0) {
            const float ds = s - static_cast<float>(s0);
            // The sky level's own error combined with the variance of the ring's mean per pixel:
            // its sky noise plus the photon noise of its net counts ds/ccdgain, divided by dn
            // squared.
            const float sig = std::sqrt(std::max(skyerr * skyerr + (static_cast<float>(dn) * skysig * skysig + ds / q.ccdgain) /
                                                                     (static_cast<float>(dn) * static_cast<float>(dn)),
                                                 0.0f));
            // That error is turned into a magnitude relative to the level's height above the sky.
            r.serr = above != 0.0f ? 2.5f * std::log10(std::max(1.0f + sig / above, 0.00001f)) : kErrNone;
        } else {
            r.serr = kErrNone;
        }
        // This is a fractional error of the net total, sqrt(n skysig^2 + s/ccdgain) / s, not a
        // magnitude.
        r.terr = s > 0.0f ? std::sqrt(std::max(n * skysig * skysig + s / q.ccdgain, 0.0f)) / s : kErrNone;
        r.smag = -2.5f * std::log10(std::max(above, 0.00001f));
        // A net total below 1 is clamped to 1, which gives magnitude 0.
        r.tmag = -2.5f * std::log10(std::max(s, 1.0f));
        // Levels skipped for having no pixels leave these untouched, so the next ring is measured
        // from the last level that had an area.
        n0 = npx;
        s0 = s;
        if (file.is_open()) file << level_line(r) << "\n" << total_line(r) << "\n";
        outln(level_line(r));
        outln(total_line(r));
    }
}

}  // namespace xov
