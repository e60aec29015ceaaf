/*
 * Binds each display-level command word to a handler that passes its arguments on to a display
 * routine. xovcomtv trims the command word, finds its row in the table built by display_table and
 * runs that row's handler, whose result becomes the caller's "done". Most handlers pass the first
 * argument (nfr[1]) as a frame or list number, and those that read pictures also get command_pics
 * for the current frame m.kf. Template parameters let one handler serve several words that differ
 * only in a mode value.
 */
#include "interp/commandpics.h"
#include "interp/displaylevel.h"

#include "common/store.h"
#include "common/textfield.h"
#include "display/compaper.h"
#include "display/cutouts.h"
#include "display/hdrfix.h"
#include "display/phmoverlay.h"
#include "display/regionlists.h"
#include "display/slitregions.h"
#include "display/viewerlaunch.h"
#include "display/viewerlists.h"
#include "interp/dsutlevel.h"

namespace xov {

namespace {

// "e" and "x" always work on list 1 and its hand-mark file, whatever frame
// was typed.
bool do_e(MainState&) { return makecoo(1, 1); }
bool do_x(MainState&) { return makecoo(1, 0); }
// Unlike "e" and "x", "clea" uses the list number typed as the first argument, with mode 2.
bool do_clea(MainState& m) { return makecoo(m.cmd.I(1), 2); }
bool do_coo(MainState& m) { return makereg(m.cmd.I(1), 1); }
bool do_dcoo(MainState& m) { return makereg(m.cmd.I(1), 0); }
// The three saocoo words differ only in the mark style constant passed.
bool do_scoo(MainState& m) { return saocoo(m.cmd.I(1), kSaoBoxes); }
bool do_scor(MainState& m) { return saocoo(m.cmd.I(1), kSaoBoxesRange); }
bool do_scon(MainState& m) { return saocoo(m.cmd.I(1), kSaoNumbers); }
bool do_spos(MainState& m) { return saoposf(m.cmd.I(1), command_pics(m.kf), 1); }
bool do_dsut(MainState& m) { return dsutil(m.cmd.I(1), command_pics(m.kf)); }
bool do_dssp(MainState& m) { return dispspec(m.cmd.I(1), command_pics(m.kf)); }
bool do_dssl(MainState& m) { return dispslit(m.cmd.I(1), command_pics(m.kf)); }
// The last object cut-out lives in the command loop between commands.
bool do_dsob(MainState& m) { return dispobj(m.cmd.I(1), m.cmd.I(2), m.iisp, command_pics(m.kf)); }
bool do_lcob(MainState& m) { return locaobj(m.cmd.I(1), m.cmd.I(2), m.kf); }
// The part value is 1 for "rdap", -1 for "rdhf" and 0 for "rdma"; the second argument goes on as
// typed text.
template <int Part>
bool do_rdap(MainState& m) { return readaper(m.cmd.I(1), m.cmd.T(2), Part); }
template <int Mode>
bool do_cpap(MainState& m) { return compaper(m.cmd.I(1), Mode); }
bool do_ppc2(MainState& m) { return pc2hdrfix(m.cmd.I(1), m.cmd.T(2), command_pics(m.kf)); }

// The showing words: show mode, scale (1 logarithmic) and viewer family;
// the frame, the two limits and the text of the first argument as typed.
template <int Show, int Log, int Viewer>
bool do_show(MainState& m) {
    // The span covers arguments 1 to 5, nfr[1] through nfr[5]; entry 0 of nfr is not passed.
    const std::span<const int, 5> nfra(m.cmd.nfr.data() + 1, 5);
    return dsdriver(nfra, m.cmd.T(1), Show, Log, Viewer, command_pics(m.kf));
}

}  // namespace

const std::vector<DisplayRow>& display_table() {
    // Built once, on the first call, and shared by every later lookup.
    static const std::vector<DisplayRow> table = {
        {"ds", do_show<kShowFrame, 0, kViewerDs>, "dsdriver"},
        {"dsd", do_show<kShowCopy, 0, kViewerDs>, "dsdriver"},
        {"dsl", do_show<kShowFrame, 1, kViewerDs>, "dsdriver"},
        {"dds", do_show<kShowDisk, 0, kViewerDs>, "dsdriver"},
        {"ddsl", do_show<kShowDisk, 1, kViewerDs>, "dsdriver"},
        {"sao", do_show<kShowFrame, 0, kViewerSao>, "dsdriver"},
        {"saod", do_show<kShowCopy, 0, kViewerSao>, "dsdriver"},
        {"saol", do_show<kShowFrame, 1, kViewerSao>, "dsdriver"},
        {"dsut", do_dsut, "dsutil"},
        {"e", do_e, "makecoo"},        {"x", do_x, "makecoo"},        {"rdap", do_rdap<1>, "readaper"},
        {"rdhf", do_rdap<-1>, "readaper"}, {"cpap", do_cpap<0>, "compaper"}, {"cpat", do_cpap<1>, "compaper"},
        {"coo", do_coo, "makereg"},    {"scoo", do_scoo, "saocoo"},   {"scor", do_scor, "saocoo"},
        {"scon", do_scon, "saocoo"},   {"spos", do_spos, "saoposf"},  {"rdma", do_rdap<0>, "readaper"},
        {"dcoo", do_dcoo, "makereg"},  {"clea", do_clea, "makecoo"},  {"dssp", do_dssp, "dispspec"},
        {"dssl", do_dssl, "dispslit"}, {"dsob", do_dsob, "dispobj"},  {"lcob", do_lcob, "locaobj"},
        {"ppc2", do_ppc2, "pc2hdrfix"},
    };
    return table;
}

bool xovcomtv(MainState& m) {
    const std::string_view word = trimr(m.cmd.mnd);
    for (const DisplayRow& row : display_table()) {
        if (word != row.word) continue;
        // The first row whose word matches decides: a row with no handler, or a handler that
        // returns false, leaves the word not done.
        return row.run != nullptr && row.run(m);
    }
    return false;
}

}  // namespace xov
