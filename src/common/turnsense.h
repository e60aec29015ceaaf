// Which way a positive angle turns a picture ("rot") and a position list
// (posf "rot"): both turn the same way, and their questions and help lines
// say so in these words.
#pragma once

namespace xov {

// A positive angle turns from +I towards +J: counter-clockwise on a display
// with pixel (1,1) at the lower left (ds9, and the plots with iorient 1).
inline constexpr const char* kTurnSense = "+ = counter-clockwise seen with (1,1) at lower left";

}  // namespace xov
