// The bell, numbered-name digits and integer limits.
#include <climits>
#include <cmath>
#include <initializer_list>

#include "common/console.h"
#include "common/rounding.h"
#include "common/inputs.h"

namespace xov {

void rbell(int n) {
    if (n <= 0) return;
    outln(n == 1 ? " \a" : " \a\a");
}

namespace {

// The digits of n for the place values given, highest first; each place
// takes what is left after the higher ones (integer division, so a negative
// n gives negative places, written as "x" like a place above 9).
std::string places(int n, std::initializer_list<int> units) {
    std::string s;
    long long rest = n;
    for (int u : units) {
        const long long d = rest / u;
        rest -= d * u;
        s += d >= 0 && d <= 9 ? static_cast<char>('0' + d) : 'x';
    }
    return s;
}

}  // namespace

std::string ntocha(int n) { return places(n, {100, 10, 1}); }

std::string ntocha4(int n) { return places(n, {1000, 100, 10, 1}); }

int intlimi(int n) { return n; }

// Halves go away from zero.  The half is added in double precision: in
// single precision 0.49999997 + 0.5 rounds up to 1, and odd values between
// 2^23 and 2^24 would move to the next even one.  Values beyond the 32-bit
// range saturate; NaN gives 0.
int intlimr(float x) { return nint(x); }

}  // namespace xov
