/*
 * Places mask discs over the ghost images of bright stars. goffset evaluates a bilinear polynomial
 * in the star position, chosen by chip and ghost class; bstarmask and addbstarmask turn that
 * centre and a class radius into a disc in a mask frame through mask_disc. The coefficients, radii
 * and magnitude limits all live in the shared bsmaskdata record. initghost loads one set of
 * limits, while rdghostpoly reads the coefficients from starghost.poly.dat and loads another set;
 * both set ighostread, which addbstarmask requires. polywrt writes the coefficient tables back out
 * as text.
 */
#include "pipeline/ghostmask.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/frames.h"
#include "common/marks.h"
#include "common/outfiles.h"
#include "common/pipeparm.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"
#include "pipeline/maskfill.h"

namespace xov {

namespace {

using fmt::F;
using fmt::I;

const char* const kGhostFile = "starghost.poly.dat";
const char* const kPolyOut = "polyfortran.out";
const char* const kNotSet = "   *** Chip number or ghost offset data NOT set";

// Radii (classes 0 to 3) and limits (entries 1 to 3 of tiers 1 and 2).
struct GhostLimits {
    float rad[4];
    float tier1[3];
    float tier2[3];
};
// Limits loaded by initghost; kFileLimits replaces them only once rdghostpoly has read every
// record of the file.
constexpr GhostLimits kInitLimits = {{17, 70, 290, 1025}, {16.7f, 10.2f, 9.6f}, {11.7f, 9.1f, 8.1f}};
constexpr GhostLimits kFileLimits = {{17, 65, 285, 1030}, {16.5f, 10.0f, 9.4f}, {10.0f, 9.1f, 8.0f}};

// Radius of class g goes to bsmaskrad[g]; entry k of each tier goes to bspmag(k, tier), the limits
// bstarmask compares magnitudes against.
void load_limits(const GhostLimits& l) {
    for (int g = 0; g < 4; ++g) bsmaskdata.bsmaskrad[static_cast<std::size_t>(g)] = l.rad[g];
    for (int k = 1; k <= 3; ++k) {
        bsmaskdata.bspmag(k, 1) = l.tier1[k - 1];
        bsmaskdata.bspmag(k, 2) = l.tier2[k - 1];
    }
}

// The chip number of a chip text; 0 when it does not read.
int chip_of(std::string_view cext) {
    int c = 0;
    // A text that does not read gives 0, which ghost_chip refuses, so the caller prints the
    // not-set line.
    if (!read_int(trimr(cext), c)) c = 0;
    return c;
}

bool ghost_chip(int c) { return c >= 1 && c <= kGhostChips; }

}  // namespace

void goffset(float bstx, float bsty, int igh, int nchip, float& xgho, float& ygho) {
    const ghostpoly_t& px = bsmaskdata.ghostplx;
    const ghostpoly_t& py = bsmaskdata.ghostply;
    // Coefficients 1 to 4 multiply 1, y, x and x*y (coefficient 2 goes with y, not x): a star at
    // (100, 200) gives c1 + 200*c2 + 100*c3 + 20000*c4.
    xgho = px.coef(1, nchip, igh) + px.coef(2, nchip, igh) * bsty + px.coef(3, nchip, igh) * bstx +
           px.coef(4, nchip, igh) * bstx * bsty;
    ygho = py.coef(1, nchip, igh) + py.coef(2, nchip, igh) * bsty + py.coef(3, nchip, igh) * bstx +
           py.coef(4, nchip, igh) * bstx * bsty;
}

void initghost() {
    load_limits(kInitLimits);
    bsmaskdata.ighostread = 1;
    outln("  ++ Megacam ghost image data implemented");
}

void bstarmask(int nfm, int nfr, const Pics& p, std::string_view cext, int ipar, int ntier1, int ntier2) {
    // Checked before anything is cleared, so a bad frame number leaves the mask untouched.
    if (nfm < 1 || nfm > p.kf || nfr < 1 || nfr > p.kf) {
        outln(ff("  *** no such frame:", nfm < 1 || nfm > p.kf ? nfm : nfr));
        return;
    }
    const int nchip = chip_of(cext);
    outln(ff(" ++ Bright star masking for chip ", nchip));
    const int nii = pic.nii(nfr), njj = pic.njj(nfr);
    // With ipar 0 the mask frame takes nfr's size and is cleared even when the chip is then
    // refused; any other ipar adds discs to what is there.
    if (ipar == 0) {
        frame_made(nfm);
        pic.nii(nfm) = nii;
        pic.njj(nfm) = njj;
        pic.nfl(6, nfm) = 1;
        clear_area(p, nfm, nii, njj);
    }
    // The tables hold chips 1 to 36 only: other chips get no ghost discs.
    if (!ghost_chip(nchip)) {
        outln(kNotSet);
        return;
    }
    const int tiers[2] = {ntier1, ntier2};
    for (int k = 1; k <= bstarxy.nbstar; ++k) {
        const float x = bstarxy.bstx(k), y = bstarxy.bsty(k), m = bstarxy.bsmag(k);
        outln(" *" + I(k, 2) + " masking bright star, mag:" + F(m, 6, 2) + " @(USNO/Tycho)" + F(x, 7, 1) + F(y, 7, 1));
        // Stars well off the chip are judged against brighter limits.
        const float d = (x <= -200.0f || x >= static_cast<float>(nii) + 200.0f || y <= -200.0f ||
                         y >= static_cast<float>(njj) + 200.0f)
                            ? 0.5f
                            : 0.0f;
        // Each nonzero tier gives one disc per star, so two tiers give two discs.
        for (int slot = 1; slot <= 2; ++slot) {
            const int t = tiers[slot - 1];
            if (t == 0) continue;
            if (t < 1 || t > 2) {
                outln(ff("  *** no magnitude tier", t));
                continue;
            }
            // Class 3 is taken unless the star is fainter than a limit. With tier 1 of kInitLimits
            // on the chip, mag 9.8 is not above 10.2 but is above 9.6, so it is class 2 (radius
            // 290). At mag 10.5 it is class 1 with f = 1 + 2*(11.7-10.5)/2.5 = 1.96, so r =
            // 70*1.96 = 137.2. Off the chip, both limits drop by 0.5, so mag 9.8 already counts as
            // class 1.
            int g = 3;
            float f = 1.0f;
            if (m > bsmaskdata.bspmag(2, t) - d) {
                g = 1;
                f = m < 11.5f ? 1.0f + 2.0f * (11.7f - m) / 2.5f : 1.0f;
                outln(ff("  --- ghost 2 radius multiplier: ", f));
            } else if (m > bsmaskdata.bspmag(3, t) - d) {
                g = 2;
            }
            float xg = 0.0f, yg = 0.0f;
            goffset(x, y, g, nchip, xg, yg);
            const float r = bsmaskdata.bsmaskrad[static_cast<std::size_t>(g)] * f;
            // The disc centre is the ghost position rounded to the nearest pixel.
            const int i0 = nint(xg), j0 = nint(yg);
            outln(" Bright star @" + F(x, 6, 0) + F(y, 6, 0) + " mag:" + F(m, 6, 2) + " offset xy" + F(xg - x, 7, 2) +
                  F(yg - y, 7, 2) + " ghost center:" + I(i0, 6) + I(j0, 6) + " ghost# " + I(g, 1) + " rad" +
                  F(r, 5, 0));
            mask_disc(p, nfm, nii, njj, i0, j0, r, slot == 1 ? 1 : -1);
        }
    }
}

void addbstarmask(int nfr, int ic, int jc, const Pics& p) {
    // The chip comes from the chip statistics, not from an argument.
    const int c = imagestats.ich_id;
    // Chips above 36 have no ghost table: they are refused like a chip
    // that is not set.
    if (!ghost_chip(c) || bsmaskdata.ighostread <= 0 || nfr < 1 || nfr > p.kf) {
        outln(kNotSet);
        return;
    }
    float xg = 0.0f, yg = 0.0f;
    // Always ghost class 1 at the plain class-1 radius, with no magnitude multiplier.
    goffset(static_cast<float>(ic), static_cast<float>(jc), 1, c, xg, yg);
    const int i0 = nint(xg), j0 = nint(yg);
    const float r = bsmaskdata.bsmaskrad[1];
    outln("  -- Chip " + I(c, 2) + ": adding ghost#1 to TQS2 bright star@" + I(ic, 6) + I(jc, 6) + " ghost center:" +
          I(i0, 6) + I(j0, 6) + " radius" + F(r, 5, 0));
    // The disc goes into frame nfr itself, at that frame's own size, marked 1.
    mask_disc(p, nfr, pic.nii(nfr), pic.njj(nfr), i0, j0, r, 1);
}

// Every path returns true, so the command always counts as done; failures only print a line.
bool rdghostpoly() {
    std::ifstream in(kGhostFile);
    if (!in.is_open()) {
        outln("  *** starghost.poly.dat file does not exist read aborted ");
        return true;
    }
    // One record a line: a number that does not read, too few numbers on
    // a line or an early end of the file stop the reading.
    std::string line;
    // A one-number record must read as an integer; its value is checked, but it is overwritten
    // before any use, so it is never stored.
    auto record = [&](int n, std::vector<float>& v) {
        if (!std::getline(in, line)) return false;
        const std::vector<std::string> words = list_values(line);
        if (static_cast<int>(words.size()) < n) return false;
        v.assign(static_cast<std::size_t>(n), 0.0f);
        for (int k = 0; k < n; ++k) {
            if (n == 1) {
                int iv = 0;
                if (!read_int(words[static_cast<std::size_t>(k)], iv)) return false;
                v[0] = static_cast<float>(iv);
            } else if (!read_real(words[static_cast<std::size_t>(k)], v[static_cast<std::size_t>(k)])) {
                return false;
            }
        }
        return true;
    };
    std::vector<float> v;
    for (int g = 1; g <= kGhostClasses; ++g) {
        for (int c = 1; c <= kGhostChips; ++c) {
            bool ok = record(1, v);
            for (int r = 0; ok && r < 4; ++r) {
                ok = record(2, v);
                if (!ok) break;
                ghostpoly_t& t = r < 2 ? bsmaskdata.ghostplx : bsmaskdata.ghostply;
                const int k0 = (r % 2) * 2 + 1;
                t.coef(k0, c, g) = v[0];
                t.coef(k0 + 1, c, g) = v[1];
            }
            // Coefficients read before the error stay in the tables, while limits and ighostread
            // keep their previous values.
            if (!ok) {
                outln(ff(" *** read error/unexpected end ** @igh,ich ", g, c));
                return true;
            }
        }
    }
    in.close();
    load_limits(kFileLimits);
    bsmaskdata.ighostread = 1;
    // Prints two entries of the flat x table as a visible check of the read.
    outln(" -- ghost polynomial read successfully --" + fmt::G(bsmaskdata.ghostplx.a[0], 10, 3) +
          fmt::G(bsmaskdata.ghostplx.a[4], 10, 3));
    return true;
}

bool polywrt() {
    OutFile out;
    // When the file cannot be opened, nothing is written, yet the command still reports done.
    if (opennew(out, kOpennewMoveAside, 35, kPolyOut) != 0) return true;
    auto table = [&](const char* head, const ghostpoly_t& t) {
        out << head << '\n';
        for (int g = 1; g <= kGhostClasses; ++g)
            for (int c = 1; c <= kGhostChips; ++c) {
                std::string l = "     *    ";
                // One line per class and chip, with four coefficients each followed by a comma, in
                // the same class-major order that rdghostpoly reads.
                for (int k = 1; k <= 4; ++k) l += fmt::G(t.coef(k, c, g), 12, 5) + ",";
                out << l << '\n';
            }
    };
    table("       data ghostplx/", bsmaskdata.ghostplx);
    table("       data ghostply/", bsmaskdata.ghostply);
    out.close();
    return true;
}

}  // namespace xov
