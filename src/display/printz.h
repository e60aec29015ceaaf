// Pixel tables on the terminal: "tty" and the key "t" of the cursor menus
// print the values of a small block of a frame, one line per I and one
// column per J (J falling to the right, as on the plots), and then let the
// user move the block with short movement words.
#pragma once

#include <array>
#include <string_view>

#include "common/store.h"

namespace xov {

// nfra: frame, I centre, J centre, I size, J size (0: asked).  scom "*"
// reuses the block of the previous table.  ipar 1 for "tty"; 0 for the
// cursor menus, which also copy every table line to the print file.
// Always done.
bool printz(const std::array<int, 5>& nfra, std::string_view scom, int ipar, const Pics& p);

// Asks for the centre when ix0 or iy0 is 0 and for the size when idx or
// idy is 0, offering the values last entered here.  Returns 1 at an end of
// input, 2 when done.
enum : int { kPinpEof = 1, kPinpDone = 2 };
int pinp(int& ix0, int& iy0, int& idx, int& idy);

// Writes ils empty lines on the terminal and adds 1 to ils: each new output
// of a cursor key begins one line lower on a screen shared with the plot.
void lskip(int& ils);

}  // namespace xov
