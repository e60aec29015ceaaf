// The transform commands ("ftra", "ftrs", "ftpa", "ftps", "tran") and the
// pipeline's fit of a reference filter's positions onto a chip, which reads
// the picture and the position file as the commands do.
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/console.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/textfmt.h"
#include "common/transfmetrix.h"
#include "objects/finder.h"
#include "objects/finder_cmd.h"
#include "objects/liststore.h"
#include "objects/posfile.h"
#include "objects/posfile_cmd.h"
#include "objects/quickfind.h"
#include "objects/transfit.h"
#include "picfile/fitsread.h"

namespace xov {

bool transfdri(int nfr1, int nfr2, const Pics& p, int ipart) {
    if (querynfr(nfr1, p.kf, 1) != kQnfrDone) return true;
    if (querynfr(nfr2, p.kf, 2) != kQnfrDone) return true;
    if (nfr1 > 2 || nfr2 > 2 || nfr1 > objcat.nposfil || nfr2 > objcat.nposfil) {
        outln("  **** position files for fr 1 and 2 only * abort");
        return true;
    }
    // The quick finder replaces both lists; a search that finds no
    // transform gives them back as the user had them.
    const SavedList kept1(nfr1), kept2(nfr2);
    if (ipart > 0) {
        for (int f : {nfr1, nfr2}) quickfind(f, user_find_setup(), p);
    }
    // The second frame's list is list 1: the transform carries positions
    // of the first frame onto the second.
    // Whatever an earlier search found belongs to other lists: only a
    // transform this search finds may be applied.
    transfmetrix.ixncompute = 0;
    search_transform(nfr2, nfr1, std::abs(ipart) == 2, p);
    if (ipart > 0 && transfmetrix.ixncompute == 0) {
        kept2.restore(nfr2);
        kept1.restore(nfr1);
        outln("  +++ no transform: lists" + fmt::I(nfr1, 2) + " and" + fmt::I(nfr2, 2) + " kept as they were +++");
    }
    return true;
}

bool tposdri(int nfr, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (refuse_list(nfr)) return true;
    if (transfmetrix.ixncompute != 1) {
        outln(" *** transform not done: coefficents have not been computed ***");
        return true;
    }
    outln(" transformation coeff. used xn1 xn2 nx3: " + fmt::F(static_cast<float>(transfmetrix.xn(1)), 6, 2) +
          fmt::F(static_cast<float>(transfmetrix.xn(2)), 6, 2) + fmt::F(static_cast<float>(transfmetrix.xn(3)), 8, 4));
    transfpos1(objcat.nob(nfr), list_i(nfr), list_j(nfr));
    return true;
}

bool pfshiftfit(int nfr, std::string_view posfname, std::string_view refilname, const FindSetup& s, const Pics& p, int minfit) {
    outln(" -- reading in reference filter image: " + std::string(refilname));
    int ir = 0;
    rdkfits(2, refilname, 0, p, ir, 0);
    outln("    -- doing quick fine on reference image");
    find_objects(2, kFindQuickFit, s, p);
    // The chip's statistics are the reference image's: frame nfr measures
    // its own sky.
    FindSetup own = s;
    own.chip_stats = false;
    find_objects(nfr, kFindQuickFit, own, p);
    outln(ff(" -- qk find on frame 1, N_obj: ", objcat.nob(nfr)));
    // Only a transform this search found is applied: without one the
    // reference filter's positions are taken as they stand.
    transfmetrix.ixncompute = 0;
    search_transform(nfr, 2, false, p);
    int js = 0;
    rpof(nfr, posfname, js, kRpofPos, p);
    if (transfmetrix.ixncompute != 1) return false;
    if (transfmetrix.nfit < minfit) {
        outln(ff("  +++ transform fitted to", transfmetrix.nfit, "objects: too few to trust, not applied +++"));
        return false;
    }
    outln("  -- applying transform to posf of frame 1 ");
    transfpos1(objcat.nob(nfr), list_i(nfr), list_j(nfr));
    return true;
}

}  // namespace xov
