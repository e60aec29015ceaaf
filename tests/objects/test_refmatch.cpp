// Matching reference stars in another frame ("smat", "smap"): the mean
// with rejection as a table; on simulated frames of Gaussian stars with
// noise, a shift recovered, a rotation measured, a wrong start shift
// failing, the found fraction's verdicts (stars saturated in the frame
// searched not counted), stars beyond their box searched again where the
// transform of those found puts them, the score limits, too few stars,
// stars at the edge reading nothing beyond the picture, `nscrit` left
// alone; the log file of "smap" and its renaming.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <filesystem>
#include <vector>

#include "common/dirtable.h"
#include "common/frames.h"
#include "common/header.h"
#include "common/pipeparm.h"
#include "common/refobj.h"
#include "common/textfmt.h"
#include "common/transf.h"
#include "common/xovarm.h"
#include "objects/refmatch.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

TEST(AvSigRej, MeanWithRejection) {
    struct Case {
        const char* what;
        std::vector<float> xx;
        float ave;
        int nrej;
        std::vector<int> places;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"five 1.0 and a 9.0", {1, 1, 1, 1, 1, 9}, 1.0f, 1, {6}, {}},
        {"five values never reject", {1, 1, 1, 1, 100}, 20.8f, 0, {}, {}},
        {"one value", {4}, 4.0f, 0, {}, {}},
        // Eleven values allow two rejections: both 50s go in the first pass
        // (the 5 that moves up waits), the 5 would be the third.
        {"more than a quarter",
         {0.0f, 0.1f, 0.2f, 0.0f, 0.1f, 0.2f, 0.1f, 0.0f, 50, 5, 50},
         0.6333333f,
         3,
         {9, 11},
         {"  ** more than 1/4 rejected **  rejection algorithm stopped ", "  ** aver/sig prob not correct ** ", " **** rejection cts inconsistent"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float ave = 0.0f, sig = -1.0f;
        int nrej = -1;
        std::vector<int> places;
        ConsoleCapture cap("");
        avsigrej(c.xx, ave, sig, static_cast<int>(c.xx.size()), nrej, places);
        EXPECT_NEAR(ave, c.ave, 1e-5);
        EXPECT_EQ(nrej, c.nrej);
        EXPECT_EQ(places, c.places);
        EXPECT_EQ(cap.lines(), c.lines);
    }
}

// Frames 1 and 2 of 400 x 400 on a sky of 1000 with noise; 20 stars on a
// grid in frame 1, their reference positions in `refobj` in ascending J.
class RefMatch : public ::testing::Test {
protected:
    xovtest::SavedRecords saved;
    const refobj_t saved_ref = refobj;
    const transf_t saved_transf = transf;
    static constexpr int kNu = 420, kNv = 420, kN = 400;  // the frames hold more than the picture
    xovtest::Picture pict{kNu, kNv, 4};
    Pics p = pict.p();
    xovtest::InTempDir here;
    std::vector<std::pair<double, double>> stars;

    void SetUp() override {
        for (int f = 1; f <= 3; ++f) {
            pic.nii(f) = kN;
            pic.njj(f) = kN;
        }
        xovarm.iir = 11;
        xovarm.adusat = 30000.0f;
        xovarm.nscrit = 77;
        xovarm.napcen = 5;
        xovarm.itercen = 15;
        xovarm.censtep = 0.005f;
        xovarm.ict = 1;
        xovarm.skcmed = 2.0f;
        xovarm.skcmean = 1.0f;
        pipeparm.itqspipe = 0;
        for (int k = 0; k < 20; ++k) stars.emplace_back(40 + 80 * (k % 5) + 0.13 * (k % 7), 40 + 80 * (k / 5) + 0.17 * (k % 5));
        refobj.nobref = 20;
        for (int k = 1; k <= 20; ++k) {
            refobj.refx(k) = static_cast<float>(stars[static_cast<std::size_t>(k - 1)].first);
            refobj.refy(k) = static_cast<float>(stars[static_cast<std::size_t>(k - 1)].second);
        }
        draw(1, [](double x, double y) { return std::make_pair(x, y); });
    }
    void TearDown() override {
        refobj = saved_ref;
        transf = saved_transf;
    }

    // Frame f: the sky with noise and the stars mapped by m, leaving out
    // those numbered (from 1) in `missing` and cutting those in `flat` at a
    // flat top above the saturation level (stars brighter in this filter).
    template <class Map>
    void draw(int f, Map m, const std::vector<int>& missing = {}, const std::vector<int>& flat = {}) {
        for (int j = 1; j <= kN; ++j)
            for (int i = 1; i <= kN; ++i) pict.at(i, j, f) = static_cast<std::int32_t>(std::lround(1000.0 + 5.0 * std::sin(i * 12.9898 + j * 78.233 + f)));
        for (std::size_t k = 0; k < stars.size(); ++k) {
            if (std::find(missing.begin(), missing.end(), static_cast<int>(k) + 1) != missing.end()) continue;
            const auto [x, y] = m(stars[k].first, stars[k].second);
            if (std::find(flat.begin(), flat.end(), static_cast<int>(k) + 1) == flat.end()) {
                pict.star(x, y, 4000.0, 1.5, f);
                continue;
            }
            pict.star(x, y, 100000.0, 1.5, f);
            for (int j = 1; j <= kN; ++j)
                for (int i = 1; i <= kN; ++i) pict.at(i, j, f) = std::min(pict.at(i, j, f), 40000);
        }
    }

    std::vector<std::string> smat(const std::string& start, int& iret, int ipipe = 0) {
        ConsoleCapture cap(start + "\n");
        MatchSetup ms;
        ms.chip = pipeparm.jchip;  // "smap" names its log with it
        ms.adusat = xovarm.adusat;
        simposmat(2, xovarm.iir, iret, 1, ipipe, ms, p);
        return cap.lines();
    }
};

TEST_F(RefMatch, AShiftIsRecovered) {
    draw(2, [](double x, double y) { return std::make_pair(x + 3.4, y - 2.1); });
    int iret = 99;
    const auto out = smat("3 -2", iret);
    EXPECT_EQ(iret, kMatchGood);
    EXPECT_NEAR(transf.dxmean, 3.4, 0.05);
    EXPECT_NEAR(transf.dymean, -2.1, 0.05);
    EXPECT_EQ(transf.aadelxy, transf.dymean);
    EXPECT_EQ(xovarm.nscrit, 77);
    EXPECT_TRUE(xovtest::in_order(out, {"  Enter initial rough x/y shifts (to add to fiducial co-ords) [0,0]", "   For  20 ref objs, a score of <  6 is acceptable."}));
    // No fit is made: its uncertainties, chi^2 and q print as 0.
    EXPECT_TRUE(xovtest::in_order(out, {" Fit to dy: Dy=" + fmt::F(transf.dymean, 7, 3) + "+/- 0.000 dy/y:0.000000+/-0.000000  chi^2,q    0.0000 0.000",
                                        "  ... Verification: ",
                                        " ... shift (" + fmt::F(transf.dxmean, 8, 3) + fmt::F(transf.dymean, 8, 3) + ") and rotate ( 0.0000) only.. "}));
}

TEST_F(RefMatch, ARotationIsMeasured) {
    // 0.01 radian about (0, 0), as the transform applies it.
    const double th = 0.01;
    draw(2, [&](double x, double y) { return std::make_pair(x - y * th, y + x * th); });
    int iret = 99;
    smat("0 0", iret);
    EXPECT_EQ(iret, kMatchGood);
    EXPECT_NEAR(transf.deltath, 0.01, 0.0005);
    EXPECT_NEAR(transf.dxmean, 0.0, 0.05);
    EXPECT_NEAR(transf.dymean, 0.0, 0.05);
}

TEST_F(RefMatch, OutcomesFromTheStarsFound) {
    struct Case {
        const char* what;
        std::string start;
        std::vector<int> missing;
        int nobref;
        int outcome;
        std::vector<std::string> lines;
        std::vector<int> flat = {};  // stars saturated in frame 2
    };
    const std::string limit20 = "   For  20 ref objs, a score of <  6 is acceptable.";
    const std::vector<Case> cases = {
        {"17 of 20 found", "3 -2", {2, 9, 15}, 20, kMatchCheck,
         {"   For  17 ref objs, a score of <  5 is acceptable.", "    3 out of  20 rejected", "  ++++ between 15% to 40%  rejected, check match ++++"}},
        {"12 of 20 found", "3 -2", {1, 2, 3, 4, 5, 6, 7, 8}, 20, kMatchFailed,
         {"    8 out of  20 rejected", "  **** more than 40% rejected, match failed ****"}},
        {"10 stars", "3 -2", {}, 10, kMatchGood, {"   For  10 ref objs, a score of <  5 is acceptable."}},
        // A start shift 15 pixels off: every maximum lies on its box's border.
        {"start shift off by more than the box", "18 -2", {}, 20, kMatchFailed,
         {"   20 out of  20 rejected", "  **** more than 40% rejected, match failed ****"}},
        {"one star", "3 -2", {}, 1, kMatchFailed, {"  **** no good object to compute x shift", "  **** no good object to compute y shift"}},
        // Stars saturated in the frame searched are not counted as missed.
        {"8 of 20 saturated, the other 12 found", "3 -2", {}, 20, kMatchGood,
         {"   For  12 ref objs, a score of <  5 is acceptable.", "    8 of  20 ref objs saturated in this frame, not counted"},
         {1, 3, 5, 7, 9, 11, 13, 15}},
        {"8 of 20 saturated, 10 of the other 12 found", "3 -2", {2, 4}, 20, kMatchCheck,
         {"    8 of  20 ref objs saturated in this frame, not counted", "    2 out of  12 rejected",
          "  ++++ between 15% to 40%  rejected, check match ++++"},
         {1, 3, 5, 7, 9, 11, 13, 15}},
        {"8 of 20 saturated, 7 of the other 12 found", "3 -2", {2, 4, 6, 8, 10}, 20, kMatchFailed,
         {"    8 of  20 ref objs saturated in this frame, not counted", "    5 out of  12 rejected",
          "  **** more than 40% rejected, match failed ****"},
         {1, 3, 5, 7, 9, 11, 13, 15}},
        {"all saturated", "3 -2", {}, 20, kMatchFailed, {"   20 of  20 ref objs saturated in this frame, not counted"},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        draw(2, [](double x, double y) { return std::make_pair(x + 3.4, y - 2.1); }, c.missing, c.flat);
        refobj.nobref = c.nobref;
        int iret = 99;
        const auto out = smat(c.start, iret);
        EXPECT_EQ(iret, c.outcome);
        EXPECT_TRUE(xovtest::in_order(out, c.lines));
        if (c.nobref == 1) {
            EXPECT_EQ(transf.dxmean, 999.0f);
            EXPECT_EQ(transf.dymean, 999.0f);
            EXPECT_GE(xovtest::find_end(out, "  **** no matching objects, failed *** 1"), 0);
        }
        EXPECT_EQ(xovarm.nscrit, 77);
    }
}

// A turn of 2 degrees about (210, 200) with a start shift right there and
// a box of half-size 4: the stars more than about 100 columns or rows from
// that point lie beyond their boxes, fewer than 60 % are found at first.
// Those found give the whole transform; every star is looked for again
// where it puts them, and the match is judged on that second search.  A
// match that finds its stars at once, finds none, or misses stars that are
// not in the frame, searches once.  The
// stars stand on a slanted lattice (in ascending J), so that pairs of them
// show the turn in their directions.
TEST_F(RefMatch, StarsBeyondTheBoxSearchedAgainThroughTheTransform) {
    struct Case {
        const char* what;
        double th, dx, dy;  // frame 2: turned by th about (210, 200), then shifted
        std::string start;
        int outcome;
        bool again;
        std::vector<int> missing = {};  // stars not in frame 2
    };
    const std::vector<Case> cases = {
        {"turned beyond the box", 2.0 / 57.29578, 0.3, -0.2, "0 0", kMatchGood, true},
        {"turned within the box", 0.004, 0.3, -0.2, "0 0", kMatchGood, false},
        {"shifted", 0.0, 3.4, -2.1, "3 -2", kMatchGood, false},
        {"start shift off by more than the box", 0.0, 3.4, -2.1, "12 -2", kMatchFailed, false},
        // Stars missing from the frame: nothing to look for elsewhere.
        {"shifted, 3 stars missing", 0.0, 3.4, -2.1, "3 -2", kMatchCheck, false, {2, 9, 15}},
        {"turned within the box, 3 stars missing", 0.004, 0.3, -0.2, "0 0", kMatchCheck, false, {2, 9, 15}},
    };
    stars.clear();
    for (int a = 0; a < 5; ++a)
        for (int b = 0; b < 4; ++b) stars.emplace_back(40.3 + 70 * a + 20 * b, 40.6 + 80 * b + 20 * a);
    std::sort(stars.begin(), stars.end(), [](const auto& u, const auto& v) { return u.second < v.second; });
    for (int k = 1; k <= 20; ++k) {
        refobj.refx(k) = static_cast<float>(stars[static_cast<std::size_t>(k - 1)].first);
        refobj.refy(k) = static_cast<float>(stars[static_cast<std::size_t>(k - 1)].second);
    }
    xovarm.iir = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto map = [&](double x, double y) { return std::make_pair(x - c.th * (y - 200.0) + c.dx, y + c.th * (x - 210.0) + c.dy); };
        draw(2, map, c.missing);
        int iret = 99;
        const auto out = smat(c.start, iret);
        EXPECT_EQ(iret, c.outcome);
        const auto summaries = std::count_if(out.begin(), out.end(), [](const std::string& l) { return l.rfind(" ... shift (", 0) == 0; });
        EXPECT_EQ(summaries, c.again ? 2 : 1);
        EXPECT_EQ(xovtest::find_end(out, " ref objs missed where this transform puts them; searching again through it") >= 0, c.again);
        if (!c.missing.empty() || c.outcome != kMatchGood) continue;
        EXPECT_NEAR(transf.deltath, c.th, 0.0005);
        EXPECT_TRUE(xovtest::in_order(out, {"   For  20 ref objs, a score of <  6 is acceptable."}));
        EXPECT_EQ(xovtest::find_end(out, " rejected"), -1);
        // The transform carries every star to where it stands, and it was
        // found there.
        for (int k = 1; k <= 20; ++k) {
            const auto [x, y] = map(stars[static_cast<std::size_t>(k - 1)].first, stars[static_cast<std::size_t>(k - 1)].second);
            float cx = 0.0f, cy = 0.0f;
            simptrans(refobj.refx(k), refobj.refy(k), cx, cy, 1);
            EXPECT_NEAR(cx, x, 0.2) << k;
            EXPECT_NEAR(cy, y, 0.2) << k;
            EXPECT_LE(std::abs(refobj.newi(k) - x), 1.0) << k;
            EXPECT_LE(std::abs(refobj.newj(k) - y), 1.0) << k;
        }
    }
}

TEST_F(RefMatch, StarsAtTheEdgeReadNothingBeyondThePicture) {
    // Stars 3 to 9 pixels from the picture's edges, the box reaching past
    // them.  The frames hold 20 more columns and rows than the picture:
    // a match with those filled with a bright value must equal one with
    // them at 0.
    stars = {{4.3, 100.2}, {396.6, 150.4}, {200.2, 5.1}, {250.7, 395.3}, {100.0, 300.0}, {300.0, 200.0}};
    refobj.nobref = static_cast<int>(stars.size());
    for (int k = 1; k <= refobj.nobref; ++k) {
        refobj.refx(k) = static_cast<float>(stars[static_cast<std::size_t>(k - 1)].first);
        refobj.refy(k) = static_cast<float>(stars[static_cast<std::size_t>(k - 1)].second);
    }
    std::vector<std::string> outs[2];
    float dx[2], dy[2];
    for (const int sentinel : {0, 25000}) {
        pict.fill(sentinel, 2);
        draw(2, [](double x, double y) { return std::make_pair(x, y); });
        int iret = 99;
        const std::size_t u = sentinel == 0 ? 0 : 1;
        outs[u] = smat("0 0", iret);
        dx[u] = transf.dxmean;
        dy[u] = transf.dymean;
    }
    EXPECT_EQ(outs[0], outs[1]);
    EXPECT_EQ(dx[0], dx[1]);
    EXPECT_EQ(dy[0], dy[1]);
}

TEST_F(RefMatch, SmapLogsToThePicturesName) {
    dir.nfilen(1) = "abc";
    dir.nfilen(2) = "ab'c";
    pipeparm.jchip = 7;
    struct Case {
        int entry;
        std::vector<int> missing;
        std::string file;
    };
    for (const Case& c : {Case{1, {}, "abc7.mat"}, Case{1, {2, 9, 15}, "abc7.mat.CHECK"}, Case{2, {2, 9, 15}, "ab'c7.mat.CHECK"}}) {
        SCOPED_TRACE(c.file);
        pic.nf(2) = c.entry;
        draw(2, [](double x, double y) { return std::make_pair(x + 3.4, y - 2.1); }, c.missing);
        int iret = 99;
        const auto out = smat("3 -2", iret, 1);
        ASSERT_TRUE(here.dir().exists(c.file));
        const auto log = xovtest::split_lines(here.dir().read(c.file));
        EXPECT_TRUE(xovtest::in_order(log, {"  ... Verification: ", "  Transformation validation score:   0"}));
        // The terminal gets the question, the border lines and the
        // summary; the rest of the report is in the log.
        const auto has = [&](const std::string& t) {
            return std::any_of(out.begin(), out.end(), [&](const std::string& l) { return l.find(t) != std::string::npos; });
        };
        EXPECT_TRUE(has(" ... shift ("));
        EXPECT_FALSE(has("Verification"));
        EXPECT_FALSE(has(" ref obj#"));
        std::filesystem::remove(here.dir().path() / c.file);
    }
}

}  // namespace

namespace {

TEST_F(RefMatch, AutoStartShift) {
    draw(2, [](double x, double y) { return std::make_pair(x + 3.4, y - 2.1); });
    const wcspar_t saved_wcs = wcspar;
    int iret = 99;
    // Without a world-coordinate solution "auto" is asked again.
    wcspar.iwcs = 0;
    auto out = smat("auto\n3 -2", iret);
    EXPECT_TRUE(xovtest::in_order(out, {" enter auto for wcs determinted initital shifts:      ++++ input ERROR, try again ++++   ",
                                        " ** no wcs solution for auto initial shifts",
                                        "  Enter initial rough x/y shifts (to add to fiducial co-ords) [0,0]"}));
    EXPECT_EQ(iret, kMatchGood);
    // With one, the start from the frames is not available: the start
    // stays (0, 0), 3 pixels from the stars' shift, within the box.
    wcspar.iwcs = 1;
    out = smat("auto", iret);
    EXPECT_TRUE(xovtest::in_order(out, {"  using wcs solution for initial shifts", "  ** using buffer frames not implemented yet *"}));
    EXPECT_NEAR(transf.dxmean, 3.4, 0.05);
    wcspar = saved_wcs;
}

}  // namespace
