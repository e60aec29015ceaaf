// The C2 against magnitude plot of "ppc2" with its classification editing:
// objects picked on the plot with the cursor are inspected, shown as
// cut-outs in the viewer and given a new class or aperture.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "common/store.h"

namespace xov {

// One change of the edit list: the object, its new class and its new
// aperture number (-99 when the aperture is not changed).
struct C2Change {
    int obj = 0, cls = 0, ap = -99;
};

// What the plot hands back: the changes in the order made (at most 100),
// and the number of the object whose cut-out the key "d" showed last (0
// when none; its file is still there).
struct C2Edits {
    std::vector<C2Change> changes;
    int lastcut = 0;
};

inline constexpr int kMaxC2Changes = 100;

// Draws C2 (sumdel) against magnitude (tmag) with the signal-to-noise
// values err and classes icl of the objects of the list of frame nfr
// (element k - 1 for object k), the reference stars iref and the class
// limits clsc, on the default screen device (or a .pc2 file named from the
// title filoutt and the section number nsec), and runs its cursor menu
// with the editing mode of key "S".  edits starts empty.
void pc2plot(int nfr, std::span<const float> tmag, std::span<const float> sumdel, std::span<const float> err,
             std::span<const int> iref, std::span<const float> clsc, std::span<const int> icl, std::string_view filoutt,
             int nsec, C2Edits& edits, const Pics& p);

}  // namespace xov
