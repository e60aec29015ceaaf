#include "objects/recenter.h"

namespace xov {

bool ccenter(int, int, const Pics&) { return true; }
void rcentr(int, int&, int&, float, float, float, int&, int, int, const Pics&) {}

}  // namespace xov
