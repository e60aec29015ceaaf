#include "numeric/calc.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "common/console.h"
#include "common/cpar.h"
#include "common/textfmt.h"
#include "common/textread.h"
#include "numeric/cosmology.h"

namespace xov {

namespace {

constexpr int kLineWidth = 60;
constexpr int kMaxTerms = 13;
constexpr int kWordKey = 5;         // characters of a word that count
constexpr int kEchoPerLine = 6;     // terms on the first echo line
constexpr float kDegree = 57.2958f; // degrees per radian

constexpr std::string_view kNumberStart = "1234567890.-+";
constexpr std::string_view kWordEnd = " +-*/e";
constexpr std::string_view kTermEnd = " /*e,";

const char* const kIllegal = " ***********ILLEGAL EXPRESSION**********";

const char* const kHelp[] = {
    " Cosmic Calculator :",
    "   Arithmatical expressions are evaluated IN ORDER. (Max 10)",
    "   Operations allowed are +,-,*,/,e, NO brackets, NO blanks.",
    "   ans represents the previous answer , as in: ans*1.35+3.8",
    "   Use capital E for exp format number: e.g 1E-14.",
    "   The following self-explanatory functions are allowed",
    "   as the first argument:  sin, cos, tan, asin, acos,",
    "   atan, log, ln and sqrt.    e.g. sin expression, (with",
    "   blanks in between). Cosmological functions: ",
    "     mag flux - convert flux to magnitude",
    "     amag mag - convert mag to intensity",
    "     abm z,m - absolute magnitude of m at z, no K-cor ",
    "     apm z,M - apparent magnitude of M at z, no K-cor",
    "     lum z,f - luminosity (in 10^40) of flux f (/cm^2) at z",
    "     flx z,L - flux (/cm^2) of luminosity (in 10^40) at z",
    "     pds z - proper (comoving) distance (mpc) at z",
    "     lds z - luminosity distance (mpc) at z (pds*(1+z))",
    "     ads z - angula diameter distance (mpc) at z (pds/(1+z))",
    "     mdm z,a - metric diameter (D_th kpc) of a=arc sec at z",
    "     adm z,d - angular diameter (\") of (D_theta) d=kpc at z",
    "     vol z1,z2 - proper volume between z1 and z2, Gpc^3",
    "     lbt z - look back time at z in yrs",
    "     ho const - Hubble constant, default =50",
    "     qo const - q_o, default=0.0, for positive q only",
    "     om const - Omega_m, default=0.3, =2X qo, if O_Lam=0",
    "     ol const - Omega_Lambda, only for O_tot=1, default=0",
    "     r2g - convert ra(h.hh) & dec(d.dd) to galactic b & l",
    "     g2r - convert b & l to ra & dec",
    "     qsum a,b - quadrature sum of a and b",
    "     qdif a,b - quadrature diff of a-b",
    "     h - help",
    "     off ,or <cr> - out",
};

bool one_of(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

// A number in a line of text: one blank, then the number in free form.
std::string num(float v) { return " " + fmt::ffreal(v); }

// The state of one visit.
struct Calc {
    float h0 = 50.0f;  // Hubble constant, km/s/Mpc
    float q0 = 0.0f;   // deceleration parameter
    float ans = 0.0f;  // the previous answer
};

// One line split into its word and terms.
struct Line {
    std::string word;  // the first characters of the function word; empty: none
    int n = 0;         // terms read
    std::array<float, kMaxTerms> cnst{};
    std::array<char, kMaxTerms> ope{};  // the character after each term; ' ' after the last
};

enum class Parse { ok, illegal, query, leave, help };

bool is_setting(std::string_view w) { return w == "ho" || w == "qo" || w == "qn" || w == "om" || w == "ol"; }

// Splits the 60 columns of text into the word and the terms.
Parse parse(const std::string& text, float ans, Line& ln) {
    const std::size_t width = text.size();
    std::size_t c = text.find_first_not_of(' ');
    std::size_t p = 0;  // where the terms start
    if (!one_of(text[c], kNumberStart)) {
        // The word is at least its first character; it ends before a blank,
        // a sign, "*", "/" or a lower-case e, which must come in the line.
        std::size_t j = c + 1;
        while (j < width && !one_of(text[j], kWordEnd)) ++j;
        if (j >= width) return Parse::leave;
        ln.word = text.substr(c, std::min<std::size_t>(j - c, kWordKey));
        if (ln.word == "ans") {
            // "ans" is the first term, which then starts in column 1.
            ln.word.clear();
        } else if (ln.word == "h") {
            return Parse::help;
        } else {
            p = j + 1;
        }
    }
    for (;;) {
        // A term runs up to a blank, "/", "*", "e", "," or a sign that is not
        // its first character; a capital E takes the next character along.
        std::size_t q = p;
        while (q < width) {
            const char ch = text[q];
            if (ch == 'E') {
                q += 2;
                continue;
            }
            if (one_of(ch, kTermEnd) || ((ch == '+' || ch == '-') && q != p)) break;
            ++q;
        }
        if (q == p || p >= width) return is_setting(ln.word) ? Parse::query : Parse::illegal;
        if (q >= width) return Parse::illegal;  // no character after the term
        const std::string term = text.substr(p, q - p);
        float v = 0.0f;
        if (!read_real(term, v)) {
            if (term != "ans") return Parse::illegal;
            v = ans;
        }
        const auto k = static_cast<std::size_t>(ln.n);
        ln.cnst[k] = v;
        ln.ope[k] = text[q];
        ++ln.n;
        if (text[q] == ' ' || ln.n == kMaxTerms) return Parse::ok;
        p = q + 1;
    }
}

void echo(const Line& ln) {
    std::string s = " " + fmt::A(ln.word, kWordKey);
    for (int k = 1; k <= ln.n; ++k) {
        if (k == kEchoPerLine + 1) {
            outln(s);
            s = fmt::X(6);
        }
        const auto i = static_cast<std::size_t>(k - 1);
        s += fmt::G(ln.cnst[i], 12, 5);
        s += ln.ope[i];
    }
    outln(s);
}

// Left to right, no precedence.  ans follows the evaluation, so that it
// keeps the value reached when an operation is refused.
bool evaluate(const Line& ln, float& ans) {
    ans = ln.cnst[0];
    for (int k = 1; k < ln.n; ++k) {
        const auto i = static_cast<std::size_t>(k - 1);
        const float t = ln.cnst[i + 1];
        switch (ln.ope[i]) {
        case '+': ans += t; break;
        case '-': ans -= t; break;
        case '*': ans *= t; break;
        case '/':
            if (t == 0.0f) return false;
            ans /= t;
            break;
        case 'e':
            if (ans <= 0.0f) return false;
            ans = std::pow(ans, t);
            break;
        default: break;  // ",": separates the arguments of a two-argument word
        }
    }
    // Thirteen terms with an operator after the last: the fourteenth term
    // the operator calls for is not there.
    return ln.ope[static_cast<std::size_t>(ln.n - 1)] == ' ';
}

void result(float ans) { outln(fmt::X(10) + "=" + fmt::G(ans, 15, 7)); }

void query(const Calc& st, std::string_view w) {
    if (w == "ho") {
        outln(" old constant =" + num(st.h0));
    } else if (w == "qo" || w == "qn") {
        outln(" old constant =" + num(st.q0) + "  Omega_Lambda = 0, assumed");
    } else if (w == "om") {
        // The setting asked about is Omega_m.
        outln(" old Omega_m=" + num(cpar.om));
    } else {
        outln(" old Omega_L=" + num(cpar.ol) + "  Omega_total = 1, assumed");
    }
}

enum class Act { next, illegal, off };

// A word's result beyond the range of a real (or none at all, as asin 2):
// no answer to show; the answer stays the word's argument x.
Act beyond(float& ans, float x) {
    ans = x;
    return Act::illegal;
}

// The action of the word on the evaluated line.
Act act(Calc& st, const Line& ln) {
    const std::string& w = ln.word;
    float& ans = st.ans;
    if (w.empty()) {
        result(ans);
        return Act::next;
    }
    if (w == "off") return Act::off;

    // Settings.
    if (w == "ho" || w == "hc") {
        query(st, "ho");
        st.h0 = ans;
        result(ans);
        return Act::next;
    }
    if (w == "qo" || w == "qn") {
        query(st, w);
        st.q0 = ans;
        cpar.ol = 0.0f;
        cpar.om = 2.0f * st.q0;
        result(ans);
        return Act::next;
    }
    if (w == "om") {
        query(st, w);
        cpar.om = ans;
        st.q0 = cpar.om / 2.0f;
        result(ans);
        return Act::next;
    }
    if (w == "ol") {
        query(st, w);
        cpar.ol = ans;
        cpar.om = 1.0f - cpar.ol;
        outln(" LambdaCDM: Omega_m=" + num(cpar.om) + " Omega_L=" + num(cpar.ol));
        result(ans);
        return Act::next;
    }

    // One-argument words: the evaluated expression.
    const float x = ans;
    const float h0 = st.h0;
    const float q0 = st.q0;
    bool one = true;
    if (w == "pds") ans = comoving_distance(h0, q0, x);
    else if (w == "lds") ans = comoving_distance(h0, q0, x) * (1.0f + x);
    else if (w == "ads") ans = comoving_distance(h0, q0, x) / (1.0f + x);
    else if (w == "lbt") ans = lookback_years(h0, q0, x);
    else if (w == "sqrt") {
        if (x < 0.0f) return Act::illegal;
        ans = std::sqrt(x);
    } else if (w == "mag") {
        if (x < 0.0f) return Act::illegal;
        ans = -2.5f * std::log10(x);
    } else if (w == "amag") ans = std::pow(10.0f, -0.4f * x);
    else if (w == "sin") ans = std::sin(x / kDegree);
    else if (w == "cos") ans = std::cos(x / kDegree);
    else if (w == "tan") ans = std::tan(x / kDegree);
    else if (w == "asin") ans = std::asin(x) * kDegree;
    else if (w == "acos") ans = std::acos(x) * kDegree;
    else if (w == "atan") ans = std::atan(x) * kDegree;
    else if (w == "ln") {
        if (x < 0.0f) return Act::illegal;
        ans = std::log(x);
    } else if (w == "log") {
        if (x < 0.0f) return Act::illegal;
        ans = std::log10(x);
    } else one = false;
    if (one) {
        if (!std::isfinite(ans)) return beyond(ans, x);
        result(ans);
        return Act::next;
    }

    // Two-argument words: terms 1 and 2 as typed.
    static constexpr std::string_view kTwo[] = {"lum", "flx", "mdm", "adm", "abm", "apm",
                                                "vol", "qsum", "qdif", "r2g", "g2r"};
    bool two = false;
    for (std::string_view t : kTwo) two = two || w == t;
    if (!two || ln.n < 2) return Act::illegal;
    const float a = ln.cnst[0];
    const float b = ln.cnst[1];
    if (w == "lum") {
        outln(" lum in units of 10^40");
        ans = luminosity(h0, q0, a, b);
    } else if (w == "flx") {
        outln(" lum input is assumed to be in units of 10^40");
        ans = flux(h0, q0, a, b);
    } else if (w == "mdm") {
        ans = metric_diameter(h0, q0, a, b);
    } else if (w == "adm") {
        ans = angular_diameter(h0, q0, a, b);
    } else if (w == "abm") {
        ans = absolute_mag(h0, q0, a, b);
    } else if (w == "apm") {
        ans = apparent_mag(h0, q0, a, b);
    } else if (w == "vol") {
        outln("  ++ currently only works for Omega_T=1 ++");
        outln("  volume in Gpc^3 ");
        ans = shell_volume(h0, q0, a, b);
    } else if (w == "qsum") {
        // The squares in double precision: neither they nor their sum leave
        // its range, so every sum that fits a real is given.
        ans = static_cast<float>(std::sqrt(static_cast<double>(a) * a + static_cast<double>(b) * b));
    } else if (w == "qdif") {
        // A difference of squares below 0 (b above a, or a negative a of
        // smaller size than b) has no root: a stays.
        const double d = static_cast<double>(a) * a - static_cast<double>(b) * b;
        if (b > a || d < 0.0) {
            outln("  +++ b is greater than a, no diff taken ");
            ans = a;
        } else {
            ans = static_cast<float>(std::sqrt(d));
        }
    } else if (w == "r2g") {
        float ra = a, dec = b, l = 0.0f, gb = 0.0f;
        galactic1(ra, dec, l, gb, 0);
        outln("  b (dd.dd): " + fmt::F(gb, 7, 2) + fmt::X(4) + "l(dd.dd): " + fmt::F(l, 7, 2));
        ans = gb;
        return Act::next;
    } else {  // g2r
        float ra = 0.0f, dec = 0.0f, gb = a, l = b;
        galactic1(ra, dec, l, gb, 1);
        outln("  RA (h.hh): " + fmt::F(ra, 7, 2) + fmt::X(4) + "dec (dd.dd): " + fmt::F(dec, 7, 2));
        ans = ra;
        return Act::next;
    }
    if (!std::isfinite(ans)) return beyond(ans, x);
    result(ans);
    return Act::next;
}

}  // namespace

bool arithm() {
    Calc st;
    outln(" CALCULATOR MODE: enter h for help");
    for (;;) {
        out(" ^^ ");
        std::string text;
        CommandRead prompt;
        if (read_raw(text, kLineWidth) != ReadStatus::ok) return false;
        if (text.find_first_not_of(' ') == std::string::npos) return true;

        Line ln;
        switch (parse(text, st.ans, ln)) {
        case Parse::leave: return true;
        case Parse::help:
            for (const char* h : kHelp) outln(h);
            continue;
        case Parse::query: query(st, ln.word); continue;
        case Parse::illegal: outln(kIllegal); continue;
        case Parse::ok: break;
        }
        echo(ln);
        const float before = st.ans;
        if (!evaluate(ln, st.ans)) {
            outln(kIllegal);
            continue;
        }
        // An expression whose value leaves the range of a real has no
        // answer: the previous one stays.
        if (!std::isfinite(st.ans)) {
            st.ans = before;
            outln(kIllegal);
            continue;
        }
        switch (act(st, ln)) {
        case Act::off: return false;
        case Act::illegal: outln(kIllegal); break;
        case Act::next: break;
        }
    }
}

}  // namespace xov
