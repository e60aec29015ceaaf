// Output names and comments of the pipeline's steps, built from the
// pointing name, the chip text and the filter letter of a frame, and the
// mask name of a filter taken from the mask line.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace xov {

// Sets `poutname` (24 characters) from the pointing name, the filter
// letter of frame nfr, the chip text and the step code ("ss", "rf", "ph",
// "mk", "tr", "cr", any other) and prints "  mkoutname:  " with it.
void mkoutname(std::string_view pname, int nfr, std::string_view chip, std::string_view step);

// Sets `poutcomm` (60 characters) likewise; prints nothing.
void mkoutcomm(std::string_view pname, int nfr, std::string_view chip, std::string_view step);

// The name and comment of a step without the records (the texts before
// they are cut to 24 and 60 characters).
std::string outname_text(std::string_view pname, char filt, std::string_view chip, std::string_view step);
std::string outcomm_text(std::string_view pname, char filt, std::string_view chip, std::string_view step);

// The mask word number nfil of the mask line (its words' first and last
// columns in ibm and iem, 1-based) into result (60 characters; blank when
// the word is empty).  A word number outside 1 to 6 (or beyond the tables)
// is refused with a message and gives a blank result; false then.
bool getmasknam(int nfil, std::span<const int> ibm, std::span<const int> iem, std::string_view maskline,
                std::string& result);

}  // namespace xov
