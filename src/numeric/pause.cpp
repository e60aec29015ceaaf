// The pause of the numerical routines: the text, then one answer line.
#include <cstdlib>
#include <string>

#include "common/console.h"
#include "numeric/numlib.h"

namespace xov {

namespace {

constexpr int kAnswerWidth = 80;

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\0')) s.remove_suffix(1);
    return s;
}

}  // namespace

void numpause(std::string_view text) {
    outln(text);
    std::string line;
    // The answer comes from the command input like any other answer, so it
    // reaches the history file and a macro can supply it.
    if (read_answer(line, kAnswerWidth) == ReadStatus::ok && trimmed(line) == "go") return;
    flush_output();
    std::exit(kPauseExitStatus);
}

}  // namespace xov
