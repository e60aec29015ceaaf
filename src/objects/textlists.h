// Position lists loaded from the columns of any text file, such as another
// program's catalogue: "frpo" as the positions stand, "frps" scaled.
#pragma once

namespace xov {

// List nfr (0: asked); file, first line and step, columns and (frps) the
// scale asked.  Always done.
bool frpof(int nfr);
bool frpofscale(int nfr);

}  // namespace xov
