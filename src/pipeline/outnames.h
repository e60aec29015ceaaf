// Output names and comments of the pipeline's steps, built from the
// pointing name, the chip text and the filter letter of a frame, and the
// mask name of a filter taken from the mask line.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// Sets the run's output-name letters from the FILTER values of its
// images (element k - 1 for image k; none when its header was not read):
// each image takes the first character of its value; images whose first
// characters meet take the first character of their values that tells
// each of them from the others and from the other images' letters, with
// a line.  Two images of the same value (or that no character tells
// apart) would write the same files: a line refuses the image list and
// the result is false.
bool setfilterletters(const std::vector<std::optional<std::string>>& filters);

// The output-name letter of a FILTER value: the letter the run gave it,
// else its first character (blank for none).
char filterletter(std::string_view filter);

// The output-name letter of the picture in frame nfr: that of its FILTER
// value (filterletter); blank for a number that names no frame.
char frameletter(int nfr);

// The mask word number nfil of the mask line (its words' first and last
// columns in ibm and iem, 1-based) into result (60 characters; blank when
// the word is empty).  A word number outside 1 to 6 (or beyond the tables)
// is refused with a message and gives a blank result; false then.
bool getmasknam(int nfil, std::span<const int> ibm, std::span<const int> iem, std::string_view maskline,
                std::string& result);

}  // namespace xov
