// Number readers: one answer line holding one, two or up to three numbers.
// The caller has printed the question; the variables passed hold the
// defaults and receive the values.
#include <array>

#include "common/console.h"
#include "common/marks.h"
#include "common/textfmt.h"
#include "common/textread.h"
#include "common/inputs.h"

namespace xov {

namespace {

// Reads an answer line of width characters (it goes to the history file).
// Gives kReadDone, kReadEof, or kReadError after printing the message.
int answer(std::string& line, int width) {
    switch (read_answer(line, width)) {
        case ReadStatus::ok: return kReadDone;
        case ReadStatus::eof: return kReadEof;
        case ReadStatus::error: break;
    }
    outln(kInputError);
    return kReadError;
}

// The words of a line: their count and the columns of the first N.
template <int N>
struct Words {
    std::array<int, N> ib{}, ie{};
    int n = 0;
    std::string_view line;
    Words(std::string_view l, int nc) : line(l) { n = fstr(l, nc, ib, ie); }
    // Word k (1-based, k <= N and k <= n).
    std::string_view operator()(int k) const {
        const auto b = static_cast<std::size_t>(ib[static_cast<std::size_t>(k - 1)] - 1);
        const auto e = static_cast<std::size_t>(ie[static_cast<std::size_t>(k - 1)]);
        return line.substr(b, e - b);
    }
};

bool read_word(std::string_view w, int& v) { return read_int(w, v); }
bool read_word(std::string_view w, float& v) { return read_real(w, v); }

// "cur" in columns 1 to 3: the cursor reading picked by column 4 (1 to 9;
// anything else the newest).
bool cursor_pick(std::string_view line, int& icur, int& jcur) {
    if (line.substr(0, 3) != "cur") return false;
    const char c = line.size() > 3 ? line[3] : ' ';
    const int m = c >= '1' && c <= '9' ? c - '0' : 1;
    icur = curspos.icur(m);
    jcur = curspos.jcur(m);
    return true;
}

// Two values: blank keeps both, one word is an error, the first value is
// stored before the second word is read, further words are ignored.
template <class T>
int read_two(const std::string& line, int width, T& v1, T& v2) {
    Words<2> w(line, width);
    if (w.n == 0) return kReadDone;
    if (w.n == 1 || !read_word(w(1), v1) || !read_word(w(2), v2)) {
        outln(kInputError);
        return kReadError;
    }
    return kReadDone;
}

// The first nn (1 to 3) of three values, all or none.
template <class T>
int read_upto3(int nn, T& v1, T& v2, T& v3) {
    if (nn < 1) nn = 1;
    if (nn > 3) nn = 3;
    std::string line;
    switch (read_answer(line, 60)) {
        case ReadStatus::ok: break;
        case ReadStatus::eof: return kRead4Eof;
        case ReadStatus::error: outln(kInputError); return kRead4Error;
    }
    Words<3> w(line, 60);
    if (w.n == 0) return kRead4Blank;
    if (w.n < nn) {
        // Too few values: asked again without a message, as a refused answer.
        answer_refused();
        return kRead4Error;
    }
    std::array<T, 3> t{v1, v2, v3};
    for (int k = 1; k <= nn; ++k) {
        if (!read_word(w(k), t[static_cast<std::size_t>(k - 1)])) {
            outln(kInputError);
            rbell(1);
            return kRead4Error;
        }
    }
    v1 = t[0];
    v2 = t[1];
    v3 = t[2];
    return kRead4Done;
}

}  // namespace

int read1i(int& v) {
    std::string line;
    if (int st = answer(line, 20); st != kReadDone) return st;
    Words<1> w(line, 20);
    if (w.n == 0) return kReadDone;
    if (read_int(w(1), v)) return kReadDone;
    // Not a number: a named value (only its integers reach v).
    int i2 = 0;
    float r1 = 0.0f, r2 = 0.0f;
    if (checkvar(w(1).substr(0, 5), v, i2, r1, r2) == 0) return kReadDone;
    outln(kInputError);
    return kReadError;
}

int read1r(float& v) {
    std::string line;
    if (int st = answer(line, 30); st != kReadDone) return st;
    Words<1> w(line, 30);
    if (w.n == 0 || read_real(w(1), v)) return kReadDone;
    outln(kInputError);
    return kReadError;
}

int read2i(int& v1, int& v2) {
    std::string line;
    if (int st = answer(line, 40); st != kReadDone) return st;
    int ic = 0, jc = 0;
    if (cursor_pick(line, ic, jc)) {
        v1 = ic;
        v2 = jc;
        outln(" ... cursor value:" + fmt::I(v1, 6) + fmt::I(v2, 6) + "  used.");
        return kReadDone;
    }
    return read_two(line, 40, v1, v2);
}

int read2r(float& v1, float& v2) {
    std::string line;
    if (int st = answer(line, 60); st != kReadDone) return st;
    int ic = 0, jc = 0;
    if (cursor_pick(line, ic, jc)) {
        v1 = static_cast<float>(ic);
        v2 = static_cast<float>(jc);
        outln(" ... cursor value:" + fmt::F(v1, 7, 1) + fmt::F(v2, 7, 1) + "  used.");
        return kReadDone;
    }
    return read_two(line, 60, v1, v2);
}

int readi4(int nn, int& v1, int& v2, int& v3) { return read_upto3(nn, v1, v2, v3); }

int readr4(int nn, float& v1, float& v2, float& v3) { return read_upto3(nn, v1, v2, v3); }

namespace {

// The one asking loop of the number questions: asked again after an
// answer that does not read, at most three times in a row; the question
// is then not shown a fourth time, not even the lines before its prompt,
// and the command ends with one line.
constexpr int kMostAsked = 3;

template <class Read>
bool ask_until(std::string_view prompt, Read&& read) {
    for (int errors = 0;; ++errors) {
        if (errors >= kMostAsked) {
            no_usable_answer();
            return false;
        }
        out(prompt);
        const int st = read();
        if (st == kReadEof) return false;
        if (st == kReadDone) return true;
    }
}

}  // namespace

bool ask1i(std::string_view prompt, int& v) { return ask_until(prompt, [&] { return read1i(v); }); }
bool ask2i(std::string_view prompt, int& v1, int& v2) { return ask_until(prompt, [&] { return read2i(v1, v2); }); }
bool ask1r(std::string_view prompt, float& v) { return ask_until(prompt, [&] { return read1r(v); }); }
bool ask2r(std::string_view prompt, float& v1, float& v2) { return ask_until(prompt, [&] { return read2r(v1, v2); }); }

}  // namespace xov
