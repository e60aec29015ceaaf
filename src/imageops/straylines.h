// Lines (rows or columns) whose level is not the level of the lines about
// it: an unrepaired hot, dead or weak column, a column a bleed trail fills.
// The row and column flattenings leave them out of their running means, so
// that one bad line does not move the fourteen lines about it.
#pragma once

#include <vector>

namespace xov {

// Lines within this many of a line, on each side, predict its level.
inline constexpr int kStraySide = 7;
// A side predicts only from this many lines with a level, at least.
inline constexpr int kStraySideFewest = 5;
// The lines whose departures give the scatter a departure is judged by.
inline constexpr int kStrayReach = 25;
// A line strays when it departs from every side's prediction by more than
// this many times the scatter of such departures.
inline constexpr float kStraySigmas = 5.0f;

// Lines 1..n (levels[k], use[k]; index 0 unused) that take part (use[k]
// non-zero) and stray are taken out (use[k] = 0).  Each side of line k
// (the nearest kStraySide lines in use within kStrayReach of it) predicts
// its level by a straight line through their levels (the repeated median
// of the pairs' slopes, then the median intercept), so that a slope or a
// curve of the levels predicts well and a bad line among them does not
// move the prediction.  A line strays when it departs from the prediction
// of each side it has by more than kStraySigmas times the scatter of that
// side's departures (1.4826 times their median absolute value over the
// lines in use within kStrayReach), and never less than `floor` (the noise
// of a line's level).  A step of the levels (two halves of a chip) is
// predicted by the side it belongs to: the lines beside it stay in.
void drop_stray_lines(const std::vector<float>& levels, std::vector<char>& use, float floor);

}  // namespace xov
