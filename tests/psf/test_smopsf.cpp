// Azimuthal smoothing of a PSF picture.
//
// Lists: a traced circle holds every pixel it crosses once, and with the
// pixels wholly inside it gives the circle's area; a ring merged from two
// circles holds each pixel once, in order of azimuth, and its fractions sum
// to the ring's area, for centres on and off the grid (corners and edges
// on the circles included).
// Dialogue: the size limit, the rules of the radius-angle table, the
// widened first sector, the ring width asked again, defaults from the last
// answers, and end of input at every prompt leaving the frame alone.
// Smoothing: a flat picture unchanged; the core and everything beyond the
// last ring unchanged; on a noisy star the scatter round the rings drops
// and the two report lines agree with the pictures before and after; a
// centre near an edge with rings beyond it touches nothing outside the
// picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/frames.h"
#include "numeric/numlib.h"
#include "psf/smopsf.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::Picture;

constexpr double kPi = std::numbers::pi;

// Number of pixels wholly inside the circle (farthest corner within it).
int inside_count(double ci, double cj, double r, int ni, int nj) {
    int n = 0;
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) {
            const double u = std::fabs(i - ci) + 0.5, v = std::fabs(j - cj) + 0.5;
            n += u * u + v * v <= r * r ? 1 : 0;
        }
    return n;
}

void expect_unique_and_sorted(const std::vector<RingPixel>& list) {
    std::set<std::pair<int, int>> seen;
    for (std::size_t k = 0; k < list.size(); ++k) {
        EXPECT_TRUE(seen.insert({list[k].i, list[k].j}).second) << "pixel " << list[k].i << "," << list[k].j << " twice";
        EXPECT_LE(list[k].ea, list[k].xa + 1e-12);
        EXPECT_GT(list[k].xa, -kPi - 1e-12);
        EXPECT_LE(list[k].xa, kPi + 1e-12);
        if (k > 0) {
            EXPECT_GE(list[k].ea, list[k - 1].ea);
        }
    }
}

const double kCentres[][2] = {{60.0, 60.0}, {60.5, 60.5}, {60.5, 60.0}, {60.3, 59.7}, {61.25, 60.75}, {59.9, 60.45}};

TEST(SmoothLists, TracedCircleHoldsEveryCrossedPixelOnce) {
    constexpr int N = 121;
    std::vector<RingPixel> list;
    for (const auto& c : kCentres)
        for (const double r : {1.0, 1.5, 2.0, 2.5, 2.51, 3.271, 3.3, 5.0, 7.07, 12.7, 33.33, 50.5, 58.0}) {
            SCOPED_TRACE(testing::Message() << "centre " << c[0] << "," << c[1] << " r " << r);
            trace_circle(c[0], c[1], r, N, N, list);
            expect_unique_and_sorted(list);
            double sum = inside_count(c[0], c[1], r, N, N);
            for (const RingPixel& e : list) sum += e.frac;
            EXPECT_NEAR(sum, kPi * r * r, 1e-7 * kPi * r * r);
            // The list starts at the direction of smallest I.
            ASSERT_FALSE(list.empty());
            EXPECT_LT(list.front().ea, -kPi + 2.0 / r);
            EXPECT_GT(list.back().xa, kPi - 2.0 / r);
        }
}

TEST(SmoothLists, RingFractionsGiveTheRingAreaWithEachPixelOnce) {
    constexpr int N = 121;
    std::vector<RingPixel> inner, outer, ring;
    for (const auto& c : kCentres)
        for (const double r1 : {1.0, 1.5, 2.3, 2.5, 3.261, 5.0, 12.7, 33.33, 50.0})
            for (const double w : {0.01, 0.1, 0.5, 1.0}) {
                SCOPED_TRACE(testing::Message() << "centre " << c[0] << "," << c[1] << " r1 " << r1 << " w " << w);
                const double r2 = r1 + w;
                trace_circle(c[0], c[1], r1, N, N, inner);
                trace_circle(c[0], c[1], r2, N, N, outer);
                merge_ring(inner, outer, N, N, ring);
                expect_unique_and_sorted(ring);
                double sum = 0.0;
                for (const RingPixel& e : ring) {
                    EXPECT_GT(e.frac, 1e-6);
                    EXPECT_LE(e.frac, 1.0 + 1e-12);
                    sum += e.frac;
                }
                const double area = kPi * (r2 * r2 - r1 * r1);
                EXPECT_NEAR(sum, area, 1e-4 * area);
            }
}

TEST(SmoothLists, PixelsOffThePictureAreNotListed) {
    std::vector<RingPixel> list;
    // Centre 10 pixels from the left edge; the circle runs far beyond it.
    trace_circle(10.0, 30.0, 25.0, 60, 60, list);
    ASSERT_FALSE(list.empty());
    for (const RingPixel& e : list) {
        EXPECT_GE(e.i, 1);
        EXPECT_LE(e.i, 60);
        EXPECT_GE(e.j, 1);
        EXPECT_LE(e.j, 60);
    }
    expect_unique_and_sorted(list);
    // A circle round the whole picture, and one that misses it.
    trace_circle(30.0, 30.0, 100.0, 60, 60, list);
    EXPECT_TRUE(list.empty());
    trace_circle(-50.0, 30.0, 10.0, 60, 60, list);
    EXPECT_TRUE(list.empty());
}

TEST(SmoothLists, HalfSectorInterpolatesInRadius) {
    const SmoothSets sets{{2.0f, 10.0f, 20.0f}, {0.8f, 1.6f, 3.0f}};
    EXPECT_FLOAT_EQ(half_sector(sets, 2.0f), 0.4f);
    EXPECT_FLOAT_EQ(half_sector(sets, 6.0f), 0.6f);
    EXPECT_FLOAT_EQ(half_sector(sets, 10.0f), 0.8f);
    EXPECT_FLOAT_EQ(half_sector(sets, 15.0f), 1.15f);
    EXPECT_FLOAT_EQ(half_sector(sets, 25.0f), 1.5f);
}

class Smoothing : public ::testing::Test {
protected:
    xovtest::SavedRecords saved;
};

// A Moffat star on a sky with noise (the same noise for the same seed).
void noisy_star(Picture& pic, double ci, double cj, int seed) {
    pic.noise(100.0, 25.0, -seed);
    for (int j = 1; j <= pic.nv; ++j)
        for (int i = 1; i <= pic.nu; ++i) {
            const double r2 = (i - ci) * (i - ci) + (j - cj) * (j - cj);
            pic.at(i, j) += static_cast<int>(std::lround(30000.0 * std::pow(1.0 + r2 / 9.0, -2.5)));
        }
}

std::vector<int> pixels(Picture& pic, int f = 1) {
    const auto fr = pic.frame(f);
    return {fr.begin(), fr.end()};
}

// The rest of the first output line that holds the label, after it.
bool report_value(const std::vector<std::string>& lines, const std::string& label, std::string& value) {
    for (const auto& l : lines) {
        const std::size_t at = l.find(label);
        if (at == std::string::npos) continue;
        value = l.substr(at + label.size());
        return true;
    }
    return false;
}

int count(const std::string& text, const std::string& piece) {
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

TEST_F(Smoothing, TooLargePictureIsRefused) {
    Picture pic(251, 100, 2);
    pic.noise(100.0, 10.0, 5);
    const auto before = pixels(pic);
    ConsoleCapture cap("50 50\n3 0.5\n8 1\n0 0\n0.5\n");
    smopsf(1, pic.p());
    EXPECT_EQ(cap.output(), " +++ size too large (max size 250X250) +++\n");
    EXPECT_EQ(pixels(pic), before);
}

TEST_F(Smoothing, TableRulesWidthRetriesAndDefaults) {
    Picture pic(41, 41, 2);
    noisy_star(pic, 20.6, 21.2, 3);
    ConsoleCapture cap("20.5 21.25\n"
                       "0.5 1\n2 0.1\n0 0\n1.5 1\n3 0.05\n6 1\n5 2\n6 0.5\n0 0\n"
                       "1.5\n0.0005\n0.25\n");
    smopsf(1, pic.p());
    const std::string out = cap.output();
    EXPECT_EQ(out.find(" Enter centroid co-ord. [dflt:"), 0u) << out;
    EXPECT_NE(out.find("]:  Enter sets of Radius (>1.0) & angle of smoothing sectors,\n"
                       "    ( enter 0 0 to end):\n"
                       " ( 1):  ( 1):  ( 2):  ( 2):  ( 2):  ( 2):  ( 3):  ( 3):  ( 3):   Enter size"),
              std::string::npos)
        << out;
    const std::string width = "  Enter size of smoothing ring,  <1.0, >0.01 pix [dflt:";
    EXPECT_EQ(count(out, width), 3) << out;
    EXPECT_EQ(count(out, " sum before - sum after:"), 1) << out;
    // The next use offers the answers just given.
    ConsoleCapture again("");
    smopsf(1, pic.p());
    EXPECT_EQ(again.output(), " Enter centroid co-ord. [dflt:  20.50  21.25]: ");
    ConsoleCapture third("\n2 1\n5 1\n0 0\n\n");
    smopsf(1, pic.p());
    EXPECT_NE(third.output().find(width + " 0.250]: "), std::string::npos) << third.output();
    EXPECT_EQ(count(third.output(), width), 1);
}

TEST_F(Smoothing, EndOfInputAtAnyPromptChangesNothing) {
    const char* scripts[] = {
        "",
        "20 20\n",
        "20 20\n3 0.5\n",
        "20 20\n3 0.5\n8 1\n",
        "20 20\n3 0.5\n8 1\n0 0\n",
        "20 20\n3 0.5\n8 1\n0 0\n1.5\n",
        "20 20\n3 0.5\n2 1\n",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        Picture pic(41, 41, 2);
        noisy_star(pic, 20.2, 19.7, 11);
        const auto before = pixels(pic);
        ConsoleCapture cap(script);
        smopsf(1, pic.p());
        EXPECT_EQ(pixels(pic), before);
        EXPECT_EQ(count(cap.output(), " sum before - sum after:"), 0);
        EXPECT_EQ(xov::pic.nfl(6, 1), 0);
    }
}

// Smooths a copy of the noisy star with the given table typed in.
std::vector<int> smoothed_star(const std::string& sets) {
    Picture pic(61, 61, 2);
    noisy_star(pic, 30.4, 31.1, 21);
    ConsoleCapture cap("30.4 31.1\n" + sets + "0 0\n0.2\n");
    smopsf(1, pic.p());
    return pixels(pic);
}

TEST_F(Smoothing, FirstSectorIsWidenedToAboutOnePixel) {
    const float widened = 2.0f * std::asin(0.708f / 2.0f);
    EXPECT_NEAR(widened, 2.0 * std::asin(0.354), 1e-6);
    EXPECT_NEAR(widened, 0.724, 0.001);
    char angle[32];
    std::snprintf(angle, sizeof angle, "%.9g", static_cast<double>(widened));
    const auto narrow = smoothed_star("2 0.1\n20 " + std::string(angle) + "\n");
    const auto wide = smoothed_star("2 " + std::string(angle) + "\n20 " + std::string(angle) + "\n");
    const auto other = smoothed_star("2 1.5\n20 1.5\n");
    EXPECT_EQ(narrow, wide);
    EXPECT_NE(narrow, other);
}

TEST_F(Smoothing, FlatPictureIsUnchanged) {
    Picture pic(50, 40, 2);
    pic.fill(1234);
    const auto before = pixels(pic);
    ConsoleCapture cap("25.3 19.6\n1 0.2\n10 0.9\n30 2.5\n0 0\n0.05\n");
    smopsf(1, pic.p());
    EXPECT_EQ(pixels(pic), before);
    const auto lines = cap.lines();
    EXPECT_NE(xovtest::find_end(lines, " sum before - sum after:       0"), -1) << cap.output();
    EXPECT_NE(xovtest::find_out(lines, " Frac. diff of total flux:  0.00E+00"), -1) << cap.output();
    EXPECT_EQ(xov::pic.nfl(6, 1), 1);
}

// A flat picture with a block and a column of blank pixels across the
// rings: the blanks stay blank and take no part in any sector, so every
// valued pixel keeps its value.
TEST_F(Smoothing, BlankPixelsStayBlankAndTakeNoPart) {
    Picture pic(50, 40, 2);
    pic.fill(1234);
    for (int j = 1; j <= 40; ++j) pic.at(31, j) = INT_MIN;
    for (int j = 15; j <= 22; ++j)
        for (int i = 18; i <= 24; ++i) pic.at(i, j) = INT_MIN;
    const auto before = pixels(pic);
    ConsoleCapture cap("25.3 19.6\n1 0.2\n10 0.9\n30 2.5\n0 0\n0.05\n");
    smopsf(1, pic.p());
    EXPECT_EQ(pixels(pic), before);
    EXPECT_NE(xovtest::find_end(cap.lines(), " sum before - sum after:       0"), -1) << cap.output();
}

TEST_F(Smoothing, NoisyStarRingsGetSmootherAndTheReportAddsUp) {
    constexpr int N = 81;
    const double ci = 40.6, cj = 39.8;
    const float first = 4.0f, last = 30.0f, w = 0.25f;
    Picture pic(N, N, 2);
    noisy_star(pic, ci, cj, 7);
    Picture old = pic;
    ConsoleCapture cap("40.6 39.8\n4 0.4\n12 0.9\n30 1.6\n0 0\n0.25\n");
    smopsf(1, pic.p());
    const auto lines = cap.lines();

    // The core and everything beyond the last ring keep their values.
    const double outer = first + std::lround((last - first) / w) * w;
    int kept_in = 0, kept_out = 0, changed = 0;
    for (int j = 1; j <= N; ++j)
        for (int i = 1; i <= N; ++i) {
            const double u = std::fabs(i - ci), v = std::fabs(j - cj);
            const double far = std::hypot(u + 0.5, v + 0.5);
            const double near = std::hypot(std::max(0.0, u - 0.5), std::max(0.0, v - 0.5));
            if (far < first) {
                ASSERT_EQ(pic.at(i, j), old.at(i, j)) << i << "," << j;
                ++kept_in;
            } else if (near > outer) {
                ASSERT_EQ(pic.at(i, j), old.at(i, j)) << i << "," << j;
                ++kept_out;
            } else {
                changed += pic.at(i, j) != old.at(i, j) ? 1 : 0;
            }
        }
    EXPECT_GT(kept_in, 30);
    EXPECT_GT(kept_out, 1000);
    EXPECT_GT(changed, 1500);

    // Scatter round thin annuli, against the radial profile's own change
    // across them.
    for (const double r : {10.0, 15.0, 25.0}) {
        double s0 = 0, s1 = 0, q0 = 0, q1 = 0;
        int n = 0;
        for (int j = 1; j <= N; ++j)
            for (int i = 1; i <= N; ++i) {
                const double d = std::hypot(i - ci, j - cj);
                if (std::fabs(d - r) > 0.5) continue;
                const double prof = 100.0 + 30000.0 * std::pow(1.0 + d * d / 9.0, -2.5);
                const double a = old.at(i, j) - prof, b = pic.at(i, j) - prof;
                s0 += a, q0 += a * a, s1 += b, q1 += b * b;
                ++n;
            }
        const double sd0 = std::sqrt(q0 / n - (s0 / n) * (s0 / n)), sd1 = std::sqrt(q1 / n - (s1 / n) * (s1 / n));
        EXPECT_GT(sd0, 18.0) << r;
        EXPECT_LT(sd1, 0.6 * sd0) << "r " << r << " before " << sd0 << " after " << sd1;
    }

    long long sum_old = 0, sum_new = 0;
    for (int j = 1; j <= N; ++j)
        for (int i = 1; i <= N; ++i) sum_old += old.at(i, j), sum_new += pic.at(i, j);
    std::string v;
    ASSERT_TRUE(report_value(lines, " sum before - sum after:", v)) << cap.output();
    EXPECT_EQ(v.size(), 8u);
    EXPECT_EQ(std::stoll(v), sum_old - sum_new);
    ASSERT_TRUE(report_value(lines, " Frac. diff of total flux: ", v)) << cap.output();
    EXPECT_EQ(v.size(), 9u);
    const double want = static_cast<double>(sum_old - sum_new) / static_cast<double>(sum_old);
    // Two significant digits: within half a unit of the second.
    const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(want))) - 1.0);
    EXPECT_NEAR(std::stod(v), want, 0.5 * unit + 1e-15) << v;
}

TEST_F(Smoothing, CentreNearAnEdgeTouchesNothingOutsideThePicture) {
    Picture pic(80, 80, 3);
    for (int f = 1; f <= 3; ++f) pic.fill(4242, f);
    xov::pic.nii(1) = 60;
    xov::pic.njj(1) = 60;
    Picture star(60, 60, 1);
    noisy_star(star, 10.0, 30.0, 9);
    for (int j = 1; j <= 60; ++j)
        for (int i = 1; i <= 60; ++i) pic.at(i, j) = star.at(i, j);
    Picture old = pic;
    ConsoleCapture cap("10 30\n3 0.5\n70 2\n0 0\n0.5\n");
    smopsf(1, pic.p());
    EXPECT_EQ(count(cap.output(), " sum before - sum after:"), 1) << cap.output();
    int changed = 0;
    for (int f = 1; f <= 3; ++f)
        for (int j = 1; j <= 80; ++j)
            for (int i = 1; i <= 80; ++i) {
                const bool inside = f == 1 && i <= 60 && j <= 60;
                const std::int32_t was = old.at(i, j, f);
                if (!inside) {
                    ASSERT_EQ(pic.at(i, j, f), was) << f << ":" << i << "," << j;
                }
                changed += inside && pic.at(i, j, f) != was ? 1 : 0;
            }
    EXPECT_GT(changed, 1000);
}

}  // namespace
