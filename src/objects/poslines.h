// Every line layout of position files (.pos): the header and object lines
// of the save, of the finder, of the connected-area finder and of the
// reject files, and the two section lines all of them carry.  A count,
// pixel value, area size or object number (and in the save and the section
// lines every number) too wide for its field takes the blanks before it
// (one blank kept after a value), or is written in full with one blank
// before it, moving what follows on (fmt::put_I_wide), so that no number is
// lost and every line reads as blank-separated numbers.
#pragma once

#include <string>
#include <string_view>

#include "common/linebuf.h"

namespace xov {

// Save: count (6), a blank, the comment (60).
void pos_save_header(Line& l, int count, std::string_view comment);
// Save: a blank, I (6), J (6), a blank, code (4), 2 blanks, pixel value (7),
// 2 blanks, object number (5); every number too wide for its field, or
// filling it right after the number before, keeps a blank before it.
void pos_save_line(Line& l, int i, int j, int code, int value, int num);

// Finder: a blank, count (5), a blank, "TH=", threshold (F6.4, fewer
// decimals for a value of 10 or more), a blank,
// comment (60).
void pos_finder_header(Line& l, int count, float threshold, std::string_view comment);
// Finder and reject files: a blank, I (6), J (6), a blank, code (2), a
// blank, pixel value (6), a blank, object number (5).
void pos_finder_line(Line& l, int i, int j, int code, int value, int num);

// Connected-area finder: a blank, count (4), 10 blanks, comment (60),
// " min. peak", seed (5), " limit", limit (5), " min pix", minimum pixels (3).
void pos_cfin_header(Line& l, int count, std::string_view comment, int seed, int limit, int minpix);
// Connected-area finder: a blank, I (7), J (7), a blank, code 0 (2), a
// blank, pixel value (6), 4 blanks, area size (6), a blank, object number (5).
void pos_cfin_line(Line& l, int i, int j, int value, int size, int num);

// Reject files: the count (6) and " Post-verification rejects ".
void pos_reject_header(Line& l, int count);

// The section line and the limits line.
void pos_secinfo(Line& l, int nsecpos, int i1, int j1, int i2, int j2, int nedge);
void pos_posinfo(Line& l, int ilpos, int jlpos, int iupos, int jupos, int wi1, int wj1, int wi2, int wj2);

}  // namespace xov
