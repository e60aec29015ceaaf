// Macro files and the history listing: "macr", "mac1" to "mac3", "end" and
// "hist".
#pragma once

#include <string_view>

#include "interp/mainstate.h"

namespace xov {

// Starts a macro level: imac 1..3 the fixed files xov.macro1..3, 0 the file
// named by mname (asked for when blank; ".macro" added to a name without a
// dot).  At most 50 levels: a deeper call is refused with a line and the
// running macro goes on.  The macros below the running one hold no open
// file while they wait.  Always done.
bool gomacro(MainState& m, std::string_view mname, int imac);

// Ends the current macro level; input returns to where it came from before
// the level began.  Always done.
bool endmacro(MainState& m);

// Lists the stored history lines.  Always done.
bool tycomm(const History& h);

// The file name of a macro given as typed: up to its first blank, with
// ".macro" added when the name has no dot in its first 19 characters.
std::string macro_file_name(std::string_view typed);

}  // namespace xov
