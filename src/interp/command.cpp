/*
 * Reads command lines at the numbered prompt, keeps them in a fixed ring of history slots, and
 * hands each command word and its arguments to the caller in m.cmd. Slots 1 to kHistSlots-1 hold
 * stored lines with the newest in kHistSlots-1, and slot kHistSlots holds the line being worked
 * on. The cursor h.kop names the slot that runs next; while it sits below kHistSlots, lines queued
 * with ";" run before any new prompt. Recall words ("-n", "!n") re-enter a stored line as if
 * typed. Shell lines ("%") and comment lines ("#") are handled here and never reach the caller.
 */
#include "interp/command.h"

#include <array>

#include "common/console.h"
#include "common/devices.h"
#include "common/platform.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"
#include "common/xovarm.h"
#include "common/inputs.h"
#include "interp/macro.h"

namespace xov {

namespace {

// Ends of input in a row at the prompt: fewer than this reopen the terminal and prompt again; the
// third ends the macro level, or the program when no macro runs.
constexpr int kMaxEofInRow = 3;
constexpr const char* kProgname = "xov";

// The number shown is the one the next stored line gets, the newest number plus one, in three
// columns.
void prompt(const History& h) {
    outln();
    out(std::string(kProgname) + fmt::I(h.numc(kHistSlots) + 1, 3) + ">> ");
}

// Stores an accepted line as the newest history line with the next number.
void store_line(History& h, const std::string& line) {
    // The lines move down one slot and the oldest, in slot 1, is lost; numbers move with their
    // lines, so "!n" still finds them.
    const int number = h.numc(kHistSlots) + 1;
    for (int k = 1; k < kHistSlots - 1; ++k) {
        h.cstr(k) = h.cstr(k + 1);
        h.numc(k) = h.numc(k + 1);
    }
    h.cstr(kHistSlots - 1) = line;
    h.numc(kHistSlots - 1) = number;
    h.numc(kHistSlots) = number;
}

}  // namespace

void Command::clear() {
    mnd = "    ";
    scom.fill(std::string());
    nfr.fill(0);
    rn.fill(0.0f);
}

// Entries 0 and 1 of scom survive, so the command word's text stays while the arguments are
// emptied.
void Command::clear_args() {
    for (std::size_t k = 2; k < scom.size(); ++k) scom[k].clear();
    nfr.fill(0);
    rn.fill(0.0f);
}

History::History() {
    cstr.fill(blanks(kLineLen));
    numc.fill(0);
}

// fstr gives 1-based begin and end columns of each word; at most six words are taken, so typed
// text past the sixth word is dropped.
void parse_command(std::string_view line, Command& cmd) {
    cmd.clear();
    std::array<int, 6> ib{}, ie{};
    const int nw = fstr(line, kLineLen, ib, ie);
    const int words = nw < 6 ? nw : 6;
    if (words < 1) return;
    for (int k = 1; k <= words; ++k) {
        std::string_view w = line.substr(static_cast<std::size_t>(ib[k - 1] - 1),
                                         static_cast<std::size_t>(ie[k - 1] - ib[k - 1] + 1));
        cmd.scom[static_cast<std::size_t>(k)] = std::string(w.substr(0, kArgTextLen));
        if (k == 1) {
            cmd.mnd = padto(w, 4);
        } else {
            // Argument k lands at index k-1, so arguments are nfr[1..5] and rn[1..5]; a word that
            // does not read as a number gives 0 there, and both readings are always filled.
            cmd.nfr[static_cast<std::size_t>(k - 1)] = int_or_zero(w);
            cmd.rn[static_cast<std::size_t>(k - 1)] = real_or_zero(w);
        }
    }
    // Set to 5 whenever the line has a word, however many arguments were typed.
    cmd.ninput = 5;
}

void cancelqueue(History& h) {
    // With the cursor on the newest slot nothing is queued behind it, and there is nothing to
    // cancel or warn about.
    if (h.kop == kHistSlots - 1) return;
    outln(" ****Warning typed-ahead commands CANCELLED****");
    for (int k = h.kop + 1; k <= kHistSlots - 1; ++k) h.cstr(k) = padto("CANCELLED", kLineLen);
    // The next step past the newest slot reaches kHistSlots, so the next call prompts at once.
    h.kop = kHistSlots - 1;
}

namespace {

enum class Step { next, prompt, accepted, run };

// The record of a command line for the history file: from column 1 to the
// last character of its last word.
std::string_view record_of(std::string_view line) {
    std::array<int, 64> ib{}, ie{};
    const int n = fstr(line, kLineLen, ib, ie);
    if (n < 1) return {};
    // With more than 64 words the record ends at the 64th.
    const int last = n < static_cast<int>(ib.size()) ? n : static_cast<int>(ib.size());
    return line.substr(0, static_cast<std::size_t>(ie[static_cast<std::size_t>(last - 1)]));
}

// The first word of a line (columns given by fstr), or empty.
std::string_view word_of(std::string_view line, int k) {
    std::array<int, 8> ib{}, ie{};
    const int n = fstr(line, kLineLen, ib, ie);
    if (n < k || k > static_cast<int>(ib.size())) return {};
    const auto b = static_cast<std::size_t>(ib[static_cast<std::size_t>(k - 1)] - 1);
    const auto e = static_cast<std::size_t>(ie[static_cast<std::size_t>(k - 1)]);
    return line.substr(b, e - b);
}

// Asks whether the stored line of slot k is to run again: true to run it.
// The answer is not written to the history file.
bool confirm(const History& h, int k) {
    for (;;) {
        out("     -- " + padto(h.cstr(k), 40) + ":: execute? (y=dflt/n): ");
        std::string ans;
        // A one-character reply; a read error asks again, end of input declines, and any reply not
        // starting with 'n', an empty one included, runs the line.
        const ReadStatus st = read_raw(ans, 1);
        if (st == ReadStatus::error) continue;
        if (st == ReadStatus::eof) return false;
        return ans[0] != 'n';
    }
}

}  // namespace

void sublevel_history(History& h, std::string_view prefix, std::string_view line) {
    h.cstr(h.lcom) = padto(std::string(prefix) + std::string(line), kLineLen);
    for (int k = 1; k < h.lcom; ++k) h.cstr(k) = h.cstr(k + 1);
}

void bell_after(int lastmin, int lastsec, int minutes, int seconds) {
    // Worked example: last line at 10:50, clock now 11:05 gives 60*1 - 45 = 15 seconds. Across the
    // hour the minutes go negative (59 to 0), so no bell.
    if (60 * (minutes - lastmin) + (seconds - lastsec) >= xovarm.ibelltime) rbell(xovarm.ibell);
}

void prompt_bell(const MainState& m) {
    // A negative lastmin means no accepted line has been timed, and then no bell rings.
    if (m.lastmin < 0) return;
    int mm = 0, ss = 0;
    clock_minsec(mm, ss);
    bell_after(m.lastmin, m.lastsec, mm, ss);
}

bool shell_line(std::string_view line) {
    if (line.empty() || line[0] != '%') return false;
    shell_run(std::string(trimr(line.substr(1))));
    return true;
}

int command(MainState& m) {
    History& h = m.hist;
    const int newest = kHistSlots - 1;
    int eofs = 0;
    std::string line;
    Step step = Step::next;
    for (;;) {
        switch (step) {
            case Step::next:
                // A cursor still below kHistSlots means a queued line is waiting and runs without
                // a prompt.
                ++h.kop;
                if (h.kop != kHistSlots) {
                    step = Step::run;
                    break;
                }
                prompt_bell(m);
                step = Step::prompt;
                break;

            case Step::prompt: {
                prompt(h);
                // The CommandRead object lives only for this one read.
                const ReadStatus st = [&] {
                    CommandRead at_prompt;
                    return read_raw(line, kLineLen);
                }();
                // Input that cannot be read on ends the macro level, or
                // with none the program, at once, as the third end of input
                // in a row does.
                const bool unreadable = st != ReadStatus::ok && input_failed();
                if (st == ReadStatus::error && !unreadable) break;
                if (st == ReadStatus::eof || unreadable) {
                    h.cstr(kHistSlots) = blanks(kLineLen);
                    // Only a plain end of input counts toward the limit; unreadable input goes
                    // straight on to end the level or the program.
                    if (!unreadable && ++eofs < kMaxEofInRow) {
                        input_reopen_tty();
                        break;
                    }
                    if (m.imacrun <= 0) {
                        if (unreadable) outln(" *** input cannot be read: " + input_failure() + " ***");
                        // The cursor is put back so that the next call steps it onto kHistSlots
                        // again and prompts.
                        --h.kop;
                        return kCmdEof;
                    }
                    outln(ff("  ++++ Abnormal termination of Marco +++"));
                    eofs = 0;
                    endmacro(m);
                    break;
                }
                step = Step::accepted;
                break;
            }

            case Step::accepted: {
                eofs = 0;
                // The time of acceptance, kept for the bell at the next prompt.
                clock_minsec(m.lastmin, m.lastsec);
                h.cstr(kHistSlots) = line;
                if (!isblank_text(line)) hist_write(record_of(line));
                // Each accepted line lowers the cursor by one while store_line pushes the stored
                // lines down by one, so the cursor keeps pointing at the first line of a queued
                // sequence. Worked example: from kHistSlots, line "a;" leaves it on kHistSlots-1;
                // line "b" moves it to kHistSlots-2, where "a" now sits, so "a" runs and "b"
                // follows on the next call.
                --h.kop;
                if (h.kop < 1) {
                    // More lines typed ahead than the history holds: the
                    // sequence is refused.
                    h.kop = newest;
                    return kCmdInputError;
                }
                const std::string_view first = word_of(line, 1);
                if (first.empty()) {
                    step = Step::next;
                    break;
                }
                int slot = 0;
                if (first[0] == '-') {
                    int n = 0;
                    if (!read_int(first.substr(1), n)) {
                        step = Step::next;
                        break;
                    }
                    if (n < 1) return kCmdInputError;
                    if (n > newest) n = newest;
                    // "-1" is the newest slot, kHistSlots-1; a count beyond the stored lines is
                    // clamped to the oldest slot, 1.
                    slot = kHistSlots - n;
                } else if (first[0] == '!') {
                    int n = 0;
                    std::string_view num = first.substr(1);
                    // "!" and "! n" are both accepted; with no number at all the newest stored
                    // number is used.
                    if (num.empty()) num = word_of(line, 2);
                    if (num.empty())
                        n = h.numc(newest);
                    else if (!read_int(num, n))
                        return kCmdInputError;
                    for (int k = 1; k <= kHistSlots && slot == 0; ++k)
                        if (h.numc(k) == n) slot = k;
                    if (slot == 0) {
                        outln(ff("  +++ command number not found +++ "));
                        step = Step::next;
                        break;
                    }
                }
                if (slot != 0) {
                    if (!confirm(h, slot)) {
                        step = Step::next;
                        break;
                    }
                    line = h.cstr(slot);
                    ++h.kop;
                    // The step stays at accepted, so the recalled line is stored, queued or run
                    // like a typed one; the cursor is raised so that the next decrement cancels
                    // out.
                    break;  // treated as a line freshly read
                }
                store_line(h, line);
                // A last word ending in ";" queues the line: the next one is
                // read at once, and the sequence runs from its first line.
                std::string& stored = h.cstr(newest);
                // The semicolon looked for is the last character of the last word, which is
                // blanked so the stored line runs without it.
                const std::size_t end = record_of(stored).size();
                if (end > 0 && stored[end - 1] == ';') {
                    stored[end - 1] = ' ';
                    step = Step::prompt;
                    break;
                }
                step = Step::run;
                break;
            }

            case Step::run: {
                // The line to run is copied into the working slot, so later shifts of the history
                // do not change it.
                h.cstr(kHistSlots) = h.cstr(h.kop);
                const std::string& cur = h.cstr(kHistSlots);
                m.cmd.clear();
                if (shell_line(cur)) {
                    step = Step::next;
                    break;
                }
                if (cur[0] == '#') {
                    step = Step::next;
                    break;
                }
                parse_command(cur, m.cmd);
                if (trimr(m.cmd.mnd).empty()) {
                    step = Step::next;
                    break;
                }
                if (xovarm.iecho == 1) {
                    const std::string_view rec = record_of(cur);
                    const std::size_t from = rec.find_first_not_of(' ');
                    outln("     -- " + std::string(rec.substr(from)) + " --");
                }
                return kCmdDone;
            }
        }
    }
}

}  // namespace xov
