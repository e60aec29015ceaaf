/*
 * Draws each object's C2 value against its instrumental magnitude, with the class limits, and runs
 * the interactive cursor session around the plot. pgltc2 trims its arrays to consistent lengths,
 * packs them into a C2Plot and hands a C2Session to c2_session. c2_session opens the screen or a
 * named plot file, redraws through the session's draw callback, and acts on the cursor codes until
 * the user leaves. fobjnum finds the object under a cursor position, and install_c2plot routes
 * pgltc2_hook to pgltc2.
 */
#include "display/c2plot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "common/console.h"
#include "common/devices.h"
#include "common/inputs.h"
#include "common/plothooks.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "display/pgcursor.h"
#include "display/pgdevice.h"

namespace xov {

namespace {

// These characters of the run title give the plot's title and decide whether a title was given at
// all.
constexpr std::size_t kTitleLen = 28;
// At most this many characters of the title form a plot file's name.
constexpr std::size_t kNameBase = 14;

// Only the first 18 characters count, with trailing blanks trimmed. Any device outside these three
// is treated as a hard copy written to a plot file.
bool c2_screen_device(std::string_view dev) {
    const std::string_view d = trimr(dev.substr(0, std::min<std::size_t>(18, dev.size())));
    return d == "/tek" || d == "/sun" || d == "/xwin";
}

// The type after the last slash: "/ps" gives "ps" and "out/cps" gives "cps". Without a slash, the
// whole trimmed text is returned.
std::string c2_device_type(std::string_view dev) {
    const std::string_view d = trimr(dev.substr(0, std::min<std::size_t>(18, dev.size())));
    const std::size_t slash = d.rfind('/');
    return std::string(slash == std::string_view::npos ? d : d.substr(slash + 1));
}

// False means no plot: either end of input at the name prompt, or the name "n". lastname is static
// and is handed to every prompt.
bool c2_plotfile_name(std::string_view filoutt, int nsec, std::size_t base, bool announce, std::string& name) {
    static std::string lastname;
    const std::string title(trimr(filoutt.substr(0, std::min(kTitleLen, filoutt.size()))));
    if (title.empty() || title == "n") {
        outln("  Plot file will be named _____.pc2 ;");
        for (;;) {
            std::string fnout;
            const int st = readfn(lastname, "", fnout, "pc2", 'o', static_cast<int>(kNameBase));
            if (st == kFnEof) return false;
            // Any status other than done or end of input asks again.
            if (st != kFnDone) continue;
            name = std::string(trimr(fnout));
            break;
        }
        if (name == "n") return false;
    } else {
        // The title up to its first "." (at most base characters), without
        // trailing blanks.
        std::string_view b = filoutt.substr(0, std::min(base, filoutt.size()));
        // The base characters are cut first and the dot is looked for within them. The title
        // "m31field.dat" gives "m31field.pc2".
        b = b.substr(0, std::min(b.find('.'), b.size()));
        name = std::string(trimr(b)) + ".pc2";
        if (announce) outln(ff(" +++ pc2 output name ", name, title));
    }
    // A section number keeps the sections' files apart: nsec 3 gives "m31field.pc2.3".
    if (nsec > 0) name += "." + std::to_string(nsec);
    outln("  Plot file is named " + fmt::A(name, 18) + " ...");
    return true;
}

}  // namespace

// Marks clsc[1] and clsc[2] as rows of 25 dots spaced 0.45 mag apart, starting at kC2MagLo + 0.45.
// Marks clsc[0] as a line one magnitude long from kC2MagLo. clsc needs three values, which pgltc2
// checks.
void c2_class_limits(std::span<const float> clsc) {
    std::array<float, 25> mags{}, lim2{}, lim3{};
    for (int k = 1; k <= 25; ++k) {
        const auto v = static_cast<std::size_t>(k - 1);
        mags[v] = kC2MagLo + 0.45f * static_cast<float>(k);
        lim2[v] = clsc[1];
        lim3[v] = clsc[2];
    }
    pgpt(mags, lim2, 1);
    pgpt(mags, lim3, 1);
    const std::array<float, 2> lx{kC2MagLo, kC2MagLo + 1.0f}, ly{clsc[0], clsc[0]};
    pgline(lx, ly);
}

// Each pass of the outer loop opens one device, and the inner loop redraws on it until a new
// device is chosen. The limits start at the full C2 range and are kept across both loops.
void c2_session(const C2Session& s) {
    std::string device = s.device;
    int& ipinit = plotdev.ipinit;
    float xmin = kC2MagLo, xmax = kC2MagHi, ymin = kC2Lo, ymax = kC2Hi;
    float cx = (xmin + xmax) / 2.0f, cy = (ymin + ymax) / 2.0f;
    int width = 1;  // the line width of a hard copy asked at key "p"
    for (;;) {
        // The device, or the plot file on it.
        std::string opendev = device;
        if (!c2_screen_device(device)) {
            std::string name;
            if (!c2_plotfile_name(s.filoutt, s.nsec, s.base, s.announce, name)) return;
            opendev = name + "/" + c2_device_type(device);
        }
        if ((s.wide ? openpg2(opendev, ipinit) : openpg(opendev, ipinit)) != 0) return;
        // A line width taken at an earlier new-device choice is applied to the device just opened.
        if (width != 1) pgslw(width);
        bool again = false;
        while (!again) {
            s.draw(device, xmin, xmax, ymin, ymax);
            int code = kCurPosition;
            for (;;) {
                code = itacur(xmin, xmax, ymin, ymax, cx, cy, device, ipinit);
                // A plain cursor position only prints its coordinates and waits for the next key.
                if (code == kCurPosition) {
                    outln(ff(cx, cy));
                    continue;
                }
                // Without a special handler, the special code reaches the switch's default and
                // ends the plot.
                if (code != kCurSpecial || !s.special) break;
                // The caller's own keys: back to the menu, or the end of the
                // plot with the window kept.
                if (!s.special(cx, cy)) return;
            }
            switch (code) {
                // These codes redraw with the current limits.
                case kCurReplot:
                case kCurOverplot:
                case kCurStats:
                    break;
                case kCurOriginal:
                    if (s.reset_original) xmin = kC2MagLo, xmax = kC2MagHi, ymin = kC2Lo, ymax = kC2Hi;
                    break;
                case kCurNewDevice:
                    // The device chosen in the menu: a hard copy that the menu
                    // opened is closed and opened again under the plot's file name.
                    if (!keptscreen(device)) closepg(ipinit);
                    // The width read here takes effect once the next device is opened.
                    width = itacur_width();
                    again = true;
                    break;
                // Any other code ends the session, and a kept screen window stays open.
                default:
                    if (!keptscreen(device)) closepg(ipinit);
                    return;
            }
        }
    }
}

namespace {

// Views of the caller's arrays for draw; the arrays must outlive the session that calls it.
struct C2Plot {
    std::span<const float> tmag, sumdel, err;
    int nob = 0;
    std::span<const int> iref;
    std::span<const float> clsc;
    std::span<const int> icl;
    std::string title;

    void draw(std::string_view dev, float xmin, float xmax, float ymin, float ymax) const {
        pgsch(1.0f);
        pgenv(xmin, xmax, ymin, ymax, 0, 0);
        pglab("Instrumental Mag", "C2", title);
        if (keptscreen(dev)) {
            pgsch(0.72f);
            pgsci(3);
        } else {
            pgsch(0.5f);
        }
        // Above this error an object is labelled by its number instead of a dot, and the threshold
        // rises with crowding: 2000 objects give 5, 4000 give 10, 6000 give 12.5.
        const float t = nob <= 3000 ? 5.0f : (nob <= 4999 ? 10.0f : 12.5f);
        // The label sits this far below its point: a C2 range of 1.7 gives 0.013.
        const float s = (ymax - ymin) * 0.013f / 1.7f;
        for (int k = 1; k <= nob; ++k) {
            const auto v = static_cast<std::size_t>(k - 1);
            const float m = tmag[v], c2 = sumdel[v];
            if (err[v] > t) {
                pgptxt(m, c2 - s, 0.0f, 0.5f, std::to_string(k));
                // Class 4 always gets the extra mark, while class 3 gets it only below the clsc[1]
                // limit.
                if (icl[v] == 4)
                    pgpt1(m, c2 - 0.02f, 28);
                else if (icl[v] == 3 && c2 < clsc[1])
                    pgpt1(m - 0.03f, c2 - 0.02f, 5);
            } else {
                pgpt1(m, c2, 20);
            }
        }
        // Reference numbers count from 1, and any outside 1..nob is skipped.
        for (const int r : iref)
            if (r >= 1 && r <= nob) pgpt1(tmag[static_cast<std::size_t>(r - 1)], sumdel[static_cast<std::size_t>(r - 1)] - 0.04f, 30);
        c2_class_limits(clsc);
        pgiden();
    }
};

}  // namespace

namespace display {

void pgltc2(std::span<const float> tmag, std::span<const float> sumdel, std::span<const float> err, int nob,
            std::span<const int> iref, int nref, std::span<const float> clsc, std::span<const int> icl,
            std::string_view filoutt, std::string_view dev, int nsec) {
    // With fewer than three class limits nothing is drawn.
    if (clsc.size() < 3) return;
    C2Plot p;
    // nob is cut to the shortest of the four arrays so that draw never reads past any of them, and
    // nref cuts iref the same way.
    p.nob = std::clamp(nob, 0, static_cast<int>(std::min({tmag.size(), sumdel.size(), err.size(), icl.size()})));
    p.tmag = tmag;
    p.sumdel = sumdel;
    p.err = err;
    p.iref = iref.first(static_cast<std::size_t>(std::clamp(nref, 0, static_cast<int>(iref.size()))));
    p.clsc = clsc;
    p.icl = icl;
    p.title = std::string(trimr(filoutt.substr(0, std::min(kTitleLen, filoutt.size()))));

    C2Session ses;
    // A blank device falls back to plotdev.splot.
    ses.device = isblank_text(dev) ? plotdev.splot : std::string(dev);
    ses.filoutt = filoutt;
    ses.nsec = nsec;
    ses.base = kNameBase;
    ses.announce = true;
    ses.wide = true;
    // Captures p by reference; p lives until this function ends, after c2_session has returned.
    ses.draw = [&](std::string_view d, float xmin, float xmax, float ymin, float ymax) { p.draw(d, xmin, xmax, ymin, ymax); };
    c2_session(ses);
}

}  // namespace display

// Returns the 1-based number of the first object within delx in x and dely in y of the cursor, or
// 0 when there is none. Only indices present in both arrays are searched. A cursor at (5, 5) with
// delx = dely = 0.5 finds (5.3, 4.8) but not (5.6, 5).
int fobjnum(float cx, float cy, std::span<const float> xx, std::span<const float> yy, float delx, float dely) {
    const std::size_t n = std::min(xx.size(), yy.size());
    for (std::size_t k = 0; k < n; ++k)
        if (std::fabs(cx - xx[k]) <= delx && std::fabs(cy - yy[k]) <= dely) return static_cast<int>(k + 1);
    return 0;
}

// Makes pgltc2 the function called through pgltc2_hook.
void install_c2plot() { pgltc2_hook = &display::pgltc2; }

}  // namespace xov
