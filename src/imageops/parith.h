// "par": a short arithmetic expression over whole frames, such as
// p1=2.5*p2+5.9*p3, evaluated pixel by pixel strictly from left to right.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "common/store.h"

namespace xov {

inline constexpr int kMaxTerms = 6;

// A parsed expression: result frame nres = term 1 npop(1) term 2 ... where
// term k is frame np(k) scaled by cons(k) with the operator nop(k) (* or /).
// Indices from 0 here; npop[k] joins term k to term k+1 (' ' after the last
// term; an operator after the last term has no effect).
struct Parexp {
    char cres = ' ';  // the result digit as written
    int nres = 0;
    int n = 0;        // terms
    std::array<char, kMaxTerms> cnp{};  // frame digits as written
    std::array<int, kMaxTerms> np{};
    std::array<float, kMaxTerms> cons{};
    std::array<char, kMaxTerms> nop{};
    std::array<char, kMaxTerms> npop{};
    std::string lone;  // a refused constant that stands without a frame, as written
};

// Parses the expression (60 characters); false for a text the grammar
// refuses or a frame digit outside 1..kf.  A number that stands as a term
// of its own, without a frame ("p1=p1+100", "p1=100+p2"), is refused too,
// with its text in `lone`: the grammar has no constant term, and skipping
// it would give another picture than the one written.
bool parse_parexp(std::string_view text, int kf, Parexp& e);

// The echo line of a parsed expression.
std::string parexp_echo(const Parexp& e);

// "par": the expression text (blank: ask) and the box text.  Always done.
bool parith(std::string_view expr, std::string_view boxtext, const Pics& p);

}  // namespace xov
