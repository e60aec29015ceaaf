// Single-aperture photometry ("phot", "1pho", "lpho"): the dialogue, the
// aperture tables, and the user's settings for the measurement (phot1.cpp).
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "common/apert.h"
#include "common/console.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/outfiles.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "numeric/aperture.h"
#include "photometry/phot1.h"
#include "photometry/photprompts.h"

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

bool apertures(std::array<int, 5>& nfra, int ni, int nj, int iprt) {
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
    apset(apert, static_cast<float>(dd), ss, iprt);
    return true;
}

}  // namespace

bool phodri(std::array<int, 5>& nfra, std::string_view strf, std::string_view strc, int ikkkk, const Pics& p) {
    const PhotParm parm = xovarm;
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
        if (!apertures(nfra, ni, nj, parm.iprt)) return true;

        OutFile file;
        if (ikkkk == kPhotList && fnout != "n" && opennew(file, kOpennewMoveAside, static_cast<int>(fnout.size()), fnout) != 0)
            return true;
        if (ikkkk == kPhotList && count >= kWideNumber)
            outln("  +++ object numbers from" + ff(kWideNumber) + " on take one column more, the blank before x: the fields after them keep their columns +++");
        if (ikkkk == kPhotList) {
            phot_measure_list(file, nfr, count, ni, nj, p, parm);
            return true;
        }
        phot_measure_one(nfr, io, jo, ni, nj, p, parm);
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

