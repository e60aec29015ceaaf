// The frame-number question shared by the command handlers.
#include <limits>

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

// A number given by the caller is checked without a question.  The
// question offers no frame: a blank answer ends the command with one line
// (asking again would take the script's next line for the frame).  After
// a refusal (too large, or "n" to the scratch question) the question comes
// again.
int querynfr(int& nfr, int kf, int numf) {
    constexpr int kNone = std::numeric_limits<int>::min();
    bool ask = nfr <= 0;
    for (;;) {
        if (ask) {
            out(frame_question(numf));
            int typed = kNone;
            const int st = read1i(typed);
            if (st == kReadEof) return kQnfrEof;
            if (st == kReadError) continue;
            if (typed == kNone) {
                no_usable_answer();
                return kQnfrEof;
            }
            nfr = typed;
            if (nfr <= 0) {
                answer_refused();
                continue;
            }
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
            answer_refused();
            continue;
        }
        return kQnfrDone;
    }
}

}  // namespace xov
