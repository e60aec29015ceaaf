// The sinc tools of the sinc-shifted photometry: the kernel without its
// printed line, shifts of a box and of a whole picture with the sky beyond
// the edges, the damped centring step, the centring of Gaussian stars on a
// pixel centre, and whole-pixel apertures cut by the picture's edge.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "common/apert.h"
#include "common/frames.h"
#include "common/textfmt.h"
#include "interp/parmtable.h"
#include "interp/setparm.h"
#include "numeric/aperture.h"
#include "numeric/sinckernel.h"
#include "photometry/sincphot.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/testsupport.h"

namespace {

using namespace xov;

struct SincTools : ::testing::Test {
    xovtest::SavedRecords saved;
    xovtest::Picture st{200, 200, 3};
    // The settings handed to the tools: the defaults, the sinc filter 45
    // taps long with its zeros a pixel apart, the ring sky without the
    // print switch.
    const PhotParm parm = default_photparm();
    const SincParm sinc = sinc_parm(parm);
    SincTools() {
        xovtest::ConsoleCapture quiet("");
        parmdefaults();
        apert.maxap = kMaxApDiam;
    }
};

TEST_F(SincTools, KernelHalvesAwayFromZeroSumsToOneAndPrintsNothing) {
    struct Case {
        float shift;
        int ish;
        int left, right;  // the two equal largest taps (from 1) for a half shift, 0 for a whole one
    };
    const int l = 45;
    for (const Case& c : {Case{0.5f, 1, 22, 23}, Case{-0.5f, -1, 23, 24}, Case{1.0f, 1, 0, 0}, Case{0.25f, 0, 0, 0}}) {
        SCOPED_TRACE(c.shift);
        std::array<float, kSincMax> w{};
        int is2 = 0, ish = 0;
        xovtest::ConsoleCapture cap("");
        makesinc2(c.shift, 1, l, is2, ish, w);
        EXPECT_TRUE(cap.output().empty());
        EXPECT_EQ(is2, 23);
        EXPECT_EQ(ish, c.ish);
        EXPECT_NEAR(std::accumulate(w.begin(), w.begin() + l, 0.0), 1.0, 1e-6);
        if (c.left > 0) {
            // x = ish - shift = +-0.5: the two taps either side of it weigh the same.
            EXPECT_FLOAT_EQ(w[static_cast<std::size_t>(c.left - 1)], w[static_cast<std::size_t>(c.right - 1)]);
            EXPECT_GT(w[static_cast<std::size_t>(c.left - 1)], 0.4f);
        }
        if (c.shift == 1.0f) {
            EXPECT_NEAR(w[static_cast<std::size_t>(is2 - 1)], 1.0f, 1e-6f);
            for (int k = 1; k <= l; ++k)
                if (k != is2) {
                    EXPECT_LT(std::fabs(w[static_cast<std::size_t>(k - 1)]), 1e-6f) << k;
                }
        }
    }
}

// A shift of one pixel moves the picture by one pixel; the band it leaves
// takes the sky.
TEST_F(SincTools, AWholePixelShiftMovesThePictureAndFillsWithTheSky) {
    const Pics p = st.p();
    pic.nii(1) = 40;
    pic.njj(1) = 30;
    for (int j = 1; j <= 30; ++j)
        for (int i = 1; i <= 40; ++i) st.at(i, j) = 1000 + 7 * i + 13 * j + (i * j) % 5;
    const xovtest::Rows before = xovtest::get_rows(p, 1, 40, 30);
    struct Case {
        float sx, sy;
        int di, dj;
    };
    for (const Case& c : {Case{1.0f, 0.0f, 1, 0}, Case{0.0f, -1.0f, 0, -1}, Case{1.0f, 1.0f, 1, 1}}) {
        SCOPED_TRACE(std::to_string(c.sx) + " " + std::to_string(c.sy));
        xovtest::set_rows(p, 1, before);
        sincshif2(1, c.sx, c.sy, 555.0f, p, sinc);
        for (int j = 1; j <= 30; ++j)
            for (int i = 1; i <= 40; ++i) {
                const int oi = i - c.di, oj = j - c.dj;
                const int want = oi >= 1 && oi <= 40 && oj >= 1 && oj <= 30 ? before[static_cast<std::size_t>(oj - 1)][static_cast<std::size_t>(oi - 1)] : 555;
                ASSERT_EQ(st.at(i, j), want) << i << " " << j;
            }
    }
}

// Only the box changes, also where it is cut by the picture's edge.
TEST_F(SincTools, TheBoxShiftChangesOnlyTheBoxCutToThePicture) {
    const Pics p = st.p();
    pic.nii(1) = 60;
    pic.njj(1) = 50;
    st.noise(1000.0, 30.0, 3);
    st.star(30.3, 25.2, 20000.0, 1.5);
    struct Case {
        int i0, j0;
    };
    for (const Case& c : {Case{30, 25}, Case{2, 49}, Case{60, 1}}) {
        SCOPED_TRACE(std::to_string(c.i0) + " " + std::to_string(c.j0));
        const xovtest::Rows before = xovtest::get_rows(p, 1, 200, 200);
        psincsh2(1, -0.3f, 0.45f, c.i0, c.j0, 3, 1000.0f, p, sinc);
        int changed = 0;
        for (int j = 1; j <= 200; ++j)
            for (int i = 1; i <= 200; ++i) {
                const bool in = std::abs(i - c.i0) <= 3 && std::abs(j - c.j0) <= 3 && i <= 60 && j <= 50;
                if (!in) {
                    ASSERT_EQ(st.at(i, j), before[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(i - 1)]) << i << " " << j;
                }
                changed += in && st.at(i, j) != before[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(i - 1)];
            }
        EXPECT_GT(changed, 0);
    }
}

// The filter's settings handed in are the ones used: a filter too short to
// build a kernel (the user's is the default one) shifts nothing.
TEST_F(SincTools, TheFilterHandedInIsTheOneUsed) {
    const Pics p = st.p();
    pic.nii(1) = 40;
    pic.njj(1) = 30;
    st.noise(1000.0, 30.0, 5);
    const xovtest::Rows before = xovtest::get_rows(p, 1, 40, 30);
    xovtest::ConsoleCapture cap("");
    sincshif2(1, 0.4f, 0.3f, 1000.0f, p, SincParm{1, 1, 1});
    psincsh2(1, 0.4f, 0.3f, 20, 15, 3, 1000.0f, p, SincParm{45, 0, 1});
    EXPECT_EQ(xovtest::occurrences(cap.lines(), " *** SINC filter needs ISINCF 2 to 151 and ISINCS, JSINCS >= 1, nothing done ***"), 2) << cap.output();
    EXPECT_EQ(xovtest::get_rows(p, 1, 40, 30), before);
}

TEST(SincStep, LimitedDampedOrZero) {
    struct Case {
        std::array<float, 5> v;
        float step;
    };
    // 0.5 (v2 - v4) / (d2 - d3) = -3.2, 0.1, and equal derivatives.
    for (const Case& c : {Case{{0.0f, 0.0f, 4.2f, 3.2f, 0.0f}, -0.8f}, Case{{1.1f, 1.1f, 2.0f, 1.0f, 0.0f}, 0.075f},
                          Case{{1.0f, 2.0f, 3.0f, 4.0f, 5.0f}, 0.0f}}) {
        EXPECT_NEAR(sinc_step(c.v), c.step, 1e-5f);
    }
}

// An interim picture in frame 2: 91 x 91 with its backup beyond, a
// pixel-integrated Gaussian star offset from the centre pixel (46, 46).
struct Interim : SincTools {
    static constexpr int kN = 91, kC = 46;
    Pics p = st.p();
    void draw(double ox, double oy) {
        pic.nii(2) = kN;
        pic.njj(2) = kN;
        const double s = 1.5, flux = 2.0e5;
        const auto cdf = [&](double u) { return 0.5 * std::erfc(-u / (s * std::sqrt(2.0))); };
        for (int j = 1; j <= kN; ++j)
            for (int i = 1; i <= kN; ++i) {
                const double x = kC + ox, y = kC + oy;
                const double v = flux * (cdf(i + 0.5 - x) - cdf(i - 0.5 - x)) * (cdf(j + 0.5 - y) - cdf(j - 0.5 - y));
                st.at(i, j, 2) = static_cast<std::int32_t>(std::lround(1000.0 + v));
            }
    }
    // The light-weighted offset of the 5 x 5 pixels around the centre.
    std::array<double, 2> offset() {
        double s = 0, sx = 0, sy = 0;
        for (int j = kC - 2; j <= kC + 2; ++j)
            for (int i = kC - 2; i <= kC + 2; ++i) {
                const double v = st.at(i, j, 2) - 1000.0;
                s += v;
                sx += v * (i - kC);
                sy += v * (j - kC);
            }
        return {sx / s, sy / s};
    }
};

// The centring of the interim picture builds its apertures in tables of
// its own: the aperture tables of the series being measured stay as they
// were, byte for byte.
TEST_F(Interim, TheCentringLeavesTheApertureTablesAsTheyWere) {
    apert.nap = 2;
    apert.iap1(1) = 3;
    apert.iap1(2) = 5;
    apert.iap2 = 21;
    for (int k = 1; k <= 2; ++k) {
        aparay_ap(apert, k, apert.iap1(k), 0);
        apsurf(apert, k);
    }
    aparay_sky(apert, 21, 0);
    std::vector<unsigned char> before(sizeof(apert_t));
    std::memcpy(before.data(), &apert, sizeof(apert_t));
    draw(0.3, -0.3);
    float tx = 0, ty = 0;
    {
        xovtest::ConsoleCapture cap("");
        psfcen2(2, kC, kC, 5.0f, 62, tx, ty, 1000.0f, 15, p, sinc, centroid_rules(parm));
    }
    EXPECT_NEAR(tx, -0.3, 0.01);
    EXPECT_EQ(std::memcmp(before.data(), &apert, sizeof(apert_t)), 0);
}

TEST_F(Interim, GaussianStarsAreCentredOnThePixelCentre) {
    struct Case {
        double ox, oy;
    };
    for (const Case& c : {Case{0.3, -0.3}, Case{-0.3, 0.45}, Case{0.45, 0.3}}) {
        SCOPED_TRACE(std::to_string(c.ox) + " " + std::to_string(c.oy));
        draw(c.ox, c.oy);
        const xovtest::Rows copy = xovtest::get_rows(p, 2, kN, kN);
        float tx = 0, ty = 0;
        xovtest::ConsoleCapture cap("");
        psfcen2(2, kC, kC, 5.0f, 62, tx, ty, 1000.0f, 15, p, sinc, centroid_rules(parm));
        EXPECT_NEAR(tx, -c.ox, 0.01);
        EXPECT_NEAR(ty, -c.oy, 0.01);
        const auto off = offset();
        EXPECT_NEAR(off[0], 0.0, 0.01);
        EXPECT_NEAR(off[1], 0.0, 0.01);
        // Only the central 7 x 7 pixels are shifted; the backup holds the copy.
        for (int j = 1; j <= kN; ++j)
            for (int i = 1; i <= kN; ++i) {
                const int v = copy[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(i - 1)];
                ASSERT_EQ(st.at(kN + i, kN + j, 2), v);
                if (std::abs(i - kC) > 3 || std::abs(j - kC) > 3) {
                    ASSERT_EQ(st.at(i, j, 2), v) << i << " " << j;
                }
            }
        // One line per shift, at least five.
        const auto lines = cap.lines();
        ASSERT_GE(lines.size(), 5u);
        for (std::size_t k = 0; k < lines.size(); ++k) {
            EXPECT_EQ(lines[k].substr(0, 15), fmt::I(static_cast<int>(k + 1), 3) + "  Tot shift:") << lines[k];
            EXPECT_EQ(lines[k].substr(31, 13), ",  new delta:");
            EXPECT_EQ(lines[k].size(), 60u);
        }
    }
}

TEST_F(Interim, NoEndBeforeTheFifthShiftAndExactlyItercenBelowIt) {
    // A star already centred converges at once; the loop still makes five
    // shifts, and itercen below five makes exactly that many.
    for (const int itercen : {1, 3, 4, 15}) {
        SCOPED_TRACE(itercen);
        draw(0.0, 0.0);
        float tx = 0, ty = 0;
        xovtest::ConsoleCapture cap("");
        psfcen2(2, kC, kC, 5.0f, 62, tx, ty, 1000.0f, itercen, p, sinc, centroid_rules(parm));
        EXPECT_EQ(cap.lines().size(), static_cast<std::size_t>(itercen < 5 ? itercen : 5));
    }
}

TEST_F(SincTools, WholePixelAperturesCutByTheEdgeAndAFailedSky) {
    const Pics p = st.p();
    pic.nii(1) = 100;
    pic.njj(1) = 100;
    st.fill(1000);
    apert.iapmin = 3;
    apert.nap = 2;
    apert.iap1(1) = 3;
    apert.iap1(2) = 5;
    aparay_ap(apert, 1, 3, 0);
    aparay_ap(apert, 2, 5, 0);
    apert.iap2 = 21;
    aparay_sky(apert, 21, 0);
    // The same quarter of a disc, bright by 10, at the corner and inside.
    const std::vector<std::array<int, 2>> quarter{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {0, 2}};
    for (const auto& q : quarter) {
        st.at(1 + q[0], 1 + q[1]) += 10;
        st.at(50 + q[0], 50 + q[1]) += 10;
    }
    std::array<float, 30> corner{}, inside{};
    std::array<float, 3> sp{};
    float sky = 0, zsig = 0;
    aperphot(1, 1, 1, corner, sp, 100, 100, sky, zsig, p, parm);
    EXPECT_FLOAT_EQ(sky, 1000.0f);
    aperphot(1, 50, 50, inside, sp, 100, 100, sky, zsig, p, parm);
    EXPECT_FLOAT_EQ(corner[0], inside[0]);
    EXPECT_FLOAT_EQ(corner[1], inside[1]);
    EXPECT_FLOAT_EQ(corner[1], 60.0f);
    EXPECT_FLOAT_EQ(sp[0], 10.0f);  // the centre pixel, net

    // No pixel in the ring: no sky, 30 zero sums, sigma 0.
    std::array<float, 30> ri{};
    ri.fill(7.0f);
    zsig = 5.0f;
    xovtest::ConsoleCapture cap("");
    aperphot(1, 1, 1, ri, sp, 1, 1, sky, zsig, p, parm);
    for (const float v : ri) EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(zsig, 0.0f);
    EXPECT_NE(cap.output().find("  *** sky evaluation problem, photometry not done **"), std::string::npos);
}

}  // namespace
