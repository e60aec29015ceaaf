// Prompted input helpers: every handler asks for what the command line did
// not give through these.  The caller prints the question; the helpers read
// one answer line from the command input (the terminal or the running macro),
// write it to the history file and interpret it.
//
// Outcome codes are fixed per routine and given with each declaration.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"

namespace xov {


// Frame number.  nfr <= 0 asks (the question chosen by numf: 1 FIRST,
// 2 SECOND, 3 THIRD, 4 result, 6 mask, -1 again, other plain); kf is
// accepted after the scratch question (or at once with numf -1).
// Outcomes: 2 done (nfr valid), 1 end of input.
enum : int { kQnfrEof = 1, kQnfrDone = 2 };
int querynfr(int& nfr, int kf, int numf);

// Number readers: the values passed hold the defaults and receive the answer.
// Outcomes: 0 done, 1 end of input, 2 input error.
enum : int { kReadDone = 0, kReadEof = 1, kReadError = 2 };
int read1i(int& v);                 // 20 characters; named values allowed
int read1r(float& v);               // 30 characters
int read2i(int& v1, int& v2);       // 40 characters; "cur" readings
int read2r(float& v1, float& v2);   // 60 characters; "cur" readings
// The first nn (1..3) of three values.  Outcomes: 4 done, 3 blank answer
// (defaults kept), 2 input error, 1 end of input.
enum : int { kRead4Eof = 1, kRead4Error = 2, kRead4Blank = 3, kRead4Done = 4 };
int readi4(int nn, int& v1, int& v2, int& v3);
int readr4(int nn, float& v1, float& v2, float& v3);

// Prints the prompt and reads the answer into the value(s), the values
// passed being the defaults; asks again after an input error.  False at an
// end of input.
bool ask1i(std::string_view prompt, int& v);
bool ask2i(std::string_view prompt, int& v1, int& v2);
bool ask1r(std::string_view prompt, float& v);
bool ask2r(std::string_view prompt, float& v1, float& v2);

// Text readers: the first lstr characters of the answer (1..120 used).
// readstr gives blanks for a blank answer; readstrd keeps str then.
// Outcomes: 0 done, 1 end of input, 2 input error.
int readstr(int lstr, std::string& str);
int readstrd(int lstr, std::string& str);

// A list-directed record of n values from the command input: values
// separated by blanks or commas, further lines read until n values are
// given, a "/" ending the record early.  words receives the value texts in
// order (an empty text for a value left empty between two commas, which
// keeps its variable's value); check(k, word) is asked of each non-empty
// value k (1-based) as it comes, and a value it refuses ends the reading.
// history: the lines go to the history file as answers (read_answer) or
// are read straight (read_raw).
// A blank line at the start of the record gives nothing: the line
// kNoUsableAnswer is printed and the outcome is end of input; a blank line
// after some values ends the record.
// Outcomes: 0 done, 1 end of input, 2 a value refused.
using ListCheck = std::function<bool(int k, std::string_view word)>;
int readlist(int n, std::vector<std::string>& words, const ListCheck& check, bool history = true);

// Prints the prompt (with no line end unless it holds one) and reads an
// answer of width characters into ans, asking again after an input error.
// Outcomes: 0 done, 1 end of input.
int askstr(std::string_view prompt, int width, std::string& ans);

// File-name readers.  fnin: default name in, chosen name out; fnint: a name
// given on the command line (blank: ask); fnout: the file name with its
// extension; app: the extension without its dot (blank: "dat"); inout 'o'
// for an output file; len: longest name without extension.
// Outcomes: 3 done, 2 input error (message printed), 1 end of input.
enum : int { kFnEof = 1, kFnError = 2, kFnDone = 3 };
int readfn(std::string& fnin, std::string_view fnint, std::string& fnout, std::string_view app, char inout, int len);
int readfn2(std::string& fnin, std::string_view fnint, std::string& fnout, std::string_view app, char inout, int len);

// A 24-character name (blank: read it).  nc: its length without extension;
// ip: 0 found without extension, 1 with one (rdfiln only), -999 end of input.
void rdfiln(std::string& filen, int& nc, int& ip);
void rdfilnd(std::string& filen, int& nc, int& ip);

// Splits the first nc characters of str into words; ib and ie receive the
// 1-based first and last columns of each word (as many as they hold).
// A word opened by a double quote runs to the next double quote.
// Returns the number of words found.
int fstr(std::string_view str, int nc, std::span<int> ib, std::span<int> ie);
inline int fstr1(std::string_view str, int nc, std::span<int> ib, std::span<int> ie) { return fstr(str, nc, ib, ie); }

// Writes value into field (its length is the field's) from column iptr with
// at most idecc decimals; nptr receives the next free column.
// Returns 0, or 1 when the field is too short.
int encode(std::string& field, float value, int iptr, int idecc, int& nptr);

// Rings the bell: n <= 0 nothing, 1 one BEL, 2 or more two.
void rbell(int n);

// n as 3 (ntocha) or 4 (ntocha4) digit characters; a digit outside 0..9 is "x".
std::string ntocha(int n);
std::string ntocha4(int n);

int intlimi(int n);    // n unchanged
int intlimr(float x);  // nearest integer, halves away from zero

// Resolves a named value ("sky", "nf", "i", "j", "ij", "c1".."c3", "x",
// "y", "xy") into the given variables.  Returns 0 for a name, 1 otherwise.
int checkvar(std::string_view var, int& i1, int& i2, float& r1, float& r2);

}  // namespace xov
