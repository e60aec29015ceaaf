#include "imageops/parith.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "common/boxword.h"
#include "common/console.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"
#include "imageops/frameops.h"
#include "imageops/move.h"

namespace xov {

namespace {

constexpr int kExprLen = 60;
constexpr int kSearchTo = 50;  // the last column searched for "p" and "="

// The first column (1-based) from `from` to `to` holding one of `chars`, or 0.
int find_in(const std::string& t, int from, int to, std::string_view chars) {
    for (int c = from; c <= to && c <= static_cast<int>(t.size()); ++c)
        if (chars.find(t[static_cast<std::size_t>(c - 1)]) != std::string_view::npos) return c;
    return 0;
}

bool frame_digit(char c, int kf, int& f) {
    if (c < '0' || c > '9') return false;
    f = c - '0';
    return f >= 1 && f <= kf;
}

void incorrect() { outln(ff("   **** INCORRECT PARITH expression ****")); }

// Columns from..to of t hold a number (a digit) that no frame follows:
// `lone` receives them without blanks around and without an operator
// after them.
bool lone_number(const std::string& t, int from, int to, std::string& lone) {
    if (from > to) return false;
    std::string s = t.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1));
    if (s.find_first_of("0123456789") == std::string::npos) return false;
    while (!s.empty() && std::string_view(" +-*/").find(s.back()) != std::string_view::npos) s.pop_back();
    lone = s.substr(std::min(s.find_first_not_of(' '), s.size()));
    return true;
}

}  // namespace

bool parse_parexp(std::string_view text, int kf, Parexp& e) {
    const std::string t = padto(text, kExprLen);
    auto at = [&](int c) { return t[static_cast<std::size_t>(c - 1)]; };
    e = Parexp{};
    const int kp = find_in(t, 1, kSearchTo, "p");
    if (kp == 0) return false;
    e.cres = at(kp + 1);
    if (!frame_digit(e.cres, kf, e.nres)) return false;
    const int ke = find_in(t, kp + 2, kSearchTo, "=");
    if (ke == 0) return false;
    int start = ke + 1;
    for (;;) {
        const int p = find_in(t, start, kSearchTo, "p");
        if (p == 0) {
            // After a joining operator: a number there is a term without a frame.
            if (lone_number(t, start, kExprLen, e.lone)) return false;
            break;
        }
        if (e.n == kMaxTerms) return false;
        const auto k = static_cast<std::size_t>(e.n);
        e.cnp[k] = at(p + 1);
        if (!frame_digit(e.cnp[k], kf, e.np[k])) return false;
        const int s = find_in(t, start, p - 1, "*/");
        if (s == 0) {
            // A number before the frame with no * or / to make it a scale
            // stands on its own.
            if (lone_number(t, start, p - 1, e.lone)) return false;
            // A minus sign before the frame (p3=-p2, p3=p1*-p2) negates it.
            const std::string lead = t.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(p - start));
            e.cons[k] = lead.find('-') != std::string::npos ? -1.0f : 1.0f;
            e.nop[k] = '*';
        } else {
            if (!read_real(std::string_view(t).substr(static_cast<std::size_t>(start - 1),
                                                       static_cast<std::size_t>(s - start)),
                           e.cons[k]))
                return false;
            e.nop[k] = at(s);
            // A frame divided by 0 has no value to give.
            if (e.nop[k] == '/' && e.cons[k] == 0.0f) return false;
        }
        e.npop[k] = ' ';
        ++e.n;
        const int j = find_in(t, p + 2, kExprLen, "+-*/");
        if (j == 0) break;
        e.npop[k] = at(j);
        start = j + 1;
    }
    return e.n > 0;
}

std::string parexp_echo(const Parexp& e) {
    std::string s = " p" + std::string(1, e.cres) + "=";
    for (int k = 0; k < e.n; ++k) {
        const auto u = static_cast<std::size_t>(k);
        s += fmt::F(e.cons[u], 10, 3) + std::string(1, e.nop[u]) + "p" + std::string(1, e.cnp[u]) + "  " +
             std::string(1, e.npop[u]);
    }
    return s;
}

bool parith(std::string_view expr, std::string_view boxtext, const Pics& p) {
    std::string text = padto(expr, kExprLen);
    std::string btext(boxtext);
    if (isblank_text(text)) {
        outln("  Enter expression: (e.g. p1=2.5*p2+5.9*p3, MAX 5 operations");
        for (;;) {
            out("       : ");
            const int st = readstrd(kExprLen, text);
            if (st == kReadEof) return true;
            if (st == kReadDone) break;
        }
        btext.clear();  // no box for an expression asked for
    }
    Parexp e;
    if (!parse_parexp(text, p.kf, e)) {
        if (!e.lone.empty())
            outln("  *** " + e.lone + " stands without a frame: terms are pN, c*pN or c/pN (car adds a constant) ***");
        incorrect();
        return true;
    }
    outln(parexp_echo(e));

    const int f1 = e.np[0];
    const Region whole = picture_of(f1, p);
    const int nbox = boxnumber(btext);
    Region r = whole;
    if (nbox == 0) {
        outln(ff("  ...operating on whole picture"));
    } else if (nbox > 9) {
        outln(ff("  *** ERROR *** illegal box number"));
        return true;
    } else if (refuse_unusable_box(btext, nbox, whole.i2, whole.j2)) {
        return true;
    } else {
        r = box_region(nbox, whole);
    }

    for (int k = 1; k < e.n; ++k) {
        const int f = e.np[static_cast<std::size_t>(k)];
        if (pic.nii(f) == pic.nii(f1) && pic.njj(f) == pic.njj(f1)) continue;
        rbell(1);
        outln("  ++++Warning: frames have different sizes,");
        std::string yn = " ";
        for (;;) {
            out("    Do you want to continue (y=<cr>/n): ");
            const int st = readstr(1, yn);
            if (st == kReadEof) return true;
            if (st == kReadDone) break;
        }
        if (yn[0] == 'n') return true;
        // A term's frame holds nothing beyond its own picture: there the
        // result has no value.
        outln("  ... where a term's frame has no picture, the result is blank");
        break;
    }

    const int fr = e.nres;
    pic.nii(fr) = pic.nii(f1);
    pic.njj(fr) = pic.njj(f1);
    picc.ncomc(fr) = tagged_comment(picc.ncomc(f1), 30, text.substr(0, 3));
    bool term = false;
    for (int k = 0; k < e.n; ++k) term = term || e.np[static_cast<std::size_t>(k)] == fr;
    // Outside the box the result is the first term's frame (or, when the
    // result is a term, keeps its own pixels).
    if (nbox != 0 && !term) move(f1, fr, p);

    // Every term as a scale factor, every join as +, * or /.
    std::array<float, kMaxTerms> c = e.cons;
    std::array<char, kMaxTerms> join{};  // join[k]: the operator before term k
    for (int k = 0; k < e.n; ++k) {
        const auto u = static_cast<std::size_t>(k);
        if (e.nop[u] == '/') c[u] = 1.0f / c[u];
        if (k > 0) {
            join[u] = e.npop[u - 1];
            if (join[u] == '-') {
                join[u] = '+';
                c[u] = -c[u];
            }
        }
    }
    pic.nfl(6, fr) = 1;

    // All terms of a row are read before its result is written, so the
    // result frame may be one of the terms.
    const int w = r.width();
    // The columns of each term's row that lie in its picture (a smaller
    // picture than the first term's leaves the rest of the row without
    // data), and the row of its values.
    std::array<int, kMaxTerms> cols{}, rows{};
    for (int k = 1; k < e.n; ++k) {
        const auto u = static_cast<std::size_t>(k);
        const Region pk = picture_of(e.np[u], p);
        cols[u] = std::clamp(pk.i2 - r.i1 + 1, 0, std::max(w, 0));
        rows[u] = pk.j2;
    }
    std::vector<float> tvals(static_cast<std::size_t>(std::max(w, 0)));
    real_rows(p, fr, r, [&](int j, float* sv) {
        const std::int32_t* t0 = &p.ix(r.i1, j, f1);
        // A blank term pixel is NaN: the result is blank wherever a term is.
        for (int i = 0; i < w; ++i) sv[i] = pixel_real(t0[i]) * c[0];
        for (int k = 1; k < e.n; ++k) {
            const auto u = static_cast<std::size_t>(k);
            const std::int32_t* tk = &p.ix(r.i1, j, e.np[u]);
            const float ck = c[u];
            // The term's values: NaN beyond its picture.
            const int n = j <= rows[u] ? cols[u] : 0;
            for (int i = 0; i < n; ++i) tvals[static_cast<std::size_t>(i)] = pixel_real(tk[i]) * ck;
            std::fill(tvals.begin() + n, tvals.end(), std::numeric_limits<float>::quiet_NaN());
            const float* tv = tvals.data();
            switch (join[u]) {
                case '+':
                    for (int i = 0; i < w; ++i) sv[i] = sv[i] + tv[i];
                    break;
                case '*':
                    for (int i = 0; i < w; ++i) sv[i] = sv[i] * tv[i];
                    break;
                default:  // '/': a zero divisor gives 0 (a blank stays blank)
                    for (int i = 0; i < w; ++i) {
                        const float x = tv[i];
                        sv[i] = x == 0.0f && sv[i] == sv[i] ? 0.0f : sv[i] / (x == 0.0f ? 1.0f : x);
                    }
                    break;
            }
        }
    });
    return true;
}

}  // namespace xov
