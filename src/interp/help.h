// The help: "help" shows the manual topic by topic at the terminal, "phel"
// writes the whole manual to the file xovmenu.doc.
#pragma once

#include <string_view>

namespace xov {

// device "TT": the terminal.  A blank topic shows the topic list; otherwise
// the first two characters of topic are the topic code, whose pages are
// shown (with a pause after the first page of a topic of several pages).
// Then the keyword question is asked until "q", a blank answer or the end
// of input.
// device "LP": writes the manual file xovmenu.doc (an older one is moved
// aside to xovmenu.doc.B ...); topic is not used.
// Always reports done.
bool help(std::string_view device, std::string_view topic);

// The entries of the sub-levels: the position-file page ("help" at the
// posf prompt), the cursor-command page (key "?" of the display cursor
// menus) and the mfo help with the word typed after its "help" (blank:
// the keyword question).  Each is help() at the terminal with that topic.
inline bool help_posf() { return help("TT", "pf"); }
inline bool help_cursor() { return help("TT", "cc"); }
inline bool help_mfo(std::string_view word) { return help("TT", word); }

}  // namespace xov
