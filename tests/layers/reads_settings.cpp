// An engine that reads the user's settings: it must not compile among the
// engines.
#include "common/xovarm.h"

int napcen() { return xov::xovarm.napcen; }
