// Plots that lower subsystems ask for and the display subsystem draws:
// each is a function pointer set when the display subsystem is there.
// Until then the photometry and simulation calls draw nothing, ask
// nothing and change nothing.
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

// The preview map of a simulated field: nob objects at (xx, yy) with
// magnitudes sm and classes ic on a picture of sizei x sizej pixels; ipar 1
// (the simulation's map), filtype the title.  Returns 1.
using PlotmapHook = int (*)(int nob, std::span<const float> xx, std::span<const float> yy, std::span<const float> sm,
                            std::span<const int> ic, float sizei, float sizej, int ipar, std::string_view filtype);
extern PlotmapHook plotmap_hook;

// Calls the hook when set; 1 either way.
inline int plotmap(int nob, std::span<const float> xx, std::span<const float> yy, std::span<const float> sm,
                   std::span<const int> ic, float sizei, float sizej, int ipar, std::string_view filtype) {
    if (plotmap_hook != nullptr) return plotmap_hook(nob, xx, yy, sm, ic, sizei, sizej, ipar, filtype);
    return 1;
}

}  // namespace xov
