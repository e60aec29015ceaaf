// A frame with saturated stars whose charge bleeds along their columns,
// sky 1000, through the real program with the offered answers: the mode of
// a window an eighth saturated ("pmod"), the flattenings ("sfla", "cfla",
// "pcfl", "pflt" of degree 3, and "cfla" and "pflt" through "mfo" on the
// listed file) keep every row and column at its sky and make no pixel
// negative, and the photometry ("auph", "1aup", "phot") of stars whose sky
// ring crosses a trail finds their skies and their magnitudes.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/fieldfiles.h"
#include "support/fitsfixture.h"
#include "support/flattening.h"
#include "support/image.h"
#include "support/testsupport.h"

namespace {

using xovtest::Image;
using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::XovRun;

constexpr int kSize = 400;
constexpr double kSky = 1000.0;
constexpr int kFull = 32000;  // the level a saturated pixel holds (adusat is 29000)

struct Bleeder {
    double x, y, flux;
    int up, down, width;  // rows of the trail above and below the core, its columns
};

// Four saturated stars; the first one's trail runs through 85 % of its
// columns, the others' through a third to two thirds.
const std::vector<Bleeder> kBleeders = {
    {80.4, 200.3, 4e7, 170, 170, 3}, {200.2, 120.6, 2e7, 90, 60, 2}, {310.7, 260.2, 3e7, 110, 140, 4}, {352.3, 60.8, 1e7, 40, 50, 1}};

struct Truth {
    int i, j;  // the list's place
    double x, y, flux;
};

// Stars below saturation: the first six 12 to 16 columns from a trail, so
// that their sky rings cross it, the others on open sky.
const std::vector<Truth> kStars = {
    {94, 110, 94.3, 110.4, 40000}, {67, 290, 66.6, 290.2, 25000},  {214, 185, 214.1, 184.8, 30000},
    {296, 200, 296.4, 199.6, 20000}, {324, 340, 323.8, 340.3, 35000}, {366, 40, 365.5, 40.4, 15000},
    {150, 330, 150.2, 330.1, 30000}, {250, 330, 249.6, 330.5, 20000}, {150, 40, 150.3, 39.7, 25000},
    {260, 230, 259.8, 230.2, 40000}};

// The integral of a Gaussian of sigma sg centred on c over pixel k.
double pixel_share(int k, double c, double sg) {
    const auto cdf = [&](double u) { return 0.5 * std::erfc(-(u - c) / (sg * std::numbers::sqrt2)); };
    return cdf(k + 0.5) - cdf(k - 0.5);
}

void add_gaussian(std::vector<double>& im, double x, double y, double flux, double sg, int reach) {
    for (int j = std::max(1, static_cast<int>(y) - reach); j <= std::min(kSize, static_cast<int>(y) + reach); ++j)
        for (int i = std::max(1, static_cast<int>(x) - reach); i <= std::min(kSize, static_cast<int>(x) + reach); ++i)
            im[static_cast<std::size_t>((j - 1) * kSize + i - 1)] += flux * pixel_share(i, x, sg) * pixel_share(j, y, sg);
}

// The frame: sky 1000 with the noise of the counts; stars of sigma 1.5;
// the saturated stars with a core of sigma 2 and a halo of sigma 8 (4 %
// of the flux), cut at the full level, and their trails at it.
Image bleeding_frame() {
    std::vector<double> im(static_cast<std::size_t>(kSize * kSize), kSky);
    for (const Truth& s : kStars) add_gaussian(im, s.x, s.y, s.flux, 1.5, 12);
    for (const Bleeder& b : kBleeders) {
        add_gaussian(im, b.x, b.y, 0.96 * b.flux, 2.0, 20);
        add_gaussian(im, b.x, b.y, 0.04 * b.flux, 8.0, 40);
    }
    std::mt19937 gen(17);
    std::normal_distribution<double> g(0.0, 1.0);
    Image p(kSize, kSize, 0);
    for (int j = 1; j <= kSize; ++j)
        for (int i = 1; i <= kSize; ++i) {
            const double v = im[static_cast<std::size_t>((j - 1) * kSize + i - 1)];
            p.at(i, j) = static_cast<int>(std::lround(std::min(v + std::sqrt(v) * g(gen), static_cast<double>(kFull))));
        }
    for (const Bleeder& b : kBleeders) {
        const int c = static_cast<int>(std::lround(b.x)), r = static_cast<int>(std::lround(b.y));
        for (int j = std::max(1, r - b.down); j <= std::min(kSize, r + b.up); ++j)
            for (int i = c - (b.width - 1) / 2; i <= c + b.width / 2; ++i) p.at(i, j) = kFull;
    }
    return p;
}

void write(const TempDir& dir, const std::string& name, const Image& p) { p.write(dir.file(name + ".fits")); }

Image read(const TempDir& dir, const std::string& name) {
    const auto f = xovtest::read_fits(dir.file(name + ".fits"));
    EXPECT_EQ(f.status, 0) << name;
    Image p(static_cast<int>(f.n1), static_cast<int>(f.n2), 0);
    p.v = f.pix;
    return p;
}

// The frame with its list of the stars below saturation as name.fits and
// name.pos.
void write_field(const TempDir& dir, const std::string& name, const Image& p) {
    write(dir, name, p);
    std::vector<xovtest::PosEntry> entries;
    for (const Truth& s : kStars) entries.push_back({s.i, s.j, 0, p.at(s.i, s.j)});
    std::string heading = "stars beside bleeding columns";
    heading.resize(60, ' ');
    dir.write(name + ".pos", xovtest::pos_text(heading, entries));
}

double median(std::vector<int> v) {
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>((v.size() - 1) / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

std::vector<int> column(const Image& p, int i) {
    std::vector<int> c;
    for (int j = 1; j <= p.nj; ++j) c.push_back(p.at(i, j));
    return c;
}

// ---------------------------------------------------------------- pmod

TEST(BleedingStars, WindowModeOfAnEighthSaturatedIsTheSky) {
    TempDir dir;
    const Image p = bleeding_frame();
    write(dir, "f", p);
    // Columns 290 .. 329, rows 150 .. 249: the trail of the third star,
    // its four columns and its core, about an eighth of the window.
    int full = 0;
    for (int j = 150; j <= 249; ++j)
        for (int i = 290; i <= 329; ++i) full += p.at(i, j) >= kFull;
    ASSERT_GE(full, 4000 / 10);
    ASSERT_LE(full, 4000 / 6);
    const XovRun r = run_xov(dir, "rdis 1 f\nboxe 1 290 329 150 249\npmod 1\nstop\n");
    static const std::regex line(R"(MODE: *(-?[0-9.]+) +MED: *(-?[0-9.]+))");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.output, m, line)) << r.output;
    EXPECT_NEAR(std::stod(m[1]), kSky, 15.0) << m[0];
    EXPECT_NEAR(std::stod(m[2]), kSky, 15.0) << m[0];
}

// ---------------------------------------------------------------- flattening

using xovtest::Flattening;

class BleedingStarsFlattening : public ::testing::TestWithParam<Flattening> {};

// Every row and column median within 2 % of what it was, and no negative
// pixel; a flattening that finds nothing to flatten by may leave the
// picture as it was.
TEST_P(BleedingStarsFlattening, RowsAndColumnsKeepTheirSky) {
    const Flattening& c = GetParam();
    TempDir dir;
    const Image before = bleeding_frame();
    write(dir, "f", before);
    const XovRun r = run_xov(dir, "rdis 1 f\n" + c.script + "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const Image after = read(dir, c.mfo ? "f" : "out");
    ASSERT_EQ(after.v.size(), before.v.size()) << r.output;
    int rows = 0, cols = 0;
    double worst = 0.0;
    for (int k = 1; k <= kSize; ++k) {
        const double r0 = median(before.row(k)), r1 = median(after.row(k));
        const double c0 = median(column(before, k)), c1 = median(column(after, k));
        if (std::fabs(r1 - r0) > 0.02 * r0 && ++rows <= 5) ADD_FAILURE() << "row " << k << ": sky " << r0 << " became " << r1;
        if (std::fabs(c1 - c0) > 0.02 * c0 && ++cols <= 5) ADD_FAILURE() << "column " << k << ": sky " << c0 << " became " << c1;
        worst = std::max({worst, std::fabs(r1 / r0 - 1.0), std::fabs(c1 / c0 - 1.0)});
    }
    const long negative = std::count_if(after.v.begin(), after.v.end(), [](int v) { return v < 0; });
    EXPECT_EQ(rows, 0) << "largest change " << worst;
    EXPECT_EQ(cols, 0) << "largest change " << worst;
    EXPECT_EQ(negative, 0);
}

INSTANTIATE_TEST_SUITE_P(
    OfferedAnswers, BleedingStarsFlattening,
    ::testing::Values(Flattening{"Sfla", "sfla 1\n\nwdis 1 out\nflat\n", false},
                      Flattening{"Cfla", "cfla 1\n\nwdis 1 out\nflat\n", false},
                      Flattening{"Pcfl", "pcfl 1\n\n\n\nwdis 1 out\nflat\n", false},
                      Flattening{"PfltDegree3", "pflt 1\n\n\n3\nwdis 1 out\nflat\n", false},
                      Flattening{"MfoCfla", "mfo\ncfla 1\n\nq\n", true},
                      Flattening{"MfoPflt", "mfo\npflt 1\n\n\n\n\nq\n", true}),
    [](const auto& info) { return std::string(info.param.what); });

// ---------------------------------------------------------------- photometry

double true_mag(const Truth& s) { return -2.5 * std::log10(s.flux); }

// The words of a line.
std::vector<std::string> words(const std::string& l) {
    std::istringstream in(l);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

TEST(BleedingStars, AuphFindsTheSkyAndTheMagnitudesBesideTrails) {
    TempDir dir;
    write_field(dir, "f", bleeding_frame());
    const XovRun r = run_xov(dir, "rdis 1 f\nrpof 1 f\nauph 1 au\n\n\n\n\n\n\n\n\nstop\n");
    ASSERT_TRUE(dir.exists("au.phm")) << r.output;
    const std::vector<std::string> file = xovtest::split_lines(dir.read("au.phm"));
    for (std::size_t n = 0; n < kStars.size(); ++n) {
        const std::size_t k = 2 + 3 * n;
        ASSERT_LT(k, file.size()) << dir.read("au.phm");
        const std::vector<std::string> w = words(file[k]);
        ASSERT_GE(w.size(), 12u) << file[k];
        const double exmag = std::stod(w[4]), sky = std::stod(w[10]);
        EXPECT_NEAR(sky, kSky, 10.0) << "star " << n + 1 << ": " << file[k];
        EXPECT_NEAR(exmag, true_mag(kStars[n]), 0.2) << "star " << n + 1 << ": " << file[k];
    }
}

TEST(BleedingStars, OneAuphMeasuresAStarBesideATrail) {
    for (std::size_t n = 0; n < 6; ++n) {
        const Truth& s = kStars[n];
        TempDir dir;
        write(dir, "f", bleeding_frame());
        const XovRun r = run_xov(dir, "rdis 1 f\n1aup 1 " + std::to_string(s.i) + " " + std::to_string(s.j) + "\n\nstop\n");
        static const std::regex line(R"(cts: *(-?[0-9.]+) +mag: *(-?[0-9.]+))");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.output, m, line)) << r.output;
        EXPECT_NEAR(std::stod(m[1]) / s.flux, 1.0, 0.17) << "star " << n + 1 << ": " << m[0];
        EXPECT_NEAR(std::stod(m[2]), true_mag(s), 0.2) << "star " << n + 1 << ": " << m[0];
    }
}

TEST(BleedingStars, PhotFindsTheSkyAndTheMagnitudesBesideTrails) {
    TempDir dir;
    write_field(dir, "f", bleeding_frame());
    const XovRun r = run_xov(dir, "rdis 1 f\nrpof 1 f\nphot 1 ph\n\n\nstop\n");
    ASSERT_TRUE(dir.exists("ph.phm")) << r.output;
    const std::vector<std::string> file = xovtest::split_lines(dir.read("ph.phm"));
    ASSERT_EQ(file.size(), kStars.size()) << dir.read("ph.phm");
    for (std::size_t n = 0; n < kStars.size(); ++n) {
        const std::vector<std::string> w = words(file[n]);
        ASSERT_GE(w.size(), 11u) << file[n];
        const double mag = std::stod(w[4]), sky = std::stod(w[9]);
        EXPECT_NEAR(sky, kSky, 10.0) << "star " << n + 1 << ": " << file[n];
        EXPECT_NEAR(mag, true_mag(kStars[n]), 0.2) << "star " << n + 1 << ": " << file[n];
    }
}

}  // namespace
