// Growth-curve photometry with masked rings ("aucp"): the dialogue, the
// aperture series in steps of 2, the closing questions, and the user's
// settings for the measurement (aucp.cpp).
#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/apert.h"
#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/outfiles.h"
#include "common/platform.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "numeric/aperture.h"
#include "objects/liststore.h"
#include "photometry/aucp.h"
#include "photometry/diamrange.h"
#include "photometry/growthrun.h"
#include "photometry/phmfile.h"
#include "photometry/photprompts.h"

namespace xov {

namespace {

constexpr int kFirstDmax = 21;      // the first default of the largest diameter
constexpr int kStep = kAucpStep;  // the series' diameter step
constexpr int kAucpNumberWidth = 4;  // the object number's columns in the .phm file
constexpr int kCommentLen = 60;
constexpr int kThinRing = 8;        // a sky ring this thin starts an aperture further in
constexpr float kNoProfile = 99.0f;

// What the dialogue offers from one use to the next.
struct Defaults {
    int dmax = kFirstDmax;
    std::string name = blanks(18);
    std::string comment = blanks(kCommentLen);
};

Defaults& defaults() {
    static Defaults d;
    return d;
}

// The largest diameter, from `entry` or asked, and the series built from
// it; false when the command ends.
bool series(int& entry, AucpSeries& s, int iprt) {
    Defaults& d = defaults();
    // The sky diameter bounds the series; the mask and the map are sized
    // to it, so every Dmax whose sky aperture fits is taken.
    int dmax = 0;
    if (!growth_dmax(entry, d.dmax, 0, xovarm.iapis, dmax)) return false;
    d.dmax = dmax;
    apert.iap2 = sky_diameter(dmax, 0, kMaxApDiam, xovarm.iapis);
    if (aparay_sky(apert, apert.iap2, iprt) < 0) return false;
    if (!growth_series(dmax, kStep, iprt, s.diam, s.pixn)) return false;
    s.nap = apert.nap;
    s.map.build(s.nap);
    s.t = apert.iap2 - s.diam.back() <= kThinRing && s.nap > 1 ? s.nap - 1 : s.nap;
    return true;
}

void end_note(bool& ended) { growth_end_note(ended); }

// The prompt and an answer of `width` characters read straight from the
// command input (no history copy); a read error asks again.  False at an
// end of input.
bool straight(std::string_view prompt, int width, std::string& a) {
    for (;;) {
        out(prompt);
        const ReadStatus st = read_raw(a, width);
        if (st == ReadStatus::eof) return false;
        if (st == ReadStatus::ok) return true;
    }
}

bool answer(std::string_view prompt, char& c) {
    std::string a;
    if (!straight(prompt, 1, a)) return false;
    c = a.empty() ? ' ' : a[0];
    return true;
}

// The plot and change dialogue (label P); an end of input ends it as "n".
void dialogue(AucpTables& t, const AucpSeries& s, int nfr, int ni, int nj, GrowthClasses& c, std::string_view name, int nsec, bool& ended, const Pics& p,
              const PhotParm& parm) {
    growth_dialogue(t, c, s.nap, name, nsec, ended, answer, [&] { aucp_reference(t, s, nfr, ni, nj, c, ended, p, parm); });
}

// The question of the printer plot, which draws nothing; after "y" and a
// title every profile is turned into surface brightness.
void mag_plot_question(AucpTables& t, int nap, bool& ended) {
    outln("  Do you want PLOT of MAG versus APERTURE? ");
    char a = ' ';
    if (!answer("   (PRINTRONIX PLOT FILE ONLY) y/n (dflt:n): ", a)) {
        end_note(ended);
        return;
    }
    if (a != 'y') return;
    std::string title;
    if (!straight("  Enter title (<=8 characters): ", 8, title)) {
        end_note(ended);
        return;
    }
    for (int n = 1; n <= t.nob; ++n)
        for (float& v : t.prof(n).first(static_cast<std::size_t>(nap) + 1)) v = v > 0.0001f ? -2.5f * std::log10(v) : kNoProfile;
}

}  // namespace

bool acpdri(std::array<int, 5>& nfra, std::string_view strf, std::string_view tcomment, const Pics& p) {
    const PhotParm parm = xovarm;
    int nfr = nfra[0];
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (nfr > objcat.nposfil || nfr > kListStore) {
        outln(ff(" *** FRAME NUMBER MUST <=", objcat.nposfil, " FOR POSITION FILE"));
        return true;
    }
    if (!frame_loaded(nfr)) return true;
    nfra[0] = nfr;
    Defaults& d = defaults();
    std::string fnout, comment;
    if (!phot_name(d.name, strf, fnout)) return true;
    if (fnout != "n" && !phot_comment(tcomment, d.comment, comment, "   ENTER comment, <=60 characters: Default: ")) return true;
    AucpSeries s;
    if (!series(fnout == "n" ? nfra[2] : nfra[3], s, parm.iprt)) return true;

    const int ni = pic.nii(nfr), nj = pic.njj(nfr);
    const int nob = std::clamp(objcat.nob(nfr), 0, kNobStore);
    // The object numbers of the file have 4 columns (column 1 taken from
    // 1000 on): those that do not fit are said to be lost there (the
    // terminal shows them whole).
    if (fnout != "n") phm_number_warning(nob, kAucpNumberWidth);
    AucpTables t(nob);
    aucp_measure_list(t, nfr, s, p, parm);

    GrowthClasses c;
    bool ended = false;
    aucp_reference(t, s, nfr, ni, nj, c, ended, p, parm);
    if (!ended && !c.ended) dialogue(t, s, nfr, ni, nj, c, trimr(d.name), pic.nsct(nfr), ended, p, parm);
    // A question without a usable answer has ended the command.
    if (c.ended) return true;
    if (!ended) mag_plot_question(t, s.nap, ended);
    if (fnout == "n" || command_ended()) return true;
    OutFile f;
    if (opennew(f, kOpennewMoveAside, static_cast<int>(fnout.size()), fnout) != 0) return true;
    aucp_write(f, t, s, c, nfr, ni, nj, comment, parm);
    return true;
}

}  // namespace xov
