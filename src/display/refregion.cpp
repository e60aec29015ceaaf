#include "display/refregion.h"

#include <array>
#include <fstream>
#include <string>

#include "common/console.h"
#include "common/objcat.h"
#include "common/regionbox.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "display/viewerfiles.h"
#include "objects/liststore.h"

namespace xov {

void rdsaoref(int nfr, int& count, std::span<int> list) {
    if (refuse_list(nfr)) return;
    const std::string name = regionname(nfr);
    std::ifstream in(name);
    if (!in) {
        outln("  ++ No such SAO region file: " + fmt::A(name, 20));
        return;
    }
    // Header and comment lines are passed over wherever they stand, like
    // every entry that is not an excluded circle; positions in physical
    // coordinates are taken into the frame's pixels.
    RegionReader reader(nfr);
    std::string raw;
    for (int nline = 0; nline < 100'000 && std::getline(in, raw); ++nline) {
        const RegionLine r = reader.line(raw);
        if (r.kind == RegionLine::foreign) {
            foreign_region_message(name, r);
            return;
        }
        if (r.kind != RegionLine::entry || r.shape != RegionShape::circle || !r.excluded) continue;
        // The centre as the viewer gives it: no half-pixel offsets.
        std::array<float, 2> c{};
        if (region_reals(r.numbers, c) < 2) {
            outln("   *** SAO region file read error ***");
            return;
        }
        const int i = nint(c[0]), j = nint(c[1]);
        const int num = locobj(i, j, 2, objcat.nob(nfr), list_i(nfr), list_j(nfr));
        if (num == 0) continue;
        if (count < 0 || count >= static_cast<int>(list.size())) {
            outln("  *** reference star list full (" + fmt::ffint(static_cast<long long>(list.size())) + "), rest not read");
            return;
        }
        list[static_cast<std::size_t>(count)] = num;
        ++count;
        outln("... psf#" + fmt::I(count, 3) + " xov#" + fmt::I(num, 5) + "  @ " + fmt::I(i, 5) + fmt::I(j, 5) + " added...");
    }
}

}  // namespace xov
