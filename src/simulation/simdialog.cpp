// The questions of a simulation command up to the count laws: telescope,
// filter, background files, the object source, picture size and scale,
// seeing, exposure with the derived sky and limits, and the list file.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "common/console.h"
#include "common/inputs.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "simulation/simdriver.h"
#include "simulation/simread.h"
#include "simulation/simrun.h"
#include "simulation/simtext.h"

namespace xov {

namespace {

constexpr int kNameLen = 18;    // background file names
constexpr int kSimNameLen = 11; // longest .sim name without extension
constexpr int kOfferedSimSide = 512;  // the size offered for a frame without a picture

// Maps a 1-based object number to its vector index: object 1 is element 0.
std::size_t el(int k) { return static_cast<std::size_t>(k - 1); }

// Three reals; a blank answer keeps all three.  False at an end of input.
bool ask3r(std::string_view prompt, float& a, float& b, float& c) {
    for (;;) {
        out(prompt);
        // Only an end of input stops with false; an answer that does not read is asked again, and
        // any other status returns true with whatever the read left in a, b and c.
        const int st = readr4(3, a, b, c);
        if (st == kRead4Eof) return false;
        if (st != kRead4Error) return true;
    }
}

// Strips trailing blanks through trimr, then leading spaces one at a time, so that " r " compares
// equal to "r".
std::string trimmed(std::string_view s) {
    std::string_view t = trimr(s);
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    return std::string(t);
}

}  // namespace

// A function-local static, built on first use and kept between commands, so every simulation
// question offers the answer given last time.
SimMemory& simmemory() {
    static SimMemory m;
    return m;
}

bool sim_askkept(std::string_view prompt, int width, std::string& kept) {
    for (;;) {
        out(prompt);
        // kept is both the offered default and the result; any status other than done or end of
        // input asks again.
        const int st = readstrd(width, kept);
        if (st == kReadEof) return false;
        if (st == kReadDone) return true;
    }
}

bool sim_telescope(SimRun& r) {
    outln("   Imaging data simulation: Default parameters");
    outln("     Telescope aperture:" + fmt::F(r.tsize, 5, 2) + "m,  Gain:" + fmt::F(r.gain, 6, 2) +
          " e-/ADU,  readnoise:" + fmt::F(r.rn, 5, 1) + "e-,");
    return ask3r("   Enter new telescope size, g and rn (delt=<cr>): ", r.tsize, r.gain, r.rn);
}

bool sim_filter(SimRun& r) {
    SimMemory& m = simmemory();
    outln("     ...Photon rate (0 mag) fixed at " + fmt::G(xovarm.zmct, 8, 2) + " /sec/sq m/Angs,");
    outln("   Telescope efficiency fixed at" + fmt::F(xovarm.tef, 5, 2));
    outln("     Default I   (Tr=.8, wd=1200) : Sky= 20.4 mag/sq\", QE=0.5");
    outln("     Default r/R (Tr=.85, wd=1000): Sky= 21.4 mag/sq\"  QE=0.8");
    outln("     Default g/G (Tr=.85, wd=900) : Sky= 22.4 mag/sq\", QE=0.7");
    std::string filt;
    if (askstr("   Enter filter (i, r (=deflt), g, or o for others): ", 2, filt) != kReadDone) return false;
    // The transmission is reset on every pass and never stored in SimMemory, so the "others"
    // branch offers 0.85 as its default rather than the last value typed.
    r.trans = 0.85f;
    const std::string f = trimmed(filt);
    // Only lowercase i and g select their sets; blank, R or r take the r set, and any other answer
    // asks for width, transmission, QE and sky magnitude.
    if (f.empty() || f == "R" || f == "r") {
        m.skymag = 21.4f;
        m.width = 1000.0f;
        m.qe = 0.8f;
    } else if (f == "i") {
        m.skymag = 20.4f;
        r.trans = 0.8f;
        m.width = 1200.0f;
        m.qe = 0.5f;
    } else if (f == "g") {
        m.skymag = 22.4f;
        m.width = 900.0f;
        m.qe = 0.7f;
    } else {
        if (!ask2r("   Enter filter width (A) and transmission (df:" + fmt::F(m.width, 7, 1) + fmt::F(r.trans, 5, 2) +
                       "): ",
                   m.width, r.trans))
            return false;
        if (!ask1r("   Enter quantum efficiency (fraction) (df:" + fmt::F(m.qe, 6, 3) + "): ", m.qe)) return false;
        if (!ask1r("   Enter sky magnitude/sq\" (df:" + fmt::F(m.skymag, 7, 2) + "): ", m.skymag)) return false;
    }
    r.width = m.width;
    r.qe = m.qe;
    r.skymag = m.skymag;

    // Zero-magnitude photons per second: the mirror area pi D^2 / 4 times the telescope
    // efficiency, transmission, QE, filter width and the fixed photon rate.
    r.photon = r.qe * r.trans * (xovarm.tef * 0.25f * r.tsize * r.tsize * 3.1416f) * r.width * xovarm.zmct;
    outln(textnum("    ...Photon/sec/sq\" for 0.0 mag: ", r.photon));
    // A zero rate would make every later magnitude a logarithm of zero, so the command ends here.
    if (std::fabs(r.photon) < 0.00001f) {
        outln(" **** NO PHOTONS, you forgot to open the mirror**");
        return false;
    }
    // Sky photons per second per square arcsecond: a sky of 21.4 mag divides the zero-magnitude
    // rate by 10^8.56.
    r.skyphot = r.photon / std::pow(10.0f, 0.4f * r.skymag);
    return true;
}

bool sim_bkfiles(SimRun&) {
    SimMemory& m = simmemory();
    // File names are asked only when the matching flag is set; the answers are kept in SimMemory
    // for the next run.
    if (xovarm.ireadbk == 1) {
        outln("   Background frame to be read from REAL*4 disk file,");
        if (!sim_askkept("     ... Enter name of file [" + fmt::A(m.rdbk, kNameLen) + "]: ", kNameLen, m.rdbk))
            return false;
    }
    if (xovarm.isavebk == 1) {
        outln("   Background frame to be saved in REAL*4 disk file,");
        if (!sim_askkept("     ... Enter name of file[" + fmt::A(m.svbk, kNameLen) + "]: ", kNameLen, m.svbk))
            return false;
    }
    return true;
}

bool sim_source(SimRun& r, int nu, int nv) {
    SimMemory& m = simmemory();
    if (!sim_askkept("   Objects from f(ile)/g(partial file) or enter by t(erminal)? f/g/t (df:" + fmt::A(m.source, 2) +
                         "): ",
                     2, m.source))
        return false;
    const std::string a = trimmed(m.source);
    // Any answer other than f or g, including a blank one whose kept value is neither, falls back
    // to terminal entry and is stored as "t ".
    if (a != "f" && a != "g") {
        m.source = "t ";
        return true;
    }
    float limit = 1000.0f;  // no limit
    if (a == "g" && !ask1r("   Enter upper mag limit for inclusion (df:" + fmt::F(limit, 6, 2) + "): ", limit))
        return false;
    m.source = "f ";
    r.fromfile = true;

    SimTable& t = *r.t;
    r.ni = 0;
    r.nj = 0;
    r.scale = m.scale;
    // The size offered is held to what the picture may take.
    rdxymag(t, r.scale, r.scrat, r.ni, r.nj, r.picture ? r.limi : nu, r.picture ? r.limj : nv, r.modg, r.bbdt, limit);
    // The first nstar objects read are the stars and the rest galaxies.
    for (int k = 1; k <= t.nob(); ++k) t.ic[el(k)] = k <= t.nstar ? kSimStar : kSimGalaxy;

    float dx = 0.0f, dy = 0.0f, dmag = 0.0f;
    outln("   Enter position offsets from file data (arcsec)");
    if (!ask2r("     new positions=old+dx,dy (default=no shift): ", dx, dy)) return false;
    outln("   Enter mag offset for objects");
    if (!ask1r("     new mag = old + dmag (default=0): ", dmag)) return false;
    const int nob = t.nob();
    // Positions are rescaled before the shift, so dx, dy apply in the pixels of the final scale.
    if (std::fabs(r.scrat - 1.0f) > 0.001f)
        for (int k = 1; k <= nob; ++k) {
            t.xs[el(k)] *= r.scrat;
            t.ys[el(k)] *= r.scrat;
        }
    if (dx != 0.0f || dy != 0.0f) {
        // Arcseconds become pixels: dx 1.5 at 0.3 "/pix moves each object by 5 pixels.
        const float px = dx / r.scale, py = dy / r.scale;
        for (int k = 1; k <= nob; ++k) {
            t.xs[el(k)] += px;
            t.ys[el(k)] += py;
        }
    }
    if (std::fabs(dmag) > 0.001f)
        for (int k = 1; k <= nob; ++k) t.smag[el(k)] += dmag;
    return true;
}

bool sim_sizescale(SimRun& r, int nu, int nv) {
    SimMemory& m = simmemory();
    // The galaxy model comes from the global settings on every run, before the count-law step
    // reads it.
    r.modg = xovarm.modgal;
    // The work picture and frame 1 bound a picture, and the question names
    // that bound; a list has no bound.
    const int bi = r.picture ? r.limi : nu, bj = r.picture ? r.limj : nv;
    // A frame without a picture offers a size that fits: 512 x 512, held to
    // the bound.
    if (r.ni < 1 || r.nj < 1) {
        // Example: a frame limit of 400 x 1024 offers 400 x 512.
        r.ni = std::min(kOfferedSimSide, bi);
        r.nj = std::min(kOfferedSimSide, bj);
    }
    for (;;) {
        int ni = r.ni, nj = r.nj;
        out("   Enter frame size (I,J) (<=" + fmt::I(bi, 4) + "X" + fmt::I(bj, 4) + ") (df:" + fmt::I(r.ni, 5) +
            fmt::I(r.nj, 5) + "): ");
        const int st = read2i(ni, nj);
        if (st == kReadEof) return false;
        if (st != kReadDone) continue;
        // A refused size says why before the question comes again.
        if (r.picture && (ni < 1 || nj < 1)) {
            outln("  *** size must be at least 1 X 1 **");
            continue;
        }
        if (r.picture && (ni > r.limi || nj > r.limj)) {
            // The work picture's side, or the smaller frames' sizes.
            if (r.limi == kSimSide && r.limj == kSimSide)
                outln(textnum("  *** max size must be <=", kSimSide) + " for simulation **");
            else
                outln(textnum("  *** max size must be <=", r.limi) + " X" + ff(r.limj) + " for simulation **");
            continue;
        }
        r.ni = ni;
        r.nj = nj;
        break;
    }
    // A refused answer says why and is not offered back.
    for (;;) {
        float s = m.scale;
        if (!ask1r("   Enter pixel scale (\"/pix) [dflt:" + fmt::F(s, 7, 3) + "]: ", s)) return false;
        if (s > 0.001f) {
            m.scale = s;
            break;
        }
        outln("  *** a pixel scale above 0.001 wanted **");
    }
    r.scale = m.scale;
    return true;
}

bool sim_seeing(SimRun& r) {
    SimMemory& m = simmemory();
    // A seeing of 0 would make every template cell 0: asked again.
    for (;;) {
        float s = m.seeing;
        if (!ask1r("   Enter seeing (FWHM) in arc sec \n      enter negative number for noncircular PSF\n [dflt:" +
                       fmt::F(m.seeing, 6, 2) + "]: ",
                   s))
            return false;
        if (std::fabs(s) < 0.001f) {
            outln("  *** a seeing of 0.001 or more (negative: noncircular) wanted **");
            continue;
        }
        // A negative answer selects the elliptical PSF; the stored seeing is its magnitude.
        r.ellip = s < 0.001f;
        m.seeing = std::fabs(s);
        break;
    }
    r.seeing = m.seeing;
    // For a circular PSF r.seeab and r.seerot are not touched here and keep their earlier values.
    if (!r.ellip) return true;
    if (!ask1r("  Elliptical PSF to be used: enter A/B ratio [dflt:" + fmt::F(m.seeab, 6, 2) + "]: ", m.seeab))
        return false;
    // An axis ratio below 0.05 is replaced by 1, a circular profile, rather than asked again.
    if (m.seeab < 0.05f) {
        outln(" ++++ ILLEGAL a/b ratio, set to 1 +++");
        m.seeab = 1.0f;
    }
    if (!ask1r("     Rotation angle (+'ve=c-clockwise from top) [dflt:" + fmt::F(m.seerot, 6, 2) + "]: ", m.seerot))
        return false;
    r.seeab = m.seeab;
    r.seerot = m.seerot;
    return true;
}

bool sim_exposure(SimRun& r) {
    SimMemory& m = simmemory();
    // FWHM in pixels: 1.2" seeing at 0.3 "/pix gives 4.
    r.fwhm = r.seeing / r.scale;
    r.skyadu = r.skyphot * r.scale * r.scale / r.gain;
    // A0 is the magnitude that yields 1 ADU per second: the sky magnitude plus 2.5 log10 of the
    // sky's ADU per second per square arcsecond.
    r.a0 = r.skymag + 2.5f * std::log10(r.skyadu / (r.scale * r.scale));
    for (;;) {
        float t = m.time;
        if (!ask1r("   Enter integration time in sec (df:" + fmt::F(t, 7, 0) + ")\n   ..(sky=" +
                       fmt::F(r.skyadu, 6, 1) + " ADU/s, mag =" + fmt::F(r.skymag, 7, 2) + " A0=" + fmt::F(r.a0, 6, 3) +
                       "): ",
                   t))
            return false;
        if (t >= 0.01f) {
            m.time = t;
            break;
        }
        outln("  *** an integration time of at least 0.01 sec wanted **");
    }
    r.time = m.time;
    // Turns the sky rate into ADU per pixel for the whole exposure; it must follow the time
    // question, as the noise below uses the per-second rate.
    r.skyadu *= r.time;
    // Read noise and sky shot noise, added in quadrature in electrons, then converted to ADU.
    r.skynoise = std::sqrt(r.rn * r.rn + r.skyphot * r.scale * r.scale * r.time) / r.gain;
    outln("   -- Expected sky:" + fmt::F(r.skyadu, 8, 2) + "  noise:" + fmt::F(r.skynoise, 7, 2) + " ADU");
    // The noise in a circle of radius one FWHM (2 FWHM across) is skynoise sqrt(pi) FWHM, with
    // 1.7725 standing for sqrt(pi); five times that flux, taken to a magnitude with the exposure's
    // zero point, is the limit.
    r.sig5 = 2.5f * std::log10(r.time) + r.a0 - 2.5f * std::log10(5.0f * r.skynoise * 1.7725f * r.fwhm);
    outln("   Expected 5 sigma detection limit (2 FWHM): " + fmt::F(r.sig5, 6, 3));
    // Objects are generated past the 5-sigma limit by the global genlim margin.
    r.sigmag = r.sig5 + xovarm.genlim;
    if (r.mode >= 2) outln("       Data generated to magnitude = " + fmt::F(r.sigmag, 6, 3));
    return true;
}

bool sim_listname(SimRun& r) {
    SimMemory& m = simmemory();
    for (;;) {
        // Loops until readfn reports a name or an end of input; the chosen name goes to r.simname
        // and the remembered one stays in SimMemory.
        const int st = readfn(m.simname, "", r.simname, "sim", 'o', kSimNameLen);
        if (st == kFnEof) return false;
        if (st == kFnDone) return true;
    }
}

bool sim_countlaws(SimRun& r) {
    // Zero point of the whole exposure: the magnitude that gives 1 ADU in r.time seconds.
    r.a0t = r.a0 + 2.5f * std::log10(r.time);
    // Field area in square arcminutes: 512 x 512 pixels at 0.3 "/pix give 23593 square arcsec,
    // about 6.55.
    r.area = r.scale * r.scale * static_cast<float>(r.ni) * static_cast<float>(r.nj) / 3600.0f;
    // Modes 2 and 4 generate objects from the count laws, so they ask for c0 and alpha too; other
    // modes ask only the shape parameter or Ho.
    const bool gen = r.mode == 2 || r.mode == 4;
    auto law = [](float c0, float ap) { return ", ct law: log N(m) =" + fmt::F(c0, 7, 3) + " +" + fmt::F(ap, 6, 3) + "m"; };
    outln("   Star: shape parameter:" + fmt::F(r.betas, 5, 2) + law(r.c0s, r.aps));
    if (r.modg == 0)
        outln("   Galaxy: shape parameter:" + fmt::F(r.betag, 5, 2) + law(r.c0g, r.apg));
    else
        outln("   Galaxy: Ho =" + fmt::F(r.hn, 6, 2) + law(r.c0g, r.apg));
    std::string ch;
    if (askstr("    ... Do you want to change? no=<cr>/s(tar)/g(alaxy)/b: ", 2, ch) != kReadDone) return false;
    const std::string c = trimmed(ch);
    // A slope of 0 gives no count law: asked again.
    if (c == "s" || c == "b") {
        if (gen) {
            do {
                if (!ask3r("   Enter beta, c0 an alpha for stars: ", r.betas, r.c0s, r.aps)) return false;
            } while (r.aps == 0.0f);
        } else if (!ask1r("   Enter shape parameter beta: ", r.betas)) {
            return false;
        }
    }
    if (c == "g" || c == "b") {
        // With galaxy model 0 the full galaxy law is always asked, whatever the mode.
        if (r.modg == 0) {
            do {
                if (!ask3r("   Enter beta, c0 an alpha for galaxies: ", r.betag, r.c0g, r.apg)) return false;
            } while (r.apg == 0.0f);
        } else if (gen) {
            do {
                if (!ask3r("   Enter new Ho, c0, and alpha for galaxies: ", r.hn, r.c0g, r.apg)) return false;
            } while (r.apg == 0.0f);
        } else if (!ask1r("   Enter new Ho (df:" + fmt::F(r.hn, 6, 1) + "): ", r.hn)) {
            return false;
        }
    }
    return true;
}

}  // namespace xov
