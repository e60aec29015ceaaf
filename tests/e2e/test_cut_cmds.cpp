// Cuts through a frame ("rowp", "colp", "ptsp", "nass") and the long-slit
// words ("sksx", "xspy") through the real program: profiles dumped with the
// menu key "w", the y range and title in the drawing log, hard copies, and
// sky subtraction checked on the frame written out.
#include <gtest/gtest.h>

#include <fitsio.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/fitsfixture.h"
#include "support/plotrun.h"
#include "support/testsupport.h"

namespace {

using xovtest::in_order;
using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::XovRun;

using Dump = xovtest::PlotDump;
using xovtest::plot_env;
using xovtest::plot_log_of;
using xovtest::read_plot_dump;

using xovtest::write_picture;

constexpr int kNi = 8, kNj = 6;
int a(int i, int j) { return 3 * i + 17 * j + (i * j) % 5 - 40; }

// The average of a band of rows (along I) or columns (along J), in
// the band's own order and clipped to the picture.
std::vector<float> band(int lo, int hi, bool rows) {
    std::vector<float> y;
    const int n = rows ? kNi : kNj;
    for (int k = 1; k <= n; ++k) {
        double s = 0;
        for (int b = lo; b <= hi; ++b) s += rows ? a(k, b) : a(b, k);
        y.push_back(static_cast<float>(s / (hi - lo + 1)));
    }
    return y;
}

TEST(CutCmds, RowAndColumnBandsAveragedAndDumped) {
    TempDir dir;
    write_picture(dir, "a.fits", kNi, kNj, a);
    std::string keys;
    for (int k = 0; k < 5; ++k) keys += "4 20 w\n4 20 q\n";
    dir.write("keys.txt", keys);
    const XovRun r = run_xov(dir,
                             "rdis 1 a\n"
                             "rowp 1 3\nr1\n"      // one row: the second limit 0
                             "rowp 1 5 2\nr2\n"    // a reversed band
                             "rowp 1 4 100\nr3\n"  // past the last row
                             "colp 1 0 7\nc1\n"    // one column: the first limit 0
                             "colp 1 6 20\nc2\n"
                             "stop\n",
                             plot_env(dir));
    EXPECT_EQ(r.status, 0) << r.output;
    struct Case {
        const char* file;
        int lo, hi;
        bool rows;
    };
    for (const Case& c : {Case{"r1", 3, 3, true}, Case{"r2", 2, 5, true}, Case{"r3", 4, kNj, true}, Case{"c1", 7, 7, false},
                          Case{"c2", 6, kNi, false}}) {
        SCOPED_TRACE(c.file);
        const Dump d = read_plot_dump(dir, c.file);
        const std::vector<float> want = band(c.lo, c.hi, c.rows);
        ASSERT_EQ(d.y.size(), want.size());
        for (std::size_t k = 0; k < want.size(); ++k) {
            EXPECT_EQ(d.x[k], static_cast<float>(k + 1));
            EXPECT_NEAR(d.y[k], want[k], 2e-5) << k;  // the file holds 5 decimals
        }
    }
    EXPECT_TRUE(in_order(r.lines, {"  ...Cross-sectional plot:",
                                   "   [enter command m (while in graphic mode) for cursor command menu]"}));
    // The titles with the bands as used: ordered and clipped.
    const std::vector<std::string> lab = plot_log_of(dir, "pglab");
    ASSERT_EQ(lab.size(), 5u);
    EXPECT_EQ(lab[0], "pglab \" pixel\" \"ADU\" \"Row(s) 0003 to 0003\"");
    EXPECT_EQ(lab[1], "pglab \" pixel\" \"ADU\" \"Row(s) 0002 to 0005\"");
    EXPECT_EQ(lab[2], "pglab \" pixel\" \"ADU\" \"Row(s) 0004 to 0006\"");
    EXPECT_EQ(lab[3], "pglab \" pixel\" \"ADU\" \"Column(s) 0007 to 0007\"");
    EXPECT_EQ(lab[4], "pglab \" pixel\" \"ADU\" \"Column(s) 0006 to 0008\"");
}

TEST(CutCmds, StatisticsSigmaAtSkyLevels) {
    // A row of 200 pixels at a sky level with noise of about 5 ADU; the
    // statistics of keys "x" ... "x" over the whole profile give its sample
    // sigma at 30,000 ADU as at 1,000.
    for (const int level : {30000, 1000}) {
        SCOPED_TRACE(level);
        TempDir dir;
        const auto pixel = [level](int i, int) {
            unsigned s = static_cast<unsigned>(i) * 2654435761u;
            double g = 0;
            for (int k = 0; k < 12; ++k) {
                s = s * 1103515245u + 12345u;
                g += static_cast<double>((s >> 8) & 0xFFFF) / 65536.0;
            }
            return level + static_cast<int>(std::lround(5.0 * (g - 6.0)));
        };
        write_picture(dir, "sky.fits", 200, 3, pixel);
        std::vector<double> row;
        for (int i = 1; i <= 200; ++i) row.push_back(pixel(i, 2));
        double mean = 0;
        for (double v : row) mean += v;
        mean /= row.size();
        double q = 0;
        for (double v : row) q += (v - mean) * (v - mean);
        const double sigma = std::sqrt(q / (row.size() - 1));
        ASSERT_GT(sigma, 3.0);

        const std::string y = std::to_string(level);
        dir.write("keys.txt", "0.5 " + y + " x\n200.5 " + y + " x\n100 " + y + " q\n");
        const XovRun r = run_xov(dir, "rdis 1 sky\nrowp 1 2\nstop\n", plot_env(dir));
        ASSERT_EQ(r.status, 0) << r.output;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.output, m, std::regex(R"( ave: *(-?[0-9.]+) +sig: *(-?[0-9.*]+) )"))) << r.output;
        const double ave = std::stod(m[1]), sig = std::stod(m[2]);
        EXPECT_NEAR(ave, mean, 0.01) << r.output;
        EXPECT_NEAR(sig, sigma, 0.01 * sigma) << r.output;
        EXPECT_NE(r.output.find("  # of pix:200"), std::string::npos) << r.output;
    }
}

TEST(CutCmds, BandsOutsideThePictureAreAskedAgain) {
    TempDir dir;
    write_picture(dir, "a.fits", kNi, kNj, a);
    dir.write("keys.txt", "1 1 q\n");
    // Rows 7..9 lie beyond the 6 rows; 0 0 is refused; then rows 1..2.  A
    // refusal says what is wanted; the whole extent is offered.
    const XovRun r = run_xov(dir, "rdis 1 a\nrowp 1 7 9\n0 0\n-3 -1\n1 2\nstop\n", plot_env(dir));
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string why = "  *** limits from 1 to    6 wanted";
    EXPECT_TRUE(in_order(r.lines, {" **** ILLEGAL ENTRY **** try again", why,
                                   "   Enter limits of rows to be averaged (deflt:   1   6):  **** ILLEGAL ENTRY **** try again", why,
                                   "   Enter limits of rows to be averaged (deflt:   1   6):  **** ILLEGAL ENTRY **** try again", why}))
        << r.output;
    EXPECT_EQ(plot_log_of(dir, "pglab"), std::vector<std::string>{"pglab \" pixel\" \"ADU\" \"Row(s) 0001 to 0002\""});
}

TEST(CutCmds, YRangeFromTheValuesAndTheHardCopy) {
    TempDir dir;
    // Values 10..20 in the first picture, -250..150 in the second; 130 rows.
    write_picture(dir, "p.fits", 5, 130, [](int i, int j) { return 10 + (i + j) % 11; });
    write_picture(dir, "n.fits", 5, 130, [](int i, int) { return -250 + 100 * (i - 1); });
    dir.write("keys.txt", "1 1 q\n1 1 q\n");
    const XovRun r = run_xov(dir, "rdis 1 p\nrdis 2 n\nrowp 1 100 120\nrowp 2 1 130\nrowp 1 100 120 /ps\nstop\n", plot_env(dir));
    EXPECT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> env = plot_log_of(dir, "pgenv");
    ASSERT_EQ(env.size(), 3u);
    EXPECT_EQ(env[0], "pgenv 1.0 5.0 0.0 100.0 0 0");
    EXPECT_EQ(env[1], "pgenv 1.0 5.0 -200.0 200.0 0 0");
    EXPECT_EQ(plot_log_of(dir, "pgbeg").back(), "pgbeg \"/ps\"");
    EXPECT_EQ(plot_log_of(dir, "pglab").back(), "pglab \" pixel\" \"ADU\" \"Row(s) 0100 to 0120\"");
    ASSERT_TRUE(dir.exists("pgplot.ps"));
    EXPECT_EQ(dir.read("pgplot.ps").substr(0, 4), "%!PS");
}

TEST(CutCmds, PointToPointCutOfAtMostAThousandPixels) {
    TempDir dir;
    write_picture(dir, "t.fits", 3, 1003, [](int, int j) { return j; });
    dir.write("keys.txt", "1 1 w\n1 1 q\n");
    // 1001 pixels refused; then exactly 1000, dumped; a point outside the
    // picture refused with what is wanted, the point last accepted offered;
    // equal points give the sampler's message and no plot.
    const XovRun r = run_xov(dir,
                             "rdis 1 t\nptsp 1 2 1 2 1002\n2 1\n2 1001\npts\n"
                             "ptsp 1 4 1 2 1\n2 1\nstop\n",
                             plot_env(dir));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(in_order(r.lines, {" ++++ DISTANCE BETWEEN POINTS > 1000, TRY AGAIN ", " **** ILLEGAL ENTRY **** try again",
                                   "  *** the point must lie in the picture: I 1 to    3, J 1 to 1003"}))
        << r.output;
    EXPECT_NE(r.output.find("  Enter 1st point (2 int., default:   2   1):  **** ERROR: END POINTS FOR CUT ARE IDENTICAL **"),
              std::string::npos)
        << r.output;
    const Dump d = read_plot_dump(dir, "pts");
    ASSERT_EQ(d.y.size(), 1000u);
    EXPECT_EQ(d.y.front(), 2.0f);
    EXPECT_EQ(d.y.back(), 1001.0f);
    EXPECT_EQ(plot_log_of(dir, "pgbeg").size(), 1u);
    EXPECT_EQ(plot_log_of(dir, "pglab").back(), "pglab \" pixel\" \"ADU\" \"cut from pt. 0002 0001\"");
}

TEST(CutCmds, NodAndShuffleDifference) {
    TempDir dir;
    write_picture(dir, "s.fits", kNi, kNj, a);
    dir.write("keys.txt", "1 1 w\n1 1 q\n");
    // Negative rows 1..2, positive rows 4..6 (typed reversed and past the edge).
    const XovRun r = run_xov(dir, "rdis 1 s\nnass 1\n1 2\n9 4\nns\nstop\n", plot_env(dir));
    EXPECT_EQ(r.status, 0) << r.output;
    const Dump d = read_plot_dump(dir, "ns");
    ASSERT_EQ(d.y.size(), static_cast<std::size_t>(kNi));
    for (int i = 1; i <= kNi; ++i) {
        const double s = a(i, 4) + a(i, 5) + a(i, 6) - a(i, 1) - a(i, 2);
        EXPECT_NEAR(d.y[static_cast<std::size_t>(i - 1)], s / 5.0, 2e-5) << i;
    }
    EXPECT_EQ(plot_log_of(dir, "pglab").back(), "pglab \" pixel\" \"ADU\" \"Row(s) 0001 to 0002\"");
}

// The pixels of a FITS picture, row after row.
std::vector<long> pixels(const std::string& path) {
    const xovtest::FitsRead f = xovtest::read_fits(path);
    return std::vector<long>(f.pix.begin(), f.pix.end());
}

TEST(CutCmds, SkySubtractionAlongTheSlit) {
    TempDir dir;
    constexpr int ni = 110, nj = 60;
    // Sky rows 10..20 and 40..50 hold a level per column: column 100 a
    // mean of -2.5 (-2 and -3, eleven each), 101 one of 156 / 22, 102 of 4.
    const auto sky = [](int i, int j) {
        if (i == 100) return (j % 2 == 0) == (j < 30) ? -2 : -3;
        if (i == 101) return j % 4 == 0 ? 10 : 6;
        if (i == 102) return 4;
        return 1;
    };
    const auto pix = [&](int i, int j) { return 1000 * (j >= 25 && j <= 35 ? 1 : 0) + sky(i, j) + 3 * (j == 30 ? i : 0); };
    write_picture(dir, "l.fits", ni, nj, pix);
    // Out of order and out of the picture first: refused and asked again.
    const XovRun r = run_xov(dir, "rdis 1 l\nsksx 1\n20 10\n10 20\n40 70\n40 50\n100 102\nwdis 1 out\nsubtracted\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const auto mean = [&](int i) {
        double s = 0;
        for (int j = 10; j <= 20; ++j) s += pix(i, j);
        for (int j = 40; j <= 50; ++j) s += pix(i, j);
        return s / 22.0;
    };
    ASSERT_DOUBLE_EQ(mean(100), -2.5);
    const int isky[3] = {-3, static_cast<int>(std::lround(mean(101))), 4};
    // Offered first: the ends of the slit, then the whole dispersion; a
    // refusal says what is wanted and is not offered back.
    const std::string why = "  *** two limits from 1 to   60 wanted, the first not above the second\n";
    EXPECT_NE(r.output.find("  Enter first J sky pixel limits [    1   12]:  **** ILLEGAL ENTRY **** try again\n" + why +
                            "  Enter first J sky pixel limits [    1   12]:   Enter second J sky pixel limits [   49   60]:  "
                            "**** ILLEGAL ENTRY **** try again\n" + why +
                            "  Enter second J sky pixel limits [   49   60]:   Enter J spectral pixel limits [    1  110]:  1 100 -3\n"
                            " 2 101 " + std::to_string(isky[1]) + "\n 3 102 4\n"),
              std::string::npos)
        << r.output;
    const std::vector<long> out = pixels(dir.file("out.fits"));
    ASSERT_EQ(out.size(), static_cast<std::size_t>(ni * nj));
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) {
            const int sub = i >= 100 && i <= 102 && j >= 10 && j <= 50 ? isky[i - 100] : 0;
            ASSERT_EQ(out[static_cast<std::size_t>((j - 1) * ni + i - 1)], pix(i, j) - sub) << i << " " << j;
        }
}

TEST(CutCmds, SpectrumExtractedAcrossColumns) {
    TempDir dir;
    constexpr int ni = 40, nj = 30;
    // Dispersion along J; object columns 18..22, sky columns 5..14 and 26..35.
    const auto pix = [](int i, int j) {
        const int skyv = 10 + j + (i % 3);
        return i >= 18 && i <= 22 ? skyv + 100 * j : skyv;
    };
    write_picture(dir, "x.fits", ni, nj, pix);
    dir.write("keys.txt", "1 1 w\n1 1 q\n");
    const XovRun r = run_xov(dir, "rdis 1 x\nxspy 1\n18 22\n5 14\n26 35\n11 20\nsp\nstop\n", plot_env(dir));
    EXPECT_EQ(r.status, 0) << r.output;
    const Dump d = read_plot_dump(dir, "sp");
    ASSERT_EQ(d.y.size(), 10u);
    for (int j = 11; j <= 20; ++j) {
        double obj = 0, sky = 0;
        for (int i = 18; i <= 22; ++i) obj += pix(i, j);
        for (int i = 5; i <= 14; ++i) sky += pix(i, j);
        for (int i = 26; i <= 35; ++i) sky += pix(i, j);
        EXPECT_EQ(d.x[static_cast<std::size_t>(j - 11)], static_cast<float>(j));
        EXPECT_NEAR(d.y[static_cast<std::size_t>(j - 11)], obj - sky / 4.0, 2e-5) << j;
    }
    // Offered: the middle fifth of the slit, the fifths at its ends, the
    // whole dispersion.
    EXPECT_NE(r.output.find("  Enter I object pixel limits [   16   24]: "
                            "  Enter firstI sky pixel limits [    1    8]: "
                            "  Enter second I sky pixel limits [   33   40]: "
                            "  Enter I spectral pixel limits [    1   30]: "),
              std::string::npos)
        << r.output;
    // The x range runs over the spectral pixels; the y range in hundreds.
    const float lo = *std::min_element(d.y.begin(), d.y.end()), hi = *std::max_element(d.y.begin(), d.y.end());
    const int y0 = 100 * static_cast<int>(lo / 100.0f), y1 = 100 * (static_cast<int>(hi / 100.0f) + 1);
    EXPECT_EQ(plot_log_of(dir, "pgenv").back(), "pgenv 11.0 20.0 " + std::to_string(y0) + ".0 " + std::to_string(y1) + ".0 0 0");
    EXPECT_EQ(plot_log_of(dir, "pglab").back(), "pglab \" pixel\" \"ADU\" \"Column(s) 0011 to 0020\"");
}

}  // namespace
