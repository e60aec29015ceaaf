// Text readers: the first lstr characters of an answer line.
#include "common/console.h"
#include "common/textfield.h"
#include "common/inputs.h"

namespace xov {

namespace {

constexpr int kMaxText = 120;

// Reads the answer at width lstr (the history record has that width too; a
// width below 1 reads one character) and gives its first
// min(max(lstr, 1), 120) characters in text, blank-padded.
int read_text(int lstr, std::string& text) {
    std::string line;
    switch (read_answer(line, lstr < 1 ? 1 : lstr)) {
        case ReadStatus::ok: break;
        case ReadStatus::eof: return kReadEof;
        case ReadStatus::error: outln(kInputError); return kReadError;
    }
    const int n = lstr < 1 ? 1 : (lstr > kMaxText ? kMaxText : lstr);
    text = padto(line, n);
    return kReadDone;
}

// Puts text over the first columns of str; the rest of str stays.
void put_front(std::string& str, const std::string& text) {
    if (str.size() < text.size()) str.resize(text.size(), ' ');
    str.replace(0, text.size(), text);
}

}  // namespace

int readstr(int lstr, std::string& str) {
    std::string text;
    if (int st = read_text(lstr, text); st != kReadDone) return st;
    put_front(str, text);
    return kReadDone;
}

int readstrd(int lstr, std::string& str) {
    std::string text;
    if (int st = read_text(lstr, text); st != kReadDone) return st;
    if (!isblank_text(text)) put_front(str, text);
    return kReadDone;
}

int askstr(std::string_view prompt, int width, std::string& ans) {
    for (;;) {
        out(prompt);
        ans = blanks(width);
        const int st = readstr(width, ans);
        if (st != kReadError) return st;
    }
}

}  // namespace xov
