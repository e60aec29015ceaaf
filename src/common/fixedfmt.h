// Fixed-column fields written in place: Iw and Fw.d of a single-precision
// value, exactly as fmt::I and fmt::F give them, for the writers of long
// files.  Each writes w characters at `at` and returns the place after them.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "common/textfmt.h"

namespace xov::fmt {

inline char* put_I(char* at, long long v, int w) {
    const bool neg = v < 0;
    unsigned long long u = neg ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    int digits = 1;
    for (unsigned long long t = u / 10; t != 0; t /= 10) ++digits;
    const int len = digits + (neg ? 1 : 0);
    if (w <= 0) return at;
    if (len > w) return std::fill_n(at, w, '*');
    char* end = at + w;
    char* c = end;
    do {
        *--c = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (neg) *--c = '-';
    std::fill(at, c, ' ');
    return end;
}

// The text [d, de) of a number placed to end at `end`, the text [begin,
// at) standing before it (at at or past the field's first column, or past
// its end where a field before it grew): where it does not fit between
// that text and `end` it takes the blanks that end that text, keeping one
// after a non-blank, or else it is written in full after one blank and
// what follows moves on.  Returns the place after it.
inline char* place_to(const char* begin, char* at, char* end, const char* d, const char* de) {
    const long len = de - d;
    long nb = 0;
    while (at - nb > begin && at[-nb - 1] == ' ') ++nb;
    const long sep = at - nb == begin ? 0 : 1;
    if (len <= (end - at) + nb - sep) {
        char* c = end - len;
        if (c > at) std::fill(at, c, ' ');
        return std::copy(d, de, c);
    }
    char* q = at - nb;
    if (sep != 0) *q++ = ' ';
    return std::copy(d, de, q);
}

// place_to for a field of w columns from `at`.
inline char* place_wide(const char* begin, char* at, const char* d, const char* de, int w) {
    return place_to(begin, at, at + std::max(w, 0), d, de);
}

// Iw for a number that may be too wide for its field: the text [begin, at)
// stands before the field.  A number too wide for its w columns takes the
// blanks that end that text, keeping one blank after a non-blank (at the
// start of a line it may take them all), so the fields after it keep their
// columns; where those blanks are too few it is written in full, and what
// follows moves on by the columns it lacks.  A number that would fill its
// field right after a non-blank gets that one blank too.  Returns the
// place after the number: at + w, or further when written in full (room
// for max(w, 21) characters at `at` is needed).
// put_I_wide for a field that ends at `end` (place_to).
inline char* put_I_wide_to(const char* begin, char* at, char* end, long long v) {
    char digits[24];
    const char* de = put_I(digits, v, 21);
    const char* d = digits;
    while (*d == ' ') ++d;
    return place_to(begin, at, end, d, de);
}

inline char* put_I_wide(const char* begin, char* at, long long v, int w) { return put_I_wide_to(begin, at, at + std::max(w, 0), v); }

namespace detail {

// Two digits at a time.
inline constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline int digit_count(std::uint64_t u) {
    int n = 1;
    while (u >= 10000) {
        u /= 10000;
        n += 4;
    }
    return n + (u >= 10) + (u >= 100) + (u >= 1000);
}

// Three digits at a time: "000" to "999".
struct Triples {
    char t[1000][3];
    constexpr Triples() : t{} {
        for (int k = 0; k < 1000; ++k) {
            t[k][0] = static_cast<char>('0' + k / 100);
            t[k][1] = static_cast<char>('0' + k / 10 % 10);
            t[k][2] = static_cast<char>('0' + k % 10);
        }
    }
};
inline constexpr Triples kTriples{};

// Writes u's last `count` digits ending just before `end`; returns where
// they start.
[[gnu::always_inline]] inline char* digits_back(char* end, std::uint64_t u, int count) {
    while (count >= 3) {
        const std::uint64_t three = u % 1000;
        u /= 1000;
        end -= 3;
        end[0] = kTriples.t[three][0];
        end[1] = kTriples.t[three][1];
        end[2] = kTriples.t[three][2];
        count -= 3;
    }
    if (count == 2) {
        const std::uint64_t two = u % 100;
        end -= 2;
        end[0] = kPairs[2 * two];
        end[1] = kPairs[2 * two + 1];
    } else if (count == 1) {
        *--end = static_cast<char>('0' + u % 10);
    }
    return end;
}

// The field of q / 10^D (q the value scaled and rounded) in w columns;
// nullptr, with nothing written, when it does not fit.
template <int D>
[[gnu::always_inline]] inline char* put_scaled(char* at, std::uint64_t q, bool neg, int w) {
    constexpr std::uint64_t kScale = D == 0 ? 1 : D == 1 ? 10 : D == 2 ? 100 : D == 3 ? 1000 : D == 4 ? 10000 : D == 5 ? 100000 : 1000000;
    const std::uint64_t ip = q / kScale, fp = q - ip * kScale;
    const int ipdigits = ip == 0 ? 0 : digit_count(ip);
    // The leading zero of a value below one is dropped when the field is
    // one short, except with no decimals.
    int len = (neg ? 1 : 0) + ipdigits + 1 + D;
    const bool zero = ip == 0 && (len < w || D == 0);
    if (zero) ++len;
    if (len > w) return nullptr;
    // The field is laid out in place, from its last digit back.
    char* end = at + w;
    char* c = digits_back(end, fp, D);
    *--c = '.';
    if (ipdigits > 0) c = digits_back(c, ip, ipdigits);
    if (zero) *--c = '0';
    if (neg) *--c = '-';
    while (c > at) *--c = ' ';
    return end;
}

}  // namespace detail

inline char* put_F(char* at, float v, int w, int d) {
    // A float is m * 2^-k with m below 2^24; scaled by 10^d (d <= 6, below
    // 2^20) it is N / 2^k with N below 2^44.  Rounding half away from zero
    // is then exact in 64-bit integers while the shift k stays below 64 and
    // a value with k <= 0 keeps N * 2^-k below 2^60.
    static constexpr std::uint64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    if (w <= 0) return at;
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
    const int biased = static_cast<int>((bits >> 23) & 0xFFu);
    std::uint64_t q = 0;
    bool exact = biased != 0xFF && d >= 0 && d <= 6;
    std::uint64_t m = bits & 0x7FFFFFu;
    int shift = 149;  // a subnormal: m * 2^-149
    if (biased != 0) {
        m |= 0x800000u;
        shift = 150 - biased;  // |v| = m * 2^(biased - 150)
    }
    if (exact && m != 0 && shift <= 0 && -shift > 16) exact = false;
    if (!exact) {
        const std::string f = F(v, w, d);
        return std::copy(f.begin(), f.end(), at);
    }
    const bool neg = (bits >> 31) != 0;
    // A value too wide with d decimals is written with fewer, each rounded
    // from the exact value; asterisks only when it fits with none.
    for (int dd = d; dd >= 0; --dd) {
        const std::uint64_t scale = kPow10[dd];
        if (m == 0 || shift >= 64)
            q = 0;  // below 2^-40: 0 at every d used
        else if (shift > 0)
            q = (m * scale + (std::uint64_t{1} << (shift - 1))) >> shift;
        else
            q = (m * scale) << -shift;
        char* end = nullptr;
        switch (dd) {
            case 0: end = detail::put_scaled<0>(at, q, neg, w); break;
            case 1: end = detail::put_scaled<1>(at, q, neg, w); break;
            case 2: end = detail::put_scaled<2>(at, q, neg, w); break;
            case 3: end = detail::put_scaled<3>(at, q, neg, w); break;
            case 4: end = detail::put_scaled<4>(at, q, neg, w); break;
            case 5: end = detail::put_scaled<5>(at, q, neg, w); break;
            default: end = detail::put_scaled<6>(at, q, neg, w); break;
        }
        if (end != nullptr) return end;
    }
    return std::fill_n(at, w, '*');
}

// Fw.d for a real that may be too wide for its field, as put_I_wide does
// for an integer: the text [begin, at) stands before the field.  A value
// that leaves a blank at the front of its field, or fills it after a blank
// (or at the start of the line), is written exactly as put_F writes it.
// One that would fill its field right after a non-blank, or that fits it
// in no way, is written with its d decimals: in the blanks that end the
// text before it where they are enough (one kept after a non-blank),
// otherwise in full after one blank, and what follows moves on.  Returns
// the place after the number (room for max(w, 64) characters at `at` is
// needed).
// put_F_wide for a field of w columns that ends at `end` (place_to): the
// value as its own w columns would hold it where that fits before `end`
// after a blank (or at the start of the line), else with its d decimals
// in the blanks before it or in full after one blank.
inline char* put_F_wide_to(const char* begin, char* at, char* end, float v, int w, int d) {
    if (w <= 0) return at;
    char field[64];
    const int fw = std::min(w, 63);
    const char* fe = put_F(field, v, fw, d);
    const char* t = field;
    while (t < fe && *t == ' ') ++t;
    long nb = 0;
    while (at - nb > begin && at[-nb - 1] == ' ') ++nb;
    const long sep = at - nb == begin ? 0 : 1;
    const bool fits = t < fe && *t != '*' && (fe - t) <= (end - at) + nb - sep && (fe - t < fw || nb > 0 || sep == 0);
    // A value that is no number has nothing to write in full.
    if (fits || !std::isfinite(v)) return place_to(begin, at, end, t, fe);
    const std::string f = F(v, 64, d);
    const std::size_t lead = f.find_first_not_of(' ');
    if (lead == std::string::npos || f[lead] == '*') return place_to(begin, at, end, t, fe);
    return place_to(begin, at, end, f.data() + lead, f.data() + f.size());
}

inline char* put_F_wide(const char* begin, char* at, float v, int w, int d) {
    return put_F_wide_to(begin, at, at + std::max(w, 0), v, w, d);
}

}  // namespace xov::fmt
