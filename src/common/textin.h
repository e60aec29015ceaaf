// Text files read whole, and the one line of a file that cannot be read.
//
// A name the user controls may stand for anything: a folder, a link that
// points at itself, a file without read permission.  Such a file is read
// as none (an error number, never an exception), and the caller says so in
// one line and goes on:
//   " *** cannot read NAME: REASON ***"
#pragma once

#include <string>

namespace xov {

// Reads the file at path whole into text.  Returns 0 when done, else the
// error number: ENOENT when nothing readable is there (a dangling link
// included), EISDIR for a folder, ELOOP for a link that leads to itself,
// EACCES without read permission, the read's own error otherwise.  On
// failure text is empty.
int read_whole(const std::string& path, std::string& text);

// The reason a file could not be read, for the error number err:
// "permission denied", "it is a folder", else the system's text in lower
// case.
std::string read_failure_reason(int err);

// Prints the one line of a file that could not be read.
void report_read_failure(const std::string& name, int err);

}  // namespace xov
