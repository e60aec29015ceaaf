// The pipeline's input files: the extension count of an exposure and the
// words of the image and mask lines.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace xov {

// NEXTEND of the primary header ("[0]") of `file` in the image directory
// (the name as found, with its extension).  status: the library status of
// the read (0 when NEXTEND was read); 1 is returned when the file does not
// open or has no NEXTEND.
int readnextend(std::string_view file, int& status);

// An image or mask line split into words.
inline constexpr int kPipeWords = 6;
struct PipeLine {
    int nwords = 0;                 // words found (more than 6 possible: too_many)
    std::array<int, kPipeWords> ib{};  // first column of each word (1-based)
    std::array<int, kPipeWords> ie{};  // last column of each word
    bool too_many = false;          // the line holds more than 6 words; only 6 are kept
    std::string pointing;           // the first word up to its first underscore

    // Word k (1..nwords, at most 6) as text.
    std::string word(std::string_view line, int k) const;
};

// Splits the first 60 characters of `line` into at most six words (a
// double-quoted word runs to the next double quote).
PipeLine splitpipeline(std::string_view line);

}  // namespace xov
