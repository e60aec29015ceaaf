/*
 * Moves a position list found on the reference filter's chip onto the grid of frame nfr's chip.
 * Frame 2's world-coordinate tables are overwritten with those stored for the reference filter.
 * Each object's pixel position then goes to sky through frame 2 and back to pixels through frame
 * nfr. The function reads and changes the shared records wcspar, fwcspar, filinfo and objcat.
 */
#include "pipeline/pfshiftwcs.h"

#include "common/console.h"
#include "common/header.h"
#include "common/objcat.h"
#include "common/pipeparm.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "picfile/wcsconv.h"

namespace xov {

namespace {
constexpr int kRefFrame = 2;  // frame whose tables take the reference chip's world coordinates
}  // namespace

void pfshiftwcs(int nfr, const Pics& /*p*/) {
    // Frame 2 is refused as a list because its own tables are overwritten below, which would map
    // it onto itself.
    if (nfr < 1 || nfr > kListStore || nfr == kRefFrame) {
        outln(ff(" *** pfshiftwcs: list", nfr, "refused ***"));
        return;
    }
    const int r = filinfo.nfilref;
    if (r < 1 || r > kMaxFilters) {
        outln(ff(" *** pfshiftwcs: reference filter", r, "refused ***"));
        return;
    }
    wcspar.crpix1(kRefFrame) = fwcspar.fcrpix1(r);
    wcspar.crpix2(kRefFrame) = fwcspar.fcrpix2(r);
    wcspar.crval1(kRefFrame) = fwcspar.fcrval1(r);
    wcspar.crval2(kRefFrame) = fwcspar.fcrval2(r);
    wcspar.cd1_1(kRefFrame) = fwcspar.fcd1_1(r);
    wcspar.cd1_2(kRefFrame) = fwcspar.fcd1_2(r);
    wcspar.cd2_1(kRefFrame) = fwcspar.fcd2_1(r);
    wcspar.cd2_2(kRefFrame) = fwcspar.fcd2_2(r);
    outln(ff(" -- pos file mapped through WCS of filter", r, "N_obj:", objcat.nob(nfr)));

    // These are the determinants of the two CD matrices; zero means the matrix cannot be inverted.
    const float det = fwcspar.fcd1_1(r) * fwcspar.fcd2_2(r) - fwcspar.fcd1_2(r) * fwcspar.fcd2_1(r);
    const float detn = wcspar.cd1_1(nfr) * wcspar.cd2_2(nfr) - wcspar.cd1_2(nfr) * wcspar.cd2_1(nfr);
    if (det == 0.0f || detn == 0.0f) {
        // Without both descriptions every object would land on one point.
        outln("  *** no world coordinates for the reference or this chip: list not moved ***");
        return;
    }
    const int n = objcat.nob(nfr);
    for (int k = 1; k <= n; ++k) {
        double ra = 0.0, dec = 0.0;
        // The list holds integer pixels; they are passed as floats to astrom, which gives ra and
        // dec on frame 2's grid.
        astrom(kRefFrame, static_cast<float>(objcat.ijoi(k, nfr)), static_cast<float>(objcat.ijoj(k, nfr)), ra, dec);
        float x = 0.0f, y = 0.0f;
        // The ra is multiplied by 15 before the reverse mapping. A failed mapping ends the loop at
        // once: objects before k are already moved, the rest are not.
        if (!xypixpos(nfr, x, y, ra * 15.0, dec)) return;
        // Rounding is half away from zero, so 10.5 becomes 11 and -10.5 becomes -11.
        objcat.ijoi(k, nfr) = nint(x);
        objcat.ijoj(k, nfr) = nint(y);
    }
}

}  // namespace xov
