/*
 * Checks `pic` for a picture by a nonzero width and height in a frame, either to report an empty
 * frame or to find one a command may fill.
 */
#include "common/frameloaded.h"

#include "common/console.h"
#include "common/frames.h"
#include "common/store.h"
#include "common/textfmt.h"

namespace xov {

bool frame_loaded(int nfr) {
    if (nfr >= 1 && nfr <= kMaxFrames && pic.nii(nfr) > 0 && pic.njj(nfr) > 0) return true;
    outln("     ***** FRAME " + fmt::I(nfr, 1) + " NOT LOADED ******");
    return false;
}

int free_frame(int kf, int a, int b) {
    // Frames are tried from 1 upward while below both `kf` and `kMaxFrames`, so a `kf` of 1 or
    // less tries none and gives 0.
    for (int f = 1; f < kf && f <= kMaxFrames; ++f)
        if (f != a && f != b && (pic.nii(f) <= 0 || pic.njj(f) <= 0)) return f;
    return 0;
}

}  // namespace xov
