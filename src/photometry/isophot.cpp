// "isop": an object through a set of isophote levels.
#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "numeric/segments.h"
#include "photometry/sfpfile.h"
#include "photometry/surfphot.h"

namespace xov {

namespace {

constexpr int kMaxLevels = 40;
constexpr float kErrNone = 99.0f;

// Kept from one run to the next: the level table, the counts asked and
// set, the level type, and the centre.
std::array<int, kMaxLevels> ictl{};
int last_nc = 20, last_nl = 0;
char last_type = 'm';
int last_ci = 0, last_cj = 0;

// The level line and the total line of one level.
struct LevelRow {
    int i = 0, off = 0, npix = 0;
    float smag = 0, serr = 0, xcen = 0, ycen = 0, rad = 0, theta = 0, arad = 0, brad = 0, ell = 0, net = 0, tmag = 0, terr = 0;
};
std::string level_line(const LevelRow& r) {
    return " " + fmt::I(r.i, 2) + fmt::I(r.off, 6) + fmt::F(r.smag, 8, 3) + fmt::F(r.serr, 6, 3) + fmt::F(r.xcen, 9, 3) + fmt::F(r.ycen, 9, 3) +
           fmt::F(r.rad, 8, 3) + fmt::F(r.theta, 8, 2) + " " + fmt::F(r.arad, 7, 2) + fmt::F(r.brad, 7, 2) + fmt::F(r.ell, 7, 3);
}
std::string total_line(const LevelRow& r) {
    return std::string(5, ' ') + "# of pix:" + fmt::I(r.npix, 7) + "  total net cts:" + fmt::F(r.net, 10, 1) + " mag:" + fmt::F(r.tmag, 8, 3) +
           fmt::F(r.terr, 7, 3);
}

// The levels by type; false at an end of input.
bool set_levels(char type, int nc, int peak, float sky, float skysig, int& nl) {
    switch (type) {
        case 'p':
            nl = static_cast<int>(std::count_if(ictl.begin(), ictl.begin() + nc, [](int v) { return v != 0; }));
            return true;
        case 'm': {
            outln("   Levels are factor of " + fmt::F(xovarm.cplevel, 6, 4) + " apart (set cplevel)");
            float d = static_cast<float>(peak) - sky;
            nl = nc;
            for (int i = 1; i <= nc; ++i) {
                ictl[static_cast<std::size_t>(i - 1)] = nint(sky + d);
                if (d < xovarm.cplx * skysig) {
                    nl = i;
                    break;
                }
                d *= xovarm.cplevel;
            }
            return true;
        }
        case 'l': {
            const float d = (static_cast<float>(peak) - sky) / static_cast<float>(nc);
            nl = nc;
            for (int i = 1; i <= nc; ++i) {
                const int v = peak + nint(static_cast<float>(1 - i) * d);
                if (v <= 0) {
                    nl = i - 1;
                    break;
                }
                ictl[static_cast<std::size_t>(i - 1)] = v;
            }
            return true;
        }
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
                if (st == kReadEof || v <= 0) {
                    nl = i - 1;
                    break;
                }
                ictl[static_cast<std::size_t>(i - 1)] = v;
            }
            return true;
        default:
            return true;
    }
}

}  // namespace

bool isophot(std::array<int, 2> nfra, const Pics& p) {
    int nfr = nfra[0];
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    const int ni = std::min(pic.nii(nfr), p.nu), nj = std::min(pic.njj(nfr), p.nv);
    int mf = nfra[1];
    for (;;) {
        if (mf <= 0) {
            outln("  Optional: Enter frame number for storing isophot map:");
            mf = 0;
            if (!ask1i("        <cr> for not saving isophot map: ", mf)) return true;
            if (mf <= 0) break;
        }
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
    if (is_blank(peak)) {
        for (int q = std::max(cj - 1, 1); q <= std::min(cj + 1, nj); ++q)
            for (int u = std::max(ci - 1, 1); u <= std::min(ci + 1, ni); ++u)
                if (!is_blank(p.ix(u, q, nfr)) && (is_blank(peak) || p.ix(u, q, nfr) > peak)) peak = p.ix(u, q, nfr);
        if (is_blank(peak)) {
            outln(kOnlyBlankPixels);
            return true;
        }
    }
    if (last_nc < 1) last_nc = 20;

    int nc = last_nc, nl = last_nl;
    for (;;) {
        outln("   Mode =" + fmt::F(sky, 10, 2) + std::string(6, ' ') + "sigma =" + fmt::F(skysig, 9, 3) + std::string(6, ' ') + "MAX = " + fmt::I(peak, 6));
        // The table holds 40 levels.
        for (;;) {
            if (!ask1i("   Enter number of levels (MAX=40) [" + fmt::I(nc, 3) + "]: ", nc)) return true;
            if (nc <= kMaxLevels) break;
            outln(kInputError);
            nc = last_nc;
        }
        last_nc = nc;
        outln("  Enter level types: p=previous, u=user input");
        std::string t;
        if (askstr("         l=linear, m=log  [dflt: " + std::string(1, last_type) + "]: ", 1, t) == kReadEof) return true;
        if (!t.empty() && t[0] != ' ') last_type = t[0];
        if (nc >= 1 && !set_levels(last_type, nc, peak, sky, skysig, nl)) return true;
        last_nl = nl;
        outln("     ----" + fmt::I(nc, 4) + " levels will be computed ...");
        outln(" Isophot levels: background=" + fmt::F(sky, 9, 2) + "  sigma=" + fmt::F(skysig, 9, 3));
        if (nc <= 0) continue;
        for (int i = nl; i < nc; ++i) ictl[static_cast<std::size_t>(i)] = 0;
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
        if (ok.empty() || ok[0] != 'n') break;
    }

    OutFile file;
    std::string comment;
    if (!open_sfp("   Enter profile output file name, n for NO save: ", "", file, comment)) return true;
    const std::string head = "  #  ADU  mag/sq pix  area wt. centroid   radius  angle      a      b      e";
    if (file.is_open()) {
        file << " " << comment << "\n";
        file << " Isophot levels: background=" << fmt::F(sky, 9, 2) << "  sigma=" << fmt::F(skysig, 9, 3) << "\n";
        file << head << "\n";
    }
    outln(head);

    // The area lists hold the whole picture.
    const std::size_t most = static_cast<std::size_t>(ni) * static_cast<std::size_t>(nj);
    std::vector<int> is(most), js(most);
    int n0 = 0;
    double s0 = 0.0;
    for (int i = 1; i <= nl; ++i) {
        const int level = ictl[static_cast<std::size_t>(i - 1)];
        int npx = 0;
        segcon(ci, cj, level, is, js, npx, ni, nj, p.frame(nfr), p.nu, p.nv);
        if (npx <= 0) {
            outln(ff("  +++ no pixel at or above level", i, "+++"));
            continue;
        }
        if (mf > 0)
            for (int k = 0; k < npx; ++k) {
                std::int32_t& v = p.ix(is[static_cast<std::size_t>(k)], js[static_cast<std::size_t>(k)], mf);
                if (v == 0) v = nl - i + 1;
            }
        // The sums of positions and of pixel values are exact (whole
        // numbers): the net counts of a wide isophote on a high sky are a
        // small difference of two large numbers.
        long long sx = 0, sy = 0, total = 0;
        for (int k = 0; k < npx; ++k) {
            sx += is[static_cast<std::size_t>(k)];
            sy += js[static_cast<std::size_t>(k)];
            total += p.ix(is[static_cast<std::size_t>(k)], js[static_cast<std::size_t>(k)], nfr);
        }
        const float n = static_cast<float>(npx);
        LevelRow r;
        r.i = i;
        r.npix = npx;
        r.off = level - nint(sky);
        r.xcen = static_cast<float>(sx) / n;
        r.ycen = static_cast<float>(sy) / n;
        r.rad = std::sqrt(n / 3.1416f);
        float mxx = 0.0f, mxy = 0.0f, myy = 0.0f;
        for (int k = 0; k < npx; ++k) {
            const float dx = static_cast<float>(is[static_cast<std::size_t>(k)]) - r.xcen, dy = static_cast<float>(js[static_cast<std::size_t>(k)]) - r.ycen;
            mxx += dx * dx;
            mxy += dx * dy;
            myy += dy * dy;
        }
        mxx /= n;
        mxy /= n;
        myy /= n;
        float d = mxx - myy;
        if (std::fabs(d) < 1.0e-7f) d = 1.0e-7f;
        r.theta = 28.6479f * std::atan2(2.0f * mxy, d);
        const float pp = 2.0f * (mxx + myy), qq = 2.0f * std::sqrt(std::max(d * d + 4.0f * mxy * mxy, 0.00001f));
        r.arad = std::sqrt(std::max(pp + qq, 1.0e-6f));
        r.brad = std::sqrt(std::max(pp - qq, 1.0e-6f));
        r.ell = 1.0f - r.brad / std::max(r.arad, 0.00001f);
        const float s = static_cast<float>(static_cast<double>(total) - static_cast<double>(npx) * static_cast<double>(sky));
        r.net = s;
        // The level's error from the ring since the previous area; a ring
        // that did not grow has none.
        const int dn = npx - n0;
        const float above = static_cast<float>(level) - sky;
        if (dn > 0) {
            const float ds = s - static_cast<float>(s0);
            const float sig = std::sqrt(std::max(skyerr * skyerr + (static_cast<float>(dn) * skysig * skysig + ds / xovarm.ccdgain) /
                                                                     (static_cast<float>(dn) * static_cast<float>(dn)),
                                                 0.0f));
            r.serr = above != 0.0f ? 2.5f * std::log10(std::max(1.0f + sig / above, 0.00001f)) : kErrNone;
        } else {
            r.serr = kErrNone;
        }
        r.terr = s > 0.0f ? std::sqrt(std::max(n * skysig * skysig + s / xovarm.ccdgain, 0.0f)) / s : kErrNone;
        r.smag = -2.5f * std::log10(std::max(above, 0.00001f));
        r.tmag = -2.5f * std::log10(std::max(s, 1.0f));
        n0 = npx;
        s0 = s;
        if (file.is_open()) file << level_line(r) << "\n" << total_line(r) << "\n";
        outln(level_line(r));
        outln(total_line(r));
    }
    return true;
}

}  // namespace xov
