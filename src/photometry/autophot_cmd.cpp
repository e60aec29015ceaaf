// Growth-curve aperture photometry ("auph", "1aup", "laup", "see"): the
// dialogue, the aperture series, the closing questions, and the user's
// settings for the measurement (autophot.cpp).
#include <algorithm>
#include <array>
#include <fstream>
#include <string>
#include <string_view>

#include "common/apert.h"
#include "common/console.h"
#include "common/devices.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/outfiles.h"
#include "common/platform.h"
#include "common/plothooks.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "numeric/aperture.h"
#include "photometry/autophot.h"
#include "photometry/diamrange.h"
#include "photometry/growthrun.h"
#include "photometry/phmfile.h"
#include "photometry/photprompts.h"

namespace xov {

namespace {

constexpr int kSlack = 10;         // a position may lie this far beyond the picture
constexpr int kFirstDmax = 21;     // the first default of the largest diameter
constexpr int kAuphNumberWidth = 4;  // the object number's columns in the .phm file

// What the dialogue offers from one use to the next.
struct Defaults {
    bool placed = false;  // a position has been used
    int i = 0, j = 0;
    int dmax = kFirstDmax;
    std::string name = blanks(18);
    std::string comment = blanks(60);
};

Defaults& defaults() {
    static Defaults d;
    return d;
}

// The position of modes 1 to 3 into (io, jo); false when the command ends.
bool position(std::array<int, 5>& nfra, int ni, int nj, int& io, int& jo) {
    Defaults& d = defaults();
    int a = d.i, b = d.j;
    if (nfra[1] == 0 && nfra[2] == 0) {
        for (;;) {
            outln("   Default co-ord:" + fmt::Iscreen(d.i, 5) + fmt::Iscreen(d.j, 5));
            out("   Enter pixel co-ordinate of object (INTEGERS): ");
            a = d.i;
            b = d.j;
            const int st = read2i(a, b);
            if (st == kReadEof) return false;
            if (st == kReadDone) break;
        }
    } else {
        a = nfra[1];
        b = nfra[2];
        nfra[1] = nfra[2] = 0;
    }
    if (a > ni + kSlack || b > nj + kSlack) return false;
    io = a;
    jo = b;
    d.placed = true;
    d.i = io;
    d.j = jo;
    return true;
}

// The largest diameter, from `entry` or asked, and the aperture series
// built from it; false when the command ends.  An ideld below 2 is raised
// to 2, in the settings parm and the user's.
bool series(int& entry, AuphSeries& s, PhotParm& parm) {
    Defaults& d = defaults();
    int dmax = 0;
    if (!growth_dmax(entry, d.dmax, 3, parm.iapis, dmax)) return false;
    d.dmax = dmax;
    apert.iap2 = sky_diameter(dmax, 3, kMaxApDiam, parm.iapis);
    if (aparay_sky(apert, apert.iap2, parm.iprt) < 0) return false;
    if (parm.ideld <= 1) {
        // The user's setting is raised too, for good.
        outln(" +++ Can't do auph with IDELD=1, changing to 2");
        parm.ideld = 2;
        xovarm.ideld = 2;
    }
    if (!growth_series(dmax, parm.ideld, parm.iprt, s.diam, s.pixn)) return false;
    s.nap = apert.nap;
    return true;
}

// One answer character; false at an end of input.
bool answer(std::string_view prompt, char& c) {
    std::string a;
    if (askstr(prompt, 1, a) != 0) return false;
    c = a.empty() ? ' ' : a[0];
    return true;
}

// The plot and change dialogue; an end of input ends it as "n" does.
void dialogue(AuphTables& t, const AuphSeries& s, int nfr, int ni, int nj, GrowthClasses& c, std::string_view name, int nsec, bool& noted, const Pics& p,
              const PhotParm& parm) {
    growth_dialogue(t, c, s.nap, name, nsec, noted, answer, [&] { auph_reference(t, s, nfr, ni, nj, c, noted, p, parm); });
}

// The question of the printer plot, which draws nothing.
void mag_plot_question() {
    for (;;) {
        outln("  Do you want PLOT of MAG versus APERTURE? ");
        std::string a = " ";
        out("   (PRINTRONIX PLOT FILE ONLY) y/n (dflt:n): ");
        const int st = readstr(1, a);
        if (st == kReadEof) return;
        if (st == kReadError) continue;
        if (a[0] == 'y') {
            std::string title;
            askstr("  Enter title (<=8 characters): ", 8, title);
        }
        return;
    }
}

// "auph": every object of list nfr.
void list_run(std::array<int, 5>& nfra, int nfr, int ni, int nj, std::string_view strf, std::string_view tcomment, const Pics& p, PhotParm& parm) {
    Defaults& d = defaults();
    std::string fnout, comment;
    if (!phot_name(d.name, strf, fnout)) return;
    if (fnout != "n" && !phot_comment(tcomment, d.comment, comment)) return;
    AuphSeries s;
    if (!series(fnout == "n" ? nfra[2] : nfra[3], s, parm)) return;

    const int nob = objcat.nob(nfr);
    // The object numbers of the file have 4 columns: those that do not fit
    // are said to be lost there (the terminal shows them whole).
    if (fnout != "n") phm_number_warning(nob, kAuphNumberWidth);
    AuphTables t(nob);
    auph_measure_list(t, nfr, ni, nj, s, p, parm);

    GrowthClasses c;
    bool noted = false;
    auph_reference(t, s, nfr, ni, nj, c, noted, p, parm);
    if (c.ended) return;
    dialogue(t, s, nfr, ni, nj, c, trimr(d.name), pic.nsct(nfr), noted, p, parm);
    if (c.ended) return;
    mag_plot_question();
    if (fnout == "n" || command_ended()) return;
    OutFile f;
    if (opennew(f, kOpennewMoveAside, static_cast<int>(fnout.size()), fnout) != 0) return;
    auph_write(f, t, s, c, nfr, ni, nj, comment, parm);
}

}  // namespace

bool apdri(std::array<int, 5>& nfra, std::string_view strf, std::string_view tcomment, int ikind, const Pics& p) {
    PhotParm parm = xovarm;
    int nfr = nfra[0];
    if (!phot_frame(nfr, ikind == kAuphList, p)) return true;
    nfra[0] = nfr;
    const int ni = pic.nii(nfr), nj = pic.njj(nfr);
    Defaults& d = defaults();
    if (!d.placed) {
        d.i = (ni + 1) / 2;
        d.j = (nj + 1) / 2;
    }
    if (ikind == kAuphList) {
        list_run(nfra, nfr, ni, nj, strf, tcomment, p, parm);
        return true;
    }

    int io = 0, jo = 0;
    bool ask_position = true;
    for (;;) {
        if (ask_position && !position(nfra, ni, nj, io, jo)) return true;
        AuphSeries s;
        if (!series(nfra[3], s, parm)) return true;
        AuphTables t(1);
        auph_measure(t, 1, nfr, io, jo, ni, nj, s, p, parm);
        if (ikind == kAuphSeeing) {
            growth_fwhm_lines(1, auph_seeing(t, 1, s.nap, parm));
            return true;
        }
        if (ikind != kAuphLoop) return true;
        char a = ' ';
        outln(ff(" ENTER: a - change aper., c - co-ord, cr - OUT"));
        std::string ans;
        for (;;) {
            ans = " ";
            const int st = readstr(1, ans);
            if (st == kReadEof) return true;
            if (st == kReadDone) break;
        }
        a = ans[0];
        if (a == 'a') {
            ask_position = false;
        } else if (a == 'c') {
            ask_position = true;
        } else {
            return true;
        }
    }
}

}  // namespace xov
