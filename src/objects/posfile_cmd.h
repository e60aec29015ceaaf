// The commands that read a list file: "rpof", "rrpo", "rpau" and "rrpa"
// (rpof), the readers of objects/posfile.h with the user's settings.
#pragma once

#include <string_view>

#include "common/store.h"
#include "objects/posfile.h"

namespace xov {

// "rpof" (mode 0), "rrpo" (1), "rpau" (-1), "rrpa" (-2): list nfr (0:
// asked) from the file strf (blank: asked); a photometry file's step of 0
// takes the setting ideld.  A list is replaced whole or not at all.  js1
// is set to 0.  Always done.
bool rpof(int nfr, std::string_view strf, int& js1, int ipar, const Pics& p);

}  // namespace xov
