// Plots that lower subsystems ask for and the display subsystem draws:
// each is a function pointer set when the display subsystem is there.
// Until then the photometry calls draw nothing, ask nothing and change
// nothing.
#pragma once

#include <span>
#include <string_view>

namespace xov {

// The C2 against magnitude plot of the photometry drivers: tmag, sumdel
// (C2) and err of nob objects, the reference stars iref (nref of them),
// the class limits clsc (3 values), the classes icl; filoutt the title and
// the base of the plot-file name, dev the plot device (blank: the default
// screen device), nsec the frame's section number.
using Pgltc2Hook = void (*)(std::span<const float> tmag, std::span<const float> sumdel, std::span<const float> err, int nob,
                            std::span<const int> iref, int nref, std::span<const float> clsc, std::span<const int> icl,
                            std::string_view filoutt, std::string_view dev, int nsec);
extern Pgltc2Hook pgltc2_hook;

// Calls the hook when set.
inline void pgltc2(std::span<const float> tmag, std::span<const float> sumdel, std::span<const float> err, int nob, std::span<const int> iref,
                   int nref, std::span<const float> clsc, std::span<const int> icl, std::string_view filoutt, std::string_view dev, int nsec) {
    if (pgltc2_hook != nullptr) pgltc2_hook(tmag, sumdel, err, nob, iref, nref, clsc, icl, filoutt, dev, nsec);
}

}  // namespace xov
