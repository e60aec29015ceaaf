// "isop": the questions (map frame, centre, sky, levels) and the user's
// settings for the measurement (isophot.cpp).
#include <algorithm>
#include <array>
#include <string>

#include "common/blankpix.h"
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

// The level table's size: a larger count is refused at the question, and the levels handed on are
// clamped to it.
constexpr int kMaxLevels = 40;

// Kept from one run to the next: the level table, the counts asked and
// set, the level type, and the centre.
std::array<int, kMaxLevels> ictl{};
// last_nc starts at 20 levels; last_nl is the number of levels set on the last run, 0 before any
// run.
int last_nc = 20, last_nl = 0;
char last_type = 'm';
// A centre of 0,0 means none yet, so the first run offers the middle of the frame.
int last_ci = 0, last_cj = 0;

// The levels by type (m: each cplevel times the one before above the sky,
// down to cplx sigmas); false at an end of input.
bool set_levels(char type, int nc, int peak, float sky, float skysig, float cplevel, float cplx, int& nl) {
    // Every path returns true; the cases differ only in how they fill ictl and nl.
    switch (type) {
        case 'p':
            // 'p' keeps the table from the last run; nl counts its nonzero entries among the first
            // nc, wherever they stand.
            nl = static_cast<int>(std::count_if(ictl.begin(), ictl.begin() + nc, [](int v) { return v != 0; }));
            return true;
        case 'm': {
            outln("   Levels are factor of " + fmt::F(cplevel, 6, 4) + " apart (set cplevel)");
            // d starts at the peak's height above the sky and is multiplied by cplevel each step.
            // Example: peak 1060, sky 100, cplevel 0.5, cplx 3, skysig 10 gives levels 1060, 580,
            // 340, 220, 160, 130, 115. At the seventh, d=15 is below 30, so nl=7 and that last
            // level is still kept.
            float d = static_cast<float>(peak) - sky;
            nl = nc;
            for (int i = 1; i <= nc; ++i) {
                ictl[static_cast<std::size_t>(i - 1)] = nint(sky + d);
                if (d < cplx * skysig) {
                    nl = i;
                    break;
                }
                d *= cplevel;
            }
            return true;
        }
        case 'l': {
            // Step d is (peak-sky)/nc, and level i is peak-(i-1)d, so the last level is one step
            // above the sky. Example: peak 1100, sky 100, nc 10 gives 1100, 1000 … 200.
            const float d = (static_cast<float>(peak) - sky) / static_cast<float>(nc);
            nl = nc;
            for (int i = 1; i <= nc; ++i) {
                const int v = peak + nint(static_cast<float>(1 - i) * d);
                // A level at or below 0 ends the table before it; nl counts only the levels above
                // it.
                if (v <= 0) {
                    nl = i - 1;
                    break;
                }
                ictl[static_cast<std::size_t>(i - 1)] = v;
            }
            return true;
        }
        // Each prompt offers the table's current entry as the default; a read error asks again.
        case 'u':
            nl = nc;
            for (int i = 1; i <= nc; ++i) {
                int v = ictl[static_cast<std::size_t>(i - 1)];
                out("    Enter level " + fmt::I(i, 2) + " [" + fmt::I(v, 6) + "] (Ctr d to stop): ");
                int st = read1i(v);
                while (st == kReadError) {
                    out("    Enter level " + fmt::I(i, 2) + " [" + fmt::I(v, 6) + "] (Ctr d to stop): ");
                    st = read1i(v);
                }
                // End of input or a level at or below 0 ends the table with the levels entered so
                // far.
                if (st == kReadEof || v <= 0) {
                    nl = i - 1;
                    break;
                }
                ictl[static_cast<std::size_t>(i - 1)] = v;
            }
            return true;
        // Any other type letter leaves the table and nl as they were.
        default:
            return true;
    }
}

}  // namespace

bool isophot(std::array<int, 2> nfra, const Pics& p) {
    const PhotParm parm = xovarm;
    int nfr = nfra[0];
    // querynfr may change nfr; any answer but done ends the command.
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    // The measured area is the frame's size clipped to the storage's p.nu by p.nv.
    const int ni = std::min(pic.nii(nfr), p.nu), nj = std::min(pic.njj(nfr), p.nv);
    int mf = nfra[1];
    for (;;) {
        if (mf <= 0) {
            outln("  Optional: Enter frame number for storing isophot map:");
            mf = 0;
            // A reply at or below 0 (Enter leaves 0) means no map is stored.
            if (!ask1i("        <cr> for not saving isophot map: ", mf)) return true;
            if (mf <= 0) break;
        }
        // This check runs both before and after querynfr, since querynfr can change mf to the
        // source frame.
        if (mf == nfr) {
            outln(ff("  **** OVER-WRITING original frame not allowed"));
            mf = 0;
            continue;
        }
        if (querynfr(mf, p.kf, 0) != kQnfrDone) return true;
        if (mf == nfr) {
            outln(ff("  **** OVER-WRITING original frame not allowed"));
            mf = 0;
            continue;
        }
        // The map frame takes the source frame's size and is zeroed over the ni by nj area that is
        // measured.
        frame_made(mf);
        pic.nii(mf) = pic.nii(nfr);
        pic.njj(mf) = pic.njj(nfr);
        for (int j = 1; j <= nj; ++j) std::fill_n(&p.ix(1, j, mf), ni, 0);
        break;
    }

    if (last_ci == 0 && last_cj == 0) {
        last_ci = (ni + 1) / 2;
        last_cj = (nj + 1) / 2;
    }
    int ci = last_ci, cj = last_cj;
    for (;;) {
        if (!ask2i("  Enter center of object [" + fmt::I(ci, 5) + fmt::I(cj, 5) + "]: ", ci, cj)) return true;
        // The centre must lie within 1..ni and 1..nj; otherwise the question is asked again.
        if (ci >= 1 && cj >= 1 && ci <= ni && cj <= nj) break;
        outln(ff("  **** CO-ORD TOO LARGE OR TOO SMALL ****"));
    }
    last_ci = ci;
    last_cj = cj;
    float sky = 0.0f, skysig = 0.0f, skyerr = 0.0f;
    if (!sky_with_error(nfr, ci, cj, p, sky, skysig, skyerr)) return true;
    // The peak from the centre pixel; a blank one is no data, and the
    // highest valued pixel around it stands for it.
    int peak = p.ix(ci, cj, nfr);
    // The 3×3 neighbourhood is clipped to the picture, and its highest non-blank pixel becomes the
    // peak.
    if (is_blank(peak)) {
        for (int q = std::max(cj - 1, 1); q <= std::min(cj + 1, nj); ++q)
            for (int u = std::max(ci - 1, 1); u <= std::min(ci + 1, ni); ++u)
                if (!is_blank(p.ix(u, q, nfr)) && (is_blank(peak) || p.ix(u, q, nfr) > peak)) peak = p.ix(u, q, nfr);
        if (is_blank(peak)) {
            outln(kOnlyBlankPixels);
            return true;
        }
    }
    // A count at or below 0 kept from the last run is replaced by the default 20.
    if (last_nc < 1) last_nc = 20;

    int nc = last_nc, nl = last_nl;
    for (;;) {
        outln("   Mode =" + fmt::F(sky, 10, 2) + std::string(6, ' ') + "sigma =" + fmt::F(skysig, 9, 3) + std::string(6, ' ') + "MAX = " + fmt::I(peak, 6));
        // The table holds 40 levels.
        for (;;) {
            // Counts at or below 0 pass here; they skip the level setting, and the loop goes back
            // to the questions at the continue below.
            if (!ask1i("   Enter number of levels (MAX=40) [" + fmt::I(nc, 3) + "]: ", nc)) return true;
            if (nc <= kMaxLevels) break;
            outln(kInputError);
            nc = last_nc;
        }
        last_nc = nc;
        outln("  Enter level types: p=previous, u=user input");
        std::string t;
        if (askstr("         l=linear, m=log  [dflt: " + std::string(1, last_type) + "]: ", 1, t) == kReadEof) return true;
        // An empty or blank answer keeps the last type; any other first character becomes the
        // type, even one set_levels does not know.
        if (!t.empty() && t[0] != ' ') last_type = t[0];
        if (nc >= 1 && !set_levels(last_type, nc, peak, sky, skysig, parm.cplevel, parm.cplx, nl)) return true;
        last_nl = nl;
        outln("     ----" + fmt::I(nc, 4) + " levels will be computed ...");
        outln(" Isophot levels: background=" + fmt::F(sky, 9, 2) + "  sigma=" + fmt::F(skysig, 9, 3));
        if (nc <= 0) continue;
        // Zeroing the entries past nl ends the printed table there, and makes 'p' on the next run
        // count nl again.
        for (int i = nl; i < nc; ++i) ictl[static_cast<std::size_t>(i)] = 0;
        // Four levels go on each line in (nl+3)/4 rows; for nl=7 that is two rows, and the eighth
        // entry shows 0.
        for (int row = 0; row < (nl + 3) / 4; ++row) {
            std::string line;
            for (int q = 0; q < 4; ++q) {
                const int i = row * 4 + q + 1;
                line += std::string(4, ' ') + fmt::I(i, 2) + " " + fmt::I(i <= kMaxLevels ? ictl[static_cast<std::size_t>(i - 1)] : 0, 6);
            }
            outln(line);
        }
        std::string ok;
        if (askstr("  Are isophot levels OK? y=<cr>/n :", 1, ok) == kReadEof) return true;
        // Any answer not starting with 'n' accepts the levels.
        if (ok.empty() || ok[0] != 'n') break;
    }

    OutFile file;
    std::string comment;
    if (!open_sfp("   Enter profile output file name, n for NO save: ", "", file, comment)) return true;
    IsophotSetup q;
    q.nfr = nfr;
    q.ci = ci;
    q.cj = cj;
    q.mf = mf;
    // nl is clamped to 0..40 so the copy never leaves the table.
    q.levels.assign(ictl.begin(), ictl.begin() + std::clamp(nl, 0, kMaxLevels));
    q.sky = sky;
    q.skysig = skysig;
    q.skyerr = skyerr;
    q.ccdgain = parm.ccdgain;
    isophot_levels(q, file, comment, p);
    return true;
}

}  // namespace xov
