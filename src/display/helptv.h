// The display topic of the help: the words of the outside image viewers and
// the keys of the display program's canvas, written as one block of lines.
#pragma once

#include <functional>
#include <ostream>
#include <string_view>

namespace xov {

// Receives one line of text at a time (without its line end).
using LineSink = std::function<void(std::string_view)>;

// Writes the viewer-display help, one call of put per line.  The help
// command passes the terminal for the second page of its display topic and
// the manual file when it writes the whole manual.
void helptv(const LineSink& put);

// The same block to a stream, each line followed by a line end.
void helptv(std::ostream& os);

}  // namespace xov
