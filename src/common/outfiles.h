// Output files that never overwrite an older file silently, and lists of
// file numbers such as "2 5 8-11 18".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/textout.h"

namespace xov {

enum : int { kOpennewMoveAside = 1, kOpennewDelete = 2 };

// Opens a new output file named inname (up to its first blank, at most len
// characters).  An existing file of that name is moved aside to name.B ...
// name.BBBBBB (mode 1; when all six exist the sixth is replaced) or deleted
// (mode 2).  Returns 0 when the file is open for writing, 1 when it is not
// (with a message).  The new file is written under a name of its own and
// takes its name on a good close (see OutFile); only then does the older
// file move aside or go (the sixth backup giving way), so that a failed or
// killed run leaves the older files as they were.
int opennew(OutFile& file, int ipar, int len, std::string_view inname);

// The part of a typed name that names a file: up to its first blank, as
// opennew takes it.  A name for a file is built from it (an extension
// added), so that the file written is the one reported.
std::string name_word(std::string_view name);

// A typed name that holds more than the file's name (words after its first
// blank, or characters beyond the longest name a question takes): one
// line names the file that is written instead, "file".
void say_name_cut(std::string_view typed, std::string_view file);

// Reads a list of file numbers: from strs when its first three characters
// are not blank, else from one answer line (with a question when ip is 1).
// nff receives the numbers in the order given, at most nmax of them; nfile
// their count, 0 for an empty, bad or too long list.
void mfnum(std::string_view strs, int lent, std::vector<int>& nff, int nmax, int& nfile, int ip);

}  // namespace xov
