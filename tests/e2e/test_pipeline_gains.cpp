// The survey pipeline on a pointing whose filters were taken at different
// gains: a filter's gain changes neither the other filter's magnitudes nor
// the bright stars found, judged against the same pointing at equal gains.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "support/fieldfiles.h"
#include "support/mosaicfixture.h"
#include "support/piperun.h"
#include "support/testsupport.h"

namespace {

using xovtest::PipeRun;
using xovtest::TempDir;
using xovtest::XovRun;

constexpr int kSide = 400;
constexpr double kBright = 4.0e4;

// Two chips of 400 x 400 in g and r (r shifted by (6, -3)), gains g and r,
// 90 stars a chip at random places no two within 14 pixels, 3e3 to 6e5
// counts; the same stars and noise seeds whatever the gains.
xovtest::Mosaic pointing(const std::string& name, double gg, double gr) {
    xovtest::Mosaic m = xovtest::two_filters(name, 2, kSide, kSide, 6.0, -3.0);
    m.sky = 1000.0;
    m.gain = 1.0;
    m.filters[0].gain = gg;
    m.filters[1].gain = gr;
    std::mt19937 g(2718u);
    for (int c = 1; c <= 2; ++c) {
        std::vector<std::pair<double, double>> placed;
        xovtest::scatter_stars(m, c, g, placed, 90, {10.0, kSide - 10.0, 10.0, kSide - 10.0, 14.0, 3e3, 6e5, 5000});
    }
    return m;
}

// The magnitude a photometry file gives each bright star of chip c in
// filter f (99 where it holds none within 1.5 pixels).
std::vector<double> bright_mags(const TempDir& dir, const xovtest::Mosaic& m, int f, int c) {
    const std::vector<xovtest::Listed> o = xovtest::phm_listed(dir, m.pointing + "^" + std::to_string(c) + (f == 1 ? "g" : "r") + ".phm");
    std::vector<double> v;
    for (const xovtest::SkyStar& s : m.stars) {
        if (s.flux < kBright) continue;
        double x = 0, y = 0;
        m.wcs(1, c).pixel(s.ra, s.dec, x, y);
        if (x < 12 || x > kSide - 12 || y < 12 || y > kSide - 12) continue;
        m.wcs(f, c).pixel(s.ra, s.dec, x, y);
        double mag = 99.0;
        for (const xovtest::Listed& e : o)
            if (e.mag < 99.0 && std::hypot(e.x - x, e.y - y) <= 1.5) mag = e.mag;
        v.push_back(mag);
    }
    return v;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// r at a gain of 2.5, then g at 2.5, against both at 1: each filter finds
// and measures the same bright stars, and a filter whose gain did not
// change keeps its magnitudes.
TEST(PipelineGains, AFiltersGainChangesNothingOfTheOther) {
    TempDir dir;
    PipeRun pr(dir);
    const auto run = [&](const xovtest::Mosaic& m) {
        EXPECT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
        const XovRun r = pr.run("pipe 1 2\n" + m.pointing + "_g " + m.pointing + "_r\nauto\n1 2\nstop\n");
        EXPECT_TRUE(dir.exists(m.pointing + "^2r.phm")) << r.output;
    };
    const xovtest::Mosaic equal = pointing("GA", 1.0, 1.0);
    run(equal);
    struct Case {
        const char* what;
        std::string name;
        double gg, gr;
    };
    for (const Case& c : {Case{"r at a gain of 2.5", "GB", 1.0, 2.5}, Case{"g at a gain of 2.5", "GC", 2.5, 1.0}}) {
        SCOPED_TRACE(c.what);
        const xovtest::Mosaic m = pointing(c.name, c.gg, c.gr);
        run(m);
        for (int ch = 1; ch <= 2; ++ch) {
            // The search lists about as many objects: its threshold stands at
            // the same multiple of the finding image's noise.
            const auto listed = [&](const std::string& pointing) {
                return xovtest::split_lines(dir.read(pointing + "^" + std::to_string(ch) + ".pos")).size();
            };
            EXPECT_NEAR(static_cast<double>(listed(c.name)), static_cast<double>(listed("GA")), 0.15 * static_cast<double>(listed("GA")))
                << "objects listed on chip " << ch;
        }
        for (int ch = 1; ch <= 2; ++ch)
            for (int f = 1; f <= 2; ++f) {
                SCOPED_TRACE("chip " + std::to_string(ch) + (f == 1 ? " g" : " r"));
                const std::vector<double> a = bright_mags(dir, equal, f, ch), b = bright_mags(dir, m, f, ch);
                ASSERT_EQ(a.size(), b.size());
                ASSERT_GE(a.size(), 15u);
                int na = 0, nb = 0;
                std::vector<double> d;
                for (std::size_t k = 0; k < a.size(); ++k) {
                    na += a[k] < 99.0;
                    nb += b[k] < 99.0;
                    if (a[k] < 99.0 && b[k] < 99.0) d.push_back(b[k] - a[k]);
                }
                EXPECT_GE(na, static_cast<int>(0.9 * static_cast<double>(a.size())));
                EXPECT_GE(nb, na - 1) << "bright stars measured: " << nb << " against " << na << " at equal gains";
                // The same magnitudes: no shift of the file (written to
                // 0.01), and where the filter's gain is the same, nine in
                // ten stars within 0.03 (a star whose faint neighbours in
                // the list differ has their light taken off otherwise).
                EXPECT_NEAR(median(d), 0.0, 0.015);
                const bool same_gain = (f == 1 ? c.gg : c.gr) == 1.0;
                if (same_gain) {
                    const auto close = std::count_if(d.begin(), d.end(), [](double x) { return std::fabs(x) <= 0.03; });
                    EXPECT_GE(static_cast<double>(close), 0.9 * static_cast<double>(d.size()));
                }
            }
    }
}

}  // namespace
