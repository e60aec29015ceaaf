// Position lists loaded from the columns of any text file, such as another
// program's catalogue: "frpo" as the positions stand, "frps" scaled.
#pragma once

namespace xov {

// List nfr (0: asked); file, first line and step, columns and (frps) the
// scale asked.  A file with more objects than a list holds gives the first
// nobmax, and a line says how many more it held.  Always done.
bool frpof(int nfr);
bool frpofscale(int nfr);

}  // namespace xov
