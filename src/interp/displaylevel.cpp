#include "interp/displaylevel.h"

#include "common/store.h"
#include "common/textfield.h"
#include "display/regionlists.h"
#include "display/viewerlists.h"

namespace xov {

namespace {

// "e" and "x" always work on list 1 and its hand-mark file, whatever frame
// was typed.
bool do_e(MainState&) { return makecoo(1, 1); }
bool do_x(MainState&) { return makecoo(1, 0); }
bool do_clea(MainState& m) { return makecoo(m.cmd.I(1), 2); }
bool do_coo(MainState& m) { return makereg(m.cmd.I(1), 1); }
bool do_dcoo(MainState& m) { return makereg(m.cmd.I(1), 0); }
bool do_scoo(MainState& m) { return saocoo(m.cmd.I(1), kSaoBoxes); }
bool do_scor(MainState& m) { return saocoo(m.cmd.I(1), kSaoBoxesRange); }
bool do_scon(MainState& m) { return saocoo(m.cmd.I(1), kSaoNumbers); }
bool do_spos(MainState& m) { return saoposf(m.cmd.I(1), pics(m.kf), 1); }

}  // namespace

const std::vector<DisplayRow>& display_table() {
    static const std::vector<DisplayRow> table = {
        {"ds", nullptr, "dsdriver"},   {"dsd", nullptr, "dsdriver"},  {"dsl", nullptr, "dsdriver"},
        {"dds", nullptr, "dsdriver"},  {"ddsl", nullptr, "dsdriver"}, {"sao", nullptr, "dsdriver"},
        {"saod", nullptr, "dsdriver"}, {"saol", nullptr, "dsdriver"}, {"dsut", nullptr, "dsutil"},
        {"e", do_e, "makecoo"},        {"x", do_x, "makecoo"},        {"rdap", nullptr, "readaper"},
        {"rdhf", nullptr, "readaper"}, {"cpap", nullptr, "compaper"}, {"cpat", nullptr, "compaper"},
        {"coo", do_coo, "makereg"},    {"scoo", do_scoo, "saocoo"},   {"scor", do_scor, "saocoo"},
        {"scon", do_scon, "saocoo"},   {"spos", do_spos, "saoposf"},  {"rdma", nullptr, "readaper"},
        {"dcoo", do_dcoo, "makereg"},  {"clea", do_clea, "makecoo"},  {"dssp", nullptr, "dispspec"},
        {"dssl", nullptr, "dispslit"}, {"dsob", nullptr, "dispobj"},  {"lcob", nullptr, "locaobj"},
        {"ppc2", nullptr, "pc2hdrfix"},
    };
    return table;
}

bool xovcomtv(MainState& m) {
    const std::string_view word = trimr(m.cmd.mnd);
    for (const DisplayRow& row : display_table()) {
        if (word != row.word) continue;
        return row.run != nullptr && row.run(m);
    }
    return false;
}

}  // namespace xov
