#include "common/console.h"
#include "common/devices.h"
#include "common/hugeheap.h"
#include "common/textfield.h"
#include "display/pgdevice.h"
#include "interp/cmdtable.h"
#include "interp/command.h"
#include "interp/mainprog.h"

namespace xov {

void xovmain() {
    heap_on_huge_pages();
    MainState m;
    startup(m);
    for (;;) {
        const int oc = command(m);
        if (oc == kCmdEof) exitseq(m, false);
        if (oc == kCmdInputError) {
            outln(" **** Invalid command ****");
            continue;
        }
        if (dispatch(m, cmdtable())) {
            // A hard copy the command left open (it was abandoned at an
            // end of input) is closed, so that its file is whole.
            close_hardcopy(plotdev.ipinit);
            continue;
        }
        const std::string_view word = trimr(m.cmd.mnd);
        if (word == "stop" || word == "quit") exitseq(m, false);
        if (word == "quco") exitseq(m, true);
        outln(" **** Invalid command ****");
    }
}

}  // namespace xov
