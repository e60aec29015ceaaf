/*
 * Builds the text of fitter log blocks from GfLogBlock values. Each block has a fixed header, a
 * value line and an uncertainty line per component, and then either the sky, chi-square and
 * reduced chi-square lines or a dashed line.
 */
#include "support/gfitlog.h"

#include <cstdio>
#include <string>

namespace xovtest {

namespace {

// Right-aligns the value in width w with d decimals. Values too wide for w come out longer, never
// cut.
std::string num(double v, int w, int d) {
    char b[64];
    std::snprintf(b, sizeof b, "%*.*f", w, d, v);
    return b;
}

// The reduced chi-square in the 7 columns 12-18, with as many decimals as fit.
std::string chi7(double v) {
    // Tries fewer decimals until the text is exactly 7 characters. For example, 12345.678 gives 9
    // characters with 3 decimals and 8 with 2, so "12345.7" is returned.
    for (int d = 3; d >= 0; --d) {
        const std::string s = num(v, 7, d);
        if (s.size() == 7) return s;
    }
    return num(v, 7, 0);
}

std::string pad(const std::string& s, std::size_t n) { return s.size() >= n ? s.substr(0, n) : s + std::string(n - s.size(), ' '); }

}  // namespace

std::vector<std::string> gfitlog_block(const GfLogBlock& b) {
    const std::string dashes(77, '-');
    // Drops the last five characters (".fits"), so "gal_1.fits" names "gal_1.gfitin".
    const std::string root = b.stamp.size() > 5 ? b.stamp.substr(0, b.stamp.size() - 5) : b.stamp;
    std::vector<std::string> l{"",
                               dashes,
                               "",
                               "Input image     : " + b.stamp + "[1:" + std::to_string(b.nx) + ",1:" + std::to_string(b.ny) + "]",
                               "Init. par. file : " + root + ".gfitin",
                               "Restart file    : galfit.01",
                               "Output image    : gal_out.fits",
                               ""};
    const std::string lead(15, ' ');
    for (const GfLogComponent& c : b.comps) {
        std::string p = " " + pad(c.type, 10) + ": (" + num(c.x, 8, 2) + "," + num(c.y, 9, 2) + ")";
        std::string e = lead + "(" + num(c.ex, 8, 2) + "," + num(c.ey, 9, 2) + ")";
        std::vector<std::pair<double, double>> vals;
        if (c.type == "sersic")
            vals = {{c.mag, c.emag}, {c.rad, c.erad}, {c.n, c.en}, {c.ab, c.eab}, {c.pa, c.epa}};
        else if (c.type == "devauc" || c.type == "expdisk")
            vals = {{c.mag, c.emag}, {c.rad, c.erad}, {c.ab, c.eab}, {c.pa, c.epa}, {c.n, c.en}};
        else if (c.type == "psf")
            vals = {{c.mag, c.emag}};
        else
            vals = {{c.mag, c.emag}, {c.rad, c.erad}, {c.ab, c.eab}, {c.pa, c.epa}};
        for (const auto& [v, u] : vals) {
            p += num(v, 9, 2);
            e += num(u, 9, 2);
        }
        l.push_back(p);
        l.push_back(e);
    }
    if (b.with_sky) {
        // The sky is placed at the stamp's centre: for 51 x 51 it is 26.00, 26.00.
        l.push_back(" sky       : [" + num((b.nx + 1) / 2.0, 8, 2) + "," + num((b.ny + 1) / 2.0, 9, 2) + "]" +
                    num(b.sky, 10, 2) + "  [ 0.0000]  [ 0.0000]");
        l.push_back(lead + num(0.0, 10, 2) + num(0.0, 9, 2) + num(b.esky, 10, 2));
        // ndof is nx * ny - 8. For 51 x 51 that is 2593, and Chi^2 is chi2nu times 2593.
        l.push_back(" Chi^2 = " + num(b.chi2nu * (b.nx * b.ny - 8), 12, 2) + ",  ndof = " + std::to_string(b.nx * b.ny - 8));
        l.push_back(" Chi^2/nu =" + chi7(b.chi2nu));
    } else {
        l.push_back(" " + dashes);
    }
    return l;
}

std::string gfitlog_text(const std::vector<GfLogBlock>& blocks) {
    std::string s;
    for (const GfLogBlock& b : blocks)
        for (const std::string& l : gfitlog_block(b)) s += l + "\n";
    return s;
}

}  // namespace xovtest
