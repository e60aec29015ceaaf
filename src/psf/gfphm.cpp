// The photometry-file reader of the galaxy fits.
#include "psf/gfphm.h"

#include <algorithm>

#include "common/console.h"
#include "common/objcat.h"
#include "common/textfmt.h"
#include "objects/phmhead_cmd.h"
#include "photometry/morphology.h"

namespace xov {

// Every output is reset first, so a header that does not read leaves no objects and no reference
// stars.
void readrad3(std::istream& in, PhmLoaded& objs, std::vector<int>& iref, int& nref, int nmax) {
    objs = PhmLoaded{};
    iref.clear();
    nref = 0;
    PhmHead h;
    // On a header failure, the message reports object 0 and the reset outputs stay as they are.
    if (!read_phm_head(in, h, " ++ ideld=0, ideld from xovarm.dat used ++ ")) {
        outln(ff(" ** .phm file read error, reading aborted at obj", 0));
        return;
    }
    objs.comment = h.comment;
    outln(phm_aper_line(h));
    // The reference line's leading numbers above 0 and those of the "Ref"
    // lines; the list keeps the first 200.
    iref.assign(h.refs.begin(), h.refs.begin() + std::min<std::ptrdiff_t>(std::ssize(h.refs), kMaxGfRefs));
    // nref is the number kept, at most kMaxGfRefs.
    nref = static_cast<int>(iref.size());
    outln(ff("  Total number of reference star read: ", nref));
    read_phm_objects(in, h, objs, nmax, true);
    // Reaching nmax is reported as a sign that some objects may be left unread.
    if (objs.nob >= nmax) outln(ff("  *** warning, number of objects exceed ", nmax, " not all objects read **"));
    outln(ff("  ... total number of objs read: ", objs.nob));
}

int mordaper2(int nfr, PhmLoaded& objs, int nmax, std::vector<int>& nmrefst, int& nref, std::string& comstr,
              std::string& filroot) {
    // The object limit is also capped at kNobStore. comstr changes only when load_phm returns 0,
    // so an end of input keeps the caller's comment.
    const int st = load_phm(nfr, objs, filroot, [&](std::istream& in) {
        readrad3(in, objs, nmrefst, nref, std::min(nmax, kNobStore));
    });
    if (st == 0) comstr = objs.comment;
    return st;
}

}  // namespace xov
