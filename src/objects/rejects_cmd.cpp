#include "objects/rejects_cmd.h"

#include <cmath>
#include <limits>
#include <string>

#include "common/console.h"
#include "common/frameloaded.h"
#include "common/inputs.h"
#include "common/settingranges.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "objects/rejects.h"

namespace xov {

namespace {

// The frame question, then the checks every pass makes of the list.
// False ends the command.
bool usable_list(int& nfr, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return false;
    return reject_list_usable(nfr);
}

}  // namespace

bool rchkpos(int nfr, const Pics& p) {
    if (!usable_list(nfr, p)) return true;
    return rchkpos(nfr, xovarm, p);
}

bool zapcosray(int nfr, const Pics& p) {
    if (!usable_list(nfr, p)) return true;
    return zapcosray(nfr, xovarm, p);
}

bool chalopos(int nfr, int nfm, const Pics& p) {
    if (!usable_list(nfr, p)) return true;
    // The map overwrites its frame: the frame offered is one that holds no
    // picture; when every frame holds one, none is offered and a blank
    // answer ends the command.
    const auto usable_map = [&](int f) { return f >= 1 && f != nfr && f < p.kf; };
    const int offer = usable_map(nfm) ? nfm : free_frame(p.kf, nfr);
    while (!usable_map(nfm)) {
        nfm = offer;
        out(offer > 0 ? "  Enter frame number for temporary contour map [" + fmt::I(offer, 2) + "]: "
                      : std::string("  Enter frame number for temporary contour map (no empty frame): "));
        const int st = read1i(nfm);
        if (st == kReadEof) return true;
        if (st == kReadDone && offer == 0 && nfm == 0) {
            outln("  *** a frame for the contour map is needed, nothing done ***");
            return true;
        }
    }
    if (std::fabs(xovarm.thresky) < 0.01f) {
        // The answer stays in thresky for later finds, and the halo test
        // needs a threshold above 0 (one of 0 rejects nothing, and a
        // thresky near 0 would ask again at the next find): offered is the
        // default of one sky sigma.
        constexpr SettingRange range{0.01, std::numeric_limits<double>::infinity(), false, true};
        float t = 1.0f;
        for (;;) {
            out("  Enter thresky [" + fmt::F(t, 6, 3) + "]: ");
            const int st = read1r(t);
            if (st == kReadEof) return true;
            if (st != kReadDone) continue;
            if (answer_in_range("thresky", range, t, false)) break;
            t = 1.0f;
        }
        xovarm.thresky = t;
    } else {
        outln("  thresky=" + fmt::F(xovarm.thresky, 7, 4) + " used....");
    }
    return chalopos(nfr, nfm, xovarm, p);
}

}  // namespace xov
