// The fixed arrays of the simulation: templates indexed -ns..ns in both
// directions and the 99 x 99 object grids.  Both are the routines' own
// arrays, outside the picture store, with the first index along the
// picture's I axis (elements of one J row are adjacent).
#pragma once

#include <array>
#include <cstddef>

namespace xov {

inline constexpr int kStarHalf = 70;  // ns of the star template (141 x 141)
inline constexpr int kGalHalf = 75;   // ns of the galaxy templates (151 x 151)
inline constexpr int kTmplSide = 2 * kGalHalf + 1;
inline constexpr int kGridSide = 99;  // object grids and kernels

// A template: element (i, j) for i, j in -ns..ns, ns at most kGalHalf.
struct Tmpl {
    int ns = 0;
    std::array<float, kTmplSide * kTmplSide> v{};

    int side() const { return 2 * ns + 1; }
    std::size_t word(int i, int j) const {
        return static_cast<std::size_t>(i + ns) + static_cast<std::size_t>(j + ns) * static_cast<std::size_t>(side());
    }
    float& at(int i, int j) { return v[word(i, j)]; }
    const float& at(int i, int j) const { return v[word(i, j)]; }
};

// An object grid: element (i, j) for i, j in 1..99, of which the caller
// uses the first nsp x nsp.
struct Grid {
    std::array<float, kGridSide * kGridSide> v{};

    static std::size_t word(int i, int j) {
        return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * kGridSide;
    }
    float& at(int i, int j) { return v[word(i, j)]; }
    const float& at(int i, int j) const { return v[word(i, j)]; }
};

}  // namespace xov
