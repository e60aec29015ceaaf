// Masks built from code lines: columns, rows, pixels, discs, boxes and
// trails.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"
#include "imageops/badpix.h"
#include "imageops/connarea.h"
#include "imageops/frameops.h"

namespace xov {

namespace {

// Each code line is read as a field of this width and split into words from it.
constexpr int kCodeLen = 30;
constexpr int kMaxDiam = 455;  // the largest aperture table

int last_mask = 0;       // the mask frame last answered
int last_thickness = 0;  // the trail thickness last answered

void code_list() {
    outln(" CODES: c n1 n2 n3 - column I=n1 from n2th to n3th pix");
    outln("        r n1 n2 n3 - row J=n1 from n2th to n3th pix");
    outln("        p n1 n2 n3 - pixel (n1,n2)=(I,J), diameter=n3, dflt: 1 (=point)");
    outln("        b n1 n2 n3 n4 - Box (n1,n2)=smallest IJ; n3,n4=largest IJ");
    outln("        m n1 n2 n3 n4 - meteor trail: (n1,n2)=I1,J1; n3,n4=I2,J2, plus thickness");
    outln("        h        - type CODES again");
    outln("         <CR>       - end of defining mask");
}

// The mask data asked for again: three refusals in a row end the command.
void incorrect() {
    outln(ff("  ****** INCORRECT INPUT *******"));
    answer_refused();
}

// Sets the rectangle to 1, clipped to the picture of frame f.
void fill_rect(int f, const Pics& p, int i1, int j1, int i2, int j2) {
    const Region r = picture_of(f, p);
    for (int j = std::max(j1, 1); j <= std::min(j2, r.j2); ++j)
        for (int i = std::max(i1, 1); i <= std::min(i2, r.i2); ++i) p.ix(i, j, f) = 1;
}

// A disc of diameter d centred on (ic, jc): each row takes the chord of its
// own place in the aperture table, also where the picture cuts the disc.
void fill_disc(int f, const Pics& p, int ic, int jc, int d) {
    // A diameter outside 0 to kMaxDiam is answered as incorrect input and counts as a refusal
    // toward ending the command.
    if (d < 0 || d > kMaxDiam) {
        incorrect();
        return;
    }
    const DiscTable t = disc_table(d);
    // An empty chord table fills nothing and is not reported as incorrect.
    if (t.chord.empty()) return;
    disc_pixels(t.chord.data(), t.h, ic, jc, picture_of(f, p), [&](int i, int j) { p.ix(i, j, f) = 1; });
}

// Asks the thickness of a trail; false at an end of input.
bool ask_thickness(int& t) {
    // The thickness last accepted is offered as the default. An answer that is neither read nor an
    // end of input asks again.
    t = last_thickness;
    for (;;) {
        out("   Enter thickness in pixel (-=between 2 pts +=whole picture) [" + fmt::I(t, 4) + "]: ");
        const int st = read1i(t);
        if (st == kReadEof) return false;
        if (st == kReadDone) break;
    }
    last_thickness = t;
    return true;
}

}  // namespace

void meteorline(int i1, int i2, int j1, int j2, int t, int nfr, const Pics& p) {
    // A thickness of 0 is taken as -1, which is the segment between the two points. The sign of t
    // chooses the extent: below 0 the segment only, above 0 the line carried across the whole
    // picture. Its size gives the width.
    if (t == 0) t = -1;
    const Region r = picture_of(nfr, p);
    // h is half the width. Rows or columns within h of the line are set.
    const float h = static_cast<float>(std::abs(t)) / 2.0f;
    if (i1 == i2) {
        // No slope: the vertical segment (or, above 0, the whole column),
        // as thick as asked.
        const int jlo = t > 0 ? 1 : std::min(j1, j2), jhi = t > 0 ? r.j2 : std::max(j1, j2);
        fill_rect(nfr, p, nint(static_cast<float>(i1) - h), jlo, nint(static_cast<float>(i1) + h), jhi);
        return;
    }
    // a and b are the slope and intercept of the line through both points. For example, (1,1) to
    // (5,3) gives a = 0.5 and b = 0.5, so at i = 3 the line's row is y = 2. Each column i is then
    // filled from nint(y - h) to nint(y + h), clipped to the picture.
    const float a = static_cast<float>(j2 - j1) / static_cast<float>(i2 - i1);
    const float b = static_cast<float>(j2) - static_cast<float>(i2) * a;
    const int c1 = t < 0 ? i1 : 1, c2 = t < 0 ? i2 : r.i2;
    for (int i = std::max(c1, 1); i <= std::min(c2, r.i2); ++i) {
        const float y = static_cast<float>(i) * a + b;
        for (int j = std::max(nint(y - h), 1); j <= std::min(nint(y + h), r.j2); ++j) p.ix(i, j, nfr) = 1;
    }
}

bool crbpix(int mode, const Pics& p) {
    // The frame offered is the mask frame last answered.
    int f = last_mask;
    for (;;) {
        out("  Enter <F> for storing mask: ");
        const int st = read1i(f);
        if (st == kReadEof) return true;
        if (st == kReadDone) break;
    }
    if (querynfr(f, p.kf, 4) != kQnfrDone) return true;
    last_mask = f;
    // Only a frame holding a picture with both sizes above 0 is warned about, or kept by "+crb".
    const bool has_picture = pic.nii(f) > 0 && pic.njj(f) > 0;
    if (has_picture) {
        if (mode == -1) {
            outln("   mask map will be added to current frame " + ff(f));
        } else {
            outln("  ++++ WARNING: FRAME " + fmt::I(f, 2) + " WILL BE ERASED ++++");
        }
    }
    // "+crb" keeps the picture; onto an empty frame it asks the size too.
    if (mode != -1 || !has_picture) {
        int ni = pic.nii(f), nj = pic.njj(f);
        for (;;) {
            out("   Enter size NI NJ, Ctr d out: ");
            const int st = read2i(ni, nj);
            if (st == kReadEof) return true;
            if (st != kReadDone) continue;
            // The size must fit within the store's nu x nv, or the question is asked again.
            if (ni >= 1 && nj >= 1 && ni <= p.nu && nj <= p.nv) break;
            outln("  *** size must be 1 to" + fmt::I(p.nu, 6) + " X" + fmt::I(p.nv, 6) + " ***");
        }
        frame_made(f);
        pic.nii(f) = ni;
        pic.njj(f) = nj;
        // Only the new ni x nj area is cleared to 0. The mask starts empty and the codes only ever
        // set pixels to 1.
        for (int j = 1; j <= nj; ++j) std::fill_n(&p.ix(1, j, f), ni, 0);
    }
    code_list();
    for (;;) {
        outln("  Enter mask data -- format: CODE n1 etc..., h for help");
        out(" : ");
        // A blank line ends the definition. It flags the frame through nfl(6, f), and with mode 1
        // it also calls bpborder.
        std::string line = blanks(kCodeLen);
        const int st = readstr(kCodeLen, line);
        if (st == kReadEof) return true;
        if (st != kReadDone) continue;
        if (isblank_text(line)) {
            pic.nfl(6, f) = 1;
            if (mode == 1) bpborder(f, 0, p);
            return true;
        }
        std::array<int, 8> ib{}, ie{};
        // fstr gives the first and last character of each word, counted from 1, which word(k) cuts
        // out. Only words 2 to 5 are read as numbers into n, but the full word count still chooses
        // the case. So a line with extra words matches no code and is refused.
        const int words = fstr(line, kCodeLen, ib, ie);
        const int nw = std::min(words, 8);
        auto word = [&](int k) {
            const auto b = static_cast<std::size_t>(ib[static_cast<std::size_t>(k - 1)] - 1);
            return std::string_view(line).substr(b, static_cast<std::size_t>(ie[static_cast<std::size_t>(k - 1)]) - b);
        };
        // Only the first character of the first word is the code, so "pixel" is taken as 'p'.
        const char code = word(1)[0];
        if (code == 'h') {
            code_list();
            continue;
        }
        std::array<int, 4> n{};
        bool numbers = true;
        for (int k = 2; k <= nw && k <= 5; ++k) numbers = numbers && read_int(word(k), n[static_cast<std::size_t>(k - 2)]);
        int i1 = 0, j1 = 0, i2 = 0, j2 = 0;
        bool rect = true;
        if (!numbers) {
            incorrect();
            continue;
        }
        // The code and the word count together pick the shape. "p 10 20" is the single pixel
        // (10,20), while "p 10 20 5" is a disc of diameter 5 centred on it.
        if (code == 'c' && words == 4) {
            i1 = i2 = n[0];
            j1 = n[1];
            j2 = n[2];
        } else if (code == 'r' && words == 4) {
            j1 = j2 = n[0];
            i1 = n[1];
            i2 = n[2];
        } else if (code == 'p' && words == 3) {
            i1 = i2 = n[0];
            j1 = j2 = n[1];
        } else if (code == 'b' && words == 5) {
            i1 = n[0];
            j1 = n[1];
            i2 = n[2];
            j2 = n[3];
        } else if (code == 'p' && words == 4) {
            rect = false;
            fill_disc(f, p, n[0], n[1], n[2]);
        } else if (code == 'm' && words == 5) {
            rect = false;
            int t = 0;
            // The line's words are I1 J1 I2 J2, and meteorline takes i1, i2, j1, j2: hence n[0],
            // n[2], n[1], n[3].
            if (ask_thickness(t)) meteorline(n[0], n[2], n[1], n[3], t, f, p);
        } else {
            incorrect();
            continue;
        }
        if (rect) {
            // The rectangle is echoed as I1 J1 I2 J2 before it is filled. fill_rect clips it to
            // the picture.
            outln(ff(i1, j1, i2, j2));
            fill_rect(f, p, i1, j1, i2, j2);
        }
    }
}

}  // namespace xov
