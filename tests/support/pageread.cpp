/*
 * Reads a PostScript plot page through ghostscript twice: as text, whose spans give the printed
 * axis numbers, and as a 72 dpi grey raster, whose dark connected blobs give the frame and the
 * marks. read_page runs both conversions and fits page position against value for the biggest row
 * of numbers and the biggest column of turned numbers. It then finds the ink components and keeps
 * those lying strictly inside the largest one. mark_near maps a plot position to page points
 * through those fits and returns the nearest kept blob. The .txt and .pgm files are written beside
 * the input, named after it.
 */
#include "support/pageread.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace xovtest {

namespace {

// Single quotes make the shell pass a path holding spaces as one word.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

bool run_gs(const std::string& device, const std::string& extra, const std::string& in, const std::string& out) {
    // All of ghostscript's output is discarded; only a zero status from std::system counts, so a
    // missing gs and a failed conversion both give false.
    const std::string cmd = "gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=" + device + " " + extra + " -sOutputFile=" +
                            quoted(out) + " " + quoted(in) + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// A span of text on the page: its characters and its box (x0 y0 x1 y1 in
// points, y downwards).  Horizontal text has y0 == y1 (the baseline); text
// turned along a vertical axis has x0 == x1.
struct Span {
    std::string text;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Works line by line, so each tag must sit on its own line: a span line opens a Span, the char
// lines after it append their c attribute, and a closing span line stops the appending.
std::vector<Span> spans_of(const std::string& xml) {
    std::vector<Span> v;
    static const std::regex span_re(R"re(<span bbox="(-?\d+) (-?\d+) (-?\d+) (-?\d+)")re");
    static const std::regex char_re(R"re(<char [^>]*c="([^"]*)")re");
    std::istringstream in(xml);
    std::string line;
    Span* cur = nullptr;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, span_re)) {
            v.push_back({"", std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])});
            // cur is set again after every push_back, so a reallocation of v never leaves it
            // pointing at an old element.
            cur = &v.back();
        } else if (cur != nullptr && std::regex_search(line, m, char_re)) {
            cur->text += m[1].str();
        } else if (line.find("</span>") != std::string::npos) {
            cur = nullptr;
        }
    }
    return v;
}

bool number_of(const std::string& text, double& value) {
    // Takes an optional minus sign, digits and an optional fraction, with blanks around them;
    // labels such as "1e3", "+2" or ".5" do not match and are skipped.
    static const std::regex num_re(R"(^\s*(-?\d+(\.\d*)?)\s*$)");
    std::smatch m;
    if (!std::regex_match(text, m, num_re)) return false;
    value = std::stod(m[1]);
    return true;
}

// The axis printed by the largest group of numbers that share a line
// (key): the least-squares line of their centres against their values.
PrintedAxis fit_axis(const std::map<int, std::vector<std::pair<double, double>>>& groups) {
    PrintedAxis a;
    const std::vector<std::pair<double, double>>* best = nullptr;
    // Only a strictly larger group replaces best, so a tie keeps the group with the smaller key.
    for (const auto& [key, g] : groups)
        if (best == nullptr || g.size() > best->size()) best = &g;
    if (best == nullptr || best->size() < 2) return a;
    double sv = 0, sp = 0, svv = 0, svp = 0;
    const double n = static_cast<double>(best->size());
    for (const auto& [value, place] : *best) {
        sv += value;
        sp += place;
        svv += value * value;
        svp += value * place;
    }
    // Least squares of place on value; for example, values 0 and 10 at places 100 and 200 give n
    // 2, sv 10, sp 300, svv 100, svp 2000, den 100, per 10 and at 100.
    const double den = n * svv - sv * sv;
    // When all values are equal, den is 0 and numbers stays 0, which read_page reports as a page
    // without axes.
    if (den == 0.0) return a;
    a.numbers = static_cast<int>(best->size());
    a.per = (n * svp - sv * sp) / den;
    a.at = (sp - a.per * sv) / n;
    return a;
}

struct Raster {
    int w = 0, h = 0;
    std::vector<unsigned char> grey;
};

bool read_pgm(const std::string& file, Raster& r) {
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    in >> magic;
    if (magic != "P5") return false;
    int vals[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        in >> std::ws;
        while (in.peek() == '#') {
            std::string skip;
            std::getline(in, skip);
            in >> std::ws;
        }
        in >> vals[k];
    }
    // Consumes the single byte after the maximum value that separates the header from the pixels.
    in.get();
    r.w = vals[0];
    r.h = vals[1];
    // Only a maximum of 255 is accepted, so each sample is exactly one byte.
    if (r.w <= 0 || r.h <= 0 || vals[2] != 255) return false;
    r.grey.resize(static_cast<std::size_t>(r.w) * static_cast<std::size_t>(r.h));
    in.read(reinterpret_cast<char*>(r.grey.data()), static_cast<std::streamsize>(r.grey.size()));
    return static_cast<std::size_t>(in.gcount()) == r.grey.size();
}

struct Component {
    double sx = 0, sy = 0, sw = 0;
    int pixels = 0;
    int xmin = 0, xmax = 0, ymin = 0, ymax = 0;
};

// The 8-connected components of ink.
std::vector<Component> components(const Raster& r, int ink_below) {
    // An explicit stack avoids deep recursion on a blob as large as the frame. A pixel is marked
    // seen when it is pushed, so it enters the stack once. Each pixel is weighted by 255 minus its
    // grey, so darker pixels pull the centre harder.
    std::vector<Component> out;
    std::vector<char> seen(r.grey.size(), 0);
    std::vector<int> stack;
    for (int y0 = 0; y0 < r.h; ++y0)
        for (int x0 = 0; x0 < r.w; ++x0) {
            const std::size_t at0 = static_cast<std::size_t>(y0) * static_cast<std::size_t>(r.w) + static_cast<std::size_t>(x0);
            if (seen[at0] || r.grey[at0] >= ink_below) continue;
            Component c;
            c.xmin = c.xmax = x0;
            c.ymin = c.ymax = y0;
            seen[at0] = 1;
            stack.push_back(static_cast<int>(at0));
            while (!stack.empty()) {
                const int at = stack.back();
                stack.pop_back();
                const int x = at % r.w, y = at / r.w;
                const double wgt = 255.0 - r.grey[static_cast<std::size_t>(at)];
                c.sx += wgt * x;
                c.sy += wgt * y;
                c.sw += wgt;
                ++c.pixels;
                c.xmin = std::min(c.xmin, x);
                c.xmax = std::max(c.xmax, x);
                c.ymin = std::min(c.ymin, y);
                c.ymax = std::max(c.ymax, y);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= r.w || ny >= r.h) continue;
                        const std::size_t n = static_cast<std::size_t>(ny) * static_cast<std::size_t>(r.w) + static_cast<std::size_t>(nx);
                        if (seen[n] || r.grey[n] >= ink_below) continue;
                        seen[n] = 1;
                        stack.push_back(static_cast<int>(n));
                    }
            }
            out.push_back(c);
        }
    return out;
}

}  // namespace

PageReading read_page(const std::string& ps_file, int ink_below) {
    PageReading page;
    const std::string txt = ps_file + ".txt", pgm = ps_file + ".pgm";
    // At -r72 one raster pixel is one point, so blob centres and the text positions share the same
    // unit.
    if (!run_gs("txtwrite", "-dTextFormat=0", ps_file, txt) || !run_gs("pgmraw", "-r72", ps_file, pgm)) {
        page.error = "ghostscript could not read " + ps_file;
        return page;
    }
    std::ifstream tin(txt);
    std::stringstream ts;
    ts << tin.rdbuf();

    // Numbers in a row under the frame, and numbers turned along the side.
    std::map<int, std::vector<std::pair<double, double>>> rows, columns;
    for (const Span& s : spans_of(ts.str())) {
        double value = 0;
        if (!number_of(s.text, value)) continue;
        // Groups are keyed by the truncated baseline (or x for turned text) and must match
        // exactly, so numbers whose positions truncate to different integers fall into separate
        // groups.
        if (s.y0 == s.y1 && s.x1 > s.x0)
            rows[static_cast<int>(s.y0)].push_back({value, (s.x0 + s.x1) / 2.0});
        else if (s.x0 == s.x1 && s.y0 != s.y1)
            columns[static_cast<int>(s.x0)].push_back({value, (s.y0 + s.y1) / 2.0});
    }
    page.across = fit_axis(rows);
    page.up = fit_axis(columns);
    if (page.across.numbers < 2 || page.up.numbers < 2) {
        page.error = "the page holds no numbered axes:\n" + ts.str();
        return page;
    }

    Raster r;
    if (!read_pgm(pgm, r)) {
        page.error = "the rendered page cannot be read";
        return page;
    }
    std::vector<Component> comps = components(r, ink_below);
    if (comps.empty()) {
        page.error = "the page holds no ink";
        return page;
    }
    // The frame is the largest blob; the marks are the blobs inside it.
    const auto frame = std::max_element(comps.begin(), comps.end(),
                                        [](const Component& a, const Component& b) { return a.pixels < b.pixels; });
    const Component f = *frame;
    page.frame_pixels = f.pixels;
    for (const Component& c : comps) {
        // Compares by address, so a different blob of the same size as the frame is still kept.
        if (&c == &*frame) continue;
        // Strict bounds drop any blob that reaches the frame's outer box, such as the labels
        // outside it.
        if (c.xmin <= f.xmin || c.xmax >= f.xmax || c.ymin <= f.ymin || c.ymax >= f.ymax) continue;
        // A pixel's centre lies half a point inside its corner.
        page.blobs.push_back({c.sx / c.sw + 0.5, c.sy / c.sw + 0.5, c.pixels});
    }
    return page;
}

MarkReading mark_near(const PageReading& page, double h, double v) {
    MarkReading m;
    // Distances are measured in page points; the chosen blob is turned back into plot numbers
    // through value(), which divides by per.
    const double px = page.across.place(h), py = page.up.place(v);
    double best = 0.0;
    for (const InkBlob& b : page.blobs) {
        const double d = std::hypot(b.x - px, b.y - py);
        // Only a strictly nearer blob replaces the current one, so among equally near blobs the
        // first in raster order wins.
        if (m.found && d >= best) continue;
        m.found = true;
        best = d;
        m.h = page.across_of(b);
        m.v = page.up_of(b);
    }
    return m;
}

}  // namespace xovtest
