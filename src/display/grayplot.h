// Gray-scale pictures of a section of a frame ("pgim", with the objects of
// the frame's list "npgi", and the large sections of frame 1 on the
// hard-copy device "pgsh"): display limits in sky sigmas, optional labels
// and bar, hard copies named from a title, and on a screen a cursor loop
// for contrast, zoom, readouts and hard copies.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "common/store.h"
#include "display/plabels.h"
#include "display/plotsection.h"

namespace xov {

inline constexpr int kMaxGraySide = 670;    // "pgim", "npgi": I and J
inline constexpr int kMaxGrayLargeI = 1050;  // "pgsh"
inline constexpr int kMaxGrayLargeJ = 2100;

// The mapping of a section onto the plot.  tr in pixel terms:
//   orientation 0: pixel (I, J) at x = tr[0] + tr[2] (jend - J),
//                  y = tr[3] + tr[4] (iend - I);
//   orientation 1: pixel (I, J) at x = tr[0] + tr[1] (I - ibeg + 1),
//                  y = tr[3] + tr[5] (J - jbeg + 1).
struct GrayMap {
    PlotSection s;
    PlotTr tr{};
    int iorient = 0;

    float x_of(int i, int j) const;
    float y_of(int i, int j) const;
    // The pixel under a plot position (halves rounded away from zero).
    int i_of(float x, float y) const;
    int j_of(float x, float y) const;
    PlotWindow window() const;
    // The transform handed to the image call for the work array of
    // section_to_reals (element (k, l) is pixel (ibeg + k - 1, jbeg + l - 1)).
    std::array<float, 6> array_tr() const;
};

// The default mapping of an orientation (pixel (I, J) at x = J, y = I in
// orientation 0, tr = (jend, 0, -1, iend, -1, 0); at x = I, y = J in
// orientation 1, tr = (ibeg - 1, 1, 0, jbeg - 1, 0, 1)), or with user the
// origin tr1, tr4 and the horizontal and vertical scales.
GrayMap gray_mapping(const PlotSection& s, int iorient, bool user, float tr1, float tr4, float hscale, float vscale);

// The section of frame nfr as reals in the command's work array (a buffer
// of its own, sized to the section and kept for reuse).
std::span<const float> gray_section(const Pics& p, int nfr, const PlotSection& s);

// Draws the work array with the mapping: bg in the background shade,
// fg in the foreground shade, linear between.
void gray_image(std::span<const float> work, const GrayMap& m, float bg, float fg);

// The plot file name of a title on a device: the title's first word
// (beginning in its first 9 characters, ending before a blank, ".", "-" or
// "+" and at most at character 12) and ".gray" on "/ps", "/vps", "/imp" and
// "/vimp", else "pgplot.gray"; the word is cut so that the name keeps
// ".gray" within maxlen characters.
std::string gray_plotfile(std::string_view title, std::string_view dev, int maxlen);

// "pgim" (numpar 0) and "npgi" (numpar 1): nfr the frame, device the
// device word.  Always done.
bool pgshow(int nfr, std::string_view device, int numpar, const Pics& p);

// "pgsh": frame 1 on the hard-copy device plotdev.hplot.  Always done.
bool pgshow2(int numpar, const Pics& p);

}  // namespace xov
