// A real written as short text from a given column: run-time layouts take
// widths from it, and numbered file names take their numbers from it.
#include <cmath>

#include "common/inputs.h"

namespace xov {

namespace {

// 10^i as the nearest single-precision value (infinite beyond 10^38).
float p10(int i) { return static_cast<float>(std::pow(10.0, i)); }

}  // namespace

// Works in single precision.  The value is written as [-]digits[.d digits]
// [E[-]two digits]: the exponent form serves |value| >= 32767 and nonzero
// values below 10^-idecc, with a mantissa in 1..10; the fraction is rounded
// by adding half a unit of its last decimal and then cut, and a fraction that
// rounds away entirely (or is zero) writes no point.
int encode(std::string& field, float value, int iptr, int idecc, int& nptr) {
    field.assign(field.size(), ' ');
    const float a = std::fabs(value);
    // A value without digits cannot be written in any field.
    if (!std::isfinite(a)) return 1;
    const int d = idecc;

    float m = a;
    int e = 0;
    if (a != 0.0f && (a >= 32767.0f || a < p10(-d))) {
        for (int i = 1; i <= 79; ++i) {
            if (a >= 1.0f) {
                const float q = a / p10(i);
                if (q < 1.0f) {
                    e = i - 1;
                    m = 10.0f * a / p10(i);
                    // Near the top of the range 10a or 10^i overflows; the
                    // same quotient then comes from double precision.
                    if (!std::isfinite(m) || !std::isfinite(p10(i)))
                        m = static_cast<float>(10.0 * a / std::pow(10.0, i));
                    break;
                }
            } else {
                // The product of two floats is exact in double precision, so
                // rounding it once gives the single-precision product; 10^i
                // beyond the float range (tiny values) stays a double.
                const double pw = i <= 38 ? static_cast<double>(p10(i)) : std::pow(10.0, i);
                const float q = static_cast<float>(static_cast<double>(a) * pw);
                if (q >= 1.0f) {
                    e = -i;
                    m = q;
                    break;
                }
            }
        }
    }

    long long p = static_cast<long long>(m);  // m < 32767 or below 10 here
    float f = m - static_cast<float>(p);
    if (f != 0.0f) {
        f += 5.0f * p10(-(d + 1));
        if (f >= 1.0f) {
            ++p;
            f = 0.0f;
        }
    }

    std::string text;
    if (value < 0.0f) text += '-';
    text += std::to_string(p);
    if (f != 0.0f) {
        text += '.';
        for (int k = 0; k < d; ++k) {
            f *= 10.0f;
            int dig = static_cast<int>(f);
            if (dig > 9) dig = 9;
            text += static_cast<char>('0' + dig);
            f -= static_cast<float>(dig);
        }
    }
    if (e != 0) {
        text += 'E';
        if (e < 0) text += '-';
        const int ae = e < 0 ? -e : e;
        text += static_cast<char>('0' + ae / 10 % 10);
        text += static_cast<char>('0' + ae % 10);
    }

    // Column by column: a column outside the field ends the writing, with
    // what fitted left in place.
    int col = iptr;
    for (char ch : text) {
        if (col < 1 || col > static_cast<int>(field.size())) return 1;
        field[static_cast<std::size_t>(col - 1)] = ch;
        ++col;
    }
    nptr = col;
    return 0;
}

}  // namespace xov
