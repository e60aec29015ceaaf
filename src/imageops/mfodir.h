// The directory words of the "mfo" sub-level: pictures deleted with their
// entries ("del") and entry comments edited ("comm").
#pragma once

#include <string_view>

namespace xov {

// "del": the listed entries (list text blank: asked), each confirmed; the
// files are deleted at once, the entries removed after the last answer.
// The directory file is not rewritten.  Always done.
bool mdel(std::string_view list);

// "comm": a new comment asked for each listed entry; the directory file
// is rewritten at the end.  Always done.
bool mcomme(std::string_view list);

}  // namespace xov
