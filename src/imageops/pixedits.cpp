// One pixel set by hand ("fudg") and the picture outside the limits of
// position list 1 replaced by a value ("rpbd").
#include <algorithm>
#include <cstdint>
#include <string>

#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "imageops/badpix.h"
#include "imageops/frameops.h"

namespace xov {

namespace {

// Lives for the whole run, starting at 0.
int last_border = 0;  // the border value last answered

void no_change() { outln("  ....NO CHANGE MADE"); }

}  // namespace

// Sets one pixel of frame nfr after a y answer. With i, j and value all 0, the three are asked on
// one line; with a position given but value 0, only the value is asked, so 0 itself can be set
// only by typing it at that prompt.
bool fudge(int nfr, int i, int j, int value, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    const Region r = picture_of(nfr, p);
    // Bounds are 1-based and include the picture's last column r.i2 and last row r.j2.
    auto inside = [&] { return i >= 1 && i <= r.i2 && j >= 1 && j <= r.j2; };
    if (i != 0 || j != 0 || value != 0) {
        if (!inside()) {
            outln(" *** pixel (" + fmt::ffint(i) + "," + fmt::ffint(j) + ") outside the picture ***");
            no_change();
            return true;
        }
        if (value == 0) {
            outln("  Enter new value for pixel (" + fmt::I(i, 4) + "," + fmt::I(j, 4) + ") OLD =" + fmt::I(p.ix(i, j, nfr), 6));
            for (;;) {
                out("     .....: ");
                const int st = read1i(value);
                if (st == kReadEof) {
                    no_change();
                    return true;
                }
                if (st == kReadDone) break;
            }
        }
    } else {
        for (;;) {
            out("  Enter pixel number (I,J) and new value. (3 integers): ");
            const int st = readi4(3, i, j, value);
            if (st == kRead4Eof) {
                no_change();
                return true;
            }
            // A blank answer leaves i and j at 0, which the bounds check below refuses.
            if (st == kRead4Done || st == kRead4Blank) break;
        }
        if (!inside()) {
            outln(" *** pixel (" + fmt::ffint(i) + "," + fmt::ffint(j) + ") outside the picture ***");
            no_change();
            return true;
        }
    }
    const std::int32_t old = p.ix(i, j, nfr);
    outln("  ....CHANGE PIXEL (" + fmt::I(i, 3) + "," + fmt::I(j, 3) + "), OLD VALUE=" + fmt::I(old, 7) +
          " TO NEW VALUE=" + fmt::I(value, 6));
    std::string yn = " ";
    for (;;) {
        out(" OK? y/n: ");
        const int st = readstr(1, yn);
        if (st == kReadEof) return true;
        if (st == kReadDone) break;
    }
    // Any answer but y, including the blank default, leaves the pixel as it was.
    if (yn[0] != 'y') {
        no_change();
        return true;
    }
    p.ix(i, j, nfr) = value;
    outln(ff("  ....CHANGE MADE"));
    // Marks the frame as changed, as move and parith do.
    pic.nfl(6, nfr) = 1;
    return true;
}

// Fills frame nfr outside the rectangle il..iu, jl..ju of position list 1 with value. A blank
// value text asks for it, offering last_border, and the answer becomes the next default, while a
// value given in the text leaves that default unchanged.
bool repborder(int nfr, int value, std::string_view valuetext, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    if (isblank_text(valuetext)) {
        value = last_border;
        for (;;) {
            out("  Enter boder replacement ADU value [" + fmt::I(value, 5) + "]: ");
            const int st = read1i(value);
            if (st == kReadEof) return true;
            if (st == kReadDone) break;
        }
        last_border = value;
    }
    const Region r = picture_of(nfr, p);
    const int il = objcat.ilpos(1), iu = objcat.iupos(1), jl = objcat.jlpos(1), ju = objcat.jupos(1);
    // Limits that are unset or leave the picture would replace all of it.
    if (!(1 <= il && il <= iu && iu <= r.i2 && 1 <= jl && jl <= ju && ju <= r.j2)) {
        outln(" *** limits of position list 1 not set within the picture, nothing replaced ***");
        return true;
    }
    // Example: in a picture 100 wide with il=10 and iu=90, rows within jl..ju get columns 1..9
    // (il-1 pixels) and 91..100 (row+iu up to row+i2) filled, and every other row is filled across
    // all 100.
    for (int j = 1; j <= r.j2; ++j) {
        std::int32_t* row = &p.ix(1, j, nfr);
        if (j < jl || j > ju) {
            std::fill_n(row, r.i2, value);
        } else {
            std::fill_n(row, il - 1, value);
            std::fill(row + iu, row + r.i2, value);
        }
    }
    return true;
}

}  // namespace xov
