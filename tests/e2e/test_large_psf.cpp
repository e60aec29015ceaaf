// Stars of FWHM 7 pixels: a 400 x 400 frame on a sky of 1000 with the
// noise of its counts, 100 stars at random places at least 28 pixels apart
// (a Gaussian core with a faint wide halo) over a wide range of S/N.
// "xovh" on the true list, with Enter at every question, then with the
// finder's rings a user takes for such stars (iir 15, ior 45), and with
// first diameters and steps suited to the PSF, measures the stars above
// S/N 30 with a scatter of at most 0.05 mag about the file's zero point,
// no star of them further off than 0.05 mag and three times its noise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/bleedframe.h"
#include "support/fieldfiles.h"
#include "support/phmrows.h"
#include "support/testsupport.h"

namespace {

using xovtest::TempDir;
using xovtest::XovRun;

constexpr int kSide = 400, kStars = 100;
constexpr double kFwhm = 7.0, kSeparation = 28.0;

// The magnitudes of the stars, in list order; the frame and its list are
// written as wide.fits and wide.pos.
std::vector<double> write_wide_frame(const TempDir& dir) {
    xovtest::FrameSpec s;
    s.ni = s.nj = kSide;
    s.sky = 1000.0;
    s.sigma = kFwhm / 2.3548;
    s.halo_sigma = 2.5 * s.sigma;
    s.full_well = 1.0e9;
    s.seed = 21;
    std::mt19937 g(17);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    while (static_cast<int>(s.stars.size()) < kStars) {
        const double x = 12.0 + (kSide - 24) * u(g), y = 12.0 + (kSide - 24) * u(g);
        const double flux = 2000.0 * std::pow(300.0, u(g));
        if (std::any_of(s.stars.begin(), s.stars.end(), [&](const xovtest::FrameStar& o) { return std::hypot(o.x - x, o.y - y) < kSeparation; })) continue;
        s.stars.push_back({x, y, flux});
    }
    // In J order, as a finder lists them.
    std::sort(s.stars.begin(), s.stars.end(), [](const xovtest::FrameStar& a, const xovtest::FrameStar& b) { return a.y < b.y; });
    const xovtest::Image im = xovtest::draw_bleed_frame(s);
    im.write(dir.file("wide.fits"));
    std::vector<double> mags;
    std::vector<xovtest::PosEntry> entries;
    for (const xovtest::FrameStar& st : s.stars) {
        const int i = static_cast<int>(std::lround(st.x)), j = static_cast<int>(std::lround(st.y));
        entries.push_back({i, j, 0, im.at(i, j)});
        mags.push_back(-2.5 * std::log10(st.flux));
    }
    dir.write("wide.pos", xovtest::pos_text("fwhm 7" + std::string(54, ' '), entries));
    return mags;
}

TEST(LargePsf, StarsOfFwhm7MeasuredAsTheirTruth) {
    struct Case {
        const char* what;
        std::string settings;
    };
    const std::string rings = "set iir 15\nset ior 45\n";
    const std::vector<Case> cases = {
        {"defaults", ""},
        {"iir 15, ior 45", rings},
        {"iir 15, ior 45, iapmin 7, ideld 3", rings + "set iapmin 7\nset ideld 3\n"},
        {"iir 15, ior 45, iapmin 12, ideld 4", rings + "set iapmin 12\nset ideld 4\n"},
    };
    std::vector<std::unique_ptr<TempDir>> dirs;
    std::vector<xovtest::XovJob> jobs;
    std::vector<double> truth;
    for (const Case& c : cases) {
        dirs.push_back(std::make_unique<TempDir>());
        truth = write_wide_frame(*dirs.back());
        jobs.push_back({dirs.back().get(), "set splot /null\n" + c.settings + "rdis 1 wide\nrpof 1 wide\nxovh 1 xo c\n" + std::string(30, '\n') + "stop\n"});
    }
    const std::vector<XovRun> r = xovtest::run_xov_many(jobs, 3);
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].what);
        ASSERT_TRUE(dirs[k]->exists("xo.phm")) << r[k].output;
        const std::map<int, xovtest::PhmRow> rows = xovtest::phm_rows(dirs[k]->read("xo.phm"));
        ASSERT_EQ(rows.size(), truth.size());
        std::vector<double> off, sn;
        for (const auto& [n, m] : rows) {
            if (m.sn <= 30.0) continue;
            off.push_back(m.mag - truth[static_cast<std::size_t>(n - 1)]);
            sn.push_back(m.sn);
        }
        ASSERT_GE(off.size(), 40u);
        std::vector<double> sorted = off;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
        const double zp = sorted[sorted.size() / 2];
        double ss = 0.0;
        for (std::size_t q = 0; q < off.size(); ++q) {
            ss += (off[q] - zp) * (off[q] - zp);
            EXPECT_NEAR(off[q], zp, 0.05 + 3.0 * 1.0857 / sn[q]) << "S/N " << sn[q];
        }
        EXPECT_LE(std::sqrt(ss / static_cast<double>(off.size())), 0.05);
    }
}

}  // namespace
