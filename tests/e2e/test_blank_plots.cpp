// Gray-scale and contour plots ("pgim", "cplt") of a picture of reals with
// a block of pixels without a value (NaN) beside a star: the sky and
// sigma the scale is taken from are those of the valued pixels, a blank
// pixel is drawn as the background whatever the limits (never as a value
// of the scale), and no contour outlines the block.
#include <gtest/gtest.h>

#include <fitsio.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/fitsfixture.h"
#include "support/pageread.h"
#include "support/plotrun.h"
#include "support/testsupport.h"

namespace {

using xovtest::plot_env;
using xovtest::plot_log_of;
using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::XovRun;

constexpr double kSky = 100.0, kNoise = 4.0;

double noise(int i, int j) {
    std::uint32_t s = static_cast<std::uint32_t>(i * 7919 + j * 104729);
    double g = 0;
    for (int k = 0; k < 12; ++k) {
        s = s * 1664525u + 1013904223u;
        g += static_cast<double>(s >> 8) / 16777216.0;
    }
    return kNoise * (g - 6.0);
}

// The blocks without values: I 212..221, J 305..314, beside the star at
// (200, 300), and I 222..225, J 280..290 across the right border strips
// of the 51 x 51 section round the star, where its sky is taken.
bool blank(int i, int j) { return (i >= 212 && i <= 221 && j >= 305 && j <= 314) || (i >= 222 && i <= 225 && j >= 280 && j <= 290); }

// 300 x 400 pixels of reals: a sky of 100 with noise of 4 and a star of
// peak 900 at I 200, J 300.
void write_star(const TempDir& dir) {
    xovtest::FitsUnit u;
    u.w = 300;
    u.h = 400;
    u.bitpix = FLOAT_IMG;
    u.real = [](int i, int j) {
        if (blank(i, j)) return std::numeric_limits<double>::quiet_NaN();
        const double r2 = (i - 200.0) * (i - 200.0) + (j - 300.0) * (j - 300.0);
        return std::round(kSky + noise(i, j) + 900.0 * std::exp(-r2 / 18.0));
    };
    ASSERT_EQ(xovtest::write_fits(dir.file("star.fits"), {u}), 0);
}

// The numbers after the last "|" of a log line.
std::vector<double> drawn_range(const std::string& line) {
    std::vector<double> v;
    const std::size_t bar = line.rfind('|');
    if (bar == std::string::npos) return v;
    std::istringstream in(line.substr(bar + 1));
    for (double x = 0; in >> x;) v.push_back(x);
    return v;
}

TEST(BlankPlots, GrayScaleFromTheValuedPixelsAndBlanksAsTheBackground) {
    struct Case {
        const char* limits;  // lower and upper bound in sigma
    };
    for (const Case& c : {Case{"-2 8"}, Case{"8 -2"}}) {
        SCOPED_TRACE(c.limits);
        TempDir dir;
        write_star(dir);
        dir.write("keys.txt", "");
        const XovRun r = run_xov(dir, std::string("rdis 1 star\npgim 1 /ps\n0 0\n200 300\n51 51\n\n") + c.limits + "\nm51\nstop\n",
                                 plot_env(dir));
        ASSERT_EQ(r.status, 0) << r.output;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.output, m, std::regex(R"( sky= *(-?[0-9.]+) +sigma= *([0-9.]+) )"))) << r.output;
        const double sky = std::stod(m[1]), sig = std::stod(m[2]);
        EXPECT_NEAR(sky, kSky, 3.0) << r.output;
        EXPECT_GT(sig, 0.5 * kNoise) << r.output;
        EXPECT_LT(sig, 2.0 * kNoise) << r.output;
        const std::vector<std::string> imag = plot_log_of(dir, "pgimag ");
        ASSERT_EQ(imag.size(), 1u) << r.output;
        std::istringstream in(imag[0]);
        std::string word;
        int dims[6];
        double a1 = 0, a2 = 0;
        in >> word;
        for (int& d : dims) in >> d;
        in >> a1 >> a2;
        const std::vector<double> range = drawn_range(imag[0]);
        ASSERT_EQ(range.size(), 2u) << imag[0];
        // Every value drawn is a valued pixel's or the background's (the
        // first limit): nothing far below the sky.
        EXPECT_GE(range[0], std::min(a1, kSky - 6 * kNoise)) << imag[0];
        EXPECT_LE(range[1], 1100.0) << imag[0];
    }
}

TEST(BlankPlots, NoContourOutlinesTheBlankBlock) {
    TempDir dir;
    write_star(dir);
    dir.write("keys.txt", "");
    // Three levels typed, the first below the sky (as round a hole of a
    // sky-subtracted frame), on a hard copy.
    const XovRun r = run_xov(dir, "rdis 1 star\ncplt 1 /ps\n200 300\n51 51\n\n3\nu\n50\n400\n700\n\nstop\n", plot_env(dir));
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(dir.exists("pgplot.ps")) << r.output;
    const xovtest::PageReading page = xovtest::read_page(dir.file("pgplot.ps"));
    ASSERT_EQ(page.error, "") << r.output;
    ASSERT_FALSE(page.blobs.empty());
    // Every line drawn is a ring round the star (within 8 pixels of it,
    // whichever axis carries I): none round either block.
    for (const xovtest::InkBlob& b : page.blobs) {
        const double h = page.across_of(b), v = page.up_of(b);
        const double d = std::min(std::hypot(h - 200.0, v - 300.0), std::hypot(h - 300.0, v - 200.0));
        EXPECT_LT(d, 8.0) << "ink at " << h << " " << v << " (" << b.pixels << " pixels)";
    }
}

}  // namespace
