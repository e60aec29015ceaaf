// The survey pipeline on a 12-bit camera: pixels clipped at 4095 and no
// SATURATE card.  Given its level ("pset adusatpipe -4095"), the pipeline
// classes every clipped star saturated (class 4) and takes none as a
// reference star, as "xovh" does on the same chip with "set adusat 4095",
// and measures the stars below the level as before; its log names each
// chip's level and where it came from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "photometry/phmread.h"
#include "support/fieldfiles.h"
#include "support/mosaicfixture.h"
#include "support/piperun.h"
#include "support/testsupport.h"

namespace {

using xovtest::PipeRun;
using xovtest::TempDir;
using xovtest::XovRun;

constexpr int kSide = 400;
constexpr double kTop = 4095.0;

// Two chips of 400 x 400 in g and r (r shifted by (6, -3)), a sky of 300
// at a gain of 1, 70 stars a chip of 3e3 to 4e5 counts: those above about
// 53,000 counts reach the converter's 4095 and are cut flat there.
xovtest::Mosaic twelve_bit() {
    xovtest::Mosaic m = xovtest::two_filters("TB", 2, kSide, kSide, 6.0, -3.0);
    m.sky = 300.0;
    m.gain = 1.0;
    m.saturate = kTop;
    m.saturate_card = false;
    std::mt19937 g(4095u);
    for (int c = 1; c <= 2; ++c) {
        std::vector<std::pair<double, double>> placed;
        xovtest::scatter_stars(m, c, g, placed, 70, {14.0, kSide - 14.0, 14.0, kSide - 14.0, 16.0, 3e3, 4e5, 5000});
    }
    return m;
}

// The star's brightest pixel above the sky, as drawn (a Gaussian of sigma
// 1.5 on the pixel grid, at most at a pixel's centre).
double peak_of(const xovtest::Mosaic& m, double flux, double x, double y) {
    const auto share = [&](double c, int i) {
        const double s = m.sigma * std::sqrt(2.0);
        return 0.5 * (std::erf((i + 0.5 - c) / s) - std::erf((i - 0.5 - c) / s));
    };
    const int i0 = static_cast<int>(std::lround(x)), j0 = static_cast<int>(std::lround(y));
    return flux * share(x, i0) * share(y, j0);
}

struct Judged {
    int clipped = 0, clipped_class4 = 0;   // stars reaching the top, and those classed saturated
    int unclipped = 0, unclipped_near = 0;  // stars well below it, and those within 0.03 of their truth (zero point taken out)
    std::vector<std::string> bad_refs;      // reference stars that are clipped or no star
};

// The stars of every chip and filter against the pipeline's files.
Judged judge(const TempDir& dir, const xovtest::Mosaic& m) {
    Judged j;
    for (int f = 1; f <= 2; ++f)
        for (int c = 1; c <= 2; ++c) {
            const std::string name = m.pointing + "^" + std::to_string(c) + (f == 1 ? "g" : "r") + ".phm";
            EXPECT_TRUE(dir.exists(name)) << name;
            if (!dir.exists(name)) continue;
            const xov::PhmLoaded o = xovtest::load_phm(dir, name);
            const std::string text = dir.read(name);
            std::vector<double> offs;
            std::vector<std::pair<double, bool>> unclipped;  // offset, clipped
            for (const xovtest::SkyStar& s : m.stars) {
                double x = 0, y = 0;
                m.wcs(f, c).pixel(s.ra, s.dec, x, y);
                if (x < 14 || x > kSide - 14 || y < 14 || y > kSide - 14) continue;
                const double flux = s.flux * m.filters[static_cast<std::size_t>(f - 1)].flux;
                const double peak = peak_of(m, flux, x, y) + m.sky;
                int at = -1;
                for (int k = 0; k < o.nob; ++k)
                    if (std::hypot(o.ri[static_cast<std::size_t>(k)] - x, o.rj[static_cast<std::size_t>(k)] - y) <= 1.5) at = k;
                if (at < 0) continue;
                const auto a = static_cast<std::size_t>(at);
                if (peak >= kTop + 200.0) {
                    ++j.clipped;
                    j.clipped_class4 += o.icl[a] == 4;
                } else if (peak < kTop - 800.0 && flux > 2e4 && o.rmag[a] < 90.0) {
                    offs.push_back(o.rmag[a] + 2.5 * std::log10(flux));
                }
            }
            // The zero point: the median offset of the unclipped stars.
            if (offs.empty()) continue;
            std::vector<double> sorted = offs;
            std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
            const double zp = sorted[sorted.size() / 2];
            for (const double d : offs) {
                ++j.unclipped;
                j.unclipped_near += std::fabs(d - zp) <= 0.03;
            }
            // A reference star is a star none of whose pixels within 4 px
            // was cut at the converter's top.
            const std::vector<int> pix = xovtest::chip_pixels(m, f, c);
            const int w = m.width(c);
            for (const int r : xovtest::phm_refs(text)) {
                if (r < 1 || r > o.nob) continue;
                const auto a = static_cast<std::size_t>(r - 1);
                bool star = false;
                for (const xovtest::SkyStar& s : m.stars) {
                    double x = 0, y = 0;
                    m.wcs(f, c).pixel(s.ra, s.dec, x, y);
                    star = star || std::hypot(o.ri[a] - x, o.rj[a] - y) <= 2.0;
                }
                int top = 0;
                const int i0 = static_cast<int>(std::lround(o.ri[a])), j0 = static_cast<int>(std::lround(o.rj[a]));
                for (int jj = std::max(1, j0 - 4); jj <= std::min(m.nj, j0 + 4); ++jj)
                    for (int ii = std::max(1, i0 - 4); ii <= std::min(w, i0 + 4); ++ii)
                        top = std::max(top, pix[static_cast<std::size_t>(jj - 1) * static_cast<std::size_t>(w) + static_cast<std::size_t>(ii - 1)]);
                if (!star || top >= static_cast<int>(kTop))
                    j.bad_refs.push_back(name + " #" + std::to_string(r) + " at " + std::to_string(o.ri[a]) + ", " + std::to_string(o.rj[a]) +
                                         (star ? ": a pixel at the top" : ": no star"));
            }
        }
    return j;
}

TEST(PipelineTwelveBit, ClippedStarsAreSaturatedAndNoReference) {
    TempDir dir;
    PipeRun pr(dir);
    const xovtest::Mosaic m = twelve_bit();
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
    const XovRun r = pr.run("pset adusatpipe -4095\npipe 1 2\nTB_g TB_r\nauto\n1 2\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const Judged j = judge(dir, m);
    EXPECT_GE(j.clipped, 20) << r.output;
    EXPECT_EQ(j.clipped_class4, j.clipped) << "clipped stars classed saturated";
    EXPECT_TRUE(j.bad_refs.empty()) << j.bad_refs.front();
    EXPECT_GE(j.unclipped, 20);
    EXPECT_GE(10 * j.unclipped_near, 9 * j.unclipped) << j.unclipped_near << " of " << j.unclipped << " unclipped stars within 0.03 mag";
    // Each chip's level and its source.
    EXPECT_GE(xovtest::occurrences(r.lines, "saturation level 4095 (adusatpipe)"), 2) << r.output;
}

TEST(PipelineTwelveBit, TheLogNamesTheDefaultLevel) {
    TempDir dir;
    PipeRun pr(dir);
    xovtest::Mosaic m = twelve_bit();
    m.stars.resize(20);
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
    const XovRun r = pr.run("pipe 1 2\nTB_g TB_r\nauto\n1 2\nstop\n");
    EXPECT_GE(xovtest::occurrences(r.lines, "saturation level 32000 (no SATURATE card: the default; pset adusatpipe -level gives the chip's own)"), 2)
        << r.output;
}

}  // namespace
