#include "display/printz.h"

#include <algorithm>
#include <array>
#include <climits>
#include <optional>
#include <string>

#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/printfile.h"
#include "common/store.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"

namespace xov {

namespace {

constexpr int kMaxColumns = 12;    // J columns of a table
constexpr int kOverflowJ = 22;     // J sizes above this are refused
constexpr int kConfirmI = 75;      // larger blocks need a confirmation
constexpr int kConfirmJ = 19;
constexpr int kMoveWords = 10;

// The block of the last table (reused by "*").
struct Block {
    int ix0 = 0, iy0 = 0, idx = 0, idy = 0;
};
Block kept;

// The values last entered at the prompts of pinp.
int last_i = 0, last_j = 0, last_di = 0, last_dj = 0;

// The table of frame nfr for the block; ipar 0 copies it to the print file.
// Positions beyond the frame's picture print as blanks: nothing outside the
// frame is read.
// The rows and columns of a block, in 64 bits.
struct Range {
    long long i1, i2, j1, j2;
};
Range range_of(const Block& b) {
    Range r{};
    r.j1 = std::max<long long>(static_cast<long long>(b.iy0) - b.idy / 2, 1);
    r.j2 = std::min(r.j1 + b.idy - 1, r.j1 + kMaxColumns - 1);
    r.i1 = std::max<long long>(static_cast<long long>(b.ix0) - b.idx / 2, 1);
    r.i2 = r.i1 + b.idx - 1;
    return r;
}

// Whether the block can be printed: its rows and columns are integers, and
// it has no more rows than the largest picture the store can hold has
// columns.  Otherwise the block-size message.
bool printable(const Block& b) {
    const Range r = range_of(b);
    if (r.i2 <= INT_MAX && r.j2 <= INT_MAX && b.idx <= kStoreWords) return true;
    outln(" **** BLOCK TOO LARGE, OUTPUT OVERFLOW ****");
    return false;
}

void table(int nfr, const Block& b, int ipar, const Pics& p) {
    const auto [i1, i2, j1, j2] = range_of(b);
    const int ni = std::min(pic.nii(nfr), p.nu);
    const int nj = std::min(pic.njj(nfr), p.nv);

    std::optional<PrintListing> print;
    if (ipar == 0) print.emplace();
    auto emit = [&print](const std::string& line) {
        outln(line);
        if (print) print->line(line);
    };
    emit("");
    std::string head = " F" + fmt::I(nfr, 2) + "<--J ";
    for (long long j = j2; j >= j1; --j) head += " #" + fmt::I(j, 4);
    emit(head);
    emit("");
    std::string line;
    for (long long i = i1; i <= i2; ++i) {
        line = " #" + fmt::I(i, 4) + ":  ";
        for (long long j = j2; j >= j1; --j) {
            if (i <= ni && j <= nj)
                line += fmt::I(p.ix(static_cast<int>(i), static_cast<int>(j), nfr), 6);
            else
                line += blanks(6);
        }
        emit(line);
    }
}

// Applies one movement word (a letter and an integer).  Returns 0 when
// applied, 1 for a word to be entered again (with the message for an
// unknown letter), 2 at an end of input.
int move_word(std::string_view word, int pos, int& nfr, Block& b, const Pics& p) {
    int n = 0;
    const char c = word.empty() ? ' ' : word[0];
    const bool known = std::string_view("fijudlr").find(c) != std::string_view::npos && c != ' ';
    if (!known) {
        outln("  *** error in input, re-enter movement" + fmt::I(pos, 2) + " and beyond");
        return 1;
    }
    if (!read_int(word.substr(1), n)) return 1;
    switch (c) {
        case 'f': {
            int f = n;
            if (querynfr(f, p.kf, 0) != kQnfrDone) return 2;
            nfr = f;
            break;
        }
        case 'i': b.ix0 = n; break;
        case 'j': b.iy0 = n; break;
        default: {
            // A move past the integer range counts as a word whose number
            // cannot be read.
            const bool alongi = c == 'u' || c == 'd';
            int& centre = alongi ? b.ix0 : b.iy0;
            const long long moved = centre + (c == 'd' || c == 'l' ? 1LL : -1LL) * n;
            if (moved < INT_MIN || moved > INT_MAX) return 1;
            centre = static_cast<int>(moved);
        }
    }
    return 0;
}

}  // namespace

int pinp(int& ix0, int& iy0, int& idx, int& idy) {
    if (ix0 == 0 || iy0 == 0) {
        int i = last_i, j = last_j;
        if (!ask2i("  Enter center co-ordinates I,J [" + fmt::I(i, 5) + fmt::I(j, 5) + "]: ", i, j)) return kPinpEof;
        last_i = ix0 = i;
        last_j = iy0 = j;
    }
    if (idx == 0 || idy == 0) {
        int di = last_di, dj = last_dj;
        if (!ask2i("  Enter block size in I and J [" + fmt::I(di, 3) + fmt::I(dj, 3) + "]: ", di, dj)) return kPinpEof;
        last_di = idx = di;
        last_dj = idy = dj;
    }
    return kPinpDone;
}

void lskip(int& ils) {
    for (int k = 0; k < ils; ++k) outln();
    ++ils;
}

bool printz(const std::array<int, 5>& nfra, std::string_view scom, int ipar, const Pics& p) {
    int nfr = nfra[0];
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    if (trimr(scom) != "*") kept = Block{nfra[1], nfra[2], nfra[3], nfra[4]};
    if (pinp(kept.ix0, kept.iy0, kept.idx, kept.idy) != kPinpDone) return true;
    while (kept.idx > kConfirmI || kept.idy > kConfirmJ) {
        out(" ??? Do you really want to print out such a big block? (y/n): ");
        std::string ans = " ";
        if (readstr(1, ans) != kReadDone) return true;
        if (ans[0] == 'y') break;
        kept.idx = 0;
        kept.idy = 0;
        if (pinp(kept.ix0, kept.iy0, kept.idx, kept.idy) != kPinpDone) return true;
    }
    if (kept.idy > kOverflowJ) {
        outln(" **** BLOCK TOO LARGE, OUTPUT OVERFLOW ****");
        return true;
    }
    if (!printable(kept)) return true;
    table(nfr, kept, ipar, p);

    for (;;) {
        out("  ln,rn,un,dn,in,jn,fn (n=INT) to MOVE window, <cr>=out: ");
        std::string ans = blanks(kMoveWords);
        const int st = readstr(kMoveWords, ans);
        if (st == kReadEof) return true;
        if (st == kReadError) continue;
        if (isblank_text(ans)) return true;
        std::array<int, kMoveWords> ib{}, ie{};
        const int nw = std::min(fstr(ans, kMoveWords, ib, ie), kMoveWords);
        bool again = false;
        for (int w = 0; w < nw && !again; ++w) {
            const std::string_view word = std::string_view(ans).substr(static_cast<std::size_t>(ib[w] - 1),
                                                                       static_cast<std::size_t>(ie[w] - ib[w] + 1));
            const int r = move_word(word, w + 1, nfr, kept, p);
            if (r == 2) return true;
            again = r == 1;
        }
        // A movement that does not read is asked again: three in a row end
        // the command.
        // A move done is an answer taken, however often it is given.
        if (again)
            answer_refused();
        else
            answer_taken();
        if (!again && printable(kept)) table(nfr, kept, ipar, p);
    }
}

}  // namespace xov
