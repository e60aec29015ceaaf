/*
 * Runs one data simulation command. It gathers run parameters through the sim_* prompts, then
 * fills a 1-based object table: stars and field galaxies from the count laws or typed input, then
 * galaxy shapes, then cluster members appended after the field. It can show the list and a plot
 * preview, and it can build the picture in a separate work buffer: sky, stars, quasar, galaxies,
 * then cosmic rays. That picture is copied into frame 1, and the list is saved. Stage timings go
 * into a file-level SimTimes that simtimes() exposes, and the static SimArrays keep the templates
 * and kernels shared by the drawing steps.
 */
#include "simulation/simdriver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/frames.h"
#include "common/header.h"
#include "common/inputs.h"
#include "common/platform.h"
#include "common/plothooks.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/workbuf.h"
#include "common/xovarm.h"
#include "picfile/fitswrite.h"
#include "simulation/background.h"
#include "simulation/cluster.h"
#include "simulation/fieldgen.h"
#include "simulation/galsize.h"
#include "simulation/placing.h"
#include "simulation/simrun.h"
#include "simulation/simtext.h"
#include "simulation/templates.h"

namespace xov {

namespace {

// gendri refuses to draw a picture when the picture set has fewer frames than this.
constexpr int kFramesNeeded = 5;
constexpr float kQn = 0.02f;  // deceleration parameter of the distances
// Field width of the background file name in its prompt, and the longest name sim_askkept accepts.
constexpr int kNameLen = 18;

// Maps a 1-based object number to its vector index, so k = 1 gives 0; k must be at least 1.
std::size_t el(int k) { return static_cast<std::size_t>(k - 1); }

using Clock = std::chrono::steady_clock;
// Timings of the last run, reset at the start of gendri; blocks sums every timed routine call, so
// it overlaps the stage totals.
SimTimes times;

// Milliseconds elapsed since t0, as a double.
double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Runs one call of the drawing and placing routines, its time counted.
template <class F>
void block(F&& f) {
    const Clock::time_point t0 = Clock::now();
    f();
    times.blocks += ms_since(t0);
}

// The tail of a table column from object k on.
std::span<float> from(std::vector<float>& v, int k) { return std::span<float>(v).subspan(el(k)); }

// The fixed arrays of the picture steps, made once for the run.
struct SimArrays {
    Tmpl psf, tmpl, tmpla, tmplb;
    Grid rkern, frkern, gala, resgal;
};
SimArrays& arrays() {
    // Built on the first call and kept until the program ends, so every run reuses the same
    // template storage.
    static const std::unique_ptr<SimArrays> a = std::make_unique<SimArrays>();
    return *a;
}

// Only a leading lowercase 'y' counts as yes; an empty answer or "Y" counts as no.
bool yes(std::string_view a) { return !a.empty() && a.front() == 'y'; }

// Stars and field galaxies from the count laws, spread at random or on an
// even grid.  False when the command ends.
bool count_objects(SimRun& r) {
    SimTable& t = *r.t;
    int nstar = 0, ngal = 0;
    block([&] {
        // Counts from the laws are clamped at zero so a negative result gives no objects.
        nstar = std::max(intpld(r.aps, r.c0s, xovarm.bemags, r.sigmag, r.area, xovarm.sigfac), 0);
        ngal = std::max(intpld(r.apg, r.c0g, xovarm.bemagg, r.sigmag, r.area, xovarm.sigfac), 0);
    });
    int d = 0;
    // A negative cosmic-ray count selects the even grid; a positive one adds cosmic rays in
    // make_picture instead.
    if (xovarm.ncosray < 0) {
        SimMemory& m = simmemory();
        outln("  Creating picture with evenly spaced number of objects");
        // Asks until the spacing is positive; the answer stays in the shared memory as the next
        // default.
        for (;;) {
            if (!ask1i("   Enter distance in pix between objects (df:" + fmt::I(m.grid, 3) + "): ", m.grid)) return false;
            if (m.grid > 0) break;
        }
        d = m.grid;
        // Grid places, for example 100 x 100 pixels at d = 10 gives 10 x 10 = 100.
        const long long total = static_cast<long long>(r.ni / d) * static_cast<long long>(r.nj / d);
        const long long nob = static_cast<long long>(nstar) + ngal;
        // With no objects from the laws every grid place holds a star.
        const long long ns = nob > 0 ? nint(static_cast<double>(total) * static_cast<double>(nstar) / static_cast<double>(nob))
                                     : total;
        // Clamping to one above the table limit makes the check below reject an oversized grid
        // without overflowing int.
        nstar = static_cast<int>(std::min<long long>(ns, kSimMaxObj + 1));
        ngal = static_cast<int>(std::min<long long>(total - ns, kSimMaxObj + 1));
    }
    if (static_cast<long long>(nstar) + ngal > kSimMaxObj) {
        outln(ff(nstar, ngal));
        outln("  ****TOO MANY OBJECTS***");
        return false;
    }
    outln("   Number to be generated, stars:" + fmt::I(nstar, 6) + "  galaxies:" + fmt::I(ngal, 6));
    t.nstar = nstar;
    t.ngal = ngal;
    block([&] {
        genpos(nstar, t.xs, t.ys, r.ni, r.nj);
        // Galaxy positions go right after the stars in the same columns.
        genpos(ngal, from(t.xs, nstar + 1), from(t.ys, nstar + 1), r.ni, r.nj);
    });
    if (d > 0) {
        // Row by row over the grid, each object keeping the fraction of its
        // random position.
        const int nc = r.ni / d, nr = r.nj / d, h = d / 2;
        int k = 0;
        for (int row = 1; row <= nr; ++row)
            for (int c = 1; c <= nc; ++c) {
                // k runs row by row, so the first nstar places hold stars and the rest hold
                // galaxies.
                const std::size_t e = static_cast<std::size_t>(k++);
                const float fx = t.xs[e] - std::trunc(t.xs[e]), fy = t.ys[e] - std::trunc(t.ys[e]);
                t.xs[e] = static_cast<float>((c - 1) * d + h) + fx - 0.5f;
                t.ys[e] = static_cast<float>((row - 1) * d + h) + fy - 0.5f;
            }
    }
    block([&] {
        genmag(nstar, r.aps, xovarm.bemags, r.sigmag, t.smag);
        genmag(ngal, r.apg, xovarm.bemagg, r.sigmag, from(t.smag, nstar + 1));
    });
    return true;
}

// Positions and magnitudes typed at the terminal.  False at an end of input.
bool typed_objects(SimRun& r) {
    SimTable& t = *r.t;
    int ns = 0, ng = 0;
    for (;;) {
        if (!ask2i("   Enter number of stars and number of galaxies: ", ns, ng)) return false;
        outln("   ... Enter x (=I), y(=J) and mag for stars:");
        if (ns + ng == 0) {
            outln("  ***** 0 object NOT allowed ***");
            continue;
        }
        if (ns < 0 || ng < 0) {
            outln(kInputError);
            continue;
        }
        // The table holds 40,000 objects.
        if (static_cast<long long>(ns) + ng > kSimMaxObj) {
            outln("  ****TOO MANY OBJECTS***");
            continue;
        }
        break;
    }
    t.nstar = ns;
    t.ngal = ng;
    // Prompts for one object until a read succeeds; false only when input ends.
    auto one = [&](int k) {
        const std::size_t e = el(k);
        for (;;) {
            out("  #" + fmt::I(k, 5) + "  : ");
            // Reads three values straight into the table columns of object k.
            const int st = readr4(3, t.xs[e], t.ys[e], t.smag[e]);
            if (st == kRead4Eof) return false;
            if (st != kRead4Error) return true;
        }
    };
    for (int k = 1; k <= ns; ++k)
        if (!one(k)) return false;
    if (ng > 0) outln("   ... Enter x (=I), y(=J) and mag for galaxies:");
    for (int k = ns + 1; k <= ns + ng; ++k)
        if (!one(k)) return false;
    return true;
}

// Bulge fractions, redshifts, sizes and orientations of the field galaxies.
bool galaxy_values(SimRun& r) {
    SimTable& t = *r.t;
    const int ns = t.nstar, ng = t.ngal, nob = t.nob();
    // With no field galaxies there is nothing to set.
    if (ng <= 0) return true;
    // A fixed redshift is offered only when the objects were typed, or when file galaxies need
    // generated sizes.
    bool typed = (r.mode == 1 || r.mode == 5) && !r.fromfile;
    if (r.fromfile) {
        // File galaxies that already have a size, or point-like galaxies (modg 0), keep their file
        // values; keepgal makes place_galaxies mix with the run's bbdt.
        if (std::fabs(t.arcsec[el(ns + 1)]) > 0.001f || r.modg == 0) {
            r.keepgal = true;
            return true;
        }
        outln("  +++ There is NO scale length for galaxies +++");
        std::string a;
        // Any answer short of an end of input goes on to generate the sizes.
        if (askstr("    Do you want to generate them (<cr> or abort (ctr<d>): ", 2, a) != kReadDone) return false;
        typed = true;
    }
    float zfix = 0.0f;
    if (typed) {
        // A negative redshift has no distance: asked again.
        do {
            zfix = 0.0f;
            if (!ask1r("   Enter fixed z, deflt <cr> = randomly generated: ", zfix)) return false;
        } while (zfix < 0.0f);
    }
    const std::span<float> bd = from(t.bd, ns + 1);
    // The bulge fraction follows the template choice in place_galaxies: 0 with the disk template,
    // 1 with the bulge template. Mode 2 draws a value per galaxy, and other modes leave the column
    // as it is.
    switch (r.modg) {
        case 3: std::fill_n(bd.begin(), ng, 0.0f); break;
        case 4: std::fill_n(bd.begin(), ng, 1.0f); break;
        case 5: std::fill_n(bd.begin(), ng, 0.333f); break;
        case 1: std::fill_n(bd.begin(), ng, xovarm.bbd); break;
        case 2: {
            block([&] { bbdmake(ng, ns, t.bd, 0.1f); });
            std::string line = " b/d ratio " + fmt::ffint(nob);
            // Shows the last values, up to three; with nob = 10 these are objects 8 to 10.
            for (int k = std::max(nob - 2, 1); k <= nob; ++k) line += " " + fmt::ffreal(t.bd[el(k)]);
            outln(line);
            break;
        }
        default: break;
    }
    block([&] {
        // A fixed redshift above 0.00005 is used for every galaxy; otherwise galdiam also sets the
        // redshifts.
        if (std::fabs(zfix) > 0.00005f)
            galdiamfz(ng, from(t.smag, ns + 1), r.hn, zfix, from(t.z, ns + 1), bd, from(t.arcsec, ns + 1));
        else
            galdiam(ng, from(t.smag, ns + 1), r.hn, from(t.z, ns + 1), bd, from(t.arcsec, ns + 1), xovarm.ck);
        rotab(ng, r.sigmag, xovarm.dmormag, from(t.smag, ns + 1), from(t.rota, ns + 1), from(t.abrat, ns + 1));
    });
    return true;
}

// The cluster members after the field objects.  False when the command ends.
bool cluster(SimRun& r) {
    SimTable& t = *r.t;
    SimMemory& m = simmemory();
    const int nfield = t.nob();
    // In modes 1 and 2 nobbk is one past the last object, so place_galaxies never reaches it and
    // writes no background. In cluster modes it is the last field object, after which the
    // background is saved.
    r.nobbk = r.mode <= 2 ? nfield + 1 : nfield;
    if (r.mode < 3) return true;
    int ngc = 0;
    const int k1 = nfield + 1;
    // Members are written from the first free row, limited to the room left in the table; a
    // nonzero return ends the command.
    if (mkcluster(ngc, from(t.xs, k1), from(t.ys, k1), from(t.smag, k1), from(t.bd, k1), from(t.abrat, k1),
                  from(t.rota, k1), from(t.arcsec, k1), m.zcl, r.hn, kQn, m.xc, m.yc, r.sigmag, r.qso, xovarm.dmormag,
                  r.ni, r.nj, r.scale, kSimMaxObj - nfield) != 0)
        return false;
    // The cluster redshift lives in the shared memory, so it can be kept as a default between
    // runs.
    r.zcl = m.zcl;
    // Each member gets its flux from its magnitude, the galaxy class and the cluster redshift.
    for (int k = k1; k < k1 + ngc; ++k) {
        t.flux[el(k)] = simflux(t.smag[el(k)], r.a0t);
        t.ic[el(k)] = kSimGalaxy;
        t.z[el(k)] = r.zcl;
    }
    outln(textnum(" N_star", t.nstar) + textnum(" Ngal bk/cl ", t.ngal, ngc));
    // Members join the galaxy count only after the report, which shows field galaxies and members
    // apart.
    t.ngal += ngc;
    if (r.nobbk > 0) {
        std::string a;
        if (askstr("  Do you want to save the background as a  separate frame? [y/n=dflt]: ", 2, a) != kReadDone)
            return false;
        if (yes(a)) {
            r.savebg = true;
            if (!sim_askkept("   Enter backgound frame (INT*2) output file name [" + fmt::A(m.bkfits, kNameLen) + "]: ",
                             kNameLen, m.bkfits))
                return false;
        }
    }
    return true;
}

// The object list on the terminal, when asked for.
bool show_list(SimRun& r) {
    const SimTable& t = *r.t;
    std::string a;
    if (askstr("   Do you want to see the object list? y/n=<cr>: ", 2, a) != kReadDone) return false;
    if (!yes(a)) return true;
    for (int k = 1; k <= t.nstar; ++k) {
        const std::size_t e = el(k);
        outln(fmt::I(k, 6) + fmt::X(3) + fmt::F(t.xs[e], 10, 2) + fmt::F(t.ys[e], 10, 2) + fmt::X(2) +
              fmt::F(t.smag[e], 7, 3) + "   star");
    }
    for (int k = t.nstar + 1; k <= t.nob(); ++k) {
        const std::size_t e = el(k);
        outln("#" + fmt::I(k, 5) + " at" + fmt::F(t.xs[e], 7, 2) + fmt::F(t.ys[e], 7, 2) + " m:" + fmt::F(t.smag[e], 7, 2) +
              " z" + fmt::F(t.z[e], 7, 4) + " \",a/b,rot" + fmt::F(t.arcsec[e], 6, 3) + fmt::F(t.abrat[e], 5, 2) +
              fmt::F(t.rota[e], 6, 1) + " B/D" + fmt::F(t.bd[e], 5, 2));
    }
    // The name "n" means the list will not be saved, so the user gets one more chance to name it.
    if (trimr(r.simname) == "n") {
        outln("   If you want to save...");
        return sim_listname(r);
    }
    return true;
}

// One star-like object at the template's grid: its line and addstar, or
// the out-of-bound line and class -1.
void place_star(SimRun& r, int k, std::string_view head, std::string_view out_head, int nsp, float cell,
                std::span<float> x) {
    SimTable& t = *r.t;
    const std::size_t e = el(k);
    // Objects up to one FWHM outside the picture are still drawn; with ni = 512 and fwhm = 3.4, x
    // is accepted up to 515.
    const float nib = std::trunc(static_cast<float>(r.ni) + r.fwhm), njb = std::trunc(static_cast<float>(r.nj) + r.fwhm);
    const float xs = t.xs[e], ys = t.ys[e];
    if (-r.fwhm < xs && xs <= nib && -r.fwhm <= ys && ys <= njb) {
        outln(std::string(head) + fmt::I(k, 5) + " at" + fmt::F(xs, 8, 2) + fmt::F(ys, 8, 2) + "  mag:" +
              fmt::F(t.smag[e], 7, 2));
        block([&] {
            addstar(arrays().psf, xs, ys, t.flux[e], nsp, cell, xovarm.inoise, r.gain, x, kSimSide, kSimSide, r.ni, r.nj);
        });
    } else {
        outln(textnum(out_head, k) + " out of bound, not computed..");
        // Objects marked out keep their table row but add no light to the picture.
        t.ic[e] = kSimOut;
    }
}

// Frame 1 takes the rounded work picture at the picture size.
void to_frame1(const SimRun& r, std::span<const float> x, const Pics& p) {
    // The frame is marked as made and sized before makeframe copies the work picture into it.
    frame_made(1);
    pic.nii(1) = r.ni;
    pic.njj(1) = r.nj;
    block([&] { makeframe(p.frame(1), x, p.nu, p.nv, kSimSide, kSimSide, r.ni, r.nj); });
}

// The field before the cluster members: frame 1 written as a FITS file and,
// with isavebk 1, the work picture as a .tbk file.
void save_background(SimRun& r, std::span<float> x, const Pics& p) {
    // Called while galaxies are being placed, right after the last field object, so frame 1 then
    // holds only the field.
    SimMemory& m = simmemory();
    outln("     Writing background frame to disk...");
    picc.ncomc(1) = fmt::A(" Background frame for" + std::string(trimr(r.simname)), kComcLen);
    to_frame1(r, x, p);
    int ir = 0;
    wdkfits(1, trimr(m.bkfits), 2, p, ir);
    // The work picture is written with flag 0; make_picture reads a sky back with flag 1.
    if (xovarm.isavebk == 1) iobackgr(m.svbk, r.ni, r.nj, x, kSimSide, kSimSide, 0);
}

// Galaxies through their templates, convolved with the seeing.
void place_galaxies(SimRun& r, int nsp0, float cell0, std::span<float> x, const Pics& p) {
    SimTable& t = *r.t;
    SimArrays& a = arrays();
    const int nob = t.nob();
    // With modg 0 each galaxy is a point source drawn with a PSF of the galaxy beta. This replaces
    // the star PSF, which is harmless because the stars are already drawn.
    if (r.modg == 0) {
        block([&] { startem1(r.seeing, r.betag, a.psf, kStarHalf); });
        for (int k = t.nstar + 1; k <= nob; ++k) {
            t.bd[el(k)] = 0.0f;
            place_star(r, k, " galaxy #", "  Glxy # ", nsp0, cell0, x);
        }
        return;
    }
    outln("   ... making galaxy templates ...");
    // Kernel sides are odd, for example nsp0 = 20 gives 21 and a fine kernel of 43, capped at
    // kGridSide.
    const int nk = nsp0 % 2 == 0 ? nsp0 + 1 : nsp0;
    const int nkf = std::min(2 * nk + 1, kGridSide);
    float scl = 0.0f;
    block([&] {
        // Both kernels are the star PSF, one resampled at the star cell and one at half that cell
        // for the fine grid.
        arrgal(a.psf, 0.0f, 0.0f, 0.0f, 1.0f, nk, cell0, a.rkern);
        arrgal(a.psf, 0.0f, 0.0f, 0.0f, 1.0f, nkf, cell0 / 2.0f, a.frkern);
        // scl is the scale the template returns. In the default branch disk and bulge parts are
        // built; modg 1 mixes them once here, while modg 2 mixes them again for each galaxy.
        switch (r.modg) {
            case 3: scl = disktem(a.tmpl, kGalHalf); break;
            case 4: scl = bulgetem(a.tmpl, kGalHalf); break;
            case 5: scl = galtem1(a.tmpl, kGalHalf); break;
            default:
                scl = disktem(a.tmpla, kGalHalf);
                bulgetem(a.tmplb, kGalHalf);
                if (r.modg == 1) mixtemp(a.tmpl, a.tmpla, a.tmplb, kGalHalf, r.keepgal ? r.bbdt : xovarm.bbd);
                break;
        }
    });
    // Smallest array sides: four FWHM on the pixel grid and eight on the half-pixel grid, for
    // example 13 and 27 at fwhm = 3.4.
    const int n4fwhm = static_cast<int>(4.0f * r.fwhm), n4fwhmf = static_cast<int>(8.0f * r.fwhm);
    outln(textnum("   Minimum galaxy size: ", n4fwhm));
    float rnorm = 0.0f, rnormf = 0.0f;  // each kernel is checked at its first use
    for (int k = t.nstar + 1; k <= nob; ++k) {
        const std::size_t e = el(k);
        const float xs = t.xs[e], ys = t.ys[e];
        // The cell fits the template to the galaxy's size, at least 1: scl = 2, scale 0.5 and 0.5
        // arcsec give cell 2 and nsp = 151 / 2 + 1 = 76.
        const float cell = std::max(scl * r.scale / t.arcsec[e], 1.0f);
        int nsp = std::min(static_cast<int>(151.0f / cell) + 1, kGridSide);
        // The bound margin is half the array side, but never more than 12 pixels.
        const float nh = static_cast<float>(std::min(nsp / 2, 12));
        if (xs < -nh || xs > static_cast<float>(r.ni) + nh || ys < -nh || ys > static_cast<float>(r.nj) + nh) {
            outln(textnum("  Galaxy# ", k) + " out of bound, not computed..");
            t.ic[e] = kSimOut;
        } else {
            if (r.modg == 2) block([&] { mixtemp(a.tmpl, a.tmpla, a.tmplb, kGalHalf, t.bd[e]); });
            outln(" Galaxy #" + fmt::I(k, 5) + " at" + fmt::F(xs, 8, 2) + fmt::F(ys, 8, 2) + "  mag:" +
                  fmt::F(t.smag[e], 7, 2));
            outln("  ro\":" + fmt::F(t.arcsec[e], 6, 2) + "  cell size:" + fmt::F(cell, 6, 2) + fmt::I(nsp, 4) +
                  fmt::X(13) + fmt::F(t.rota[e], 7, 2) + fmt::X(2) + fmt::F(t.abrat[e], 6, 2) + fmt::X(3) + "z" +
                  fmt::F(t.z[e], 7, 4) + "  b/d" + fmt::F(t.bd[e], 5, 2));
            // Galaxies small enough for nfgrid are drawn on the half-pixel grid.
            if (nsp <= xovarm.nfgrid) {
                // On the half-pixel grid, binned back 2 x 2 after the seeing.
                if (nsp % 2 == 0) ++nsp;
                int nspf = std::min(2 * nsp + 1, kGridSide);
                outln(textnum("   ...Fine grid used:", nspf));
                // The offset from the nearest pixel picks the binning phase. At x = 10.3, dx =
                // 0.3, ibeg = 0 and fx = 1.10001; at x = 10.7, dx = -0.3, ibeg = 1 and fx =
                // -1.09999.
                const float dx = xs - static_cast<float>(nint(xs)), dy = ys - static_cast<float>(nint(ys));
                const int ibeg = dx >= -0.00001f ? 0 : 1, jbeg = dy >= -0.00001f ? 0 : 1;
                const float fx = ibeg == 0 ? 2.0f * dx + 0.50001f : 2.0f * dx - 0.49999f;
                const float fy = jbeg == 0 ? 2.0f * dy + 0.50001f : 2.0f * dy - 0.49999f;
                block([&] {
                    arrgal(a.tmpl, fx, fy, t.rota[e], t.abrat[e], nspf, cell / 2.0f, a.gala);
                    if (nspf < n4fwhmf) expandgal(nspf, n4fwhmf, a.gala, 2);
                    // nsp becomes the side after 2 x 2 binning, which addgal then uses.
                    nsp = nspf / 2;
                    convarr(a.gala, nspf, a.frkern, nkf, a.resgal, rnormf);
                    shrtemp(a.resgal, nsp, ibeg, jbeg);
                });
            } else {
                block([&] {
                    arrgal(a.tmpl, xs, ys, t.rota[e], t.abrat[e], nsp, cell, a.gala);
                    if (nsp < n4fwhm) expandgal(nsp, n4fwhm, a.gala, 1);
                    convarr(a.gala, nsp, a.rkern, nk, a.resgal, rnorm);
                });
            }
            block([&] { addgal(a.resgal, nsp, t.flux[e], xs, ys, x, kSimSide, kSimSide, r.ni, r.nj); });
        }
        // The background is saved once, after the last field object and before any cluster member
        // is drawn.
        if (k == r.nobbk) {
            if (r.savebg) save_background(r, x, p);
            outln("   .... Making cluster member galaxies ---");
        }
    }
}

// Sky, stars, galaxies and cosmic rays in the work picture, then frame 1.
// False when the picture could not be made.
bool make_picture(SimRun& r, const Pics& p) {
    SimTable& t = *r.t;
    SimMemory& m = simmemory();
    // The picture is built in its own buffer of kSimSide squared; an empty span means it could not
    // be had.
    const std::span<float> x = workbuf<float>(WorkSlot::result, static_cast<std::size_t>(kSimSide) * kSimSide);
    if (x.empty()) {
        outln("  *** no memory for the simulation picture ***");
        return false;
    }
    Clock::time_point t0 = Clock::now();
    outln("   .....making sky");
    // With ireadbk 1 the sky comes from the rdbk file instead of being generated.
    if (xovarm.ireadbk == 1) {
        // Without the file the work picture would hold no sky.
        bool read = false;
        block([&] { read = iobackgr(m.rdbk, r.ni, r.nj, x, kSimSide, kSimSide, 1); });
        if (!read) return false;
    } else {
        block([&] { skygen(r.skyadu, r.skynoise, r.ni, r.nj, x, kSimSide, kSimSide); });
    }
    // Frame 1 no longer comes from a file, so its file name is blanked.
    picc.fitsname(1) = blanks(kFitsnameLen);
    times.sky = ms_since(t0);
    t0 = Clock::now();

    outln("   .....making star template");
    SimArrays& a = arrays();
    block([&] {
        if (r.ellip)
            startem2(r.seeing, r.betas, r.seeab, r.seerot, a.psf, kStarHalf);
        else
            startem1(r.seeing, r.betas, a.psf, kStarHalf);
    });
    // Star cell and array side, for example scale 0.5 and seeing 1.0 give cell 7.14 and nsp = 20.
    const float cell = r.scale / (0.07f * r.seeing);
    int nsp = static_cast<int>(141.0f / cell + 1.0f);
    if (nsp > kGridSide) {
        outln("  ++++ Warning: Oversampling by too much +++");
        nsp = kGridSide;
    }
    outln("   ...cell size for stars:" + fmt::F(cell, 7, 2) + "  star array size:" + fmt::I(nsp, 3));

    for (int k = 1; k <= t.nstar; ++k) place_star(r, k, " Star #", "  Star # ", nsp, cell, x);
    // The quasar is not in the table and is drawn with the star PSF at the same cell.
    if (r.qso.on) {
        outln("  QUASAR   at" + fmt::F(r.qso.x, 8, 2) + fmt::F(r.qso.y, 8, 2) + "  mag:" + fmt::F(r.qso.mag, 7, 2));
        block([&] {
            addstar(a.psf, r.qso.x, r.qso.y, simflux(r.qso.mag, r.a0t), nsp, cell, xovarm.inoise, r.gain, x, kSimSide,
                    kSimSide, r.ni, r.nj);
        });
    }
    times.stars = ms_since(t0);
    t0 = Clock::now();
    // Galaxies must follow the stars: place_galaxies builds its kernels from the star PSF and gets
    // the star cell and size.
    if (t.ngal > 0) place_galaxies(r, nsp, cell, x, p);
    times.galaxies = ms_since(t0);
    t0 = Clock::now();

    if (xovarm.ncosray > 0) {
        // The ray count scales with exposure: ncosray 30 and time 120 give 60, capped at the table
        // limit.
        const int n = std::min(nint(static_cast<float>(xovarm.ncosray) * r.time / 60.0f), kSimMaxObj);
        // The vectors hold at least one element even when n is 0.
        std::vector<float> xcr(static_cast<std::size_t>(std::max(n, 1))), ycr(xcr.size()), amp(xcr.size());
        block([&] {
            genpos(n, xcr, ycr, r.ni, r.nj);
            genamp(n, 400.0f, 40000.0f, amp);
            addcosray(n, xcr, ycr, amp, x, kSimSide, kSimSide, r.ni, r.nj);
        });
    }
    times.rays = ms_since(t0);
    t0 = Clock::now();

    to_frame1(r, x, p);
    pic.nfl(6, 1) = 1;
    fitspar.ccdgn(1) = r.gain;
    fitspar.exptime(1) = r.time;
    fitspar.readnoise(1) = r.rn;
    fitspar.pixscale(1) = r.scale;
    // Only the first 20 characters of the date string are kept.
    fitspar.obsdate(1) = datestr().substr(0, 20);
    times.frame = ms_since(t0);
    return true;
}

// Collects the run values that save_sim writes as the list header; cluster is set for modes 3 to
// 5.
SimHeader header_of(const SimRun& r) {
    SimHeader h;
    h.date = datestr();
    h.ni = r.ni;
    h.nj = r.nj;
    h.gain = r.gain;
    h.rnoise = r.rn;
    h.qe = r.qe;
    h.seeing = r.seeing;
    h.scale = r.scale;
    h.a0 = r.a0;
    h.time = r.time;
    h.sigmag = r.sigmag;
    h.tsize = r.tsize;
    h.zmct = xovarm.zmct;
    h.modgal = r.modg;
    h.aps = r.aps;
    h.c0s = r.c0s;
    h.apg = r.apg;
    h.c0g = r.c0g;
    h.cluster = r.mode >= 3;
    h.zcl = r.zcl;
    h.betas = r.betas;
    h.betag = r.betag;
    h.skyadu = r.skyadu;
    h.skynoise = r.skynoise;
    h.trans = r.trans;
    h.width = r.width;
    return h;
}

}  // namespace

const SimTimes& simtimes() { return times; }

// Returns true on every path; a command that ends early simply returns without a picture or list.
// The sign of ips chooses whether a picture is drawn, and its size chooses the mode.
bool gendri(int nfr, int ips, const Pics& p) {
    const Clock::time_point start = Clock::now();
    times = SimTimes{};
    SimRun r;
    r.mode = std::abs(ips);
    r.picture = ips > 0;
    // Modes outside 1 to 5 do nothing.
    if (r.mode < 1 || r.mode > 5) return true;
    r.limi = std::min(kSimSide, p.nu);
    r.limj = std::min(kSimSide, p.nv);

    if (r.picture) {
        if (p.nu > kSimSide || p.nv > kSimSide)
            outln(textnum("  *** max size must be <=", kSimSide) + " for simulation **");
        // The work picture has its own memory: only frame 1 is replaced.
        outln("  ++++ Warning: data simulation will overwrite frame 1 ++++");
        outln("   Final result to be stored in 1");
        outln();
        rbell(1);
        if (p.kf < kFramesNeeded) {
            outln(" ** MAX SIZE TOO LARGE FOR DATA SIMULATION **");
            outln("    ... total # of frame must be >=5+1 ...");
            return true;
        }
        if (xovarm.inoise < 0 || xovarm.inoise > 2) {
            outln("  *** INOISE must be 0, 1 or 2 for data simulation ***");
            return true;
        }
    }
    // The default size: the named frame's, else frame 1's.
    const int f = nfr >= 1 && nfr < p.kf && nfr <= kMaxFrames ? nfr : 1;
    r.ni = pic.nii(f);
    r.nj = pic.njj(f);
    r.modg = xovarm.modgal;
    r.bbdt = xovarm.bbd;

    // Each prompt step returns false when the user ends input, which ends the command.
    if (!sim_telescope(r) || !sim_filter(r) || !sim_bkfiles(r)) return true;
    if ((r.mode == 1 || r.mode == 5) && !sim_source(r, p.nu, p.nv)) return true;
    if (!r.fromfile && !sim_sizescale(r, p.nu, p.nv)) return true;
    if (!sim_seeing(r) || !sim_exposure(r) || !sim_listname(r) || !sim_countlaws(r)) return true;

    SimTable& t = *r.t;
    const Clock::time_point t0 = Clock::now();
    // Modes 2 and 4 draw field objects from the count laws, and modes 1 and 5 read them from the
    // terminal unless a file supplied them.
    if (r.mode == 2 || r.mode == 4) {
        if (!count_objects(r)) return true;
    } else if ((r.mode == 1 || r.mode == 5) && !r.fromfile) {
        if (!typed_objects(r)) return true;
    }
    // Stars get zero shape values and the star class, every other field row gets the galaxy class,
    // and all rows get a flux from their magnitude.
    for (int k = 1; k <= t.nob(); ++k) {
        const std::size_t e = el(k);
        if (k <= t.nstar) {
            t.arcsec[e] = 0.0f;
            t.rota[e] = 0.0f;
            t.abrat[e] = 0.0f;
            t.bd[e] = 0.0f;
            t.ic[e] = kSimStar;
        } else {
            t.ic[e] = kSimGalaxy;
        }
        t.flux[e] = simflux(t.smag[e], r.a0t);
    }
    if (!galaxy_values(r) || !cluster(r)) return true;
    times.objects = ms_since(t0);
    // The list is offered when no picture is drawn, or in cluster modes.
    if ((!r.picture || r.mode >= 3) && !show_list(r)) return true;

    if (xovarm.ipreview == 1) {
        outln("   ... PGplot preview of simulation field:");
        plotmap(t.nob(), t.xs, t.ys, t.smag, t.ic, static_cast<float>(r.ni), static_cast<float>(r.nj), 1, "view");
        std::string a;
        if (askstr("   Do you want to continue? (y=dflt/n): ", 1, a) != kReadDone) return true;
        // Only an answer starting with 'n' stops; an empty answer goes on.
        if (!a.empty() && a.front() == 'n') return true;
    }

    if (r.picture) {
        // A file that could not be read leaves no picture size.
        if (r.ni < 1 || r.nj < 1 || r.ni > r.limi || r.nj > r.limj) return true;
        if (!make_picture(r, p)) return true;
    }
    const Clock::time_point t1 = Clock::now();
    // The list is saved under its name unless the name is "n".
    if (trimr(r.simname) != "n") save_sim(r.simname, header_of(r), t, r.qso);
    times.list = ms_since(t1);
    times.total = ms_since(start);
    return true;
}

}  // namespace xov
