// The section level: the words of sectioned reading of large images
// ("rd8k", "setm", "scpo", "sect") and of batch scripts ("mkba"), offered
// every command word that no row of the command table took.
#pragma once

#include "interp/mainstate.h"

namespace xov {

// Runs the handler of m.cmd's word and reports done; not done (false) for
// a word that is none of the level's own.
bool mosaicom(MainState& m);

}  // namespace xov
