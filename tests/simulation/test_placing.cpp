// Placing stars, galaxies and cosmic rays in the work picture, and its
// rounding into a frame.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "numeric/numlib.h"
#include "simulation/placing.h"
#include "simulation/templates.h"
#include "simtest.h"
#include "support/convarrplain.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using simtest::Picture;

// startem1 is called with the same arguments StarSetup uses. A box whose edges reach the
// template's border on every side weighs every element fully, so arint returns the plain sum of
// all elements.
TEST(Arint, WholeTemplateGivesItsSum) {
    auto t = simtest::tmpl();
    xovtest::ConsoleCapture cap("");
    startem1(1.0f, 2.85f, *t, 70);
    double s = 0.0;
    for (float e : t->v) s += e;
    // Edges on the border and beyond it: the edge terms are 0 there.
    EXPECT_NEAR(arint(*t, 70.5f, -70.5f, 70.5f, -70.5f), s, 1e-5);
    // The limits lie past the border by different amounts on each side and still give the whole
    // sum, so nothing outside the template is counted.
    EXPECT_NEAR(arint(*t, 90.0f, -80.0f, 75.2f, -88.0f), s, 1e-5);
}

TEST(Arint, EdgeElementsCountWithTheirFractions) {
    // x 1.3..2.3, y -0.5..0.5: (2, 0) whole, (1, 0) 0.7, (3, 0) 0.3, the
    // rows +-1 a half each, corners the products; one element at a time.
    struct Case {
        int i, j;
        float w;
    };
    const std::vector<Case> cases = {{2, 0, 1.0f},   {1, 0, 0.7f},   {3, 0, 0.3f},   {2, 1, 0.5f},  {2, -1, 0.5f},
                                     {1, 1, 0.35f},  {1, -1, 0.35f}, {3, 1, 0.15f},  {3, -1, 0.15f}, {0, 0, 0.0f},
                                     {4, 0, 0.0f},   {2, 2, 0.0f},   {2, -2, 0.0f}};
    auto t = simtest::tmpl();
    t->ns = 5;
    float total = 0.0f;
    for (const Case& c : cases) {
        // Each case clears the template and sets one element to 1, so arint returns that element's
        // weight on its own.
        t->v.fill(0.0f);
        t->at(c.i, c.j) = 1.0f;
        const float w = arint(*t, 2.3f, 1.3f, 0.5f, -0.5f);
        EXPECT_NEAR(w, c.w, 1e-5f) << c.i << "," << c.j;
        total += w;
    }
    // The weights of one axis add up to the interval plus 1: (1 + 1)^2.
    t->v.fill(1.0f);
    // With every element 1, the result is the product of the axis weights: (0.7 + 1 + 0.3) × (0.5
    // + 1 + 0.5) = 4.
    EXPECT_NEAR(arint(*t, 2.3f, 1.3f, 0.5f, -0.5f), 4.0f, 1e-5f);
    EXPECT_NEAR(total, 4.0f, 1e-5f);
}

// A star template for 1" seeing and the grid of 0.3" pixels.
struct StarSetup {
    std::unique_ptr<Tmpl> star = simtest::tmpl();
    float cell = 0.3f / (0.07f * 1.0f);
    int nsp = static_cast<int>(141.0f / cell + 1.0f);
    StarSetup() {
        xovtest::ConsoleCapture cap("");
        startem1(1.0f, 2.85f, *star, 70);
    }
};

// Sum and first moments of the picture.
struct Moments {
    double s = 0, mi = 0, mj = 0;
};
// Loops 1-based over the used nu × nv. The means are weighted by the values and divided by their
// sum, so they only mean something when the picture holds light.
Moments moments(Picture& p) {
    Moments m;
    for (int j = 1; j <= p.nv; ++j)
        for (int i = 1; i <= p.nu; ++i) {
            m.s += p.at(i, j);
            m.mi += i * static_cast<double>(p.at(i, j));
            m.mj += j * static_cast<double>(p.at(i, j));
        }
    m.mi /= m.s;
    m.mj /= m.s;
    return m;
}

TEST(AddStar, WholeFluxInsideAndSubPixelShift) {
    const StarSetup st;
    ASSERT_EQ(st.nsp, 33);
    Picture a(200, 300), b(200, 300);
    // inoise 0 adds no noise, so the sums are exact. The star is far from every edge, so all 5000
    // lands inside the picture.
    addstar(*st.star, 100.0f, 200.0f, 5000.0f, st.nsp, st.cell, 0, 2.0f, a.v, 200, 300, 200, 300);
    addstar(*st.star, 100.3f, 200.0f, 5000.0f, st.nsp, st.cell, 0, 2.0f, b.v, 200, 300, 200, 300);
    const Moments ma = moments(a), mb = moments(b);
    EXPECT_NEAR(ma.s, 5000.0, 0.05);
    EXPECT_NEAR(mb.s, 5000.0, 0.05);
    EXPECT_NEAR(ma.mi, 100.0, 1e-3);
    EXPECT_NEAR(ma.mj, 200.0, 1e-3);
    // The second star is placed 0.3 further along I, and its centroid must follow it to within
    // 0.01 pixel.
    EXPECT_NEAR(mb.mi - ma.mi, 0.3, 0.01);
    EXPECT_NEAR(mb.mj, 200.0, 1e-3);
    // inoise above 2: the unit-sum profile, unscaled.
    Picture c(200, 300);
    addstar(*st.star, 100.0f, 200.0f, 5000.0f, st.nsp, st.cell, 3, 2.0f, c.v, 200, 300, 200, 300);
    EXPECT_NEAR(c.sum(), 1.0, 1e-5);
}

// The star sits on column 1, so roughly half its light falls left of the picture. The used width
// is 40 of the 60 declared.
TEST(AddStar, LightBeyondTheEdgeIsDropped) {
    const StarSetup st;
    // Declared wider than used: nothing lands in the unused part either.
    Picture p(60, 50);
    addstar(*st.star, 1.0f, 25.0f, 5000.0f, st.nsp, st.cell, 0, 2.0f, p.v, 60, 50, 40, 50);
    double inside = 0.0, beyond = 0.0;
    for (int j = 1; j <= 50; ++j)
        for (int i = 1; i <= 60; ++i) (i <= 40 ? inside : beyond) += p.at(i, j);
    EXPECT_LT(inside, 4000.0);
    // 2500 < inside < 4000 of 5000 allows for the half lost past the edge plus the part of the
    // profile that still reaches column 1 and beyond.
    EXPECT_GT(inside, 2500.0);
    // Columns 41 to 60 lie in the declared but unused part and must stay exactly zero.
    EXPECT_EQ(beyond, 0.0);
}

TEST(AddStar, PhotonNoiseHasTheVarianceOfTheCounts) {
    const StarSetup st;
    simtest::SeedSecond aid(0);
    aid.restart_at(9);
    xovtest::ConsoleCapture cap("");
    const float flux = 8000.0f, gain = 2.0f;
    const int n = 3000;
    // Both noisy modes are checked. With gain 2 the expected variance is flux / gain = 4000.
    for (int inoise : {1, 2}) {
        double s = 0.0, s2 = 0.0;
        for (int k = 0; k < n; ++k) {
            Picture p(40, 40);
            addstar(*st.star, 20.0f, 20.0f, flux, st.nsp, st.cell, inoise, gain, p.v, 40, 40, 40, 40);
            const double t = p.sum();
            s += t;
            s2 += t * t;
        }
        const double mean = s / n, var = s2 / n - mean * mean;
        // The mean of 3000 totals has a standard error of √(4000 / 3000) ≈ 1.15, so the tolerance
        // of 5 is about four of them.
        EXPECT_NEAR(mean, flux, 5.0) << inoise;
        // A variance estimated from 3000 draws has a relative error near √(2 / 3000) ≈ 0.026, so
        // the 10% tolerance is about four of them.
        EXPECT_NEAR(var / (flux / gain), 1.0, 0.1) << inoise;
    }
    // No light, no noise.
    Picture p(40, 40);
    addstar(*st.star, 20.0f, 20.0f, 0.0f, st.nsp, st.cell, 2, gain, p.v, 40, 40, 40, 40);
    // Zero flux must leave every element exactly 0 even with inoise 2.
    for (float e : p.v) ASSERT_EQ(e, 0.0f);
}

TEST(ArrGal, SmallAnglesAndRoundGalaxiesAreNotTurned) {
    auto disk = simtest::tmpl();
    xovtest::ConsoleCapture cap("");
    const float r0 = disktem(*disk, 75);
    const float cell = r0 / 4.0f;  // four pixels per scale length
    // Four pixels per scale length; the width is capped at 99.
    const int nsp = std::min(static_cast<int>(151.0f / cell) + 1, 99);
    auto plain = simtest::grid(), g = simtest::grid();
    arrgal(*disk, 10.2f, 20.4f, 0.0f, 0.5f, nsp, cell, *plain);
    arrgal(*disk, 10.2f, 20.4f, 4.0f, 0.5f, nsp, cell, *g);
    // An angle of 4 gives the same grid as 0.
    EXPECT_EQ(g->v, plain->v);
    auto round0 = simtest::grid();
    arrgal(*disk, 10.2f, 20.4f, 0.0f, 0.95f, nsp, cell, *round0);
    arrgal(*disk, 10.2f, 20.4f, 60.0f, 0.95f, nsp, cell, *g);
    // At axis ratio 0.95 even an angle of 60 leaves the grid as at 0.
    EXPECT_EQ(g->v, round0->v);
    arrgal(*disk, 10.2f, 20.4f, 60.0f, 0.5f, nsp, cell, *g);
    EXPECT_NE(g->v, plain->v);
    // Flattened along J: the second moment along J is the smaller.
    double s = 0, mi2 = 0, mj2 = 0;
    // Integer division makes c the middle element for odd nsp, for example 33 / 2 + 1 = 17.
    const double c = nsp / 2 + 1;
    for (int j = 1; j <= nsp; ++j)
        for (int i = 1; i <= nsp; ++i) {
            s += plain->at(i, j);
            mi2 += (i - c) * (i - c) * plain->at(i, j);
            mj2 += (j - c) * (j - c) * plain->at(i, j);
        }
    EXPECT_LT(mj2 / s, 0.4 * mi2 / s);
}

TEST(ExpandGal, PadsToAtLeastTheWidthEvenlyWhenAsked) {
    struct Case {
        int nsp, minwid, nn, want, shift;
    };
    // Each case gives nsp, minwid, nn, the width expected and the shift expected. 7 padded by 3 a
    // side gives 13 ≥ 12 with nn 1, and by 4 a side gives 15 with nn 2. 9 already meets 9 and is
    // unchanged. 95 stops at 99 even though 120 is asked.
    const std::vector<Case> cases = {{7, 12, 2, 15, 4}, {7, 12, 1, 13, 3}, {9, 9, 2, 9, 0}, {95, 120, 1, 99, 2}};
    for (const Case& c : cases) {
        auto g = simtest::grid();
        for (int j = 1; j <= c.nsp; ++j)
            for (int i = 1; i <= c.nsp; ++i) g->at(i, j) = static_cast<float>(i + 100 * j);
        int nsp = c.nsp;
        expandgal(nsp, c.minwid, *g, c.nn);
        EXPECT_EQ(nsp, c.want) << c.nsp << " " << c.minwid;
        double s = 0.0;
        for (float e : g->v) s += e;
        double want = 0.0;
        for (int j = 1; j <= c.nsp; ++j)
            for (int i = 1; i <= c.nsp; ++i) want += i + 100 * j;
        // The grid's total is unchanged, so values are only moved and the padding adds zeros.
        EXPECT_EQ(s, want);
        // The old (1, 1) value of 101 must now sit at (1 + shift, 1 + shift).
        EXPECT_EQ(g->at(1 + c.shift, 1 + c.shift), 101.0f);
    }
}

TEST(ShrTemp, BinsTwoByTwoFromTheGivenStart) {
    auto g = simtest::grid();
    for (int j = 1; j <= 9; ++j)
        for (int i = 1; i <= 9; ++i) g->at(i, j) = static_cast<float>(i + 10 * j);
    auto h = simtest::grid();
    *h = *g;
    shrtemp(*g, 4, 0, 0);
    shrtemp(*h, 4, 1, 0);
    // (i, j) sums (2i-1..2i) x (2j-1..2j), shifted one along I for ibeg 1.
    EXPECT_EQ(g->at(1, 1), 11 + 12 + 21 + 22);
    EXPECT_EQ(g->at(4, 4), 77 + 78 + 87 + 88);
    EXPECT_EQ(h->at(1, 1), 12 + 13 + 22 + 23);
}

TEST(ConvArr, UnitKernelScalesAndSparseGridsMatchThePlainSum) {
    auto a = simtest::grid(), k = simtest::grid(), res = simtest::grid(), want = simtest::grid();
    int seed = -5;
    for (int j = 12; j <= 30; ++j)
        for (int i = 8; i <= 26; ++i) a->at(i, j) = ran1(seed);
    // The kernel is a single element of 2 with nk 1.
    k->at(1, 1) = 2.0f;
    float rnorm = 0.0f;
    convarr(*a, 40, *k, 1, *res, rnorm);
    // rnorm comes back as 2, the kernel's one value, and the result is a doubled copy of a, exact
    // to the bit.
    EXPECT_EQ(rnorm, 2.0f);
    for (int j = 1; j <= 40; ++j)
        for (int i = 1; i <= 40; ++i) ASSERT_EQ(res->at(i, j), 2.0f * a->at(i, j));
    // Random kernels of 99, 15 and 4 must match plain_convarr exactly, element by element.
    for (int nk : {99, 15, 4}) {
        for (int j = 1; j <= nk; ++j)
            for (int i = 1; i <= nk; ++i) k->at(i, j) = ran1(seed);
        rnorm = 1.0f;
        convarr(*a, 40, *k, nk, *res, rnorm);
        xovtest::plain_convarr(*a, 40, *k, nk, *want);
        for (int j = 1; j <= 40; ++j)
            for (int i = 1; i <= 40; ++i) ASSERT_EQ(res->at(i, j), want->at(i, j)) << nk << " " << i << "," << j;
    }
}

TEST(ConvArr, ZeroKernelGivesAZeroGridThatAddGalRefuses) {
    auto a = simtest::grid(), k = simtest::grid(), res = simtest::grid();
    a->at(3, 3) = 1.0f;
    // Filling res with 7 first proves that convarr overwrites every element of the 5 × 5 result
    // with 0.
    res->v.fill(7.0f);
    xovtest::ConsoleCapture cap("");
    float rnorm = 0.0f;
    convarr(*a, 5, *k, 3, *res, rnorm);
    for (int j = 1; j <= 5; ++j)
        for (int i = 1; i <= 5; ++i) ASSERT_EQ(res->at(i, j), 0.0f);
    Picture p(20, 20);
    addgal(*res, 5, 1000.0f, 10.0f, 10.0f, p.v, 20, 20, 20, 20);
    EXPECT_EQ(p.sum(), 0.0);
    const auto lines = cap.lines();
    // Exactly two messages appear, the kernel warning before the refusal.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], " **** Convolution kernel is a zero array ****");
    EXPECT_EQ(lines[1], " *** object too small, not added to frame ***");
}

TEST(AddGal, AddsTheFluxAtThePosition) {
    auto g = simtest::grid();
    for (int j = 1; j <= 5; ++j)
        for (int i = 1; i <= 5; ++i) g->at(i, j) = 1.0f;
    // The block sums to 24 + 5 = 29, so flux 290 scales each element by 10.
    g->at(3, 3) = 5.0f;
    Picture p(20, 20);
    addgal(*g, 5, 290.0f, 10.4f, 11.6f, p.v, 20, 20, 20, 20);
    EXPECT_NEAR(p.sum(), 290.0, 1e-3);
    // The centre (3, 3) goes to (nint 10.4, nint 11.6) = (10, 12) and becomes 50. The corner (1,
    // 1) goes to (8, 10) and becomes 10. Column 7 is left of the block's columns 8 to 12.
    EXPECT_FLOAT_EQ(p.at(10, 12), 50.0f);  // the centre element at nint of the position
    EXPECT_FLOAT_EQ(p.at(8, 10), 10.0f);
    EXPECT_EQ(p.at(7, 10), 0.0f);
}

TEST(CosRays, OneTwoOrThreePixelsAlongOneDirection) {
    simtest::SeedSecond aid(3);
    xovtest::ConsoleCapture cap("");
    struct Case {
        float amp;
        std::vector<float> values;  // along the trail
    };
    // Trail values per amplitude are 1500 alone; 5000 then 0.15 of it; 30000 then 0.15 and 0.5 of
    // it.
    const std::vector<Case> cases = {{1500.0f, {1500.0f}}, {5000.0f, {5000.0f, 750.0f}}, {30000.0f, {30000.0f, 4500.0f, 15000.0f}}};
    for (const Case& c : cases)
        for (int rep = 0; rep < 20; ++rep) {
            Picture p(30, 30);
            const std::vector<float> x = {15.3f}, y = {14.6f}, amp = {c.amp};
            addcosray(1, x, y, amp, p.v, 30, 30, 30, 30);
            // Position (15.3, 14.6) rounds to pixel (15, 15), which holds the full amplitude.
            ASSERT_EQ(p.at(15, 15), c.amp);
            int set = 0;
            int si = 0, sj = 0;
            for (int j = 1; j <= 30; ++j)
                for (int i = 1; i <= 30; ++i)
                    if (p.at(i, j) != 0.0f) {
                        ++set;
                        if (c.values.size() > 1 && p.at(i, j) == c.values[1]) {
                            si = i - 15;
                            sj = j - 15;
                        }
                    }
            ASSERT_EQ(set, static_cast<int>(c.values.size())) << c.amp;
            if (c.values.size() > 1) {
                // The second value lies on one of the eight neighbours. The third lies a further
                // step in the same direction, at twice the offset.
                ASSERT_TRUE(std::abs(si) <= 1 && std::abs(sj) <= 1 && (si != 0 || sj != 0));
                if (c.values.size() > 2) {
                    ASSERT_EQ(p.at(15 + 2 * si, 15 + 2 * sj), c.values[2]);
                }
            }
        }
    const auto lines = cap.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "   .....adding cosmic rays");
    // The first ray's report holds 1, 15, 15 and 1500, matching its index, its pixel and its
    // amplitude.
    EXPECT_EQ(simtest::numbers_after(lines[1], ""), (std::vector<double>{1, 15, 15, 1500}));
}

TEST(CosRays, NothingOutsideThePicture) {
    simtest::SeedSecond aid(4);
    xovtest::ConsoleCapture cap("");
    // Rays on the corners, the edges and beyond them; the picture uses
    // 10 x 8 of 12 x 10.
    std::vector<float> x, y, amp;
    // x = -3 lies wholly left of the picture. Six 30000 rays at each place each draw three-pixel
    // trails in several directions.
    for (float xi : {0.2f, 1.0f, 10.0f, 10.6f, -3.0f})
        for (float yj : {0.3f, 1.0f, 8.0f, 8.7f})
            for (int rep = 0; rep < 6; ++rep) {
                x.push_back(xi);
                y.push_back(yj);
                amp.push_back(30000.0f);
            }
    Picture p(12, 10);
    addcosray(static_cast<int>(x.size()), x, y, amp, p.v, 12, 10, 10, 8);
    bool inside_hit = false;
    for (int j = 1; j <= 10; ++j)
        for (int i = 1; i <= 12; ++i) {
            if (i > 10 || j > 8) EXPECT_EQ(p.at(i, j), 0.0f) << i << "," << j;
            else if (p.at(i, j) != 0.0f) inside_hit = true;
        }
    // Rays on the used corners and edges must still light some pixel inside.
    EXPECT_TRUE(inside_hit);
}

TEST(MakeFrame, RoundsHalvesAwayFromZero) {
    const std::vector<std::pair<float, std::int32_t>> cases = {
        {2.5f, 3}, {-2.5f, -3}, {0.5f, 1}, {-0.5f, -1}, {0.49999997f, 0}, {1.4999999f, 1}, {7.0f, 7}, {-7.6f, -8}};
    // A work picture of 10 x 2 declared 12 x 3, rounded into a frame of 11 x 4.
    Picture w(12, 3);
    for (std::size_t k = 0; k < cases.size(); ++k) w.at(static_cast<int>(k) + 1, 2) = cases[k].first;
    w.at(11, 2) = 99.0f;  // outside the used part
    // The 11 × 4 frame is filled with -1 so elements that makeframe leaves alone show up.
    std::vector<std::int32_t> frame(44, -1);
    makeframe(frame, w.v, 11, 4, 12, 3, 10, 2);
    // Frame rows are 11 apart, so work row 2 begins at frame[11].
    for (std::size_t k = 0; k < cases.size(); ++k) EXPECT_EQ(frame[11 + k], cases[k].second) << cases[k].first;
    // Row 1 of the work picture is all zero and comes out as 0.
    EXPECT_EQ(frame[0], 0);
    EXPECT_EQ(frame[10], -1);   // beyond ni
    // The 99 in work column 11 is beyond the used 10 and is not copied.
    EXPECT_EQ(frame[11 + 10], -1);
    EXPECT_EQ(frame[22], -1);   // beyond nj
}

}  // namespace
