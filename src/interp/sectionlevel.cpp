#include "interp/commandpics.h"
#include "interp/sectionlevel.h"

#include "common/store.h"
#include "common/textfield.h"
#include "common/inputs.h"
#include "interp/mkbatch.h"
#include "picfile/sections.h"

namespace xov {

bool mosaicom(MainState& m) {
    const std::string_view word = trimr(m.cmd.mnd);
    const Command& c = m.cmd;
    if (word == "rd8k") return r8kfits(c.I(1), c.I(2), c.T(2), c.T(3), 0, command_pics(m.kf));
    // "setm" and "scpo" work on a frame's whole image and list: the frame
    // is asked for when the command does not give it.
    if (word == "setm") {
        int nfr = c.I(1);
        if (querynfr(nfr, m.kf, 0) != kQnfrDone) return true;
        return subimage(nfr, 1);
    }
    if (word == "scpo") {
        int nfr = c.I(1);
        if (querynfr(nfr, m.kf, 0) != kQnfrDone) return true;
        return secpos(nfr);
    }
    if (word == "sect") return setnsct(c.I(1), c.I(2), m.kf);
    if (word == "mkba") return mkbatch();
    return false;
}

}  // namespace xov
