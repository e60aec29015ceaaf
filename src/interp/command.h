// The command-line reader behind the "xov" prompt.
#pragma once

#include <string_view>

#include "interp/mainstate.h"

namespace xov {

// Outcomes of `command`.
enum : int { kCmdDone = 0, kCmdEof = 1, kCmdInputError = 2 };

// Prompts, reads lines until it has a command, and leaves the command word
// and its arguments in m.cmd.
int command(MainState& m);

// Splits a command line into the word and up to five arguments (words
// after the sixth are ignored).
void parse_command(std::string_view line, Command& cmd);

// The bell before a prompt, when the last line was accepted ibelltime
// seconds ago or more (the clock's minutes and seconds only: across the
// hour no bell).
void prompt_bell(const MainState& m);

// The bell rule with the clock reading given: rings ibell times when
// (minutes - lastmin) * 60 + seconds - lastsec is at least ibelltime.
void bell_after(int lastmin, int lastsec, int minutes, int seconds);

// A line whose first character is "%" runs the rest of it, as typed, in
// the shell and waits for it: true.  Any other line: false.
bool shell_line(std::string_view line);

// A line read at a sub-level prompt becomes the newest stored line of the
// history, behind its prefix; the oldest is lost and the command numbers
// stay as they were.
void sublevel_history(History& h, std::string_view prefix, std::string_view line);

// Cancels lines typed ahead before a sub-level takes over the input: the
// queued slots become "CANCELLED" and nothing is queued any more.
void cancelqueue(History& h);

}  // namespace xov
