#pragma once

#include <string_view>

namespace xov {

// The galaxy-fit settings: mode 0 sets the built-in defaults (start-up);
// mode 1 serves "gset" (str the setting's name, str1 the value text, nfr and
// rn the value read as integer and real); mode 2 lists them.  Always done.
bool setgalfit(std::string_view str, std::string_view str1, int nfr, float rn, int ipar);

}  // namespace xov
