#include "psf/psfmatch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/rounding.h"
#include "common/inputs.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "numeric/sinckernel.h"
#include "photometry/deriv.h"
#include "psf/psfcut.h"
#include "psf/sincshif.h"
#include "photometry/sinc_cmd.h"

namespace xov {

namespace {

using fmt::F;
using fmt::I;

// 5 x 5 pixels around a centre, g[a - 1][b - 1] for grid column a (I) and
// grid row b (J), 3 the centre.
using Grid = std::array<std::array<float, 5>, 5>;

// Answers last given to "psfm" and "cpsf", offered as the defaults.
struct MatchDefaults {
    int io = 0, jo = 0, d1 = 0, d2 = 0, ipsf = 0, jpsf = 0, dpsf = 0;
};
MatchDefaults psfm_last;
struct CentreDefaults {
    int io = 0, jo = 0, d1 = 0, d2 = 0;
};
CentreDefaults cpsf_last;

const char* const kNotEnoughFrames = "   *** NOT ENOUGH CORE FRAMES TO DO THIS COMMAND ***";

// Enter at the question after an iteration goes on with the next one;
// once both increments are at most this, the shift has converged and
// Enter ends the iterations instead (for "cpsf" as "s" does: the whole
// cut-out shifted).
constexpr float kConverged = 0.005f;
// Enter goes on at most this many times in a row: an iteration that does
// not settle is not repeated for ever, and the script's next lines are
// never taken for answers.
constexpr int kMaxBlankGoOn = 3;

// Whether a blank answer after an iteration ends the iterations (with a
// line saying why); blanks counts the blank answers in a row.
bool blank_ends(const std::string& ans, float dx, float dy, int& blanks) {
    if (ans.find_first_not_of(' ') != std::string::npos) {
        blanks = 0;
        return false;
    }
    if (std::fabs(dx) <= kConverged && std::fabs(dy) <= kConverged) {
        outln("  ... increments at most 0.005: the shift has converged, iterations end");
        return true;
    }
    if (++blanks >= kMaxBlankGoOn) {
        outln("  ... Enter three times in a row: iterations end");
        return true;
    }
    return false;
}

// Whether an answer's first character is Enter or one of the answers a
// question offers: any other answer (a word that is no answer, the
// script's next command) is asked again, never taken to go on.
bool offered_answer(char c, std::string_view offered) { return c == ' ' || offered.find(c) != std::string_view::npos; }

// Size of a cut-out with the default kernel: 2 * isincf + 1.
int kernel_cut() { return 2 * xovarm.isincf + 1; }

// The saved copy lies beside the cut-out in the same frame, so the frame
// must hold twice the cut-out's size along both axes.
bool size_fits(int mi, int mj, const Pics& p) {
    if (2 * static_cast<long long>(mi) <= p.nu && 2 * static_cast<long long>(mj) <= p.nv) return true;
    outln("   *** Cut-out of " + std::to_string(mi) + " x " + std::to_string(mj) +
          " and its saved copy do not fit in a frame of " + std::to_string(p.nu) + " x " + std::to_string(p.nv) + " ***");
    return false;
}
bool cut_fits(int f, const Pics& p) { return size_fits(pic.nii(f), pic.njj(f), p); }

// The 5 x 5 pixels of frame f around (ic, jc) less sub, times scale.
Grid grid5(const Pics& p, int f, int ic, int jc, float sub, float scale) {
    Grid g{};
    for (int a = 1; a <= 5; ++a)
        for (int b = 1; b <= 5; ++b)
            g[a - 1][b - 1] = (static_cast<float>(edge_pixel(p, f, static_cast<long long>(ic) + a - 3, static_cast<long long>(jc) + b - 3)) - sub) * scale;
    return g;
}

// Whether any of the 5 x 5 pixels of frame f around (ic, jc) is blank: a
// grid with no data in it cannot be matched.
bool grid_blank(const Pics& p, int f, int ic, int jc) {
    for (int a = -2; a <= 2; ++a)
        for (int b = -2; b <= 2; ++b)
            if (is_blank(edge_pixel(p, f, static_cast<long long>(ic) + a, static_cast<long long>(jc) + b))) return true;
    return false;
}

constexpr const char* kBlankGrid = "  *** pixels without a value (blank) beside the peak: nothing matched ***";

// First derivatives of the grid's centre row (along I) and centre column
// (along J).
void grid_derivs(const Grid& g, std::array<float, 5>& di, std::array<float, 5>& dj) {
    std::array<float, 5> row{}, col{}, d2{};
    for (int k = 0; k < 5; ++k) {
        row[k] = g[k][2];
        col[k] = g[2][k];
    }
    deriv(row, di, d2, 1.0f, 5);
    deriv(col, dj, d2, 1.0f, 5);
}

// An increment from a difference of values over a difference of
// derivatives (0 when the derivatives are equal), printed after its axis
// label, then limited to one pixel and damped.
float increment(const char* axis, float diff, float dk, float d3, float factor) {
    float v = dk != d3 ? factor * diff / (dk - d3) : 0.0f;
    outln(ff(axis, v, dk, d3));
    return damp_step(v);
}

// The grid lines of an iteration: one line per grid column I - 2 .. I + 2,
// the values at rows J + 2 down to J - 2 of each grid.
void print_iteration(int n, const Grid& g1, const Grid* g2) {
    outln();
    outln("  ..Iteration #" + I(n, 3));
    for (int a = 0; a < 5; ++a) {
        std::string line = "   ";
        for (int b = 4; b >= 0; --b) line += F(g1[a][b], 7, 0);
        if (g2 != nullptr) {
            line += "   ";
            for (int b = 4; b >= 0; --b) line += F((*g2)[a][b], 7, 0);
        }
        outln(line);
    }
}

void print_shift(float tx, float ty, float dx, float dy) {
    outln("   Total shift (I,J):" + two4(tx, ty, 8) + ",   next increments:" + two4(dx, dy, 8));
}

}  // namespace

bool psfmat(int nfr, int kf1, int iob, int job, int ipsff, int jpsff, float objsky, float psfsky, float& xsh,
            float& ysh, float& txsh, float& tysh, const Pics& p) {
    if (!cut_fits(kf1, p)) return false;
    txsh = 1.25f * xsh;
    tysh = 1.25f * ysh;
    outln(" ..Initial guess (Obj-PSF: I, J axis):" + two4(txsh, tysh, 8));
    if (grid_blank(p, nfr, iob, job)) {
        outln(kBlankGrid);
        return false;
    }
    const Grid og = grid5(p, nfr, iob, job, objsky, 1.0f);
    // The comparison pixels along I and J (grid indices 2 or 4).
    int ih = og[1][2] > og[3][2] ? 2 : 4;
    int jh = og[2][1] > og[2][3] ? 2 : 4;
    for (;;) {
        outln("   What kind of matching do you want to do:");
        outln("     h or <cr>= 2nd highest pixel of each direction");
        outln("     s = same ratio across peak ");
        std::string ans;
        if (askstr("     e = user specified pixels     ---- : ", 1, ans) == kReadEof) return false;
        const char c = ans[0];
        if (c == 'h' || c == ' ') break;
        if (c == 'e') {
            bool ok = false;
            while (!ok) {
                int a = ih, b = jh;
                if (!ask2i("  Enter 2=U or 4=L (I co-ord) and 2=R or 4=L (J co-ord): ", a, b)) return false;
                // Only the neighbours 2 and 4 have a derivative to compare.
                ok = (a == 2 || a == 4) && (b == 2 || b == 4);
                if (ok) {
                    ih = a;
                    jh = b;
                } else {
                    outln(kInputError);
                }
            }
            break;
        }
        if (c == 's')
            outln("   +++ This option not yet available +++");
        else
            outln("   +++ TRY AGAIN +++ ");
        // Asked again: three refusals in a row end the command.
        answer_refused();
    }
    save_beside(kf1, p, false);
    int n = 0, blanks = 0;
    for (;;) {
        sincshif(kf1, txsh, tysh, p);
        if (grid_blank(p, kf1, ipsff, jpsff)) {
            outln(kBlankGrid);
            return true;
        }
        const float centre = static_cast<float>(p.ix(ipsff, jpsff, kf1)) - psfsky;
        // A PSF without counts above its sky cannot be scaled: its grid
        // stays 0 and so do the increments.
        const float ratio = centre != 0.0f ? og[2][2] / centre : 0.0f;
        const Grid pg = grid5(p, kf1, ipsff, jpsff, psfsky, ratio);
        std::array<float, 5> di{}, dj{};
        grid_derivs(pg, di, dj);
        ysh = increment(" Y", pg[2][jh - 1] - og[2][jh - 1], dj[jh - 1], dj[2], 1.0f);
        xsh = increment(" X", pg[ih - 1][2] - og[ih - 1][2], di[ih - 1], di[2], 1.0f);
        print_iteration(++n, og, &pg);
        print_shift(txsh, tysh, xsh, ysh);
        std::string ans;
        for (;;) {
            if (askstr("  Do you want to continue? (<cr>,y/n/e): ", 1, ans) == kReadEof) return true;
            if (offered_answer(ans[0], "yYne")) break;
            outln(kInputError);
        }
        if (ans[0] == 'n') return true;
        // Ended as by "n": the work frame keeps the total shift.
        if (blank_ends(ans, xsh, ysh, blanks)) return true;
        if (ans[0] == 'e' && !ask2r("    Enter delta I and J (df:" + two4(xsh, ysh, 8) + "): ", xsh, ysh)) return true;
        txsh += xsh;
        tysh += ysh;
        save_beside(kf1, p, true);
    }
}

bool matpsf(int nfr, int nfr2, const Pics& p) {
    const int kf = p.kf;
    if (querynfr(nfr, kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    if (kf <= 2) {
        outln(kNotEnoughFrames);
        return true;
    }
    const int m = kernel_cut();
    if (!sincparm_ok(sinc_settings()) || !size_fits(m, m, p)) return true;
    const int kw = kf - 1;
    outln(" ++++ WARNING: frame" + I(kw, 2) + " will be used to store PSF");
    if (nfr2 == 0) {
        for (;;) {
            outln("   Enter frame number of 2nd frame, ");
            out("    <cr> if both objects are from same frame: ");
            int v = nfr, u = 0, w = 0;
            const int st = readi4(1, v, u, w);
            if (st == kRead4Eof) return true;
            if (st == kRead4Error) continue;
            nfr2 = st == kRead4Blank ? nfr : v;
            break;
        }
    }
    if (querynfr(nfr2, kf, 0) != kQnfrDone) return true;
    if (nfr2 == nfr && kf <= 3) {
        outln(kNotEnoughFrames);
        return true;
    }
    MatchDefaults& d = psfm_last;
    outln("  PSF in frame" + I(nfr2, 2) + " will be shifted to match object" + " in frame " + I(nfr, 2));
    offer_centre(nfr, d.io, d.jo);
    outln("   Default co-ordinates: " + I(d.io, 5) + I(d.jo, 5));
    if (!ask_position("   Enter integer co-ordinates of object (2 int): ", nfr, d.io, d.jo)) return true;
    if (!ask_ring("   Enter inner and outer sky ring diameters for object (default", d.d1, d.d2)) return true;
    float ox = 0.0f, oy = 0.0f, osky = 0.0f;
    centroid1(nfr, d.io, d.jo, static_cast<float>(d.d1), d.d2, p, ox, oy, osky);
    print_centroid("     Centroid: ", ox, oy, osky);
    offer_centre(nfr2, d.ipsf, d.jpsf);
    if (!ask_position("   Enter integer co-ordinates of PSF (2 int, default" + I(d.ipsf, 5) + I(d.jpsf, 5) + "): ", nfr2,
                      d.ipsf, d.jpsf))
        return true;
    if (!ask_outer("   Enter outer sky ring diameter for PSF (default", d.d1, d.dpsf)) return true;
    float px = 0.0f, py = 0.0f, psky = 0.0f;
    centroid1(nfr2, d.ipsf, d.jpsf, static_cast<float>(d.d1), d.dpsf, p, px, py, psky);
    print_centroid("     Centroid: ", px, py, psky);

    cut_square(nfr2, kw, d.ipsf, d.jpsf, m, p);
    const int ic = m / 2 + 1;
    const int dcut = std::min(d.dpsf, m);
    float cx = 0.0f, cy = 0.0f, csky = 0.0f;
    centroid1(kw, ic, ic, static_cast<float>(d.d1), dcut, p, cx, cy, csky);
    outln("   Centroid of PSF: " + two4(cx, cy, 9));

    float xsh = (ox - static_cast<float>(d.io)) - (cx - static_cast<float>(ic));
    float ysh = (oy - static_cast<float>(d.jo)) - (cy - static_cast<float>(ic));
    float txsh = 0.0f, tysh = 0.0f;
    if (!psfmat(nfr, kw, d.io, d.jo, ic, ic, osky, psky, xsh, ysh, txsh, tysh, p)) return true;
    centroid1(kw, ic, ic, static_cast<float>(d.d1), dcut, p, cx, cy, csky);
    outln("   Centroid of PSF: " + two4(cx, cy, 9));
    return true;
}

bool psfcen(int kf1, int ipsff, int jpsff, float cdiam, int irobj, float& txsh, float& tysh, const Pics& p) {
    if (!cut_fits(kf1, p)) return false;
    float cx = 0.0f, cy = 0.0f, sky = 0.0f;
    centroid1(kf1, ipsff, jpsff, cdiam, irobj, p, cx, cy, sky);
    print_centroid("     Centroid in cut frame: ", cx, cy, sky);
    txsh = static_cast<float>(ipsff) - cx;
    tysh = static_cast<float>(jpsff) - cy;
    outln(" ..Initial guess (I, J axis shifts):" + two4(txsh, tysh, 8));
    outln("      First 5 interations are automatic...");
    save_beside(kf1, p, false);
    int n = 0, blanks = 0;
    for (;;) {
        psincshif(kf1, txsh, tysh, ipsff, jpsff, 3, p);
        const Grid g = grid5(p, kf1, ipsff, jpsff, sky, 1.0f);
        std::array<float, 5> di{}, dj{};
        grid_derivs(g, di, dj);
        float dy = increment(" Y", g[2][1] - g[2][3], dj[1], dj[2], 0.5f);
        float dx = increment(" X", g[1][2] - g[3][2], di[1], di[2], 0.5f);
        print_iteration(++n, g, nullptr);
        print_shift(txsh, tysh, dx, dy);
        char c = 'y';
        if (!((std::fabs(dx) > 0.005f || std::fabs(dy) > 0.005f) && n <= 4)) {
            for (;;) {
                outln("  Enter: y (dflt):continue=dflt / e:user entered shift");
                std::string ans;
                if (askstr("  / n:exit / s =shift whole PSF * exit -- (<cr>/e/n/s): ", 1, ans) == kReadEof) {
                    // Only the window around the centre is shifted so far:
                    // the cut-out goes back as it was cut, and the line
                    // says so.
                    save_beside(kf1, p, true);
                    outln("  replacing original PSF: NO shifting is gone...");
                    return false;
                }
                // Enter that ends the iterations finishes the work as "s"
                // does: the whole cut-out is shifted, never only its window.
                c = blank_ends(ans, dx, dy, blanks) ? 's' : ans[0];
                if (offered_answer(c, "yYens")) break;
                outln(kInputError);
            }
        }
        save_beside(kf1, p, true);
        if (c == 'e') {
            if (!ask2r("    Enter delta I and J (df:" + two4(dx, dy, 8) + "): ", dx, dy)) {
                // The cut-out is back as it was cut.
                outln("  replacing original PSF: NO shifting is gone...");
                return false;
            }
        } else if (c == 's') {
            outln(" Shifting the whole frame....");
            sincshif(kf1, txsh, tysh, p);
            return true;
        } else if (c == 'n') {
            outln("  replacing original PSF: NO shifting is gone...");
            return true;
        }
        txsh += dx;
        tysh += dy;
    }
}

bool cenpsf(int nfr, int kf1, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    if (querynfr(kf1, p.kf, 4) != kQnfrDone) return true;
    if (!sincparm_ok(sinc_settings())) return true;
    if (kf1 == nfr) outln(ff("  +++ Warning: CPSF will overwrite input frame "));
    outln("  -- Resultant picture to be stored in" + I(kf1, 2) + ", size" + I(kernel_cut(), 4) + " x" +
          I(kernel_cut(), 4));
    CentreDefaults& d = cpsf_last;
    offer_centre(nfr, d.io, d.jo);
    if (!ask_position("   Enter integer co-ordinates of object (dflt" + I(d.io, 5) + I(d.jo, 5) + "): ", nfr, d.io, d.jo))
        return true;
    if (!ask_ring("   Enter inner and outer ring diameter for centroid (dflt", d.d1, d.d2)) return true;
    float ox = 0.0f, oy = 0.0f, osky = 0.0f;
    centroid1(nfr, d.io, d.jo, static_cast<float>(d.d1), d.d2, p, ox, oy, osky);
    print_centroid("     Orignial Centroid: ", ox, oy, osky);
    // In 64 bits: a ring at the largest integer gives a cut-out no frame
    // holds (refused), not a wrapped one.
    const int m = sat_int(std::max(d.d2 + 2LL, static_cast<long long>(kernel_cut())));
    if (!size_fits(m, m, p)) return true;
    cut_square(nfr, kf1, d.io, d.jo, m, p);
    const int ic = m / 2 + 1;
    float txsh = 0.0f, tysh = 0.0f;
    if (!psfcen(kf1, ic, ic, static_cast<float>(d.d1), d.d2, txsh, tysh, p)) return true;
    float cx = 0.0f, cy = 0.0f, csky = 0.0f;
    centroid1(kf1, ic, ic, static_cast<float>(d.d1), std::min(d.d2, m), p, cx, cy, csky);
    pic.nfl(6, kf1) = 1;
    outln("  ...To center object: apply sinc shift:" + two4(txsh, tysh, 8));
    outln("     Centroid of object in result frame:" + two4(cx, cy, 10));
    outln();
    return true;
}

}  // namespace xov
