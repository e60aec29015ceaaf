// The survey pipeline on a chip whose catalogue bright stars mask every row
// that the chip statistics sample for the sky: the statistics take the sky
// from whole rows, or, where the discs cover the whole chip, with the discs
// left in; the finder then finds the faint stars away from the bright
// stars' discs as it does on the same chip without them, at the same depth,
// and no -99999 stands for a sky anywhere.  Judged against the truth of the
// pointing, through the real program with the stand-in catalogue service.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "interp/parmtable.h"
#include "photometry/phmread.h"
#include "support/mosaicfixture.h"
#include "support/piperun.h"
#include "support/testsupport.h"
#include "support/tychoanswer.h"

namespace {

using xovtest::PipeRun;
using xovtest::TempDir;
using xovtest::XovRun;

constexpr double kPi = 3.14159265358979323846;

struct Place {
    double x, y;
};

// The two bright stars: on the middle column, their discs in the chip
// statistics (radius 290 at magnitude 9.7, 1025 at 9.6) covering every
// row sampled between columns 50 and 550.
const Place kBright[2] = {{300.0, 200.0}, {300.0, 560.0}};
// Faint stars farther than this from both bright stars lie clear of the
// discs the finder masks (radius under 200 at these magnitudes, their
// centres some 25 pixels off the star).
constexpr double kClear = 240.0;

// One 600 x 800 chip with faint stars on a grid of 30 pixels (peaks of 500
// to 5,000 ADU over a sky of 800 with a noise of 23) and, when `bright`,
// the two bright stars saturated with their bleeding columns.
xovtest::Mosaic pointing(const std::string& name, bool bright) {
    xovtest::Mosaic m;
    m.pointing = name;
    m.nchips = 1;
    m.ni = 600;
    m.nj = 800;
    const xovtest::ChipWcs w = m.wcs(1, 1);
    std::mt19937 g(7);
    std::uniform_real_distribution<double> jit(-6.0, 6.0), lpeak(std::log(500.0), std::log(5000.0));
    const double area = 2.0 * kPi * m.sigma * m.sigma;
    for (double y = 20.0; y <= m.nj - 20.0; y += 30.0)
        for (double x = 20.0; x <= m.ni - 20.0; x += 30.0) {
            double ra = 0, dec = 0;
            w.sky(x + jit(g), y + jit(g), ra, dec);
            m.stars.push_back({ra, dec, std::exp(lpeak(g)) * area});
        }
    if (bright)
        for (const Place& b : kBright) {
            double ra = 0, dec = 0;
            w.sky(b.x, b.y, ra, dec);
            m.saturated.push_back({ra, dec, 3.0e7, 60});
        }
    return m;
}

// The faint stars at least 12 pixels inside the chip and clear of the
// bright stars' discs.
std::vector<Place> clear_stars(const xovtest::Mosaic& m) {
    std::vector<Place> v;
    const xovtest::ChipWcs w = m.wcs(1, 1);
    for (const xovtest::SkyStar& s : m.stars) {
        double x = 0, y = 0;
        w.pixel(s.ra, s.dec, x, y);
        bool clear = x >= 12 && x <= m.ni - 12 && y >= 12 && y <= m.nj - 12;
        for (const Place& b : kBright) clear = clear && std::hypot(x - b.x, y - b.y) > kClear;
        if (clear) v.push_back({x, y});
    }
    return v;
}

// The entries of a chip's catalogue.
std::vector<Place> entries(const TempDir& dir, const std::string& phm) {
    std::ifstream in(dir.file(phm));
    xov::PhmLoaded o;
    xov::readrad2(in, o, 100000, xov::default_photparm().ideld);
    std::vector<Place> v;
    for (int k = 0; k < o.nob; ++k) v.push_back({o.ri[static_cast<std::size_t>(k)], o.rj[static_cast<std::size_t>(k)]});
    return v;
}

// The stars of `stars` with an entry within 1 pixel.
int found(const std::vector<Place>& cat, const std::vector<Place>& stars) {
    int n = 0;
    for (const Place& p : stars) {
        bool hit = false;
        for (const Place& e : cat) hit = hit || std::hypot(e.x - p.x, e.y - p.y) <= 1.0;
        n += hit;
    }
    return n;
}

// The entries clear of the bright stars: faint stars and what the
// threshold lets through of the noise.
int clear_entries(const std::vector<Place>& cat) {
    int n = 0;
    for (const Place& e : cat) {
        bool clear = true;
        for (const Place& b : kBright) clear = clear && std::hypot(e.x - b.x, e.y - b.y) > kClear;
        n += clear;
    }
    return n;
}

// The chip report of the pointing: .sta, .sta.check or .sta.CHECK.
std::string statistics(const TempDir& dir, const std::string& pointing) {
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        const std::string n = e.path().filename().string();
        if (n.rfind(pointing + ".sta", 0) == 0 && n.find(".B") == std::string::npos) return dir.read(n);
    }
    return {};
}

// The two numbers after `label` on the first line that holds it; false
// when no line does.
bool numbers_after(const std::vector<std::string>& lines, const std::string& label, double& a, double& b) {
    for (const std::string& l : lines) {
        const std::size_t k = l.find(label);
        if (k == std::string::npos) continue;
        std::istringstream in(l.substr(k + label.size()));
        return static_cast<bool>(in >> a >> b);
    }
    return false;
}

// The pipeline on pointing `name`, the stand-in serving `answer` (which it
// reads afresh for every request).
XovRun run_pipeline(const TempDir& dir, const PipeRun& pr, const std::string& answer, const std::string& name) {
    dir.write("cat.tycho", answer);
    return pr.run("pset igetstar 1\nset bsmag2 11\npipe 0\n" + name + "_g\nauto\n1 0\nstop\n");
}

TEST(PipelineMaskedSky, BrightStarDiscsOverEverySampledRow) {
    TempDir dir;
    const PipeRun pr(dir);
    // The same chip without the bright stars, and no catalogue answer.
    const xovtest::Mosaic plain = pointing("Q0", false);
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), plain), 0);
    const XovRun without = run_pipeline(dir, pr, "", "Q0");
    ASSERT_TRUE(dir.exists("Q0^1g.phm")) << without.output;
    const std::vector<Place> clear = clear_stars(plain);
    ASSERT_GE(clear.size(), 80u);
    const std::vector<Place> plain_cat = entries(dir, "Q0^1g.phm");
    const int reference = found(plain_cat, clear);
    ASSERT_GE(reference, static_cast<int>(0.9 * static_cast<double>(clear.size()))) << without.output;
    const int plain_clear = clear_entries(plain_cat);

    struct Case {
        const char* what;
        std::string pointing;
        double vt;          // Tycho VT = BT: magnitude VT + 0.14
        std::string where;  // the line saying where the chip's sky came from
    };
    const std::vector<Case> cases = {
        {"discs over the sampled rows, not over whole rows", "Q1", 9.56,
         "  ++ no row sky for chip 1; sky from whole rows"},
        {"discs over the whole chip", "Q2", 9.46, "  ++ bright-star discs cover chip 1; sky taken with the discs left in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const xovtest::Mosaic m = pointing(c.pointing, true);
        ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
        std::vector<xovtest::TycStar> cat;
        for (const Place& b : kBright) cat.push_back({b.x, b.y, c.vt, c.vt});
        const XovRun run = run_pipeline(dir, pr, xovtest::tycho_answer(m.wcs(1, 1), cat), c.pointing);
        ASSERT_NE(run.output.find("   2 bright stars between mags"), std::string::npos) << run.output;
        // The statistics sample no row between the discs.
        EXPECT_TRUE(xovtest::in_order(run.lines, {" ++ no row kept, no sky from rows", c.where}));
        EXPECT_EQ(run.output.find("-99999"), std::string::npos) << run.output;

        // The chip's sky and noise, near 800 and 23, in the report and
        // given to the finder.
        const std::string sta = statistics(dir, c.pointing);
        ASSERT_FALSE(sta.empty()) << run.output;
        EXPECT_EQ(sta.find("-99999"), std::string::npos) << sta;
        EXPECT_EQ(sta.find("***"), std::string::npos) << sta;
        const std::vector<std::string> rows = xovtest::split_lines(sta);
        ASSERT_GE(rows.size(), 3u) << sta;
        std::istringstream line(rows[2]);
        int chip = 0, stars = 0;
        double sky = 0, rms = 0;
        ASSERT_TRUE(line >> chip >> sky >> rms >> stars) << sta;
        EXPECT_NEAR(sky, 800.0, 5.0) << sta;
        EXPECT_NEAR(rms, 22.6, 3.0) << sta;
        EXPECT_EQ(stars, 2) << sta;
        ASSERT_TRUE(numbers_after(run.lines, "Precomputed sky,sig used:", sky, rms)) << run.output;
        EXPECT_NEAR(sky, 800.0, 5.0);
        EXPECT_NEAR(rms, 22.6, 3.0);

        // Clear of the discs the catalogue is as deep as without the bright
        // stars: its faint stars found, and no more noise let through.
        const std::string phm = c.pointing + "^1g.phm";
        ASSERT_TRUE(dir.exists(phm)) << run.output;
        EXPECT_EQ(dir.read(phm).find("-99999"), std::string::npos);
        const std::vector<Place> got = entries(dir, phm);
        EXPECT_GE(found(got, clear), static_cast<int>(std::ceil(0.8 * reference)));
        EXPECT_LE(clear_entries(got), 1.25 * plain_clear) << plain_clear;
    }
}

}  // namespace
