// An engine that takes the saturation level from a command's header (which
// reads the user's settings): it must not compile among the engines.
#include "numeric/satlevel_cmd.h"

int limit() { return xov::saturation_limit(1); }
