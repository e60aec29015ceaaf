#include "common/regionbox.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

#include "common/console.h"
#include "common/header.h"
#include "common/inputs.h"
#include "common/rounding.h"
#include "common/storedcards.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"

namespace xov {

void fixsaocor(float& delpx, float& delpy, int iorient, int ni, int nj) {
    delpx = delpy = 0.0f;
    if (iorient != 0) return;
    const bool iodd = ni % 2 != 0, jodd = nj % 2 != 0;
    if (iodd && !jodd) {
        delpx = 1.5f;
        delpy = 0.5f;
    } else if (!iodd && jodd) {
        delpx = 0.5f;
        delpy = 1.5f;
    }
}

std::string saonumst(std::string_view string) {
    const std::string_view s = string.substr(0, std::min<std::size_t>(string.size(), 40));
    const std::size_t open = s.find('(');
    if (open == std::string_view::npos) return blanks(30);
    const std::size_t close = s.find(')', open + 1);
    const std::string_view inside = s.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
    return padto(inside, 30);
}

namespace {

std::string upper(std::string_view s) {
    std::string u(s);
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// The coordinate systems of ds9's region files: the picture's own pixels
// (or those of the picture it was cut from), or positions of another kind.
bool pixel_system(std::string_view w) { return w == "image" || w == "physical"; }
RegionSystem system_of(std::string_view w) { return w == "physical" ? RegionSystem::physical : RegionSystem::image; }
bool other_system(std::string_view w) {
    static constexpr std::string_view kSystems[] = {"fk4", "fk5", "icrs", "galactic", "ecliptic", "j2000", "b1950",
                                                    "linear", "amplifier", "detector", "wcs"};
    for (std::string_view k : kSystems)
        if (w == k) return true;
    // wcsa .. wcsz name the alternative world coordinates.
    return w.size() == 4 && w.substr(0, 3) == "wcs" && w[3] >= 'a' && w[3] <= 'z';
}

// The shape named before the "(" of an entry, in upper case without blanks
// (ds9's older "circle point" is a point).
RegionShape shape_of(const std::string& name, std::string_view cols3to5) {
    if (cols3to5 == "ARR") return RegionShape::arrow;
    auto starts = [&](std::string_view w) { return name.compare(0, w.size(), w) == 0; };
    if (name.size() >= 5 && name.compare(name.size() - 5, 5, "POINT") == 0) return RegionShape::point;
    if (starts("BOX")) return RegionShape::box;
    if (starts("CI")) return RegionShape::circle;
    if (starts("EL")) return RegionShape::ellipse;
    if (starts("PO") && !starts("POL")) return RegionShape::point;
    if (starts("TEX")) return RegionShape::text;
    return RegionShape::other;
}

}  // namespace

RegionLine region_line(std::string_view line) {
    RegionLine r;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t p = line.find_first_not_of(" \t");
    if (p == std::string_view::npos) {
        r.text = padto(line, 40);
        return r;
    }
    if (line[p] == '#') {
        r.kind = RegionLine::comment;
        r.text = padto(line.substr(0, std::min<std::size_t>(line.size(), 40)), 40);
        return r;
    }
    // A coordinate system: alone on its line, or before a ";" in front of
    // the shape.
    const std::size_t open = line.find('(');
    const std::size_t semi = line.find(';');
    std::string_view entry = line;
    if (semi != std::string_view::npos && (open == std::string_view::npos || semi < open)) {
        const std::string sys = [&] {
            std::string w;
            for (char c : line.substr(p, semi - p))
                if (c != ' ' && c != '\t') w += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return w;
        }();
        if (other_system(sys)) {
            r.kind = RegionLine::foreign;
            return r;
        }
        if (pixel_system(sys)) {
            entry = line.substr(semi + 1);
            r.system = system_of(sys);
            r.sets = true;
            // A system alone before its ";" only names it.
            if (entry.find_first_not_of(" \t") == std::string_view::npos) {
                r.kind = RegionLine::comment;
                r.text = padto(line.substr(0, std::min<std::size_t>(line.size(), 40)), 40);
                return r;
            }
        }
    } else if (open == std::string_view::npos) {
        std::string w(line.substr(p, line.find_first_of(" \t", p) - p));
        for (char& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // ds9 writes its header words from column 1.
        if (p == 0 && (w == "global" || pixel_system(w))) r.kind = RegionLine::comment;
        if (p == 0 && pixel_system(w)) {
            r.system = system_of(w);
            r.sets = true;
        }
        if (p == 0 && other_system(w)) r.kind = RegionLine::foreign;
        r.text = padto(line.substr(0, std::min<std::size_t>(line.size(), 40)), 40);
        return r;
    }
    r.text = padto(entry.substr(0, std::min<std::size_t>(entry.size(), 40)), 40);
    const std::size_t q0 = r.text.find_first_not_of(" \t");
    const std::size_t po = r.text.find('(');
    if (q0 == std::string::npos || po == std::string::npos) return r;
    std::size_t q = q0;
    const bool excluded = r.text[q] == '-';
    if (r.text[q] == '-' || r.text[q] == '+') ++q;
    if (q >= po) return r;
    std::string name;
    for (char c : r.text.substr(q, po - q))
        if (c != ' ' && c != '\t') name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name.empty()) return r;
    r.kind = RegionLine::entry;
    r.excluded = excluded;
    r.shape = shape_of(name, upper(r.text.substr(2, 3)));
    r.numbers = saonumst(r.text);
    // Older ds9 files name the coordinate system after each entry ("#
    // image", "# fk5").
    const std::size_t close = entry.find(')');
    const std::size_t hash = close == std::string_view::npos ? std::string_view::npos : entry.find('#', close);
    if (hash != std::string_view::npos) {
        const std::size_t w0 = entry.find_first_not_of(" \t", hash + 1);
        if (w0 != std::string_view::npos) {
            std::string w(entry.substr(w0, entry.find_first_of(" \t", w0) - w0));
            for (char& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (other_system(w)) r.kind = RegionLine::foreign;
            if (pixel_system(w)) r.system = system_of(w);
        }
    }
    return r;
}

namespace {

// The words of an entry's number text (separated by blanks or commas),
// each with the place after it.
struct NumberWord {
    std::string_view text;
    std::size_t end;
};

std::vector<NumberWord> number_words(std::string_view s) {
    std::vector<NumberWord> w;
    for (std::size_t k = 0; k < s.size();) {
        while (k < s.size() && (s[k] == ' ' || s[k] == ',' || s[k] == '\t')) ++k;
        const std::size_t b = k;
        while (k < s.size() && s[k] != ' ' && s[k] != ',' && s[k] != '\t') ++k;
        if (k > b) w.push_back({s.substr(b, k - b), k});
    }
    return w;
}

std::string number_text(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.9g", v);
    return b;
}

constexpr double kDegPerRad = 57.2958;  // as the arrow reader turns its angle

// The leading numbers of an entry of this shape that are places or sizes:
// the centre (or start) and, for boxes, circles, ellipses and arrows, the
// sizes that follow it.
std::size_t mapped_count(RegionShape shape) {
    switch (shape) {
        case RegionShape::box:
        case RegionShape::ellipse: return 4;
        case RegionShape::circle: return 3;
        case RegionShape::arrow: return 5;
        default: return 2;
    }
}

// The number text of an entry in physical coordinates turned into the
// picture's pixels through map m (axis by axis: m mixes no axes).  A text
// whose leading numbers do not read is left as it is, for the reader to
// report.
std::string to_pixels(const std::string& numbers, RegionShape shape, const PixelMap& m) {
    const std::vector<NumberWord> words = number_words(numbers);
    const std::size_t n = std::min(mapped_count(shape), words.size());
    if (n < 2) return numbers;
    double v[5] = {};
    for (std::size_t k = 0; k < n; ++k)
        if (!read_double(words[k].text, v[k])) return numbers;
    const double x = v[0], y = v[1];
    v[0] = m.m11 * x + m.v1;
    v[1] = m.m22 * y + m.v2;
    const double sx = std::fabs(m.m11), sy = std::fabs(m.m22);
    if (shape == RegionShape::arrow && n == 5) {
        // Both ends taken across, then the length and angle between them.
        const double a = v[4] / kDegPerRad;
        const double x2 = m.m11 * (x - std::sin(a) * v[2]) + m.v1, y2 = m.m22 * (y + std::cos(a) * v[2]) + m.v2;
        v[2] = std::hypot(x2 - v[0], y2 - v[1]);
        v[4] = std::atan2(-(x2 - v[0]), y2 - v[1]) * kDegPerRad;
    } else if (shape == RegionShape::circle && n >= 3) {
        v[2] *= std::sqrt(sx * sy);
    } else if (n >= 4) {
        v[2] *= sx;
        v[3] *= sy;
    } else if (n == 3) {
        v[2] *= std::sqrt(sx * sy);
    }
    std::string t;
    for (std::size_t k = 0; k < n; ++k) t += (k == 0 ? "" : ",") + number_text(v[k]);
    // The numbers after these (a box's angle, a text's count and words)
    // as they stand.
    const std::size_t rest = words[n - 1].end;
    return t + numbers.substr(std::min(rest, numbers.size()));
}

}  // namespace

PixelMap frame_pixel_map(int nfr) {
    PixelMap m;
    if (nfr < 1 || nfr > kMaxFrames) return m;
    stored_double(nfr, "LTV1", m.v1);
    stored_double(nfr, "LTV2", m.v2);
    stored_double(nfr, "LTM1_1", m.m11);
    stored_double(nfr, "LTM1_2", m.m12);
    stored_double(nfr, "LTM2_1", m.m21);
    stored_double(nfr, "LTM2_2", m.m22);
    return m;
}

RegionLine RegionReader::line(std::string_view raw) {
    RegionLine r = region_line(raw);
    if (r.sets) physical_ = r.system == RegionSystem::physical;
    const bool physical = r.system == RegionSystem::unnamed ? physical_ : r.system == RegionSystem::physical;
    if (r.kind != RegionLine::entry || !physical || map_.identity()) return r;
    if (map_.turned()) {
        r.kind = RegionLine::foreign;
        r.turned = true;
        return r;
    }
    r.numbers = to_pixels(r.numbers, r.shape, map_);
    return r;
}

std::string ds9_system_line(int nfr) { return frame_pixel_map(nfr).identity() ? std::string() : std::string("image"); }

void foreign_region_message(std::string_view name, const RegionLine& r) {
    if (r.turned)
        outln("  *** " + std::string(trimr(name)) +
              ": physical positions of a turned picture (its LTM mixes the axes), save the regions in image coordinates ***");
    else
        outln("  *** " + std::string(trimr(name)) + ": positions not in picture pixels, save the regions in image coordinates ***");
}

int region_read_error() {
    outln(ff("    *** read error ***"));
    return 1;
}

int region_reals(std::string_view numbers, std::span<float> v) {
    int n = 0;
    for (const std::string& w : list_values(numbers)) {
        if (n == static_cast<int>(v.size())) break;
        if (trimr(w).empty()) continue;
        if (!read_real(trimr(w), v[static_cast<std::size_t>(n)])) return -1;
        ++n;
    }
    return n;
}

namespace {

int read_error() { return region_read_error(); }

// A box corner: truncated toward zero, at least 1.
int corner(float v) { return std::max(trunc_int(v), 1); }

}  // namespace

int rdcoobox(std::string_view string, int& ix1, int& iy1, int& ix2, int& iy2, int iorient, int ni, int nj) {
    return rdcoobox(region_line(string), string, ix1, iy1, ix2, iy2, iorient, ni, nj);
}

int rdcoobox(const RegionLine& r, std::string_view string, int& ix1, int& iy1, int& ix2, int& iy2, int iorient, int ni,
             int nj) {
    float dx = 0.0f, dy = 0.0f;
    fixsaocor(dx, dy, iorient, ni, nj);
    if (r.kind == RegionLine::entry && r.shape == RegionShape::box) {
        // Centre and sizes; the angle ds9 writes after them is not read.
        std::array<float, 4> v{};
        if (region_reals(r.numbers, v) < 4) return read_error();
        const float x = v[0], y = v[1];
        const float width = iorient == 0 ? v[3] : v[2], height = iorient == 0 ? v[2] : v[3];
        ix1 = corner(x - width / 2.0f + dx);
        iy1 = corner(y - height / 2.0f + dy);
        ix2 = corner(x + width / 2.0f + dx);
        iy2 = corner(y + height / 2.0f + dy);
        return 0;
    }
    std::array<int, 6> ib{}, ie{};
    const int nw = fstr(string, static_cast<int>(string.size()), ib, ie);
    auto word = [&](int k) { return string.substr(static_cast<std::size_t>(ib[static_cast<std::size_t>(k)] - 1),
                                                  static_cast<std::size_t>(ie[static_cast<std::size_t>(k)] - ib[static_cast<std::size_t>(k)] + 1)); };
    int first = 0;
    if (nw >= 1 && word(0) == "b") first = 1;
    if (nw - first < 4) return read_error();
    std::array<int, 4> c{};
    for (int k = 0; k < 4; ++k)
        if (!read_int(word(first + k), c[static_cast<std::size_t>(k)])) return read_error();
    ix1 = c[0];
    iy1 = c[1];
    ix2 = c[2];
    iy2 = c[3];
    return 0;
}

}  // namespace xov
