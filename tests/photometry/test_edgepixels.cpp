// The edge pixels of the growth curves (xovhot) and of the centroids
// (pcentr1): a pixel whose sub-points are all inside its circle, or all
// outside, is taken whole or left out without counting them.  The results
// equal those of the engines that count every edge pixel, bit for bit: on
// noisy skies with stars, blank pixels, masks, centres on and beyond the
// picture's edges, on pixel centres and between them, for sorted and
// unsorted aperture series, and on circles through the sub-points.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "common/blankpix.h"
#include "objects/centroid.h"
#include "photometry/neighmask.h"
#include "photometry/partialpix.h"
#include "support/centroidplain.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/xovhotlanes.h"

namespace {

using namespace xov;

struct Phot {
    std::vector<float> ri, sp, pixn;
    int nblank = -1;
};

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

Phot measured(bool reference, const FrameView& f, float x, float y, float sky, const std::vector<int>& diam, const NeighbourMask& mask) {
    Phot r;
    r.ri.assign(diam.size(), -1.0f);
    r.pixn.assign(diam.size(), -1.0f);
    r.sp.assign(diam.size() + 1, -1.0f);
    if (reference)
        xovtest::lanes_xovhot(r.ri, r.sp, x, y, sky, mask, static_cast<int>(diam.size()), diam, f, r.pixn, 0, &r.nblank);
    else
        xovhot(r.ri, r.sp, x, y, sky, mask, static_cast<int>(diam.size()), diam, f, r.pixn, 0, &r.nblank);
    return r;
}

// A noisy sky of 1000 with stars, two of them close, blank pixels and a
// short blank column.
xovtest::Picture starry_sky(int n) {
    xovtest::Picture pict(n, n, 1);
    pict.noise(1000.0, 30.0, -17);
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> at(3.0, n - 3.0), peak(200.0, 40000.0);
    for (int k = 0; k < 25; ++k) pict.star(at(gen), at(gen), peak(gen), 1.6);
    pict.star(40.3, 41.2, 30000.0, 1.4);
    pict.star(43.1, 40.6, 12000.0, 1.4);
    std::uniform_int_distribution<int> pix(1, n);
    for (int k = 0; k < 60; ++k) pict.at(pix(gen), pix(gen)) = kBlankPixel;
    for (int j = 50; j <= 56; ++j) pict.at(44, j) = kBlankPixel;
    return pict;
}

// The whole n x n frame of pict, and its picture cut short of the stored
// rows and columns (pixels beyond it are off the picture).
std::vector<FrameView> whole_and_cut(xovtest::Picture& pict, int n) {
    return {{pict.frame(), n, n, n, n}, {pict.frame(), n, n, n - 7, n - 4}};
}

TEST(EdgePixels, GrowthCurvesEqualTheCountOfEveryEdgePixel) {
    xovtest::SavedRecords saved;
    constexpr int kN = 90;
    xovtest::Picture pict = starry_sky(kN);
    const std::vector<FrameView> views = whole_and_cut(pict, kN);
    std::vector<int> odd;
    for (int d = 3; d <= 61; d += 2) odd.push_back(d);
    std::vector<int> steps;
    for (int d = 2; d <= 31; ++d) steps.push_back(d);
    const std::vector<std::vector<int>> series = {{3, 5, 7, 9, 11, 13, 15, 17, 19, 21}, odd, steps, {1, 45}, {7, 3, 11}, {4, 4, 9}, {2}};
    const std::vector<float> skies = {1000.0f, 987.25f, 0.0f, -40.0f, 30000.5f};
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> anywhere(-2.0f, static_cast<float>(kN) + 3.0f), inner(20.0f, static_cast<float>(kN) - 20.0f);
    std::uniform_int_distribution<int> offs(-12, 12);
    std::vector<std::pair<float, float>> centres;
    for (int t = 0; t < 40; ++t) centres.push_back({inner(gen), inner(gen)});
    for (int t = 0; t < 12; ++t) centres.push_back({anywhere(gen), anywhere(gen)});
    // On pixel centres, halfway, and at sevenths and fourteenths of a
    // pixel, where sub-points fall on the circles of whole and half radii.
    for (const float fx : {0.0f, 0.5f, 1.0f / 7.0f, 3.0f / 14.0f, 5.0f / 14.0f})
        for (const float fy : {0.0f, 0.5f, 2.0f / 7.0f, 1.0f / 14.0f}) centres.push_back({45.0f + fx, 46.0f + fy});
    centres.push_back({1.0f, 1.0f});
    centres.push_back({static_cast<float>(kN) - 0.5f, 2.5f});
    int cases = 0, blanks = 0;
    for (std::size_t v = 0; v < views.size(); ++v)
        for (const auto& diam : series)
            for (std::size_t c = 0; c < centres.size(); ++c) {
                const auto [x, y] = centres[c];
                const float sky = skies[(c + v) % skies.size()];
                NeighbourMask mask;
                mask.reset(40);
                if (c % 3 == 1) {
                    // Neighbours' discs and scattered pixels masked.
                    for (int dm = -3; dm <= 3; ++dm) mask.add_run(5, 9, dm);
                    for (int k = 0; k < 30; ++k) mask.add(offs(gen), offs(gen));
                }
                const Phot a = measured(false, views[v], x, y, sky, diam, mask);
                const Phot b = measured(true, views[v], x, y, sky, diam, mask);
                const std::string where = std::to_string(v) + " at " + std::to_string(x) + ", " + std::to_string(y) + " apertures " +
                                          std::to_string(diam.size()) + " sky " + std::to_string(sky);
                EXPECT_TRUE(same_bits(a.ri, b.ri)) << where;
                EXPECT_TRUE(same_bits(a.sp, b.sp)) << where;
                EXPECT_TRUE(same_bits(a.pixn, b.pixn)) << where;
                EXPECT_EQ(a.nblank, b.nblank) << where;
                ++cases;
                blanks += b.nblank > 0 ? 1 : 0;
            }
    EXPECT_GT(blanks, 20);  // the blank pixels were reached
    EXPECT_EQ(cases, static_cast<int>(views.size() * series.size() * centres.size()));
}

// The sub-points of a centroid's edge pixel from its axes equal the
// point-by-point count, on circles through the greatest and the least
// sums of squared offsets and one step of rounding either side.
TEST(EdgePixels, CentroidAxesDecideWholeAndEmptyPixelsAsTheCount) {
    std::mt19937 gen(23);
    std::uniform_real_distribution<float> off(-5.0f, 5.0f);
    int whole = 0, empty = 0, partial = 0;
    const auto check = [&](float dx, float dy, float r2) {
        int n = -1, sp = -1, sq = -1, pn = -2, psp = -2, psq = -2;
        centroid_subpoints(centroid_axis(dx), centroid_axis(dy), r2, n, sp, sq);
        xovtest::plain_centroid_subpoints(dx, dy, r2, pn, psp, psq);
        EXPECT_EQ(n, pn) << dx << " " << dy << " " << r2;
        EXPECT_EQ(sp, psp) << dx << " " << dy << " " << r2;
        EXPECT_EQ(sq, psq) << dx << " " << dy << " " << r2;
        whole += pn == 25 ? 1 : 0;
        empty += pn == 0 ? 1 : 0;
        partial += pn > 0 && pn < 25 ? 1 : 0;
    };
    for (int t = 0; t < 4000; ++t) {
        // Pixel centres, fifths and random offsets.
        const float dx = t % 4 == 0 ? static_cast<float>(t % 9 - 4) : t % 4 == 1 ? static_cast<float>(t % 41 - 20) / 5.0f : off(gen);
        const float dy = off(gen);
        const CentroidAxis ax = centroid_axis(dx), ay = centroid_axis(dy);
        for (const float edge : {ax.hi + ay.hi, ax.lo + ay.lo})
            for (const float r2 : {std::nextafter(edge, 0.0f), edge, std::nextafter(edge, 1.0e30f)}) check(dx, dy, r2);
        for (const float r : {0.5f, 1.5f, 2.5f, 3.0f, 4.5f}) check(dx, dy, r * r);
    }
    EXPECT_GT(whole, 1000);
    EXPECT_GT(empty, 1000);
    EXPECT_GT(partial, 1000);
}

// The centroid of a window equals that of the point-by-point count.
TEST(EdgePixels, CentroidsEqualTheCountOfEveryEdgePixel) {
    xovtest::SavedRecords saved;
    std::mt19937 gen(31);
    std::uniform_real_distribution<double> frac(-1.5, 1.5), peak(100.0, 50000.0);
    std::normal_distribution<double> noise(0.0, 25.0);
    int moved = 0;
    for (int t = 0; t < 300; ++t) {
        const double x0 = 11.0 + frac(gen), y0 = 11.0 + frac(gen), pk = peak(gen), sg = 1.0 + 0.02 * (t % 50);
        std::array<std::int32_t, kCentroidWindow * kCentroidWindow> win{};
        for (int m = 1; m <= kCentroidWindow; ++m)
            for (int l = 1; l <= kCentroidWindow; ++l) {
                const double r2 = (l - x0) * (l - x0) + (m - y0) * (m - y0);
                win[static_cast<std::size_t>((m - 1) * kCentroidWindow + l - 1)] =
                    static_cast<std::int32_t>(std::lround(1000.0 + pk * std::exp(-0.5 * r2 / (sg * sg)) + noise(gen)));
            }
        // A neighbour in some windows.
        if (t % 4 == 0) win[static_cast<std::size_t>(13 * kCentroidWindow + 15)] += 20000;
        const float robj = static_cast<float>(1 + t % 9) + (t % 7 == 0 ? 0.5f : 0.0f);
        const float sky = t % 5 == 0 ? 990.5f : 1000.0f;
        const float step = t % 2 == 0 ? 0.005f : 0.0001f;
        float ax = 0.0f, ay = 0.0f, bx = 0.0f, by = 0.0f;
        int ac = -1, bc = -2;
        pcentr1(win, robj, sky, 15, step, ax, ay, ac, 0);
        xovtest::plain_pcentr1(win, robj, sky, 15, step, bx, by, bc, 0);
        EXPECT_EQ(std::memcmp(&ax, &bx, sizeof ax), 0) << t << " " << ax << " " << bx;
        EXPECT_EQ(std::memcmp(&ay, &by, sizeof ay), 0) << t << " " << ay << " " << by;
        EXPECT_EQ(ac, bc) << t;
        moved += ax != 11.0f || ay != 11.0f ? 1 : 0;
    }
    EXPECT_GT(moved, 250);
}

// The centre of an object from its window equals that of the window read
// pixel by pixel and counted point by point: objects on stars and between
// them, near and on every edge of the picture, with blank pixels and with
// neighbours masked inside the centroid circle (replaced from the profile).
TEST(EdgePixels, CentresEqualTheWindowReadPixelByPixel) {
    xovtest::SavedRecords saved;
    constexpr int kN = 90;
    xovtest::Picture pict = starry_sky(kN);
    const std::vector<FrameView> views = whole_and_cut(pict, kN);
    std::mt19937 gen(41);
    std::uniform_int_distribution<int> anywhere(1, kN), offs(-4, 4);
    std::vector<std::pair<int, int>> at = {{40, 41}, {43, 41}, {44, 53}, {1, 1}, {kN, kN}, {1, kN}, {kN, 1}, {5, 45}, {kN - 6, 30}, {30, kN - 3}};
    for (int t = 0; t < 60; ++t) at.push_back({anywhere(gen), anywhere(gen)});
    // On the stars' light, off their peaks.
    for (int j = 1; j <= kN && at.size() < 200; ++j)
        for (int i = 1 + j % 2; i <= kN; i += 2)
            if (pict.at(i, j) > 3000 && !is_blank(pict.at(i, j))) at.push_back({i, j});
    int neighbours = 0, moved = 0;
    for (std::size_t v = 0; v < views.size(); ++v)
        for (std::size_t c = 0; c < at.size(); ++c) {
            const auto [ii, jj] = at[c];
            NeighbourMask mask;
            mask.reset(40);
            if (c % 2 == 0) {
                // A neighbour's disc near the centre.
                const int ol = offs(gen), om = offs(gen);
                for (int dm = -2; dm <= 2; ++dm) mask.add_run(ol + 2, ol + 5, om + dm);
                ++neighbours;
            }
            const float cdiam = static_cast<float>(3 + c % 7);
            const float sky = c % 3 == 0 ? 1000.0f : 1003.6f;
            float ax = 0.0f, ay = 0.0f, bx = -1.0f, by = -1.0f;
            photcen(ii, jj, ax, ay, sky, mask, cdiam, views[v], 0.005f, 15, 0);
            xovtest::plain_photcen(ii, jj, bx, by, sky, mask, cdiam, views[v], 0.005f, 15, 0);
            EXPECT_EQ(std::memcmp(&ax, &bx, sizeof ax), 0) << v << " " << ii << " " << jj << ": " << ax << " " << bx;
            EXPECT_EQ(std::memcmp(&ay, &by, sizeof ay), 0) << v << " " << ii << " " << jj << ": " << ay << " " << by;
            moved += ax != static_cast<float>(ii) || ay != static_cast<float>(jj) ? 1 : 0;
        }
    EXPECT_GT(neighbours, 150);
    EXPECT_GT(moved, 40);  // centres that stood
}

}  // namespace
