// The crowded-field photometry through the real program: "find" then
// "xovh", "apph" and "appg" on simulated fields of isolated Gaussian stars
// and exponential galaxies, with their questions, printed lines and files.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "interp/parmtable.h"
#include "photometry/phmread.h"
#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::find_out;
using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::XovRun;

// A picture of ni x nj values, (i, j) 1-based.
struct Image {
    int ni = 0, nj = 0;
    std::vector<double> v;
    Image(int a, int b, double fill) : ni(a), nj(b), v(static_cast<std::size_t>(a) * static_cast<std::size_t>(b), fill) {}
    double& at(int i, int j) { return v[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ni) + static_cast<std::size_t>(i - 1)]; }
    void write(const std::string& path) {
        ASSERT_EQ(xovtest::write_fits(path, {{ni, nj, LONG_IMG, {}, [this](int i, int j) { return static_cast<int>(std::lround(at(i, j))); }}}), 0);
    }
    // As 32-bit reals, NaN values blank.
    void write_real(const std::string& path) {
        xovtest::FitsUnit u{ni, nj, FLOAT_IMG};
        u.real = [this](int i, int j) { return at(i, j); };
        ASSERT_EQ(xovtest::write_fits(path, {u}), 0);
    }
};

struct Source {
    double x = 0, y = 0, flux = 0;
    bool galaxy = false;
};

// A pixel-integrated Gaussian star of sigma s.
void add_star(Image& im, const Source& st, double s) {
    const auto cdf = [&](double u) { return 0.5 * std::erfc(-u / (s * std::sqrt(2.0))); };
    const int h = static_cast<int>(6 * s) + 2;
    for (int j = static_cast<int>(st.y) - h; j <= static_cast<int>(st.y) + h; ++j)
        for (int i = static_cast<int>(st.x) - h; i <= static_cast<int>(st.x) + h; ++i) {
            if (i < 1 || j < 1 || i > im.ni || j > im.nj) continue;
            const double fx = cdf(i + 0.5 - st.x) - cdf(i - 0.5 - st.x), fy = cdf(j + 0.5 - st.y) - cdf(j - 0.5 - st.y);
            im.at(i, j) += st.flux * fx * fy;
        }
}

// An exponential disc of scale length a (total flux within the drawn box),
// integrated over 7 x 7 points per pixel.
void add_galaxy(Image& im, const Source& g, double a) {
    const int h = static_cast<int>(12 * a);
    const double norm = g.flux / (2.0 * M_PI * a * a);
    for (int j = static_cast<int>(g.y) - h; j <= static_cast<int>(g.y) + h; ++j)
        for (int i = static_cast<int>(g.x) - h; i <= static_cast<int>(g.x) + h; ++i) {
            if (i < 1 || j < 1 || i > im.ni || j > im.nj) continue;
            double sum = 0;
            for (int b = 0; b < 7; ++b)
                for (int c = 0; c < 7; ++c) {
                    const double dx = i - 0.5 + (c + 0.5) / 7.0 - g.x, dy = j - 0.5 + (b + 0.5) / 7.0 - g.y;
                    sum += std::exp(-std::sqrt(dx * dx + dy * dy) / a);
                }
            im.at(i, j) += norm * sum / 49.0;
        }
}

void add_noise(Image& im, double rn, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> n(0.0, 1.0);
    for (double& x : im.v) x += n(gen) * std::sqrt(std::max(x, 0.0) + rn * rn);
}

// Isolated stars (sigma 1.5) and galaxies (scale 2.5) on a grid of 50 px,
// sky 1000.
struct Field {
    Image im{400, 400, 1000.0};
    std::vector<Source> src;
};

Field isolated_field() {
    Field f;
    std::mt19937 gen(4);
    std::uniform_real_distribution<double> jit(-0.5, 0.5);
    int k = 0;
    for (int gy = 0; gy < 7; ++gy)
        for (int gx = 0; gx < 7; ++gx, ++k) {
            Source s{50.0 + 50.0 * gx + jit(gen), 50.0 + 50.0 * gy + jit(gen), 0.0, k % 5 == 2};
            s.flux = s.galaxy ? 2.0e5 * (1 + k % 3) : 2.0e4 * std::pow(10.0, (k % 7) / 6.0);
            f.src.push_back(s);
            if (s.galaxy)
                add_galaxy(f.im, s, 2.5);
            else
                add_star(f.im, s, 1.5);
        }
    add_noise(f.im, 5.0, 7);
    return f;
}

void write_with_wcs(Image& im, const std::string& path) {
    ASSERT_EQ(xovtest::write_fits(path, {{im.ni, im.nj, LONG_IMG,
                                          {"CRPIX1 = 200", "CRPIX2 = 200", "CRVAL1 = 150.0", "CRVAL2 = 2.0", "CD1_1 = -0.0001", "CD1_2 = 0.0",
                                           "CD2_1 = 0.0", "CD2_2 = 0.0001"},
                                          [&im](int i, int j) { return static_cast<int>(std::lround(im.at(i, j))); }}}),
              0);
}

// "apph" through the program: the .phm file with an object block per
// listed object, and the .asm file beside it for a picture with world
// co-ordinates.
TEST(CrowdPhotE2E, ApphWritesThePhotometryAndAstrometryFiles) {
    TempDir dir;
    Field f = isolated_field();
    write_with_wcs(f.im, dir.file("field.fits"));
    const XovRun r = run_xov(dir, "set thresky 3\nrdis 1 field\nfind 1 fld c\n0\napph 1 field c 31\nn\nstop\n");
    ASSERT_TRUE(dir.exists("field.phm")) << r.output;
    const auto lines = xovtest::split_lines(dir.read("field.phm"));
    EXPECT_EQ(lines[1].substr(0, 47), " SKY APERT: 62  1ST APERT:  3  LAST APERT: 31 2");
    // Header of four lines, then three lines per object (15 apertures).
    ASSERT_EQ((lines.size() - 4) % 3, 0u);
    EXPECT_EQ((lines.size() - 4) / 3, f.src.size());
    EXPECT_GE(find_out(r.lines, "   ..... checking for objects near bright objects"), 0);
    ASSERT_TRUE(dir.exists("field.asm"));
    EXPECT_EQ(xovtest::split_lines(dir.read("field.asm")).size() >= f.src.size(), true);
}

// End of input after the measurement: at the plot question of "xovh" and
// inside the reference-star dialogue of "appg", the files are written.
TEST(CrowdPhotE2E, EndOfInputAfterTheMeasurementWritesTheFiles) {
    struct Case {
        std::string script, file;
    };
    for (const Case& c : {Case{"xovh 1 eof c 21\nn\n\n", "eof.phm"}, Case{"appg 1 gap c 21\nn\n", "gap.phm"}}) {
        SCOPED_TRACE(c.script);
        TempDir dir;
        Field f = isolated_field();
        f.im.write(dir.file("field.fits"));
        const XovRun r = run_xov(dir, "set thresky 3\nrdis 1 field\nfind 1 fld c\n0\n" + c.script);
        EXPECT_TRUE(dir.exists(c.file)) << r.output;
    }
}

// A 200 x 200 picture is too narrow for the row sky between its margins
// (rows of 199 pixels or fewer are not measured): the back-up sky comes
// from whole rows, near the picture's sky of 1000.  A star in a dark patch
// (sky 400, below half the back-up sky) keeps the sky of its ring, wholly
// in the patch.  A star whose surroundings hold next to no data (blank
// pixels from 5 to 26 pixels off its centre but for half a row, so that too
// few pixels are left in either ring) takes the smaller ring, then the
// back-up sky; no failure value shows anywhere.
TEST(CrowdPhotE2E, ANarrowPictureTakesItsBackupSkyFromWholeRows) {
    TempDir dir;
    Image im(200, 200, 1000.0);
    for (int j = 75; j <= 125; ++j)
        for (int i = 75; i <= 125; ++i) im.at(i, j) = 400.0;
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{
             {30.2, 30.4}, {30.3, 170.1}, {170.4, 30.2}, {169.8, 170.3}, {30.1, 100.2}, {170.2, 99.7}, {100.3, 30.1}, {99.6, 170.4}, {100.2, 99.8}})
        add_star(im, {x, y, 5.0e4, false}, 1.5);
    add_noise(im, 5.0, 3);
    const double wx = 30.2, wy = 30.4;  // the star among blank pixels
    for (int j = 1; j <= 60; ++j)
        for (int i = 1; i <= 60; ++i) {
            const double r = std::hypot(i - wx, j - wy);
            if (r >= 5.0 && r <= 26.0 && !(j == 30 && i > 30)) im.at(i, j) = std::nan("");
        }
    im.write_real(dir.file("narrow.fits"));
    const XovRun r = run_xov(dir, "set thresky 3\nrdis 1 narrow\nfind 1 nar c\n0\nxovh 1 nar c 15\nn\n\n");
    ASSERT_TRUE(dir.exists("nar.phm")) << r.output;
    EXPECT_EQ(r.output.find("-99999"), std::string::npos) << r.output;
    const std::string phm = dir.read("nar.phm");
    EXPECT_EQ(phm.find("-99999"), std::string::npos) << phm;

    const int b = find_out(r.lines, "  ++ no row sky; back-up sky from whole rows");
    ASSERT_GE(b, 0) << r.output;
    const std::string head = "   Computed Back-up sky value: ";
    int v = -1;
    for (int q = b; q < static_cast<int>(r.lines.size()) && v < 0; ++q)
        if (r.lines[static_cast<std::size_t>(q)].rfind(head, 0) == 0) v = q;
    ASSERT_GT(v, b) << r.output;
    const float backup = std::stof(r.lines[static_cast<std::size_t>(v)].substr(head.size()));
    EXPECT_NEAR(backup, 1000.0f, 15.0f);

    // The star among blank pixels: the smaller ring, then the back-up sky.
    const int low = find_out(r.lines, "  ... sky too low, reduced sky aperture used ", v);
    ASSERT_GT(low, v) << r.output;
    const std::string again = "     +++ sky problem, recomputed: ";
    int s = -1;
    for (int q = low; q < static_cast<int>(r.lines.size()) && s < 0; ++q)
        if (r.lines[static_cast<std::size_t>(q)].rfind(again, 0) == 0) s = q;
    ASSERT_GT(s, low) << r.output;
    EXPECT_FLOAT_EQ(std::stof(r.lines[static_cast<std::size_t>(s)].substr(again.size())), backup);

    // In the file: the wild star with the back-up sky, the star in the
    // patch with the patch's sky, every other with its own.
    std::ifstream in(dir.file("nar.phm"));
    xov::PhmLoaded o;
    xov::readrad2(in, o, 100, xov::default_photparm().ideld);
    int patch = 0, wild = 0;
    for (int n = 0; n < o.nob; ++n) {
        const auto k = static_cast<std::size_t>(n);
        if (std::abs(o.ri[k] - 100.0f) < 2.0f && std::abs(o.rj[k] - 100.0f) < 2.0f) {
            ++patch;
            EXPECT_NEAR(o.sky[k], 400.0f, 10.0f);
        } else if (std::abs(o.ri[k] - wx) < 2.0f && std::abs(o.rj[k] - wy) < 2.0f) {
            ++wild;
            EXPECT_NEAR(o.sky[k], backup, 0.05f);
        } else {
            EXPECT_GT(o.sky[k], 900.0f) << n;
        }
    }
    EXPECT_EQ(patch, 1) << phm;
    EXPECT_EQ(wild, 1) << phm;
}

}  // namespace

namespace {

// Stars on a 50 px grid round a bright exponential galaxy (scale 6) in the
// middle, which the bright-galaxy pass measures again.
void write_bright_galaxy(const TempDir& dir) {
    Image im(400, 400, 1000.0);
    int k = 0;
    for (int gy = 0; gy < 7; ++gy)
        for (int gx = 0; gx < 7; ++gx, ++k) {
            const double x = 50.3 + 50.0 * gx, y = 49.8 + 50.0 * gy;
            if (std::abs(x - 200) < 120 && std::abs(y - 200) < 120) continue;
            add_star(im, {x, y, 2.0e4 * std::pow(15.0, (k % 5) / 4.0), false}, 1.5);
        }
    add_galaxy(im, {200.2, 199.7, 3.0e6, true}, 6.0);
    add_noise(im, 5.0, 11);
    im.write(dir.file("gal.fits"));
}

}  // namespace

// The bright-galaxy factor: "set" refuses a factor below 1 (or one that is
// no number) and the pass runs with the factor it had; a factor below 1
// read from the parameter file is refused at start-up with a line, and the
// pass runs with the default.  "xovh", "apph" and "appg" all go on to their
// photometry file and the program to its exit line.
TEST(CrowdPhotE2E, BrightGalaxyFactorBelowOne) {
    const std::string refused = "*** bgfac below 1 can give the bright galaxies a diameter below the smallest aperture: bgfac stays 2.0 ***";
    const std::string from_file =
        " *** xovarm.dat: bgfac 0.0 refused, bgfac below 1 can give the bright galaxies a diameter below the smallest aperture; default 2.0 used ***";
    const std::string series = "   # of apt: 26  Max diam (pix): 79  Delta D: 3";
    struct Case {
        std::string what, set, command;
        bool from_file;  // the parameter file holds a factor of 0
    };
    const Case cases[] = {
        {"set 0, appg", "set bgfac 0\n", "appg 1 out c 40\nn\n\n", false},
        {"set -1, apph", "set bgfac -1\n", "apph 1 out c 40\nn\n", false},
        {"set -1e30 then saved, xovh", "set bgfac -1e30\nset save\n", "xovh 1 out c 40\nn\n\n\nn\nn\n\n\n", false},
        {"file 0, appg", "", "appg 1 out c 40\nn\n\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_bright_galaxy(dir);
        if (c.from_file) xovtest::write_parmfile(dir, {{61, " 0.0    /  BGFAC"}});
        const XovRun r = run_xov(dir, c.set + "set thresky 3\nrdis 1 gal\nfind 1 fld c\n0\n" + c.command + "stop\n");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("  ...Exit xov: "), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("  .... Re-doing bright galaxies"), std::string::npos) << r.output;
        EXPECT_EQ(xovtest::occurrences(r.lines, refused), c.from_file ? 0 : 1) << r.output;
        EXPECT_EQ(xovtest::find_line(r.lines, from_file) >= 0, c.from_file) << r.output;
        EXPECT_EQ(xovtest::occurrences(r.lines, series), 1) << r.output;
        EXPECT_EQ(xovtest::occurrences(r.lines, "bright galaxies not re-done"), 0) << r.output;
        EXPECT_TRUE(dir.exists("out.phm")) << r.output;
        // "set save" kept the factor that stood.
        if (c.set.find("save") != std::string::npos) {
            EXPECT_NE(dir.read("xovarm.dat").find(" 2.0    /  BGFAC"), std::string::npos) << dir.read("xovarm.dat");
        }
    }
}

// The settings the photometry commands change for good, and only those:
// the bright-galaxy pass of "xovh" keeps the factor it lowered when the
// wider series did not fit, the reference-star check of "arf" leaves the
// print switch at 0, "psph" holds nvpsf to at most 4 (a typed 3 stays);
// "set save" afterwards writes what the command left.
TEST(CrowdPhotE2E, CommandsChangeOnlyTheirOwnSettings) {
    struct Case {
        std::string what, command, shows;  // shows: a line that tells the step ran
        bool bgfac_lowered, iprt_cleared;
    };
    const Case cases[] = {
        {"xovh", "xovh 1 out c 40\nn\n\n\nn\nn\n\n\n", "BGFAC decreased", true, false},
        {"arf", "arf 1\n\n\n\n\n\n", "The following objs are set for deletion", false, true},
        {"psph", "psph 1\nps\n\n\n\n\n\n", "ps.phm", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_bright_galaxy(dir);
        const XovRun r = run_xov(dir, "set bgfac 40\nset iprt 1\nset nvpsf 3\nset thresky 3\nrdis 1 gal\nfind 1 fld c\n0\n" + c.command +
                                          "set save\nstop\n");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(std::any_of(r.lines.begin(), r.lines.end(), [&](const std::string& l) { return l.find(c.shows) != std::string::npos; }))
            << r.output;
        const std::string parm = dir.read("xovarm.dat");
        EXPECT_EQ(parm.find(" 40.0    /  BGFAC") == std::string::npos, c.bgfac_lowered) << parm;
        EXPECT_EQ(parm.find(" 1    /  IPRT") == std::string::npos, c.iprt_cleared) << parm;
        if (c.iprt_cleared) {
            EXPECT_NE(parm.find(" 0    /  IPRT"), std::string::npos) << parm;
        }
        EXPECT_NE(parm.find(" 3   /  nvpsf "), std::string::npos) << parm;
    }
}
