// Reference stars chosen in SAOimage: excluded circles drawn around stars
// and saved in the frame's region file select the listed objects at them.
#pragma once

#include <span>

namespace xov {

// Appends to the reference-star list (count entries used of list) the
// object of list nfr nearest in list order within 2 pixels of each
// excluded circle ("-CIR") of the frame's region file.  A list that is
// full stops the reading with a message.
void rdsaoref(int nfr, int& count, std::span<int> list);

}  // namespace xov
