// The blind transform search between the lists of frames 1 and 2: the
// grid search against a plain transcription of the trial loops on random
// lists; "ftpa" on a pure shift and on a shift with a rotation, with its
// report; "ftps" with a scale; searches that find nothing; "tran"
// applying the result, rounding halves away from zero, and refusing
// without a rotation-search result; the pipeline's registration of a
// reference filter's list, and of one whose picture shows another field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "common/frames.h"
#include "common/objcat.h"
#include "common/textfmt.h"
#include "common/transfmetrix.h"
#include "objects/liststore.h"
#include "objects/finder.h"
#include "objects/transfit.h"
#include "support/coarseplain.h"
#include "support/lists.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::get_list;
using xovtest::Obj;
using xovtest::Objs;
using xovtest::plain_search;
using xovtest::set_list;

TEST(CoarseSearch, TheGridSearchEqualsThePlainLoops) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 gen(seed);
        std::uniform_int_distribution<int> size(0, 25), pos(-50, 350), far(0, 9);
        std::vector<int> x1, y1, x2, y2;
        const int n1 = size(gen), n2 = size(gen);
        for (int k = 0; k < n1; ++k) {
            x1.push_back(far(gen) == 0 ? 2000 + pos(gen) : pos(gen));
            y1.push_back(pos(gen));
        }
        // List 2 in part list 1 moved, rotated a little and jittered.
        std::uniform_int_distribution<int> jit(-3, 3);
        for (int k = 0; k < n2; ++k) {
            if (k < n1 && k % 2 == 0) {
                const double th = 0.02;
                x2.push_back(static_cast<int>(std::lround(x1[static_cast<std::size_t>(k)] * std::cos(th) - y1[static_cast<std::size_t>(k)] * std::sin(th) + 17)) + jit(gen));
                y2.push_back(static_cast<int>(std::lround(x1[static_cast<std::size_t>(k)] * std::sin(th) + y1[static_cast<std::size_t>(k)] * std::cos(th) - 9)));
            } else {
                x2.push_back(pos(gen));
                y2.push_back(pos(gen));
            }
        }
        const CoarseMatch g = coarse_search(x1, y1, x2, y2), q = plain_search(x1, y1, x2, y2);
        EXPECT_EQ(g.count, q.count);
        EXPECT_EQ(g.anchor, q.anchor);
        EXPECT_EQ(g.offi, q.offi);
        EXPECT_EQ(g.offj, q.offj);
        EXPECT_EQ(g.angle, q.angle);
        EXPECT_EQ(g.pairs, q.pairs);
    }
}

class TransFit : public ::testing::Test {
protected:
    xovtest::SavedRecords saved;
    const transfmetrix_t saved_metrix = transfmetrix;
    xovtest::Picture pict{100, 100, 4};
    Pics p = pict.p();
    Objs frame1;

    void SetUp() override {
        objcat.nposfil = 2;
        objcat.nobmax = kNobStore;
        std::mt19937 gen(5);
        // Spread wide: a turn of a few thousandths of a radian moves the
        // far objects by more than the matching distance.
        std::uniform_int_distribution<int> pos(20, 1500);
        for (int k = 0; k < 30; ++k) frame1.push_back({pos(gen), pos(gen), k % 4});
    }
    void TearDown() override { transfmetrix = saved_metrix; }

    // List 2: the objects of list 1 turned by th (radians) and moved.
    Objs mapped(double th, double ti, double tj, double scale = 1.0) const {
        Objs v;
        for (const Obj& o : frame1)
            v.push_back({static_cast<int>(std::lround(scale * (o.i * std::cos(th) + o.j * std::sin(th)) + ti)),
                         static_cast<int>(std::lround(scale * (-o.i * std::sin(th) + o.j * std::cos(th)) + tj)), o.code});
        return v;
    }
    std::vector<std::string> run(int ipart) {
        ConsoleCapture cap("");
        transfdri(1, 2, p, ipart);
        return cap.lines();
    }
};

TEST_F(TransFit, APureShiftIsFound) {
    set_list(1, frame1);
    set_list(2, mapped(0.0, 12.0, -7.0));
    const auto out = run(-1);
    EXPECT_NEAR(transfmetrix.xn(3), 0.0, 1e-4);
    EXPECT_NEAR(transfmetrix.xn(1), 12.0, 0.1);
    EXPECT_NEAR(transfmetrix.xn(2), -7.0, 0.1);
    EXPECT_EQ(transfmetrix.ixncompute, 1);
    // The coarse trial kept is the first in loop order that matches all.
    std::vector<int> x1, y1, x2, y2;
    for (const Obj& o : get_list(2)) {
        x1.push_back(o.i);
        y1.push_back(o.j);
    }
    for (const Obj& o : frame1) {
        x2.push_back(o.i);
        y2.push_back(o.j);
    }
    const CoarseMatch q = plain_search(x1, y1, x2, y2);
    ASSERT_EQ(q.count, 30);
    const double xj = x2[static_cast<std::size_t>(q.anchor)], yj = y2[static_cast<std::size_t>(q.anchor)];
    const double c = std::cos(q.angle), s = std::sin(q.angle);
    const double b1 = xj + q.offi - xj * c - yj * s, b2 = yj + q.offj + xj * s - yj * c;
    double chi = 0.0;
    for (std::size_t k = 0; k < x2.size(); ++k) {
        const double u = x2[k] * c + y2[k] * s + b1 - x1[k], v = -x2[k] * s + y2[k] * c + b2 - y1[k];
        chi += u * u + v * v;
    }
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0], "No. of Objects matched:   30");
    EXPECT_EQ(out[1], "Find ratio1:100.0%");
    EXPECT_EQ(out[2], "Find ratio2:100.0%");
    EXPECT_EQ(out[3], "Before fitting, XN(1,2,3), chi:" + fmt::F(static_cast<float>(b1), 6, 1) + fmt::F(static_cast<float>(b2), 6, 1) +
                          fmt::F(static_cast<float>(q.angle), 8, 4) + fmt::F(static_cast<float>(chi / 30.0), 9, 2));
    // The angle steps add up in single precision: the best angle lies a
    // hair below 0.
    EXPECT_EQ(out[4], "After fitting, XN(1,2,3), chi:   12.0  -7.0 -0.0000     0.00" + std::string(20, ' ') + "Rotation in deg:   -.0000");
}

TEST_F(TransFit, AShiftWithARotationIsFoundAndApplied) {
    set_list(1, frame1);
    set_list(2, mapped(0.03, 20.0, 15.0));
    run(-1);
    EXPECT_NEAR(transfmetrix.xn(3), 0.03, 1e-3);
    // "tran" carries list 1 onto list 2, within a pixel each.
    {
        ConsoleCapture cap("");
        tposdri(1, p);
        EXPECT_TRUE(cap.lines().front().starts_with(" transformation coeff. used xn1 xn2 nx3: ")) << cap.lines().front();
    }
    const Objs got = get_list(1), want = get_list(2);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
        EXPECT_LE(std::abs(got[k].i - want[k].i), 1) << k;
        EXPECT_LE(std::abs(got[k].j - want[k].j), 1) << k;
        EXPECT_EQ(got[k].code, want[k].code);
    }
}

// A small field (within 300 pixels): the first angle at which every
// object matches lies further from 0 than the refinement's grid reaches,
// and the grid follows the least chi to the true shift, with and without
// the scale.
TEST_F(TransFit, ASmallFieldsShiftIsFoundWithoutARotation) {
    Objs small;
    std::mt19937 gen(17);
    std::uniform_int_distribution<int> pos(20, 320);
    for (int k = 0; k < 12; ++k) small.push_back({pos(gen), pos(gen), 0});
    Objs moved;
    for (const Obj& o : small) moved.push_back({o.i + 12, o.j - 7, 0});
    for (const int ipart : {-1, -2}) {
        SCOPED_TRACE(ipart);
        set_list(1, small);
        set_list(2, moved);
        const auto out = run(ipart);
        ASSERT_GE(out.size(), 4u);
        // The coarse trial kept lies beyond the grid's reach of angle 0.
        const double coarse = std::stod(out[3].substr(std::string("Before fitting, XN(1,2,3), chi:").size() + 12, 8));
        EXPECT_GT(std::fabs(coarse), 0.006) << out[3];
        EXPECT_NEAR(transfmetrix.xn(1), 12.0, 0.1);
        EXPECT_NEAR(transfmetrix.xn(2), -7.0, 0.1);
        // Within the grid's steps (0.1 or 0.2 pixel over 300 pixels).
        EXPECT_NEAR(transfmetrix.sinxn, 0.0, 5e-4);
        EXPECT_NEAR(transfmetrix.cosxn, 1.0, 5e-4);
        // The rotation reported, in degrees.
        const auto at = out.back().find("Rotation in deg:");
        ASSERT_NE(at, std::string::npos) << out.back();
        EXPECT_NEAR(std::stod(out.back().substr(at + 16)), 0.0, 0.03) << out.back();
    }
}

TEST_F(TransFit, TranRoundsHalvesAndRefusesWithoutARotationSearch) {
    transfmetrix.xn(1) = 0.5;
    transfmetrix.xn(2) = -0.5;
    transfmetrix.xn(3) = 0.0;
    transfmetrix.sinxn = 0.0;
    transfmetrix.cosxn = 1.0;
    const Objs before = {{10, 3, 1}, {-11, -10, 2}};
    struct Case {
        const char* what;
        int ixncompute;
        Objs after;
    };
    for (const Case& c : {Case{"rotation search", 1, {{11, 3, 1}, {-11, -11, 2}}}, Case{"none yet", 0, before}, Case{"with scale", 2, before}}) {
        SCOPED_TRACE(c.what);
        transfmetrix.ixncompute = c.ixncompute;
        set_list(1, before);
        ConsoleCapture cap("");
        tposdri(1, p);
        EXPECT_EQ(get_list(1), c.after);
        if (c.ixncompute != 1) {
            EXPECT_EQ(cap.lines(), std::vector<std::string>{" *** transform not done: coefficents have not been computed ***"});
        }
    }
}

TEST_F(TransFit, TheSearchWithScaleFitsTheCoefficients) {
    set_list(1, frame1);
    set_list(2, mapped(0.0, 5.0, 4.0, 1.002));
    const auto out = run(-2);
    EXPECT_EQ(transfmetrix.ixncompute, 2);
    EXPECT_NEAR(std::hypot(transfmetrix.sinxn, transfmetrix.cosxn), 1.002, 0.0005);
    EXPECT_TRUE(out.back().starts_with(std::string(20, ' ') + "Rotation in deg:   ")) << out.back();
    // Empty lists: nothing matched, nothing stored.
    set_list(1, {});
    const auto none = run(-1);
    EXPECT_EQ(none, (std::vector<std::string>{"No. of Objects matched:    0", "Find ratio1:  0.0%", "Find ratio2:  0.0%",
                                              " *** no transform found: too few objects matched ***"}));
    EXPECT_EQ(transfmetrix.ixncompute, 0);
}

// Lists that no shift and small turn carry onto each other: the list
// turned by 10 degrees or 180 degrees about the middle of the field, and
// an unrelated list.  The coarse search keeps its best trial of chance
// matches, too few or fitting badly; both searches say that no transform
// was found, claim no fit, and leave "tran" nothing to apply (even after
// an earlier search that found one).
TEST_F(TransFit, ASearchThatFindsNothingSaysSoAndLeavesTranNothingToApply) {
    const double mid = 760.0;
    const auto turned = [&](double deg) {
        const double th = deg / 57.29578;
        return mapped(th, mid - mid * std::cos(th) - mid * std::sin(th), mid + mid * std::sin(th) - mid * std::cos(th));
    };
    Objs unrelated;
    std::mt19937 gen(77);
    std::uniform_int_distribution<int> pos(20, 1500);
    for (int k = 0; k < 30; ++k) unrelated.push_back({pos(gen), pos(gen), 0});
    struct Case {
        const char* what;
        Objs two;
    };
    const std::vector<Case> cases = {{"turned by 10 degrees", turned(10.0)}, {"turned by 180 degrees", turned(180.0)}, {"unrelated", unrelated}};
    for (const Case& c : cases)
        for (const int ipart : {-1, -2}) {
            SCOPED_TRACE(std::string(c.what) + (ipart == -1 ? " ftpa" : " ftps"));
            set_list(1, frame1);
            set_list(2, mapped(0.0, 12.0, -7.0));
            run(-1);
            ASSERT_EQ(transfmetrix.ixncompute, 1);
            set_list(2, c.two);
            const auto out = run(ipart);
            ASSERT_GE(out.size(), 4u);
            std::string all;
            for (const std::string& l : out) all += l + "\n";
            EXPECT_TRUE(out.back().starts_with(" *** no transform found: ")) << all;
            for (const std::string& l : out) EXPECT_EQ(l.find("After fitting"), std::string::npos) << l;
            EXPECT_EQ(transfmetrix.ixncompute, 0);
            ConsoleCapture cap("");
            tposdri(1, p);
            EXPECT_EQ(cap.lines(), std::vector<std::string>{" *** transform not done: coefficents have not been computed ***"});
            EXPECT_EQ(get_list(1), frame1);
        }
}

TEST_F(TransFit, FramesAboveTwoAreRefused) {
    set_list(1, frame1);
    ConsoleCapture cap("");
    transfdri(3, 1, p, -1);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"  **** position files for fr 1 and 2 only * abort"});
    EXPECT_EQ(get_list(1), frame1);
}

// Two lists of 3,000 objects on pictures of 1200 x 1200 pixels (so dense
// that nearly every object lies within the trial offsets of hundreds of
// others): frame 2 holds the objects of frame 1 moved by (12, -7), their
// brightness (the pixel at each object) changed by 10 %, 5 % of them
// missing and 5 % others added.  The whole lists would keep the coarse
// search busy for hours.
struct LongLists {
    xovtest::Picture pict{1200, 1200, 3};
    Objs one, two;
    LongLists() {
        std::mt19937 gen(108);
        std::uniform_int_distribution<int> pos(20, 1180);
        std::uniform_real_distribution<double> mag(0.0, 3.0), u(0.0, 1.0);
        std::normal_distribution<double> scatter(1.0, 0.1);
        for (int k = 0; k < 3000; ++k) {
            const int i = pos(gen), j = pos(gen);
            const double b = 100.0 * std::pow(10.0, mag(gen));
            one.push_back({i, j, 0});
            pict.at(i, j, 1) = static_cast<int>(b);
            if (u(gen) < 0.05) continue;
            two.push_back({i + 12, j - 7, 0});
            pict.at(i + 12, j - 7, 2) = static_cast<int>(b * scatter(gen));
        }
        while (two.size() < 3000) {
            const int i = pos(gen), j = pos(gen);
            two.push_back({i, j, 0});
            pict.at(i, j, 2) = static_cast<int>(100.0 * std::pow(10.0, mag(gen)));
        }
        objcat.nposfil = 2;
        objcat.nobmax = kNobStore;
        set_list(1, one);
        set_list(2, two);
    }
};

TEST(TransFitLongLists, EachListIsHeldToItsBrightestAndTheShiftFound) {
    xovtest::SavedRecords saved;
    const transfmetrix_t saved_metrix = transfmetrix;
    LongLists l;
    std::vector<std::string> out;
    {
        ConsoleCapture cap("");
        transfdri(1, 2, l.pict.p(), -1);
        out = cap.lines();
    }
    ASSERT_GE(out.size(), 2u);
    // One line for each list held, in the order of the frames.
    int kept = 0;
    for (int f : {1, 2}) {
        const std::string& line = out[static_cast<std::size_t>(f - 1)];
        const std::string head = "  +++ list" + fmt::I(f, 2) + " holds   3000 objects: the search takes its brightest";
        ASSERT_TRUE(line.starts_with(head)) << line;
        EXPECT_TRUE(line.ends_with(" (pixel value at the list position) +++")) << line;
        kept = std::stoi(line.substr(head.size()));
    }
    EXPECT_GE(kept, 100);
    EXPECT_LT(kept, 3000);
    EXPECT_EQ(transfmetrix.ixncompute, 1);
    EXPECT_NEAR(transfmetrix.xn(1), 12.0, 0.2);
    EXPECT_NEAR(transfmetrix.xn(2), -7.0, 0.2);
    EXPECT_NEAR(transfmetrix.xn(3), 0.0, 5e-4);
    // The lists themselves stay whole.
    EXPECT_EQ(get_list(1), l.one);
    EXPECT_EQ(get_list(2), l.two);
    transfmetrix = saved_metrix;
}

TEST(TransFitLongLists, ALongListWithoutAPictureIsRefusedNamingTheWaysForLongLists) {
    xovtest::SavedRecords saved;
    const transfmetrix_t saved_metrix = transfmetrix;
    LongLists l;
    pic.nii(1) = 0;  // frame 1 holds no picture: its brightest cannot be told
    transfmetrix.ixncompute = 0;
    ConsoleCapture cap("");
    transfdri(1, 2, l.pict.p(), -1);
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{
                               "  *** list 1 holds   3000 objects, more than the search tries in seconds, and frame 1 holds no picture to choose its brightest from;",
                               "      for long lists use \"ftra\" on the pictures, or \"pcro\"/\"icro\" in posf ***"}));
    EXPECT_EQ(transfmetrix.ixncompute, 0);
    transfmetrix = saved_metrix;
}

}  // namespace

#include <fitsio.h>

#include "interp/parmtable.h"
#include "support/fitsfixture.h"
#include "support/starfield.h"

namespace {

TEST(PfShiftFit, TheReferenceFiltersListLandsOnFrameOne) {
    xovtest::SavedRecords saved;
    const transfmetrix_t saved_metrix = transfmetrix;
    const imagestats_t saved_stats = imagestats;
    xovtest::InTempDir here;
    // Wide enough that the coarse search's first matching angle lies within
    // the refinement's reach of the true one.
    constexpr int kN = 1200;
    xovtest::Picture pict{kN, kN, 4};
    const Pics p = pict.p();
    objcat.nposfil = 2;
    objcat.nobmax = kNobStore;
    // The quick finder's setup: the settings' defaults with a threshold of
    // one sky noise, the saturation 29000 and the ring sky 2 x median - mean.
    FindSetup given = find_setup(default_photparm());
    given.thresky = 1.0f;
    given.adusat = 29000.0f;
    given.rwd = 4.0f;
    given.skcmed = 2.0f;
    given.skcmean = 1.0f;
    imagestats.ich_id = 4;
    // Fifteen stars; the current image (frame 1) sees them moved by (5, 3).
    const std::vector<xovtest::Star> stars = xovtest::random_stars(15, kN - 10, kN - 10, 30, 40000.0, 90000.0, 9);
    std::vector<xovtest::Star> moved;
    for (const auto& s : stars) moved.push_back({s.x + 5.0, s.y + 3.0, s.flux});
    xovtest::Field fd;
    fd.ni = kN;
    fd.nj = kN;
    fd.noise = true;
    xovtest::draw_field(p, 3, fd, stars);  // the reference picture, written out
    ASSERT_EQ(xovtest::write_fits(here.dir().file("reffilt.fits"), {{kN, kN, LONG_IMG, {}, [&](int i, int j) { return pict.at(i, j, 3); }}}), 0);
    xovtest::draw_field(p, 1, fd, moved);
    pic.nii(2) = kN;
    pic.njj(2) = kN;
    // The reference filter's position file: the stars at their pixels.
    std::string pos = "    15 reference filter" + std::string(43, ' ') + "\n";
    for (std::size_t k = 0; k < stars.size(); ++k) {
        char line[64];
        std::snprintf(line, sizeof line, " %6ld%6ld %4d  %7d  %5zu\n", std::lround(stars[k].x), std::lround(stars[k].y), 0, 0, k + 1);
        pos += line;
    }
    here.dir().write("ref.pos", pos);
    {
        ConsoleCapture cap("");
        pfshiftfit(1, "ref.pos", "reffilt", given, p);
    }
    EXPECT_EQ(imagestats.ich_id, 4);
    EXPECT_EQ(transfmetrix.ixncompute, 1);
    const Objs got = get_list(1);
    ASSERT_EQ(got.size(), stars.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(got[k].i, std::lround(stars[k].x) + 5);
        EXPECT_EQ(got[k].j, std::lround(stars[k].y) + 3);
    }
    // A reference picture of another field: no transform is found, and
    // the reference filter's positions are taken as they stand, not
    // carried by the transform of the run before.
    const std::vector<xovtest::Star> others = xovtest::random_stars(15, kN - 10, kN - 10, 30, 40000.0, 90000.0, 10);
    xovtest::draw_field(p, 3, fd, others);
    ASSERT_EQ(xovtest::write_fits(here.dir().file("other.fits"), {{kN, kN, LONG_IMG, {}, [&](int i, int j) { return pict.at(i, j, 3); }}}), 0);
    xovtest::draw_field(p, 1, fd, moved);
    pic.nii(2) = kN;
    pic.njj(2) = kN;
    std::vector<std::string> out;
    {
        ConsoleCapture cap("");
        pfshiftfit(1, "ref.pos", "other", given, p);
        out = cap.lines();
    }
    EXPECT_EQ(transfmetrix.ixncompute, 0);
    EXPECT_NE(std::find_if(out.begin(), out.end(), [](const std::string& l) { return l.starts_with(" *** no transform found: "); }), out.end());
    const Objs kept = get_list(1);
    ASSERT_EQ(kept.size(), stars.size());
    for (std::size_t k = 0; k < kept.size(); ++k) {
        EXPECT_EQ(kept[k].i, std::lround(stars[k].x)) << k;
        EXPECT_EQ(kept[k].j, std::lround(stars[k].y)) << k;
    }
    transfmetrix = saved_metrix;
    imagestats = saved_stats;
}

}  // namespace
