/*
 * Reads two columns of numbers from fixed-column text files and plots them against each other, and
 * plots any two value lists through the interactive cursor menu. plotfile asks for the files,
 * first line, increment, column and an optional toggle, keeping the answers in last_x and last_y
 * as defaults for the next call. readxycol fills one list per column, xycombine turns the pair
 * into the abscissa and ordinate of the chosen option, and plotxy opens the device, then redraws
 * after each cursor command until the user leaves.
 */
#include "display/xyplot.h"

#include <algorithm>
#include <fstream>

#include "common/console.h"
#include "common/devices.h"
#include "common/inputs.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"
#include "display/pgcursor.h"
#include "display/pgdevice.h"

namespace xov {

namespace {

// Every line read is cut to this many characters, and the field position arrays of readxycol are
// sized by it.
constexpr int kLineLen = 132;
// The most characters read for a file or device name, and the width each file name is padded to in
// the plot title.
constexpr int kNameLen = 18;

// The answers last given, offered as defaults.
XyColumn last_x, last_y;

// Columns c1..c2 of a line: blank, or not a number, gives false.
bool field_real(std::string_view line, int c1, int c2, float& v) {
    // The start is clamped to the line's length so a field past the end of a short line is empty
    // instead of making substr throw; an empty or all-blank field then gives false without
    // parsing.
    const std::string_view f = line.substr(std::min<std::size_t>(static_cast<std::size_t>(c1 - 1), line.size()),
                                           static_cast<std::size_t>(std::max(c2 - c1 + 1, 0)));
    if (isblank_text(f)) return false;
    return column_real(line, c1, c2, v);
}

bool field_int(std::string_view line, int c1, int c2, int& v) {
    const std::string_view f = line.substr(std::min<std::size_t>(static_cast<std::size_t>(c1 - 1), line.size()),
                                           static_cast<std::size_t>(std::max(c2 - c1 + 1, 0)));
    if (isblank_text(f)) return false;
    return column_int(line, c1, c2, v);
}

// Truncating here means a long line's characters beyond column 132 are never seen as fields.
bool getline132(std::ifstream& f, std::string& line) {
    if (!std::getline(f, line)) return false;
    if (line.size() > kLineLen) line.resize(kLineLen);
    return true;
}

// Asks for a file name until one opens; false at an end of input.
bool ask_file(const std::string& q, std::string& name, bool test) {
    for (;;) {
        // The current name is shown as the default; a blank answer keeps it unchanged.
        out(q + fmt::A(name, 20) + "): ");
        std::string ans;
        if (read_raw(ans, kNameLen) != ReadStatus::ok) return false;
        if (!isblank_text(ans)) name = std::string(trimr(ans));
        // With test false the name is accepted without opening it, so the caller can do its own
        // check.
        if (!test || std::ifstream(name).is_open()) return true;
        outln(" **** ERR in opening file ****");
        // The offered name does not open: Enter ends the command.
        if (blank_refused()) return false;
    }
}

// First data line, increment and column; false at an end of input.
bool ask_lines(const char* colq, XyColumn& c) {
    // The first line and increment are read together, then the column; a refused first question
    // skips the second.
    if (!ask2i("  Enter initial data line and line increment (dflt:" + fmt::I(c.first, 3) + fmt::I(c.inc, 3) + "): ", c.first,
               c.inc))
        return false;
    return ask1i(std::string(colq) + fmt::I(c.col, 3) + "): ", c.col);
}

// The initial limit of the smallest (lo) and largest (hi) value.
float lowlimit(float v, float below, float above) { return v >= 0.0f ? v * below : v * above; }

// Each limit is pushed outward from the data: for example x values 10..20 with factors 0.95 and
// 1.05 give 9.5..21, and y values -4..8 with 0.75 and 1.25 give -5..10. An empty list starts at
// 0..0.
void window(std::span<const float> v, float fmin0, float fmin1, float fmax0, float fmax1, float& lo, float& hi) {
    lo = 0.0f;
    hi = 0.0f;
    if (!v.empty()) {
        const auto [a, b] = std::minmax_element(v.begin(), v.end());
        lo = *a;
        hi = *b;
    }
    lo = lowlimit(lo, fmin0, fmin1);
    hi = lowlimit(hi, fmax0, fmax1);
    // A window of no width (all values 0) is widened by 1 on each side.
    if (lo == hi) {
        lo -= 1.0f;
        hi += 1.0f;
    }
}

}  // namespace

bool plotxy(int np, std::span<const float> xp, std::span<const float> yp, std::string& device,
            const std::array<std::string, 3>& lab, int& ipinit, int ipar) {
    // np is cut to the shorter list so that both spans can be narrowed to it without going past
    // either end.
    np = std::clamp(np, 0, static_cast<int>(std::min(xp.size(), yp.size())));
    xp = xp.first(static_cast<std::size_t>(np));
    yp = yp.first(static_cast<std::size_t>(np));
    float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    // The x window is widened by 5 percent of each limit and the y window by 25 percent.
    window(xp, 0.95f, 1.05f, 1.05f, 0.95f, x0, x1);
    window(yp, 0.75f, 1.25f, 1.25f, 0.75f, y0, y1);
    // openpg returns 0 once the device opens; any other value except 2 asks for another name, and
    // an end of input there leaves without plotting.
    for (int st = openpg(device, ipinit); st != 0; st = openpg(device, ipinit)) {
        // Without the plot library no name would do.
        if (st == 2) return false;
        out("  Enter device name again: ");
        std::string name;
        if (read_raw(name, kNameLen) != ReadStatus::ok) return true;
        device = name;
    }
    // x0..y0 stay untouched so the original-window command can restore them after the limits have
    // changed.
    float xmin = x0, xmax = x1, ymin = y0, ymax = y1;
    float cx = (xmin + xmax) / 2.0f, cy = (ymin + ymax) / 2.0f;
    for (;;) {
        outln();
        pgenv(xmin, xmax, ymin, ymax, 0, 0);
        if (ipar == 1)
            pgpt(xp, yp, 3);
        else
            pgline(xp, yp);
        pglab(lab[0], lab[1], lab[2]);
        int code = kCurPosition;
        // Position reports only print the cursor coordinates and keep the same plot; any other
        // code leaves this loop to be acted on.
        for (;;) {
            code = itacurb(xmin, xmax, ymin, ymax, cx, cy, xp, yp, device, ipinit);
            if (code != kCurPosition) break;
            outln(ff(cx, cy));
        }
        switch (code) {
            case kCurLeave:
                // The device stays open when it keeps its screen, so the plot remains visible.
                if (!keptscreen(device)) closepg(ipinit);
                return true;
            case kCurReplot:
            // These redraw with the current limits and drawing style.
            case kCurNewDevice:
            case kCurOverplot:
                break;
            case kCurOriginal:
                xmin = x0;
                xmax = x1;
                ymin = y0;
                ymax = y1;
                break;
            case kCurLinePoint:
                // Switches between points and line for the next redraw.
                ipar = ipar == 1 ? 0 : 1;
                break;
            default:
                return true;
        }
    }
}

bool readxycol(const XyColumn& c, std::vector<float>& v) {
    v.clear();
    std::ifstream f(c.name);
    std::string line;
    for (int k = 1; k < c.first; ++k)
        if (!getline132(f, line)) break;
    if (!getline132(f, line)) line.clear();
    std::array<int, kLineLen> ib{}, ie{};
    // Field positions come from the first data line only; every later line is read at the same
    // columns.
    const int nf = fstr1(line, kLineLen, ib, ie);
    // tcol 0 passes this check, so a column with no toggle needs only col fields.
    if (!f.is_open() || c.col < 1 || nf < c.col || c.tcol > nf) {
        outln("   *** file contains too few columns ***");
        return false;
    }
    // Field k runs from just after field k - 1 to the end of field k.
    const auto from = [&](int k) { return k == 1 ? 1 : ie[static_cast<std::size_t>(k - 2)] + 1; };
    const auto to = [&](int k) { return ie[static_cast<std::size_t>(k - 1)]; };
    const int before = c.col - 1;
    // Prints the field count, the start and end of the field before the column (0 and 0 when col
    // is 1), and the start and end of the column itself.
    outln(ff(nf, before >= 1 ? ib[static_cast<std::size_t>(before - 1)] : 0, before >= 1 ? to(before) : 0,
             ib[static_cast<std::size_t>(c.col - 1)], to(c.col)));
    // inc 3 gives skip 2, so lines first, first+3, first+6 and so on are read; inc 0 or 1 reads
    // every line.
    const int skip = std::max(c.inc, 1) - 1;
    for (;;) {
        bool take = true;
        if (c.tcol >= 1) {
            int t = 0;
            // A blank or non-integer toggle field ends the reading, as a blank value field does
            // below.
            if (!field_int(line, from(c.tcol), to(c.tcol), t)) break;
            take = t == c.tval;
        }
        if (take) {
            float x = 0.0f;
            if (!field_real(line, from(c.col), to(c.col), x)) break;
            v.push_back(x);
            if (static_cast<int>(v.size()) == kMaxXyPoints) break;
        }
        bool more = true;
        for (int k = 0; k < skip && more; ++k) more = getline132(f, line);
        // An end of file while skipping or reading stops the list; true is returned even when no
        // value was taken.
        if (!more || !getline132(f, line)) break;
    }
    return true;
}

void xycombine(int opt, std::span<const float> x, std::span<const float> y, int np, std::vector<float>& xa,
               std::vector<float>& ya, std::string& xlab, std::string& ylab) {
    // For example opt -3 becomes 3, giving xa = x and ya = x - y; 0, 1 and anything above 8 become
    // option 1.
    opt = opt < 0 ? -opt : opt;
    if (opt < 2 || opt > 8) opt = 1;
    xa.resize(static_cast<std::size_t>(np));
    ya.resize(static_cast<std::size_t>(np));
    // np must not exceed the size of x or y; plotfile passes the smaller of its two list sizes.
    for (std::size_t k = 0; k < static_cast<std::size_t>(np); ++k) {
        const float a = x[k], b = y[k];
        switch (opt) {
            case 2: xa[k] = b; ya[k] = a; break;
            case 3: xa[k] = a; ya[k] = a - b; break;
            case 4: xa[k] = b; ya[k] = a - b; break;
            case 5: xa[k] = a; ya[k] = b - a; break;
            case 6: xa[k] = b; ya[k] = b - a; break;
            // A zero divisor gives 0 instead of an infinite or NaN quotient.
            case 7: xa[k] = a; ya[k] = a == 0.0f ? 0.0f : b / a; break;
            case 8: xa[k] = a; ya[k] = b == 0.0f ? 0.0f : a / b; break;
            default: xa[k] = a; ya[k] = b; break;
        }
    }
    // Row k holds the axis labels of option k; row 0 is never reached because opt is at least 1
    // here.
    static constexpr std::array<std::array<const char*, 2>, 9> labels{{{"", ""},
                                                                       {"file 1", "file 2"},
                                                                       {"file 2", "file 1"},
                                                                       {"file 1", "f1 - f2"},
                                                                       {"file 2", "f1-f2"},
                                                                       {"file 1", "f2-f1"},
                                                                       {"file 2", "f2-f1"},
                                                                       {"file 1", "f2/f1"},
                                                                       {"file 1", "f1/f2"}}};
    xlab = labels[static_cast<std::size_t>(opt)][0];
    ylab = labels[static_cast<std::size_t>(opt)][1];
}

bool plotfile(int ipar) {
    (void)ipar;
    // References, so every answer below becomes the default offered by the next call.
    XyColumn& xc = last_x;
    XyColumn& yc = last_y;
    if (!ask_file("  Enter (full) filename for X (deft: ", xc.name, true)) return true;
    if (!ask_lines("  Enter column number for data for X (dflt:", xc)) return true;
    // A Y file left blank defaults to the X file.
    if (isblank_text(yc.name)) yc.name = xc.name;
    for (;;) {
        if (!ask_file("  Enter (full) filename for Y, (deft: ", yc.name, false)) return true;
        // The Y file passes without opening when it is the X file, which has already been opened.
        if (yc.name == xc.name || std::ifstream(yc.name).is_open()) break;
        outln(" **** ERR in opening file ****");
        if (blank_refused()) return true;
    }
    if (!ask_lines("  Enter column number for data for Y (dflt:", yc)) return true;
    int tcol = 0, tval = 0;
    // A toggle is offered only when both columns come from the same file; otherwise tcol and tval
    // stay 0 and neither column is filtered.
    if (yc.name == xc.name) {
        tcol = xc.tcol;
        tval = xc.tval;
        if (!ask1i("  Enter column for toggling (on), 0 for no toggle" + std::string(" dflt:") + fmt::I(tcol, 3) + "): ", tcol))
            return true;
        if (tcol >= 1 && !ask1i("  Enter toggle value (integer) (dflt:" + fmt::I(tval, 4) + ") ", tval)) return true;
        xc.tcol = tcol;
        xc.tval = tval;
    }
    // Copies carry this call's toggle, leaving yc's own toggle fields as they were.
    XyColumn xr = xc, yr = yc;
    xr.tcol = yr.tcol = tcol;
    xr.tval = yr.tval = tval;
    std::vector<float> xv, yv;
    outln("  reading X .... ");
    if (!readxycol(xr, xv)) return true;
    outln("  reading Y ... ");
    if (!readxycol(yr, yv)) return true;
    // Points are paired by position; values beyond the shorter list are dropped.
    const int np = static_cast<int>(std::min(xv.size(), yv.size()));
    outln(ff("  Number of data points: ", np));

    const std::array<std::string, 3> base{"", "", fmt::A(yc.name, kNameLen) + " vs " + fmt::A(xc.name, kNameLen)};
    std::vector<float> xa, ya;
    for (;;) {
        outln(std::string(" Options(>0:pts,<0:line): <cr>=exit;") + " (1) X vs Y; (2) Y vs X; (3/4) X or Y vs X-Y;");
        out(std::string("   (5/6) X or Y vs Y-X; (7/8) X vs") + " Y/X or X/Y: Enter choice (#): ");
        std::string ans;
        const int st = readstr(2, ans);
        if (st == kReadEof) return true;
        if (st == kReadError) continue;
        if (isblank_text(ans)) return true;
        int opt = 0;
        if (!read_int(trimr(ans), opt)) {
            outln(kInputError);
            continue;
        }
        std::array<std::string, 3> lab = base;
        xycombine(opt, xv, yv, np, xa, ya, lab[0], lab[1]);
        std::string device = plotdev.splot;
        // A negative option draws a line and zero or positive draws points; a false return means
        // the plot library is missing, which ends the command.
        if (!plotxy(np, xa, ya, device, lab, plotdev.ipinit, opt >= 0 ? 1 : 0)) return true;
        outln();
        outln("  Replot with different option, <cr> to quit.");
    }
}

}  // namespace xov
