// The sky rows two operations measure a picture's level and noise on: 20
// rows spread over the middle three fifths of the picture.
#pragma once

#include <vector>

namespace xov {

// The rows from INT(0.2 njj) on, NINT(0.6 njj / 20) apart, that lie in
// first..last; the middle row of first..last when none does.
std::vector<int> sky_rows(int njj, int first, int last);

}  // namespace xov
