/*
 * Runs the mfo sub-level. mulfil prints the banner and the auto-backup state, then reads
 * 60-character lines at its own prompt and records each in the history. Lines that shell_line
 * takes are skipped. Any other line is split into an MfoLine, and the first mfo_table row whose
 * four-character word matches is run. Each handler returns a Next: "qns" leaves at once, "q" and
 * "xov" call rwdir(0) before leaving, and end of input leaves like "qns". mfo_words reads the same
 * table, so its words come out in the order the loop compares them.
 */
#include "interp/commandpics.h"
#include "interp/mfolevel.h"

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
#include "imageops/mfodir.h"
#include "imageops/mfoops.h"
#include "interp/command.h"
#include "interp/help.h"
#include "picfile/picdir.h"

namespace xov {

namespace {

// Line length at the mfo prompt: the read, the padding and the word split all use 60 characters.
constexpr int kMfoLine = 60;

// One line at the mfo prompt: the command word (four characters), the
// list text and the second and third words as integers.
struct MfoLine {
    std::string word = "    ";
    std::string list;
    int i1 = 0, i2 = 0;
};

// What a handler asks of the loop: stay at the prompt, leave, or leave after the picture directory
// is rewritten.
enum class Next { stay, leave, leave_saving };

using MfoHandler = Next (*)(const MfoLine& l, MainState& m);

// The operation words in the order they are compared.
struct MfoRow {
    const char* word;
    MfoHandler run;
};

// Every operation's result is dropped, so an operation that reports failure still keeps the loop
// at the prompt.
Next done(bool) { return Next::stay; }

// Built once, on first use. The loop runs the first row whose word equals the padded command word,
// so each word is written blank-padded to four characters: "del " matches a typed "del" but not
// "dele" or "delete".
const std::vector<MfoRow>& mfo_table() {
    static const std::vector<MfoRow> table = {
        {"trim", [](const MfoLine& l, MainState& m) { return done(mtrim(l.list, command_pics(m.kf))); }},
        {"mpic", [](const MfoLine& l, MainState& m) { return done(mmatch(l.list, command_pics(m.kf))); }},
        {"bpfi", [](const MfoLine& l, MainState& m) { return done(mbpfix(l.list, command_pics(m.kf))); }},
        {"scbc", [](const MfoLine& l, MainState& m) { return done(mscbc(l.list, 1, command_pics(m.kf))); }},
        {"scbr", [](const MfoLine& l, MainState& m) { return done(mscbc(l.list, 3, command_pics(m.kf))); }},
        {"flbc", [](const MfoLine& l, MainState& m) { return done(mscbc(l.list, -1, command_pics(m.kf))); }},
        {"flbr", [](const MfoLine& l, MainState& m) { return done(mscbc(l.list, -3, command_pics(m.kf))); }},
        {"del ", [](const MfoLine& l, MainState&) { return done(mdel(l.list)); }},
        {"r90 ", [](const MfoLine& l, MainState& m) { return done(mrot90(l.list, 0, command_pics(m.kf))); }},
        {"r90c", [](const MfoLine& l, MainState& m) { return done(mrot90(l.list, 1, command_pics(m.kf))); }},
        {"r180", [](const MfoLine& l, MainState& m) { return done(mrot90(l.list, 2, command_pics(m.kf))); }},
        {"mirj", [](const MfoLine& l, MainState& m) { return done(mmir(l.list, 0, command_pics(m.kf))); }},
        {"miri", [](const MfoLine& l, MainState& m) { return done(mmir(l.list, 1, command_pics(m.kf))); }},
        {"rfla", [](const MfoLine& l, MainState& m) { return done(mflatrc(l.list, 0, command_pics(m.kf))); }},
        {"cfla", [](const MfoLine& l, MainState& m) { return done(mflatrc(l.list, 1, command_pics(m.kf))); }},
        {"prfl", [](const MfoLine& l, MainState& m) { return done(mflatrc(l.list, 2, command_pics(m.kf))); }},
        {"pcfl", [](const MfoLine& l, MainState& m) { return done(mflatrc(l.list, 3, command_pics(m.kf))); }},
        {"lflt", [](const MfoLine& l, MainState& m) { return done(mcubflat(l.list, 1, command_pics(m.kf))); }},
        {"pflt", [](const MfoLine& l, MainState& m) { return done(mcubflat(l.list, 0, command_pics(m.kf))); }},
        {"fixp", [](const MfoLine& l, MainState& m) { return done(mfixp(l.list, command_pics(m.kf))); }},
        {"aver", [](const MfoLine& l, MainState& m) { return done(maver(l.list, 0, command_pics(m.kf))); }},
        {"wave", [](const MfoLine& l, MainState& m) { return done(maver(l.list, 1, command_pics(m.kf))); }},
        {"pdiv", [](const MfoLine& l, MainState& m) { return done(mpdiv(l.list, 0, command_pics(m.kf))); }},
        {"fdiv", [](const MfoLine& l, MainState& m) { return done(mpdiv(l.list, 1, command_pics(m.kf))); }},
        {"psub", [](const MfoLine& l, MainState& m) { return done(mpsub(l.list, command_pics(m.kf))); }},
        {"bias", [](const MfoLine& l, MainState& m) { return done(mbiasub(l.list, command_pics(m.kf))); }},
        {"dir ", [](const MfoLine& l, MainState& m) { return done(wdirec("TT", l.i1, l.i2, m.kf)); }},
        {"help", [](const MfoLine& l, MainState&) { return done(help_mfo(l.list)); }},
        {"comm", [](const MfoLine& l, MainState&) { return done(mcomme(l.list)); }},
        {"qns ", [](const MfoLine&, MainState&) { return Next::leave; }},
        {"q   ", [](const MfoLine&, MainState&) { return Next::leave_saving; }},
        {"xov ", [](const MfoLine&, MainState&) { return Next::leave_saving; }},
    };
    return table;
}

// The command word, the list text and the numbers of a line; false when
// the echo is to be left out (a second or third word that does not read
// as an integer).
bool split(const std::string& str, MfoLine& l) {
    // ib and ie receive the 1-based first and last column of each word; the count is held to 32 so
    // the arrays are never read past their end.
    std::array<int, 32> ib{}, ie{};
    const int n = std::min(fstr(str, kMfoLine, ib, ie), static_cast<int>(ib.size()));
    auto word = [&](int k) {
        return std::string_view(str).substr(static_cast<std::size_t>(ib[static_cast<std::size_t>(k)] - 1),
                                            static_cast<std::size_t>(ie[static_cast<std::size_t>(k)] - ib[static_cast<std::size_t>(k)] + 1));
    };
    // A blank line leaves word at four blanks, which no table row matches, so it is reported as
    // invalid.
    if (n >= 1) l.word = padto(word(0).substr(0, 4), 4);
    if (n < 2) return true;
    // The list runs from the first column of the second word to the last column of the last word,
    // with inner blanks kept: "dir 3 7" gives list "3 7", i1 3 and i2 7.
    const std::size_t from = static_cast<std::size_t>(ib[1] - 1), to = static_cast<std::size_t>(ie[static_cast<std::size_t>(n - 1)]);
    l.list = str.substr(from, to - from);
    // A second word that is not an integer, as in "trim a1 a2", only zeroes i1 and drops the echo;
    // the operation still runs with its list.
    if (!read_int(word(1), l.i1)) {
        l.i1 = 0;
        return false;
    }
    // The third word is read only when the line has exactly three words.
    if (n == 3 && !read_int(word(2), l.i2)) {
        l.i2 = 0;
        return false;
    }
    return true;
}

}  // namespace

// Built from the table itself, so the words always come out in the order the loop compares them.
std::vector<std::string_view> mfo_words() {
    std::vector<std::string_view> w;
    for (const MfoRow& row : mfo_table()) w.emplace_back(row.word);
    return w;
}

bool mulfil(MainState& m) {
    outln(" ///Multiple File Operators, q to getout/// ");
    outln("     ++warning: <F>1 will be overwritten for mfo operations++");
    if (xovarm.ibackup != 0) {
        outln(ff("   ----- Auto-backup is **** ON **** ----"));
        rbell(1);
    } else {
        outln(ff("   ----- Auto-backup is OFF ----"));
        rbell(2);
    }
    for (;;) {
        prompt_bell(m);
        out(" xov-mfo>> ");
        std::string str = blanks(kMfoLine);
        const int st = [&] {
            CommandRead prompt;
            return readstr(kMfoLine, str);
        }();
        if (st == kReadEof) return true;  // leaves as "qns" does
        // Any other read status prompts again, before the line reaches the history or the table.
        if (st != kReadDone) continue;
        str = padto(str, kMfoLine);
        clock_minsec(m.lastmin, m.lastsec);
        // Each accepted line enters the history with the mfo mark before shell_line sees it, so
        // skipped lines are recorded too.
        sublevel_history(m.hist, ":mfo :", str);
        if (shell_line(str)) continue;
        MfoLine l;
        // The line is echoed only when split succeeds and iecho is 1; the word is matched either
        // way.
        if (split(str, l) && xovarm.iecho == 1) outln(str);
        Next next = Next::stay;
        bool found = false;
        for (const MfoRow& row : mfo_table())
            if (l.word == row.word) {
                next = row.run(l, m);
                found = true;
                break;
            }
        if (!found) outln(ff(" **** Invalid mfo>> command "));
        // Only "q" and "xov" call rwdir; "qns" and end of input leave without it.
        if (next == Next::leave_saving) rwdir(0);
        if (next != Next::stay) return true;
    }
}

}  // namespace xov
