#include "display/viewerlists.h"

#include "common/console.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/textfmt.h"

namespace xov {

namespace {

// The frame question for a list: true when nfr names one; false after end
// of input, or with the refusal of the one number past the lists that the
// question lets through.
bool viewer_list(int& nfr) {
    const int past = objcat.nposfil + 1;
    if (querynfr(nfr, past, 0) != kQnfrDone) return false;
    if (nfr > objcat.nposfil) {
        outln("  +++ no position file on frame # >=" + fmt::I(past, 2));
        return false;
    }
    return true;
}

void not_available() { outln(" +++ viewer exchange not available yet +++"); }

}  // namespace

bool makecoo(int nfr, int /*ipar*/) {
    if (viewer_list(nfr)) not_available();
    return true;
}

bool saocoo(int nfr, int /*ipart*/) {
    if (viewer_list(nfr)) not_available();
    return true;
}

bool saoposf(int nfr, const Pics& /*p*/, int /*ipar*/) {
    if (viewer_list(nfr)) not_available();
    return true;
}

}  // namespace xov
