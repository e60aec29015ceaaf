#include "objects/rejects.h"

namespace xov {

bool rchkpos(int, const Pics&) { return true; }
bool chalopos(int, int, const Pics&) { return true; }
bool zapcosray(int, const Pics&) { return true; }

}  // namespace xov
