/*
 * Runs the C2-against-magnitude plot of a photometry run with its classification-editing keys.
 * pc2plot fills a Pc2 with spans over the caller's arrays and pointers to the caller's C2Edits and
 * pictures, then hands drawing and the special keys to c2_session through two callbacks. Each
 * class or aperture change is pushed onto edits.changes and redrawn in red on later redraws, and
 * edits.lastcut tracks the last viewer cut-out.
 */
#include "display/pc2plot.h"

#include <algorithm>
#include <string>

#include "common/console.h"
#include "common/devices.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "display/c2plot.h"
#include "display/cutouts.h"
#include "display/pgcursor.h"
#include "display/pgdevice.h"

namespace xov {

namespace {

constexpr std::size_t kTitleLen = 18;
constexpr std::size_t kNameBase = 10;

using fmt::F;
using fmt::I;

// The aperture number last entered at the editing prompt, offered next.
int last_aperture = 0;

// The marker of a change to class cls: the one drawn at the key, and the
// one the plot draws again.
int key_marker(int cls) {
    // Class 3 gives marker 12, class 4 gives 18, class 0 gives 7, and any other class, 1 and 2
    // included, gives 24.
    switch (cls) {
        case 3: return 12;
        case 4: return 18;
        case 0: return 7;
        default: return 24;
    }
}
// Classes 1 and 2 show as 24 when the key is pressed but as 22 once the plot is redrawn; every
// other class keeps its key marker.
int plot_marker(int cls) { return cls == 1 || cls == 2 ? 22 : key_marker(cls); }

void edit_help() {
    outln("    .... classification editing commands     t - show info on marked object.");
    outln("    d - display saoimage of marked object.");
    outln("    1,2,3,4,0 - change classification of marked obj.");
    outln("    a - change aperture of marked object.");
    outln("    R - return to general cursor command.");
    outln("    w - exit pc2 plot and save hdr.fix.");
    outln("    ? - display this help menu.");
}

// All spans are indexed from 1 through m and c2, and nob never exceeds the shortest of tmag,
// sumdel, err and icl.
struct Pc2 {
    int nfr = 0, nob = 0;
    std::span<const float> tmag, sumdel, err;
    std::span<const int> iref;
    std::span<const float> clsc;
    std::span<const int> icl;
    std::string title;
    C2Edits* edits = nullptr;
    const Pics* pics = nullptr;

    float m(int k) const { return tmag[static_cast<std::size_t>(k - 1)]; }
    float c2(int k) const { return sumdel[static_cast<std::size_t>(k - 1)]; }

    void draw(std::string_view dev, float xmin, float xmax, float ymin, float ymax) const {
        pgsch(1.0f);
        pgenv(xmin, xmax, ymin, ymax, 0, 0);
        pglab("Instrumental Mag", "C2", title);
        if (keptscreen(dev)) {
            pgsch(0.85f);
            pgsci(3);
        } else {
            pgsch(0.65f);
        }
        // Example: with 4000 objects t is 10, so an object with err 8 keeps the green marker 20,
        // and one with err 12 and class 3 gets marker 12.
        const float t = nob <= 3000 ? 5.0f : (nob <= 4999 ? 10.0f : 12.5f);
        for (int k = 1; k <= nob; ++k) {
            const auto v = static_cast<std::size_t>(k - 1);
            int colour = 3, marker = 20;
            if (err[v] > t) {
                switch (icl[v]) {
                    // Only class 4 also changes colour, to 5; the other classes stay in colour 3.
                    case 4: colour = 5, marker = 18; break;
                    case 3: marker = 12; break;
                    case 0: marker = 7; break;
                    default: marker = 22; break;
                }
            }
            pgsci(colour);
            pgpt1(m(k), c2(k), marker);
        }
        pgsci(7);
        pgsch(1.0f);
        // Reference numbers outside 1..nob are skipped rather than read out of range.
        for (const int r : iref)
            if (r >= 1 && r <= nob) pgpt1(m(r), c2(r), 10);
        pgsci(2);
        for (const C2Change& c : edits->changes)
            if (c.obj >= 1 && c.obj <= nob) pgpt1(m(c.obj), c2(c.obj), plot_marker(c.cls));
        pgsci(7);
        pgsch(0.75f);
        c2_class_limits(clsc);
        pgiden();
    }

    // The object line of keys "t" and "d".
    void object_line(int k) const {
        outln("        @I,J:" + I(objcat.ijoi(k, nfr), 6) + I(objcat.ijoj(k, nfr), 6) + "  cl:" +
              I(icl[static_cast<std::size_t>(k - 1)], 2));
    }

    // Changes beyond kMaxC2Changes are dropped without a message; the keys check room first, so no
    // key marker is drawn for a change that is not kept.
    void add(int k, int cls, int ap) const {
        if (static_cast<int>(edits->changes.size()) < kMaxC2Changes) edits->changes.push_back({k, cls, ap});
    }
    bool room() const { return static_cast<int>(edits->changes.size()) < kMaxC2Changes; }

    // The editing keys; true for "R" (back to the cursor menu), false when
    // the plot ends ("w", or an end of input).
    bool edit(float& cx, float& cy) const {
        edit_help();
        for (;;) {
            char ch = 0;
            if (!pgcurse(cx, cy, ch)) return false;
            if (ch == 'R') {
                outln(" ...returning to general cursor command menu");
                return true;
            }
            if (ch == 'w') return false;
            if (ch == '?') {
                edit_help();
                continue;
            }
            // The cursor position is matched against the first nob points with tolerances 0.02 in
            // magnitude and 0.01 in C2; 0 means no object is near.
            const int k = fobjnum(cx, cy, tmag.first(static_cast<std::size_t>(nob)), sumdel.first(static_cast<std::size_t>(nob)),
                                  0.02f, 0.01f);
            if (k == 0) {
                outln("   ++ no object found near:" + F(cx, 9, 1) + F(cy, 9, 1));
                continue;
            }
            outln(" ... obj#" + fmt::Iscreen(k, 5) + " @rmag,c2 " + F(cx, 8, 2) + F(cy, 7, 2));
            pgsci(2);
            pgsch(1.5f);
            if (ch == 't' || ch == 'd') object_line(k);
            if (ch == 'd') show_cutout(k);
            if (ch >= '0' && ch <= '4' && room()) {
                const int cls = ch - '0';
                // A class change stores aperture -99.
                add(k, cls, -99);
                pgpt1(m(k), c2(k), key_marker(cls));
            }
            if (ch == 'a' && room()) {
                int ap = last_aperture;
                // The prompt repeats on a read error; an end of input ends the whole plot, not
                // just the prompt.
                for (;;) {
                    out("   Enter new IDS aperture number [" + I(last_aperture, 3) + "[: ");
                    const int st = read1i(ap);
                    if (st == kReadEof) return false;
                    if (st == kReadDone) break;
                }
                last_aperture = ap;
                // An aperture change keeps the object's class as read from icl, not any class
                // entered earlier with the number keys.
                add(k, icl[static_cast<std::size_t>(k - 1)], ap);
            }
            pgsch(1.0f);
        }
    }

    void show_cutout(int k) const;
};

// The cut-out of object k in the viewer; the one shown before in this plot
// is deleted first.
void Pc2::show_cutout(int k) const {
    // dispobj gets the previous cut-out number and gives back the new one; storing it lets
    // pc2hdrfix delete the last file afterwards.
    int kold = edits->lastcut;
    dispobj(nfr, k, kold, *pics);
    edits->lastcut = kold;
}

}  // namespace

void pc2plot(int nfr, std::span<const float> tmag, std::span<const float> sumdel, std::span<const float> err,
             std::span<const int> iref, std::span<const float> clsc, std::span<const int> icl, std::string_view filoutt,
             int nsec, C2Edits& edits, const Pics& p) {
    // edits is cleared first, so with fewer than three class limits the caller still gets an empty
    // edit record.
    edits = C2Edits{};
    if (clsc.size() < 3) return;
    Pc2 c;
    c.nfr = nfr;
    const int nob = objcat.nob(nfr);
    c.nob = std::clamp(nob, 0, static_cast<int>(std::min({tmag.size(), sumdel.size(), err.size(), icl.size()})));
    c.tmag = tmag;
    c.sumdel = sumdel;
    c.err = err;
    c.iref = iref;
    c.clsc = clsc;
    c.icl = icl;
    // The title is at most the first 18 characters of the file name, with trailing blanks trimmed.
    c.title = std::string(trimr(filoutt.substr(0, std::min(kTitleLen, filoutt.size()))));
    c.edits = &edits;
    c.pics = &p;

    C2Session ses;
    ses.device = plotdev.splot;
    ses.filoutt = filoutt;
    ses.nsec = nsec;
    ses.base = kNameBase;
    ses.announce = false;
    ses.wide = false;
    ses.reset_original = true;
    // Both callbacks capture c by reference, so c2_session must use them only before pc2plot
    // returns.
    ses.draw = [&](std::string_view d, float xmin, float xmax, float ymin, float ymax) { c.draw(d, xmin, xmax, ymin, ymax); };
    ses.special = [&](float& cx, float& cy) { return c.edit(cx, cy); };
    c2_session(ses);
}

}  // namespace xov
