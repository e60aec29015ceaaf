// Matching of two position lists through the outside script named by
// POS_MATCH: the lists and a starting transform go out as exchange files,
// the script's six coefficients come back in coeff.dat, and the master
// list carried into the slave frame replaces the slave list, with a score.
#pragma once

#include <span>

#include "common/store.h"

namespace xov {

struct ListPoint {
    int i = 0, j = 0;
};

// The matching score: the share of slave positions with a carried master
// position within 3 pixels, in percent cut toward zero (0 without slave
// positions).
int match_score(std::span<const ListPoint> slave, std::span<const ListPoint> carried);

// "matp" (ipar 0, itrs 0), "matc" (1, 0), "mttp" (0, 1), "mttc" (1, 1):
// master list nfr1 and slave list nfr2 (asked when not lists); ipar 1
// keeps coeff.dat, itrs 1 builds the starting transform from the user's
// answers.  Always done.
bool posmatch(int nfr1, int nfr2, int ipar, int itrs, const Pics& p);

}  // namespace xov
