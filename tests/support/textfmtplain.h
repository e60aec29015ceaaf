// Fw.d worked from the exact decimal expansion of the value, digit by
// digit, as the formatter always has: the reference that its whole-number
// form must equal, character for character.
#pragma once

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace xovtest::plainfmt {

// A magnitude as decimal digits: 0.d1d2d3... x 10^exp, with neither leading
// nor trailing zeros.  No digits means zero.
struct Decimal {
    std::string dig;
    int exp = 0;
};

// The exact decimal expansion of |v| (v finite).  A double m * 2^q with m
// odd has exactly -q decimals when q < 0, and to_chars writes every
// requested digit exactly, so that many decimals lose nothing.
inline Decimal exact(double v) {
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
inline Decimal round_to(const Decimal& x, int n) {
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
inline char digit(const Decimal& x, int i) {
    return i >= 1 && i <= static_cast<int>(x.dig.size()) ? x.dig[static_cast<std::size_t>(i - 1)] : '0';
}

inline std::string stars(int w) { return std::string(static_cast<std::size_t>(w > 0 ? w : 0), '*'); }

inline std::string right(const std::string& s, int w) {
    if (static_cast<int>(s.size()) > w) return stars(w);
    return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

// NaN and infinities in a numeric field: "Infinity" when it fits, else "Inf".
inline std::string non_finite(double v, int w) {
    if (std::isnan(v)) return right("NaN", w);
    const std::string sign = v < 0 ? "-" : "";
    return right(sign + (w >= static_cast<int>(sign.size()) + 8 ? "Infinity" : "Inf"), w);
}

// Fw.d of an already rounded magnitude; the sign follows the value, also
// when it rounded to zero.
inline std::string fixed(const Decimal& r, bool neg, int w, int d) {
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

inline std::string plain_F(double v, int w, int d) {
    if (!std::isfinite(v)) return non_finite(v, w);
    if (d < 0) return stars(w);
    // A value too wide for its field with d decimals is written with fewer
    // in the same width, each rounded from the exact value, so that the
    // column keeps its number; only one that does not fit even with none
    // is asterisks.
    const Decimal x = exact(v);
    std::string s;
    for (int dd = d; dd >= 0; --dd) {
        s = fixed(round_to(x, x.exp + dd), std::signbit(v), w, dd);
        if (s.empty() || s[0] != '*') break;
    }
    return s;
}

}  // namespace xovtest::plainfmt
