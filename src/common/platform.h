// The platform layer: clock, processor time, shell commands and files.
#pragma once

#include <string>
#include <string_view>

namespace xov {

// The 24-character date string of the clock, as "Sun Dec 13 09:06:20 2026".
std::string datestr();
// Minutes and seconds of the clock, read from columns 15..19 of datestr().
void clock_minsec(int& minutes, int& seconds);
// Processor time used so far, in seconds.
float cputime();

// A text quoted for the shell: single quotes, an embedded quote written as '\''.
std::string shquote(std::string_view s);
// Runs a command line through the shell and waits for it; returns its exit status.
int shell_run(const std::string& cmd);
// Runs a command line through the shell without waiting for it.
void shell_background(const std::string& cmd);
// True when the shell, given prog as one quoted word (a leading "~/" left
// to it, as for the home folder), would find a program it may run: a
// regular file with execute permission, looked up on PATH when prog names
// no folder.
bool program_runnable(std::string_view prog);

// Files (through the C++ library; failures are reported by the result only).
bool file_exists(const std::string& path);
// True when something of that name is there, a dangling link included: a
// file about to be replaced is moved aside rather than written through.
bool file_present(const std::string& path);
bool file_delete(const std::string& path);
bool file_rename(const std::string& from, const std::string& to);
bool file_copy(const std::string& from, const std::string& to);

}  // namespace xov
