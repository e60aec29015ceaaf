// A plot page read as a person reads it: the numbers printed along the
// axes, taken from the page's text (ghostscript's txtwrite device), and the
// ink of the marks, taken from the page rendered at 72 dpi.  A mark is then
// judged by where the printed numbers put it, not by the drawing calls.
#pragma once

#include <string>
#include <vector>

namespace xovtest {

// An axis as its printed numbers place it: the page position (in points,
// x to the right, y downwards) of a value is at + per * value.
struct PrintedAxis {
    int numbers = 0;  // numbers printed along the axis
    double at = 0.0, per = 0.0;
    double place(double value) const { return at + per * value; }
    double value(double place) const { return (place - at) / per; }
};

// One blob of ink (connected dark pixels) inside the plot's frame: its
// ink-weighted centre in page points and its size in pixels.
struct InkBlob {
    double x = 0.0, y = 0.0;
    int pixels = 0;
};

struct PageReading {
    std::string error;       // why the page could not be read; empty when read
    PrintedAxis across, up;  // the numbers under the frame and beside it
    int frame_pixels = 0;    // ink of the frame and its ticks: grows with the line width
    std::vector<InkBlob> blobs;
    // The plot position (in the axes' numbers) of a blob.
    double across_of(const InkBlob& b) const { return across.value(b.x); }
    double up_of(const InkBlob& b) const { return up.value(b.y); }
};

// Reads the first page of a PostScript file.  A pixel is ink when its grey
// level (0 black, 255 white) is below ink_below.
PageReading read_page(const std::string& ps_file, int ink_below = 128);

// Where the blob nearest to the plot position (h, v) stands, in the
// numbers of the axes; found is false when the page holds no blob.
struct MarkReading {
    bool found = false;
    double h = 0.0, v = 0.0;
};
MarkReading mark_near(const PageReading& page, double h, double v);

}  // namespace xovtest
