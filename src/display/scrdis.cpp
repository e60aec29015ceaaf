#include "display/scrdis.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/cmdhooks.h"
#include "common/console.h"
#include "common/devices.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/outfiles.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "display/pgdevice.h"
#include "display/printz.h"
#include "numeric/pstat.h"
#include "objects/centroid_cmd.h"
#include "objects/liststore.h"
#include "photometry/autophot.h"
#include "photometry/phot1.h"

namespace xov {

namespace {

constexpr int kDevLen = 18;
constexpr int kTitleLen = 20;
constexpr int kMaxDelete = 50;
constexpr int kDeleteText = 80;

// The devices the display runs on.
bool cursor_device(std::string_view dev) { return dev == "/sun" || dev == "/tek" || dev == "/xwin"; }

// The frames that own a position list.
bool has_list(int f) { return f >= 1 && f <= objcat.nposfil && f <= kListStore; }

// The values key "b" offers: those last entered there (0 before any).
struct BoxAnswer {
    int n = 0, ei = 0, ej = 0;
};
BoxAnswer lastbox;

enum class Next { sky, level, done };

struct Display {
    const Pics& p;
    int nfr = 0;
    int ni = 0, nj = 0;      // the frame size at the start: the zoom's limits
    std::string dev;         // the device of the next drawing
    std::string screen;      // the screen device the display runs on
    SdisWindow w, given;     // the window shown and that of the command
    float rmode = 0.0f, sig = 0.0f;
    HardBand band;
    int ils = 1;

    bool shared_screen() const { return !keptscreen(screen); }
    // Blank lines before a key's output on a screen shared with the text.
    void skip() {
        if (shared_screen()) lskip(ils);
    }
    // The end of the display: a hard copy chosen with key "p" and not yet
    // drawn is drawn now, so that it is not lost; then the device is closed
    // unless it is a kept screen.
    void leave() {
        if (!cursor_device(trimr(dev))) hardcopy();
        if (!keptscreen(dev)) closepg(plotdev.ipinit);
    }
    int imin() const { return nint(w.ymin); }
    int imax() const { return nint(w.ymax); }
    int jmin() const { return nint(w.xmin); }
    int jmax() const { return nint(w.xmax); }

    void sky();
    bool level();
    void frame() const;
    void hardcopy();
    bool open();
    Next menu();
    void marks(int list, int marker, bool numbers, float dy) const;
    void add_brightest(int i, int j);
    bool delete_objects();
    bool ask_box(int i, int j);
    bool hardcopy_device();
};

void Display::sky() {
    const SdisSkyBox b = sdisskybox(w);
    int npix = 0;
    pstat_window(nfr, b.k1, b.k3, b.k2, b.k4, rmode, sig, npix, -1, p);
}

// The sky line and the level question; false at an end of input.
bool Display::level() {
    outln("  Sky=" + fmt::F(rmode, 10, 1) + "  sigma/pix=" + fmt::F(sig, 9, 2));
    float rmult = 0.0f;
    if (!ask1r("   ENTER plot level in units of sigma (dflt=2.5): ", rmult)) return false;
    // Each new window asks again, with the same text when its sky is the same.
    answer_taken();
    band = sdisband(rmode, sig, rmult);
    return true;
}

// The box over the window, J falling to the right and I upwards.
void Display::frame() const {
    pgenv(w.xmax, w.xmin, w.ymax, w.ymin, 1, 0);
    pglab("J/y Axis", "I/x axis", "F#");
}

// Opens the device of the next drawing and draws the box.  A hard copy
// gets the box, the labels and the dots of the band and is closed; the
// display then goes on on its screen.  False when the screen cannot be
// opened.
// The hard copy of the device chosen with key "p": box, labels and the
// dots of the band, closed at once; the next drawing is on the screen.
void Display::hardcopy() {
    // The library holds one device at a time: the screen is closed while
    // the file is drawn.
    closepg(plotdev.ipinit);
    if (openpg2(dev, plotdev.ipinit) == 0) {
        frame();
        hardmapdots(p, nfr, band, imin(), imax(), jmin(), jmax());
        closepg(plotdev.ipinit);
    }
    dev = screen;
}

bool Display::open() {
    if (!cursor_device(trimr(dev))) hardcopy();
    if (openpg(dev, plotdev.ipinit) != 0) return false;
    if (keptscreen(dev)) {
        pgscr(0, xovarm.red, xovarm.green, xovarm.blue);
        pgshls(0, xovarm.hue, xovarm.light, xovarm.sat);
        pgsci(xovarm.ici);
    }
    frame();
    return true;
}

// Every object of list l: marker at x = J, y = I, with its number at dy
// from it.
void Display::marks(int list, int marker, bool numbers, float dy) const {
    const int nob = std::clamp(objcat.nob(list), 0, kNobStore);
    std::string field(4, ' ');
    for (int k = 1; k <= nob; ++k) {
        const float x = static_cast<float>(objcat.ijoj(k, list)), y = static_cast<float>(objcat.ijoi(k, list));
        pgpt1(x, y, marker);
        if (!numbers) continue;
        int nptr = 0;
        field.assign(4, ' ');
        encode(field, static_cast<float>(k), 1, 0, nptr);
        pgtext(x, y + dy, field);
    }
}

// The brightest pixel of the 3 x 3 around (i, j), cut to the frame, J
// outer and I inner, (i, j) first and replaced only by a brighter pixel,
// goes into the frame's list and is marked.
void Display::add_brightest(int i, int j) {
    const int ni_f = pic.nii(nfr), nj_f = pic.njj(nfr);
    int bi = i, bj = j;
    std::int32_t best = p.ix(i, j, nfr);
    for (int jj = std::max(j - 1, 1); jj <= std::min(j + 1, nj_f); ++jj)
        for (int ii = std::max(i - 1, 1); ii <= std::min(i + 1, ni_f); ++ii) {
            const std::int32_t v = p.ix(ii, jj, nfr);
            if (v > best) {
                best = v;
                bi = ii;
                bj = jj;
            }
        }
    int inn = 0;
    addobj(bi, bj, inn, nfr);
    if (inn == 0) return;
    pgsci(2);
    pgpt1(static_cast<float>(bj), static_cast<float>(bi), 8);
    rbell(1);
    pgsci(xovarm.ici);
}

// Key "d": the numbers of the objects to remove; false at an end of input.
bool Display::delete_objects() {
    std::string text;
    if (askstr(" Enter obj #s to be deleted \n", kDeleteText, text) == kReadEof) return false;
    const std::string_view t = text;
    const std::size_t b = t.find_first_not_of(' ');
    if (b == std::string_view::npos) return true;
    std::vector<int> nff;
    int nfile = 0;
    mfnum(t.substr(b), kDeleteText, nff, kMaxDelete, nfile, 0);
    if (nfile > 0) delobj(std::span<const int>(nff.data(), static_cast<std::size_t>(nfile)), nfr);
    return true;
}

// Key "b": box number and extents, then the box centred on (i, j); false
// at an end of input.
bool Display::ask_box(int i, int j) {
    skip();
    outln();
    BoxAnswer a = lastbox;
    for (;;) {
        out(" Enter BOX# & extends in I,J:(!3 integers!): ");
        BoxAnswer t = a;
        const int st = readi4(3, t.n, t.ei, t.ej);
        if (st == kRead4Eof) return false;
        if (st == kRead4Error) continue;
        // Nine boxes; 0 lets makebox ask for the number.
        if (t.n < 0 || t.n > 9) continue;
        a = t;
        break;
    }
    lastbox = a;
    make_box(a.n, i, j, a.ei, a.ej, "b", -2);
    return true;
}

// Key "p": a title and a device for the next drawing; false at an end of
// input.
bool Display::hardcopy_device() {
    std::string title;
    if (askstr("  Enter title,    20 characters maximum:\n", kTitleLen, title) == kReadEof) return false;
    const std::string word = hardmapword(title);
    std::string file = word.empty() ? "gplot.map" : word + ".map";
    if (file.size() > 16) file.resize(16);
    outln("   Enter plot device name (/xwin,/tek,/sun,");
    std::string ans;
    if (askstr("       default=/ps : ", kDevLen, ans) == kReadEof) return false;
    const std::string a(trimr(ans));
    if (cursor_device(a)) {
        dev = screen = a;
        return true;
    }
    dev = file + (a.empty() ? std::string("/ps") : a);
    outln(" " + std::string("  --- PG Plot-file named: ") + fmt::A(file, 16));
    return true;
}

Next Display::menu() {
    float cx = (w.xmin + w.xmax) / 2.0f, cy = (w.ymin + w.ymax) / 2.0f;
    for (;;) {
        char ch = 0;
        if (!pgcurse(cx, cy, ch)) return Next::done;
        const int i = nint(cy), j = nint(cx);
        const bool inside = on_picture(nfr, i, j);
        const float ext = std::fabs(w.ymin - w.ymax);
        switch (ch) {
            case 'h':
                return Next::done;
            case 's':
                hardmapdots(p, nfr, band, imin(), imax(), jmin(), jmax());
                break;
            case 'e':
                rbell(1);
                ils = 0;
                return Next::level;
            case '?':
                help_topic("TT", "cc");
                break;
            case 'n':
            case 'N':
                if (!has_list(nfr)) {
                    outln(ff(" *** OBJECT FILE NUMBER MUST BE <= ", objcat.nposfil, "  ****"));
                    break;
                }
                pgsci(13);
                marks(nfr, 10, ch == 'N', -0.019f * ext);
                pgsci(xovarm.ici);
                break;
            case 'm':
            case 'M': {
                skip();
                int l = 0;
                for (;;) {
                    if (!ask1i(" Enter posf number: ", l)) return Next::done;
                    if (has_list(l)) break;
                }
                pgsci(8);
                marks(l, 7, ch == 'M', 0.018f * ext);
                pgsci(xovarm.ici);
                break;
            }
            case 'f': {
                skip();
                int f = 0;
                if (!ask1i("  Enter new frame #: ", f)) return Next::done;
                if (querynfr(f, p.kf, 0) != kQnfrDone) return Next::done;
                nfr = f;
                return Next::level;
            }
            case 'u':
                w = {1.0f, static_cast<float>(ni), 1.0f, static_cast<float>(nj)};
                return Next::sky;
            case 'y':
                w = given;
                return Next::sky;
            case 'l':
            case 'r':
            case 'z':
            case 'v': {
                const float x1 = cx, y1 = cy;
                char k = 0;
                if (!pgcurse(cx, cy, k)) return Next::done;
                if (k == ch) break;
                SdisWindow z = w;
                if (k == 'r') {
                    z = {cy, y1, cx, x1};
                } else if (k == 'l') {
                    z = {y1, cy, x1, cx};
                } else if (k == 'v' || k == 'z') {
                    z = {std::min(y1, cy), std::max(y1, cy), std::min(x1, cx), std::max(x1, cx)};
                } else if (ch == 'r') {
                    // The first key's corner: "r" the upper right (smaller I
                    // and J), the others the lower left.
                    z.ymin = y1;
                    z.xmin = x1;
                } else {
                    z.ymax = y1;
                    z.xmax = x1;
                }
                if (z.xmax - z.xmin < 1.0f || z.ymax - z.ymin < 1.0f) break;
                const auto cut = [](float v, int n) { return std::clamp(v, 1.0f, static_cast<float>(std::max(n, 1))); };
                z = {cut(z.ymin, ni), cut(z.ymax, ni), cut(z.xmin, nj), cut(z.xmax, nj)};
                // Corners clamped onto one edge leave nothing to show.
                if (z.xmax - z.xmin < 1.0f || z.ymax - z.ymin < 1.0f) break;
                w = z;
                return Next::sky;
            }
            case 'c':
            case 'b':
                // Off the frame no pixel is read or saved.
                if (!inside) break;
                skip();
                outln(" " + fmt::F(cy, 6, 1) + fmt::F(cx, 6, 1) + fmt::I(p.ix(i, j, nfr), 6));
                save_cursor(i, j, 0);
                if (ch == 'b' && !ask_box(i, j)) return Next::done;
                break;
            case 'a':
                if (!has_list(nfr)) {
                    skip();
                    outln(ff(" FRAME #>=", objcat.nposfil, ", NO POSITION FILE"));
                    break;
                }
                if (!inside) break;
                skip();
                outln(" " + fmt::F(cy, 6, 1) + fmt::F(cx, 6, 1));
                add_brightest(i, j);
                break;
            case 'd':
                skip();
                if (!has_list(nfr)) {
                    outln(ff(" FRAME #>=", objcat.nposfil, ", NO POSITION FILE"));
                    break;
                }
                if (!delete_objects()) return Next::done;
                break;
            case 'x': {
                if (!inside) break;
                skip();
                outln(" " + fmt::F(cy, 6, 1) + fmt::F(cx, 6, 1));
                int ir = 0, jr = 0, idel = 0;
                zapobj(nfr, i, j, ir, jr, idel);
                if (idel == 1) {
                    pgsci(2);
                    pgsch(2.0f);
                    pgpt1(static_cast<float>(jr), static_cast<float>(ir), 5);
                    pgsci(xovarm.ici);
                    pgsch(1.0f);
                    rbell(1);
                }
                break;
            }
            case 'p':
                skip();
                if (!hardcopy_device()) return Next::done;
                break;
            case 'w': {
                skip();
                std::array<int, 5> nfra{nfr, i, j, 21, 55};
                apdri(nfra, "", "", kAuphSeeing, p);
                break;
            }
            case 't':
                if (trimr(screen) == "/sun") {
                    printz({nfr, i, j, 11, 11}, "1", 0, p);
                } else {
                    skip();
                    printz({nfr, i, j, 7, 7}, "1", 0, p);
                }
                break;
            case '+': {
                skip();
                std::array<int, 5> nfra{nfr, i, j, 5, 49};
                dpcent(nfra, p, 0);
                break;
            }
            case '*': {
                skip();
                std::array<int, 5> nfra{nfr, i, j, 0, 0};
                phodri(nfra, "", "", kPhotOne, p);
                break;
            }
            default:
                break;
        }
    }
}

}  // namespace

SdisSkyBox sdisskybox(const SdisWindow& w) {
    SdisSkyBox b;
    b.k1 = std::max(nint(w.ymin + (w.ymax - w.ymin) / 3.0f - 15.0f), nint(w.ymin));
    b.k2 = std::min(b.k1 + 30, nint(w.ymax));
    b.k3 = std::max(nint(w.xmin + (w.xmax - w.xmin) / 3.0f - 15.0f), nint(w.xmin));
    b.k4 = std::min(b.k3 + 30, nint(w.xmax));
    return b;
}

HardBand sdisband(float rmode, float sig, float rmult) {
    if (rmult < 0.0001f) rmult = 2.5f;
    if (sig <= 0.00001f) {
        const int lo = nint(rmode + 1.0f);
        return {lo, lo + 10};
    }
    return {trunc_int(rmode + rmult * sig), trunc_int(rmode + 7.0f * rmult * sig)};
}

bool scrdis(std::array<int, 5>& nfra, std::string_view scom, const Pics& p) {
    int f = nfra[0];
    if (querynfr(f, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(f)) return true;
    // A digit or a blank first (a window on the command line, or nothing):
    // the screen device.
    const char c0 = scom.empty() ? ' ' : scom.front();
    const std::string dev(c0 == ' ' || (c0 >= '0' && c0 <= '9') ? trimr(plotdev.splot)
                                                                 : trimr(scom.substr(0, std::min<std::size_t>(kDevLen, scom.size()))));
    if (!cursor_device(dev)) {
        outln(" *** illegal device for interactive sdis ***");
        return true;
    }
    Display d{p, f, pic.nii(f), pic.njj(f), dev, dev, {}, {}, 0.0f, 0.0f, {}, 1};
    if (nfra[1] == 0 && nfra[3] == 0) {
        d.w = {1.0f, static_cast<float>(d.ni), 1.0f, static_cast<float>(d.nj)};
    } else {
        const auto cut = [](int v, int n) { return std::max(1, std::min(v, n)); };
        nfra[1] = cut(nfra[1], d.ni);
        nfra[3] = cut(nfra[3], d.ni);
        nfra[2] = cut(nfra[2], d.nj);
        nfra[4] = cut(nfra[4], d.nj);
        d.w = {static_cast<float>(nfra[1]), static_cast<float>(nfra[3]), static_cast<float>(nfra[2]),
               static_cast<float>(nfra[4])};
    }
    d.given = d.w;
    Next next = Next::sky;
    for (;;) {
        if (next == Next::sky) d.sky();
        if (!d.level() || !d.open()) break;
        next = d.menu();
        if (next == Next::done) break;
    }
    d.leave();
    return true;
}

}  // namespace xov
