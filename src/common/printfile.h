// The print file fort.8: where the "printer" listings of a run go (the
// directory listing "dirp", pixel tables copied from the cursor menus).
// It is started fresh at its first use in a run and kept open, so that the
// later listings of the run follow the earlier ones.
#pragma once

#include <ostream>
#include <string_view>

namespace xov {

inline constexpr const char* kPrintFile = "fort.8";

// The open print file, or null (with a message) when it cannot be written.
std::ostream* printfile();

// Writes one line to the print file (flushed, so that the file holds it at
// once); nothing when the file cannot be written.
void printline(std::string_view line);

// For tests: closes the print file, so that the next use starts it fresh.
void printfile_reset();

}  // namespace xov
