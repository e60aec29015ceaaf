#include "pipeline/satpix.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "numeric/numlib.h"

namespace xov {

namespace {
inline constexpr int kSeed = 863;
inline constexpr float kAmplitude = 10.0f;
}  // namespace

bool fixsatpix(int& nfr, int& top, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    if (top <= 0) {
        const std::string prompt = "  Enter top pixel value that needs to be replaced [" + fmt::I(top, 6) + "]: ";
        if (!ask1i(prompt, top)) return true;
    }
    // A negative seed restarts the generator and drops a kept deviate.
    int idum = -kSeed;
    const int ni = pic.nii(nfr), nj = pic.njj(nfr);
    long long count = 0;
    for (int j = 1; j <= nj; ++j) {
        std::int32_t* row = p.row(j, nfr).data();
        for (int i = 0; i < ni; ++i) {
            if (row[i] < top) continue;
            const float g = std::clamp(gasdev(idum), -1.0f, 1.0f);
            const long long v = static_cast<long long>(row[i]) + nint(g * kAmplitude);
            row[i] = static_cast<std::int32_t>(std::clamp<long long>(v, INT_MIN, INT_MAX));
            ++count;
        }
    }
    outln(ff("  ... number of pixels perturbed by +/-10: ", count));
    pic.nfl(6, nfr) = 1;
    return true;
}

}  // namespace xov
