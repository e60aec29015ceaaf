#include "interp/geometry.h"

#include <climits>
#include <string>

#include "common/boxes.h"
#include "common/console.h"
#include "common/frames.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/inputs.h"
#include "interp/mainprog.h"

namespace xov {

namespace {

constexpr int kMsizCap = 14;  // "msiz" keeps at most 13 user frames and the scratch frame

void geometry_lines(int nu, int nv, int kf) {
    outln("  Maximum picture size:" + fmt::I(nu, 6) + " X" + fmt::I(nv, 6));
    outln("  Maximum # of frames allowed in core directory:" + fmt::I(kf - 1, 3) + " +1");
    outln();
}

const char* const kNoChange = "   ------ NO CHANGE MADE -------";

// Box limits computed from unchecked command-line numbers stay within int.
int clampi(long long v) { return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : static_cast<int>(v)); }

void box_report() {
    if (box.nbox == 0) {
        outln("   ...Box# 0 = central 31x31 pixels");
        return;
    }
    const int n = box.nbox;
    outln("  ...Box#" + fmt::I(n, 2) + "   I=" + fmt::I(box.ibox(1, n), 5) + " to" + fmt::I(box.ibox(2, n), 5) +
          ",   J=" + fmt::I(box.ibox(3, n), 5) + " to" + fmt::I(box.ibox(4, n), 5));
}

// The box number for the define commands: one of 1 to 9, asked when n is 0
// and asked again after a number outside (only slots 1 to 9 are defined by
// command).  False at end of input.
bool define_number(int& n) {
    for (;;) {
        if (n >= 1 && n <= 9) return true;
        if (n != 0) outln("   *** box number must be 1 to 9 ***");
        int st;
        do {
            out("   Enter box number (1-9): ");
            n = 0;
            st = read1i(n);
            if (st == kReadEof) return false;
        } while (st == kReadError);
        // No number is offered: a blank answer ends the command.
        if (answer_was_blank()) {
            no_usable_answer();
            return false;
        }
        if (n == 0) n = -1;
    }
}

// One pair of box numbers at its prompt: both above 0.  False at end of input.
bool ask_pair(const char* prompt, int& v1, int& v2) {
    for (;;) {
        out(prompt);
        v1 = 0;
        v2 = 0;  // a blank answer keeps these and is refused below
        const int st = read2i(v1, v2);
        if (st == kReadEof) return false;
        if (st == kReadError) continue;
        if (v1 > 0 && v2 > 0) return true;
        outln("   *** ILLEGAL box, try again ***");
        if (blank_refused()) return false;
    }
}

}  // namespace

bool maxsize(int& nu, int& nv, int& kf, int nbuff, int ipar) {
    geometry_lines(nu, nv, kf);
    if (ipar == 1) return true;

    int ni = 0, nj = 0, unused = 0;
    for (;;) {
        outln("  ++ WARNING: changing max size will cause current core pictures to disappear ++");
        out("  ENTER new maixmum size (NI, NJ), integer : ");
        ni = nj = 0;
        const int st = readi4(2, ni, nj, unused);
        if (st == kRead4Eof) return true;
        if (st == kRead4Error) continue;
        if (st == kRead4Blank) {
            outln(kNoChange);
            return true;
        }
        break;
    }
    if (ni <= 0 || nj <= 0) {
        outln(kNoChange);
        return true;
    }

    const int k = framecount(nbuff, ni, nj, kMsizCap);
    if (k <= 1) {
        outln("   *** Size too large, (# of frame<2) ***");
        outln("    -- NO change made...");
        return true;
    }
    if (k == 2) outln("  +++ Warning: size too large, only 1 frame available");

    nu = ni;
    nv = nj;
    kf = k;
    geometry_lines(nu, nv, kf);
    // Every frame is now empty; the pixels, the changed flags, the texts and
    // the section data stay as they were.
    for (int f = 1; f <= kf; ++f) {
        pic.nii(f) = 0;
        pic.njj(f) = 0;
        pic.nf(f) = 0;
        for (int c = 1; c <= 5; ++c) pic.nfl(c, f) = 0;
    }
    return true;
}

bool size(int nfr, int nu, int nv, int kf) {
    if (querynfr(nfr, kf, 0) != kQnfrDone) return true;
    // The frame number takes as many digits as it has (frames 10 to 15 too).
    outln("  Current size for frame #" + std::to_string(nfr) + " is " + fmt::I(pic.nii(nfr), 4) + "x" +
          fmt::I(pic.njj(nfr), 4));
    for (;;) {
        out("  Enter NEW picture size, NI, NJ <=" + fmt::I(nu, 5) + fmt::I(nv, 5) + ": ");
        int ni = 0, nj = 0, unused = 0;
        const int st = readi4(2, ni, nj, unused);
        if (st == kRead4Eof || st == kRead4Blank) return true;
        if (st == kRead4Error) continue;
        if (ni == 0 && nj == 0) return true;
        if (ni < 0 || nj < 0 || ni > nu || nj > nv) {
            outln("   *** size must be 0 to" + fmt::I(nu, 5) + " x" + fmt::I(nv, 5) + " ***");
            continue;
        }
        pic.nii(nfr) = ni;
        pic.njj(nfr) = nj;
        return true;
    }
}

bool makebox(int n, int a, int b, int c, int d, std::string_view str, int ipars) {
    const int mode = ipars < 0 ? -ipars : ipars;
    const bool report = ipars >= 0;

    if (mode == 0) {
        if (n >= 1 && n <= 9) {
            box.nbox = n;
        } else {
            int v = box.nbox;
            for (;;) {
                outln("   ..Current default BOX = " + fmt::I(box.nbox, 2));
                out("  Enter new box number (dflt=<cr>, 0=central 31x31): ");
                v = box.nbox;
                const int st = read1i(v);
                if (st == kReadEof) return true;
                if (st == kReadDone && v >= 0 && v <= 10) break;
            }
            box.nbox = v;
        }
        if (report) box_report();
        return true;
    }
    if (mode > 3) return true;

    if (!define_number(n)) return true;

    if (isblank_text(str)) {
        static const char* const prompts[4][2] = {
            {nullptr, nullptr},
            {"  Enter starting col (I) and extend: ", "  Enter starting row (J) and extend: "},
            {"  Enter center I,J: ", "  Enter total size in I, J: "},
            {"  Enter co-ord of upper right (smallest I,J): ", "  Enter co-ord of lower left (largest I,J): "},
        };
        // Modes 1 and 2 take (a, b) then (c, d); mode 3 the smaller corner
        // (I1, J1) = (a, c) and then the larger (I2, J2) = (b, d).
        int& second1 = mode == 3 ? c : b;
        int& first2 = mode == 3 ? b : c;
        if (!ask_pair(prompts[mode][0], a, second1)) return true;
        if (!ask_pair(prompts[mode][1], first2, d)) return true;
    }

    long long i1 = a, i2 = b, j1 = c, j2 = d;
    if (mode == 1) {
        i2 = static_cast<long long>(a) + b - 1;
        j2 = static_cast<long long>(c) + d - 1;
    } else if (mode == 2) {
        // Integer halves truncate toward zero: an even size puts the centre
        // just after the middle.
        i1 = static_cast<long long>(a) - c / 2;
        i2 = i1 + c - 1;
        j1 = static_cast<long long>(b) - d / 2;
        j2 = j1 + d - 1;
    }
    box.ibox(1, n) = clampi(i1);
    box.ibox(2, n) = clampi(i2);
    box.ibox(3, n) = clampi(j1);
    box.ibox(4, n) = clampi(j2);
    box.nbox = n;
    if (report) box_report();
    return true;
}

}  // namespace xov
