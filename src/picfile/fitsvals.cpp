// The listings of the header store: "fkey"/"lkey"/"pkey" (a frame's
// keyword tables) and "head" (the header cards of a file).
#include <fstream>
#include <string>

#include "common/console.h"
#include "common/frames.h"
#include "common/header.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/inputs.h"
#include "picfile/headerstore.h"
#include "picfile/picdir.h"
#include "picfile/wcsconv.h"

namespace xov {

bool fitsvals(int nfr, int kf) {
    if (querynfr(nfr, kf, 0) != kQnfrDone) return true;
    using fmt::A, fmt::F, fmt::G, fmt::I;
    const fitspar_t& k = fitspar;
    // World coordinates on the sky: the flag set by the last header read,
    // and this frame's own description usable (none for a frame without
    // one, or whose axes are not RA and Dec).
    const int sky = wcspar.iwcs > 0 && frame_has_wcs(nfr) ? 1 : 0;
    outln(" Image size " + I(pic.nii(nfr), 5) + I(pic.njj(nfr), 5) + "  BZERO=" + F(headerst.bzest(nfr), 10, 2) +
          "  BSCALE=" + G(headerst.bscst(nfr), 13, 6) + "  N-chip: " + I(k.nextendh(nfr), 2));
    outln(" obsdate: " + A(k.obsdate(nfr), 12) + "  obstime: " + A(k.obstime(nfr), 12) + "  mJDate:" +
          F(k.mjuldate(nfr), 15, 7));
    outln(" RA " + A(k.rastr(nfr), 12) + " Dec " + A(k.decstr(nfr), 12) + "  Epoch " + F(k.epoch(nfr), 6, 1));
    outln(" obs lat" + F(k.rlat(nfr), 10, 5) + "   obs long " + F(k.rlong(nfr), 10, 5));
    outln(" exp time(s)" + F(k.exptime(nfr), 10, 2) + " filter: " + std::string(1, k.filter(nfr)) + "  Airmass" +
          F(k.airmassobs(nfr), 5, 2) + "  pix scale" + F(k.pixscale(nfr), 7, 4));
    outln(" gain" + F(k.ccdgn(nfr), 6, 3) + "  rdnoise " + F(k.readnoise(nfr), 5, 2) + "  saturation " +
          F(k.saturate(nfr), 6, 0) + "  wcs: " + I(sky, 1));
    if (sky > 0) {
        const wcspar_t& w = wcspar;
        outln(" WCS parameters:  crpix 1 2:" + F(w.crpix1(nfr), 12, 5) + F(w.crpix2(nfr), 12, 5));
        outln("                  crval 1 2:" + F(w.crval1(nfr), 12, 7) + F(w.crval2(nfr), 12, 7));
        outln("        cd1_1,1_2,2_1,2_2:" + G(w.cd1_1(nfr), 13, 5) + G(w.cd1_2(nfr), 13, 5) + G(w.cd2_1(nfr), 13, 5) +
              G(w.cd2_2(nfr), 13, 5));
        outln(" Photometric Calibration:");
        outln("       A_0=" + F(photzp.zeropt(nfr), 7, 3) + "   A_airmass=" + F(photzp.airmterm(nfr), 7, 3) +
              "   A_colr=" + F(photzp.clrterm(nfr), 7, 3));
    }
    return true;
}

bool headout(int nfr, std::string_view name, int ifitshead, int kf) {
    constexpr int kNameLen = 18;
    std::string file;
    bool typed = true;  // a typed name is looked for with ".fits"; the frame's name has its extension
    if (nfr != 0 || isblank_text(name)) {
        if (querynfr(nfr, kf, 0) != kQnfrDone) return true;
        file = padto(picc.fitsname(nfr), kNameLen);
        // A frame without a file: the name is asked, never read unannounced.
        typed = isblank_text(file);
        if (typed) out("  Frame" + fmt::I(nfr, 3) + " holds no picture file; enter FITS file name: ");
    } else {
        file = padto(name, kNameLen);
    }
    int nc = 0, ip = 0;
    rdfilnd(file, nc, ip);
    if (ip == -999) {
        outln("  ****ILLEGAL FILE NAME***");
        return true;
    }
    const std::string word = file.substr(0, static_cast<std::size_t>(nc));
    // A name typed with its ending (".fits", or ".fz" whose first header is
    // plain FITS) is found as it stands, as "rdis" finds it; otherwise
    // ".fits" is added.
    const auto ends = [&word](std::string_view e) {
        return word.size() > e.size() && std::string_view(word).substr(word.size() - e.size()) == e;
    };
    const std::string fname = typed && !ends(".fits") && !ends(".fz") ? word + ".fits" : word;

    std::ifstream in(imdir_path(fname), std::ios::binary);
    if (!in) in.open(imdir_path(word + ".fhd"), std::ios::binary);
    if (!in) {
        outln(" **** OPEN ERROR ****" + fmt::A(fname, kNameLen) + " NO such file");
        return true;
    }
    whead(in, ifitshead);
    return true;
}

}  // namespace xov
