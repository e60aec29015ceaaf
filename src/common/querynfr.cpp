// The frame-number question shared by the command handlers.
#include "common/console.h"
#include "common/inputs.h"

namespace xov {

namespace {

const char* frame_question(int numf) {
    switch (numf) {
        case 1: return "  ....Enter FIRST frame number...: ";
        case 2: return "  ....Enter SECOND frame number...: ";
        case 3: return "  ....Enter THIRD frame number...: ";
        case 4: return "  Enter frame number for storing result...: ";
        case 6: return "  ...Enter mask frame number: ";
        case -1: return "  ...Enter frame number again..: ";
        default: return "  ....Enter frame number...: ";
    }
}

}  // namespace

// A number given by the caller is checked without a question.  After a
// refusal (too large, or "n" to the scratch question) the question comes
// again with the refused number as its default, as for any other answer.
int querynfr(int& nfr, int kf, int numf) {
    bool ask = nfr <= 0;
    for (;;) {
        if (ask) {
            out(frame_question(numf));
            const int st = read1i(nfr);
            if (st == kReadEof) return kQnfrEof;
            if (st == kReadError) continue;
            if (nfr <= 0) continue;
        }
        ask = true;
        if (nfr == kf && numf != -1) {
            int st;
            std::string yn = " ";
            do {
                out("  ++++ Do you really want to operate on SCRATCH frame? y/n ");
                st = readstr(1, yn);
                if (st == kReadEof) return kQnfrEof;
            } while (st == kReadError);
            if (yn[0] == 'n') continue;
            return kQnfrDone;
        }
        if (nfr > kf) {
            outln("   **** FRAME NUMBER MUST <= " + std::to_string(kf) + " *******");
            continue;
        }
        return kQnfrDone;
    }
}

}  // namespace xov
