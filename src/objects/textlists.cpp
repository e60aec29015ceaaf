/*
 * Loads a position list from two columns of a text file. It asks for the list number, the file
 * name, the first data line and line step, the x and y columns and, in the scaled form, a factor.
 * The answers are kept in file-level statics and offered as defaults next time. Each accepted line
 * yields one rounded position. Positions past the list's capacity are only counted; after the
 * list, its codes, size and comment are stored, that count is reported.
 */
#include "objects/textlists.h"

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/inputs.h"
#include "common/leftout.h"
#include "common/objcat.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"
#include "objects/liststore.h"

namespace xov {

namespace {

constexpr int kMaxWords = 64;

// Answers last given, offered as the defaults.
std::string last_name;
int last_first = 1, last_step = 1, last_cx = 1, last_cy = 2;
float last_scale = 1.0f;

bool read_columns(int nfr, bool scaled) {
    // A read error asks again; end of input ends the command without touching the list.
    while (nfr <= 0) {
        out(" ..Enter position file number: ");
        const int st = read1i(nfr);
        if (st == kReadEof) return true;
        if (st != kReadDone) nfr = 0;
    }
    if (nfr > objcat.nposfil) {
        outln(ff("  *** OBJECT FILE NUMBER MUST BE <= ***"));
        return true;
    }
    std::string name = last_name;
    int first = last_first, step = last_step, cx = last_cx, cy = last_cy;
    float scale = last_scale;
    std::ifstream in;
    for (;;) {
        for (;;) {
            // The default name is shown right-justified in 20 characters; a blank answer keeps it.
            out("  Enter (FULL) position filename (deft: " + fmt::A(std::string(20 - std::min<std::size_t>(20, trimr(name).size()), ' ') + std::string(trimr(name)), 20) + "): ");
            std::string answer = blanks(18);
            const int st = readstr(18, answer);
            if (st == kReadEof) return true;
            if (st != kReadDone) continue;
            if (!isblank_text(answer)) name = std::string(trimr(answer));
            break;
        }
        // close and clear reset the stream after a failed open, so that the next name can be
        // tried.
        in.close();
        in.clear();
        in.open(name);
        if (in) break;
        outln(ff(" **** ERR in opening file ****"));
        // The offered name does not open: Enter ends the command.
        if (blank_refused()) return true;
    }
    // The name is remembered as soon as it opens, even if a later question ends the command; the
    // other answers are remembered only when all of them are given.
    last_name = name;
    if (!ask2i("  Enter initial data line and line increment (dflt:" + fmt::I(first, 3) + fmt::I(step, 3) + "): ", first, step))
        return true;
    // Columns count words from 1.
    for (;;) {
        if (!ask2i("  Enter column numbers for x and y (dflt:" + fmt::I(cx, 3) + fmt::I(cy, 3) + "): ", cx, cy)) return true;
        if (cx >= 1 && cy >= 1) break;
        outln(kInputError);
        // Bad columns fall back to the last accepted pair before asking again.
        cx = last_cx;
        cy = last_cy;
    }
    if (scaled && !ask1r("  Enter multiplicative scale factor [" + fmt::F(scale, 9, 6) + "]: ", scale)) return true;
    last_first = first;
    last_step = step;
    last_cx = cx;
    last_cy = cy;
    last_scale = scale;

    std::vector<int> ii, jj;
    int left = 0;  // objects of the file beyond the list's capacity
    std::string line;
    bool more = true;
    for (int k = 1; k < first && more; ++k) more = static_cast<bool>(std::getline(in, line));
    const int need = std::max(cx, cy);
    // The whole file is read: the objects that do not fit are counted, by
    // the same rules, so that the user learns how many were left out.
    while (more) {
        if (!std::getline(in, line)) break;
        std::array<int, kMaxWords> ib{}, ie{};
        const int n = fstr1(line, static_cast<int>(line.size()), ib, ie);
        // Both columns must be on the line.
        if (n >= need && need <= kMaxWords) {
            auto word = [&](int c) {
                // ib and ie hold the 1-based, inclusive first and last character of each word.
                return std::string_view(line).substr(static_cast<std::size_t>(ib[static_cast<std::size_t>(c - 1)] - 1),
                                                     static_cast<std::size_t>(ie[static_cast<std::size_t>(c - 1)] - ib[static_cast<std::size_t>(c - 1)] + 1));
            };
            float x = 0.0f, y = 0.0f;
            if (read_real(word(cx), x) && read_real(word(cy), y)) {
                if (static_cast<int>(ii.size()) >= objcat.nobmax) {
                    ++left;
                } else {
                    // Scaling comes before rounding: 10.4 times 1.5 is 15.6, stored as 16.
                    if (scaled) {
                        x *= scale;
                        y *= scale;
                    }
                    ii.push_back(nint(x));
                    jj.push_back(nint(y));
                }
                // Only a line that gave a position starts the step: with step 2 one line is then
                // skipped, while a line that fails to parse is passed over and the next is tried
                // at once.
                for (int k = 1; k < step && more; ++k) more = static_cast<bool>(std::getline(in, line));
                continue;
            }
        }
    }
    const int count = static_cast<int>(ii.size());
    std::copy(ii.begin(), ii.end(), list_i(nfr).begin());
    std::copy(jj.begin(), jj.end(), list_j(nfr).begin());
    // ii never holds more than nobmax entries, the list's capacity.
    std::fill_n(list_code(nfr).begin(), count, kObjFound);
    objcat.nob(nfr) = count;
    objcat.pcomment(nfr) = padto("  Read from file - " + fmt::A(name, 18), kPcommentLen);
    if (left > 0) outln(left_out_line("objects of the file read", objcat.nobmax, left));
    return true;
}

}  // namespace

bool frpof(int nfr) { return read_columns(nfr, false); }
bool frpofscale(int nfr) { return read_columns(nfr, true); }

}  // namespace xov
