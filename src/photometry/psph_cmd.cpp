// "psph": the frame and list checks, the questions (file name, comment,
// diameter, re-centring), the interim picture in frame 2, and the user's
// settings for the measurement (psph.cpp).
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "common/apert.h"
#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "numeric/sinckernel.h"
#include "objects/recenter_cmd.h"
#include "photometry/crowdsteps.h"
#include "photometry/diamrange.h"
#include "photometry/psph.h"
#include "photometry/sinc_cmd.h"

namespace xov {

namespace {

constexpr int kNumberWidth = 4;  // the object number's columns in the .phm file
constexpr int kGivenName = 18;  // characters of a name given on the command line
constexpr int kNameLen = 11;    // characters of a name before its extension

std::string& last_name() {
    static std::string n = blanks(kGivenName);
    return n;
}

// The photometry of file name "n" is not written; otherwise the name with
// the section digit of a section's picture.
std::string file_with_section(const std::string& fnout, int nfr) {
    if (fnout == "n") return fnout;
    return fnout + (pic.nsct(nfr) > 0 ? "." + std::to_string(pic.nsct(nfr) % 10) : "");
}

}  // namespace

bool sapdri(std::array<int, 4> nfra, std::string_view strf, std::string_view tcomment, int ipart, const Pics& p, int first_diameter) {
    PhotParm parm = xovarm;
    int nfr = nfra[0];
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!list_number_ok(nfr)) return true;
    if (!frame_loaded(nfr)) return true;
    // Frame 2 receives the interim copies: its own list would be measured
    // on a picture that the copies overwrite.
    if (nfr == kInterimFrame) {
        outln(" *** psph measures the list of frame 1: frame 2 holds the interim sinc-shifted picture ***");
        return true;
    }
    // The I pass of each shift goes to the scratch frame, which must not be
    // the interim frame itself.
    if (p.kf <= kInterimFrame) {
        outln(" *** psph needs at least 3 frames: frame 2 holds the interim picture ***");
        return true;
    }
    if (!sincparm_ok(sinc_settings())) return true;
    pic.nfl(6, kInterimFrame) = 1;
    outln("  -- interim sinc-shifted picture to be stored in" + fmt::Iscreen(kInterimFrame, 2) + ", size" + fmt::Iscreen(2 * parm.isincf + 1, 4) + " x" +
          fmt::Iscreen(2 * parm.isincf + 1, 4));
    if (!list_ok(nfr, kNumberWidth)) return true;

    std::string fnout;
    std::string_view given = strf.substr(0, std::min<std::size_t>(strf.size(), kGivenName));
    for (;;) {
        const int st = readfn(last_name(), given, fnout, "phm", 'o', kNameLen);
        if (st == kFnEof) return true;
        if (st == kFnDone) break;
        given = {};
    }
    PsphJob job;
    job.nfr = nfr;
    job.mode = ipart;
    if (fnout != "n" && !ask_comment(tcomment, job.comment)) return true;
    job.phmfile = file_with_section(fnout, nfr);
    int arg = fnout == "n" ? nfra[2] : nfra[3];
    int ipsfextend = 0;
    if (!ask_diameter(arg, false, job.iapmax, ipsfextend, first_diameter)) return true;
    std::string a;
    if (askstr("  Do you want automatic iterative re-centroding [y=dflt/n]: ", 1, a) != 0) return true;
    if (a.empty() || a[0] != 'n') ccenter(nfr, 0, p);
    job.iap2 = sky_diameter(job.iapmax, 3, apert.maxap, parm.iapis);

    // The interim picture, and its backup block beyond it.
    PsphInterim& w = job.w;
    w.nii = w.njj = std::max(2 * parm.isincf + 1, job.iap2 + 2);
    w.ipsff = w.nii / 2 + 1;
    w.jpsff = w.njj / 2 + 1;
    w.irobj = job.iap2;
    if (2 * w.nii > p.nu || 2 * w.njj > p.nv) {
        outln(" *** interim picture" + fmt::Iscreen(w.nii, 5) + " x" + fmt::Iscreen(w.njj, 5) + " and its backup do not fit in frame" + fmt::Iscreen(kInterimFrame, 2) +
              ": photometry not done ***");
        return true;
    }
    frame_from(kInterimFrame, nfr);
    pic.nii(kInterimFrame) = w.nii;
    pic.njj(kInterimFrame) = w.njj;
    pic.nfl(6, kInterimFrame) = 1;

    // For good, as the photometry commands do.
    parm.nvpsf = std::min(parm.nvpsf, 4);
    xovarm.nvpsf = parm.nvpsf;
    psph_run(job, p, parm);
    return true;
}

}  // namespace xov
