// The sky rows two operations measure a picture's level and noise on: 20
// rows spread over the middle three fifths of the picture.
#pragma once

#include <vector>

namespace xov {

// The rows from INT(0.2 njj) on, NINT(0.6 njj / 20) apart, that lie in
// 1..limit; the middle row of 1..limit when none does.
std::vector<int> sky_rows(int njj, int limit);

}  // namespace xov
