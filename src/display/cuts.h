// Profiles through a frame and their plot: the band averages of "rowp" and
// "colp", the nod-and-shuffle difference of "nass", the cut between two
// pixels of "ptsp", and graphcut, the one profile plot with the cursor menu
// (the long-slit extraction uses it as well).
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/store.h"

namespace xov {

// Cut kinds: the plot title they choose.
enum : int { kCutRows = 0, kCutColumns = 1, kCutPoints = 2 };

// Takes the points without a value (NaN) out of the profile y and their
// abscissae out of x, the others closing up in their order.
void drop_nopoints(std::vector<float>& y, std::vector<float>& x);

// Puts the limits a, b in order and clips them to 1..n; false when the
// band has no pixel inside 1..n.
bool clipband(int& a, int& b, int n);

// The average of the band ka..kb (in order, inside the picture) of frame
// nfr: rows (ipar kCutRows) give a profile along I of nii points, columns
// (kCutColumns) one along J of njj points.  Both read the frame row by row.
void bandprof(const Pics& p, int nfr, int ka, int kb, int ipar, std::vector<float>& y);

// Plots the y values x(1..nn) against the abscissae p(1..nn) on device
// (kept: key "p" of the menu may change it) and runs the cursor menu; k1,
// k2 the numbers of the title, rmin1, rmax1 the smallest and largest value
// for the initial y range, ipar the kind.
void graphcut(std::string& device, int& ipinit, int k1, int k2, float rmin1, float rmax1, int nn, std::span<const float> x,
              std::span<const float> p, int ipar);

// "rowp" (ipar 0) and "colp" (ipar 1): ka, kb the band from the command
// line (0 0: asked), str1, str2 the device words, igraph 0 for no plot.
// Always handled.
bool cscut(int nfr, int ka, int kb, std::string_view str1, std::string_view str2, int ipar, int igraph, const Pics& p);

// "nass".  Always handled.
bool nodshuf(int nfr, const Pics& p);

// "ptsp": nfra the frame and the two points (I, J each).  Always handled.
bool p2ptcut(std::array<int, 5> nfra, const Pics& p);

}  // namespace xov
