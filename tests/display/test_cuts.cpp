// The numbers behind the cuts and the two-level maps: band limits put in
// order and kept inside the picture, band averages of rows and columns,
// the dot band of a level above the sky, the map file names, the dots
// drawn per row, and the combinations of the X/Y plot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/blankpix.h"
#include "common/devices.h"
#include "common/frames.h"
#include "display/cuts.h"
#include "display/pgdevice.h"
#include "display/longslit.h"
#include "display/twolevel.h"
#include "display/xyplot.h"
#include "plotfixture.h"
#include "support/picture.h"
#include "support/testsupport.h"

namespace {

using xovtest::Picture;
using xovtest::PlotDir;

TEST(Cuts, BandLimitsOrderedAndClipped) {
    struct Case {
        int a, b, n;
        bool ok;
        int wa, wb;
    };
    const std::vector<Case> cases{
        {3, 3, 6, true, 3, 3},      // one row
        {5, 2, 6, true, 2, 5},      // reversed
        {4, 100, 6, true, 4, 6},    // past the last row
        {-3, 2, 6, true, 1, 2},     // before the first
        {-5, 50, 6, true, 1, 6},    // over the whole picture
        {6, 6, 6, true, 6, 6},      // the last row alone
        {7, 9, 6, false, 0, 0},     // beyond the picture
        {-3, -1, 6, false, 0, 0},   // before it
        {0, 0, 6, false, 0, 0},     // nothing
        {9, 7, 6, false, 0, 0},     // reversed and beyond
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b));
        int a = c.a, b = c.b;
        ASSERT_EQ(xov::clipband(a, b, c.n), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(a, c.wa);
        EXPECT_EQ(b, c.wb);
    }
}

// A frame of 9 x 7 words whose picture is 7 x 5: the words beyond the
// picture hold a value that would show in any average that reached them.
struct BandFrame {
    Picture pict{9, 7, 1};
    static int value(int i, int j) { return 31 * i - 7 * j * j + (i * j) % 4 - 50; }
    BandFrame() {
        pict.fill(1'000'000);
        for (int j = 1; j <= 5; ++j)
            for (int i = 1; i <= 7; ++i) pict.at(i, j) = value(i, j);
        xov::pic.nii(1) = 7;
        xov::pic.njj(1) = 5;
    }
};

TEST(Cuts, BandAveragesOfRowsAndColumns) {
    BandFrame f;
    struct Case {
        int ka, kb, ipar;
    };
    for (const Case& c : {Case{3, 3, xov::kCutRows}, Case{2, 5, xov::kCutRows}, Case{1, 5, xov::kCutRows},
                          Case{4, 4, xov::kCutColumns}, Case{2, 7, xov::kCutColumns}, Case{1, 7, xov::kCutColumns}}) {
        SCOPED_TRACE(std::to_string(c.ka) + ".." + std::to_string(c.kb) + " kind " + std::to_string(c.ipar));
        std::vector<float> y;
        xov::bandprof(f.pict.p(), 1, c.ka, c.kb, c.ipar, y);
        const bool rows = c.ipar == xov::kCutRows;
        ASSERT_EQ(y.size(), rows ? 7u : 5u);
        for (std::size_t k = 0; k < y.size(); ++k) {
            double s = 0;
            const int n = static_cast<int>(k) + 1;
            for (int b = c.ka; b <= c.kb; ++b) s += rows ? BandFrame::value(n, b) : BandFrame::value(b, n);
            EXPECT_FLOAT_EQ(y[k], static_cast<float>(s / (c.kb - c.ka + 1))) << k;
        }
    }
}

TEST(Cuts, BandAveragesOfLargeValuesDoNotOverflow) {
    Picture pict(4, 6, 1);
    pict.fill(2'000'000'000);
    pict.at(2, 3) = -2'000'000'000;
    std::vector<float> y;
    xov::bandprof(pict.p(), 1, 1, 6, xov::kCutRows, y);
    ASSERT_EQ(y.size(), 4u);
    EXPECT_FLOAT_EQ(y[0], 2e9f);
    EXPECT_FLOAT_EQ(y[1], static_cast<float>((5 * 2e9 - 2e9) / 6.0));
    xov::bandprof(pict.p(), 1, 1, 4, xov::kCutColumns, y);
    ASSERT_EQ(y.size(), 6u);
    EXPECT_FLOAT_EQ(y[2], 1e9f);
    EXPECT_FLOAT_EQ(y[5], 2e9f);
}

TEST(TwoLevel, BandAboveTheSky) {
    struct Case {
        float rmode, sig, rmult;
        int lo, hi;
    };
    const std::vector<Case> cases{
        {100.0f, 10.0f, 2.0f, 120, 260},   // the usual case
        {100.0f, 10.0f, 0.0f, 125, 300},   // level 0 is 2.5
        {100.0f, 10.0f, 2.5f, 125, 300},
        {100.7f, 0.5f, 1.0f, 101, 104},    // integer parts
        {-50.5f, 0.2f, 1.0f, -50, -48},    // towards zero, not down
        {0.0f, 0.0f, 3.0f, 0, 0},          // no noise: the sky value alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rmode) + " " + std::to_string(c.sig) + " " + std::to_string(c.rmult));
        const xov::HardBand b = xov::hardband(c.rmode, c.sig, c.rmult);
        EXPECT_EQ(b.lo, c.lo);
        EXPECT_EQ(b.hi, c.hi);
    }
}

TEST(TwoLevel, MapFileNamedAfterTheTitlesFirstWord) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"m51", "m51.map"},
        {"m51 in R", "m51.map"},
        {"   m51", "m51.map"},
        {"NGC.1234", "NGC.map"},
        {"a-b", "a.map"},
        {"x+y", "x.map"},
        {"abcdefghijklmnop", "abcdefghijkl.map"},  // at most 12 characters of the title
        {"   abcdefghijklmnop", "abcdefghi.map"},
        {" +", "pgplot.map"},
        {"", "pgplot.map"},
        {"            m51", "pgplot.map"},  // no word in the first 12 characters
    };
    for (const auto& [title, name] : cases) EXPECT_EQ(xov::hardmapname(title), name) << '"' << title << '"';
}

// The dots of the log's "pgpt" lines: x, count and the first y values.
struct DotRow {
    float x;
    int n;
    std::vector<float> y;
};
std::vector<DotRow> dot_rows(const std::vector<std::string>& lines) {
    std::vector<DotRow> v;
    for (const std::string& l : lines) {
        std::istringstream in(l.substr(5));
        DotRow d{};
        int nx = 0;
        in >> nx >> d.x;
        d.n = nx;
        std::string w;
        while (in >> w && w != "/") {
        }
        int ny = 0;
        in >> ny;
        for (int k = 0; k < std::min(ny, 3); ++k) {
            float y = 0;
            in >> y;
            d.y.push_back(y);
        }
        int symbol = 0;
        in >> symbol;
        EXPECT_EQ(symbol, -1) << l;
        v.push_back(d);
    }
    return v;
}

TEST(TwoLevel, OneDotPerPixelInsideTheBand) {
    PlotDir plots;
    // Sky 100, sigma 10, level 2: the band 120..260.  Row j holds at most
    // three pixels inside it, so the log shows each of them.
    Picture pict(8, 5, 1);
    pict.fill(100);
    const std::vector<std::vector<int>> rows{
        {100, 119, 120, 300, 100, 261, 100, 100},  // only 120
        {260, 100, 100, 100, 100, 100, 100, 121},  // 260 and 121
        {100, 100, 100, 100, 100, 100, 100, 100},  // none
        {300, 500, 200, 100, 150, 140, 99, 80},    // 200, 150, 140
        {-5, 119, 261, 1000, 100, 100, 100, 250},  // 250
    };
    xovtest::set_rows(pict.p(), 1, rows);
    int ipinit = 0;
    ASSERT_EQ(xov::openpg("/null", ipinit), 0);
    xov::hardmapdots(pict.p(), 1, xov::hardband(100.0f, 10.0f, 2.0f));
    xov::closepg(ipinit);
    const std::vector<DotRow> got = dot_rows(plots.log_of("pgpt "));
    struct Want {
        float x;
        std::vector<float> y;
    };
    const std::vector<Want> want{{1, {3}}, {2, {1, 8}}, {4, {3, 5, 6}}, {5, {8}}};
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(got[k].x, want[k].x);
        EXPECT_EQ(got[k].n, static_cast<int>(want[k].y.size()));
        EXPECT_EQ(got[k].y, want[k].y);
    }
}

TEST(XyPlot, OptionsCombineTheTwoLists) {
    const std::vector<float> x{2.0f, 0.0f, -4.0f}, y{1.0f, 3.0f, 0.0f};
    struct Case {
        int opt;
        std::vector<float> xa, ya;
        const char *xl, *yl;
    };
    const std::vector<Case> cases{
        {1, {2, 0, -4}, {1, 3, 0}, "file 1", "file 2"},
        {0, {2, 0, -4}, {1, 3, 0}, "file 1", "file 2"},
        {9, {2, 0, -4}, {1, 3, 0}, "file 1", "file 2"},
        {2, {1, 3, 0}, {2, 0, -4}, "file 2", "file 1"},
        {3, {2, 0, -4}, {1, -3, -4}, "file 1", "f1 - f2"},
        {-3, {2, 0, -4}, {1, -3, -4}, "file 1", "f1 - f2"},
        {4, {1, 3, 0}, {1, -3, -4}, "file 2", "f1-f2"},
        {5, {2, 0, -4}, {-1, 3, 4}, "file 1", "f2-f1"},
        {6, {1, 3, 0}, {-1, 3, 4}, "file 2", "f2-f1"},
        {7, {2, 0, -4}, {0.5f, 0, 0}, "file 1", "f2/f1"},   // 0 where X is 0
        {-8, {2, 0, -4}, {2, 0, 0}, "file 1", "f1/f2"},     // 0 where Y is 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opt);
        std::vector<float> xa, ya;
        std::string xl, yl;
        xov::xycombine(c.opt, x, y, 3, xa, ya, xl, yl);
        EXPECT_EQ(xa, c.xa);
        EXPECT_EQ(ya, c.ya);
        EXPECT_EQ(xl, c.xl);
        EXPECT_EQ(yl, c.yl);
    }
}

// A long-slit frame of 14 x 11 pixels whose values differ everywhere,
// taken with the dispersion along I (kind 0: pixel (s, t)) or along J
// (kind 1: pixel (t, s)).
int slitpix(int i, int j) { return 7 * i * i - 3 * j * j + 5 * i * j - 400; }
int slitat(int ipar, int s, int t) { return ipar == 0 ? slitpix(s, t) : slitpix(t, s); }

TEST(SlitSpec, ExtractionAlongEitherAxis) {
    for (int ipar : {0, 1}) {
        SCOPED_TRACE(ipar);
        Picture pict(14, 11, 1);
        for (int j = 1; j <= 11; ++j)
            for (int i = 1; i <= 14; ++i) pict.at(i, j) = slitpix(i, j);
        // Slit positions t run to 11 for kind 0 and to 14 for kind 1; the
        // windows below lie inside both.
        xov::SlitLimits s;
        s.iob1 = 5, s.iob2 = 7;
        s.isk1 = 1, s.isk2 = 3;
        s.isk3 = 9, s.isk4 = 11;
        s.isp1 = 2, s.isp2 = 9;
        std::vector<float> spec;
        xov::extractspec(pict.p(), 1, ipar, s, spec);
        ASSERT_EQ(spec.size(), 8u);
        for (int sp = 2; sp <= 9; ++sp) {
            double obj = 0, sky = 0;
            for (int t = 5; t <= 7; ++t) obj += slitat(ipar, sp, t);
            for (int t : {1, 2, 3, 9, 10, 11}) sky += slitat(ipar, sp, t);
            EXPECT_FLOAT_EQ(spec[static_cast<std::size_t>(sp - 2)], static_cast<float>(obj - 0.5 * sky)) << sp;
        }
    }
}

TEST(SlitSpec, SkySubtractionAlongEitherAxis) {
    for (int ipar : {0, 1}) {
        SCOPED_TRACE(ipar);
        Picture pict(14, 11, 1);
        for (int j = 1; j <= 11; ++j)
            for (int i = 1; i <= 14; ++i) pict.at(i, j) = slitpix(i, j);
        xov::pic.nfl(6, 1) = 0;
        xov::SlitLimits s;
        s.isk1 = 2, s.isk2 = 3;
        s.isk3 = 8, s.isk4 = 10;
        s.isp1 = 4, s.isp2 = 6;
        xovtest::ConsoleCapture c("");
        xov::skysubtract(pict.p(), 1, ipar, s);
        std::vector<std::string> want;
        for (int sp = 1; sp <= 14; ++sp) {
            const int ntop = ipar == 0 ? 11 : 14;
            double sky = 0;
            for (int t : {2, 3, 8, 9, 10}) sky += slitat(ipar, sp, t);
            // Rounded half away from zero.
            const int isky = static_cast<int>(std::lround(sky / 5.0));
            const bool in = sp >= 4 && sp <= 6;
            if (in) want.push_back(" " + std::to_string(sp - 3) + " " + std::to_string(sp) + " " + std::to_string(isky));
            for (int t = 1; t <= ntop && sp <= (ipar == 0 ? 14 : 11); ++t) {
                const int got = ipar == 0 ? pict.at(sp, t) : pict.at(t, sp);
                EXPECT_EQ(got, slitat(ipar, sp, t) - (in && t >= 2 && t <= 10 ? isky : 0)) << sp << " " << t;
            }
        }
        EXPECT_EQ(c.lines(), want);
        EXPECT_EQ(xov::pic.nfl(6, 1), 1);
    }
}

// A cosmic-ray hit, a star's core and a blank pixel in the sky windows are
// not the sky: the subtraction and the extraction take the sky of the
// other window pixels, so a column with a hit loses no more than its
// neighbours.
TEST(SlitSpec, HitsStarsAndBlankPixelsInTheSkyWindowsAreNotTheSky) {
    for (int ipar : {0, 1}) {
        SCOPED_TRACE(ipar);
        Picture pict(40, 40, 1);
        std::mt19937 gen(5);
        std::normal_distribution<double> noise(0.0, 10.0);
        auto at = [&](int sp, int t) -> std::int32_t& { return ipar == 0 ? pict.at(sp, t) : pict.at(t, sp); };
        for (int sp = 1; sp <= 40; ++sp)
            for (int t = 1; t <= 40; ++t) at(sp, t) = static_cast<std::int32_t>(std::lround(500.0 + noise(gen)));
        at(10, 3) = 30000;                                    // a hit in the first window
        for (int t = 34; t <= 38; ++t) at(20, t) += 8000;     // a star's core in the second
        at(30, 5) = xov::kBlankPixel;                         // a blank pixel
        xov::SlitLimits s;
        s.iob1 = 18, s.iob2 = 22;
        s.isk1 = 1, s.isk2 = 8;
        s.isk3 = 33, s.isk4 = 40;
        s.isp1 = 1, s.isp2 = 40;
        std::vector<float> spec;
        xov::extractspec(pict.p(), 1, ipar, s, spec);
        for (int sp : {10, 20, 30}) EXPECT_LT(std::fabs(spec[static_cast<std::size_t>(sp - 1)]), 5 * 10.0 * std::sqrt(5.0)) << sp;
        xovtest::ConsoleCapture c("");
        xov::skysubtract(pict.p(), 1, ipar, s);
        for (int sp : {10, 20, 30}) {
            double rest = 0.0;
            for (int t = 12; t <= 28; ++t) rest += at(sp, t);
            EXPECT_LT(std::fabs(rest / 17.0), 12.0) << sp;
        }
    }
}

}  // namespace
