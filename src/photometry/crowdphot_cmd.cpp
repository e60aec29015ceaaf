// The crowded-field photometry commands "xovh", "apph" and "appg": the
// questions for name, comment and diameter (shared with "psph"), the
// re-centring asked for, and the run with the user's settings, which keep
// what the run changed of them.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/apert.h"
#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "objects/recenter_cmd.h"
#include "photometry/crowdphot.h"
#include "photometry/crowdsteps.h"
#include "photometry/diamrange.h"

namespace xov {

namespace {

constexpr int kNumberWidth = 5;  // the object number's columns in the .phm file
constexpr int kNameField = 24;

// The file name offered from one run to the next.
std::string& last_name() {
    static std::string n = blanks(kNameField);
    return n;
}

// What the questions offer from one run to the next.
struct Defaults {
    std::string comment = blanks(kCommentLen);
    int iapmax = 0;
};
Defaults& defaults() {
    static Defaults d;
    return d;
}

}  // namespace

bool ask_comment(std::string_view tcomment, std::string& comment) {
    Defaults& d = defaults();
    if (!isblank_text(tcomment)) {
        comment = padto(tcomment, kCommentLen);
    } else {
        outln("   ENTER comment, <=60 characters: Default: ");
        outln(" (" + padto(d.comment, kCommentLen) + ")");
        out(" :");
        std::string c = padto(d.comment, kCommentLen);
        for (;;) {
            const int st = readstrd(kCommentLen, c);
            if (st == kReadEof) return false;
            if (st == kReadDone) break;
        }
        comment = padto(c, kCommentLen);
    }
    d.comment = comment;
    return true;
}

bool ask_diameter(int& arg, bool extend, int& iapmax, int& ipsfextend, int first) {
    Defaults& d = defaults();
    if (d.iapmax == 0) d.iapmax = first > 0 ? first : kFirstDiameter;
    const int iapmin = apert.iapmin;
    const DiamRange range = diam_range(3, apert.maxap);
    if (no_diameter_fits(range)) return false;
    for (;;) {
        d.iapmax = range.offer(d.iapmax);
        int v = d.iapmax;
        if (arg > iapmin + 4) {
            v = arg;
            arg = 0;
        } else {
            outln(" Initial obj diameter:" + fmt::Iscreen(iapmin, 2) + ", Max sky diam=(max obj diam)+" + fmt::Iscreen(xovarm.iapis, 2));
            out("   Enter MAX obj DIAMETER in integer pixels [" + fmt::Iscreen(d.iapmax, 3) + "]: ");
            const int st = read1i(v);
            if (st == kReadEof) return false;
            if (st == kReadError) continue;
        }
        ipsfextend = extend && v < 0 ? 1 : 0;
        // Sizes in 64 bits: no diameter wraps past the limit test.
        long long dia = v;
        if (extend) dia = std::llabs(dia);
        if (dia <= iapmin) continue;
        // A ring wider than the aperture table leaves room for is narrowed
        // when the series is built: only a diameter that leaves no ring at
        // all is too large.
        if (!range.holds(dia)) {
            outln(ff("  **** Diameter too large ******"));
            continue;
        }
        iapmax = static_cast<int>(dia);
        d.iapmax = iapmax;
        return true;
    }
}

bool xovdri(std::array<int, 4> nfra, std::string_view strf, std::string_view tcomment, int ipart, const Pics& p, int first_diameter) {
    int nfr = nfra[0];
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!list_number_ok(nfr) || !frame_loaded(nfr) || !list_ok(nfr, kNumberWidth)) return true;
    CrowdSetup s;
    s.nfr = nfr;
    s.checked = true;
    std::string_view given = strf;
    for (;;) {
        const int st = readfn2(last_name(), given, s.fnout, "phm", 'o', kNameField);
        if (st == kFnEof) return true;
        if (st == kFnDone) break;
        given = {};
    }
    if (s.fnout != "n" && !ask_comment(tcomment, s.comment)) return true;
    int arg = s.fnout == "n" ? nfra[2] : nfra[3];
    if (!ask_diameter(arg, true, s.iapmax, s.ipsfextend, first_diameter)) return true;
    std::string a;
    if (askstr("  Do you want automatic iterative re-centroding (y=dflt/n): ", 1, a) != 0) return true;
    if (a.empty() || a[0] != 'n') ccenter(nfr, 0, p);
    s.recentre = false;
    if (ipart == kXovh) {
        rbell(1);
        if (askstr("  Proceed with photometry? y(=<cr>)/n: ", 1, a) != 0) return true;
        if (!a.empty() && a[0] == 'n') return true;
    }
    // The run works with the user's settings; what it changed of them
    // (nvpsf lowered to at most 4, bgfac lowered where the bright
    // galaxies' diameter did not fit) the user's record keeps for good.
    s.parm = xovarm;
    CrowdChanges changed;
    crowdphot(s, ipart, p, &changed);
    if (changed.nvpsf_capped) xovarm.nvpsf = std::min(xovarm.nvpsf, kMaxNvpsf);
    if (changed.bgfac) xovarm.bgfac = *changed.bgfac;
    return true;
}

}  // namespace xov
