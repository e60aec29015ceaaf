#include "imageops/arith.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"
#include "imageops/frameops.h"

namespace xov {

namespace {

constexpr int kOpTextLen = 60;
constexpr int kConstCols = 15;

// Adds k to every valued pixel of the region, held within 32 bits (above
// the blank marker); blank pixels stay blank.  Returns the number of
// pixels held at a limit.
long long add_constant(const Pics& p, int f, const Region& r, long long k) {
    const int n = r.width();
    long long held = 0;
    for (int j = r.j1; j <= r.j2; ++j) {
        std::int32_t* row = &p.ix(r.i1, j, f);
        for (int i = 0; i < n; ++i) {
            if (is_blank(row[i])) continue;
            const long long v = row[i] + k;
            const long long c = std::clamp<long long>(v, kLowestInt, INT_MAX);
            held += c != v;
            row[i] = static_cast<std::int32_t>(c);
        }
    }
    return held;
}

// Every valued pixel p of the region becomes nint(p * c), the product in
// single precision; blank pixels stay blank (a NaN product, never counted).
// Returns the number of products beyond the 32-bit range, which the
// rounding holds at its limits (the lower one above the blank marker).
long long scale_by(const Pics& p, int f, const Region& r, float c) {
    const int n = r.width();
    long long held = 0;
    real_rows(p, f, r, [&](int j, float* x) {
        const std::int32_t* row = &p.ix(r.i1, j, f);
        // Written so that the compiler runs it at several pixels at a time;
        // a row with blank pixels is gone over again to make them NaN
        // (pixel_real), which real_rows stores blank again.
        int out = 0, blanks = 0;
        for (int i = 0; i < n; ++i) {
            const float v = static_cast<float>(row[i]) * c;
            x[i] = v;
            const int blank = static_cast<int>(row[i] == kBlankPixel);
            blanks |= blank;
            out += (1 - blank) & (static_cast<int>(v >= 2147483648.0f) | static_cast<int>(v < -2147483648.0f));
        }
        if (blanks != 0)
            for (int i = 0; i < n; ++i) x[i] = row[i] == kBlankPixel ? pixel_real(row[i]) : x[i];
        held += out;
    });
    return held;
}

// The operator and constant asked for until a text reads.  False at an
// end of input.
bool ask_operation(char& op, float& cons) {
    for (;;) {
        out("   Enter operation (*/+-) and constant : ");
        std::string text = blanks(kOpTextLen);
        const int st = readstr(kOpTextLen, text);
        if (st == kReadEof) return false;
        if (st == kReadDone && read_operation(text, op, cons)) return true;
        if (st == kReadDone) answer_refused();
    }
}

void incorrect_input() { outln(ff("  **** INCORRECT INPUT ****")); }

}  // namespace

bool read_operation(std::string_view text, char& op, float& cons) {
    if (text.empty()) return false;
    float c = 0.0f;
    // A blank constant is no constant: "car 1 *" must not wipe the frame.
    if (!read_real(text.substr(1, kConstCols), c)) return false;
    op = text[0];
    cons = c;
    return true;
}

bool carith(int nfr, char& op, float& cons, std::string_view optext, std::string_view boxtext, int ifl,
            const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    if (refuse_box_on(boxtext, nfr, p)) return true;
    if (ifl == 0) {
        const std::string text = padto(optext, kOpTextLen);
        if (isblank_text(text) || !read_operation(text, op, cons)) {
            if (!ask_operation(op, cons)) return true;
        }
    }
    outln("  ...FRAME " + frame_text(nfr, 1) + " " + std::string(1, op) + fmt::F(cons, 11, 4));
    // Dividing by 0 has no pixel value to give: refused like a bad operator.
    if ((op != '+' && op != '-' && op != '*' && op != '/') || (op == '/' && cons == 0.0f)) {
        incorrect_input();
        return true;
    }
    int n = 0;
    const Region r = choose_region(boxtext, nfr, p, n);
    long long held = 0;
    if (op == '+' || op == '-') {
        // The constant is rounded half away from zero and kept whole even
        // beyond 32 bits (a sum beyond them is held like any other).
        const double k = std::round(std::clamp(static_cast<double>(op == '-' ? -cons : cons), -1.0e15, 1.0e15));
        held = add_constant(p, nfr, r, static_cast<long long>(k));
    } else {
        held = scale_by(p, nfr, r, op == '/' ? 1.0f / cons : cons);
    }
    // Nothing wraps around; the user learns how much did not fit.
    if (held > 0) outln("  +++ " + std::to_string(held) + " pixels clipped at the 32-bit limits");
    pic.nfl(6, nfr) = 1;
    return true;
}

bool sumpic(int f1, int f2, int fres, int mode, const Pics& p) {
    if (querynfr(f1, p.kf, 1) != kQnfrDone) return true;
    if (!frame_loaded(f1)) return true;
    if (querynfr(f2, p.kf, 2) != kQnfrDone) return true;
    const auto no_sum = [] { outln("  **** INPUT ERROR ***, NO SUM TAKEN"); };
    if (fres < 1 || fres > p.kf) {
        for (;;) {
            out("   Enter frame # for storing result: ");
            const int st = read1i(fres);
            if (st == kReadEof) return true;
            if (st == kReadDone) break;
        }
        if (fres < 1 || fres > p.kf) {
            no_sum();
            return true;
        }
    }
    if (!same_size(f1, f2)) {
        outln("  **** DISCREPANT NI, NJ;");
        no_sum();
        return true;
    }
    pair_rows(p, f1, f2, fres, [&](const std::int32_t* a, const std::int32_t* b, float* x, int n) {
        // A pixel blank in either frame is blank in the result.
        if (mode == 1) {
            for (int i = 0; i < n; ++i) x[i] = (pixel_real(a[i]) + pixel_real(b[i])) * 0.5f;
        } else {
            for (int i = 0; i < n; ++i) x[i] = pixel_real(a[i]) + pixel_real(b[i]);
        }
    });
    result_records(f1, fres, mode == 1 ? "aver" : "sum");
    return true;
}

bool pdiv(int f1, int f2, int fres, float cons, const Pics& p) {
    const auto no_division = [] { outln("   *** NO DIVISION TAKEN ***"); };
    if (f2 != 0 || fres != 0) {
        if (cons == 0.0f) {
            outln("   FRAME" + fmt::I(fres, 2) + " = CONST * FRAME" + fmt::I(f1, 2) + " / FRAME" + fmt::I(f2, 2));
            for (;;) {
                out("   Enter constant, (REAL), ctr d out: ");
                const int st = read1r(cons);
                if (st == kReadEof) return true;
                if (st == kReadDone) break;
            }
        } else {
            outln("  FRAME" + fmt::I(fres, 2) + " =" + fmt::F(cons, 12, 3) + " *FRAME" + fmt::I(f1, 2) + " / FRAME" +
                  fmt::I(f2, 2));
        }
    } else {
        outln("   Enter mult const.(C), F1, F2, F<RES>.");
        out("   (F<RES>=C*F1/F2), ctr d out: ");
        float c = cons;
        int fr[3] = {f1, f2, fres};
        std::vector<std::string> words;
        const int st = readlist(4, words, [&](int k, std::string_view w) {
            return k == 1 ? read_real(w, c) : read_int(w, fr[k - 2]);
        });
        if (st == kReadEof) return true;
        if (st == kReadError) {
            no_division();
            return true;
        }
        cons = c;
        f1 = fr[0];
        f2 = fr[1];
        fres = fr[2];
    }
    if (cons == 0.0f) return true;
    if (f1 < 1 || f1 > p.kf || f2 < 1 || f2 > p.kf || fres < 1 || fres > p.kf) {
        no_division();
        return true;
    }
    if (!same_size(f1, f2)) {
        outln("   ***DISCREPANT NI, NJ****");
        no_division();
        return true;
    }
    pair_rows(p, f1, f2, fres, [&](const std::int32_t* a, const std::int32_t* b, float* x, int n) {
        // A pixel over 0 is 0 (the quotient of the stand-in divisor 1 is
        // not used); a pixel blank in either frame is blank.
        for (int i = 0; i < n; ++i) {
            const float q = pixel_real(a[i]) * cons / (b[i] == 0 ? 1.0f : pixel_real(b[i]));
            x[i] = b[i] == 0 && !is_blank(a[i]) ? 0.0f : q;
        }
    });
    result_records(f1, fres, "pdiv");
    return true;
}

}  // namespace xov
