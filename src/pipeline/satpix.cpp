#include "pipeline/satpix.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "numeric/numlib.h"
#include "numeric/satlevel_cmd.h"

namespace xov {

namespace {
inline constexpr int kSeed = 863;
inline constexpr float kAmplitude = 10.0f;

// Asks for the top value.  Offered is the frame's saturation, so that Enter
// perturbs saturated pixels only; with none known nothing is offered and a
// blank answer ends the command with one line.  False when the command is
// to end.
bool ask_top(int nfr, int& top) {
    const std::int32_t sat = saturation_level(nfr);
    if (sat > 0) {
        top = sat;
        return ask1i("  Enter top pixel value that needs to be replaced [" + fmt::Ifull(sat, 6) + "]: ", top);
    }
    for (;;) {
        out("  Enter top pixel value that needs to be replaced: ");
        // The lowest integer stays where the answer is blank.
        int answer = INT_MIN;
        const int st = read1i(answer);
        if (st == kReadEof) return false;
        if (st != kReadDone) continue;
        if (answer == INT_MIN) {
            outln("  *** a top value is needed, nothing done ***");
            return false;
        }
        top = answer;
        return true;
    }
}

}  // namespace

bool fixsatpix(int& nfr, int& top, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    if (top <= 0 && !ask_top(nfr, top)) return true;
    // A negative seed restarts the generator and drops a kept deviate.
    int idum = -kSeed;
    const int ni = pic.nii(nfr), nj = pic.njj(nfr);
    long long count = 0;
    for (int j = 1; j <= nj; ++j) {
        std::int32_t* row = p.row(j, nfr).data();
        for (int i = 0; i < ni; ++i) {
            // A blank pixel is not saturated: it has no value.
            if (row[i] < top || is_blank(row[i])) continue;
            const float g = std::clamp(gasdev(idum), -1.0f, 1.0f);
            const long long v = static_cast<long long>(row[i]) + nint(g * kAmplitude);
            row[i] = static_cast<std::int32_t>(std::clamp<long long>(v, kLowestInt, INT_MAX));
            ++count;
        }
    }
    outln(ff("  ... number of pixels perturbed by +/-10: ", count));
    pic.nfl(6, nfr) = 1;
    return true;
}

}  // namespace xov
