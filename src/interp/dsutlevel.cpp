#include "interp/dsutlevel.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/platform.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"
#include "display/contour.h"
#include "display/dsutil.h"
#include "display/pgdevice.h"
#include "display/printz.h"
#include "display/refedit.h"
#include "display/viewerfiles.h"
#include "display/viewerlists.h"
#include "objects/centroid_cmd.h"
#include "photometry/autophot.h"
#include "photometry/phot1.h"

namespace xov {

namespace {

constexpr int kAnswerLen = 3;
constexpr int kRefAnswerLen = 5;

// The level's state: the frame, its hand-mark file, the last mark read and
// the number of marks, and the values of the visit.
struct Dsut {
    int nfr = 0;
    std::string name;
    int ii = 0, jj = 0, last = 0;
    DsutVisit v;
    const Pics& p;
};

// What the level does after a command.
enum class Next { stay, leave, restart };

// ---- The reference-star list editor ----------------------------------

using RefHandler = int (*)(RefList& r, int n, DsutVisit& v, const Pics& p);

struct RefRow {
    char letter;
    RefHandler run;
};

const std::vector<RefRow>& ref_table() {
    static const std::vector<RefRow> table = {
        {'x', [](RefList& r, int n, DsutVisit&, const Pics& p) { ref_delete(r, n, p); return int{kRefPrompt}; }},
        {'i', [](RefList& r, int n, DsutVisit&, const Pics&) { ref_insert(r, n); return int{kRefPrompt}; }},
        {'t', [](RefList& r, int n, DsutVisit&, const Pics& p) { ref_type(r, n, false, p); return int{kRefPrompt}; }},
        {'T', [](RefList& r, int n, DsutVisit&, const Pics& p) { ref_type(r, n, true, p); return int{kRefPrompt}; }},
        {'R', [](RefList& r, int, DsutVisit&, const Pics&) { ref_regions(r); return int{kRefPrompt}; }},
        {'m', [](RefList& r, int, DsutVisit&, const Pics& p) { ref_peaks(r, 'm', p); return int{kRefPrompt}; }},
        {'a', [](RefList& r, int, DsutVisit&, const Pics& p) { ref_peaks(r, 'a', p); return int{kRefPrompt}; }},
        {'c', [](RefList& r, int, DsutVisit&, const Pics& p) { ref_check(r, p); return int{kRefPrompt}; }},
        {'s', [](RefList& r, int, DsutVisit& v, const Pics&) { return ref_save(r, v); }},
        {'q', [](RefList&, int, DsutVisit&, const Pics&) { return int{kRefToDsut}; }},
        {'h', [](RefList&, int, DsutVisit&, const Pics&) { ref_help(); return int{kRefPrompt}; }},
    };
    return table;
}

// "ref" (old false) and "rfe" (old true): the sub-level until "s", "q" or
// an end of input; leave the whole level where the editor says so.
Next refedit(Dsut& d, bool old) {
    RefList r;
    r.nfr = d.nfr;
    if (!ref_enter(r)) return Next::stay;
    if (old && ref_read_old(r, d.v) == kRefLeave) return Next::leave;
    ref_help();
    for (;;) {
        out("    >>ref>: ");
        std::string ans = blanks(kRefAnswerLen);
        if (readstr(kRefAnswerLen, ans) != kReadDone) return Next::stay;
        // The rest of the answer is the number; none or not a number is 0.
        const std::string_view rest = trimr(std::string_view(ans).substr(1));
        const std::size_t lead = rest.find_first_not_of(' ');
        const int n = lead == std::string_view::npos ? 0 : int_or_zero(rest.substr(lead));
        const RefHandler* run = nullptr;
        for (const RefRow& row : ref_table())
            if (row.letter == ans[0]) run = &row.run;
        if (run == nullptr) {
            outln(" ... invalid >ref> command ");
            continue;
        }
        const int o = (*run)(r, n, d.v, d.p);
        if (o == kRefToDsut) return Next::stay;
        if (o == kRefLeave) return Next::leave;
    }
}

// ---- The level's commands --------------------------------------------

using DsutHandler = Next (*)(Dsut& d);

struct DsutRow {
    const char* word;  // three characters, as the answer is compared
    DsutHandler run;
};

Next back(int outcome) { return outcome == kDsutLeave ? Next::leave : Next::stay; }

// "q": the hand-mark file cleared.  A frame without a position list has
// its file cleared all the same, without the list's frame question.
Next quit(Dsut& d) {
    if (d.nfr <= objcat.nposfil) {
        makecoo(d.nfr, 2);
    } else if (file_exists(d.name)) {
        file_delete(d.name);
        outln("  ... .COO file cleared");
    }
    return Next::leave;
}

// The words compared before the hand-mark file is read.
const std::vector<DsutRow>& first_words() {
    static const std::vector<DsutRow> table = {
        {"st ", [](Dsut& d) { return back(dsut_labels(d.name, d.v)); }},
        {"bp ", [](Dsut& d) { return back(dsut_badpix(d.name, d.nfr, d.v)); }},
        {"q  ", quit},
        {"ref", [](Dsut& d) { return refedit(d, false); }},
        {"rfe", [](Dsut& d) { return refedit(d, true); }},
    };
    return table;
}

// The words that act at the last mark, compared after it was read.
const std::vector<DsutRow>& mark_words() {
    static const std::vector<DsutRow> table = {
        {"con",
         [](Dsut& d) {
             outln("  -- contour plot --");
             contourpg(d.nfr, "", d.ii, d.jj, 0, d.p);
             return Next::stay;
         }},
        {"pen", [](Dsut&) { pgclose(); return Next::stay; }},
        {"cfr",
         [](Dsut& d) {
             int f = d.nfr;
             if (!ask1i("  Enter new frame number [" + fmt::I(f, 2) + "]: ", f)) return Next::leave;
             d.nfr = f;
             return Next::restart;
         }},
        {"h  ", [](Dsut&) { dsut_help(); return Next::stay; }},
        {"w  ",
         [](Dsut& d) {
             outln("  -- estimated FWHM -- ");
             std::array<int, 5> nfra{d.nfr, d.ii, d.jj, 0, 0};
             apdri(nfra, "", "", kAuphSeeing, d.p);
             return Next::stay;
         }},
        {"t  ",
         [](Dsut& d) {
             printz({d.nfr, d.ii, d.jj, 11, 11}, "", 0, d.p);
             return Next::stay;
         }},
        {"+  ",
         [](Dsut& d) {
             outln("  -- centroid --");
             std::array<int, 5> nfra{d.nfr, d.ii, d.jj, 5, 49};
             dpcent(nfra, d.p, 0);
             return Next::stay;
         }},
        {"*  ",
         [](Dsut& d) {
             outln("  -- apterture photometry --");
             std::array<int, 5> nfra{d.nfr, d.ii, d.jj, 0, 0};
             phodri(nfra, "", "", kPhotOne, d.p);
             return Next::stay;
         }},
        {"d  ",
         [](Dsut& d) {
             dsut_distance(d.name, d.ii, d.jj);
             return Next::stay;
         }},
    };
    return table;
}

const DsutHandler* find(const std::vector<DsutRow>& table, std::string_view word) {
    for (const DsutRow& row : table)
        if (word == row.word) return &row.run;
    return nullptr;
}

// The entry: the frame checked, its hand-mark file named, the help shown.
// False at an end of input at the frame question.
bool enter(Dsut& d) {
    if (querynfr(d.nfr, d.p.kf, 0) != kQnfrDone) return false;
    d.name = handmarkname(d.nfr);
    dsut_short_help();
    return true;
}

}  // namespace

bool dsutil(int nfr, const Pics& p) {
    Dsut d{nfr, "", 0, 0, 0, DsutVisit{}, p};
    if (!enter(d)) return true;
    for (;;) {
        out("    ds>> ");
        std::string ans = blanks(kAnswerLen);
        const int st = [&] {
            CommandRead prompt;
            return readstr(kAnswerLen, ans);
        }();
        if (st == kReadEof) return true;
        if (st != kReadDone) {
            dsut_short_help();
            continue;
        }
        ans = padto(ans, kAnswerLen);
        const DsutHandler* run = find(first_words(), ans);
        if (run == nullptr) {
            if (readdsco(d.name, d.ii, d.jj, d.last) != 0) continue;
            if (isblank_text(ans)) continue;
            run = find(mark_words(), ans);
        }
        if (run == nullptr) {
            outln("  +++ invalid ds utility command ++");
            continue;
        }
        const Next next = (*run)(d);
        if (next == Next::leave) return true;
        if (next == Next::restart && !enter(d)) return true;
    }
}

}  // namespace xov
