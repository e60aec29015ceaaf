// Reading numbers from words of text, and list-directed records.
//
// A word is read at its own width: an integer is optional sign and digits
// (blanks inside the word are ignored); a real is optional sign, digits with
// or without a decimal point and an optional exponent (E, e, D or d with an
// optional sign), with no implied decimals ("5" is 5.0).  A word that does
// not read gives false and leaves the value alone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace xov {

bool read_int(std::string_view word, int& value);
bool read_real(std::string_view word, float& value);
bool read_double(std::string_view word, double& value);

// The word read as an integer, or 0 when it does not read.
int int_or_zero(std::string_view word);
// The word read as a real, or 0 when it does not read.
float real_or_zero(std::string_view word);

// Columns c1..c2 (from 1) of a fixed-column line read as a number, blanks
// ignored and columns past the line's end read as blanks, so that a blank
// field is 0; false (value unchanged) when the field holds anything else.
bool column_real(std::string_view line, int c1, int c2, float& value);
bool column_int(std::string_view line, int c1, int c2, int& value);
// As column_real, but a field without a decimal point has its last d
// digits as decimals (a field holding 800 with d = 2 reads 8.00).
bool column_real_implied(std::string_view line, int c1, int c2, int d, float& value);

// The values of a list-directed record: separated by blanks or commas, a "/"
// ends the record (the rest of the line is ignored).  Two commas in a row
// leave an empty value (the variable keeps what it held).
std::vector<std::string> list_values(std::string_view record);

}  // namespace xov
