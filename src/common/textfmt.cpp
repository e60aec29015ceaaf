#include "common/textfmt.h"

#include "common/fixedfmt.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace xov::fmt {

namespace {

// A magnitude as decimal digits: 0.d1d2d3... x 10^exp, with neither leading
// nor trailing zeros.  No digits means zero.
struct Decimal {
    std::string dig;
    int exp = 0;
};

// The exact decimal expansion of |v| (v finite).  A double m * 2^q with m
// odd has exactly -q decimals when q < 0, and to_chars writes every
// requested digit exactly, so that many decimals lose nothing.
Decimal exact(double v) {
    Decimal r;
    v = std::fabs(v);
    if (v == 0.0) return r;
    int e = 0;
    const auto m = static_cast<std::uint64_t>(std::ldexp(std::frexp(v, &e), 64));  // v = m * 2^(e-64)
    const int q = e - 64 + std::countr_zero(m);
    const int prec = q < 0 ? -q : 0;
    char buf[1400];  // at most 309 integer digits, the point and 1074 decimals
    const std::to_chars_result res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, prec);
    const std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t point = s.find('.');
    const int intdigits = static_cast<int>(point == std::string_view::npos ? s.size() : point);
    // The digits without the point, from the first nonzero to the last.
    r.dig.reserve(s.size());
    for (const char c : s)
        if (c != '.' && (c != '0' || !r.dig.empty())) r.dig += c;
    const std::size_t last = r.dig.find_last_not_of('0');
    r.dig.resize(last + 1);
    const std::size_t first = s.find_first_not_of("0.");
    r.exp = intdigits - static_cast<int>(first) + (point != std::string_view::npos && first > point ? 1 : 0);
    return r;
}

// x rounded half away from zero to n significant digits, that is to the
// place 10^(exp-n); with n <= 0 the result is zero or 10^exp.  The digits
// are exact and end at the last nonzero one, so the digit after the cut
// decides alone: '5' or more is at or above the half.  A carry out of the
// first digit ("999" -> "1000") raises the exponent.  The result has at most
// max(n, 1) digits and, like x, no trailing zeros.
Decimal round_to(const Decimal& x, int n) {
    Decimal r;
    if (x.dig.empty() || n < 0) return r;
    if (static_cast<std::size_t>(n) >= x.dig.size()) return x;
    r.exp = x.exp;
    r.dig = x.dig.substr(0, static_cast<std::size_t>(n));
    if (x.dig[static_cast<std::size_t>(n)] < '5') {
        const std::size_t last = r.dig.find_last_not_of('0');
        r.dig.resize(last == std::string::npos ? 0 : last + 1);
        if (r.dig.empty()) r.exp = 0;
        return r;
    }
    while (!r.dig.empty() && r.dig.back() == '9') r.dig.pop_back();  // trailing zeros after the carry
    if (r.dig.empty()) {
        r.dig = "1";
        ++r.exp;
    } else {
        ++r.dig.back();
    }
    return r;
}

// Digit i (1-based) of x, '0' beyond its digits.
char digit(const Decimal& x, int i) {
    return i >= 1 && i <= static_cast<int>(x.dig.size()) ? x.dig[static_cast<std::size_t>(i - 1)] : '0';
}

// A decimal exponent's magnitude with at least two digits.
std::string exp_digits(int ae) { return (ae < 10 ? "0" : "") + std::to_string(ae); }

std::string stars(int w) { return std::string(static_cast<std::size_t>(w > 0 ? w : 0), '*'); }

std::string right(const std::string& s, int w) {
    if (static_cast<int>(s.size()) > w) return stars(w);
    return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

// NaN and infinities in a numeric field: "Infinity" when it fits, else "Inf".
std::string non_finite(double v, int w) {
    if (std::isnan(v)) return right("NaN", w);
    const std::string sign = v < 0 ? "-" : "";
    return right(sign + (w >= static_cast<int>(sign.size()) + 8 ? "Infinity" : "Inf"), w);
}

// Fw.d of an already rounded magnitude; the sign follows the value, also
// when it rounded to zero.
std::string fixed(const Decimal& r, bool neg, int w, int d) {
    std::string ip;
    for (int i = 1; i <= r.exp; ++i) ip += digit(r, i);
    std::string s = neg ? "-" : "";
    s += ip;
    s += '.';
    for (int j = 1; j <= d; ++j) s += digit(r, r.exp + j);
    // The leading zero of a value below one is dropped when the field is one
    // short, except with no decimals, where it is the only digit.
    if (ip.empty() && (static_cast<int>(s.size()) < w || d == 0)) s.insert(neg ? 1 : 0, "0");
    return right(s, w);
}

// The powers of ten up to 10^18.
constexpr std::array<std::uint64_t, 19> kTens = [] {
    std::array<std::uint64_t, 19> t{};
    std::uint64_t p = 1;
    for (std::uint64_t& x : t) {
        x = p;
        p *= 10;
    }
    return t;
}();

// |v| rounded half away from zero to d decimals, as a whole number of
// units of 10^-d, worked exactly in 128-bit integers: v = m 2^q with m
// below 2^53, so |v| 10^d = m 10^d / 2^-q, and the remainder of that
// division against its half decides.  False (nothing worked) where the
// numbers would not fit: |v| from 10^15 or d above 18.
bool scaled(double v, int d, unsigned __int128& n) {
    v = std::fabs(v);
    if (!(v < 1.0e15) || d < 0 || d > 18) return false;
    if (v == 0.0) {
        n = 0;
        return true;
    }
    int e = 0;
    const auto m = static_cast<std::uint64_t>(std::ldexp(std::frexp(v, &e), 53));  // v = m * 2^(e-53), e <= 50
    const int shift = 53 - e;
    const unsigned __int128 x = static_cast<unsigned __int128>(m) * kTens[static_cast<std::size_t>(d)];
    if (shift >= 120) return false;
    const unsigned __int128 whole = x >> shift, rest = x - (whole << shift), half = static_cast<unsigned __int128>(1) << (shift - 1);
    n = whole + (rest >= half ? 1 : 0);
    return true;
}

// Fw.d of |v| rounded to n units of 10^-d, as fixed() writes it.
std::string fixed_units(unsigned __int128 n, bool neg, int w, int d) {
    const std::uint64_t ip = static_cast<std::uint64_t>(n / kTens[static_cast<std::size_t>(d)]);
    std::uint64_t frac = static_cast<std::uint64_t>(n % kTens[static_cast<std::size_t>(d)]);
    char buf[48];
    char* p = buf;
    if (neg) *p++ = '-';
    if (ip == 0) {
        // The leading zero as fixed() puts it: when the field has room, or
        // with no decimals.
        if (1 + d + (neg ? 1 : 0) < w || d == 0) *p++ = '0';
    } else {
        p = std::to_chars(p, buf + sizeof buf, ip).ptr;
    }
    *p++ = '.';
    for (int j = d - 1; j >= 0; --j) {
        p[j] = static_cast<char>('0' + frac % 10);
        frac /= 10;
    }
    p += d;
    return right(std::string(buf, p), w);
}

}  // namespace

std::string I(long long v, int w) { return right(std::to_string(v), w); }

std::string F(double v, int w, int d) {
    if (!std::isfinite(v)) return non_finite(v, w);
    if (d < 0) return stars(w);
    // A value too wide for its field with d decimals is written with fewer
    // in the same width, each rounded from the exact value, so that the
    // column keeps its number; only one that does not fit even with none
    // is asterisks.
    std::string s;
    unsigned __int128 n = 0;
    if (scaled(v, d, n)) {
        // The same digits worked in whole numbers.
        for (int dd = d;; --dd) {
            s = fixed_units(n, std::signbit(v), w, dd);
            if (s.empty() || s[0] != '*' || dd == 0) return s;
            scaled(v, dd - 1, n);
        }
    }
    const Decimal x = exact(v);
    for (int dd = d; dd >= 0; --dd) {
        s = fixed(round_to(x, x.exp + dd), std::signbit(v), w, dd);
        if (s.empty() || s[0] != '*') break;
    }
    return s;
}

std::string E(double v, int w, int d) {
    if (!std::isfinite(v)) return non_finite(v, w);
    if (d < 1) return stars(w);
    const Decimal r = round_to(exact(v), d);
    const int e = r.dig.empty() ? 0 : r.exp;
    const int ae = std::abs(e);  // e lies in -323..309 for a double
    std::string s = std::signbit(v) ? "-" : "";
    s += '.';
    for (int i = 1; i <= d; ++i) s += digit(r, i);
    if (ae <= 99) s += 'E';
    s += e < 0 ? '-' : '+';
    s += exp_digits(ae);
    if (static_cast<int>(s.size()) < w) s.insert(std::signbit(v) ? 1 : 0, "0");
    return right(s, w);
}

std::string G(double v, int w, int d) {
    if (!std::isfinite(v)) return non_finite(v, w);
    if (d < 1) return stars(w);
    // Rounded to d significant digits the value is 0.ddd x 10^k; the fixed
    // form, with d - k decimals, serves 0.1 <= rounded value < 10^d, and zero
    // gets d - 1 decimals.
    const Decimal r = round_to(exact(v), d);
    int decimals = d - 1;
    if (!r.dig.empty()) {
        if (r.exp < 0 || r.exp > d) return E(v, w, d);
        decimals = d - r.exp;
    }
    const std::string f = fixed(r, std::signbit(v), w - 4, decimals);
    return f.empty() || f[0] == '*' ? stars(w) : f + "    ";
}

std::string A(std::string_view s, int n) {
    if (n <= 0) return {};
    std::string r(s.substr(0, static_cast<std::size_t>(n)));
    r.resize(static_cast<std::size_t>(n), ' ');
    return r;
}

std::string ffint(long long v) { return std::to_string(v); }

std::string ffreal(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
    std::string s = std::signbit(v) ? "-" : "";
    const Decimal r = round_to(exact(v), 7);
    if (r.dig.empty()) return s + "0.0";
    const int e10 = r.exp - 1;  // the value is d.ddd x 10^e10
    const int nd = static_cast<int>(r.dig.size());
    if (e10 < -4 || e10 > 6) {
        s += r.dig[0];
        s += '.';
        s += nd > 1 ? r.dig.substr(1) : "0";
        s += e10 < 0 ? "E-" : "E+";
        return s + exp_digits(std::abs(e10));
    }
    if (r.exp <= 0) s += '0';
    for (int i = 1; i <= r.exp; ++i) s += digit(r, i);
    s += '.';
    for (int i = r.exp + 1; i <= std::max(nd, r.exp + 1); ++i) s += digit(r, i);  // at least one decimal
    return s;
}

void append_I(std::string& line, long long v, int w) {
    char buf[64];
    const int n = w > 0 && w <= 64 ? w : 0;
    if (n == 0 && w > 0) {
        line += I(v, w);
        return;
    }
    line.append(buf, static_cast<std::size_t>(put_I(buf, v, n) - buf));
}

void append_I_wide(std::string& line, long long v, int w) {
    const std::size_t at = line.size();
    line.resize(at + static_cast<std::size_t>(std::max(w, 21)));
    char* b = line.data();
    line.resize(static_cast<std::size_t>(put_I_wide(b, b + at, v, w) - b));
}

void append_F_wide(std::string& line, float v, int w, int d) {
    const std::size_t at = line.size();
    line.resize(at + static_cast<std::size_t>(std::max(w, 64)));
    char* b = line.data();
    line.resize(static_cast<std::size_t>(put_F_wide(b, b + at, v, w, d) - b));
}

void append_F(std::string& line, float v, int w, int d) {
    char buf[64];
    if (w <= 0) return;
    if (w > 64) {
        line += F(v, w, d);
        return;
    }
    line.append(buf, static_cast<std::size_t>(put_F(buf, v, w, d) - buf));
}

}  // namespace xov::fmt

namespace xov::fmt {

std::string Iscreen(long long v, int w) {
    const std::string s = I(v, w);
    return !s.empty() && s[0] == '*' ? " " + std::to_string(v) : s;
}

std::string Fscreen(double v, int w, int d) {
    const std::string s = F(v, w, d);
    if (!std::isfinite(v) || s.empty() || s[0] != '*') return s;
    const std::string f = F(v, 64, std::max(d, 0));
    const std::size_t lead = f.find_first_not_of(' ');
    return lead == std::string::npos || f[lead] == '*' ? s : " " + f.substr(lead);
}

}  // namespace xov::fmt
