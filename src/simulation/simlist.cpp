/*
 * Writes and reads the simulation's .sim list file. sim_header and sim_objline build the header
 * and object lines in fixed columns, write_sim joins them over the object table in order of
 * increasing ys, and save_sim opens the named file and hands it to write_sim. The read_sim*
 * functions pull single fields back out of those same columns, so changing a field width in the
 * writer means moving the readers' column ranges with it.
 */
#include "simulation/simlist.h"

#include <cmath>
#include <cstddef>
#include <fstream>

#include "common/console.h"
#include "common/outfiles.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"
#include "numeric/numlib.h"

namespace xov {

namespace {

// The fifth header line; readers recognise it by its leading "#".
constexpr const char* kHeading =
    "#   N         X       Y          cts       mag      cl    rad     rot   A/B     z    B/D";

// Object numbers start at 1, vector elements at 0.
std::size_t el(int k) { return static_cast<std::size_t>(k - 1); }

}  // namespace

// Every column is sized for kSimMaxObj objects up front, so entries up to that limit can be
// written by index without growing.
SimTable::SimTable()
    : xs(kSimMaxObj), ys(kSimMaxObj), smag(kSimMaxObj), flux(kSimMaxObj), ic(kSimMaxObj), arcsec(kSimMaxObj),
      rota(kSimMaxObj), abrat(kSimMaxObj), z(kSimMaxObj), bd(kSimMaxObj) {}

// Example: smag = a0t gives 1 count, and smag = a0t - 5 gives 100 counts.
float simflux(float smag, float a0t) { return std::pow(10.0f, -0.4f * (smag - a0t)); }

std::vector<std::string> sim_header(const SimHeader& h) {
    std::vector<std::string> l(5);
    l[0] = " Simulation made: " + fmt::A(h.date, 24) + " Size:" + fmt::I(h.ni, 5) + fmt::I(h.nj, 5) + "  gain:" +
           fmt::F(h.gain, 6, 1) + "  Readnoise:" + fmt::F(h.rnoise, 6, 1) + "e-" + " QE:" + fmt::F(h.qe, 5, 2);
    l[1] = "  FWHM:" + fmt::F(h.seeing, 5, 2) + "\"" + "  scale:" + fmt::F(h.scale, 7, 4) + "\"" + "/pix  zero pt:" +
           fmt::F(h.a0, 7, 3) + " Int time:" + fmt::F(h.time, 8, 1) + " 1 sig mag:" + fmt::F(h.sigmag, 7, 3) + " Apert" +
           fmt::F(h.tsize, 5, 2) + "m" + " 0 mag ct " + fmt::G(h.zmct, 8, 2);
    l[2] = "  Glxy Mod: " + fmt::I(h.modgal, 1) + "  Ct models: stars: alp=" + fmt::F(h.aps, 6, 3) + " C0=" +
           fmt::F(h.c0s, 7, 3) + "  glxy: alp=" + fmt::F(h.apg, 6, 3) + " C0=" + fmt::F(h.c0g, 7, 3);
    if (h.cluster) l[2] += "  Cluster z:" + fmt::F(h.zcl, 7, 4);
    l[3] = "  Shape parameters: s:" + fmt::F(h.betas, 5, 2) + "  g:" + fmt::F(h.betag, 5, 2) + "   sky ADU:" +
           fmt::F(h.skyadu, 9, 3) + " noise:" + fmt::F(h.skynoise, 7, 3) + "  Filter:" + fmt::F(h.trans, 5, 2) +
           " width:" + fmt::F(h.width, 6, 0);
    l[4] = kHeading;
    return l;
}

std::string sim_objline(int n, float x, float y, float counts, float mag, int cls, float arcsec, float rot, float ab,
                        float z, float bd) {
    // The widths add up to the documented columns: the blank and I6 fill 1-7, three blanks, X
    // 11-18, Y 19-26, a blank, counts 28-39, two blanks, magnitude 42-48, five blanks, class 54,
    // two blanks, then scale length 57-63, rotation 64-70, axis ratio 71-76, a blank, redshift
    // 78-84 and bulge fraction 85-89.
    return " " + fmt::I(n, 6) + fmt::X(3) + fmt::F(x, 8, 2) + fmt::F(y, 8, 2) + fmt::X(1) + fmt::F(counts, 12, 1) +
           fmt::X(2) + fmt::F(mag, 7, 3) + fmt::X(5) + fmt::I(cls, 1) + fmt::X(2) + fmt::F(arcsec, 7, 4) +
           fmt::F(rot, 7, 2) + fmt::F(ab, 6, 3) + fmt::X(1) + fmt::F(z, 7, 5) + fmt::F(bd, 5, 2);
}

void write_sim(std::ostream& out, const SimHeader& h, const SimTable& t, const SimQuasar& q) {
    for (const std::string& l : sim_header(h)) out << l << '\n';
    const int nob = t.nob();
    // All entries default to 1, so with a single object indexx is not called and index[0] names
    // that object directly.
    std::vector<int> index(static_cast<std::size_t>(nob > 0 ? nob : 1), 1);
    // index[k-1] becomes the number of the object with the k-th smallest ys.
    if (nob > 1) indexx(nob, t.ys, index);
    int n = 0;
    for (int k = 1; k <= nob; ++k) {
        const std::size_t e = el(index[el(k)]);
        // Unplaced objects are skipped, and n advances only for lines written, so the numbers stay
        // consecutive.
        if (t.ic[e] == kSimOut) continue;
        out << sim_objline(++n, t.xs[e], t.ys[e], t.flux[e], t.smag[e], t.ic[e], t.arcsec[e], t.rota[e], t.abrat[e],
                           t.z[e], t.bd[e])
            << '\n';
    }
    if (q.on) {
        // The exposure shifts the zero point: 300 s adds 2.5 log10 300 ≈ 6.19 magnitudes, so a0t
        // is the magnitude that gives one count in the whole exposure.
        const float a0t = h.a0 + 2.5f * std::log10(h.time);
        out << sim_objline(nob + 1, q.x, q.y, simflux(q.mag, a0t), q.mag, kSimStar, 0.0f, 0.0f, 0.0f, h.zcl, 0.0f)
            << '\n';
    }
}

bool save_sim(std::string_view name, const SimHeader& h, const SimTable& t, const SimQuasar& q) {
    const std::string_view nm = trimr(name);
    // After trailing blanks are trimmed, "n" means no list file: nothing is written, and that
    // counts as success.
    if (nm == "n") return true;
    OutFile file;
    if (opennew(file, kOpennewMoveAside, static_cast<int>(nm.size()), nm) != 0) return false;
    write_sim(file, h, t, q);
    // A failed close counts as a failed write, so the saved message follows only a complete file.
    if (!file.close()) return false;
    outln("   .... .sim file saved.");
    return true;
}

bool read_simobj(std::string_view line, SimObjLine& o, bool all) {
    // Fields are read in order, and the first one that does not hold a number ends the read with
    // false.
    if (!column_real(line, 11, 18, o.x) || !column_real(line, 19, 26, o.y) || !column_real(line, 28, 39, o.counts) ||
        !column_real(line, 42, 48, o.mag))
        return false;
    if (!all) return true;
    return column_int(line, 54, 54, o.cls) && column_real(line, 57, 63, o.arcsec) && column_real(line, 64, 70, o.rot) &&
           column_real(line, 71, 77, o.ab) && column_real(line, 78, 84, o.z) && column_real(line, 85, 89, o.bd);
}

// The size written in columns 49-58 is read from columns 50-54 and 55-59,
// blanks ignored: the same values for sizes below 10,000.
bool read_simsize(std::string_view line, int& ni, int& nj) {
    return column_int(line, 50, 54, ni) && column_int(line, 55, 59, nj);
}

bool read_simscale(std::string_view line, float& scale) { return column_real(line, 22, 28, scale); }

// Columns 12-13 take the one-digit model at column 13 together with the blank before it.
bool read_simmodel(std::string_view line, int& modg) { return column_int(line, 12, 13, modg); }

}  // namespace xov
