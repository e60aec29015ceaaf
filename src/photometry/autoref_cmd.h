// The reference-star search's concentration test with the user's
// settings, for the commands.
#pragma once

#include <vector>

#include "common/store.h"
#include "photometry/autoref.h"
#include "photometry/photcaller.h"

namespace xov {

// The test with the user's settings (psfc2_cmd.cpp): they are first
// lowered for good as concentration_parm lowers them.
int psfc2(int nfr, std::vector<int>& ipsf, std::vector<int>& jpsf, std::vector<int>& npsf, int& nob, int iapmaxt, int ipar,
          const Pics& p, const PhotCaller& c = {});

// After an "aref" run with the user's settings: where its candidates
// reached the concentration test, the settings it lowers are kept lowered.
void keep_concentration_settings(bool tested);

}  // namespace xov
