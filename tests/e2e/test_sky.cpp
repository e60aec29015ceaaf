// Skies through the real program: "sky" with each region kind on a flat
// noisy picture, and "gsky" on a picture with a gradient and a bright star
// entered with "rbst".
#include <fitsio.h>
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "numeric/aperture.h"
#include "numeric/numlib.h"
#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::write_parmfile;

// Writes a w x h 32-bit picture whose pixel (i, j) is value(i, j).
template <class F>
void write_picture(const std::string& path, int w, int h, F value) {
    ASSERT_EQ(xovtest::write_fits(path, {{w, h, LONG_IMG, {}, value}}), 0) << path;
}

// The first match of re in the output from line `from` on; its groups.
std::smatch find(const std::vector<std::string>& lines, const std::regex& re, int& from) {
    std::smatch m;
    for (auto k = static_cast<std::size_t>(from); k < lines.size(); ++k)
        if (std::regex_search(lines[k], m, re)) {
            from = static_cast<int>(k) + 1;
            return m;
        }
    from = static_cast<int>(lines.size());
    return m;
}

// Pixels of a circular aperture of diameter d.
int aperture_pixels(int d) {
    std::vector<int> it(455);
    int irow = 0, n = 0;
    float qq = 0, rr = 0, pp = 0;
    xov::aparay(d, it, irow, qq, rr, pp, n, 0);
    return n;
}

TEST(SkyE2E, RegionKindsOnAFlatNoisyPicture) {
    TempDir dir;
    int seed = -2024;
    const double level = 500, sg = 5;
    write_picture(dir.file("flat.fits"), 100, 80,
                  [&](int, int) { return static_cast<int>(std::lround(level + sg * xov::gasdev(seed))); });
    const auto r = run_xov(dir,
                           "rdis 1 flat\n"
                           "sky 1 50 40\n\n"
                           "sky 1 50 40\nr\n10 30\n"
                           "sky 1 50 40\nc\n30\n"
                           "sky 1 50 40\ns\n10 30\n"
                           "sky 1\nb\n\n40 30\n3\n"
                           "sky 1\nu\n480.5 4.25\n"
                           "stop\n");
    EXPECT_EQ(r.status, 0);
    const auto& L = r.lines;
    int at = 0;

    // A blank code takes the default: with no sky known before, the sky of
    // the picture's border, the level of this frame (never a 0).
    const std::regex code_prompt("^   Enter code: u=user supplied, r=ring, c=circle, s=sectioned \\(8\\) ring$");
    EXPECT_FALSE(find(L, code_prompt, at).empty()) << r.output;
    const std::smatch blank = find(L, std::regex("b=border of rectangle, <cr>=default:    Modal Sky=(.{11})    Sigma/pix = (.{10})$"), at);
    ASSERT_FALSE(blank.empty()) << r.output;
    EXPECT_NEAR(std::stod(blank[1].str()), level, 1.0) << r.output;
    EXPECT_NEAR(std::stod(blank[2].str()), sg, 0.1 * sg) << r.output;

    // Ring and circle: the pixel count of the tables, the level within the
    // statistical error.
    const std::regex npix(" N_pix(.{5}) mean,med,mod,sky:(.{9})(.{9})(.{9})(.{9}) sig(.{9})$");
    struct Region {
        const char* what;
        std::string prompt;
        int pixels;
    };
    const std::vector<Region> rings = {
        {"ring", "   --Enter inner and outer diameters (integers) of ring: ", aperture_pixels(30) - aperture_pixels(10)},
        {"circle", "   Enter diameter (integer) of circle (default   30): ", aperture_pixels(30)},
    };
    for (const Region& g : rings) {
        SCOPED_TRACE(g.what);
        const std::smatch m = find(L, npix, at);
        ASSERT_FALSE(m.empty()) << r.output;
        EXPECT_NE(m.prefix().str().find(g.prompt), std::string::npos) << m.prefix();
        EXPECT_LE(std::stoi(m[1].str()), g.pixels);
        EXPECT_GT(std::stoi(m[1].str()), g.pixels * 9 / 10);
        EXPECT_NEAR(std::stod(m[5].str()), level, 5 * 1.5 * sg / std::sqrt(g.pixels));
        EXPECT_NEAR(std::stod(m[6].str()), sg, 0.1 * sg);
    }

    // Eight sectors of the same ring.
    const std::smatch total = find(L, std::regex("Total number of pixels in ring: ([0-9]+)$"), at);
    ASSERT_FALSE(total.empty()) << r.output;
    EXPECT_EQ(std::stoi(total[1].str()), rings[0].pixels);
    for (int s = 1; s <= 8; ++s) {
        int k = at;
        EXPECT_FALSE(find(L, std::regex("^ " + std::to_string(s) + " pix#=.{5} mean,med,mod,sky:"), k).empty());
    }
    const std::smatch sectors =
        find(L, std::regex("^    ([1-8]) sectors used \\(aver\\.(.{4}) pix/sect\\)   sky=(.{11})  sig/pix=(.{9})$"), at);
    ASSERT_FALSE(sectors.empty()) << r.output;
    EXPECT_NEAR(std::stod(sectors[3].str()), level, 5 * 1.5 * sg / std::sqrt(rings[0].pixels));
    EXPECT_NEAR(std::stod(sectors[4].str()), sg, 0.1 * sg);

    // Border of a 40 x 30 box around the picture's centre (the default
    // centre), 3 pixels thick: four strip lines, then the modal sky.
    const std::smatch centre = find(L, std::regex("Enter I,J co-ordinate of center point \\(default   50   40\\): "), at);
    ASSERT_FALSE(centre.empty()) << r.output;
    EXPECT_NE(centre.suffix().str().find("   Enter SIZE of box in I and J directions (default   51   51): "
                                         "   Enter border thickness in pixels (default   5): "),
              std::string::npos);
    --at;  // the first strip's line follows the prompts on their line
    for (int s = 0; s < 4; ++s) EXPECT_FALSE(find(L, std::regex("   MODE: .*  SIG: "), at).empty()) << s;
    const std::smatch modal = find(L, std::regex("^   Modal Sky=(.{11})    Sigma/pix = (.{10})$"), at);
    ASSERT_FALSE(modal.empty()) << r.output;
    // 4 strips of about 120 pixels.
    EXPECT_NEAR(std::stod(modal[1].str()), level, 5 * 1.5 * sg / std::sqrt(480));
    EXPECT_NEAR(std::stod(modal[2].str()), sg, 0.1 * sg);

    // "u" offers the picture's own sky too.
    const std::smatch typed = find(L, std::regex("   Enter sky AND sigma/pixel \\(df:(.{8})(.{7})\\): "), at);
    ASSERT_FALSE(typed.empty()) << r.output;
    EXPECT_NEAR(std::stod(typed[1].str()), level, 1.0);
    EXPECT_NEAR(std::stod(typed[2].str()), sg, 0.1 * sg);
}

// "gsky" on a gradient along the rows, with a bright star on one of the
// sampled rows entered with "rbst" beforehand: the star's pixels are cut
// from its row's mode, so the sky is that of the gradient.
TEST(SkyE2E, StripSkyOnAGradientWithABrightStar) {
    TempDir dir;
    write_parmfile(dir, {{76, " 45    /  idhis"}});
    int seed = -11;
    write_picture(dir.file("grad.fits"), 200, 400, [&](int i, int j) {
        const double r2 = (i - 100) * (i - 100) + (j - 191) * (j - 191);
        return static_cast<int>(std::lround(1000 + 0.5 * j + 40000 * std::exp(-r2 / 8) + 5 * xov::gasdev(seed)));
    });
    const auto r = run_xov(dir,
                           "rdis 1 grad\n"
                           "rbst\n1\n100 191 12\n"
                           "gsky 1\n"
                           "gsky 1 50 150 101 200\n"
                           "stop\n");
    EXPECT_EQ(r.status, 0);
    const auto& L = r.lines;
    int at = 0;
    const std::smatch star =
        find(L, std::regex("  Enter number of bright star \\(0=flush\\) \\[ 0\\]:  Enter x,y,radius for star 1: "), at);
    EXPECT_FALSE(star.empty()) << r.output;

    // Whole picture: 20 rows 11, 31, ..., 391.
    const std::regex row("^(?:xov +[0-9]+>> )? #([ 0-9]{4}): MODE:(.{10})");
    for (int k = 1; k <= 20; ++k) {
        const std::smatch m = find(L, row, at);
        ASSERT_FALSE(m.empty()) << r.output;
        const int j = std::stoi(m[1].str());
        EXPECT_EQ(j, 20 * k - 9);
        // Every row's mode is the gradient there, the star's row included.
        EXPECT_NEAR(std::stod(m[2].str()), 1000 + 0.5 * j, 1.5) << "row " << j;
    }
    const std::regex summary("^  Sky from(.{3}) rows: (.{10})  sigma/pix: (.{9})  total pixels used:(.*)$");
    std::smatch s = find(L, summary, at);
    ASSERT_FALSE(s.empty()) << r.output;
    EXPECT_EQ(std::stoi(s[1].str()), 20);
    const double sky = std::stod(s[2].str()), sig = std::stod(s[3].str());
    EXPECT_NEAR(sky, 1000 + 0.5 * 201, 1.5);  // median of rows 191 and 211
    EXPECT_NEAR(sig, 5, 0.5);
    EXPECT_LT(std::stoi(s[4].str()), 20 * 200);  // the star's pixels are not used
    const std::smatch ratio = find(L, std::regex("^    sig/mode = (.{7})$"), at);
    ASSERT_FALSE(ratio.empty()) << r.output;
    EXPECT_NEAR(std::stod(ratio[1].str()), sig / sky, 0.00006);

    // A region of 100 rows: 20 rows spaced 5 from row 104, columns 50..150.
    for (int k = 1; k <= 20; ++k) {
        const std::smatch m = find(L, row, at);
        ASSERT_FALSE(m.empty()) << r.output;
        EXPECT_EQ(std::stoi(m[1].str()), 99 + 5 * k);
    }
    s = find(L, summary, at);
    ASSERT_FALSE(s.empty()) << r.output;
    EXPECT_NEAR(std::stod(s[2].str()), 1000 + 0.5 * 151.5, 1.5);

    // The star's line was read straight from the input: the count goes to
    // the history file, the star does not.
    const std::string hist = dir.read("fort.45");
    EXPECT_NE(hist.find("rbst\n"), std::string::npos) << hist;
    EXPECT_NE(hist.find("gsky 1\n"), std::string::npos) << hist;
    EXPECT_EQ(hist.find("191"), std::string::npos) << hist;
}

}  // namespace
