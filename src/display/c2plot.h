// The C2 against magnitude plot of the photometry drivers, and the search
// for the plotted object nearest the cursor.
#pragma once

#include <span>
#include <string_view>

namespace xov {

// The drawing itself; lower subsystems reach it through the hook of
// common/plothooks.h (xov::pgltc2), which install_c2plot sets.
namespace display {

// Draws C2 (sumdel) against the instrumental magnitude (tmag) of objects
// 1..nob (element k - 1 for object k) with their signal-to-noise values
// err and classes icl, the reference stars iref (object numbers, nref of
// them) and the class limits clsc (3 values), on the device dev (blank:
// the screen device splot).  On a screen device the plot ends in the
// cursor menu; any other device writes a .pc2 file named from the title
// filoutt and the section number nsec.
void pgltc2(std::span<const float> tmag, std::span<const float> sumdel, std::span<const float> err, int nob,
            std::span<const int> iref, int nref, std::span<const float> clsc, std::span<const int> icl,
            std::string_view filoutt, std::string_view dev, int nsec);

}  // namespace display

// The first object k (lowest number, 1-based) with |cx - xx(k)| <= delx
// and |cy - yy(k)| <= dely; 0 when none lies in that box.
int fobjnum(float cx, float cy, std::span<const float> xx, std::span<const float> yy, float delx, float dely);

// Sets the photometry drivers' plot hook to pgltc2.
void install_c2plot();

}  // namespace xov
