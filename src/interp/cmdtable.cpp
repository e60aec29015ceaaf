#include "interp/cmdtable.h"

#include "common/textfield.h"
#include "interp/macro.h"
#include "pipeline/settqspipe.h"
#include "psf/setgalfit.h"

namespace xov {

namespace {

bool do_end(MainState& m, int) { return endmacro(m); }
bool do_macro(MainState& m, int mode) { return gomacro(m, m.cmd.T(1).substr(0, 20), mode); }
bool do_hist(MainState& m, int) { return tycomm(m.hist); }
bool do_pset(MainState& m, int) { return settqspipe(m.cmd.T(1), m.cmd.T(2), m.cmd.I(2), m.cmd.R(2), 1); }
bool do_gset(MainState& m, int) { return setgalfit(m.cmd.T(1), m.cmd.T(2), m.cmd.I(2), m.cmd.R(2), 1); }

}  // namespace

const std::vector<CmdRow>& cmdtable() {
    static const std::vector<CmdRow> table = {
        // Rows tested with the arguments as typed.
        {RowKind::words, {"pset"}, {}, do_pset},
        {RowKind::words, {"gset"}, {}, do_gset},
        {RowKind::words, {"end"}, {}, do_end},
        {RowKind::words, {"mac1", "mac2", "mac3", "macr"}, {1, 2, 3, 0}, do_macro},
        {RowKind::words, {"hist"}, {}, do_hist},
        // Rows after the guard see a first argument that is a user frame, or none.
        {RowKind::guard, {}, {}, nullptr},
    };
    return table;
}

void frameguard(MainState& m) {
    const int f = m.cmd.I(1);
    if (f <= 0 || f >= m.kf) m.cmd.clear_args();
}

bool dispatch(MainState& m, const std::vector<CmdRow>& table) {
    for (const CmdRow& row : table) {
        switch (row.kind) {
            case RowKind::guard:
                frameguard(m);
                break;
            case RowKind::level:
                if (row.run && row.run(m, 0)) return true;
                break;
            case RowKind::words:
                for (std::size_t k = 0; k < row.words.size(); ++k) {
                    if (trimr(m.cmd.mnd) != row.words[k]) continue;
                    const int mode = k < row.modes.size() ? row.modes[k] : 0;
                    if (row.run && row.run(m, mode)) return true;
                    break;
                }
                break;
        }
    }
    return false;
}

}  // namespace xov
