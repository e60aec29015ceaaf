#include "photometry/astromfile.h"

#include <cmath>
#include <fstream>

#include "common/console.h"
#include "common/header.h"
#include "common/objcat.h"
#include "common/outfiles.h"
#include "common/platform.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "picfile/wcsconv.h"

namespace xov {

void d2dms(double value, char& sign, int& whole, int& minutes, double& seconds, int decimals) {
    sign = value < -1e-9 ? '-' : ' ';
    long long scale = 1;
    for (int k = 0; k < decimals; ++k) scale *= 10;
    // The angle in units of the last written decimal of a second, rounded
    // half away from zero; the split then carries by itself.
    const double a = std::fabs(value);
    const long long n = std::isfinite(a) && a < 1.0e9 ? std::llround(a * 3600.0 * static_cast<double>(scale)) : 0;
    const long long perhour = 3600 * scale, permin = 60 * scale;
    whole = static_cast<int>(n / perhour);
    minutes = static_cast<int>(n % perhour / permin);
    seconds = static_cast<double>(n % permin) / static_cast<double>(scale);
}

std::string asmname(std::string_view name) {
    std::string s(trimr(name));
    if (s.size() > 4) s.resize(s.size() - 4);
    return s + ".asm";
}

namespace {

// Hours (or degrees), minutes and seconds with the given decimals:
// "hh:mm:ss.ss" with blanks, not zeros, in front of single digits.
std::string sexagesimal(int whole, int minutes, double seconds, int swidth, int decimals) {
    return fmt::I(whole, 2) + ":" + fmt::I(minutes, 2) + ":" + fmt::F(seconds, swidth, decimals);
}

}  // namespace

void astromout(int nfr, int nob, std::span<const float> reali, std::span<const float> realj, std::string_view name, int ioutpar) {
    if (ioutpar < 0 || wcspar.iwcs != 1) return;
    if (nfr < 1 || nfr > kListStore) {
        outln(ff("  *** OBJECT FILE NUMBER MUST BE <= ", kListStore));
        return;
    }
    // The flag follows the last header read: a frame without world
    // coordinates of its own (none in its header, or axes that are not the
    // sky's) gives no sky positions whatever another frame's header said.
    if (!frame_has_wcs(nfr)) return;
    if (nob < 0 || reali.size() < static_cast<std::size_t>(nob) || realj.size() < static_cast<std::size_t>(nob)) {
        outln(" *** centre tables shorter than the list ***");
        return;
    }
    const std::string fname = asmname(name);
    OutFile f;
    if (opennew(f, kOpennewMoveAside, static_cast<int>(fname.size()), fname) != 0) return;
    f << "# astrometry file for " << fmt::A(std::string(trimr(name)) + " " + datestr(), 44) << '\n';
    for (int n = 1; n <= nob; ++n) {
        double ra = 0.0, dec = 0.0;
        astrom(nfr, reali[static_cast<std::size_t>(n - 1)], realj[static_cast<std::size_t>(n - 1)], ra, dec);
        if (!std::isfinite(ra) || !std::isfinite(dec)) {
            outln(" +++ obj#" + fmt::Iscreen(n, 6) + ": no sky position, not written");
            continue;
        }
        // The right ascension within 0 h to 24 h: a field across 0 h keeps
        // its hours positive.
        ra = std::fmod(ra, 24.0);
        if (ra < 0.0) ra += 24.0;
        char rsign = ' ', dsign = ' ';
        int rh = 0, rm = 0, dd = 0, dm = 0;
        double rs = 0.0, ds = 0.0;
        d2dms(ra, rsign, rh, rm, rs, 2);
        if (rh >= 24) rh -= 24;  // 23:59:59.995 and later are written as 0 h
        d2dms(dec, dsign, dd, dm, ds, 1);
        const std::string hms = sexagesimal(rh, rm, rs, 5, 2);
        const std::string dms = std::string(1, dsign) + sexagesimal(dd, dm, ds, 4, 1);
        // A number past the 5 columns is written in full: nothing reads
        // the file by its columns, and a blank follows the number.
        std::string line;
        fmt::append_I_wide(line, n, 5);
        if (ioutpar == 2)
            line += " " + fmt::F(ra, 10, 7) + " " + fmt::F(dec, 10, 6) + "  " + hms + " " + dms;
        else if (ioutpar == 1)
            line += "  " + hms + " " + dms;
        else
            line += "  " + fmt::F(ra, 10, 7) + " " + fmt::F(dec, 10, 6);
        f << line << '\n';
    }
}

}  // namespace xov
