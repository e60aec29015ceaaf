#include "objects/recenter_cmd.h"

#include <string>

#include "common/console.h"
#include "common/inputs.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "objects/centroid_cmd.h"
#include "objects/posfile.h"

namespace xov {

namespace {

constexpr int kMaxShift = 3;

// The centroid diameter asked (a blank answer gives napcen; a diameter of
// 0 or less is asked again).  False at an end of input.
bool centroid_diameter(float& cdiam) {
    for (;;) {
        outln("  Enter aperture diameter for centroiding,");
        out("    default=photometry centroid diameter (NAPCEN=" + fmt::I(xovarm.napcen, 3) + "): ");
        float d = static_cast<float>(xovarm.napcen);
        const int st = read1r(d);
        if (st == kReadEof) return false;
        if (st == kReadDone && d > 0.0f) {
            cdiam = d;
            return true;
        }
        // An answer that did not read has had its message.
        if (st == kReadDone) outln(kInputError);
    }
}


// The largest accepted shift asked (blank: 1; above 3 or below 0 asked
// again).  False at an end of input.
bool shift_limit(int& ishmax) {
    for (;;) {
        outln("  Iterative re-centroiding: Enter maximum convergent shift acceptable,");
        out("   (default=1 pix, recommended for FWHM<3 pix): ");
        int v = 1;
        const int st = read1i(v);
        if (st == kReadEof) return false;
        if (st != kReadDone) continue;
        if (v < 0) {
            outln(kInputError);
            continue;
        }
        if (v > kMaxShift) {
            outln("   **** Maximum shift allowed  = 3 ***");
            continue;
        }
        ishmax = v;
        return true;
    }
}

}  // namespace

RecentreSetup user_recentre_setup() { return recentre_setup(xovarm); }

bool ccenter(int nfr, int ipar, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    const RecentreQuestions ask{centroid_diameter, shift_limit};
    if (!recentre_list(nfr, ipar, user_recentre_setup(), ask, p)) return true;
    if (ipar == 1) {
        outln();
        outln("  DONE!!  ");
        rbell(xovarm.ibell);
        ptype(nfr, "", "", 0, 0, kPtypeSave, p);
    }
    return true;
}

}  // namespace xov
