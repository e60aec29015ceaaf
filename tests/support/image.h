// A picture of ni x nj whole values held by the test, (i, j) 1-based, that
// it writes as a 32-bit FITS file.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "support/fitsfixture.h"

namespace xovtest {

struct Image {
    int ni = 0, nj = 0;
    std::vector<int> v;
    Image(int ni_, int nj_, int fill) : ni(ni_), nj(nj_), v(static_cast<std::size_t>(ni_) * static_cast<std::size_t>(nj_), fill) {}
    std::size_t index(int i, int j) const { return static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ni) + static_cast<std::size_t>(i - 1); }
    int& at(int i, int j) { return v[index(i, j)]; }
    int at(int i, int j) const { return v[index(i, j)]; }
    // Row j, pixels 1 to ni.
    std::vector<int> row(int j) const {
        const auto first = v.begin() + static_cast<std::ptrdiff_t>(index(1, j));
        return {first, first + ni};
    }
    void write(const std::string& path) const {
        ASSERT_EQ(write_fits(path, {{ni, nj, LONG_IMG, {}, [this](int i, int j) { return at(i, j); }}}), 0) << path;
    }
    // The same picture on a sky `by` higher.
    Image shifted(int by) const {
        Image s = *this;
        for (int& x : s.v) x += by;
        return s;
    }
    // Adds a Gaussian star of the given peak and sigma at (x0, y0), out to
    // 12 pixels from it.
    void star(double x0, double y0, double peak, double sg) {
        for (int j = std::max(1, static_cast<int>(y0) - 12); j <= std::min(nj, static_cast<int>(y0) + 12); ++j)
            for (int i = std::max(1, static_cast<int>(x0) - 12); i <= std::min(ni, static_cast<int>(x0) + 12); ++i) {
                const double r2 = (i - x0) * (i - x0) + (j - y0) * (j - y0);
                at(i, j) += static_cast<int>(std::lround(peak * std::exp(-r2 / (2 * sg * sg))));
            }
    }
};

}  // namespace xovtest
