// Trimming a picture to a sub-rectangle moved to the frame's corner.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/textfmt.h"
#include "imageops/frameops.h"
#include "imageops/pixelmaps.h"

namespace xov {

namespace {

// The limits last answered, offered as the defaults.
int last_i1 = 0, last_i2 = 0, last_j1 = 0, last_j2 = 0;

// Asks for one pair of limits until 0 < a < b <= size.  Offered: a, b
// when they are such limits, else the whole extent (1, size); a refused
// pair says what is wanted and is not offered back.  False at an end of
// input.
bool ask_limits(const char* axis, int size, int& a, int& b) {
    const auto legal = [size](int x, int y) { return 0 < x && x < y && y <= size; };
    if (!legal(a, b)) {
        a = 1;
        b = size;
    }
    for (;;) {
        out(std::string("   Enter start & end of trimmed picture in ") + axis + " (deflt:" + fmt::I(a, 5) + fmt::I(b, 5) +
            "): ");
        int x = a, y = b;
        const int st = read2i(x, y);
        if (st == kReadEof) return false;
        if (st != kReadDone) continue;
        if (legal(x, y)) {
            a = x;
            b = y;
            break;
        }
        outln(ff(" +++ illegal values, try again +++ "));
        outln("  +++ wanted: 0 < start < end <=" + fmt::I(size, 6) + " +++");
        answer_refused();
    }
    outln(ff(a, b));
    return true;
}

}  // namespace

bool trimp(int nfr, int& i1, int& i2, int& j1, int& j2, int mode, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    const Region r = picture_of(nfr, p);
    if (mode == 0) {
        outln("   Trimming frame " + frame_text(nfr, 1) + "  SIZE " + fmt::I(pic.nii(nfr), 5) + " X " +
              fmt::I(pic.njj(nfr), 5));
        i1 = last_i1;
        i2 = last_i2;
        if (!ask_limits("I", r.i2, i1, i2)) return true;
        last_i1 = i1;
        last_i2 = i2;
        j1 = last_j1;
        j2 = last_j2;
        if (!ask_limits("J", r.j2, j1, j2)) return true;
        last_j1 = j1;
        last_j2 = j2;
    } else if (!(1 <= i1 && i1 <= i2 && i2 <= r.i2 && 1 <= j1 && j1 <= j2 && j2 <= r.j2)) {
        // Limits passed by a caller that reach beyond the picture: nothing
        // may be written outside it.
        outln(" +++ illegal values, nothing trimmed +++ ");
        return true;
    }
    const int ni = i2 - i1 + 1, nj = j2 - j1 + 1;
    if (i1 != 1 || j1 != 1) {
        for (int j = 1; j <= nj; ++j) std::memmove(&p.ix(1, j, nfr), &p.ix(i1, j + j1 - 1, nfr), sizeof(std::int32_t) * static_cast<std::size_t>(ni));
    }
    for (int j = 1; j <= r.j2; ++j) {
        std::int32_t* row = &p.ix(1, j, nfr);
        std::fill(row + (j <= nj ? ni : 0), row + r.i2, 0);
    }
    outln("  ..... CURRENT PICTURE SIZE FOR FRAME" + fmt::I(nfr, 2) + " IS " + fmt::I(ni, 4) + " X" + fmt::I(nj, 4) +
          " .....");
    pic.nii(nfr) = ni;
    pic.njj(nfr) = nj;
    pic.nfl(6, nfr) = 1;
    pic.nfl(1, nfr) += 1;
    return true;
}

}  // namespace xov
