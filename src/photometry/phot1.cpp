// Single-aperture photometry: the measurement of each object by auphot
// with the settings handed in, its lines, and the list's file (the
// dialogue and the settings are phot1_cmd.cpp's).
#include "photometry/phot1.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "common/apert.h"
#include "common/console.h"
#include "common/frames.h"
#include "common/objcat.h"
#include "common/photdata.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "numeric/aperture.h"
#include "photometry/blankfill.h"
#include "photometry/linemarks.h"
#include "photometry/phmfile.h"
#include "photometry/twins.h"

namespace xov {

namespace {

// One object measured through aperture 1 with the sky of the ring between
// apertures 2 and the sky aperture.
struct Measured {
    float counts = 0.0f, mag = 99.0f, terr = 0.0f;
    float xf = 0.0f, yf = 0.0f;  // fitted centre
    float xm = 0.0f, ym = 0.0f;  // first-moment centre
    float ell = 0.0f, ang = 0.0f, rad = 0.0f, sky = 0.0f, zsig = 0.0f;
    int npix = 0;
    int blanks = 0;  // blank pixels in the apertures
};

// A fitted centre is taken when it lies on the picture (pixel l covering
// l - 0.5 .. l + 0.5) and within the object aperture's radius of the start.
bool fit_taken(float x, float y, int io, int jo, int ni, int nj) {
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    if (x < 0.5f || y < 0.5f || x > static_cast<float>(ni) + 0.5f || y > static_cast<float>(nj) + 0.5f) return false;
    const double dx = static_cast<double>(x) - io, dy = static_cast<double>(y) - jo;
    const double r = 0.5 * static_cast<double>(apert.iap1(1));
    return dx * dx + dy * dy <= r * r;
}

Measured measure(int nfr, int io, int jo, int ni, int nj, const Pics& p, const PhotParm& parm) {
    std::array<float, kMaxFitApertures> ri{};
    Measured m;
    float peak = 0.0f, deli = 0.0f, delj = 0.0f, delin = 0.0f, deljn = 0.0f;
    auphot(apert, nfr, io, jo, ri, m.ang, m.ell, peak, 1, m.rad, deli, delj, delin, deljn, 1, ni, nj, m.sky, m.zsig, 0, p,
           parm.iprt, parm.iskysec != 0 ? 1 : 0, sky_mix(parm, p), &m.blanks);
    // Blank pixels stood at the sky in the sum: their light is taken from
    // the object's own profile (and the object is marked).
    if (m.blanks > 0 && m.zsig > 0.0f)
        add_blank_light(FrameView{p.frame(nfr), p.nu, p.nv, ni, nj}, io, jo, static_cast<float>(io) + delin, static_cast<float>(jo) + deljn, m.sky, 1,
                        std::span<float>(ri).first(1));
    m.counts = ri[0];
    m.xf = static_cast<float>(io) + deli;
    m.yf = static_cast<float>(jo) + delj;
    if ((deli != 0.0f || delj != 0.0f) && !fit_taken(m.xf, m.yf, io, jo, ni, nj)) {
        // The surface fitted to an aperture cut at the picture's edge (or
        // bent by a neighbour) can put its extremum anywhere: such a centre
        // is not taken, and its shape values go with it.
        outln("  ++ fitted centre" + fmt::Fscreen(m.xf, 8, 2) + fmt::Fscreen(m.yf, 8, 2) + " not taken, start position kept");
        m.xf = static_cast<float>(io);
        m.yf = static_cast<float>(jo);
        m.ell = m.ang = m.rad = 0.0f;
    }
    m.xm = static_cast<float>(io) + delin;
    m.ym = static_cast<float>(jo) + deljn;
    m.mag = m.counts > 0.0f ? -2.5f * std::log10(m.counts) : 99.0f;
    m.npix = apert.na(1);
    // A failed measurement has no sky sigma: its S/N is 0, not 0/0.
    const float den = std::sqrt(static_cast<float>(m.npix)) * m.zsig;
    m.terr = den > 0.0f ? m.counts / den : 0.0f;
    if (!std::isfinite(m.terr)) m.terr = 0.0f;
    photdata.reali = m.xf;
    photdata.realj = m.yf;
    photdata.terr = m.terr;
    return m;
}

std::string list_line(int k, const Measured& m) {
    PhmObject o;
    o.num = k;
    o.x = m.xf;
    o.y = m.yf;
    o.counts = m.counts;
    o.magids = m.mag;
    o.snids = m.terr;
    o.ell = m.ell;
    o.ang = m.ang;
    o.radius = m.rad;
    o.sky = m.sky;
    o.sig = m.zsig;
    o.blank = m.blanks > 0;
    return phot_line(o);
}

void report(const Measured& m) {
    outln(blank_marked("   centroid:" + fmt::Fscreen(m.xm, 8, 2) + fmt::Fscreen(m.ym, 8, 2) + "  cts:" + fmt::Fscreen(m.counts, 9, 0) + "  mag:" +
                           fmt::Fscreen(m.mag, 8, 3) + "  S/N:" + fmt::Fscreen(m.terr, 7, 1),
                       m.blanks));
    outln("     No. of pix.:" + fmt::Iscreen(m.npix, 6) + "   e:" + fmt::Fscreen(m.ell, 5, 2) + "  ang:" + fmt::Fscreen(m.ang, 6, 2) + "  rad:" +
          fmt::Fscreen(m.rad, 6, 2) + " fc:" + fmt::Fscreen(m.xf, 8, 2) + fmt::Fscreen(m.yf, 8, 2));
}

}  // namespace

void phot_measure_list(OutFile& file, int nfr, int count, int ni, int nj, const Pics& p, const PhotParm& parm) {
    const auto n = static_cast<std::size_t>(std::max(count, 0));
    std::vector<Measured> ms(n);
    std::vector<std::string> held(n);
    for (std::size_t x = 0; x < n; ++x) {
        OutputHold hold;
        const int k = static_cast<int>(x) + 1;
        ms[x] = measure(nfr, objcat.ijoi(k, nfr), objcat.ijoj(k, nfr), ni, nj, p, parm);
        held[x] = std::move(hold.text);
    }
    std::vector<float> cx(n), cy(n), sky(n), noise(n);
    std::vector<int> li(n), lj(n);
    std::vector<char> skip(n, 0);
    for (std::size_t x = 0; x < n; ++x) {
        const int k = static_cast<int>(x) + 1;
        // Each entry is measured at its list pixel: entries on one pixel
        // measured one object, and so did entries whose pixels lie on one
        // star.  (The fitted centre is no guide: a bright neighbour within
        // the aperture can pull it onto another star.)
        cx[x] = static_cast<float>(objcat.ijoi(k, nfr));
        cy[x] = static_cast<float>(objcat.ijoj(k, nfr));
        sky[x] = ms[x].sky;
        noise[x] = ms[x].zsig;
        li[x] = objcat.ijoi(k, nfr);
        lj[x] = objcat.ijoj(k, nfr);
        // A measurement that failed (off the picture, no sky) names no object.
        skip[x] = li[x] < 1 || li[x] > ni || lj[x] < 1 || lj[x] > nj || ms[x].zsig <= 0.0f;
    }
    const FrameView f{p.frame(nfr), p.nu, p.nv, std::min(ni, p.nu), std::min(nj, p.nv)};
    const TwinMarks tw = find_twins(count, cx, cy, li, lj, skip, sky, noise, f, parm);
    for (std::size_t x = 0; x < n; ++x) {
        Measured& m = ms[x];
        if (tw.twin[x] != 0) {
            // At its own fitted centre, the place it was measured at: the
            // centre of the light it shares with the other entry may lie
            // pixels away from it.
            m.counts = 0.0f;
            m.mag = 99.0f;
            m.terr = 0.0f;
            m.ell = m.ang = m.rad = 0.0f;
        }
        out(held[x]);
        // The line, the file's as the terminal's, ends in the mark when an
        // aperture held blank pixels.
        const std::string line = list_line(static_cast<int>(x) + 1, m);
        outln(line);
        if (file.is_open()) file << line << '\n';
    }
    say_twins(tw.count);
}

void phot_measure_one(int nfr, int io, int jo, int ni, int nj, const Pics& p, const PhotParm& parm) {
    const Measured m = measure(nfr, io, jo, ni, nj, p, parm);
    report(m);
    photdata.counts = m.counts;
}

}  // namespace xov
