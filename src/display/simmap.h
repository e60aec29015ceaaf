// The preview map of a simulated field: the object list drawn on the
// screen plot device, symbol sizes by magnitude, with the plot cursor menu.
#pragma once

#include <span>
#include <string_view>

namespace xov {

// The drawing itself; the simulation reaches it through the hook of
// common/plothooks.h (xov::plotmap), which install_simmap sets.
namespace display {

// Asks for the magnitude cut-off, opens the screen device splot and draws
// the objects 1..nob (element k - 1 for object k) not fainter than the
// cut-off at (J, I) = (yy, xx) on a window from sizej (left) to 0 and from
// sizei (bottom) to 0: galaxies (class 1 or 2) as markers 20..27 by
// magnitude, stars (class above 2) as marker 12 sized by magnitude; then
// the magnitude scale, the labels and the title filtype.  The cursor menu
// redraws with the limits it sets.  The device stays open.  Returns 1.
int plotmap(int nob, std::span<const float> xx, std::span<const float> yy, std::span<const float> sm,
            std::span<const int> ic, float sizei, float sizej, int ipar, std::string_view filtype);

// The marker of a galaxy of magnitude m: 45 - m truncated, held to 20..27.
int galaxy_marker(float m);
// The character height of a star's marker: 22 - m truncated, at least 1.
float star_height(float m);

}  // namespace display

// Sets the simulation's preview hook to display::plotmap.
void install_simmap();

}  // namespace xov
