// Neighbours and their masks: the neighbour search in J order, sorted or
// not, with its cap; the mask radius from the profile; discs, bands and
// half-planes and the aperture limit as a table; a star beside a brighter
// one measured through its mask; "mskf" and its file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "common/apert.h"
#include "common/blankpix.h"
#include "common/frames.h"
#include "common/objcat.h"
#include "common/xovarm.h"
#include "interp/parmtable.h"
#include "objects/liststore.h"
#include "photometry/neighbours.h"
#include "photometry/partialpix.h"
#include "support/lists.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

class Neighbours : public ::testing::Test {
protected:
    xovtest::SavedRecords saved;
    static constexpr int kN = 200;
    xovtest::Picture pict{kN, kN, 3};
    Pics p = pict.p();
    FrameView f{p.frame(1), kN, kN, kN, kN};
    // The settings the masks are made with.
    PhotParm parm = default_photparm();

    void SetUp() override {
        objcat.nposfil = 2;
        objcat.nobmax = kNobStore;
        parm.icradd = 2;
        parm.imrobj = 1;
        parm.rmaxids = 1.5f;
        parm.midsadd = 2;
        parm.ideld = 2;
        parm.iprt = 0;
        pict.fill(1000);
    }
};

TEST_F(Neighbours, FoundInJOrderWhetherOrNotTheListIsSorted) {
    std::mt19937 gen(3);
    std::uniform_int_distribution<int> pos(1, 120);
    std::vector<int> xi, yj;
    for (int k = 0; k < 400; ++k) {
        xi.push_back(pos(gen));
        yj.push_back(pos(gen));
    }
    // Sorted by J: the written order, walking back from the object, then on.
    std::vector<std::size_t> o(xi.size());
    for (std::size_t k = 0; k < o.size(); ++k) o[k] = k;
    std::stable_sort(o.begin(), o.end(), [&](std::size_t a, std::size_t b) { return yj[a] < yj[b]; });
    std::vector<int> si, sj;
    for (const std::size_t k : o) {
        si.push_back(xi[k]);
        sj.push_back(yj[k]);
    }
    const int r = 15;
    const JIndex sorted(sj, static_cast<int>(sj.size())), given(yj, static_cast<int>(yj.size()));
    for (int i = 1; i <= static_cast<int>(si.size()); i += 37) {
        const std::size_t u = static_cast<std::size_t>(i - 1);
        std::vector<int> got, want;
        nneigh(got, si[u], sj[u], si, sj, sorted, i, r, r * r);
        const auto near = [&](int e) {
            const int di = si[u] - si[static_cast<std::size_t>(e - 1)], dj = sj[u] - sj[static_cast<std::size_t>(e - 1)];
            return std::abs(di) <= r && di * di + dj * dj <= r * r;
        };
        for (int e = i - 1; e >= 1; --e)
            if (near(e)) want.push_back(e);
        for (int e = i + 1; e <= static_cast<int>(si.size()); ++e)
            if (near(e)) want.push_back(e);
        EXPECT_EQ(got, want) << i;
        // The same objects from the list as given (out of J order).
        const std::size_t g = o[u];
        std::vector<int> unsorted;
        nneigh(unsorted, xi[g], yj[g], xi, yj, given, static_cast<int>(g) + 1, r, r * r);
        std::vector<std::pair<int, int>> a, b;
        for (const int e : got) a.emplace_back(si[static_cast<std::size_t>(e - 1)], sj[static_cast<std::size_t>(e - 1)]);
        for (const int e : unsorted) b.emplace_back(xi[static_cast<std::size_t>(e - 1)], yj[static_cast<std::size_t>(e - 1)]);
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b) << i;
    }
    // More than 500 within the radius: 500 kept, a warning for each other.
    std::vector<int> ci(602, 50), cj(602, 50);
    const JIndex crowd(cj, 602);
    ConsoleCapture cap("");
    std::vector<int> nng;
    nneigh(nng, 50, 50, ci, cj, crowd, 1, 5, 25);
    EXPECT_EQ(nng.size(), 500u);
    EXPECT_EQ(cap.lines(), std::vector<std::string>(101, "  +++ warning too many neighbors, not added"));
}

TEST_F(Neighbours, MasksAsATable) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> list;  // the object first, then its neighbours
        void (*draw)(xovtest::Picture&);
        float sky;
        int maxids_in, maxids_out;
        std::vector<int> radii;
        void (*check)(const NeighbourMask&);
    };
    const std::vector<Case> cases = {
        {"no neighbours", {{100, 100}}, [](xovtest::Picture&) {}, 1000.0f, 14, 14, {}, [](const NeighbourMask& m) { EXPECT_TRUE(m.empty()); }},
        {"a profile rising at once: radius 1", {{100, 100}, {110, 100}},
         [](xovtest::Picture& pc) {
             for (int i = 1; i <= kN; ++i)
                 for (int j = 1; j <= kN; ++j) pc.at(i, j) = 1000 + 10 * std::max(0, 110 - i);
         },
         1000.0f, 14, 14, {1}, [](const NeighbourMask& m) { EXPECT_EQ(m.at(10, 0), 1); }},
        {"a profile falling all the way: npt - 1", {{100, 100}, {110, 100}},
         [](xovtest::Picture& pc) {
             for (int i = 1; i <= kN; ++i)
                 for (int j = 1; j <= kN; ++j) pc.at(i, j) = 1000 + 10 * std::max(0, i - 100);
         },
         0.0f, 14, 14, {9}, nullptr},
        {"overlapping discs", {{100, 100}, {112, 100}, {114, 100}},
         [](xovtest::Picture& pc) {
             pc.star(100, 100, 5000, 1.5);
             pc.star(112, 100, 3000, 1.5);
             pc.star(114, 100, 3000, 1.5);
         },
         1000.0f, 14, 14, {}, [](const NeighbourMask& m) { EXPECT_EQ(m.at(13, 0), 2); }},
        {"a bright neighbour straight above: a band of rows, no limit", {{100, 100}, {100, 112}},
         [](xovtest::Picture& pc) {
             pc.star(100, 100, 2000, 1.5);
             pc.star(100, 112, 6000, 1.5);
         },
         1000.0f, 14, 14, {},
         [](const NeighbourMask& m) {
             // Whole rows beyond the cut, none below the object.
             for (int dl = -29; dl <= 29; ++dl) EXPECT_GE(m.at(dl, 20), 1) << dl;
             EXPECT_EQ(m.at(0, -5), 0);
         }},
        {"a bright neighbour aside: a half-plane and a limit", {{100, 100}, {112, 100}},
         [](xovtest::Picture& pc) {
             pc.star(100, 100, 2000, 1.5);
             pc.star(112, 100, 6000, 1.5);
         },
         1000.0f, 14, 8, {},
         [](const NeighbourMask& m) {
             for (int dm = -29; dm <= 29; ++dm) EXPECT_GE(m.at(20, dm), 1) << dm;
             EXPECT_EQ(m.at(-5, 0), 0);
         }},
        {"the limit never below 5", {{100, 100}, {112, 100}},
         [](xovtest::Picture& pc) {
             pc.star(100, 100, 2000, 1.5);
             pc.star(112, 100, 6000, 1.5);
         },
         1000.0f, 3, 5, {}, nullptr},
        {"a duplicate and a neighbour one pixel away", {{100, 100}, {100, 100}, {101, 100}}, [](xovtest::Picture& pc) { pc.star(100, 100, 5000, 1.5); },
         1000.0f, 14, 14, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pict.fill(1000);
        c.draw(pict);
        std::vector<int> li, lj, nng;
        for (const auto& [i, j] : c.list) {
            li.push_back(i);
            lj.push_back(j);
        }
        for (std::size_t k = 2; k <= c.list.size(); ++k) nng.push_back(static_cast<int>(k));
        NeighbourMask mask;
        int maxids = c.maxids_in;
        ConsoleCapture cap("");
        makemask(mask, nng, li, lj, li[0], lj[0], c.sky, 29, f, maxids, 3, parm);
        EXPECT_EQ(maxids, c.maxids_out);
        EXPECT_EQ(cap.output(), "");
        if (c.check != nullptr) c.check(mask);
        if (!c.radii.empty()) {
            std::vector<int> radii;
            makemask2(nng, li, lj, li[0], lj[0], c.sky, f, parm, radii);
            EXPECT_EQ(radii, c.radii);
        }
    }
}

TEST_F(Neighbours, AStarBesideABrighterOneMeasuredThroughItsMask) {
    std::vector<int> diam;
    for (int d = 3; d <= 29; d += 2) diam.push_back(d);
    const auto run = [&](const NeighbourMask& mask, std::vector<float>& ri) {
        std::vector<float> sp(diam.size() + 1), pixn(diam.size());
        ri.assign(diam.size(), 0.0f);
        xovhot(ri, sp, 100.3f, 99.7f, 1000.0f, mask, static_cast<int>(diam.size()), diam, f, pixn, 0);
    };
    pict.star(100.3, 99.7, 4000.0, 1.5);
    std::vector<float> alone;
    NeighbourMask none;
    none.reset(29);
    run(none, alone);
    pict.star(112.3, 99.7, 12000.0, 1.5);
    const std::vector<int> li = {100, 112}, lj = {100, 100}, nng = {2};
    NeighbourMask mask;
    int maxids = static_cast<int>(diam.size());
    makemask(mask, nng, li, lj, 100, 100, 1000.0f, 29, f, maxids, 3, parm);
    ASSERT_LT(maxids, static_cast<int>(diam.size()));
    std::vector<float> masked;
    run(mask, masked);
    for (int k = 0; k < maxids; ++k) EXPECT_NEAR(masked[static_cast<std::size_t>(k)] / alone[static_cast<std::size_t>(k)], 1.0, 0.01) << diam[static_cast<std::size_t>(k)];
}

// A blank column across the valley between a star and a brighter one
// beside it: the line between them has several blank samples there, each
// taken from its valued pixels, and the disc masking the neighbour (its
// radius and so its cut line) stays what it is on the frame without the
// column.  Drawn straight across from the samples around them, the blank
// ones stood above the valley and moved it a pixel towards the neighbour.
TEST_F(Neighbours, ABlankColumnAcrossTheValleyLeavesTheDiscAsItWas) {
    pict.noise(1000.0, 10.0, -143);
    pict.star(100.46, 100.48, 5000.0, 1.5);
    pict.star(106.52, 104.68, 15000.0, 1.5);
    const std::vector<int> li = {100, 107}, lj = {100, 105}, nng = {2};
    std::vector<int> plain, blank;
    makemask2(nng, li, lj, 100, 100, 1000.0f, f, parm, plain);
    for (int j = 1; j <= kN; ++j) pict.at(103, j) = kBlankPixel;
    makemask2(nng, li, lj, 100, 100, 1000.0f, f, parm, blank);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_GT(plain[0], 1);
    EXPECT_EQ(blank, plain);
    // The samples themselves: within the noise of the frame's.
    std::vector<float> line(9, kBlankReal);
    valued_line_samples(f, 107, 105, 100, 100, line);
    for (const float v : line) EXPECT_NE(v, kBlankReal);
}

// A wide blank block between the object and a brighter neighbour: the
// line between them crosses it with no valued pixel around its samples.
// Drawn straight across the block, the line fell from the neighbour's
// wing to the object's wing beyond it and the valley stood at the
// object's side, so that the disc masking the neighbour covered the
// object's core (0.13 mag bright once the rings were scaled up over the
// masked pixels); the valley is taken where the block begins.
TEST_F(Neighbours, AWideBlankBlockBetweenThemKeepsTheDiscOffTheObject) {
    pict.noise(1000.0, 10.0, -147);
    // The object 2.7 pixels below a 24 x 24 block, the neighbour beside the
    // block's right side.
    pict.star(53.64, 134.79, 660.0, 1.5);
    pict.star(62.9, 147.1, 3700.0, 1.5);
    const std::vector<int> li = {54, 63}, lj = {135, 147}, nng = {2};
    std::vector<int> plain, blank;
    makemask2(nng, li, lj, 54, 135, 1000.0f, f, parm, plain);
    for (int j = 138; j <= 161; ++j)
        for (int i = 38; i <= 61; ++i) pict.at(i, j) = kBlankPixel;
    makemask2(nng, li, lj, 54, 135, 1000.0f, f, parm, blank);
    ASSERT_EQ(blank.size(), 1u);
    const double apart = std::hypot(63.0 - 54.0, 147.0 - 135.0);
    EXPECT_GE(blank[0], 1);
    // The object's core (3 pixels around its centre) stays clear, and the
    // disc is not wider than on the frame without the block.
    EXPECT_LT(blank[0], apart - 3.0) << "the disc of radius " << blank[0] << " reaches the object " << apart << " pixels away";
    EXPECT_LE(blank[0], plain[0]);
}

TEST_F(Neighbours, MskfWritesTheNeighboursAndTheirRadii) {
    xovtest::InTempDir here;
    pict.star(100, 100, 3000, 1.5);
    for (const auto& [i, j] : std::vector<std::pair<int, int>>{{110, 100}, {100, 115}, {92, 94}}) pict.star(i, j, 2000, 1.5);
    xovtest::set_list(1, {{92, 94, 0}, {100, 100, 0}, {110, 100, 0}, {100, 115, 0}, {160, 160, 0}});
    // The command takes the user's settings.
    xovarm.icradd = parm.icradd;
    xovarm.imrobj = parm.imrobj;
    xovarm.rmaxids = parm.rmaxids;
    xovarm.midsadd = parm.midsadd;
    xovarm.ideld = parm.ideld;
    xovarm.iprt = parm.iprt;
    ConsoleCapture cap("101 99\n2.5\n101 99\n20\nnb.txt\n");
    nmaskfile(1, p);
    const auto out = cap.lines();
    // An input error at the radius asks for the position again.
    EXPECT_TRUE(xovtest::in_order(out, {"  Enter integer IJ co-ord of obj [    0    0]:   Enter maximum radius in pixels [   0]: "
                                        "     ++++ input ERROR, try again ++++   ",
                                        "  Enter integer IJ co-ord of obj [  101   99]:   Enter maximum radius in pixels [   0]:   Enter output file name: "
                                        " xov obj#    2 at position...",
                                        " 3  neighbours found"}));
    EXPECT_EQ(apert.iap2, 125);
    EXPECT_EQ(apert.iap1(2), 105);
    EXPECT_EQ(apert.iap1(1), 10);
    const auto lines = xovtest::split_lines(here.dir().read("nb.txt"));
    ASSERT_EQ(lines.size(), 3u);
    // Back from the object in J order, then on: (92, 94), (110, 100), (100, 115).
    EXPECT_EQ(lines[0].substr(0, 17), "  1      92    94");
    EXPECT_EQ(lines[1].substr(0, 17), "  2     110   100");
    EXPECT_EQ(lines[2].substr(0, 17), "  3     100   115");
    for (const std::string& l : lines) {
        ASSERT_EQ(l.size(), 24u);
        EXPECT_GE(std::stoi(l.substr(19)), 1);
    }
}

}  // namespace
