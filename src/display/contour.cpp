#include "display/contour.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "common/clevel.h"
#include "common/console.h"
#include "common/devices.h"
#include "common/frameloaded.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"
#include "common/xovarm.h"
#include "display/pgdevice.h"
#include "display/plabels.h"
#include "display/plotsection.h"
#include "display/printz.h"
#include "numeric/regionsky.h"
#include "objects/centroid_cmd.h"
#include "objects/liststore.h"
#include "photometry/autophot.h"
#include "photometry/phot1.h"

namespace xov {

namespace {

constexpr int kNoListFrame = 6;  // frames above this have no position list
constexpr float kFracMin = 0.01f;

using Section = PlotSection;

// What the device word "*" reuses (the previous plot's section, level kind
// and fraction), and the values last entered at the prompts.
struct ContourState {
    bool plotted = false;
    Section section;
    char kind = ' ';
    float frac = 0.0f;
    int count = kMaxLevels;
    int icen = 0, jcen = 0, iex = 0, jex = 0;
    bool tr_entered = false;
    float tr1 = 0.0f, tr4 = 0.0f, tr3 = 0.0f, tr5 = 0.0f;
};
ContourState cstate;

// The section as reals, I fastest; sized to the section, kept for reuse.
std::vector<float> work;

using Window = PlotWindow;

struct ContourPlot {
    int nfr = 0;
    Section s;
    PlotTr tr{};
    int nlev = 0;
    std::string title;

    float x_of(int j) const { return tr[0] + tr[2] * static_cast<float>(s.jend - j); }
    float y_of(int i) const { return tr[3] + tr[4] * static_cast<float>(s.iend - i); }
    int i_of(float y) const { return s.iend - nint((y - tr[3]) / tr[4]); }
    int j_of(float x) const { return s.jend - nint((x - tr[0]) / tr[2]); }
    Window window() const {
        return {tr[0], static_cast<float>(s.jex()) * tr[2] + tr[0], tr[3], static_cast<float>(s.iex()) * tr[4] + tr[3]};
    }
};

// The section by its centre and extents; false at an end of input.
bool centre_section(int nfr, int icent, int jcent, const Pics& p, Section& s) {
    const int ni = section_ni(nfr, p), nj = section_nj(nfr, p);
    int ic = icent, jc = jcent;
    bool ask = !(icent >= 1 && jcent >= 1);
    for (;;) {
        if (ask) {
            offer_plot_centre(ni, nj, cstate.icen, cstate.jcen);
            ic = cstate.icen;
            jc = cstate.jcen;
            if (!ask2i("  Enter center of plot in I,J [" + fmt::I(ic, 5) + fmt::I(jc, 5) + "]: ", ic, jc)) return false;
        }
        if (ic > ni || jc > nj || ic < 0 || jc < 1) {
            outln("  **** Co-ord too large or too small ****");
            outln(plot_section_wanted(ni, nj));
            ask = true;
            continue;
        }
        if (ask) {
            cstate.icen = ic;
            cstate.jcen = jc;
        }
        break;
    }
    offer_plot_extent(ni, nj, kMaxContourSide, kMaxContourSide, cstate.iex, cstate.jex);
    for (;;) {
        int ie = cstate.iex, je = cstate.jex;
        if (!ask2i("  Enter extend of plot in I and J direction [" + fmt::I(ie, 5) + fmt::I(je, 5) + "]: ", ie, je))
            return false;
        if (ie > kMaxContourSide || je > kMaxContourSide) {
            outln(" *** can only plot 670x670 maximum ***");
            continue;
        }
        // An even extent gives one pixel more than asked (the centre with
        // half the extent on each side); the work array is sized to it.
        s.ibeg = std::max(ic - ie / 2, 1);
        s.iend = std::min(ic + ie / 2, ni);
        s.jbeg = std::max(jc - je / 2, 1);
        s.jend = std::min(jc + je / 2, nj);
        if (s.empty()) {
            outln(" *** incorrect range input, try again....");
            outln(plot_section_wanted(ni, nj));
            answer_refused();
            continue;
        }
        cstate.iex = ie;
        cstate.jex = je;
        return true;
    }
}

// The section by its corners; false at an end of input.
bool corner_section(int nfr, const Pics& p, Section& s) {
    const int ni = section_ni(nfr, p), nj = section_nj(nfr, p);
    // Offered: the section last plotted when it lies in this picture, else
    // the picture from (1, 1) up to 670 x 670.
    Section kept = cstate.section;
    if (kept.empty() || kept.ibeg < 1 || kept.jbeg < 1 || kept.iend > ni || kept.jend > nj) {
        // From (1, 1) the largest corner is the extent.
        kept.ibeg = kept.jbeg = 1;
        kept.iend = kept.jend = 0;
        offer_plot_extent(ni, nj, kMaxContourSide, kMaxContourSide, kept.iend, kept.jend);
    }
    for (;;) {
        Section c = kept;
        if (!ask2i("  Enter upper right co-ord (small IJ) (dflt:" + fmt::I(c.ibeg, 5) + fmt::I(c.jbeg, 5) + "): ", c.ibeg,
                      c.jbeg))
            return false;
        if (!ask2i("  Enter lower left co-ord (large IJ) (dflt:" + fmt::I(c.iend, 5) + fmt::I(c.jend, 5) + "): ", c.iend,
                      c.jend))
            return false;
        c.iend = std::min(c.iend, ni);
        c.jend = std::min(c.jend, nj);
        c.ibeg = std::max(c.ibeg, 1);
        c.jbeg = std::max(c.jbeg, 1);
        if (c.empty()) {
            outln(" *** incorrect range input, try again....");
            outln(plot_section_wanted(ni, nj));
            answer_refused();
            continue;
        }
        // The work array holds at most 670 x 670 pixels, as the centre path.
        if (c.iex() > kMaxContourSide || c.jex() > kMaxContourSide) {
            outln(" *** can only plot 670x670 maximum ***");
            continue;
        }
        s = c;
        return true;
    }
}

// The plot transform: the default, or entered with itrans 1 or more; false
// at an end of input.
bool ask_transform(const Section& s, PlotTr& tr) {
    tr = {static_cast<float>(s.jend), 0.0f, -1.0f, static_cast<float>(s.iend), -1.0f, 0.0f};
    if (xovarm.itrans < 1) return true;
    if (!cstate.tr_entered) {
        cstate.tr1 = tr[0];
        cstate.tr4 = tr[3];
        cstate.tr3 = tr[2];
        cstate.tr5 = tr[4];
    }
    outln("  User-entered co-rodinate transformation:");
    float t1 = cstate.tr1, t4 = cstate.tr4;
    if (!ask2r("   Enter initial co-ord (Dflt: horiz. Jo:" + fmt::F(t1, 5, 1) + " vert. Io:" + fmt::F(t4, 5, 1) + "): ", t1,
               t4))
        return false;
    float t3 = cstate.tr3, t5 = cstate.tr5;
    for (;;) {
        if (!ask2r("  Enter scaling (Dflt: horiz. (J):" + fmt::F(t3, 5, 2) + " vert. (I):" + fmt::F(t5, 5, 2) + "): ", t3,
                   t5))
            return false;
        if (std::fabs(t3) >= 0.0001f && std::fabs(t5) >= 0.0001f) break;
    }
    cstate.tr_entered = true;
    cstate.tr1 = t1;
    cstate.tr4 = t4;
    cstate.tr3 = t3;
    cstate.tr5 = t5;
    tr = {t1, 0.0f, t3, t4, t5, 0.0f};
    return true;
}

// Outcome of one pass of the level questions.
enum class LevelAsk { done, eof, kind_again };

// The fraction of the peak for the kind "s".
LevelAsk ask_fraction(float& frac) {
    for (;;) {
        if (std::fabs(frac) < 0.0001f) frac = 1.0f;
        outln("   Enter top-most level desired (as fraction of peak)");
        float f = frac;
        out("    +'ve = exp increments, -'ve=equal increments [dflt" + fmt::F(frac, 5, 2) + "]: ");
        const int st = read1r(f);
        if (st == kReadEof) return LevelAsk::kind_again;
        if (st == kReadError) continue;
        if (f >= -kFracMin && f <= kFracMin) {
            outln(" *** ABS(fraction) must be >0.01 ***");
            continue;
        }
        frac = f;
        return LevelAsk::done;
    }
}

// Typed levels 1..count.
LevelAsk ask_user_levels(int count) {
    for (int i = 1; i <= count; ++i) {
        float v = clevel.ctl(i);
        if (!ask1r("    Enter level " + fmt::I(i, 2) + " (df:" + fmt::F(v, 7, 1) + "): ", v)) return LevelAsk::kind_again;
        clevel.ctl(i) = v;
    }
    return LevelAsk::done;
}

// Steps of the level questions; nlev receives the number of levels in
// clevel.  star: the previous kind and fraction are used without asking.
bool ask_levels(bool star, int peak, float background, float sigma, int& nlev) {
    bool ask_count = true;
    for (;;) {
        int count = cstate.count;
        char kind = cstate.kind;
        float frac = cstate.frac;
        if (!star) {
            while (ask_count) {
                int n = count;
                out("  MAX pixel= " + fmt::I(peak, 6) + "   Enter number of levels, MAX=20, [" + fmt::I(count, 3) + "]: ");
                const int st = read1i(n);
                if (st == kReadEof) return false;
                // The level record holds 20 levels: a larger count is asked again.
                if (st == kReadError || n > kMaxLevels) continue;
                count = cstate.count = n;
                break;
            }
            ask_count = true;
            outln("  Contour level types: l=previous levels, u=user input");
            outln("         e=2*CPL*sigma*i*i, s=scaled by peak");
            std::string k(1, kind);
            int st = kReadError;
            while (st == kReadError) {
                out("         (default: " + std::string(1, kind) + "): ");
                st = readstrd(1, k);
            }
            if (st == kReadEof) return false;
            kind = k[0] == ' ' ? 's' : k[0];
            cstate.kind = kind;
        }
        count = std::min(count, kMaxLevels);
        LevelAsk r = LevelAsk::done;
        // With "*" typed levels are not asked again: the stored ones are used.
        if (kind == 'l' || (star && kind != 'e' && kind != 's')) {
            int n = 0;
            for (int i = 1; i <= count; ++i)
                if (clevel.ctl(i) != 0.0f) ++n;
            count = n;
        } else if (kind == 'e') {
            count = contour_levels('e', count, 0.0f, static_cast<float>(peak), background, sigma, xovarm.cplx,
                                   xovarm.cplevel);
        } else if (kind == 's') {
            if (!star || std::fabs(frac) <= kFracMin) r = ask_fraction(frac);
            if (r == LevelAsk::done) {
                cstate.frac = frac;
                count = contour_levels('s', count, frac, static_cast<float>(peak), background, sigma, xovarm.cplx,
                                       xovarm.cplevel);
            }
        } else {
            r = ask_user_levels(count);
        }
        if (r == LevelAsk::kind_again) {
            star = false;
            ask_count = false;
            continue;
        }

        outln("  cplt subcommands:  h = exit, return to xov;");
        outln("                     p = replot with new device;");
        outln("                   l,r = zoom within L,R limits;");
        outln("   c = cursor co-ordinate, d+d = distance between cursors;");
        outln("   n,N,m,M,a,x,t,w,+,* = same as sdis commands");
        outln(" Contour levels: background=" + fmt::F(background, 9, 2) + "  sigma=" + fmt::F(sigma, 9, 3));
        if (count <= 0) {
            star = false;
            continue;
        }
        std::string line;
        for (int i = 1; i <= count; ++i) {
            line += "    " + fmt::I(i, 2) + " " + fmt::F(clevel.ctl(i), 7, 1);
            if (i % 4 == 0 || i == count) {
                outln(line);
                line.clear();
            }
        }
        std::string ok = " ";
        if (askstr("  Are contour levels OK? y=<cr>/n :", 1, ok) == kReadEof) return false;
        if (ok[0] == 'n') {
            star = false;
            continue;
        }
        nlev = count;
        return true;
    }
}

// Draws frame, labels and contours on the open device; false when input
// ended at the labels.
bool draw(const ContourPlot& pl, std::string_view dev, const Window& w) {
    if (keptscreen(dev)) {
        pgscr(0, xovarm.red, xovarm.green, xovarm.blue);
        pgshls(0, xovarm.hue, xovarm.light, xovarm.sat);
        pgsci(xovarm.ici);
    }
    if (xovarm.itrans == 2) {
        outln(" ... large character");
        pgsch(1.8f);
    }
    if (xovarm.ilabel >= 1) {
        if (plabels(w.xmin, w.xmax, w.ymin, w.ymax, 1, 0, pl.tr, pl.s.iend, pl.s.jend, xovarm.itrans, xovarm.ilabel) != 0)
            return false;
    } else {
        pgenv(w.xmin, w.xmax, w.ymin, w.ymax, 1, 0);
    }
    // Element (ia, ja) of the work array is pixel (ibeg + ia - 1, jbeg + ja - 1).
    const int iex = pl.s.iex(), jex = pl.s.jex();
    const std::array<float, 6> t{pl.tr[0] + pl.tr[2] * static_cast<float>(jex), 0.0f, -pl.tr[2],
                                 pl.tr[3] + pl.tr[4] * static_cast<float>(iex), -pl.tr[4], 0.0f};
    std::array<float, kMaxLevels> lev{};
    for (int k = 1; k <= pl.nlev; ++k) lev[static_cast<std::size_t>(k - 1)] = clevel.ctl(k);
    const std::span<const float> a = std::span<const float>(work).first(static_cast<std::size_t>(iex) * static_cast<std::size_t>(jex));
    const std::span<const float> c = std::span<const float>(lev).first(static_cast<std::size_t>(pl.nlev));
    // Blank pixels hold no data: no contour is drawn through a cell that
    // touches one (else the edge of a blank area would be drawn as a cliff).
    if (std::find(a.begin(), a.end(), kBlankReal) != a.end())
        pgconb(a, iex, jex, 1, iex, 1, jex, c, t, kBlankReal);
    else
        pgcons(a, iex, jex, 1, iex, 1, jex, c, t);
    if (!pl.title.empty()) pglab("", "", pl.title);
    return true;
}

// Ends a plot on a hard-copy device: the identification line, then close.
void finish_hardcopy() {
    if (xovarm.ipgdate >= 1) pgiden();
    closepg(plotdev.ipinit);
}

// The plot-file name for a title and a device: the title's first word (from
// its first 12 characters) or "contour", "." and the device type.
std::string plotfile_name(std::string_view title, std::string_view dev) {
    const std::string_view t = title.substr(0, std::min<std::size_t>(12, title.size()));
    const std::size_t b = t.find_first_not_of(' ');
    std::string word;
    if (b != std::string_view::npos) {
        const std::size_t e = t.find_first_of(" .-+", b);
        word = std::string(t.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b));
    }
    if (word.empty()) word = "contour";
    std::string_view type = trimr(dev);
    if (!type.empty() && type[0] == '/') type.remove_prefix(1);
    return word + "." + std::string(type);
}

// The line of key "c": plot position, pixel and its value (no value for a
// pixel off the frame).
std::string cursor_line(const ContourPlot& pl, float x, float y, int i, int j, const Pics& p) {
    std::string s = cursor_readout(x, y, i, j);
    if (on_frame(pl.nfr, i, j, p)) s += fmt::I(p.ix(i, j, pl.nfr), 6);
    return s;
}

// Marks the objects of list l with a marker in a colour; numbered > 0
// writes each object's number dy above (or, negative, below) its mark.
void mark_list(const ContourPlot& pl, int l, int marker, int colour, bool numbered, float dy) {
    if (l < 1 || l > std::min(objcat.nposfil, kListStore)) return;
    pgsci(colour);
    const int nob = objcat.nob(l);
    for (int k = 1; k <= nob; ++k) {
        const float x = pl.x_of(objcat.ijoj(k, l)), y = pl.y_of(objcat.ijoi(k, l));
        pgpt1(x, y, marker);
        if (numbered) {
            std::string f(5, ' ');
            int next = 0;
            encode(f, static_cast<float>(k), 1, 0, next);
            pgptxt(x, y + dy, 0.0f, 0.5f, trimr(f));
        }
    }
}

// Adds the brightest of the 3 x 3 pixels round (i, j), clipped to the
// frame, to the frame's list.
void add_brightest(const ContourPlot& pl, int i, int j, const Pics& p) {
    int bi = 0, bj = 0, best = 0;
    bool any = false;
    for (int jj = j - 1; jj <= j + 1; ++jj)
        for (int ii = i - 1; ii <= i + 1; ++ii) {
            if (!on_frame(pl.nfr, ii, jj, p)) continue;
            const int v = p.ix(ii, jj, pl.nfr);
            if (!any || v > best) {
                best = v;
                bi = ii;
                bj = jj;
                any = true;
            }
        }
    if (!any) return;
    int inn = 0;
    addobj(bi, bj, inn, pl.nfr);
    if (inn == 0) return;
    const float x = pl.x_of(bj), y = pl.y_of(bi);
    outln(ff(y, x));
    pgsci(1);
    pgpt1(x, y, 8);
    rbell(1);
}

// The cursor menu on a screen device.
void cursor_menu(ContourPlot& pl, std::string& dev, const Pics& p) {
    Window w = pl.window();
    float cx = (w.xmin + w.xmax) / 2.0f, cy = (w.ymin + w.ymax) / 2.0f;
    int ils = 1;
    auto leave = [&]() {
        if (!keptscreen(dev)) closepg(plotdev.ipinit);
        if (xovarm.itrans == 2) pgsch(1.0f);
    };
    for (;;) {
        const bool tek = trimr(dev) == "/tek";
        char ch = 0;
        if (!pgcurse(cx, cy, ch)) {
            leave();
            return;
        }
        const int i = pl.i_of(cy), j = pl.j_of(cx);
        const bool skip = tek && std::string_view("cmaxt+*").find(ch) != std::string_view::npos;
        if (skip) lskip(ils);
        switch (ch) {
            case 'h':
                leave();
                return;
            case 'p': {
                outln("  Replot with same parameter: enter DEVICE name, ");
                std::string name;
                if (askstr("    ( /xwin,/tek,/sun,/ps,/vps): ", 18, name) == kReadEof) return;
                const std::string nd(trimr(name));
                if (cursordevice(nd)) {
                    // A screen device: the plot is drawn again there.
                    if (nd != trimr(dev)) closepg(plotdev.ipinit);
                    dev = nd;
                    if (openpg(dev, plotdev.ipinit) != 0) return;
                    if (!draw(pl, dev, w)) return;
                    continue;
                }
                std::string title;
                if (askstr("  Enter title,    20 characters maximum:", 20, title) == kReadEof) return;
                pl.title = std::string(trimr(title));
                const std::string fname = plotfile_name(title, nd);
                closepg(plotdev.ipinit);
                outln("*** plotfile is named: " + fmt::A(fname, std::max(12, static_cast<int>(fname.size()))));
                dev = fname + nd;
                if (openpg2(dev, plotdev.ipinit) != 0) return;
                if (draw(pl, dev, w)) {
                    finish_hardcopy();
                } else {
                    closepg(plotdev.ipinit);
                }
                return;
            }
            case 'l': {
                if (!zoom_window(cx, cy, w)) {
                    leave();
                    return;
                }
                if (openpg(dev, plotdev.ipinit) != 0) return;
                if (!draw(pl, dev, w)) return;
                continue;
            }
            case 'c':
                outln(cursor_line(pl, cx, cy, i, j, p));
                break;
            case 'd': {
                const float x1 = cx, y1 = cy;
                char k = 0;
                if (!pgcurse(cx, cy, k)) {
                    leave();
                    return;
                }
                const float d = std::sqrt((cx - x1) * (cx - x1) + (cy - y1) * (cy - y1));
                outln("  distance: (" + fmt::F(cx, 7, 2) + "," + fmt::F(cy, 7, 2) + ") - (" + fmt::F(x1, 7, 2) + "," +
                      fmt::F(y1, 7, 2) + ") ==" + fmt::F(d, 8, 3));
                break;
            }
            case 'n':
            case 'N':
                if (pl.nfr > kNoListFrame)
                    outln(" *** OBJECT FILE NUMBER MUST BE <=6 ****");
                else
                    mark_list(pl, pl.nfr, 10, 7, ch == 'N', -0.019f * std::fabs(w.ymax - w.ymin));
                break;
            case 'm':
            case 'M': {
                int l = 0;
                bool got = false;
                for (;;) {
                    out(" Enter posf number: ");
                    const int st = read1i(l);
                    if (st == kReadEof) break;
                    if (st == kReadDone && l >= 1 && l <= kNoListFrame) {
                        got = true;
                        break;
                    }
                }
                if (got) mark_list(pl, l, 7, 5, ch == 'M', 0.018f * std::fabs(w.ymax - w.ymin));
                break;
            }
            case 'a':
                if (pl.nfr > kNoListFrame) {
                    outln(" FRAME #>=6, NO POSITION FILE");
                } else {
                    outln(cursor_line(pl, cx, cy, i, j, p));
                    add_brightest(pl, i, j, p);
                }
                break;
            case 'x': {
                outln(fmt::F(cy, 7, 1) + fmt::F(cx, 7, 1));
                int ir = 0, jr = 0, idel = 0;
                zapobj(pl.nfr, i, j, ir, jr, idel);
                if (idel == 1) {
                    pgsci(4);
                    pgsch(2.0f);
                    pgpt1(pl.x_of(jr), pl.y_of(ir), 5);
                    pgsch(1.0f);
                    rbell(1);
                }
                break;
            }
            case 'w': {
                outln(" -- estimated FWHM for " + ff(i, j));
                std::array<int, 5> nfra{pl.nfr, i, j, 21, 55};
                apdri(nfra, "", "", kAuphSeeing, p);
                break;
            }
            case 't':
                // Off the frame only the position is shown: no pixel is read.
                if (on_frame(pl.nfr, i, j, p))
                    printz({pl.nfr, i, j, 11, 11}, "1", 0, p);
                else
                    outln(cursor_line(pl, cx, cy, i, j, p));
                break;
            case '+': {
                outln("  -- iterative centroid from " + ff(i, j));
                std::array<int, 5> nfra{pl.nfr, i, j, 5, 49};
                dpcent(nfra, p, 0);
                break;
            }
            case '*': {
                outln(" -- aperture photometry around " + ff(i, j));
                std::array<int, 5> nfra{pl.nfr, i, j, 0, 0};
                phodri(nfra, "", "", kPhotOne, p);
                break;
            }
            default:
                continue;
        }
        pgsci(xovarm.ici);
    }
}

}  // namespace

int contour_levels(char kind, int count, float frac, float peak, float background, float sigma, float cplx,
                   float cplevel) {
    count = std::clamp(count, 0, kMaxLevels);
    if (kind == 'e') {
        for (int i = 1; i <= count; ++i)
            clevel.ctl(i) = 2.0f * static_cast<float>(i * i) * cplx * sigma + background;
        return count;
    }
    if (count == 0) return 0;
    if (frac < 0.0f) {
        const float step = (peak - background) * std::fabs(frac) / static_cast<float>(count);
        for (int i = 1; i <= count; ++i) clevel.ctl(i) = background + static_cast<float>(i) * step;
        return count;
    }
    // Down from the top by the ratio cplevel, while the increment is at
    // least cplx sigma; the levels kept move to the front.
    std::array<float, kMaxLevels + 1> lv{};
    float inc = (peak - background) * frac;
    int first = count + 1;
    for (int i = count; i >= 1; --i) {
        if (inc < cplx * sigma) break;
        lv[static_cast<std::size_t>(i)] = background + inc;
        first = i;
        inc *= cplevel;
    }
    const int n = count - first + 1;
    for (int k = 1; k <= kMaxLevels; ++k) clevel.ctl(k) = k <= n ? lv[static_cast<std::size_t>(first + k - 1)] : 0.0f;
    outln("     ////" + fmt::I(n, 4) + " levels will be plotted ////");
    return n;
}

bool contourpg(int nfr, std::string_view device, int icent, int jcent, int inputpar, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;

    // The device word: a number stands for the default device; "*" before
    // any plot is a blank word.
    std::string dev(trimr(device.substr(0, std::min<std::size_t>(60, device.size()))));
    float number = 0.0f;
    if (!dev.empty() && dev != "*" && read_real(dev, number)) {
        dev.clear();
        outln("  ---default device assigned--- ");
    }
    if (dev == "*" && !cstate.plotted) dev.clear();
    const bool star = dev == "*";

    ContourPlot pl;
    pl.nfr = nfr;
    bool have = false;
    if (star) {
        // The previous section, cut to this frame.
        pl.s = cstate.section;
        pl.s.iend = std::min(pl.s.iend, section_ni(nfr, p));
        pl.s.jend = std::min(pl.s.jend, section_nj(nfr, p));
        have = !pl.s.empty();
    }
    if (!have) {
        const bool ok = inputpar == 0 ? centre_section(nfr, icent, jcent, p, pl.s) : corner_section(nfr, p, pl.s);
        if (!ok) return true;
    }
    cstate.section = pl.s;
    const int iex = pl.s.iex(), jex = pl.s.jex();
    const int icen = iex / 2 + pl.s.ibeg, jcen = jex / 2 + pl.s.jbeg;
    if (!ask_transform(pl.s, pl.tr)) return true;

    // Sky from the border strips of the section.
    float sky = 0.0f, sig = 0.0f;
    int nsky = 0;
    bordersky(nfr, icen, jcen, iex / 2, jex / 2, 2, sky, sig, 1, nsky, checked_frame_pics(p, nfr));
    if (!star) csky(nfr, icen, jcen, sky, sig, nsky, checked_frame_pics(p, nfr), " ");

    // The peak, and the section into the work array as reals.
    work.resize(static_cast<std::size_t>(iex) * static_cast<std::size_t>(jex));
    const int peak = section_to_reals(p, nfr, pl.s, work);

    if (!ask_levels(star, peak, sky, sig, pl.nlev)) return true;

    if (dev.empty() || dev == "*") dev = std::string(trimr(plotdev.splot));
    if (openpg(dev, plotdev.ipinit) != 0) return true;
    cstate.plotted = true;
    if (!draw(pl, dev, pl.window())) {
        if (!keptscreen(dev)) closepg(plotdev.ipinit);
        return true;
    }
    if (!cursordevice(dev)) {
        finish_hardcopy();
        return true;
    }
    cursor_menu(pl, dev, p);
    return true;
}

}  // namespace xov
