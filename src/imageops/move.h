#pragma once

#include "common/store.h"

namespace xov {

// Copies frame `from` onto frame `to`.  From a user frame, `to` also takes
// the size, directory index, comment and counters, and counts as changed;
// from the scratch frame only the pixels of the size `to` already has are
// copied.  The file name is never copied.
void move(int from, int to, const Pics& p);

}  // namespace xov
