// Single-aperture photometry: the dialogue, the aperture tables, the
// measurement of each object by auphot and its lines.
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
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/outfiles.h"
#include "common/photdata.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "numeric/aperture.h"
#include "photometry/blankfill.h"
#include "photometry/linemarks.h"
#include "photometry/phmfile.h"
#include "photometry/photprompts.h"
#include "photometry/twins.h"

namespace xov {

namespace {

constexpr int kSlack = 10;  // a typed position may lie this far beyond the picture
constexpr int kWideNumber = 10000;  // the first object number wider than the phot layout's 3 columns and the blank before them

// What the dialogue offers from one use to the next.
struct Defaults {
    bool placed = false;  // a position has been used
    int i = 0, j = 0;
    std::string name = blanks(18);
    std::string comment = blanks(60);
};

Defaults& defaults() {
    static Defaults d;
    return d;
}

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

Measured measure(int nfr, int io, int jo, int ni, int nj, const Pics& p) {
    std::array<float, kMaxFitApertures> ri{};
    Measured m;
    float peak = 0.0f, deli = 0.0f, delj = 0.0f, delin = 0.0f, deljn = 0.0f;
    auphot(apert, nfr, io, jo, ri, m.ang, m.ell, peak, 1, m.rad, deli, delj, delin, deljn, 1, ni, nj, m.sky, m.zsig, 0, p,
           xovarm.iprt, xovarm.iskysec != 0 ? 1 : 0, sky_mix(xovarm, p), &m.blanks);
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

// The position of modes 1 and 2; false at an end of input.
bool position(std::array<int, 5>& nfra, int ni, int nj, int& io, int& jo) {
    Defaults& d = defaults();
    if (nfra[1] == 0 && nfra[2] == 0) {
        for (;;) {
            out("   Enter pixel co-ord (int) of object (default" + fmt::Iscreen(d.i, 5) + fmt::Iscreen(d.j, 5) + "): ");
            int a = d.i, b = d.j;
            const int st = read2i(a, b);
            if (st == kReadEof) return false;
            if (st == kReadError) continue;
            if (a > ni + kSlack || b > nj + kSlack) continue;
            io = a;
            jo = b;
            break;
        }
    } else {
        // A given position is taken as it is: auphot refuses one outside
        // the picture.
        io = nfra[1];
        jo = nfra[2];
        nfra[1] = nfra[2] = 0;
    }
    d.placed = true;
    d.i = io;
    d.j = jo;
    return true;
}

bool legal(int dd, int ss, int ni, int nj) {
    // A sky diameter beyond the largest table would make aparay refuse it
    // and leave the tables half built.
    return dd > 0 && dd < ss && dd <= std::min(ni, nj) && ss <= std::max(ni, nj) && ss <= kMaxApDiam;
}

// What the diameter question wants, said after an answer it refuses.
void wanted_diameters(int ni, int nj) {
    outln("   +++ two diameters wanted, inner (OBJECT) below outer (SKY): inner 1 to" + fmt::Iscreen(std::min(ni, nj), 5) +
          ", outer up to" + fmt::Iscreen(std::min(std::max(ni, nj), kMaxApDiam), 5) + " +++");
}

// The diameters, from nfra or asked, into the aperture tables; false at an
// end of input.
// The diameters the question offers: those in force when this picture
// takes them, else a pair that works on it (10 and 30 where it is large
// enough), so that a blank answer is never refused.
void offered(int ni, int nj, int& dd, int& ss) {
    dd = apert.iap1(1);
    ss = apert.iap2;
    if (legal(dd, ss, ni, nj)) return;
    const int s = std::min({kOfferedOuterDiam, std::max(ni, nj), kMaxApDiam});
    const int d = std::min({kOfferedInnerDiam, std::min(ni, nj), s - 1});
    if (!legal(d, s, ni, nj)) return;  // a picture too small for any pair
    dd = d;
    ss = s;
}

bool apertures(std::array<int, 5>& nfra, int ni, int nj) {
    int dd = apert.iap1(1), ss = apert.iap2;
    bool ask = nfra[3] == 0 && nfra[4] == 0;
    if (ask) offered(ni, nj, dd, ss);
    if (nfra[3] > 0) {
        dd = nfra[3];
        ss = nfra[4];
        nfra[3] = nfra[4] = 0;
    }
    for (;;) {
        if (ask) {
            outln("   Default inner and outer diameter:" + fmt::Iscreen(dd, 5) + fmt::Iscreen(ss, 5));
            out("   Enter inner (OBJECT) and outer diameter (SKY), INTEGERS: ");
            int a = dd, b = ss;
            const int st = read2i(a, b);
            if (st == kReadEof) return false;
            if (st == kReadError) {
                wanted_diameters(ni, nj);
                continue;
            }
            dd = a;
            ss = b;
        }
        if (legal(dd, ss, ni, nj)) break;
        outln(ff(" **** ILLEGAL APERTURE SIZE **** "));
        wanted_diameters(ni, nj);
        offered(ni, nj, dd, ss);
        ask = true;
    }
    apset(apert, static_cast<float>(dd), ss, xovarm.iprt);
    return true;
}

// Every object of list nfr (count entries), each line to the terminal and
// the file.  An object listed twice is measured once: the entry taken for
// another (find_twins over the list pixels) keeps its line and number, at
// its centre and with its sky, without counts, magnitude, S/N or shape.
// The lines follow once the list is judged, each after the messages of its
// measurement.
void measure_list(OutFile& file, int nfr, int count, int ni, int nj, const Pics& p) {
    const auto n = static_cast<std::size_t>(std::max(count, 0));
    std::vector<Measured> ms(n);
    std::vector<std::string> held(n);
    for (std::size_t x = 0; x < n; ++x) {
        OutputHold hold;
        const int k = static_cast<int>(x) + 1;
        ms[x] = measure(nfr, objcat.ijoi(k, nfr), objcat.ijoj(k, nfr), ni, nj, p);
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
    const TwinMarks tw = find_twins(count, cx, cy, li, lj, skip, sky, noise, f, xovarm);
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

}  // namespace

bool phodri(std::array<int, 5>& nfra, std::string_view strf, std::string_view strc, int ikkkk, const Pics& p) {
    int nfr = nfra[0];
    if (!phot_frame(nfr, ikkkk == kPhotList, p)) return true;
    nfra[0] = nfr;
    const int ni = pic.nii(nfr), nj = pic.njj(nfr);
    Defaults& d = defaults();
    if (!d.placed) {
        d.i = (ni + 1) / 2;
        d.j = (nj + 1) / 2;
    }

    std::string fnout = "n";
    int count = 1;
    if (ikkkk == kPhotList) {
        if (!phot_name(d.name, strf, fnout)) return true;
        if (fnout != "n") {
            std::string comment;
            if (!phot_comment(strc, d.comment, comment)) return true;
        }
        count = objcat.nob(nfr);
    }

    int io = 0, jo = 0;
    bool ask_position = ikkkk != kPhotList;
    for (;;) {
        if (ask_position && !position(nfra, ni, nj, io, jo)) return true;
        if (!apertures(nfra, ni, nj)) return true;

        OutFile file;
        if (ikkkk == kPhotList && fnout != "n" && opennew(file, kOpennewMoveAside, static_cast<int>(fnout.size()), fnout) != 0)
            return true;
        if (ikkkk == kPhotList && count >= kWideNumber)
            outln("  +++ object numbers from" + ff(kWideNumber) + " on take one column more, the blank before x: the fields after them keep their columns +++");
        if (ikkkk == kPhotList) {
            measure_list(file, nfr, count, ni, nj, p);
            return true;
        }
        const Measured m = measure(nfr, io, jo, ni, nj, p);
        report(m);
        photdata.counts = m.counts;
        if (ikkkk != kPhotLoop) return true;

        std::string ans;
        for (;;) {
            out("   ENTER: a=change aper., c=co-ord, ac=both, <cr>=out: ");
            ans = "  ";
            const int st = readstr(2, ans);
            if (st == kReadEof) return true;
            if (st == kReadDone) break;
        }
        const std::string_view a = trimr(ans);
        if (a == "a") {
            nfra[3] = 0;
            ask_position = false;
        } else if (a == "c") {
            nfra[3] = -1;
            nfra[1] = nfra[2] = 0;
            ask_position = true;
        } else if (a == "ac" || a == "ca") {
            nfra[3] = 0;
            nfra[1] = nfra[2] = 0;
            ask_position = true;
        } else {
            return true;
        }
    }
}

}  // namespace xov
