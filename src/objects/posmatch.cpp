#include "objects/posmatch.h"

namespace xov {

bool posmatch(int, int, int, int, const Pics&) { return true; }

}  // namespace xov
