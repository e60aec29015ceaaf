// The questions the aperture photometry commands share: the frame, the
// output file name and the comment.
#pragma once

#include <string>
#include <string_view>

#include "common/store.h"

namespace xov {

// Frames the aperture photometry measures: 1 to 6.
inline constexpr int kMaxPhotFrame = 6;

// Makes nfr a usable frame (asked when 0): frames above 6 are refused, with
// `list` a frame that holds no position list, and a frame without picture.
// False when the command ends (end of input or a refused frame, with its
// message).
bool phot_frame(int& nfr, bool list, const Pics& p);

// The output name of a .phm file, given (the first 18 characters of
// `given`; blank: asked) or asked with `deflt` as default; a bad name is
// asked again.  fnout receives the file name with its extension, or "n"
// for no file.  False at an end of input.
bool phot_name(std::string& deflt, std::string_view given, std::string& fnout);

// The run's comment: `given` unless it is blank, else asked with `last` as
// default (a blank answer keeps it).  last receives the comment used.
// False at an end of input.  prompt: the first line of the question.
bool phot_comment(std::string_view given, std::string& last, std::string& comment,
                  std::string_view prompt = " ENTER comment, <=60 characters, default:");

}  // namespace xov
