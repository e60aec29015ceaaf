// The C2 against magnitude plot of the photometry drivers, and the search
// for the plotted object nearest the cursor.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace xov {

// The initial window of both C2 plots: magnitude across, C2 up.
inline constexpr float kC2MagLo = -16.0f, kC2MagHi = -4.0f, kC2Lo = -1.2f, kC2Hi = 0.5f;

// How a C2 plot runs from its device to the end of its cursor menu: the
// device, or a .pc2 file on it named from the title filoutt (at most base
// characters before ".pc2"; with announce " +++ pc2 output name " is
// printed) and the section number nsec; opened with openpg2 when wide,
// else openpg; drawn by draw; code 4 of the menu returns to the initial
// window when reset_original, else draws the current one again.  special
// runs the caller's own keys at code 7 of the menu and says whether the
// menu goes on (false: the plot ends, a screen window kept); without it
// code 7 ends the plot.
struct C2Session {
    std::string device;
    std::string_view filoutt;
    int nsec = 0;
    std::size_t base = 14;
    bool announce = true;
    bool wide = true;
    bool reset_original = false;
    std::function<void(std::string_view dev, float xmin, float xmax, float ymin, float ymax)> draw;
    std::function<bool(float& cx, float& cy)> special;
};
void c2_session(const C2Session& s);

// The class limits: 25 points along C2 = clsc(2) and along clsc(3), and a
// short line at clsc(1).
void c2_class_limits(std::span<const float> clsc);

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
