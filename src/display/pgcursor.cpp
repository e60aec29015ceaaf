/*
 * Runs the cursor menu that ends a plot on a screen device and the measurements it offers on a
 * plotted curve. itacur reads keys through pgcurse, changes the limits in place or opens a new
 * device, and returns an action code. itacurb calls itacur, passes codes up to 7 back to the
 * caller, and carries out the measuring codes itself. Those codes take their windows from
 * get6curs, which calls get2curs three times, and then use plotstat, plotflux or cent1d. curx and
 * cury are shared by every read, so each read starts where the previous one stopped, and
 * chosen_width keeps the width that key "p" set for itacur_width.
 */
#include "display/pgcursor.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <vector>

#include "common/console.h"
#include "common/inputs.h"
#include "common/outfiles.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "display/pgdevice.h"
#include "numeric/numlib.h"

namespace xov {

namespace {

// Cap on the y values plotstat keeps from one window; its warning text repeats the 500.
constexpr int kMaxStatPts = 500;
// Number of passes cent1d may make for the keys "+" and "-".
constexpr int kCentIter = 15;

// The last cursor position: where the next read starts.
float curx = 0.0f, cury = 0.0f;

// One cursor read into cx, cy and ch; false at an end of input.
bool readcur(float& cx, float& cy, char& ch) {
    // pgcurse reads from and writes to curx, cury, so the cursor reappears where it last was; cx,
    // cy change only on a successful read.
    if (!pgcurse(curx, cury, ch)) return false;
    cx = curx;
    cy = cury;
    return true;
}

// Devices on which the menu reads the cursor.
bool interactive(std::string_view dev) {
    // Only the first 18 characters count, with trailing blanks dropped, so "/xwin" padded with
    // blanks still matches.
    const std::string_view d = trimr(dev.substr(0, std::min<std::size_t>(18, dev.size())));
    return d == "/tek" || d == "/sun" || d == "/xwin";
}

// A field of a value that could not be computed prints as asterisks.
std::string fieldF(float v, int w, int d) { return std::isfinite(v) ? fmt::F(v, w, d) : std::string(static_cast<std::size_t>(w), '*'); }

// Leaves colour ci and the given height set; restore puts back height 1 and colour 1.
void mark(float x, float y, int ci, float height) {
    pgsci(ci);
    pgsch(height);
    pgpt1(x, y, 30);
}

void restore() {
    pgsch(1.0f);
    pgsci(1);
}

// Printed for keys "m" and "?"; the menu then goes on reading keys.
void key_summary() {
    outln(" COMMANDS a,b = expand in X direction (a=left)");
    outln("           u,v = expand in Y direction (u=upper)");
    outln("           l,r = expand box (l=lower left, r=upper right");
    outln("           x,x = statistics between 2 x's (in X)");
    outln("           f   = measure flux and eq. wid. ");
    outln("           g   = fit a Gaussian ");
    outln("           +,- = centroid for em/abs feature");
    outln("           e   = plot with user entered limits");
    outln("           c   = type co-ordinate");
    outln("           s   = replot with same limits");
    outln("           o   = replot with original limits");
    outln("           L   = switch between line and point plot");
    outln("           n   = overplot ");
    outln("           p   = plot with new device (for hardcopy)");
    outln("           m,? = type menu file");
    outln("           w   = out put plot vectors to file");
    outln("           S   = special command ");
    outln("           h,q = home (exit)");
    outln(std::string("    +++NOTE: NOT all commands are in operation in ") + "all plotting routines.");
}

// A pair of keys setting two bounds: the first key has set its bound;
// `done` sets the other and returns 1, `cancel` goes back to the menu
// (-1), other keys print the hint.  0 at an end of input.
template <class SetOther>
int second_bound(float& cx, float& cy, char done, char cancel, const char* hint, SetOther set_other) {
    // The first bound is already set before this loop, so it stays changed even when the pair is
    // cancelled. Each read moves cx, cy, so set_other takes the position of the done key: "a" at
    // x=3 and then "b" at x=7 give xmin 3 and xmax 7.
    for (;;) {
        char ch = 0;
        if (!readcur(cx, cy, ch)) return kCurLeave;
        if (ch == done) {
            set_other();
            return kCurReplot;
        }
        if (ch == cancel) return kCurPosition;
        outln(hint);
    }
}

// Key "e": both pairs of limits; false at an end of input.
bool enter_limits(float& xmin, float& xmax, float& ymin, float& ymax) {
    // Asks again while read2r returns neither done nor end of input; the prompt shows the current
    // values.
    const auto ask = [](const char* text, float& a, float& b) {
        for (;;) {
            out(std::string(text) + fmt::G(a, 12, 3) + fmt::G(b, 12, 3) + "): ");
            const int st = read2r(a, b);
            if (st == kReadEof) return false;
            if (st == kReadDone) return true;
        }
    };
    // The y limits are asked for only when the x limits were read.
    return ask(" Enter left and right limits (df:", xmin, xmax) && ask(" Enter LOWER and UPPER limits (df:", ymin, ymax);
}

// Key "p": a new device; false at an end of input.
// The line width of the device last chosen at key "p": the thickness
// asked for a hard copy, 1 for a screen.
int chosen_width = 1;

// thickness is static, so the next hard copy offers the last thickness chosen; chosen_width falls
// back to 1 until a thickness is taken.
bool new_device(std::string& dev, int& ipinit) {
    static int thickness = 0;
    chosen_width = 1;
    for (;;) {
        outln("  Replot with same parameters: enter DEVICE name ");
        out("    /tek,/sun,/ps,/vps,/xwin, exit= <ctr d> : ");
        std::string name;
        if (read_raw(name, 18) != ReadStatus::ok) return false;
        const std::string_view now = trimr(std::string_view(dev).substr(0, std::min<std::size_t>(18, dev.size())));
        // A name equal to the current device ends the loop without closing or reopening it.
        if (trimr(name) == now) break;
        // The new name is padded to at least 18 characters, the part that the device tests read.
        dev = padto(name, std::max<int>(18, static_cast<int>(dev.size())));
        // The old device is closed first; when opening fails with code 1, dev already holds the
        // refused name and the prompt comes again.
        closepg(ipinit);
        const int st = openpg(dev, ipinit);
        if (st == 0) break;
        // Without the plot library no name would do.
        if (st == 2) return false;
    }
    const std::string_view d = trimr(std::string_view(dev).substr(0, std::min<std::size_t>(18, dev.size())));
    // Screen devices and an empty name skip the thickness prompt, so the width stays 1.
    if (d.empty() || d == "/sun" || d == "/tek" || d == "/xwin") return true;
    for (;;) {
        out("  Enter plot thickness (1-21): ");
        int lw = thickness;
        const int st = read1i(lw);
        if (st == kReadEof) return false;
        // A value that could not be read, or one below 1, brings the prompt back.
        if (st != kReadDone || lw < 1) continue;
        thickness = lw;
        chosen_width = lw;
        pgslw(lw);
        return true;
    }
}

// Code 8: the plotted points to a file.
void write_points(std::span<const float> xp, std::span<const float> yp) {
    // A name that opennew refuses brings the prompt back; end of input returns without writing.
    for (;;) {
        out(" Enter file names for saving X,Y values: ");
        std::string name;
        if (read_raw(name, 20) != ReadStatus::ok) return;
        OutFile f;
        if (opennew(f, kOpennewMoveAside, 20, trimr(name)) != 0) continue;
        // Only as many lines as the shorter of the two spans; points are numbered from 1.
        const std::size_t np = std::min(xp.size(), yp.size());
        std::string line;
        for (std::size_t k = 0; k < np; ++k) {
            line = " ";
            fmt::append_I(line, static_cast<long long>(k + 1), 5);
            line += "  ";
            fmt::append_F(line, xp[k], 15, 5);
            line += "  ";
            fmt::append_F(line, yp[k], 15, 5);
            f << line << '\n';
        }
        return;
    }
}

// The mean of a window's points, or false when it holds none.
bool window_mean(float a, float b, std::span<const float> xp, std::span<const float> yp, float& mean, float& sig, int& n) {
    // plotstat prints its line itself; median, mode, maximum and minimum are dropped here.
    float rmed = 0.0f, rmod = 0.0f, rmax = 0.0f, rmin = 0.0f;
    plotstat(a, b, xp, yp, mean, rmed, rmod, sig, rmax, rmin, n);
    return n > 0;
}

}  // namespace

int itacur(float& xmin, float& xmax, float& ymin, float& ymax, float& cx, float& cy, std::string& dev, int& ipinit) {
    // On any other device no key is read and 0 is returned.
    if (!interactive(dev)) return kCurLeave;
    // Seeds the first read with the caller's position.
    curx = cx;
    cury = cy;
    for (;;) {
        char ch = 0;
        if (!readcur(cx, cy, ch)) return kCurLeave;
        int iret = kCurPosition;
        switch (ch) {
            case 'h':
            case 'q':
                return kCurLeave;
            case 'd': {
                // Key "d" measures between this position and the next one; the key of the second
                // read is ignored.
                const float x0 = cx, y0 = cy;
                if (!readcur(cx, cy, ch)) return kCurLeave;
                outln(ff("  distance in plot units: ", std::sqrt((cx - x0) * (cx - x0) + (cy - y0) * (cy - y0))));
                continue;
            }
            case 'a':
                xmin = cx;
                iret = second_bound(cx, cy, 'b', 'a', "  Enter b for right side, a to cancel", [&] { xmax = cx; });
                break;
            case 'b':
                xmax = cx;
                iret = second_bound(cx, cy, 'a', 'b', "  Enter a for left side, b to cancel", [&] { xmin = cx; });
                break;
            case 'u':
                ymax = cy;
                iret = second_bound(cx, cy, 'v', 'u', " Enter v for lower bound, u to cancel", [&] { ymin = cy; });
                break;
            case 'v':
                ymin = cy;
                iret = second_bound(cx, cy, 'u', 'v', " Enter u for upper bound, v to cancel", [&] { ymax = cy; });
                break;
            case 'l':
                xmin = cx;
                ymin = cy;
                iret = second_bound(cx, cy, 'r', 'l', " Enter r for upper right bound, l to cancel", [&] {
                    xmax = cx;
                    ymax = cy;
                });
                break;
            case 'r':
                xmax = cx;
                ymax = cy;
                iret = second_bound(cx, cy, 'l', 'r', " Enter l for lower left bound, r to cancel", [&] {
                    xmin = cx;
                    ymin = cy;
                });
                break;
            // Key "x": statistics window between this x and the x of the next "x" key; other keys
            // only print the hint.
            case 'x': {
                const float first = cx;
                mark(cx, cy, 7, 1.7f);
                for (;;) {
                    if (!readcur(cx, cy, ch)) {
                        restore();
                        return kCurLeave;
                    }
                    if (ch == 'x') break;
                    outln("  Enter x for the other side");
                }
                mark(cx, cy, 7, 1.7f);
                restore();
                // cy is set to the first x, so itacurb gets the window as cx (second x) and cy
                // (first x).
                cy = first;
                return kCurStats;
            }
            case 'f':
                return kCurFlux;
            case 'g':
                return kCurGauss;
            case '+':
                return kCurEmission;
            case '-':
                return kCurAbsorption;
            case 'e':
                // Keys "e" and "p" give 0 when input ends during their prompts.
                return enter_limits(xmin, xmax, ymin, ymax) ? kCurReplot : kCurLeave;
            case 'c':
                return kCurPosition;
            case 'w':
                return kCurWrite;
            case 'p':
                return new_device(dev, ipinit) ? kCurNewDevice : kCurLeave;
            case 'n':
                return kCurOverplot;
            case 's':
                return kCurReplot;
            case 'o':
                return kCurOriginal;
            case 'L':
                return kCurLinePoint;
            case 'S':
                return kCurSpecial;
            case 'm':
            case '?':
                key_summary();
                continue;
            // Unknown keys are ignored and the next key is read.
            default:
                continue;
        }
        // A cancelled pair goes on reading keys.
        if (iret != kCurPosition) return iret;
    }
}

// 1 until key "p" chooses a hard-copy thickness.
int itacur_width() { return chosen_width; }

int itacurb(float& xmin, float& xmax, float& ymin, float& ymax, float& cx, float& cy, std::span<const float> xp,
            std::span<const float> yp, std::string& dev, int& ipinit) {
    const int iret = itacur(xmin, xmax, ymin, ymax, cx, cy, dev, ipinit);
    // Codes up to kCurSpecial, including -1 and 0, go back to the caller; 8 and 10 to 14 are
    // handled below.
    if (iret <= kCurSpecial) return iret;
    float x1 = 0, x2 = 0, x3 = 0, x4 = 0, x5 = 0, x6 = 0;
    switch (iret) {
        case kCurWrite:
            write_points(xp, yp);
            break;
        case kCurStats: {
            float m = 0, s = 0;
            int n = 0;
            // Only the printed statistics line is wanted here.
            window_mean(cx, cy, xp, yp, m, s, n);
            break;
        }
        case kCurFlux: {
            if (get6curs(x1, x2, x3, x4, x5, x6) != 0) break;
            float flux = 0, ew = 0, s_n = 0, sky = 0;
            if (plotflux(x1, x2, x3, x4, x5, x6, xp, yp, flux, ew, s_n, sky))
                outln("  Net cts:" + fieldF(flux, 9, 2) + "  eq wid.:" + fieldF(ew, 7, 2) + "  S/N:" + fieldF(s_n, 7, 2));
            break;
        }
        case kCurGauss: {
            // The sky of the two windows; the Gaussian fit itself adds nothing.
            if (get6curs(x1, x2, x3, x4, x5, x6) != 0) break;
            float m1 = 0, s1 = 0, m2 = 0, s2 = 0;
            int n1 = 0, n2 = 0;
            // Key "g" prints the statistics of the two sky windows; the feature window x3, x4 is
            // not used.
            window_mean(x1, x2, xp, yp, m1, s1, n1);
            window_mean(x5, x6, xp, yp, m2, s2, n2);
            break;
        }
        case kCurEmission:
        case kCurAbsorption: {
            if (get6curs(x1, x2, x3, x4, x5, x6) != 0) break;
            float m1 = 0, s1 = 0, m2 = 0, s2 = 0;
            int n1 = 0, n2 = 0;
            const bool left = window_mean(x1, x2, xp, yp, m1, s1, n1);
            const bool right = window_mean(x5, x6, xp, yp, m2, s2, n2);
            // Without a sky there is no centroid.
            if (!left || !right) break;
            // The sky is the plain mean of the two window means, whatever their point counts.
            const float sky = (m1 + m2) / 2.0f;
            // +1 for emission, -1 for absorption, so that cent1d counts the depth of an absorption
            // line as positive signal.
            const int iline = iret == kCurEmission ? 1 : -1;
            float cent = 0;
            int icent = 0;
            if (!cent1d(x3, x4, sky, xp, yp, kCentIter, iline, cent, icent)) break;
            pgsci(6);
            pgsch(3.7f);
            // icent is 1-based. The marker stands at 0.9 times the point's y for emission and 1.1
            // times for absorption: with y 200, at 180 or 220.
            pgpt1(cent, (1.0f - 0.1f * static_cast<float>(iline)) * yp[static_cast<std::size_t>(icent - 1)], 30);
            restore();
            break;
        }
        default:
            break;
    }
    // Every handled code gives -1, so the caller shows the position and calls the menu again.
    return kCurPosition;
}

// Keys other than "1" and "2" are ignored, and a repeated key overwrites its position. The loop
// ends only once both have been seen, in either order; nothing makes x1 lie left of x2.
int get2curs(float& x1, float& x2, int iw, int ic) {
    pgsci(ic);
    if (iw == 1) outln(" ..Enter 2 cursors with keys 1,2, left to right");
    bool got1 = false, got2 = false;
    while (!(got1 && got2)) {
        float cx = 0, cy = 0;
        char ch = 0;
        // "Q" or end of input aborts; the colour is set back to 1 as on success.
        if (!readcur(cx, cy, ch) || ch == 'Q') {
            pgsci(1);
            return 1;
        }
        if (ch != '1' && ch != '2') continue;
        if (ch == '1') {
            x1 = cx;
            got1 = true;
        } else {
            x2 = cx;
            got2 = true;
        }
        outln(ff(ch == '1' ? " ... pt 1 entered: " : " ... pt 2 entered: ", cx, cy));
        // Each accepted point is marked at height 1.7, then the height goes back to 1.
        pgsch(1.7f);
        pgpt1(cx, cy, 30);
        pgsch(1.0f);
    }
    pgsci(1);
    return 0;
}

// Sky pairs are drawn in colour 3 and the feature pair in colour 8. It stops at the first abort,
// with the pairs taken before it already set.
int get6curs(float& x1, float& x2, float& x3, float& x4, float& x5, float& x6) {
    outln("  Enter 2 cursors with keys 1,2 for left sky...");
    if (get2curs(x1, x2, 0, 3) != 0) return 1;
    outln("  Enter 2 cursors with keys 1,2 for feature...");
    if (get2curs(x3, x4, 0, 8) != 0) return 1;
    outln("  Enter 2 cursors with keys 1,2 for right sky...");
    if (get2curs(x5, x6, 0, 3) != 0) return 1;
    return 0;
}

void plotstat(float cx, float cy, std::span<const float> x, std::span<const float> y, float& rmean, float& rmed, float& rmod,
              float& sig, float& rmax, float& rmin, int& nd) {
    // The limits may come in either order.
    const float lo = std::min(cx, cy), hi = std::max(cx, cy);
    std::vector<float> kept;
    kept.reserve(kMaxStatPts);
    const std::size_t np = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < np; ++i) {
        // Points are taken in array order and the scan stops at the first x above hi; with x
        // values that increase, that point ends the window.
        if (x[i] > hi) break;
        if (x[i] < lo) continue;
        if (static_cast<int>(kept.size()) == kMaxStatPts) {
            outln("  +++ warning, max 500 pts reached");
            break;
        }
        kept.push_back(y[i]);
    }
    nd = static_cast<int>(kept.size());
    // Median and mode are always returned as 0.
    rmed = 0.0f;
    rmod = 0.0f;
    // An empty window leaves rmean, sig, rmax and rmin as they were.
    if (nd == 0) {
        outln("  +++ limits less than 1 pixel +++");
        return;
    }
    avsigr(kept, rmean, sig, rmax, rmin, nd);
    outln(" ave:" + fmt::F(rmean, 9, 3) + "  sig:" + fmt::F(sig, 7, 3) + " max:" + fmt::F(rmax, 8, 2) + " min:" + fmt::F(rmin, 8, 2) +
          "  # of pix:" + fmt::I(nd, 3));
}

bool plotflux(float x1, float x2, float x3, float x4, float x5, float x6, std::span<const float> xp, std::span<const float> yp,
              float& flux, float& ew, float& s_n, float& sky) {
    float m1 = 0, s1 = 0, m2 = 0, s2 = 0, mf = 0, sf = 0;
    int n1 = 0, n2 = 0, nf = 0;
    const bool left = window_mean(x1, x2, xp, yp, m1, s1, n1);
    const bool right = window_mean(x5, x6, xp, yp, m2, s2, n2);
    const bool feature = window_mean(x3, x4, xp, yp, mf, sf, nf);
    // Nothing is set unless all three windows hold points.
    if (!left || !right || !feature) return false;
    sky = (m1 + m2) / 2.0f;
    const float skysig = (s1 + s2) / 2.0f;
    // Net counts are the summed excess over sky: mean 120, sky 100 over 5 points give 100.
    flux = (mf - sky) * static_cast<float>(nf);
    // The spacing of the first two points is the width of one point; with
    // a single point there is none.
    const float width = xp.size() >= 2 && yp.size() >= 2 ? std::fabs(xp[1] - xp[0]) : NAN;
    // The width of one point times the net counts over sky: width 2, flux 100, sky 100 give 2. A
    // single point yields NaN, which fieldF prints as asterisks.
    ew = width * flux / sky;
    // nf - 1 is floored at 1: nf 5 and sky sigma 10 give 100 / (2 * 10) = 5.
    s_n = flux / (std::sqrt(static_cast<float>(std::max(nf - 1, 1))) * skysig);
    return true;
}

bool cent1d(float x1, float x2, float sky, std::span<const float> xp, std::span<const float> yp, int iter, int iline, float& cent,
            int& icent) {
    // Equal limits give no window at all.
    if (x1 == x2) {
        outln("  ++ left and right side the same, no centroid");
        return false;
    }
    const int np = static_cast<int>(std::min(xp.size(), yp.size()));
    // The points are scanned in the order in which x increases: from the
    // last point when the x values decrease.  t is the place in that order.
    const bool rev = np >= 2 && xp[0] > xp[1];
    // Maps a place in the scan to a 1-based point number: with np 10 and falling x, place 1 is
    // point 10.
    const auto pnum = [&](int t) { return rev ? np + 1 - t : t; };
    const auto X = [&](int t) { return xp[static_cast<std::size_t>(pnum(t) - 1)]; };
    const auto Y = [&](int t) { return yp[static_cast<std::size_t>(pnum(t) - 1)]; };
    const float lo = std::min(x1, x2), hi = std::max(x1, x2);
    const auto no_points = [] {
        outln("  +++ limits less than 1 pixel +++");
        return false;
    };
    // Left edge: the point nearest the left limit.
    int i = 1;
    while (i <= np && X(i) < lo) ++i;
    if (i > np) return no_points();
    // Half the spacing at the left edge, or the first spacing when the edge is the first point.
    const float h = i > 1 ? std::fabs(X(i - 1) - X(i)) / 2.0f : (np > 1 ? std::fabs(X(2) - X(1)) / 2.0f : 0.0f);
    // Steps back one point when that is nearer lo: with points at 1, 2, 3 and lo 2.2, point 3 lies
    // 0.8 away, more than h 0.5, so kl is 2.
    const int kl = i > 1 && X(i) - lo > h ? i - 1 : i;
    // Right edge; a window running past the last point ends there.
    int j = kl;
    while (j <= np && X(j) < hi) ++j;
    // The same rule at the right edge, with the point past hi kept when it lies within h.
    const int kr = j > np ? np : (X(j) - hi > h ? j : j - 1);
    // The first iteration weighs only the points between the edges.
    if (kr - kl < 2) return no_points();

    // Signal above sky, sign-flipped for absorption so that a dip weighs positive.
    const auto d = [&](int t) { return static_cast<float>(iline) * (Y(t) - sky); };
    float rkl = static_cast<float>(kl), rkr = static_cast<float>(kr);
    // The half-width stays fixed: every later pass uses a window of the same size centred on the
    // last centroid.
    const float w = (rkr - rkl) / 2.0f;
    float prev = 0.0f, c = 0.0f;
    bool converged = false;
    for (int k = 1; k <= iter; ++k) {
        // The edge points kl and kr weigh by the distance of the fractional edges from them, which
        // is zero on the first pass; the interior points kl+1 to kr-1 always count in full.
        const float el = d(kl) * (static_cast<float>(kl) - rkl), er = d(kr) * (rkr - static_cast<float>(kr));
        float s = el + er, m = rkl * el + rkr * er;
        for (int t = kl + 1; t < kr; ++t) {
            s += d(t);
            m += static_cast<float>(t) * d(t);
        }
        // First moment over total signal, in places of the scan.
        c = m / s;
        // No signal in the window, or a centroid off the plotted points:
        // no position can be given.
        if (!std::isfinite(c) || c < 1.0f || c > static_cast<float>(np)) {
            outln("  ++++ non converging centroid");
            return false;
        }
        const float shown = rev ? static_cast<float>(np + 1) - c : c;
        outln(" iter# " + fmt::I(k, 2) + "  pixel centroid: " + fmt::F(shown, 9, 4));
        // Converged when the centroid moves by less than 0.0005 of a point.
        if (std::fabs(c - prev) < 0.0005f) {
            converged = true;
            break;
        }
        rkl = c - w;
        rkr = c + w;
        prev = c;
    }
    // The whole place below c; its x and the spacing below it interpolate the position.
    const int ic = static_cast<int>(c);
    // The spacing below the point; at the first point the one above it.
    const float step = ic > 1 ? X(ic) - X(ic - 1) : (np > 1 ? X(2) - X(1) : 0.0f);
    // With c 5.25, X(5) 100 and X(4) 98, the step is 2 and cent is 100.5.
    cent = X(ic) + (c - static_cast<float>(ic)) * step;
    icent = pnum(ic);
    // When all iter passes run without converging, the last centroid is still returned as true,
    // printed with the non-converging text.
    outln((converged ? "   ... converged centroid: " : "  ++++ non converging centroid: ") + fmt::F(cent, 9, 3));
    return true;
}

}  // namespace xov
