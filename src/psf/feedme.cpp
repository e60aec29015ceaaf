// The fitter's control file of one object.
#include "psf/feedme.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

#include "common/console.h"
#include "common/galfitparm.h"
#include "common/header.h"
#include "common/outfiles.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"

namespace xov {

namespace {

using fmt::A;
using fmt::F;
using fmt::I;

// Component type names are compared after both are blank-padded to this width, so trailing blanks
// in the setting do not matter.
constexpr int kTypeLen = 20;   // gftype texts
constexpr int kNameCol = 20;   // least width of the file names in the A) to F) rows
// The exponent row with its value at 0 and its fit flag 0, so the fitter holds it fixed; devauc
// and expdisk components write it.
constexpr const char* kFixed5 = " 5) 0.000        0     #     ----- ";
constexpr const char* kZTail = "#  Output option (0 = residual, 1 = Don't subtract";

// A file name of the A) to F) rows: blank-padded to its column width, a
// longer name written whole (the fitter must find exactly the files
// written).
std::string name_col(std::string_view name) {
    // Trailing blanks are dropped before padding, so an 8-character name fills 20 columns and a
    // 25-character name takes 25.
    const std::string_view s = trimr(name);
    return A(s, std::max(kNameCol, static_cast<int>(s.size())));
}

bool is_type(std::string_view t, std::string_view name) { return padto(t, kTypeLen) == padto(name, kTypeLen); }

// Convolution area: the explicit size when both are positive, else the
// fraction confrac of the stamp, not below the PSF side; never beyond the
// stamp.
int conv_side(int explicit_side, bool use_explicit, int n) {
    // Worked case: n = 101, confrac 0.5 and nupsf 33 give nint(50.5) = 51, then max(33, 51) = 51
    // and min(101, 51) = 51.
    const galfitsetparm_t& gp = galfitsetparm;
    // The explicit side is still cut down to the stamp side n.
    if (use_explicit) return std::min(explicit_side, n);
    return std::min(n, std::max(gp.nupsf, nint(static_cast<double>(static_cast<float>(n) * gp.confrac))));
}

std::string z_row(int igfout) { return " Z) " + I(igfout, 2) + blanks(17) + kZTail; }
std::string num_row(int k) { return "# Object number: " + I(k, 2); }
std::string pos_row(float x, float y) { return " 1) " + F(x, 7, 2) + F(y, 8, 2) + " 1 1 #   position x, y"; }
std::string mag_row(float m) { return " 3) " + F(m, 7, 3) + "      1     #  total magnitude"; }
std::string re_row(float r) { return " 4) " + F(r, 7, 3) + "      1     #      R_e"; }
std::string exp_row(float n) { return " 5) " + F(n, 7, 3) + "      1     #  exponent (de Vaucouleurs = 4)"; }
std::string ab_row(float ab) { return " 8) " + F(ab, 7, 3) + "      1     #  axis ratio (b/a)"; }
std::string pa_row(float pa) { return " 9) " + F(pa, 7, 2) + "      1     #  position angle (PA) "; }

}  // namespace

void gfinit() {}

bool mkfeedme(int numxov, std::string& feedmename, std::string_view gfitname, std::string_view psfname,
              std::string_view maskname, int igals, int jgals, float gfx, float gfy, const PhmLoaded& objs,
              std::span<const int> nng) {
    const galfitsetparm_t& gp = galfitsetparm;
    const galfitinit_t& gi = galfitinit;
    const std::string gname(trimr(gfitname));
    // Drops the last five characters of the trimmed name, so "obj_12.fits" becomes
    // "obj_12.gfitin"; a name of five characters or fewer gives ".gfitin" alone.
    feedmename = gname.substr(0, gname.size() > 5 ? gname.size() - 5 : 0) + ".gfitin";

    // Every array is indexed by object number below, so the shortest array bounds the valid
    // numbers.
    const std::size_t held = std::min({objs.rmag.size(), objs.rad.size(), objs.icl.size(), objs.ri.size(),
                                       objs.rj.size(), objs.sky.size()});
    const auto valid = [&](int n) { return n >= 1 && n <= objs.nob && static_cast<std::size_t>(n) <= held; };
    // The object and all its neighbours are checked before the file is opened, so a bad number
    // leaves no partial control file.
    if (!valid(numxov) || !std::all_of(nng.begin(), nng.end(), valid)) {
        outln(ff(" *** object number outside the photometry file, no control file for xov#", numxov));
        return false;
    }
    const auto at = [](int n) { return static_cast<std::size_t>(n - 1); };

    if (gp.igfitsave == 1) outln(" making galfit feedme file for xov# " + fmt::ffint(numxov));
    OutFile f;
    // On failure feedmename is already set, and false is returned without writing.
    if (opennew(f, kOpennewDelete, static_cast<int>(feedmename.size()), feedmename) != 0) return false;

    // Both sides must be positive for the explicit size; otherwise both sides come from confrac.
    const bool explicit_area = gp.igsi > 0 && gp.jgsj > 0;
    const int igsit = conv_side(gp.igsi, explicit_area, igals);
    const int jgsjt = conv_side(gp.jgsj, explicit_area, jgals);
    outln(ff(" conv xyi area size, psf kernel ", igsit, jgsjt, gp.nupsf));

    // With igfitsave 1 each object gets its own output image; otherwise every fit writes to the
    // same gal_out.fits.
    const std::string outname = gp.igfitsave == 1 ? "gal_out" + fmt::ffint(numxov) + ".fits" : "gal_out.fits";
    const float scale = fitspar.pixscale(1);
    const auto row = [&](const std::string& s) { f << s << '\n'; };
    row("# IMAGE PARMATERS");
    row("A) " + name_col(gname) + " # Input Data Image (FITS file)");
    row("B) " + name_col(outname) + " # Output Data Image (FITS file)");
    row("C) none" + blanks(17) + "# Noise image name (made from data if blank or \"none\")");
    row("D) " + name_col(psfname) + " # Input PSF image for convolution (FITS file)");
    row("E) 1" + blanks(19) + "# PSF oversampling factor relative to data");
    if (gp.nmaskfr == 0)
        row("F) none" + blanks(17) + "# Bad pixel mask (FITS image or ASCII coord list)");
    else
        row("F) " + name_col(maskname) + " # Bad pixel mask (FITS image or ASCII coord list)");
    row("G) none" + blanks(17) + "# File with parameter constraints (ASCII file)");
    // The fitting region is always the whole stamp.
    row("H) " + I(1, 5) + I(igals, 5) + I(1, 5) + I(jgals, 5) + " # Image region to fit (xmin xmax ymin ymax)");
    row("I) " + I(igsit, 5) + I(jgsjt, 5) + blanks(10) + " # Size of the convolution area (x y)");
    row("J) " + F(gi.gzpt, 7, 3) + blanks(13) + " # Magnitude photometric zeropoint");
    row("K) " + F(scale, 8, 5) + F(scale, 8, 5) + blanks(4) + " # Plate scale (dx dy)");
    row("O)   regular" + blanks(12) + "# Display type (regular, curses, both)");
    row("P) " + I(0, 1) + blanks(19) + " # Create output only?(1=yes;0=optimize)");
    row("S) 0" + blanks(20) + "# Modify/create objects interactively?");
    row("# INITIAL FITTING PARAMETERS");
    row("#");
    row("#  object type allowed functions: psf, sersic, nuker,");
    row("#                       expdisk, devauc, moffat, gaussian.");
    row("# Objtype:      Fit?         Parameters ");

    // The object's own components share its light equally.
    const std::size_t n = at(numxov);
    const float rad = objs.rad[n];
    // No more than kMaxGfComponents components are written, however large ngftype is.
    for (int k = 1; k <= std::min(gp.ngftype, kMaxGfComponents); ++k) {
        const std::string& t = gp.gftype(k);
        const bool sersic = is_type(t, "sersic"), devauc = is_type(t, "devauc"), expdisk = is_type(t, "expdisk");
        const bool nuker = is_type(t, "nuker"), psf = is_type(t, "psf");
        // The light is split equally over ngftype components, each 2.5 log10(ngftype) fainter;
        // with 2 components 0.753 mag is added.
        const float dm = 2.5f * std::log10(static_cast<float>(gp.ngftype));
        // A gfrad0 above 0.9 is taken as a fixed start radius; otherwise gfradf scales the
        // object's radius, e.g. gfradf 1.2 and rad 5 give 6.
        const float r0 = gi.gfrad0 > 0.9f ? gi.gfrad0 : gi.gfradf * rad;
        row(num_row(k));
        row(" 0) " + padto(t, 19) + "#    Object type");
        row(pos_row(gfx, gfy));
        row(mag_row(objs.rmag[n] + dm + gi.gzpt));
        if (sersic || devauc) row(re_row(r0));
        if (sersic) row(exp_row(gi.sersicexp0));
        if (devauc) row(kFixed5);
        if (expdisk) {
            // The disc scale length starts 1.5 times larger than the R_e of the other profiles.
            const float rs = gi.gfrad0 > 0.9f ? gi.gfrad0 : 1.5f * gi.gfradf * rad;
            row(" 4) " + F(rs, 7, 3) + "      1     #      Rs ");
            row(kFixed5);
        }
        // Rows 6 and 7 are written at 0 with their fit flags 0.
        if (sersic || devauc || expdisk) {
            row(" 6) 0.000        0     #     ----- ");
            row(" 7) 0.000        0     #     ----- ");
        }
        if (nuker) {
            row(" 4)     1     # Rb ");
            row(" 5)     1     # alpha ");
            row(" 6)     1     # beta ");
            row(" 7)     1     # gamma ");
        }
        // A psf component has no shape, so it gets no axis ratio, angle or boxiness rows.
        if (!psf) {
            row(ab_row(gi.gfbarat0));
            row(pa_row(gi.gfpa0));
            row("10) 0.000        0     #  diskiness(-)/boxiness(+)");
        }
        row(z_row(gp.igfout));
        row("");
    }

    // Neighbours as components of their own, numbered on.
    int num = gp.ngftype;
    // Only with maskopt 2 are neighbours fitted alongside the object; otherwise nng is checked but
    // not written.
    if (gp.maskopt == 2) {
        for (std::size_t idx = 0; idx < nng.size(); ++idx) {
            const std::size_t c = at(nng[idx]);
            // Classes 1 and 2 get a Sersic profile; any other class is modelled as a point source.
            const bool galaxy = objs.icl[c] == 1 || objs.icl[c] == 2;
            outln(ff(static_cast<int>(idx) + 1, " icl ", objs.icl[c]));
            row(num_row(++num));
            row(std::string(" 0) ") + (galaxy ? " sersic            " : " psf               ") + "# Object type, neighbor");
            // The neighbour's offset in photometry coordinates is moved into stamp pixels: with
            // gfx 26, object ri 100 and neighbour ri 110, the neighbour's x is 26 - (100 - 110) =
            // 36.
            row(pos_row(gfx - (objs.ri[n] - objs.ri[c]), gfy - (objs.rj[n] - objs.rj[c])));
            // No dm is added, because each neighbour is a single component carrying all its light.
            row(mag_row(objs.rmag[c] + gi.gzpt));
            if (galaxy) {
                // The start radius is gfrad0 when above 0.9, else gfradf times the neighbour's
                // radius when that is positive, else |gfrad0|.
                const float r = gi.gfrad0 > 0.9f ? gi.gfrad0 : objs.rad[c] > 0.0f ? gi.gfradf * objs.rad[c] : std::fabs(gi.gfrad0);
                row(re_row(r));
                row(exp_row(gi.sersicexp0));
                row(" 6) 0.000        0     #     ----- ");
                row(" 7) 0.000        0     #     ----- ");
                row(ab_row(gi.gfbarat0));
                row(pa_row(gi.gfpa0));
            }
            row(z_row(gp.igfout));
        }
    }

    // The sky is numbered after the last object or neighbour component.
    row(num_row(num + 1));
    row(" 0)    sky" + blanks(10) + "#    Object type");
    row(" 1) " + F(objs.sky[n], 8, 2) + blanks(12) + "# sky background");
    row(" Z) 0" + blanks(18) + "#  Output option (0 = residual, 1 = Don't subtract)");
    // The result of closing decides the return, so a write error that shows only at close still
    // gives false.
    return f.close();
}

}  // namespace xov
