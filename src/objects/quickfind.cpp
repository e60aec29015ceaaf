#include "objects/quickfind.h"

#include "objects/finder.h"

namespace xov {

void quickfind(int nfr, const Pics& p) {
    // The quick matching mode neither names nor writes its list: no name
    // or comment is given.
    finobd(nfr, {}, {}, 0.0f, kFindQuickMatch, p);
}

}  // namespace xov
