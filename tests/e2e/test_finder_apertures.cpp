// The object and sky apertures of the ring-sky finder "afin" through the
// real program.
//
// iobjdiam 3 to 7 on the ordinary frame: every object listed and no
// cosmic-ray hit (at 5 and 7 a noise peak beside a hit passed with the hit
// in its larger aperture, and the smoothed check then moved it onto the
// hit after the sharpness test had passed it where it stood: 13 and 11
// hits were listed).  Outer sky diameters up to 51 work (sky rings for
// large PSFs); 52 is refused with afin's line, 60 with that of "rejp".
// The pipeline's saturated-star search raises a user's sky ring by 10 at
// most to 51.  A frame of FWHM 7 found with the apertures that suit it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/fitsfixture.h"
#include "support/mosaicfixture.h"
#include "support/noise.h"
#include "support/ordinaryframe.h"
#include "support/piperun.h"
#include "support/testsupport.h"

namespace {

using xovtest::OrdinaryFrame;
using xovtest::TempDir;
using xovtest::XovRun;
using Places = std::vector<std::pair<int, int>>;

const OrdinaryFrame& frame() {
    static const OrdinaryFrame f;
    return f;
}

const std::string kEnter(40, '\n');

Places places(const TempDir& dir, const std::string& name) {
    Places v;
    if (!dir.exists(name)) return v;
    const std::vector<std::string> lines = xovtest::split_lines(dir.read(name));
    for (std::size_t k = 3; k < lines.size(); ++k) {
        std::istringstream in(lines[k]);
        int i = 0, j = 0;
        if (in >> i >> j) v.emplace_back(i, j);
    }
    return v;
}

bool listed_near(const Places& list, double x, double y, double d) {
    return std::any_of(list.begin(), list.end(), [&](const auto& p) { return std::fabs(p.first - x) <= d && std::fabs(p.second - y) <= d; });
}

int objects_found(const Places& list) {
    int n = 0;
    for (const xovtest::FrameObject& o : frame().objects) n += listed_near(list, o.x, o.y, 2) ? 1 : 0;
    return n;
}

int hits_listed(const Places& list) {
    int n = 0;
    for (const auto& [i, j] : frame().hits) n += listed_near(list, i, j, 1) ? 1 : 0;
    return n;
}

// afin on the ordinary frame with the settings given, one run each.
std::vector<std::pair<XovRun, Places>> afin_runs(const std::vector<std::string>& settings) {
    std::vector<std::unique_ptr<TempDir>> dirs;
    std::vector<xovtest::XovJob> jobs;
    for (const std::string& s : settings) {
        dirs.push_back(std::make_unique<TempDir>());
        frame().write(*dirs.back(), "field");
        jobs.push_back({dirs.back().get(), s + "rdis 1 field\nafin 1 af c\n" + kEnter + "stop\n"});
    }
    const std::vector<XovRun> out = xovtest::run_xov_many(jobs, 3);
    std::vector<std::pair<XovRun, Places>> v;
    for (std::size_t k = 0; k < out.size(); ++k) v.emplace_back(out[k], places(*dirs[k], "af.pos"));
    return v;
}

TEST(FinderApertures, NoHitListedAtAnyObjectDiameter) {
    const std::vector<std::string> diameters = {"3", "4", "5", "6", "7"};
    std::vector<std::string> settings;
    for (const std::string& d : diameters) settings.push_back("set iobjdiam " + d + "\n");
    const auto runs = afin_runs(settings);
    for (std::size_t k = 0; k < runs.size(); ++k) {
        SCOPED_TRACE("iobjdiam " + diameters[k]);
        EXPECT_EQ(objects_found(runs[k].second), static_cast<int>(frame().objects.size())) << runs[k].first.output;
        EXPECT_EQ(hits_listed(runs[k].second), 0);
    }
}

// Outer sky diameters of 42 to 51 (a ring for large PSFs) find the frame
// as the default ring does; 52 is refused with afin's line and finds
// nothing.
TEST(FinderApertures, OuterSkyDiametersUpTo51) {
    const std::vector<std::string> settings = {"set ior 42\n", "set iir 15\nset ior 45\n", "set iir 25\nset ior 51\n", "set ior 52\n"};
    const auto runs = afin_runs(settings);
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(settings[k]);
        const XovRun& r = runs[k].first;
        EXPECT_EQ(r.output.find("SKY DIAMETER TOO LARGE"), std::string::npos) << r.output;
        EXPECT_EQ(objects_found(runs[k].second), static_cast<int>(frame().objects.size())) << r.output;
        EXPECT_EQ(hits_listed(runs[k].second), 0);
    }
    const XovRun& refused = runs[3].first;
    EXPECT_EQ(xovtest::occurrences(refused.lines, " ***** SKY DIAMETER TOO LARGE ****"), 1) << refused.output;
    EXPECT_GE(xovtest::find_out(refused.lines, "  ... Total of     0 OBJECTS detected ..."), 0) << refused.output;
    EXPECT_TRUE(runs[3].second.empty());
}

// "rejp" with an outer sky diameter of 60: its line, and the list and the
// folder as they were.
TEST(FinderApertures, RejpRefusesAnOuterSkyDiameterAbove51) {
    TempDir dir;
    frame().write(dir, "field");
    const XovRun r = xovtest::run_xov(dir, "rdis 1 field\nrpof 1 field\nset ior 60\nrejp 1\nrejc 1\nset ior 51\nrejp 1\nstop\n");
    EXPECT_EQ(xovtest::occurrences(r.lines, " ***** SKY DIAMETER TOO LARGE ****"), 2) << r.output;
    // Only the run at 51 examined the list (it holds the true objects: none
    // is sharp) and wrote a reject file.
    char none[80];
    const int n = static_cast<int>(frame().objects.size());
    std::snprintf(none, sizeof none, " ....original # of obj:%6d, rejected:%5d, current: %5d", n, 0, n);
    EXPECT_EQ(xovtest::occurrences(r.lines, none), 1) << r.output;
    EXPECT_TRUE(dir.exists("reject1.pos"));
    EXPECT_FALSE(dir.exists("reject1.pos.B"));
}

// The pipeline on one chip with a saturated star, the user's outer sky
// diameter 45: the saturated-star search takes 51, finds the star and
// refuses nothing (45 + 10 was refused and the search found nothing).
TEST(FinderApertures, PipelineSaturatedStarSearchWithALargeSkyRing) {
    TempDir dir;
    xovtest::PipeRun cat(dir);
    xovtest::Mosaic m;
    m.nchips = 1;
    m.ni = m.nj = 400;
    xovtest::add_star_grid(m, 6, 6, 55.0, 55.0);
    double ra = 0, dec = 0;
    m.wcs(1, 1).sky(372.0, 360.0, ra, dec);
    m.saturated.push_back({ra, dec, 4.0e6, 12});
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
    const XovRun r = cat.run("set iir 15\nset ior 45\npipe 0\nD3_g\nauto\n1 0\n" + std::string(70, '\n') + "stop\n");
    EXPECT_EQ(r.output.find("SKY DIAMETER TOO LARGE"), std::string::npos) << r.output;
    const int mark = xovtest::find_out(r.lines, " ^^ making qk bright star mask for saturated stars finding --");
    ASSERT_GE(mark, 0) << r.output;
    const int total = xovtest::find_end(r.lines, " OBJECTS detected ...", mark);
    ASSERT_GT(total, mark) << r.output;
    const std::string& line = r.lines[static_cast<std::size_t>(total)];
    EXPECT_GE(std::atoi(line.substr(line.find("Total of") + 8).c_str()), 1) << line;
}

// A frame of FWHM 7 (sigma 2.97): 400 x 400, sky 1000 with the noise of its
// counts and a read noise of 5, 100 stars on a grid 39 apart with fluxes
// from 2000 to 1,000,000 counts (S/N from about 4 to 2000, peaks below
// 19000) and 8 cosmic-ray hits between them.
struct WideField {
    static constexpr int kSide = 400;
    struct Star {
        double x, y, flux, sn;
    };
    std::vector<Star> stars;
    std::vector<std::pair<int, int>> hits;
    std::vector<int> pixels;

    WideField() {
        const double sigma = 7.0 / 2.3548;
        std::vector<double> img(static_cast<std::size_t>(kSide) * kSide, 1000.0);
        auto add = [&](int i, int j, double v) {
            if (i >= 1 && j >= 1 && i <= kSide && j <= kSide) img[static_cast<std::size_t>(j - 1) * kSide + static_cast<std::size_t>(i - 1)] += v;
        };
        const double k = 1.0 / (sigma * std::sqrt(2.0));
        auto part = [&](double a, double b, double c) { return 0.5 * (std::erf((b - c) * k) - std::erf((a - c) * k)); };
        xovtest::Noise place(17);
        for (int gy = 0; gy < 10; ++gy)
            for (int gx = 0; gx < 10; ++gx) {
                const double x = 21 + gx * 39 + 6.0 * place.uniform() - 3.0, y = 21 + gy * 39 + 6.0 * place.uniform() - 3.0;
                const double f = 2000.0 * std::exp(place.uniform() * std::log(500.0));
                // Its S/N in an aperture of radius 1.5 FWHM.
                const double npix = 3.14159265 * 10.5 * 10.5;
                stars.push_back({x, y, f, f / std::sqrt(f + npix * 1025.0)});
                for (int j = static_cast<int>(y) - 16; j <= static_cast<int>(y) + 16; ++j)
                    for (int i = static_cast<int>(x) - 16; i <= static_cast<int>(x) + 16; ++i)
                        add(i, j, f * part(i - 0.5, i + 0.5, x) * part(j - 0.5, j + 0.5, y));
            }
        for (int h = 0; h < 8; ++h) {
            const int i = 40 + static_cast<int>(place.uniform() * 9.0) * 39 + static_cast<int>(place.uniform() * 7.0) - 3;
            const int j = 40 + static_cast<int>(place.uniform() * 9.0) * 39 + static_cast<int>(place.uniform() * 7.0) - 3;
            const double a = 800.0 + 3200.0 * place.uniform();
            add(i, j, a);
            if (h % 3 == 0) add(i + 1, j, 0.6 * a);
            hits.emplace_back(i, j);
        }
        xovtest::Noise nz(19);
        pixels.resize(img.size());
        for (std::size_t p = 0; p < img.size(); ++p) pixels[p] = static_cast<int>(std::lround(img[p] + std::sqrt(img[p] + 25.0) * nz()));
    }
    int at(int i, int j) const { return pixels[static_cast<std::size_t>(j - 1) * kSide + static_cast<std::size_t>(i - 1)]; }
};

// afin with the apertures for the wide PSF and Enter at its questions:
// at least 90 % of the stars above S/N 30, at most 10 % of the entries
// farther than 3 pixels from every star, no hit.
TEST(FinderApertures, AWidePsfFoundWithItsApertures) {
    const WideField w;
    TempDir dir;
    ASSERT_EQ(xovtest::write_fits(dir.file("wide.fits"), {{WideField::kSide, WideField::kSide, LONG_IMG, {}, [&](int i, int j) { return w.at(i, j); }}}), 0);
    const XovRun r = xovtest::run_xov(dir, "set iobjdiam 7\nset iir 15\nset ior 45\nrdis 1 wide\nafin 1 af c\n" + kEnter + "stop\n");
    const Places list = places(dir, "af.pos");
    ASSERT_FALSE(list.empty()) << r.output;
    int strong = 0, found = 0;
    for (const WideField::Star& s : w.stars) {
        if (s.sn <= 30.0) continue;
        ++strong;
        found += listed_near(list, s.x, s.y, 3) ? 1 : 0;
    }
    EXPECT_GT(strong, 50);
    EXPECT_GE(found * 10, strong * 9) << found << " of " << strong;
    int away = 0;
    for (const auto& [i, j] : list) {
        bool near = false;
        for (const WideField::Star& s : w.stars) near = near || (std::fabs(i - s.x) <= 3 && std::fabs(j - s.y) <= 3);
        away += near ? 0 : 1;
    }
    EXPECT_LE(away * 10, static_cast<int>(list.size())) << away << " of " << list.size();
    int hits = 0;
    for (const auto& [i, j] : w.hits) hits += listed_near(list, i, j, 1) ? 1 : 0;
    EXPECT_EQ(hits, 0);
}

}  // namespace
