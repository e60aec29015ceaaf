// The judgement of a column's light (a hot or warm column segment, a
// bleeding trail) against a star's, at the pixel a centring went to.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "numeric/columnlight.h"
#include "support/testsupport.h"

namespace {

constexpr int kSide = 40;

struct Picture {
    std::vector<float> v = std::vector<float>(kSide * kSide, 1000.0f);
    float& at(int i, int j) { return v[static_cast<std::size_t>((j - 1) * kSide + (i - 1))]; }
    std::optional<float> operator()(int i, int j) const {
        if (i < 1 || j < 1 || i > kSide || j > kSide) return std::nullopt;
        return v[static_cast<std::size_t>((j - 1) * kSide + (i - 1))];
    }
    void star(double x, double y, double flux, double fwhm) {
        const double s = fwhm / 2.3548;
        for (int j = 1; j <= kSide; ++j)
            for (int i = 1; i <= kSide; ++i)
                at(i, j) += static_cast<float>(flux / (2.0 * M_PI * s * s) * std::exp(-((i - x) * (i - x) + (j - y) * (j - y)) / (2.0 * s * s)));
    }
    void column(int i, int j1, int j2, float add) {
        for (int j = j1; j <= j2; ++j) at(i, j) += add;
    }
};

struct Case {
    std::string name;
    Picture pic;
    int i, j;
    bool column;
};

TEST(ColumnLight, TellsAColumnFromAStar) {
    std::vector<Case> cases;
    {
        Picture p;
        p.column(20, 5, 35, 1500.0f);
        cases.push_back({"a warm column", p, 20, 20, true});
        cases.push_back({"its last row but one", p, 20, 34, true});
        cases.push_back({"the sky beside it", p, 22, 20, false});
    }
    for (const double fwhm : {1.5, 3.5, 8.0}) {
        Picture p;
        p.star(20.2, 19.8, 20000.0, fwhm);
        cases.push_back({"a star of FWHM " + std::to_string(fwhm), p, 20, 20, false});
    }
    {
        // A faint star 2.5 pixels from a warm column: the column's pixel
        // beside it is a column's light, the star's own pixel none.
        Picture p;
        p.column(20, 1, 40, 1500.0f);
        p.star(22.5, 20.0, 3000.0, 3.5);
        cases.push_back({"the column beside a faint star", p, 20, 20, true});
        cases.push_back({"the faint star beside a column", p, 23, 20, false});
    }
    {
        // A saturated star's trail along its column.
        Picture p;
        p.column(20, 5, 35, 30000.0f);
        cases.push_back({"a one-pixel trail", p, 20, 12, true});
    }
    cases.push_back({"a flat sky", Picture{}, 20, 20, false});
    cases.push_back({"beside the picture's edge", Picture{}, 2, 20, false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(xov::column_light(c.pic, c.i, c.j), c.column);
    }
}

}  // namespace
