#include "common/textread.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace xov {

namespace {

// The word without blanks (a number is read ignoring blanks, as Fortran's
// formatted input does), or false when nothing is left.
bool squeeze(std::string_view word, std::string& s) {
    s.clear();
    for (char c : word)
        if (c != ' ' && c != '\0') s += c;
    return !s.empty();
}

// Checks the form [sign] digits [. digits] [(E|e|D|d) [sign] digits] with at
// least one mantissa digit, and turns a D exponent into E for the C library.
bool real_form(std::string& s) {
    std::size_t k = 0, n = s.size();
    if (k < n && (s[k] == '+' || s[k] == '-')) ++k;
    int digits = 0;
    while (k < n && s[k] >= '0' && s[k] <= '9') ++k, ++digits;
    if (k < n && s[k] == '.') {
        ++k;
        while (k < n && s[k] >= '0' && s[k] <= '9') ++k, ++digits;
    }
    if (digits == 0) return false;
    if (k == n) return true;
    if (s[k] != 'e' && s[k] != 'E' && s[k] != 'd' && s[k] != 'D') return false;
    s[k] = 'E';
    ++k;
    if (k < n && (s[k] == '+' || s[k] == '-')) ++k;
    int edigits = 0;
    while (k < n && s[k] >= '0' && s[k] <= '9') ++k, ++edigits;
    return edigits > 0 && k == n;
}

}  // namespace

bool read_int(std::string_view word, int& value) {
    std::string s;
    if (!squeeze(word, s)) return false;
    std::size_t k = 0;
    bool neg = false;
    if (s[k] == '+' || s[k] == '-') neg = s[k++] == '-';
    if (k == s.size()) return false;
    long long v = 0;
    for (; k < s.size(); ++k) {
        if (s[k] < '0' || s[k] > '9') return false;
        v = v * 10 + (s[k] - '0');
        if (v > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (neg) v = -v;
    if (v > INT_MAX || v < INT_MIN) return false;
    value = static_cast<int>(v);
    return true;
}

bool read_real(std::string_view word, float& value) {
    std::string s;
    if (!squeeze(word, s) || !real_form(s)) return false;
    errno = 0;
    float v = std::strtof(s.c_str(), nullptr);
    if (errno == ERANGE && (v > 1.0f || v < -1.0f)) return false;
    value = v;
    return true;
}

bool read_double(std::string_view word, double& value) {
    std::string s;
    if (!squeeze(word, s) || !real_form(s)) return false;
    errno = 0;
    double v = std::strtod(s.c_str(), nullptr);
    if (errno == ERANGE && (v > 1.0 || v < -1.0)) return false;
    value = v;
    return true;
}

int int_or_zero(std::string_view word) {
    int v = 0;
    return read_int(word, v) ? v : 0;
}

float real_or_zero(std::string_view word) {
    float v = 0.0f;
    return read_real(word, v) ? v : 0.0f;
}

std::vector<std::string> list_values(std::string_view record) {
    std::vector<std::string> vals;
    std::string cur;
    bool have = false;        // a value (possibly empty) is being collected
    bool after_comma = true;  // the last separator was a comma (or the start)
    for (char c : record) {
        if (c == '/') break;
        if (c == ' ' || c == '\t') {
            if (!cur.empty()) {
                vals.push_back(cur);
                cur.clear();
                have = false;
                after_comma = false;
            }
            continue;
        }
        if (c == ',') {
            if (!cur.empty()) {
                vals.push_back(cur);
                cur.clear();
            } else if (after_comma) {
                vals.emplace_back();  // nothing between two commas: a null value
            }
            have = false;
            after_comma = true;
            continue;
        }
        cur += c;
        have = true;
    }
    if (have && !cur.empty()) vals.push_back(cur);
    return vals;
}

namespace {

std::string_view columns(std::string_view line, int c1, int c2) {
    if (c1 < 1 || c2 < c1 || static_cast<std::size_t>(c1) > line.size()) return {};
    return line.substr(static_cast<std::size_t>(c1 - 1), static_cast<std::size_t>(c2 - c1 + 1));
}

}  // namespace

bool column_real(std::string_view line, int c1, int c2, float& value) {
    const std::string_view f = columns(line, c1, c2);
    if (f.find_first_not_of(' ') == std::string_view::npos) {
        value = 0.0f;
        return true;
    }
    return read_real(f, value);
}

bool column_real_implied(std::string_view line, int c1, int c2, int d, float& value) {
    float v = 0.0f;
    if (!column_real(line, c1, c2, v)) return false;
    if (columns(line, c1, c2).find('.') == std::string_view::npos) {
        // Scaling the whole value equals scaling the mantissa before an
        // exponent, as the implied decimals of a fixed field do.
        double scale = 1.0;
        for (int k = 0; k < d; ++k) scale *= 10.0;
        v = static_cast<float>(static_cast<double>(v) / scale);
    }
    value = v;
    return true;
}

bool column_int(std::string_view line, int c1, int c2, int& value) {
    const std::string_view f = columns(line, c1, c2);
    if (f.find_first_not_of(' ') == std::string_view::npos) {
        value = 0;
        return true;
    }
    return read_int(f, value);
}

}  // namespace xov
