// Surface photometry of an extended object ("spho", "ssph"): the questions
// (centre, largest diameter, diameter series, sky, sector) and the user's
// settings for the measurement (surfphot.cpp).
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "photometry/sfpfile.h"
#include "photometry/surfphot.h"

namespace xov {

namespace {

constexpr int kMaxPairs = 10;

// Answers last given, offered as the defaults.
std::vector<std::pair<int, int>> last_series = {{1, 2}};
float last_xc = 0.0f, last_yc = 0.0f;
bool centred = false;
int last_dmax = 21;
float last_pad = 0.0f, last_swidd = 45.0f;

// The diameter series, asked; false at an end of input.
bool ask_series(std::vector<std::pair<int, int>>& series) {
    std::string cur;
    for (const auto& [s, d] : series) cur += fmt::I(s, 4) + fmt::I(d, 5) + ",";
    outln("   Enter a series of starting dia. and delta dia., 0 0 to end");
    outln("   Current default: " + cur);
    std::vector<std::pair<int, int>> got;
    for (int k = 0; k < kMaxPairs; ++k) {
        int s = 0, d = 0;
        for (;;) {
            out("     Enter starting diameter and increment: ");
            const int st = read2i(s, d);
            if (st == kReadEof) return false;
            if (st == kReadDone) break;
            outln(" *** INPUT ERROR IN LAST ENTRY, TRY AGAIN***");
        }
        if (k == 0 && d == 0) return true;  // the default stays
        if (s == 0) break;
        got.emplace_back(s, d);
    }
    series = got;
    return true;
}

}  // namespace

bool surpho(int nfr, std::string_view strf, int ipar, const Pics& p) {
    const PhotParm parm = xovarm;
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    const int ni = std::min(pic.nii(nfr), p.nu), nj = std::min(pic.njj(nfr), p.nv);
    const bool sector = ipar == 1;
    const int mf = p.kf - 1;
    if (sector) {
        if (nfr >= mf) {
            outln(" ****CANNOT DO SSPHO FOR FRAME >=" + fmt::I(mf, 1) + "****");
            return true;
        }
        outln(ff("  +++++ WARNING: SSPHO WILL OVERWRITE FRAME", mf));
    }
    // The profile file is opened only once the profile is measured: an end
    // of input at a later question leaves an older file of that name as it
    // is.
    const std::string_view kSfpPrompt = "   Enter output file name, n for NO save: ";
    std::string sfpname, comment;
    if (!ask_sfp(kSfpPrompt, strf, sfpname, comment)) return true;

    if (!centred) {
        last_xc = static_cast<float>((ni + 1) / 2);
        last_yc = static_cast<float>((nj + 1) / 2);
        centred = true;
    }
    float xc = last_xc, yc = last_yc;
    int ixc = 0, iyc = 0;
    // A centre off the picture has nothing to measure around it: asked again.
    for (;;) {
        if (!ask2r("   Enter centroid X,Y, (Default=" + fmt::F(xc, 8, 3) + fmt::F(yc, 8, 3) + "): ", xc, yc)) return true;
        ixc = nint(xc);
        iyc = nint(yc);
        if (ixc >= 1 && iyc >= 1 && ixc <= ni && iyc <= nj) break;
        outln(ff("  ***** CO-ORDINATES TOO LARGE OR <0 ****"));
        xc = last_xc;
        yc = last_yc;
    }
    last_xc = xc;
    last_yc = yc;
    int dmax = last_dmax;
    for (;;) {
        if (!ask1i("   Enter max diameter (odd int pixel, defualt=" + fmt::I(dmax, 4) + "): ", dmax)) return true;
        if (dmax <= 0) {
            dmax = last_dmax;
            continue;
        }
        // A grid of chords exists up to 400 pixels.
        if (dmax > kSurfMaxDiam) {
            outln(ff("  **** aperture too large, max: ", kSurfMaxDiam));
            dmax = last_dmax;
            continue;
        }
        break;
    }
    last_dmax = dmax;
    std::vector<std::pair<int, int>> series = last_series;
    if (!ask_series(series)) return true;
    last_series = series;

    float sky = 0.0f, skysig = 0.0f, skyerr = 0.0f;
    if (!sky_with_error(nfr, ixc, iyc, p, sky, skysig, skyerr)) return true;
    outln(ff("  Total CCD gain: ", parm.ccdgain));

    float pad = 0.0f, swidd = 180.0f;
    if (sector) {
        pad = last_pad;
        swidd = last_swidd;
        outln("   ENTER position angle of sector (+REAL DEG) AND half-width of sector,");
        if (!ask2r("   Default:" + fmt::F(pad, 7, 2) + fmt::F(swidd, 7, 2) + "    (CCW from 12 O'C position=+ive, + ONLY): ", pad, swidd)) return true;
        last_pad = pad;
        last_swidd = swidd;
    }

    SurfSetup q;
    q.nfr = nfr;
    q.xc = xc;
    q.yc = yc;
    q.dmax = dmax;
    q.series = series;
    q.sky = sky;
    q.skysig = skysig;
    q.skyerr = skyerr;
    q.sector = sector;
    q.mf = mf;
    q.pad = pad;
    q.swidd = swidd;
    q.ccdgain = parm.ccdgain;
    const SurfProfile r = surface_profile(q, p);
    OutFile file;
    if (!open_sfp_named(kSfpPrompt, sfpname, file, comment)) return true;
    if (file.is_open()) write_surface_profile(file, comment, q, r);
    return true;
}

}  // namespace xov
