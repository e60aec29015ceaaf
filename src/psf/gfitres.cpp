// The fitter's log and the result table.
#include "psf/gfitres.h"

#include <cmath>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/galfitparm.h"
#include "common/platform.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"

namespace xov {

namespace {

constexpr int kLineLen = 100;     // log lines are read to this column
constexpr int kInputSearch = 10;  // lines searched for a block's "Input" line
constexpr int kTitleLen = 60;
// Codes of component 1 for objects without a result: no block in the log,
// or a block with a value that could not be read back.
constexpr std::string_view kFailed = "fail";
constexpr std::string_view kNotRead = "nrd ";

// Whether component 1's code is that of an object with a fit read back.
bool fitted(std::string_view code) { return code != kFailed && code != kNotRead; }

// Columns c1..c2 (from 1) of a line, blank beyond its end.
std::string cols(std::string_view l, int c1, int c2) {
    if (c1 > static_cast<int>(l.size())) return {};
    return std::string(l.substr(static_cast<std::size_t>(c1 - 1), static_cast<std::size_t>(c2 - c1 + 1)));
}

bool starts(std::string_view l, int col, std::string_view what) { return cols(l, col, col + static_cast<int>(what.size()) - 1) == what; }

enum class Free { ok, error, ended };

// Reads the targets in free format from text: values separated by blanks
// or commas, a null value keeping the target; error at a value that is not
// a finite number (a value the fitter flags, such as "*0.20*"), ended when
// the values run out.  With `all`, a value left over after the targets is
// an error as well: the numbers are not those of the layout expected.
Free read_free(std::string_view text, std::span<float* const> targets, bool all = false) {
    const std::vector<std::string> v = list_values(text);
    std::size_t i = 0;
    for (float* t : targets) {
        if (i >= v.size()) return Free::ended;
        const std::string& w = v[i++];
        if (w.empty()) continue;
        float x = 0.0f;
        if (!read_real(w, x) || !std::isfinite(x)) return Free::error;
        *t = x;
    }
    if (all)
        for (; i < v.size(); ++i)
            if (!isblank_text(v[i])) return Free::error;
    return Free::ok;
}

// One line of a component: the centre between the first "(" and the first
// ")", the further numbers of its type after the ")".
Free read_component_line(std::string_view l, float* x, float* y, std::span<float* const> rest) {
    const std::size_t open = l.find('('), close = l.find(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return Free::error;
    float* centre[] = {x, y};
    const Free a = read_free(l.substr(open + 1, close - open - 1), centre, true);
    if (a != Free::ok) return a;
    return read_free(l.substr(close + 1), rest, !rest.empty());
}

// Empties component c of the object at k before the log fills it, so that
// nothing of an earlier fit shows where the log gives no value.
void clear_component(int c, int k) {
    galfitres_t& gr = galfitres();
    for (auto* m : {&gr.gfcx, &gr.gfcy, &gr.gfmag, &gr.gfr, &gr.gfab, &gr.gfpa, &gr.gfpwr, &gr.gfcxe, &gr.gfcye,
                    &gr.gfmage, &gr.gfre, &gr.gfabe, &gr.gfpae, &gr.gfpwre})
        (*m)(c, k) = 0.0f;
}

void cap(float& v, float top) {
    if (!(v <= top)) v = top;  // above the cap, or not a number
}

// The object number of an "Input" line: between the last "_" before the
// first "fits" and the character before that "fits" (the point), so that
// a stamp root holding "_" still gives its number.  False when it does not
// read; ju, jf receive the columns of the "_" and of "fits".
bool input_number(const std::string& l, int& num, int& ju, int& jf) {
    const std::size_t f = l.find("fits");
    const std::size_t u = f == std::string::npos || f == 0 ? std::string::npos : l.rfind('_', f - 1);
    ju = u == std::string::npos ? 0 : static_cast<int>(u) + 1;
    jf = f == std::string::npos ? 0 : static_cast<int>(f) + 1;
    if (u == std::string::npos || f < u + 2) return false;
    const std::vector<std::string> v = list_values(std::string_view(l).substr(u + 1, f - 1 - (u + 1)));
    return !v.empty() && !v.front().empty() && read_int(v.front(), num);
}

bool is_input(std::string_view l) { return l.starts_with("Input"); }

// The log, line by line.  A line beginning "Input" starts a block wherever
// it stands: met inside a block, it ends that block and is kept as the
// first line of the next.
struct LogReader {
    std::ifstream in;
    std::string kept;
    bool has_kept = false;

    // The next line, to column 100; false at the end of the log.
    bool next(std::string& l) {
        if (has_kept) {
            l = kept;
            has_kept = false;
            return true;
        }
        if (!std::getline(in, l)) return false;
        l = padto(l, kLineLen);
        return true;
    }

    // The next line of the current block; false at the end of the log or
    // at the next block's "Input" line.
    bool in_block(std::string& l) {
        if (!next(l)) return false;
        if (!is_input(l)) return true;
        kept = l;
        has_kept = true;
        return false;
    }
};

// One line of the table: a component's values from column 9 on.
std::string component_cols(int c, int k) {
    galfitres_t& gr = galfitres();
    const std::string& t = gr.fgtype(c, k);
    std::string s = padto(t, 3) + fmt::F(gr.gfcx(c, k), 9, 2) + fmt::F(gr.gfcxe(c, k), 5, 2) +
                    fmt::F(gr.gfcy(c, k), 9, 2) + fmt::F(gr.gfcye(c, k), 5, 2) + fmt::F(gr.gfmag(c, k), 6, 2) +
                    fmt::F(gr.gfmage(c, k), 5, 2) + fmt::F(gr.gfr(c, k), 7, 2) + fmt::F(gr.gfre(c, k), 6, 2) +
                    fmt::F(gr.gfab(c, k), 5, 2) + fmt::F(gr.gfabe(c, k), 5, 2) + fmt::F(gr.gfpa(c, k), 8, 2) +
                    fmt::F(gr.gfpae(c, k), 5, 2);
    if (t == "Ser ") s += fmt::F(gr.gfpwr(c, k), 6, 2) + fmt::F(gr.gfpwre(c, k), 5, 2);
    return s;
}

}  // namespace

int rdgflog(std::string_view line1, std::string_view line2, int k, int ity) {
    galfitres_t& gr = galfitres();
    const std::string l1(padto(line1, kLineLen)), l2(padto(line2, kLineLen));
    const std::string& t = gr.fgtype(ity, k);
    std::vector<float*> p, e;
    if (t == "Ser ") {
        p = {&gr.gfmag(ity, k), &gr.gfr(ity, k), &gr.gfpwr(ity, k), &gr.gfab(ity, k), &gr.gfpa(ity, k)};
        e = {&gr.gfmage(ity, k), &gr.gfre(ity, k), &gr.gfpwre(ity, k), &gr.gfabe(ity, k), &gr.gfpae(ity, k)};
    } else if (t == "deV " || t == "exp ") {
        p = {&gr.gfmag(ity, k), &gr.gfr(ity, k), &gr.gfab(ity, k), &gr.gfpa(ity, k), &gr.gfpwr(ity, k)};
        e = {&gr.gfmage(ity, k), &gr.gfre(ity, k), &gr.gfabe(ity, k), &gr.gfpae(ity, k), &gr.gfpwre(ity, k)};
    }
    Free st = read_component_line(l1, &gr.gfcx(ity, k), &gr.gfcy(ity, k), p);
    if (st != Free::ok) {
        outln(ff(st == Free::error ? " ** read error in fit parameter ** comp " : " ** read ended in fit parameter ** comp ", k));
        return -1;
    }
    st = read_component_line(l2, &gr.gfcxe(ity, k), &gr.gfcye(ity, k), e);
    if (st != Free::ok) {
        outln(ff(st == Free::error ? " ** read error in fit uncertainty** comp " : " ** read ended in fit uncertainty** comp ", k));
        return -1;
    }
    return 0;
}

namespace {

// The lines of the block of the object at position k (object number num)
// after its "Input" line: four lines passed over, then component line
// pairs until the sky, whose third line on holds the reduced chi-square.
// True when the block ends with its reduced chi-square read; false when
// it ends before (a line "---", the next block's "Input" line, the end of
// the log) or the chi-square does not read.
bool read_block(LogReader& rd, int k, int num) {
    galfitres_t& gr = galfitres();
    std::string line;
    outln(" & skipping 4 lines ");
    for (int i = 0; i < 4; ++i)
        if (!rd.in_block(line)) return false;
    int ncomp = 0;
    // A block holds as many component pairs as the fit had components
    // (neighbours fitted with the galaxy among them): it runs to the sky.
    for (;;) {
        if (!rd.in_block(line)) return false;
        outln(fmt::A(line, kLineLen));
        const std::string code = cols(line, 2, 5);
        if (code == "deva" || code == "expd" || code == "sers") {
            ++ncomp;
            std::string unc;
            if (!rd.in_block(unc)) return false;
            outln(fmt::A(unc, kLineLen));
            if (ncomp > kGfResComponents) continue;  // the record keeps two
            gr.fgtype(ncomp, k) = code == "deva" ? "deV " : code == "expd" ? "exp " : "Ser ";
            clear_component(ncomp, k);
            if (rdgflog(line, unc, k, ncomp) != 0) {
                // A value that did not read makes the whole fit one that
                // was not read back: not counted, and said so in the table.
                outln(ff(" last read error for obj", num));
                gr.fgtype(1, k) = std::string(kNotRead);
            }
        } else if (starts(line, 2, "sky")) {
            for (int j = 0; j < 3; ++j)
                if (!rd.in_block(line)) return false;
            float chi = 0.0f;
            float* t[] = {&chi};
            if (read_free(cols(line, 12, 18), t) != Free::ok) {
                outln(" *** read error after reading model ***");
                return false;
            }
            gr.chi_nu(k) = chi;
            return true;
        } else if (starts(line, 2, "---")) {
            return false;
        } else {
            // A component of a type the table does not hold (psf, nuker,
            // moffat, gaussian ...): it and its uncertainty line go by.
            std::string unc;
            if (!rd.in_block(unc)) return false;
            outln(fmt::A(unc, kLineLen));
        }
    }
}

}  // namespace

void rdgfitres(std::string_view missing) {
    galfitres_t& gr = galfitres();
    const int ntot = std::min(gr.ngftot, kMaxGfObjects);
    for (int k = 1; k <= ntot; ++k) gr.fgtype(1, k) = std::string(kFailed);
    LogReader rd;
    rd.in.open("fit.log");
    if (!rd.in) {
        outln(missing);
        return;
    }
    std::string line;
    int s = 1;
    for (int block = 1; block <= kMaxGfObjects; ++block) {
        bool found = false;
        for (int i = 0; i < kInputSearch && !found; ++i) {
            if (!rd.next(line)) return;
            found = is_input(line);
        }
        if (!found) continue;  // no object named: the lines go by to the next block
        int num = 0, ju = 0, jf = 0;
        if (!input_number(line, num, ju, jf)) {
            outln("  *** read error in xov number ***");
            return;
        }
        outln(ff(" ^found object xov# ", num, ju, jf));
        int k = s;
        while (k <= ntot && gr.nxovg(k) != num) ++k;
        if (k > ntot) continue;  // not a fitted object (or met before): passed over
        gr.fgtype(1, k) = blanks(4);
        gr.fgtype(2, k) = blanks(4);
        gr.chi_nu(k) = 0.0f;
        s = k;
        if (!read_block(rd, k, num)) {
            // Without its reduced chi-square the block is not a fit: the
            // fitter stopped while writing it, or wrote no result.
            outln(ff("  *** no reduced chi-square in the log for xov#", num, ", taken as failed"));
            gr.fgtype(1, k) = std::string(kFailed);
        }
    }
}

int ngfitted() {
    const galfitres_t& gr = galfitres();
    const int ntot = std::min(gr.ngftot, kMaxGfObjects);
    int n = 0;
    for (int k = 1; k <= ntot; ++k) n += fitted(gr.fgtype(1, k)) ? 1 : 0;
    return n;
}

void gfitform(int k) {
    galfitres_t& gr = galfitres();
    for (int c = 1; c <= kGfResComponents; ++c) {
        for (float* v : {&gr.gfcxe(c, k), &gr.gfcye(c, k), &gr.gfmage(c, k), &gr.gfabe(c, k), &gr.gfpae(c, k)})
            cap(*v, 9.99f);
        cap(gr.gfre(c, k), 99.99f);
        cap(gr.gfr(c, k), 999.99f);
    }
}

void gfresout(std::ostream& out, int ngftype, std::string_view title) {
    galfitres_t& gr = galfitres();
    out << ' ' << padto(std::string(trimr(title)) + ":: " + padto(datestr(), 24) + ":morp", kTitleLen) << '\n';
    out << " xov#   Type     Xc   +/-     Yc    +/-  mag  +/-    rad   +/-  b/a  +/-     PA   +/-" << '\n';
    const int ntot = std::min(gr.ngftot, kMaxGfObjects);
    for (int k = 1; k <= ntot; ++k) {
        if (!fitted(gr.fgtype(1, k))) {
            out << fmt::I(gr.nxovg(k), 5) << (gr.fgtype(1, k) == kFailed ? " failed" : " fit not read back") << '\n';
            if (ngftype == 2) out << "    no fit" << '\n';
            continue;
        }
        gfitform(k);
        out << fmt::I(gr.nxovg(k), 5) << blanks(3) << component_cols(1, k) << '\n';
        out << blanks(2) << fmt::F(gr.chi_nu(k), 5, 2);
        if (!isblank_text(gr.fgtype(2, k))) out << ' ' << component_cols(2, k);
        out << '\n';
    }
}

}  // namespace xov
