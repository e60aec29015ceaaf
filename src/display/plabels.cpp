#include "display/plabels.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

#include "common/console.h"
#include "common/inputs.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"
#include "display/pgdevice.h"
#include "numeric/cosmology.h"

namespace xov {

namespace {

constexpr std::size_t kLabelText = 30;
constexpr float kDegree = 57.2958f;
constexpr float kLight = 2.997925e8f;  // m/s, in single precision
constexpr float kArcsec = 206265.0f;

// Values last entered at the prompts, offered as defaults.
struct LabelDefaults {
    float thick = 0.0f, size = 0.0f;
    float horiz = 0.0f, vert = 0.0f, angle = 0.0f, fjust = 0.0f;
};
LabelDefaults typed;

struct BarDefaults {
    float angle = 0.0f;
    float h0 = 0.0f, q0 = 0.0f, z = 0.0f, kpc = 0.0f;
    float size = 0.0f;
    float horiz = 0.0f, vert = 0.0f;
};
BarDefaults bar;

// The first n values of a list-directed line as reals; false when there
// are fewer or one does not read.
bool line_reals(const std::string& line, std::span<float> v) {
    const std::vector<std::string> w = list_values(line);
    if (w.size() < v.size()) return false;
    for (std::size_t k = 0; k < v.size(); ++k)
        if (!read_real(w[k], v[k])) return false;
    return true;
}

// Plot position of a label or bar origin: pixel coordinates (horizontal J,
// vertical I) go through the plot transform when itrans is not 0.
void plot_position(float horiz, float vert, int itrans, int iend, int jend, const PlotTr& tr, float& x, float& y) {
    if (itrans != 0) {
        x = (static_cast<float>(jend) - horiz) * tr[2] + tr[0];
        y = (static_cast<float>(iend) - vert) * tr[4] + tr[3];
    } else {
        x = horiz;
        y = vert;
    }
}

// The labels typed at the terminal, after the thickness question that
// begins with head; false at an end of input.
bool typed_labels(std::string_view head, int& thick, float& size, std::vector<PlotLabel>& labels) {
    if (typed.thick < 0.99f) typed.thick = 1.0f;
    if (typed.size <= 0.1f) typed.size = 1.0f;
    if (!ask2r(std::string(head) + "(dflt:" + fmt::F(typed.thick, 4, 0) + fmt::F(typed.size, 6, 2) + "): ", typed.thick,
               typed.size))
        return false;
    thick = nint(typed.thick);
    size = typed.size;
    while (static_cast<int>(labels.size()) < kMaxLabels) {
        if (!ask2r("   Enter unscaled co-ordinates (horiz, vert) (dflt:" + fmt::F(typed.horiz, 6, 1) +
                       fmt::F(typed.vert, 6, 1) + "):",
                   typed.horiz, typed.vert))
            return false;
        if (!ask2r("   Enter angle(horiz=0) and Fjust(0.0-1.0) (dflt:" + fmt::F(typed.angle, 6, 1) +
                       fmt::F(typed.fjust, 4, 2) + "): ",
                   typed.angle, typed.fjust))
            return false;
        std::string text;
        if (askstr("   Enter text string (30 chars. max., end to end): ", static_cast<int>(kLabelText), text) != kReadDone)
            return false;
        if (trimr(text) == "end") break;
        labels.push_back({typed.horiz, typed.vert, typed.angle, typed.fjust, std::string(trimr(text))});
    }
    return true;
}

// How a plot asks for its labels: the name question, the thickness
// question of typed labels, the label file's limit and scale, and the
// number shown with a file error (the label count, or the number of the
// label being read and 0 for a bad first line).
struct LabelAsk {
    std::string_view name_prompt;
    std::string_view typed_head;
    int maxlabels = kMaxLabels;
    bool scaled = false;
    bool number_read = false;
};

// Asks for the label file (or "t") until labels are had; false at an end
// of input.  Ends with the count line and the line width and character
// height set.
bool get_labels(const LabelAsk& ask, LabelFile& lf) {
    for (;;) {
        out(ask.name_prompt);
        std::string name;
        const ReadStatus st = read_raw(name, 20);
        if (st == ReadStatus::eof) return false;
        if (st != ReadStatus::ok) continue;
        const std::string fname(trimr(name));
        if (fname == "t") {
            lf = LabelFile{};
            if (!typed_labels(ask.typed_head, lf.thick, lf.size, lf.labels)) return false;
            break;
        }
        const LabelRead r = read_labelfile(fname, ask.maxlabels, ask.scaled, lf);
        if (r == LabelRead::ok) break;
        if (r == LabelRead::error) {
            int n = static_cast<int>(lf.labels.size());
            if (ask.number_read) n = lf.header_bad ? 0 : n + 1;
            outln("  ***ERROR in input file *** " + ff(n));
        }
    }
    outln(ff(static_cast<int>(lf.labels.size())) + " strings will be labelled..");
    if (lf.thick < 1) lf.thick = 1;
    if (lf.size <= 0.1f) lf.size = 1.0f;
    pgslw(lf.thick);
    pgsch(lf.size);
    return true;
}

}  // namespace

LabelRead read_labelfile(const std::string& path, int maxlabels, bool scaled, LabelFile& lf) {
    lf.labels.clear();
    lf.header_bad = false;
    lf.shscale = 1.0f;
    std::ifstream in(path);
    if (!in) return LabelRead::missing;
    std::string line;
    {
        const std::vector<std::string> w = std::getline(in, line) ? list_values(line) : std::vector<std::string>{};
        float sz = 0.0f;
        if (w.size() < 2 || !read_int(w[0], lf.thick) || !read_real(w[1], sz)) {
            lf.header_bad = true;
            return LabelRead::error;
        }
        lf.size = sz;
        float sc = 0.0f;
        if (scaled && w.size() >= 3 && read_real(w[2], sc) && std::fabs(sc) > 0.001f) lf.shscale = sc;
    }
    while (static_cast<int>(lf.labels.size()) < maxlabels) {
        if (!std::getline(in, line)) break;
        std::array<float, 4> v{};
        if (!line_reals(line, v)) return LabelRead::error;
        // A label whose text line is missing at the end of the file is dropped.
        if (!std::getline(in, line)) break;
        std::string text = line.substr(0, std::min(kLabelText, line.size()));
        if (trimr(text) == "end") break;
        lf.labels.push_back({v[0] * lf.shscale, v[1] * lf.shscale, v[2], v[3], std::string(trimr(text))});
    }
    return LabelRead::ok;
}

LabelRead read_labelfile(const std::string& path, int& thick, float& size, std::vector<PlotLabel>& labels) {
    LabelFile lf;
    const LabelRead r = read_labelfile(path, kMaxLabels, false, lf);
    if (!lf.header_bad) {
        thick = lf.thick;
        size = lf.size;
    }
    labels = std::move(lf.labels);
    return r;
}

int plabels(float xmin, float xmax, float ymin, float ymax, int ia, int ib, const PlotTr& tr, int iend, int jend,
            int itrans, int ilabel) {
    LabelFile lf;
    if (!get_labels({"  Labelling: enter filename or t for terminal input: ", "  Enter label plot thickness and char. siz:",
                     kMaxLabels, false, false},
                    lf))
        return 1;
    const std::vector<PlotLabel>& labels = lf.labels;
    pgenv(xmin, xmax, ymin, ymax, ia, ib);
    for (const PlotLabel& l : labels) {
        float x = 0.0f, y = 0.0f;
        plot_position(l.horiz, l.vert, itrans, iend, jend, tr, x, y);
        outln(ff(l.horiz, x, l.vert, y));
        pgptxt(x, y, l.angle, l.fjust, l.text);
    }
    // The bar: a direction bar for ilabel 2, a scale bar for 3.
    if (ilabel >= 2 && drawscale(itrans, iend, jend, tr, ilabel) != 0) return 1;
    pgslw(1);
    pgsch(1.0f);
    return 0;
}

int plabelsb(float, float, float, float, int, int, const PlotTr& tr, int ibeg, int jbeg, int iend, int jend, int itrans,
             int ilabel) {
    LabelFile lf;
    if (!get_labels({" Labelling: enter filename or t for terminal input: ", "  Enter string plot thickness and char. siz:",
                     kMaxGrayLabels, true, true},
                    lf))
        return 1;
    for (const PlotLabel& l : lf.labels) {
        float x = l.horiz, y = l.vert;
        if (itrans != 0) {
            const float du = l.horiz - static_cast<float>(ibeg), dv = l.vert - static_cast<float>(jbeg);
            x = tr[0] + tr[1] * du + tr[2] * dv;
            y = tr[3] + tr[4] * du + tr[5] * dv;
        }
        outln(ff(l.horiz, x, l.vert, y));
        pgptxt(x, y, l.angle, l.fjust, l.text);
    }
    pgslw(std::max(lf.thick, 3));
    if (ilabel >= 2 && drawscale(itrans, iend, jend, tr, ilabel) != 0) return 1;
    pgslw(1);
    pgsch(1.0f);
    return 0;
}

float kpc_bar_length(float size, float h0, float q0, float z) {
    return size * h0 * kArcsec * (1.0f + z) / (costerm(q0, z) * kLight);
}

int drawscale(int itrans, int iend, int jend, const PlotTr& tr, int ilabel) {
    if (!ask1r("  Enter angle of rotation for direction bar [" + fmt::F(bar.angle, 6, 2) + "]: ", bar.angle)) return 1;
    float length = 0.0f;
    if (ilabel == 3) {
        if (bar.h0 < 0.001f) bar.h0 = 50.0f;
        if (std::fabs(bar.q0) < 0.0001f) bar.q0 = 0.0f;
        if (!ask2r("  Enter Hubble constant and q_0 [" + fmt::F(bar.h0, 4, 0) + fmt::F(bar.q0, 5, 1) + "]: ", bar.h0, bar.q0))
            return 1;
        for (;;) {
            if (!ask2r("  Enter z and size of bar in kpc [" + fmt::F(bar.z, 7, 5) + fmt::F(bar.kpc, 6, 2) + "]: ", bar.z,
                       bar.kpc))
                return 1;
            length = kpc_bar_length(bar.kpc, bar.h0, bar.q0, bar.z);
            // A redshift of 0 (no distance) gives no length: asked again.
            if (std::isfinite(length)) break;
            outln(kInputError);
        }
        outln("  angular size for" + fmt::F(bar.kpc, 6, 2) + " kpc at z=" + fmt::F(bar.z, 7, 5) + ": " +
              fmt::F(length, 6, 2) + "\"");
    } else {
        if (!ask1r("  Enter size of bar in the appropriate units [" + fmt::F(bar.size, 6, 2) + "]: ", bar.size)) return 1;
        length = bar.size;
    }
    if (!ask2r("  Enter horizontal & vertical pos of bar origin [" + fmt::F(bar.horiz, 7, 2) + fmt::F(bar.vert, 7, 2) +
                   "]: ",
               bar.horiz, bar.vert))
        return 1;
    float x = 0.0f, y = 0.0f;
    plot_position(bar.horiz, bar.vert, itrans, iend, jend, tr, x, y);
    const float a = std::sin(bar.angle / kDegree) * length;
    const float b = std::cos(bar.angle / kDegree) * length;
    if (ilabel == 2) {
        const std::array<float, 2> nx{x, x - a}, ny{y, y + b};
        pgline(nx, ny);
        pgptxt(x - a, y + b, bar.angle, 1.2f, "N");
        const std::array<float, 2> ex{x, x - b}, ey{y, y - a};
        pgline(ex, ey);
        pgptxt(x - b, y - a, bar.angle, 1.2f, "E");
    } else {
        const std::array<float, 2> lx{x, x + b}, ly{y, y - a};
        pgline(lx, ly);
    }
    return 0;
}

}  // namespace xov
