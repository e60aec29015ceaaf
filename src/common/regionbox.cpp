#include "common/regionbox.h"

#include <array>
#include <cmath>
#include <vector>

#include "common/console.h"
#include "common/inputs.h"
#include "common/rounding.h"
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
    float dx = 0.0f, dy = 0.0f;
    fixsaocor(dx, dy, iorient, ni, nj);
    if (string.size() >= 4 && string.substr(1, 3) == "BOX") {
        std::array<float, 4> v{};
        if (region_reals(saonumst(string), v) < 4) return read_error();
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
