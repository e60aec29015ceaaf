// Fixed-column output in the manner of Fortran edit descriptors, and the
// free-form layout of messages.
//
// Numbers are right-aligned in their field and rounded half away from zero
// on their exact binary value.  A real (Fw.d) too wide for its field with d
// decimals is written with fewer decimals in the same width (1234.567 in
// F6.2 is "1234.6", 123456.7 in F7.2 "123457."); only a value that fits in
// no way prints as w asterisks.  Single-precision reals are passed as
// double without change.
#pragma once

#include <string>
#include <string_view>

namespace xov::fmt {

std::string I(long long v, int w);             // Iw
// Iw, or all the digits where the number does not fit its w columns: for
// counts and numbers on the terminal, which must read whole.
inline std::string Ifull(long long v, int w) {
    std::string s = I(v, w);
    return !s.empty() && s[0] == '*' ? std::to_string(v) : s;
}
std::string F(double v, int w, int d);         // Fw.d
// Iw and Fw.d for the terminal, where numbers must read whole: a number
// that fits its field in no way is written in full after one blank,
// never as asterisks; every other number exactly as I and F write it.
std::string Iscreen(long long v, int w);
std::string Fscreen(double v, int w, int d);
std::string E(double v, int w, int d);         // Ew.d  (0.ddddE+xx)
std::string G(double v, int w, int d);         // Gw.d
std::string A(std::string_view s, int n);      // An: first n characters, blank-padded
inline std::string X(int n) { return std::string(static_cast<std::size_t>(n > 0 ? n : 0), ' '); }  // nX

// The same fields appended to a line, for writers of long files: append_F
// gives exactly F(v, w, d) of a single-precision value, without building
// the exact decimal expansion where the value allows.
void append_I(std::string& line, long long v, int w);
void append_F(std::string& line, float v, int w, int d);
// Iw appended where a number too wide for its field takes the blanks that
// end the line so far, keeping one after a non-blank, and is written in
// full when they are too few (put_I_wide in common/fixedfmt.h).
void append_I_wide(std::string& line, long long v, int w);
// Fw.d appended where a real that would fill its field right after a
// non-blank, or fits it in no way, is written with its d decimals after
// one blank and the line grows (put_F_wide in common/fixedfmt.h).
void append_F_wide(std::string& line, float v, int w, int d);


// Free-form numbers: integers as plain digits; reals with up to 7
// significant digits and no trailing zeros after the first decimal
// (12.5, 0.001, 5.0), in exponent form (1.5E+07) when the decimal exponent
// is below -4 or above 6.
std::string ffint(long long v);
std::string ffreal(double v);

}  // namespace xov::fmt

namespace xov {

// A free-form line: one blank in front of each text and each number.
//   ff("No. of files in directory", nof) -> " No. of files in directory 0"
namespace detail {
inline void ff_append(std::string& s, std::string_view t) { s += ' '; s += t; }
inline void ff_append(std::string& s, const char* t) { s += ' '; s += t; }
inline void ff_append(std::string& s, const std::string& t) { s += ' '; s += t; }
inline void ff_append(std::string& s, int v) { s += ' '; s += fmt::ffint(v); }
inline void ff_append(std::string& s, long v) { s += ' '; s += fmt::ffint(v); }
inline void ff_append(std::string& s, long long v) { s += ' '; s += fmt::ffint(v); }
inline void ff_append(std::string& s, float v) { s += ' '; s += fmt::ffreal(v); }
inline void ff_append(std::string& s, double v) { s += ' '; s += fmt::ffreal(v); }
}  // namespace detail

template <class... Args>
std::string ff(const Args&... args) {
    std::string s;
    (detail::ff_append(s, args), ...);
    return s;
}

}  // namespace xov
