#include "objects/crosscorr.h"

namespace xov {

bool pcross(int, int, const Pics&) { return true; }
bool rcross(int, int, const Pics&) { return true; }
bool icross(int, int, const Pics&) { return true; }

}  // namespace xov
