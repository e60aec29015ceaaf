#include "common/console.h"
#include "common/textfield.h"
#include "interp/cmdtable.h"
#include "interp/command.h"
#include "interp/mainprog.h"

namespace xov {

void xovmain() {
    MainState m;
    startup(m);
    for (;;) {
        const int oc = command(m);
        if (oc == kCmdEof) exitseq(m, false);
        if (oc == kCmdInputError) {
            outln(" **** Invalid command ****");
            continue;
        }
        if (dispatch(m, cmdtable())) continue;
        const std::string_view word = trimr(m.cmd.mnd);
        if (word == "stop" || word == "quit") exitseq(m, false);
        if (word == "quco") exitseq(m, true);
        outln(" **** Invalid command ****");
    }
}

}  // namespace xov
