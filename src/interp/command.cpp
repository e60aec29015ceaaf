#include "interp/command.h"

#include "common/console.h"
#include "common/devices.h"
#include "common/platform.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"
#include "interp/inputs.h"

namespace xov {

namespace {

constexpr int kMaxEofInRow = 3;
constexpr const char* kProgname = "xov";

void prompt(const History& h) {
    outln();
    out(std::string(kProgname) + fmt::I(h.numc(kHistSlots) + 1, 3) + ">> ");
}

// Stores an accepted line as the newest history line with the next number.
void store_line(History& h, const std::string& line) {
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

void Command::clear_args() {
    for (std::size_t k = 2; k < scom.size(); ++k) scom[k].clear();
    nfr.fill(0);
    rn.fill(0.0f);
}

History::History() {
    cstr.fill(blanks(kLineLen));
    numc.fill(0);
}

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
            cmd.nfr[static_cast<std::size_t>(k - 1)] = int_or_zero(w);
            cmd.rn[static_cast<std::size_t>(k - 1)] = real_or_zero(w);
        }
    }
    cmd.ninput = 5;
}

void cancelqueue(History& h) {
    if (h.kop == kHistSlots - 1) return;
    outln(" ****Warning typed-ahead commands CANCELLED****");
    for (int k = h.kop + 1; k <= kHistSlots - 1; ++k) h.cstr(k) = padto("CANCELLED", kLineLen);
    h.kop = kHistSlots - 1;
}

int command(MainState& m) {
    History& h = m.hist;
    int eofs = 0;
    for (;;) {
        // A queued line runs without a prompt.
        ++h.kop;
        if (h.kop != kHistSlots) {
            h.cstr(kHistSlots) = h.cstr(h.kop);
            parse_command(h.cstr(kHistSlots), m.cmd);
            if (trimr(m.cmd.mnd).empty()) continue;
            return kCmdDone;
        }
        std::string line;
        for (;;) {
            prompt(h);
            ReadStatus st = read_raw(line, kLineLen);
            if (st == ReadStatus::error) continue;
            if (st == ReadStatus::eof) {
                if (++eofs >= kMaxEofInRow) {
                    --h.kop;
                    return kCmdEof;
                }
                input_reopen_tty();
                continue;
            }
            break;
        }
        // An accepted line.
        eofs = 0;
        clock_minsec(m.lastmin, m.lastsec);
        h.cstr(kHistSlots) = line;
        --h.kop;
        if (isblank_text(line)) continue;
        hist_write(trimr(line));
        store_line(h, line);
        h.cstr(kHistSlots) = h.cstr(h.kop);
        parse_command(h.cstr(kHistSlots), m.cmd);
        return kCmdDone;
    }
}

}  // namespace xov
