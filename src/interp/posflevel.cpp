/*
 * Runs the "posf" sub-level: a prompt loop that reads a line, records it in the history, splits it
 * into a four-character command word and up to three arguments, and dispatches the word through a
 * fixed table of handlers. Each handler is a captureless lambda given the parsed line and the main
 * state. Most handlers pass the first argument as a list number and the pictures from
 * command_pics(m.kf). The leaving words, "help" and the list-number guard are handled before the
 * table is searched. posf_words hands out the table's words in the same order.
 */
#include "interp/commandpics.h"
#include "interp/posflevel.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/inputs.h"
#include "common/platform.h"
#include "common/store.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"
#include "common/xovarm.h"
#include "display/regionlists.h"
#include "display/viewerlists.h"
#include "interp/command.h"
#include "interp/help.h"
#include "objects/crosscorr_cmd.h"
#include "objects/listcmds.h"
#include "objects/listedit.h"
#include "objects/listedit_cmd.h"
#include "objects/listgeom.h"
#include "objects/posfile_cmd.h"
#include "objects/posmatch.h"
#include "objects/rejects_cmd.h"
#include "objects/textlists.h"

namespace xov {

namespace {

// Width of the input line and of each argument's text. fstr scans this many characters.
constexpr int kPosfLine = 60;
// Only numbers above this are refused before dispatch. Zero or negative first arguments reach the
// handlers unchanged.
constexpr int kMaxListNumber = 6;  // the guard of the sub-level

// One line at the posf prompt: the command word and three arguments, each
// as an integer (0 when it is none) and as text.
struct PosfLine {
    // Starts as four blanks, matching the blank-padded table words, so a comparison such as ==
    // "xov " is always between four-character strings.
    std::string word = "    ";
    // Index 0 is unused and n[1] to n[3] hold the arguments. An argument that is absent or does
    // not read as an integer stays 0.
    std::array<int, 4> n{};
    // Each given argument is padded to kPosfLine. An absent one stays an empty string.
    std::array<std::string, 4> t{};
};

using PosfHandler = void (*)(const PosfLine& l, MainState& m);

// Its word must be exactly four characters with trailing blanks, e.g. "t   " or "rot ", to compare
// equal to a parsed word.
struct PosfRow {
    const char* word;
    PosfHandler run;
};

// The words in the order they are compared, after "xov", "q", "help" and
// the guard.  The cross-correlation and matching words pass their two list
// numbers on; their routines ask what is missing.
const std::vector<PosfRow>& posf_table() {
    // Built once, on the first call. The lambdas capture nothing, so they convert to the plain
    // PosfHandler pointer. The lookup runs in this order and stops at the first equal word.
    static const std::vector<PosfRow> table = {
        {"t   ", [](const PosfLine& l, MainState& m) { ptype(l.n[1], l.t[2], l.t[3], l.n[2], l.n[3], kPtypeList, command_pics(m.kf)); }},
        {"tp  ", [](const PosfLine& l, MainState& m) { ptype(l.n[1], l.t[2], l.t[3], l.n[2], l.n[3], kPtypeJRange, command_pics(m.kf)); }},
        {"save", [](const PosfLine& l, MainState& m) { ptype(l.n[1], l.t[2], l.t[3], l.n[2], l.n[3], kPtypeSave, command_pics(m.kf)); }},
        {"edit", [](const PosfLine& l, MainState& m) { pedit(l.n[1], command_pics(m.kf)); }},
        {"trim", [](const PosfLine& l, MainState& m) { ptrim(l.n[1], command_pics(m.kf)); }},
        {"coo ", [](const PosfLine& l, MainState&) { makecoo(l.n[1], 1); }},
        {"dcoo", [](const PosfLine& l, MainState&) { makecoo(l.n[1], 0); }},
        {"scoo", [](const PosfLine& l, MainState&) { saocoo(l.n[1], 1); }},
        {"spos", [](const PosfLine& l, MainState& m) { saoposf(l.n[1], command_pics(m.kf), 1); }},
        {"scpf", [](const PosfLine& l, MainState& m) { scalepf(l.n[1], command_pics(m.kf)); }},
        {"rfps", [](const PosfLine& l, MainState& m) { refinepos(l.n[1], command_pics(m.kf)); }},
        {"rot ", [](const PosfLine& l, MainState& m) { rotpof(l.n[1], command_pics(m.kf)); }},
        {"tfpo", [](const PosfLine& l, MainState& m) { transpof(l.n[1], l.n[2], command_pics(m.kf)); }},
        {"miri", [](const PosfLine& l, MainState& m) { mirrorpf(l.n[1], kMirrorJ, command_pics(m.kf)); }},
        {"mirj", [](const PosfLine& l, MainState& m) { mirrorpf(l.n[1], kMirrorI, command_pics(m.kf)); }},
        {"tran", [](const PosfLine& l, MainState& m) { transppf(l.n[1], command_pics(m.kf)); }},
        {"r90 ", [](const PosfLine& l, MainState& m) { rot90pf(l.n[1], kTurn90, command_pics(m.kf)); }},
        {"r90c", [](const PosfLine& l, MainState& m) { rot90pf(l.n[1], kTurn90Back, command_pics(m.kf)); }},
        {"r180", [](const PosfLine& l, MainState& m) { rot90pf(l.n[1], kTurn180, command_pics(m.kf)); }},
        {"frpo", [](const PosfLine& l, MainState&) { frpof(l.n[1]); }},
        {"frps", [](const PosfLine& l, MainState&) { frpofscale(l.n[1]); }},
        {"rpof", [](const PosfLine& l, MainState& m) { int js = l.n[2]; rpof(l.n[1], l.t[2], js, kRpofPos, command_pics(m.kf)); }},
        {"rpau", [](const PosfLine& l, MainState& m) { int js = l.n[2]; rpof(l.n[1], l.t[2], js, kRpofPhm, command_pics(m.kf)); }},
        {"rrpa", [](const PosfLine& l, MainState& m) { int js = l.n[2]; rpof(l.n[1], l.t[2], js, kRpofRrpa, command_pics(m.kf)); }},
        {"pfli", [](const PosfLine& l, MainState& m) { pfbound(l.n[1], command_pics(m.kf)); }},
        {"matp", [](const PosfLine& l, MainState& m) { posmatch(l.n[1], l.n[2], 0, 0, command_pics(m.kf)); }},
        {"matc", [](const PosfLine& l, MainState& m) { posmatch(l.n[1], l.n[2], 1, 0, command_pics(m.kf)); }},
        {"del ", [](const PosfLine& l, MainState& m) { delrec(l.n[1], 0, command_pics(m.kf)); }},
        {"rec ", [](const PosfLine& l, MainState& m) { delrec(l.n[1], 1, command_pics(m.kf)); }},
        {"merp", [](const PosfLine& l, MainState& m) { merobjd(l.n[1], command_pics(m.kf)); }},
        {"zapc", [](const PosfLine& l, MainState& m) { zapcosray(l.n[1], command_pics(m.kf)); }},
        {"objn", [](const PosfLine& l, MainState& m) { objnum(l.n[1], l.n[2], l.n[3], command_pics(m.kf)); }},
        {"shif", [](const PosfLine& l, MainState& m) { pfshift(l.n[1], l.n[2], l.n[3], l.t[3], 0, command_pics(m.kf)); }},
        {"shtr", [](const PosfLine& l, MainState& m) { pfshift(l.n[1], 0, 0, "", 1, command_pics(m.kf)); }},
        {"comb", [](const PosfLine& l, MainState& m) { pfcombin(l.n[1], l.n[2], command_pics(m.kf)); }},
        {"move", [](const PosfLine& l, MainState& m) { pfmove(l.n[1], l.n[2], command_pics(m.kf)); }},
        {"copy", [](const PosfLine& l, MainState& m) { pfmove(l.n[1], l.n[2], command_pics(m.kf)); }},
        {"icro", [](const PosfLine& l, MainState& m) { icross(l.n[1], l.n[2], command_pics(m.kf)); }},
        {"rcro", [](const PosfLine& l, MainState& m) { rcross(l.n[1], l.n[2], command_pics(m.kf)); }},
        {"pcro", [](const PosfLine& l, MainState& m) { pcross(l.n[1], l.n[2], command_pics(m.kf)); }},
    };
    // Every call returns the same vector.
    return table;
}

// The words of a line; false when it has none.
bool split(const std::string& str, PosfLine& l) {
    // fstr fills these with the 1-based first and last column of each word.
    std::array<int, 32> ib{}, ie{};
    // The word count is capped at the arrays' size so that word(k) never indexes past them.
    const int n = std::min(fstr(str, kPosfLine, ib, ie), static_cast<int>(ib.size()));
    if (n < 1) return false;
    auto word = [&](int k) {
        // Turns the 1-based inclusive columns into a view. For example, ib=3 and ie=6 give offset
        // 2 and length 4.
        return std::string_view(str).substr(static_cast<std::size_t>(ib[static_cast<std::size_t>(k)] - 1),
                                            static_cast<std::size_t>(ie[static_cast<std::size_t>(k)] - ib[static_cast<std::size_t>(k)] + 1));
    };
    // The word is cut to four characters and then padded. "matchx" becomes "matc", and "q" becomes
    // "q   ".
    l.word = padto(word(0).substr(0, 4), 4);
    // Only words 1 to 3 are taken, and only those fstr found. Further words are dropped.
    for (int k = 1; k <= 3 && k < n; ++k) {
        const std::string_view w = word(k);
        l.t[static_cast<std::size_t>(k)] = padto(w, kPosfLine);
        int v = 0;
        // A non-numeric argument, such as a file name, keeps n at 0 while its text stays in t.
        l.n[static_cast<std::size_t>(k)] = read_int(w, v) ? v : 0;
    }
    return true;
}

}  // namespace

// The views point at the string literals in the static table, so they stay valid after the call.
std::vector<std::string_view> posf_words() {
    std::vector<std::string_view> w;
    for (const PosfRow& row : posf_table()) w.emplace_back(row.word);
    return w;
}

bool posfil(MainState& m) {
    outln(ff(std::string(" /// POSITION FILE MANIPULATOR, ") + " " + "\"xov\"" + " to return to xov ///"));
    for (;;) {
        prompt_bell(m);
        out(" posf> ");
        std::string str = blanks(kPosfLine);
        const int st = [&] {
            CommandRead prompt;
            return readstr(kPosfLine, str);
        }();
        // An end of input leaves the sub-level with false. Any other incomplete read just prompts
        // again.
        if (st == kReadEof) return false;
        if (st != kReadDone) continue;
        // Padded back to full width before it is timed, recorded and parsed.
        str = padto(str, kPosfLine);
        clock_minsec(m.lastmin, m.lastsec);
        // Recorded before the shell and parse checks, so shell lines, lines with no words and
        // invalid words all reach the history.
        sublevel_history(m.hist, "posf : ", str);
        // A line taken by shell_line goes no further.
        if (shell_line(str)) continue;
        PosfLine l;
        if (!split(str, l)) continue;
        // The echo happens only once the line has at least one word, before any word is acted on.
        if (xovarm.iecho == 1) outln(" " + str);
        if (l.word == "xov " || l.word == "q   ") return true;
        if (l.word == "help") {
            help_posf();
            continue;
        }
        // Checked before the table lookup, so an unknown word with a large number, e.g. "zzzz 9",
        // gets this message rather than the invalid-command one.
        if (l.n[1] > kMaxListNumber) {
            outln(ff("  **** Max POSITION buffer NUMBER = 6 ****"));
            continue;
        }
        bool found = false;
        // A linear scan over the table. found records whether any row ran, so that the
        // invalid-command message is printed only when none did.
        for (const PosfRow& row : posf_table())
            if (l.word == row.word) {
                row.run(l, m);
                found = true;
                break;
            }
        if (!found) outln(ff("#### Invalid posf command ####"));
    }
}

}  // namespace xov
