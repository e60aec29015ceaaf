// Text labels and the direction or scale bar of the contour and gray-scale
// plots: typed at the terminal or read from a label file.
//
// Label file: a first line with the line thickness (integer) and the
// character size; then per label a line with the position (horizontal,
// vertical), the angle in degrees and the justification (0.0 left to 1.0
// right), followed by a line whose first 30 characters are the text.  The
// list ends at the text "end" (not drawn), at the end of the file or after
// 100 labels.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace xov {

inline constexpr int kMaxLabels = 100;

// The plot transform of the section plots: pixel (I, J) is drawn at
// x = tr[0] + tr[2] (jend - J), y = tr[3] + tr[4] (iend - I); tr[1] and
// tr[5] are 0.
using PlotTr = std::array<float, 6>;

struct PlotLabel {
    float horiz = 0.0f, vert = 0.0f;  // position as entered
    float angle = 0.0f, fjust = 0.0f;
    std::string text;                 // at most 30 characters
};

// Reading a label file: the outcome, and for an error the number of labels
// read before it.
enum class LabelRead { ok, missing, error };
LabelRead read_labelfile(const std::string& path, int& thick, float& size, std::vector<PlotLabel>& labels);

// A label file as the gray-scale plots read it: at most maxlabels labels;
// with scaled, a third value on the first line is the coordinate scale
// shscale (1.0 when absent or at most 0.001 in size), by which both
// position values of every label are multiplied.  header_bad tells that
// the error was on the first line.
inline constexpr int kMaxGrayLabels = 300;
struct LabelFile {
    int thick = 1;
    float size = 1.0f;
    float shscale = 1.0f;
    std::vector<PlotLabel> labels;
    bool header_bad = false;
};
LabelRead read_labelfile(const std::string& path, int maxlabels, bool scaled, LabelFile& lf);

// Asks for the label file (or "t" to type the labels), draws the plot frame
// with pgenv(xmin, xmax, ymin, ymax, ia, ib) and the labels, and with
// ilabel 2 or more the bar of drawscale.  Returns 1 when input ended (the
// caller abandons the plot), else 0.
int plabels(float xmin, float xmax, float ymin, float ymax, int ia, int ib, const PlotTr& tr, int iend, int jend,
            int itrans, int ilabel);

// The labels of a gray-scale plot (no frame drawn), from a label file of
// up to 300 labels with a coordinate scale, or typed.  With itrans not 0 a
// label at (u, v) is drawn at x = tr[0] + tr[1] (u - ibeg) + tr[2] (v -
// jbeg), y = tr[3] + tr[4] (u - ibeg) + tr[5] (v - jbeg), else at (u, v).
// With ilabel 2 or more the bar of drawscale.  xmin .. ib are the plot's
// window and box codes, passed for the caller's frame and not used here.
// Returns 1 when input ended, else 0.
int plabelsb(float xmin, float xmax, float ymin, float ymax, int ia, int ib, const PlotTr& tr, int ibeg, int jbeg,
             int iend, int jend, int itrans, int ilabel);

// The direction bar (ilabel 2: arms "N" and "E") or a scale bar (3: its
// length in kiloparsecs at a redshift; other values: typed).  Returns 1
// when input ended, else 0.
int drawscale(int itrans, int iend, int jend, const PlotTr& tr, int ilabel);

// The length in arc seconds of a bar of size kpc at redshift z for the
// Hubble constant h0 and deceleration parameter q0.
float kpc_bar_length(float size, float h0, float q0, float z);

}  // namespace xov
