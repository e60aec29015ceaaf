// The same stars on skies of many levels, through the real program: the
// tests against the sky follow its noise, not its size.  The quick finder
// "find" finds the same faint stars in a bright star's halo on skies of
// 24 to 100, on both sides of the sky at which its threshold changes form.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <sstream>

#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::run_xov;
using xovtest::split_lines;
using xovtest::TempDir;
using xovtest::XovRun;

// A picture of ni x nj values held by the test, (i, j) 1-based.
struct Image {
    int ni = 0, nj = 0;
    std::vector<int> v;
    Image(int ni_, int nj_, int fill) : ni(ni_), nj(nj_), v(static_cast<std::size_t>(ni_) * static_cast<std::size_t>(nj_), fill) {}
    int& at(int i, int j) { return v[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ni) + static_cast<std::size_t>(i - 1)]; }
    void write(const std::string& path) const {
        ASSERT_EQ(xovtest::write_fits(path, {{ni, nj, LONG_IMG, {}, [this](int i, int j) {
                                                  return v[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ni) +
                                                           static_cast<std::size_t>(i - 1)];
                                              }}}),
                  0)
            << path;
    }
    Image shifted(int by) const {
        Image s = *this;
        for (int& x : s.v) x += by;
        return s;
    }
    // Adds a Gaussian star of the given peak and sigma at (x0, y0).
    void star(double x0, double y0, double peak, double sg) {
        for (int j = std::max(1, static_cast<int>(y0) - 12); j <= std::min(nj, static_cast<int>(y0) + 12); ++j)
            for (int i = std::max(1, static_cast<int>(x0) - 12); i <= std::min(ni, static_cast<int>(x0) + 12); ++i) {
                const double r2 = (i - x0) * (i - x0) + (j - y0) * (j - y0);
                at(i, j) += static_cast<int>(std::lround(peak * std::exp(-r2 / (2 * sg * sg))));
            }
    }
};

struct FieldStar {
    double x, y, peak;
};

// The objects of a finder's .pos file: (I, J) of each object line.
std::vector<std::pair<int, int>> pos_objects(const TempDir& dir, const std::string& name) {
    std::vector<std::pair<int, int>> v;
    const auto lines = split_lines(dir.read(name));
    for (std::size_t k = 3; k < lines.size(); ++k) {
        std::istringstream in(lines[k]);
        int i = 0, j = 0;
        if (in >> i >> j) v.push_back({i, j});
    }
    return v;
}

// The stars among `want` that have an object within 1.5 pixels.
std::vector<int> stars_found(const std::vector<std::pair<int, int>>& objs, const std::vector<FieldStar>& want) {
    std::vector<int> found;
    for (std::size_t k = 0; k < want.size(); ++k)
        if (std::any_of(objs.begin(), objs.end(), [&](const std::pair<int, int>& o) {
                return std::hypot(o.first - want[k].x, o.second - want[k].y) <= 1.5;
            }))
            found.push_back(static_cast<int>(k));
    return found;
}

TEST(SkyLevels, FindFindsTheSameHaloStarsOnBothSidesOfTheFormSwitch) {
    // A bright star with a broad halo (300 ADU at its centre, sigma 12
    // pixels) and six faint stars in it, noise of sigma 5, thresky 1: the
    // threshold is a fraction of a sky above 5 sigma (25 ADU) and ADU above
    // the background below it.  The same stars are found on skies of 24,
    // 26, 28, 30 and 100 (the fraction of a sky of 28 asked for ten times
    // the excess on the halo).
    constexpr int kNi = 330, kNj = 120;
    Image base(kNi, kNj, 0);
    std::mt19937 gen(23);
    std::normal_distribution<double> noise(0.0, 5.0);
    for (int& v : base.v) v = static_cast<int>(std::lround(noise(gen)));
    const double cx = 165, cy = 60;
    for (int j = 1; j <= kNj; ++j)
        for (int i = 1; i <= kNi; ++i) {
            const double r2 = (i - cx) * (i - cx) + (j - cy) * (j - cy);
            base.at(i, j) += static_cast<int>(std::lround(300.0 * std::exp(-r2 / (2 * 12.0 * 12.0))));
        }
    base.star(cx, cy, 20000, 1.5);
    const std::vector<FieldStar> faint = {{cx + 9, cy + 2, 60},   {cx - 3, cy + 11, 45}, {cx - 12, cy - 6, 35},
                                          {cx + 6, cy - 14, 30}, {cx + 18, cy + 8, 25}, {cx - 20, cy + 9, 22}};
    for (const FieldStar& s : faint) base.star(s.x, s.y, s.peak, 1.5);
    std::vector<std::vector<int>> found;
    const std::vector<int> levels = {24, 26, 28, 30, 100};
    for (const int level : levels) {
        SCOPED_TRACE("sky " + std::to_string(level));
        TempDir dir;
        base.shifted(level).write(dir.file("halo.fits"));
        const XovRun r = run_xov(dir, "rdis 1 halo\nfind 1 h halo\n0\nstop\n");
        EXPECT_EQ(r.status, 0) << r.output;
        found.push_back(stars_found(pos_objects(dir, "h.pos"), faint));
    }
    for (std::size_t k = 1; k < found.size(); ++k)
        EXPECT_EQ(found[k], found.front()) << "sky " << levels[k] << " against sky " << levels.front();
    EXPECT_GE(found.front().size(), 4u) << ::testing::PrintToString(found.front());
}

}  // namespace
