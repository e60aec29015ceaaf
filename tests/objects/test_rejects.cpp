// Cleaning position lists of false objects.
//
// The sharp test of "rejp"/"rejc" (rchkpos) on a simulated field of stars
// with single-pixel spikes: the spikes go, the stars stay, the reject file
// matches column by column and an older one is moved aside; the boundary
// of a low neighbour; the overflow of the reject table; the refusals
// (no picture, rwd 0, sky diameters too large, a list number that is not
// a list) leaving the list alone.  "zapc" (zapcosray) deleting two sharp
// objects in a row, numbered as the list stood.  The halo test of "rejh"
// (chalopos): a faint bump in a bright star's halo goes, a brighter object
// stays, the map frame is asked until usable, thresky 0 is asked and kept,
// a star at the edge fills the map outside the picture with its sky, and
// the scratch frame is not touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/apert.h"
#include "common/frames.h"
#include "common/objcat.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "numeric/aperture.h"
#include "numeric/regionsky.h"
#include "interp/parmtable.h"
#include "objects/liststore.h"
#include "objects/rejects.h"
#include "objects/rejects_cmd.h"
#include "support/lists.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/starfield.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::get_list;
using xovtest::in_order;
using xovtest::Obj;
using xovtest::Objs;
using xovtest::set_list;

// A reject-file line: I, J, the mark, the pixel value and the number.
std::string reject_line(int i, int j, int mark, int value, int num) {
    return " " + fmt::I(i, 6) + fmt::I(j, 6) + " " + fmt::I(mark, 2) + " " + fmt::I(value, 6) + " " + fmt::I(num, 5);
}

// The settings the passes of "rejp", "rejc" and "zapc" are given (set by
// the fixture, changed by the tests): the settings' defaults with the
// values of the fixture.
PhotParm parm;

class ListCleaning : public ::testing::Test {
protected:
    xovtest::SavedRecords saved;  // put back when the test ends
    static constexpr int kN = 120;
    xovtest::Picture pict{kN, kN, 3};  // frames 1 and 2, scratch frame 3
    Pics p = pict.p();
    xovtest::InTempDir here;

    void SetUp() override {
        for (int f = 1; f <= 3; ++f) {
            pic.nii(f) = kN;
            pic.njj(f) = kN;
        }
        objcat.nposfil = 2;
        objcat.nobmax = kNobStore;
        parm = default_photparm();
        parm.rwd = 4.0f;
        parm.ior = 15;
        parm.iir = 11;
        parm.iobjdiam = 3;
        parm.thresky = 1.0f;
        parm.conthres = 0.3333f;
        parm.skcmed = 2.0f;
        parm.skcmean = 1.0f;
    }

    int at(int i, int j, int f = 1) { return pict.at(i, j, f); }

    // Stars on a noisy sky of 100 with single-pixel spikes of 1000 (ten
    // times the sky); the list holds them all in J order, codes 0.
    struct Field {
        Objs stars, spikes, list;
    };
    Field spiked_field() {
        xovtest::Field fd;
        fd.ni = kN;
        fd.nj = kN;
        fd.sky = 100.0;
        fd.sigma = 1.5;
        fd.noise = true;
        fd.seed = 7;
        const std::vector<xovtest::Star> stars = {{30.3, 25.6, 20000.0}, {80.7, 40.2, 30000.0}, {45.4, 70.1, 15000.0}, {95.2, 95.8, 25000.0}};
        xovtest::draw_field(p, 1, fd, stars);
        Field f;
        for (const auto& s : stars) f.stars.push_back({static_cast<int>(std::lround(s.x)), static_cast<int>(std::lround(s.y)), 0});
        f.spikes = {{60, 30, 0}, {20, 90, 0}, {100, 60, 0}};
        for (const Obj& o : f.spikes) pict.at(o.i, o.j) = 1000;
        f.list = f.stars;
        f.list.insert(f.list.end(), f.spikes.begin(), f.spikes.end());
        std::stable_sort(f.list.begin(), f.list.end(), [](const Obj& a, const Obj& b) { return a.j < b.j; });
        return f;
    }
};

TEST_F(ListCleaning, RejpDropsTheSpikesKeepsTheStarsAndWritesTheRejectFile) {
    const Field f = spiked_field();
    set_list(1, f.list);
    std::vector<std::string> out;
    {
        ConsoleCapture cap("");
        rchkpos(1, parm, p);
        out = cap.lines();
    }
    EXPECT_EQ(get_list(1), f.stars);
    EXPECT_TRUE(in_order(out, {" 3 9", " 15 177", " 11 97", " ....original # of obj:     7, rejected:    3, current:     4",
                               " ...writing reject.pos"}));
    // The back-up sky lies near the sky of 100.
    const auto b = std::find_if(out.begin(), out.end(), [](const std::string& l) { return l.starts_with("   Back-up sky value:  "); });
    ASSERT_NE(b, out.end());
    EXPECT_NEAR(std::stof(b->substr(23)), 100.0, 5.0);

    // The rejects in list order, each with its pixel value.
    std::vector<std::string> want = {"     3 Post-verification rejects "};
    int n = 0;
    for (const Obj& o : f.list)
        if (std::find(f.spikes.begin(), f.spikes.end(), o) != f.spikes.end()) want.push_back(reject_line(o.i, o.j, -1, at(o.i, o.j), ++n));
    EXPECT_EQ(xovtest::split_lines(here.dir().read("reject1.pos")), want);

    // A second run with nothing sharp left: the older file is kept aside
    // and the new one holds only the count line.
    {
        ConsoleCapture cap("");
        rchkpos(1, parm, p);
        EXPECT_TRUE(in_order(cap.lines(), {" ....original # of obj:     4, rejected:    0, current:     4"}));
    }
    EXPECT_EQ(get_list(1), f.stars);
    EXPECT_EQ(xovtest::split_lines(here.dir().read("reject1.pos")), std::vector<std::string>{"     0 Post-verification rejects "});
    EXPECT_EQ(xovtest::split_lines(here.dir().read("reject1.pos.B")), want);
}

TEST_F(ListCleaning, ANeighbourIsLowUpToTheThresholdAndObjectsAtTheEdgeAreNotTested) {
    // A noisy sky of 100 (sigma 10); the base is the ring's sky less its
    // noise (about 90, the sky less its square root, as on a sky of
    // counts), peak 490: t = nint((490 - base) / 4), about 100.  The
    // diagonals are low (at the sky), two sides high, and the fourth side
    // decides.  It holds light (it stands far above the sky), so it is low
    // only where it stands below the cut by more than the ring's noise: at
    // base + t - sig rounded down, high one above.  At base + t itself it
    // counted as low before: the noise of a faint star's neighbours so made
    // it a hit.  The side across from it holds light too and is low (base
    // + 60): light on both sides, not a slope, so that each counts.
    pict.noise(100.0, 10.0, -3);
    parm.ior = 15;
    parm.iir = 11;
    apert.iap2 = 15;
    apert.iap1(1) = 11;
    {
        ConsoleCapture cap("");
        aparay_sky(apert, 15, 0);
        aparay_ap(apert, 1, 11, 0);
    }
    std::vector<float> work(3000);
    float sky = 0.0f, sig = 0.0f;
    int n3 = 0, ipr = 0;
    rcsky(apert, sky_mix(parm, Pics{}), 1, sky, sig, 1, 60, 60, pict.nu, pict.nv, pict.frame(), pict.nu, pict.nv, work, 3000, n3, 0, ipr);
    const int base = static_cast<int>(std::lround(sky - sig)), t = static_cast<int>(std::lround((490.0f - static_cast<float>(base)) / 4.0f));
    const int cut = static_cast<int>(std::floor(static_cast<float>(t) - sig));
    EXPECT_NEAR(base, 90, 2);
    EXPECT_NEAR(cut, 90, 3);
    struct Case {
        int side;
        bool rejected;
    };
    for (const Case c : {Case{base + cut, true}, Case{base + cut + 1, false}, Case{base + t, false}}) {
        SCOPED_TRACE(c.side);
        pict.noise(100.0, 10.0, -3);
        pict.at(60, 60) = 490;
        pict.at(59, 60) = c.side;
        pict.at(61, 60) = base + 60;
        pict.at(60, 59) = pict.at(60, 61) = 300;
        pict.at(59, 59) = pict.at(61, 59) = pict.at(59, 61) = pict.at(61, 61) = 100;
        // A spike on the picture's edge has no neighbours all round.
        pict.at(1, 70) = 5000;
        set_list(1, {{60, 60, 0}, {1, 70, 0}});
        ConsoleCapture cap("");
        rchkpos(1, parm, p);
        EXPECT_EQ(get_list(1), c.rejected ? (Objs{{1, 70, 0}}) : (Objs{{60, 60, 0}, {1, 70, 0}}));
    }
}

TEST_F(ListCleaning, TheRejectTableStopsAt5000) {
    // 5,041 spikes on a grid, every one sharp.
    Objs list;
    xovtest::Picture big(300, 300, 3);
    Pics q = big.p();
    big.fill(100);
    for (int j = 5; j <= 285; j += 4)
        for (int i = 5; i <= 285; i += 4) {
            big.at(i, j) = 1000;
            list.push_back({i, j, 0});
        }
    ASSERT_EQ(list.size(), 5041u);
    set_list(1, list);
    ConsoleCapture cap("");
    rchkpos(1, parm, q);
    EXPECT_TRUE(in_order(cap.lines(), {"  +++ rejection buffer overflows (5001) stopped at obj#  5001",
                                       " ....original # of obj:  5041, rejected: 5000, current:    41"}));
    EXPECT_EQ(get_list(1), Objs(list.begin() + 5000, list.end()));
    const auto file = xovtest::split_lines(here.dir().read("reject1.pos"));
    ASSERT_EQ(file.size(), 5001u);
    EXPECT_EQ(file[0], "  5000 Post-verification rejects ");
    EXPECT_EQ(file[5000], reject_line(list[4999].i, list[4999].j, -1, 1000, 5000));
}

TEST_F(ListCleaning, RefusalsLeaveTheListAlone) {
    const Field f = spiked_field();
    struct Case {
        const char* what;
        int list;
        void (*setup)();
        const char* message;
        bool zapc;
    };
    const std::vector<Case> cases = {
        {"rejp, sky diameter 60", 1, [] { parm.ior = 60; }, "  ***** SKY DIAMETER TOO LARGE ****", false},
        {"zapc, sky diameter 22", 1, [] { parm.ior = 22; }, "  ***** SKY DIAMETER TOO LARGE ****", true},
        {"rejp, no picture", 1, [] { pic.nii(1) = 0; }, "     ***** FRAME 1 NOT LOADED ******", false},
        {"zapc, list 2 of 1", 2, [] { objcat.nposfil = 1; }, "  *** Frame number must be <= 1  for Position File", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        set_list(c.list, f.list);
        c.setup();
        ConsoleCapture cap("");
        if (c.zapc)
            zapcosray(c.list, parm, p);
        else
            rchkpos(c.list, parm, p);
        EXPECT_TRUE(in_order(cap.lines(), {c.message}));
        EXPECT_EQ(get_list(c.list), f.list);
        EXPECT_FALSE(here.dir().exists("reject1.pos"));
    }
}

// A sharpness divisor of 1 or below in size tests nothing: "rejp" runs
// through, rejects nothing and writes a reject file of its count line
// alone; "zapc" zaps nothing.  A negative divisor beyond 1: "rejp" divides
// by its size and drops the spikes; "zapc" divides by it as it is, its
// step lies below the base, and it zaps nothing.
TEST_F(ListCleaning, NoSharpTestAtOneOrBelow) {
    const Field f = spiked_field();
    struct Case {
        float rwd;
        bool zapc;
        bool spikes_go;
    };
    const std::vector<Case> cases = {{0.0f, false, false}, {0.5f, false, false}, {1.0f, false, false}, {-1.0f, false, false},
                                     {-4.0f, false, true}, {0.0f, true, false},  {0.5f, true, false},  {1.0f, true, false},
                                     {-1.0f, true, false}, {-4.0f, true, false}, {4.0f, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zapc ? "zapc" : "rejp") + " rwd " + std::to_string(c.rwd));
        SetUp();
        std::filesystem::remove(here.dir().file("reject1.pos"));
        set_list(1, f.list);
        parm.rwd = c.rwd;
        std::vector<std::string> out;
        {
            ConsoleCapture cap("");
            if (c.zapc)
                zapcosray(1, parm, p);
            else
                rchkpos(1, parm, p);
            out = cap.lines();
        }
        EXPECT_EQ(get_list(1), c.spikes_go ? f.stars : f.list);
        for (const std::string& l : out) EXPECT_EQ(l.find("RWD ("), std::string::npos) << l;
        if (c.zapc) {
            EXPECT_TRUE(in_order(out, {c.spikes_go ? "   total number zapped:  3" : "   total number zapped:  0"}));
        } else {
            const auto file = xovtest::split_lines(here.dir().read("reject1.pos"));
            ASSERT_FALSE(file.empty());
            EXPECT_EQ(file[0], c.spikes_go ? "     3 Post-verification rejects " : "     0 Post-verification rejects ");
            EXPECT_EQ(file.size(), c.spikes_go ? 4u : 1u);
        }
    }
}

TEST_F(ListCleaning, ZapcDeletesSharpObjectsNumberedAsTheListStood) {
    pict.noise(100.0, 3.0, 11);
    // Two spikes next in the list, between two stars.
    pict.star(30.0, 20.0, 2000.0, 1.5);
    pict.star(70.0, 90.0, 2000.0, 1.5);
    pict.at(50, 40) = 1000;
    pict.at(80, 50) = 1000;
    set_list(1, {{30, 20, 0}, {50, 40, 0}, {80, 50, 0}, {70, 90, 0}});
    std::vector<std::string> out;
    {
        ConsoleCapture cap("");
        zapcosray(1, parm, p);
        out = cap.lines();
    }
    const auto pix = [&](int i, int j) { return fmt::I(at(i - 1, j), 6) + fmt::I(at(i, j), 6) + fmt::I(at(i + 1, j), 6); };
    EXPECT_TRUE(in_order(out, {"  Sharp object rejection: criterion: RWD=  4.00 = (peak/adjacent pix)", " 15 177", " 11 97",
                               "  Object #   2 rejected @   50   40 -- " + pix(50, 40), "  Object #   3 rejected @   80   50 -- " + pix(80, 50),
                               "   total number zapped:  2"}));
    EXPECT_EQ(get_list(1), (Objs{{30, 20, 0}, {70, 90, 0}}));
    EXPECT_FALSE(here.dir().exists("reject1.pos"));
}

}  // namespace

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::get_list;
using xovtest::in_order;
using xovtest::Objs;
using xovtest::set_list;

// "rejh" on 200 x 200 pictures: frame 1 the list's, frame 2 the map,
// frame 3 the scratch frame.
class HaloRejection : public ::testing::Test {
protected:
    xovtest::SavedRecords saved;  // put back when the test ends
    static constexpr int kN = 200;
    xovtest::Picture pict{kN, kN, 3};
    Pics p = pict.p();
    xovtest::InTempDir here;

    void SetUp() override {
        objcat.nposfil = 2;
        objcat.nobmax = kNobStore;
        xovarm.ior = 15;
        xovarm.iir = 11;
        xovarm.iobjdiam = 3;
        xovarm.thresky = 2.0f;
        xovarm.conthres = 0.3333f;
        xovarm.skcmed = 2.0f;
        xovarm.skcmean = 1.0f;
        pict.noise(1000.0, 3.0, 5);
    }

    // A bright star with a wide halo at (x0, y0).
    void haloed_star(double x0, double y0) {
        pict.star(x0, y0, 20000.0, 1.5);
        for (int j = 1; j <= kN; ++j)
            for (int i = 1; i <= kN; ++i) {
                const double r2 = (i - x0) * (i - x0) + (j - y0) * (j - y0);
                pict.at(i, j) += static_cast<int>(std::lround(400.0 / (1.0 + r2 / 225.0)));
            }
    }

    std::vector<std::string> rejh(int nfm, const std::string& input = "") {
        ConsoleCapture cap(input);
        chalopos(1, nfm, p);
        return cap.lines();
    }
};

TEST_F(HaloRejection, AFaintBumpInTheHaloGoesAndABrighterObjectStays) {
    haloed_star(100.0, 100.0);
    pict.star(120.0, 100.0, 20.0, 1.2);      // the bump, 20 pixels out
    pict.star(100.0, 115.0, 40000.0, 1.5);   // brighter than the star
    // Far from both: beyond the reach of a halo map from the bump (this
    // star, 50 times its sky's noise above it, maps its own area).
    pict.star(10.0, 190.0, 300.0, 1.5);
    set_list(1, {{100, 100, 0}, {120, 100, 0}, {100, 115, 0}, {10, 190, 0}});
    xovarm.thresky = 3.0f;
    const auto out = rejh(2);
    EXPECT_EQ(get_list(1), (Objs{{100, 100, 0}, {100, 115, 0}, {10, 190, 0}}));
    EXPECT_TRUE(in_order(out, {"  thresky= 3.0000 used....", " 15 177", " 11 97",
                               " ...Within Obj#    1(  100  100) --  find obj#    2(  120  100)", "   ++rejected : 2 120 100",
                               " ...Within Obj#    1(  100  100) --  find obj#    3(  100  115)",
                               " ...Within Obj#    3(  100  115) --  find obj#    1(  100  100)",
                               " ....original # of obj:     4, rejected:    1, current:     3", " ...writing reject.pos"}));
    // The bump is not examined again from the brighter object.
    EXPECT_EQ(std::count_if(out.begin(), out.end(), [](const std::string& l) { return l.find("find obj#    2") != std::string::npos; }), 1);
    EXPECT_EQ(xovtest::split_lines(here.dir().read("reject2.pos")),
              (std::vector<std::string>{"     1 Post-verification rejects ", reject_line(120, 100, -2, pict.at(120, 100), 1)}));

    // A lower threshold keeps the bump: its excess over the halo is more
    // than twice the halo's noise.
    set_list(1, {{100, 100, 0}, {120, 100, 0}, {100, 115, 0}, {10, 190, 0}});
    xovarm.thresky = 2.0f;
    rejh(2);
    EXPECT_EQ(objcat.nob(1), 4);
}

}  // namespace

namespace {

TEST_F(HaloRejection, TheMapFrameAndThreskyAreAskedUntilUsable) {
    haloed_star(100.0, 100.0);
    set_list(1, {{100, 100, 0}});
    xovarm.thresky = 0.0f;
    // 0, the list's frame and the scratch frame are no map frames; with
    // a picture in every frame none is offered.
    const auto out = rejh(0, "1\n3\n2\n2.5\n");
    const std::string q = "  Enter frame number for temporary contour map (no empty frame): ";
    EXPECT_TRUE(in_order(out, {q + q + q + "  Enter thresky [ 1.000]:  15 177"}));
    EXPECT_EQ(xovarm.thresky, 2.5f);
    EXPECT_EQ(pict.at(101, 101, 2), 1);  // the area map went to frame 2

    // The answer stays in thresky for later finds, and 0 (which rejects
    // nothing and would be asked again at the next find) is no answer, nor
    // a negative one: it gets the range's line and the question again,
    // offering one sky sigma; a blank answer takes that.
    xovarm.thresky = 0.0f;
    const auto again = rejh(2, "0\n-1\n\n");
    const std::string t = "  Enter thresky [ 1.000]: ";
    const std::string range = " *** thresky takes a number of at least 0.01 ***";
    EXPECT_TRUE(in_order(again, {t + range, t + range, t + " 15 177"})) << xovtest::joined(again);
    EXPECT_EQ(xovarm.thresky, 1.0f);

    // End of input at the question changes nothing.
    const auto before = pict.w;
    const auto eof = rejh(1, "");
    EXPECT_EQ(eof.back(), q);
    EXPECT_EQ(pict.w, before);
    EXPECT_EQ(objcat.nob(1), 1);
}

// With frame 2 holding no picture, a blank answer takes the frame offered
// and the map goes there.
TEST_F(HaloRejection, ABlankAnswerTakesTheEmptyFrameOffered) {
    haloed_star(100.0, 100.0);
    set_list(1, {{100, 100, 0}});
    xovarm.thresky = 2.5f;
    pic.nii(2) = 0;
    pic.njj(2) = 0;
    const auto out = rejh(0, "\n");
    EXPECT_TRUE(in_order(out, {"  Enter frame number for temporary contour map [ 2]:   thresky= 2.5000 used....", " 15 177"}))
        << xovtest::joined(out);
    EXPECT_EQ(pict.at(101, 101, 2), 1);  // the area map went to frame 2
    EXPECT_EQ(objcat.nob(1), 1);
}

TEST_F(HaloRejection, AStarAtTheEdgeFillsTheMapOutsideThePictureWithItsSky) {
    haloed_star(20.0, 100.0);
    // A second entry at the star's own place gives no profile: it is not
    // examined and stays.
    set_list(1, {{20, 100, 0}, {20, 100, 0}});
    pict.gradient(7.0, 3.0, 0.0, 1, 3);
    const auto scratch = std::vector<std::int32_t>(p.frame(3).begin(), p.frame(3).end());
    const auto out = rejh(2);
    EXPECT_EQ(objcat.nob(1), 2);
    EXPECT_EQ(std::count_if(out.begin(), out.end(), [](const std::string& l) { return l.starts_with(" ...Within"); }), 0);
    EXPECT_EQ(std::vector<std::int32_t>(p.frame(3).begin(), p.frame(3).end()), scratch);
    // Map pixel (a, b) is picture pixel (a - 81, b - 1): the map's first
    // 81 columns and its first row lie off the picture, filled with the
    // star's sky, which stands above the halo's contour level.  The
    // frame holds 200 of the map's 201 columns and rows.
    for (int b = 1; b <= kN; ++b)
        for (int a = 1; a <= kN; ++a) {
            const int v = pict.at(a, b, 2);
            ASSERT_TRUE(v == 0 || v == 1) << a << "," << b;
            if (a <= 81 || b == 1) {
                ASSERT_EQ(v, 1) << a << "," << b;
            }
        }
    EXPECT_EQ(pict.at(101, 101, 2), 1);
    EXPECT_EQ(pict.at(200, 200, 2), 0);  // far out on the picture: sky
}

}  // namespace
