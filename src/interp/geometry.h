// The frame geometry and the statistics boxes: "msiz", "size", "box",
// "boxa", "boxc", "boxe".
#pragma once

#include <string_view>

namespace xov {

// Prints the frame geometry; mode 1 returns then (start-up), mode 0 ("msiz")
// asks for a new frame size and may change nu, nv and kf.  Always done.
bool maxsize(int& nu, int& nv, int& kf, int nbuff, int ipar);

// Shows and sets the picture size of frame nfr ("size").  Always done.
bool size(int nfr, int nu, int nv, int kf);

// Selects the current box (mode 0, "box") or defines box n (1 "boxa" start
// and extent, 2 "boxc" centre and size, 3 "boxe" corners; the numbers come
// from a..d when str is not blank).  A negative mode prints no report.
// Always done.
bool makebox(int n, int a, int b, int c, int d, std::string_view str, int ipars);

}  // namespace xov
