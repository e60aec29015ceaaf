// The concentration test of reference-star candidates with the user's
// settings: what it changes in them for good, and the settings it is run
// with (psfc2.cpp).
#include <algorithm>
#include <vector>

#include "common/xovarm.h"
#include "photometry/autoref_cmd.h"

namespace xov {

int psfc2(int nfr, std::vector<int>& ipsf, std::vector<int>& jpsf, std::vector<int>& npsf, int& nob, int iapmaxt, int ipar,
          const Pics& p, const PhotCaller& caller) {
    // The commands lower nvpsf and clear the print switch for good.
    keep_concentration_settings(true);
    const PhotParm parm = xovarm;
    return psfc2(nfr, ipsf, jpsf, npsf, nob, iapmaxt, ipar, p, parm, caller);
}

void keep_concentration_settings(bool tested) {
    if (tested) xovarm = concentration_parm(xovarm);
}

}  // namespace xov
