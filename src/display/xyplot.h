// X/Y plots: plotxy, the general plot of two value lists with the cursor
// menu, and "pltf", which reads the lists from fixed-column text files.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace xov {

inline constexpr int kMaxXyPoints = 5000;

// Plots xp(1..np) against yp(1..np) on device (key "p" of the menu may
// change it) with the labels lab (x axis, y axis, title); ipar 1 points
// (marker 3), 0 a line.  Returns when the user leaves the menu; false when
// the plot library could not be loaded (its line printed), nothing drawn.
bool plotxy(int np, std::span<const float> xp, std::span<const float> yp, std::string& device,
            const std::array<std::string, 3>& lab, int& ipinit, int ipar);

// One column of a fixed-column text file: the data lines from line first
// on, every inc-th, field col (fields found on the first data line), taken
// only where the toggle field tcol (0: none) holds tval.
struct XyColumn {
    std::string name;
    int first = 0, inc = 0, col = 0;
    int tcol = 0, tval = 0;
};

// Reads the column into v (at most kMaxXyPoints values); prints the line
// of field positions.  False, with the message, when the first data line
// has fewer fields than the column (or the file cannot be read).
bool readxycol(const XyColumn& c, std::vector<float>& v);

// The abscissa and ordinate of option opt (its absolute value; anything
// outside 2..8 is 1) from the lists x and y (np points), with the axis
// labels.
void xycombine(int opt, std::span<const float> x, std::span<const float> y, int np, std::vector<float>& xa,
               std::vector<float>& ya, std::string& xlab, std::string& ylab);

// "pltf" (ipar 1).  Always handled.
bool plotfile(int ipar);

}  // namespace xov
