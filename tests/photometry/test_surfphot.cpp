// Surface photometry ("spho", "ssph") and isophotal photometry ("isop") on
// analytic profiles drawn on a flat noiseless sky: ring values against the
// profile, a sector against the whole rings, the sector weights, the
// diameter series, the terminal table with its filler entry and the .sfp
// files column by column; isophotes of a uniform ellipse and of an
// inclined disc, the level types, the map and the questions, and the
// same net counts on a low and a high sky.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/textfmt.h"
#include "common/xovarm.h"
#include "numeric/numlib.h"
#include "photometry/surfphot.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

constexpr int kN = 120;
constexpr float kSky = 1000.0f;

class SurfPhot : public ::testing::Test {
protected:
    xovtest::SavedRecords saved;
    xovtest::Picture pict{kN, kN, 4};  // frame 3 takes the sector weights
    Pics p = pict.p();
    xovtest::InTempDir here;
    void SetUp() override {
        xovarm.ccdgain = 1.5f;
        xovarm.cplevel = 0.5f;
        xovarm.cplx = 1.0f;
        pict.fill(static_cast<int>(kSky));
    }
    template <class F>
    void draw(F f) {
        for (int j = 1; j <= kN; ++j)
            for (int i = 1; i <= kN; ++i) pict.at(i, j) = static_cast<int>(std::lround(kSky + f(i - 60.0, j - 60.0)));
    }
    // One run with the answers: name, comment, centre, maximum, series,
    // the sky typed in (1000, sigma 10) and its uncertainty.
    std::vector<std::string> run(int ipar, const std::string& name, const std::string& series, int dmax = 41, const std::string& sector = "",
                                 const std::string& centre = "60 60") {
        const std::string input = name + "\n" + (name == "n" ? "" : "a profile\n") + centre + "\n" + std::to_string(dmax) + "\n" + series +
                                  "u\n1000 10\n0.5\n" + sector;
        ConsoleCapture cap(input);
        surpho(1, "", ipar, p);
        return cap.lines();
    }
    // The table rows after the header, as (diameter, radius, ct/pix, mag, err) pairs.
    struct Entry {
        int d;
        float r, sp, mag, er;
    };
    static std::vector<Entry> table(const std::vector<std::string>& out) {
        const int at = xovtest::find_end(out, "Apert  Rad   ct/pix   mag/pix +/-frac  Apert  Rad   ct/pix   mag/pix +/-frac  ");
        std::vector<Entry> left, right;
        for (std::size_t k = static_cast<std::size_t>(at) + 1; at >= 0 && k < out.size(); ++k) {
            const std::string& l = out[k];
            if (l.size() < 1 + 2 * 39) break;
            for (int h = 0; h < 2; ++h) {
                const std::string e = l.substr(1 + static_cast<std::size_t>(h) * 39, 39);
                (h == 0 ? left : right)
                    .push_back({std::stoi(e.substr(0, 3)), std::stof(e.substr(3, 7)), std::stof(e.substr(10, 10)), std::stof(e.substr(21, 7)),
                                std::stof(e.substr(28, 8))});
            }
        }
        left.insert(left.end(), right.begin(), right.end());
        return left;
    }
};

TEST_F(SurfPhot, DiameterSeriesTableAndFile) {
    draw([](double x, double y) { return 300.0 * std::exp(-std::hypot(x, y) / 5.0); });
    // 1 2 up to 9: five apertures, the last row's right half the filler 11.
    const auto out = run(0, "prof", "1 2\n0 0\n", 9);
    const auto t = table(out);
    ASSERT_EQ(t.size(), 6u);
    // Rows pair aperture r with r + 3: 1|7, 3|9, 5|filler.
    EXPECT_EQ(t[0].d, 1);
    EXPECT_EQ(t[3].d, 7);
    EXPECT_EQ(t[5].d, 11);
    EXPECT_EQ(t[5].r, 0.0f);
    EXPECT_EQ(t[5].mag, 99.0f);
    const auto file = xovtest::split_lines(here.dir().read("prof.sfp"));
    ASSERT_EQ(file.size(), 2u + 5u);
    EXPECT_EQ(file[0], " a profile" + std::string(51, ' '));
    EXPECT_EQ(file[1], "   5 POSITION ANGLE:   0.00     HALF-WIDTH 180.00     SKY=  1000.000+- 10.000");
    // Aperture 3 (diameter 5): the ring from 3 to 5, mean radius 2.
    EXPECT_EQ(file[4].substr(0, 13), "   5    2.00 ");
    EXPECT_EQ(file[4].size(), 30u);
    EXPECT_NEAR(std::stof(file[4].substr(14, 7)), -2.5f * std::log10(t[2].sp), 0.001f);

    // (3,2), (11,4), (0,0) up to 25.
    const auto out2 = run(0, "n", "3 2\n11 4\n0 0\n", 25);
    std::vector<int> got;
    for (const auto& e : table(out2)) got.push_back(e.d);
    EXPECT_EQ(got, (std::vector<int>{3, 5, 7, 9, 11, 15, 19, 23}));
    // A blank first entry, or an increment of 0, keeps that series.
    for (const std::string first : {"\n", "5 0\n", "0 0\n"}) {
        std::vector<int> again;
        for (const auto& e : table(run(0, "n", first, 25))) again.push_back(e.d);
        EXPECT_EQ(again, got) << first;
    }
}

TEST_F(SurfPhot, RingValuesFollowTheProfile) {
    struct Case {
        const char* what;
        double (*profile)(double);
    };
    const std::vector<Case> cases = {
        {"exponential disc", [](double r) { return 500.0 * std::exp(-r / 8.0); }},
        {"de Vaucouleurs bulge", [](double r) { return 3000.0 * std::exp(-7.669 * (std::pow(r / 15.0, 0.25) - 1.0)) / 2000.0 * 100.0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        draw([&](double x, double y) { return c.profile(std::hypot(x, y)); });
        const auto t = table(run(0, "n", "1 2\n0 0\n", 41));
        ASSERT_EQ(t.size(), 22u);
        // The r^1/4 law falls too steeply near its centre for rings a
        // pixel wide: it is compared beyond 6 pixels.
        const float from = std::string(c.what) == "exponential disc" ? 3.0f : 6.0f;
        for (const Entry& e : t) {
            if (e.r <= from || e.d > 41) continue;
            EXPECT_NEAR(e.sp / c.profile(e.r), 1.0, 0.02) << e.d;
        }
        // One sector of a round profile gives the same values.
        for (const std::string sector : {"30 45\n", "200 20\n", "350 40\n"}) {
            const auto s = table(run(1, "n", "1 2\n0 0\n", 41, sector));
            ASSERT_EQ(s.size(), t.size());
            for (std::size_t k = 0; k < t.size(); ++k) {
                if (t[k].r <= 3.0f || t[k].d > 41) continue;
                EXPECT_NEAR(s[k].sp / t[k].sp, 1.0, 0.01) << sector << " " << t[k].d;
            }
        }
    }
}

TEST_F(SurfPhot, SectorWeights) {
    struct Case {
        std::string sector;
        int full_i, full_j, none_i, none_j;
    };
    // pad 0 points to decreasing rows, 90 to increasing columns.  The
    // centre pixel has only the edge towards the sector inside: 4.
    for (const Case& c : {Case{"0 50\n", 60, 52, 60, 68}, Case{"90 50\n", 68, 60, 52, 60}, Case{"180 50\n", 60, 68, 60, 52}}) {
        SCOPED_TRACE(c.sector);
        run(1, "n", "1 2\n0 0\n", 21, c.sector);
        EXPECT_EQ(pict.at(c.full_i, c.full_j, 3), 12);
        EXPECT_EQ(pict.at(c.none_i, c.none_j, 3), 0);
        EXPECT_EQ(pict.at(60, 60, 3), 4);
        for (int j = 50; j <= 70; ++j)
            for (int i = 50; i <= 70; ++i) ASSERT_TRUE(pict.at(i, j, 3) >= 0 && pict.at(i, j, 3) <= 12);
        EXPECT_EQ(pict.at(1, 1, 3), 0);  // beyond the box
    }
    // Frame 3 or above cannot take the weights.
    ConsoleCapture cap("");
    surpho(3, "", 1, p);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{" ****CANNOT DO SSPHO FOR FRAME >=3****"});
}

TEST_F(SurfPhot, EmptyRingsAndEdges) {
    pict.fill(1100);
    // An increment of 0 repeats its start: the rings between equal
    // diameters are empty.
    const auto t = table(run(0, "n", "3 2\n7 0\n0 0\n", 21));
    ASSERT_GE(t.size(), 4u);
    EXPECT_NEAR(t[0].sp, 100.0f, 1e-3f);
    EXPECT_EQ(t[2].d, 7);
    EXPECT_EQ(t[3].d, 7);
    EXPECT_EQ(t[3].sp, 0.0f);
    EXPECT_EQ(t[3].er, 99.0f);
    // A disc cut by the picture's edge is measured on its part inside.
    const auto e = table(run(0, "n", "1 2\n0 0\n", 21, "", "2 60"));
    ASSERT_FALSE(e.empty());
    for (const Entry& x : e) {
        if (x.d <= 21) {
            EXPECT_NEAR(x.sp, 100.0f, 1e-3f) << x.d;
        }
    }
}

class IsoPhot : public SurfPhot {
protected:
    // A line of the level list: four entries from number first.
    static std::string levels(const std::vector<int>& v, int first) {
        std::string l;
        for (std::size_t k = 0; k < v.size(); ++k) l += "    " + fmt::I(first + static_cast<int>(k), 2) + " " + fmt::I(v[k], 6);
        return l;
    }
    std::vector<std::string> iso(const std::string& levels, int map = 0, const std::string& file = "n\n") {
        ConsoleCapture cap((map == 0 ? "\n" : "") + std::string("60 60\nu\n1000 10\n0.5\n") + levels + file);
        isophot({1, map}, p);
        return cap.lines();
    }
};

TEST_F(IsoPhot, AUniformEllipse) {
    // Semi-axes 20 and 10, the major axis 30 degrees from the columns
    // towards the rows.
    const double th = 30.0 / 57.29578;
    draw([&](double x, double y) {
        const double u = x * std::cos(th) + y * std::sin(th), v = -x * std::sin(th) + y * std::cos(th);
        return (u * u) / 400.0 + (v * v) / 100.0 <= 1.0 ? 500.0 : 0.0;
    });
    const auto out = iso("1\nu\n1250\n\nout\niso table\n");
    const auto file = xovtest::split_lines(here.dir().read("out.sfp"));
    ASSERT_EQ(file.size(), 5u);
    EXPECT_EQ(file[1], " Isophot levels: background=  1000.00  sigma=   10.000");
    EXPECT_EQ(file[2], "  #  ADU  mag/sq pix  area wt. centroid   radius  angle      a      b      e");
    const std::string& l = file[3];
    EXPECT_EQ(l.substr(0, 9), "  1   250");
    EXPECT_NEAR(std::stof(l.substr(49, 8)), 30.0f, 0.5f);   // theta
    EXPECT_NEAR(std::stof(l.substr(58, 7)) / 20.0f, 1.0f, 0.01f);  // a
    EXPECT_NEAR(std::stof(l.substr(65, 7)) / 10.0f, 1.0f, 0.01f);  // b
    EXPECT_NEAR(std::stof(l.substr(72, 7)), 0.5f, 0.01f);   // e
    EXPECT_EQ(file[4].substr(0, 14), "     # of pix:");
    EXPECT_EQ(file[4].size(), 67u);
}

TEST_F(IsoPhot, AnInclinedDiscHasTheSameEllipticityAtEveryLevel) {
    const double q = 0.6;  // b/a
    draw([&](double x, double y) { return 2000.0 * std::exp(-std::hypot(x, y / q) / 8.0); });
    const auto out = iso("6\nm\n\nn\n");
    int rows = 0;
    for (const std::string& l : out)
        if (l.size() == 79 && l[0] == ' ' && std::isdigit(static_cast<unsigned char>(l[2]))) {
            if (std::stof(l.substr(41, 8)) < 3.0f) continue;  // too few pixels to have a shape
            EXPECT_NEAR(std::stof(l.substr(72, 7)), 1.0 - q, 0.03) << l;
            ++rows;
        }
    EXPECT_GE(rows, 3);
}

TEST_F(IsoPhot, LevelTypesTheMapAndTheQuestions) {
    // MAX 1000 at the centre, sky 200: "l" with 4 levels.
    xovarm.cplevel = 0.5f;
    draw([](double x, double y) { return std::max(0.0, 800.0 - 20.0 * std::hypot(x, y)) - 800.0; });
    pict.at(60, 60) = 1000;
    for (int j = 1; j <= kN; ++j)
        for (int i = 1; i <= kN; ++i)
            if (i != 60 || j != 60) pict.at(i, j) = static_cast<int>(std::max(200.0, 1000.0 - 20.0 * std::hypot(i - 60.0, j - 60.0)));
    ConsoleCapture cap("60 60\nu\n200 60\n1\n4\nl\nn\n4\nl\n\nn\n");
    isophot({1, 2}, p);
    const auto out = cap.lines();
    // "n" asks the count again; the levels listed four to a line.
    EXPECT_GE(xovtest::find_end(out, "  Are isophot levels OK? y=<cr>/n :   Mode =    200.00      sigma =   60.000      MAX =   1000"), 0);
    EXPECT_TRUE(xovtest::in_order(out, {levels({1000, 800, 600, 400}, 1)}));
    // The map: the centre carries nl, the outermost area 1.
    EXPECT_EQ(pict.at(60, 60, 2), 4);
    EXPECT_EQ(pict.at(60 + 25, 60, 2), 1);
    EXPECT_EQ(pict.at(60 + 35, 60, 2), 0);

    // "m": 800, 400, 200, 100, 50 above the sky, the fifth below cplx sigma.
    ConsoleCapture cap2("\n60 60\nu\n200 60\n1\n20\nm\n\nn\n");
    isophot({1, 0}, p);
    EXPECT_TRUE(xovtest::in_order(cap2.lines(), {levels({1000, 600, 400, 300}, 1), levels({250, 0, 0, 0}, 5)}));
    // "u" ended by end of input after three levels: three set (the
    // fourth offers the table's last value), the report still shows the
    // count asked.
    ConsoleCapture cap3("\n60 60\nu\n200 60\n1\n10\nu\n900\n700\n500\n");
    isophot({1, 0}, p);
    const auto out3 = cap3.lines();
    EXPECT_GE(xovtest::find_end(out3, "    Enter level  4 [   300] (Ctr d to stop):      ----  10 levels will be computed ..."), 0);
    EXPECT_TRUE(xovtest::in_order(out3, {levels({900, 700, 500, 0}, 1)}));
}

TEST_F(IsoPhot, NetCountsAreTheSameOnEverySkyLevel) {
    // A faint, wide exponential galaxy (centre 200 above the sky, scale 20
    // pixels) with the same noise on skies of 1000 and 30000, measured
    // through one isophote 5 above the sky (some 17,000 pixels): the net
    // counts agree within their quoted error (sums of the pixel values in
    // single precision would lose far more than that on the high sky).
    constexpr int n = 200;
    struct Total {
        long npix = 0;
        double net = 0.0, err = 0.0;
    };
    std::vector<int> noise(static_cast<std::size_t>(n) * n);
    int seed = -3;
    for (int& v : noise) v = static_cast<int>(std::lround(3.0 * gasdev(seed)));
    std::vector<Total> totals;
    for (const int sky : {1000, 30000}) {
        SCOPED_TRACE(sky);
        xovtest::Picture big(n, n, 2);
        for (int j = 1; j <= n; ++j)
            for (int i = 1; i <= n; ++i)
                big.at(i, j) = sky + static_cast<int>(std::lround(200.0 * std::exp(-std::hypot(i - 100.0, j - 100.0) / 20.0))) +
                               noise[static_cast<std::size_t>((j - 1) * n + i - 1)];
        const std::string in = "\n100 100\nu\n" + std::to_string(sky) + " 3\n0.5\n1\nu\n" + std::to_string(sky + 5) + "\n\nn\n";
        ConsoleCapture cap(in);
        isophot({1, 0}, big.p());
        const auto out = cap.lines();
        Total t;
        for (const std::string& l : out)
            if (l.rfind("     # of pix:", 0) == 0 && l.size() == 67) {
                t.npix = std::stol(l.substr(14, 7));
                t.net = std::stod(l.substr(37, 10));
                t.err = std::stod(l.substr(60, 7));
            }
        ASSERT_GT(t.npix, 15000) << xovtest::joined(out);
        totals.push_back(t);
    }
    EXPECT_EQ(totals[0].npix, totals[1].npix);
    EXPECT_NEAR(totals[1].net, totals[0].net, totals[0].err * totals[0].net);
    EXPECT_NEAR(totals[1].net, totals[0].net, 0.1);
}

}  // namespace
