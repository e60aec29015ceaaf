#include "display/grayplot.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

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
#include "display/printz.h"
#include "numeric/regionsky.h"

namespace xov {

namespace {

constexpr int kMaxListFrame = 6;  // frames above this have no position list
constexpr int kTitleLen = 20;
constexpr int kDeviceLen = 18;
constexpr float kMinScale = 0.0001f;

// The variant of the command: its section limits, the name length of its
// plot files and the wording of its transformation prompt.
struct GrayCmd {
    bool large = false;  // "pgsh"
    int imax = kMaxGraySide, jmax = kMaxGraySide;
    int namelen = 13;
};

// Values kept from one plot to the next in the run and offered as the
// defaults of the prompts (0 before the first answer).
struct GrayKept {
    bool chosen = false;  // a section was chosen
    PlotSection s;
    int icen = 0, jcen = 0, iex = 0, jex = 0;
    float tr1 = 0.0f, tr4 = 0.0f, hscale = 0.0f, vscale = 0.0f;
    float thick = 0.0f, csize = 0.0f;
};
GrayKept kept_pgim, kept_pgsh;

// The section as reals, I fastest; a buffer of its own, never the picture
// store, kept for reuse.
std::vector<float> work;

void too_large(const GrayCmd& c) {
    if (c.large)
        outln(" *** can only plot " + fmt::I(c.imax, 6) + " X" + fmt::I(c.jmax, 6) + " maximum ***");
    else
        outln(" *** can only plot 670x670 maximum ***");
}

// The centre, asked when ask (or when the kept one lies off the frame);
// false at an end of input.
bool centre(GrayKept& k, int ni, int nj, bool ask) {
    for (;;) {
        int ic = k.icen, jc = k.jcen;
        if (ask) {
            // Offered: the centre last accepted when it lies in this
            // picture, else the picture's centre.
            offer_plot_centre(ni, nj, k.icen, k.jcen);
            ic = k.icen;
            jc = k.jcen;
            if (!ask2i("  Enter center of plot in I,J [" + fmt::I(ic, 5) + fmt::I(jc, 5) + "]: ", ic, jc)) return false;
        }
        if (ic > ni || jc > nj || ic < 0 || jc < 1) {
            outln("  **** CO-ORD TOO LARGE OR TOO SMALL ****");
            outln(plot_section_wanted(ni, nj));
            ask = true;
            continue;
        }
        k.icen = ic;
        k.jcen = jc;
        return true;
    }
}

// The extents (asked when ask, or when the kept ones are refused) and the
// section round the centre, cut to the frame; false at an end of input.
// An even extent gives one pixel more than asked: the work array is sized
// to the section.
bool extents(const GrayCmd& c, GrayKept& k, int ni, int nj, bool ask, PlotSection& s) {
    // Offered: the extents last accepted, else the whole picture up to the
    // largest plot.
    if (ask) offer_plot_extent(ni, nj, c.imax, c.jmax, k.iex, k.jex);
    for (;;) {
        int ie = k.iex, je = k.jex;
        if (ask) {
            if (!ask2i("  Enter extend of plot in I and J direction [" + fmt::I(ie, 5) + fmt::I(je, 5) + "]: ", ie, je))
                return false;
        }
        ask = true;
        if (ie > c.imax || je > c.jmax) {
            too_large(c);
            continue;
        }
        s.ibeg = std::max(k.icen - ie / 2, 1);
        s.iend = std::min(k.icen + ie / 2, ni);
        s.jbeg = std::max(k.jcen - je / 2, 1);
        s.jend = std::min(k.jcen + je / 2, nj);
        // A section with no pixel on the frame (a centre of 0 with an
        // extent below 2, a negative extent) has nothing to draw.
        if (s.empty()) {
            outln(" *** incorrect range input, try again....");
            outln(plot_section_wanted(ni, nj));
            answer_refused();
            continue;
        }
        k.iex = ie;
        k.jex = je;
        return true;
    }
}

// The section by its smallest corner, or by centre and extents after the
// answer 0 0; false at an end of input.
bool ask_section(const GrayCmd& c, GrayKept& k, int ni, int nj, PlotSection& s) {
    // The largest corner offered: the one last accepted when it lies in
    // this picture, else the whole picture up to the largest plot.
    if (k.s.iend < 1 || k.s.jend < 1 || k.s.iend > ni || k.s.jend > nj) {
        k.s.iend = k.s.jend = 0;
        offer_plot_extent(ni, nj, c.imax, c.jmax, k.s.iend, k.s.jend);
    }
    for (;;) {
        PlotSection t = k.s;
        if (!ask2i("  Enter smallest IJ co-ord [:" + fmt::I(t.ibeg, 5) + fmt::I(t.jbeg, 5) +
                       "]\n    (Enter 0 0 for input of center+extend): ",
                   t.ibeg, t.jbeg))
            return false;
        if (t.ibeg == 0 && t.jbeg == 0) return centre(k, ni, nj, true) && extents(c, k, ni, nj, true, s);
        if (!ask2i("  Enter largest IJ co-ord [" + fmt::I(t.iend, 5) + fmt::I(t.jend, 5) + "]: ", t.iend, t.jend))
            return false;
        const PlotSection typed = t;
        t.iend = std::min(t.iend, ni);
        t.jend = std::min(t.jend, nj);
        t.ibeg = std::max(t.ibeg, 1);
        t.jbeg = std::max(t.jbeg, 1);
        // "pgsh" takes a single row or column; "pgim" wants two at least.
        const bool bad = c.large ? t.empty() : !(t.iend > t.ibeg && t.jend > t.jbeg);
        if (bad) {
            outln(" *** incorrect range input, try again....");
            outln(plot_section_wanted(ni, nj));
            answer_refused();
            continue;
        }
        if (t.iex() > c.imax || t.jex() > c.jmax) {
            too_large(c);
            continue;
        }
        k.s = typed;
        k.iex = t.iex();
        k.jex = t.jex();
        k.icen = k.iex / 2 + t.ibeg;
        k.jcen = k.jex / 2 + t.jbeg;
        s = t;
        return true;
    }
}

// The user's origin and scales; false at an end of input.
bool ask_transform(const GrayCmd& c, GrayKept& k) {
    float t1 = k.tr1, t4 = k.tr4;
    if (c.large) {
        outln("  User-entered co-ordinate transformation:");
        if (!ask2r("   Enter initial co-ord (Dflt: horiz. :" + fmt::F(t1, 5, 1) + " vert. :" + fmt::F(t4, 5, 1) + "): ",
                   t1, t4))
            return false;
    } else {
        outln("  User-entered co-rodinate transformation:");
        if (!ask2r("   Enter plot origin co-ord [horiz. " + fmt::F(t1, 5, 1) + " vert. :" + fmt::F(t4, 5, 1) + "]: ", t1,
                   t4))
            return false;
    }
    k.tr1 = t1;
    k.tr4 = t4;
    for (;;) {
        float h = k.hscale, v = k.vscale;
        if (!ask2r("  Enter scaling (Dflt: horiz.:" + fmt::F(h, 5, 2) + " vert.:" + fmt::F(v, 5, 2) + "): ", h, v))
            return false;
        if (std::fabs(h) < kMinScale || std::fabs(v) < kMinScale) continue;
        k.hscale = h;
        k.vscale = v;
        return true;
    }
}

bool hardcopy_word(std::string_view d) {
    return d == "print" || d == "/ps" || d == "/vps" || d == "/imp" || d == "/vimp";
}

// A device's first 18 characters without trailing blanks.
std::string device18(std::string_view d) { return std::string(trimr(d.substr(0, std::min<std::size_t>(kDeviceLen, d.size())))); }

// The title of a hard copy and the device text naming its file; false at
// an end of input.  The device text keeps the whole name (a name of 18
// characters with its type does not fit 18 characters).
bool ask_title(const GrayCmd& c, std::string_view d, std::string& dev, std::string& title) {
    outln("  Enter title,    20 characters maximum:");
    std::string t;
    if (askstr("", kTitleLen, t) == kReadEof) return false;
    title = std::string(trimr(t));
    const std::string name = gray_plotfile(t, d, c.namelen);
    dev = name + std::string(d);
    outln("*** plotfile is named: " + fmt::A(name, c.namelen));
    return true;
}

// The warning of the slow terminal; false when the user stops (or input
// ended).
bool tek_goes_on(std::string_view d) {
    if (d != "/tek" && d != "/TEK") return true;
    outln(" +++Warning, pgim on /tek is VERY slow");
    std::string a;
    if (askstr("    Do you want to continue? (y=dflt/n): ", 1, a) == kReadEof) return false;
    return a[0] != 'n' && a[0] != 'N';
}

// Opens the device: with a title (a hard-copy file) in the long form.
bool open_device(const std::string& dev, bool titled) {
    return (titled ? openpg2(dev, plotdev.ipinit) : openpg(dev, plotdev.ipinit)) == 0;
}

// Step from the command's device word to an open device: the device text,
// whether a title was asked and the title; false when the command ends.
bool choose_device(const GrayCmd& c, std::string_view word, std::string& dev, bool& titled, std::string& title) {
    for (;;) {
        const std::string w = device18(word);
        std::string d = w.empty() || w == "*" ? device18(plotdev.splot) : w;
        titled = false;
        title.clear();
        if (hardcopy_word(d)) {
            if (d == "print") {
                std::string a;
                if (askstr("  Enter printer device name: /(v)ps,/(v)imp,/gplot: ", kDeviceLen, a) == kReadEof) return false;
                d = device18(a);
                if (d == "/sun" || d == "/tek") {
                    answer_refused();
                    continue;
                }
            }
            if (!ask_title(c, d, dev, title)) return false;
            titled = true;
        } else {
            outln("  pgim subcommands:  h = exit, return to xov;");
            outln("                     g = change gray scale contrast;");
            outln("                     c = type co-ordinate (alpha mode);");
            outln("                   l,r = zoom within L,R limits.");
            dev = d;
        }
        if (!tek_goes_on(d)) return false;
        return open_device(dev, titled);
    }
}

// One gray-scale plot being drawn.
struct GrayPlot {
    const Pics& p;
    int nfr = 0;
    int numpar = 0;
    GrayMap m;
    std::span<const float> work;
    float bg = 0.0f, fg = 0.0f;
};

// Step 10: frame, image, labels, title and marks on the open device dev.
// False when the command ends there.
bool draw(const GrayPlot& g, GrayKept& k, const std::string& dev, const PlotWindow& w, bool titled,
          const std::string& title) {
    int lw = 1;
    float size = 1.0f;
    if (xovarm.ilabel > 0) {
        // The defaults offered are ones that draw (a thickness of 0 or a
        // size of 0 draws neither the box nor its numbers), and such an
        // answer draws at 1 and 1.0, as the labels' own question does.
        if (k.thick < 0.99f) k.thick = 1.0f;
        if (k.csize <= 0.1f) k.csize = 1.0f;
        if (!ask2r("  Enter label plot thickness and char. siz:(dflt:" + fmt::F(k.thick, 4, 0) + fmt::F(k.csize, 6, 2) +
                       "): ",
                   k.thick, k.csize))
            return false;
        lw = std::max(nint(k.thick), 1);
        size = k.csize > 0.1f ? k.csize : 1.0f;
    }
    pgslw(lw);
    pgsch(size);
    pgenv(w.xmin, w.xmax, w.ymin, w.ymax, 1, 0);
    pgslw(1);
    pgsch(1.0f);
    gray_image(g.work, g.m, g.bg, g.fg);
    if (xovarm.ilabel > 0 && plabelsb(w.xmin, w.xmax, w.ymin, w.ymax, 1, 0, g.m.tr, g.m.s.ibeg, g.m.s.jbeg, g.m.s.iend,
                                      g.m.s.jend, xovarm.itrans, xovarm.ilabel) != 0)
        return false;
    if (titled) pglab("", "", title);
    if (g.numpar == 1) {
        if (g.nfr > kMaxListFrame) {
            if (!keptscreen(dev)) closepg(plotdev.ipinit);
            outln(" *** OBJECT FILE NUMBER MUST BE <=6 ****");
            return false;
        }
        if (g.nfr <= std::min(objcat.nposfil, kListStore)) {
            pgsci(1);
            const int nob = std::clamp(objcat.nob(g.nfr), 0, kNobStore);
            for (int n = 1; n <= nob; ++n) {
                const int i = objcat.ijoi(n, g.nfr), j = objcat.ijoj(n, g.nfr);
                pgpt1(g.m.x_of(i, j), g.m.y_of(i, j), 10);
            }
        }
    }
    return true;
}

// How the cursor loop ended.
enum class LoopEnd { done, contrast, own_device };

// Step 11 on the screen device dev, the plot drawn in w.  Zooms redraw
// here; a hard copy of key "p" is drawn and closed here.
LoopEnd cursor_loop(const GrayPlot& g, const GrayCmd& c, GrayKept& k, const std::string& dev, PlotWindow& w) {
    for (;;) {
        int ils = 1;
        float cx = (w.xmin + w.xmax) / 2.0f, cy = (w.ymin + w.ymax) / 2.0f;
        bool redraw = false;
        while (!redraw) {
            char ch = 0;
            if (!pgcurse(cx, cy, ch)) ch = 'h';
            switch (ch) {
                case 'h':
                    if (!keptscreen(dev)) closepg(plotdev.ipinit);
                    return LoopEnd::done;
                case 'g':
                    if (!keptscreen(dev)) closepg(plotdev.ipinit);
                    return LoopEnd::contrast;
                case 'c': {
                    lskip(ils);
                    const int i = g.m.i_of(cx, cy), j = g.m.j_of(cx, cy);
                    // Off the frame the pixel field stays blank: no pixel is read.
                    outln(cursor_readout(cx, cy, i, j) +
                          (on_frame(g.nfr, i, j, g.p) ? fmt::I(g.p.ix(i, j, g.nfr), 6) : fmt::X(6)));
                    break;
                }
                case 'l': {
                    if (!zoom_window(cx, cy, w)) {
                        if (!keptscreen(dev)) closepg(plotdev.ipinit);
                        return LoopEnd::done;
                    }
                    if (openpg(dev, plotdev.ipinit) != 0) return LoopEnd::done;
                    if (!draw(g, k, dev, w, false, "")) return LoopEnd::done;
                    redraw = true;
                    break;
                }
                case 'p': {
                    std::string a;
                    if (askstr("  Enter new plot device: /ps,/sun,/tek,/xwin: ", kDeviceLen, a) == kReadEof)
                        return LoopEnd::done;
                    const std::string d = device18(a);
                    if (d == "/sun" || d == "/tek") return LoopEnd::own_device;
                    std::string hdev, title;
                    if (!ask_title(c, d, hdev, title)) return LoopEnd::done;
                    // A second device beside the window: its close ends the
                    // library and so the window too.
                    if (!tek_goes_on(d) || !open_device(hdev, true)) return LoopEnd::done;
                    if (!draw(g, k, hdev, w, true, title)) return LoopEnd::done;
                    if (xovarm.ipgdate == 1) pgiden();
                    closepg(plotdev.ipinit);
                    return LoopEnd::done;
                }
                default:
                    break;
            }
        }
    }
}

// The command after its device word and frame are settled.
bool gray_run(const GrayCmd& c, GrayKept& k, int nfr, std::string_view word, int numpar, const Pics& p) {
    const int ni = section_ni(nfr, p), nj = section_nj(nfr, p);
    const bool star = device18(word) == "*";
    PlotSection s;
    if (star && k.chosen) {
        if (!centre(k, ni, nj, false) || !extents(c, k, ni, nj, false, s)) return true;
    } else if (star) {
        if (!centre(k, ni, nj, true) || !extents(c, k, ni, nj, true, s)) return true;
    } else if (!ask_section(c, k, ni, nj, s)) {
        return true;
    }
    k.chosen = true;
    k.s = s;

    const bool user = xovarm.itrans > 0;
    if (user && !ask_transform(c, k)) return true;
    GrayPlot g{p, nfr, numpar, gray_mapping(s, xovarm.iorient, user, k.tr1, k.tr4, k.hscale, k.vscale), {}, 0.0f, 0.0f};
    const PlotWindow w0 = g.m.window();
    if (!c.large) {
        const PlotTr& tr = g.m.tr;
        outln(ff("TR1-6", tr[0], tr[1], tr[2], tr[3], tr[4], tr[5]));
        outln(ff("xmin/max", w0.xmin, w0.xmax, " ymin/max", w0.ymin, w0.ymax));
    }

    // Sky and sigma from the border strips of the section.
    float rm = 0.0f, sig = 0.0f;
    int nsky = 0;
    bordersky(nfr, k.icen, k.jcen, k.iex / 2 - 3, k.jex / 2 - 3, 2, rm, sig, 1, nsky, checked_frame_pics(p, nfr));
    if (!star) csky(nfr, k.icen, k.jcen, rm, sig, nsky, checked_frame_pics(p, nfr), " ");
    g.work = gray_section(p, nfr, s);

    float down = -2.0f, up = 8.0f;
    bool ask_limits = true;
    for (;;) {
        if (ask_limits) {
            outln(" sky=" + fmt::F(rm, 9, 2) + "  sigma=" + fmt::F(sig, 9, 3) + "  dflt limits: " +
                  fmt::F(rm - 2.0f * sig, 8, 1) + fmt::F(rm + 8.0f * sig, 8, 1));
            if (!ask2r("  Enter lower and upper bound in sig (dflt=-2,+8 sig): ", down, up)) return true;
            g.bg = rm + down * sig;
            g.fg = rm + up * sig;
        }
        std::string dev, title;
        bool titled = false;
        if (!choose_device(c, word, dev, titled, title)) return true;
        PlotWindow w = w0;
        if (!draw(g, k, dev, w, titled, title)) return true;
        if (!cursordevice(dev)) {
            if (xovarm.ipgdate == 1) pgiden();
            closepg(plotdev.ipinit);
            return true;
        }
        const LoopEnd e = cursor_loop(g, c, k, dev, w);
        if (e == LoopEnd::done) return true;
        ask_limits = e == LoopEnd::contrast;
    }
}

}  // namespace

float GrayMap::x_of(int i, int j) const {
    if (iorient == 0) return tr[0] + tr[2] * static_cast<float>(s.jend - j);
    return tr[0] + tr[1] * static_cast<float>(i - s.ibeg + 1);
}

float GrayMap::y_of(int i, int j) const {
    if (iorient == 0) return tr[3] + tr[4] * static_cast<float>(s.iend - i);
    return tr[3] + tr[5] * static_cast<float>(j - s.jbeg + 1);
}

int GrayMap::i_of(float x, float y) const {
    if (iorient == 0) return s.iend - nint((y - tr[3]) / tr[4]);
    return s.ibeg - 1 + nint((x - tr[0]) / tr[1]);
}

int GrayMap::j_of(float x, float y) const {
    if (iorient == 0) return s.jend - nint((x - tr[0]) / tr[2]);
    return s.jbeg - 1 + nint((y - tr[3]) / tr[5]);
}

PlotWindow GrayMap::window() const {
    const float iex = static_cast<float>(s.iex()), jex = static_cast<float>(s.jex());
    if (iorient == 0) return {tr[0], tr[0] + jex * tr[2], tr[3], tr[3] + iex * tr[4]};
    return {tr[0], tr[0] + iex * tr[1], tr[3], tr[3] + jex * tr[5]};
}

std::array<float, 6> GrayMap::array_tr() const {
    // Element (k, l) is pixel (ibeg + k - 1, jbeg + l - 1).
    if (iorient == 0) {
        const float iex = static_cast<float>(s.iex()), jex = static_cast<float>(s.jex());
        return {tr[0] + tr[2] * jex, 0.0f, -tr[2], tr[3] + tr[4] * iex, -tr[4], 0.0f};
    }
    return {tr[0], tr[1], 0.0f, tr[3], 0.0f, tr[5]};
}

GrayMap gray_mapping(const PlotSection& s, int iorient, bool user, float tr1, float tr4, float hscale, float vscale) {
    GrayMap m;
    m.s = s;
    m.iorient = iorient == 0 ? 0 : 1;
    if (m.iorient == 0) {
        if (user)
            m.tr = {tr1, 0.0f, hscale, tr4, vscale, 0.0f};
        else
            m.tr = {static_cast<float>(s.jend), 0.0f, -1.0f, static_cast<float>(s.iend), -1.0f, 0.0f};
    } else {
        if (user)
            m.tr = {tr1, hscale, 0.0f, tr4, 0.0f, vscale};
        else
            // The origin one pixel before the section, so that pixel (I, J)
            // stands at x = I, y = J, where the axes number it.
            m.tr = {static_cast<float>(s.ibeg - 1), 1.0f, 0.0f, static_cast<float>(s.jbeg - 1), 0.0f, 1.0f};
    }
    return m;
}

std::span<const float> gray_section(const Pics& p, int nfr, const PlotSection& s) {
    if (s.empty()) return {};
    if (work.size() < s.words()) work.resize(s.words());
    const std::span<float> w(work.data(), s.words());
    section_to_reals(p, nfr, s, w);
    return w;
}

void gray_image(std::span<const float> w, const GrayMap& m, float bg, float fg) {
    // A ramp from the background colour (index 0) to the foreground
    // colour (index 1), as a gray-scale plot shades.
    std::array<float, 2> r{}, g{}, b{};
    pgqcr(0, r[0], g[0], b[0]);
    pgqcr(1, r[1], g[1], b[1]);
    const std::array<float, 2> l{0.0f, 1.0f};
    pgctab(l, r, g, b, 1.0f, 0.5f);
    const int iex = m.s.iex(), jex = m.s.jex();
    // A blank pixel is drawn as the background, the colour of the lower
    // limit, whatever the limits: never as a value of the scale.
    if (std::find(w.begin(), w.end(), kBlankReal) != w.end()) {
        static std::vector<float> shown;
        shown.assign(w.begin(), w.end());
        std::replace(shown.begin(), shown.end(), kBlankReal, bg);
        w = shown;
    }
    pgimag(w, iex, jex, 1, iex, 1, jex, bg, fg, m.array_tr());
}

std::string gray_plotfile(std::string_view title, std::string_view dev, int maxlen) {
    static constexpr std::string_view kExt = ".gray";
    const std::string_view d = trimr(dev);
    if (!(d == "/ps" || d == "/vps" || d == "/imp" || d == "/vimp")) return "pgplot.gray";
    const std::string_view t = title.substr(0, std::min<std::size_t>(12, title.size()));
    const std::size_t b = t.find_first_not_of(' ');
    if (b == std::string_view::npos || b >= 9) return "pgplot.gray";
    const std::size_t e = std::min(t.find_first_of(" .-+", b), t.size());
    if (e == b) return "pgplot.gray";
    // The word gives way so that the name keeps its extension.
    const std::size_t keep = std::min(e - b, static_cast<std::size_t>(maxlen) - kExt.size());
    return std::string(t.substr(b, keep)) + std::string(kExt);
}

bool pgshow(int nfr, std::string_view device, int numpar, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    std::string word = device18(device);
    float number = 0.0f;
    if (!word.empty() && word != "*" && read_real(word.substr(0, std::min<std::size_t>(10, word.size())), number)) {
        word.clear();
        outln("  ---default device assigned--- ");
    }
    static const GrayCmd cmd{};
    return gray_run(cmd, kept_pgim, nfr, word, numpar, p);
}

bool pgshow2(int numpar, const Pics& p) {
    if (!frame_loaded(1)) return true;
    outln("  ---Warning: pgsh works on frame 1 only");
    out("    and draws it as a hard copy  Do you want to continue? [y=dflt/n]:");
    std::string a;
    if (read_raw(a, 1) != ReadStatus::ok || a[0] == 'n') return true;
    static const GrayCmd cmd{true, kMaxGrayLargeI, kMaxGrayLargeJ, 18};
    return gray_run(cmd, kept_pgsh, 1, plotdev.hplot, numpar, p);
}

}  // namespace xov
