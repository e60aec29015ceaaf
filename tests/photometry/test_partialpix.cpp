// Photometry of one object with partial pixels: apertures on a flat
// picture and on Gaussian stars against their exact areas and fluxes; the
// interpolated and the area weights on either side of the limit; the
// engine against the same measurement written out as its loops; masked
// rings; the centroid with a neighbour replaced from the profile; objects
// at the picture's edges reading nothing beyond it; divpix.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "photometry/partialpix.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/starfield.h"
#include "support/testsupport.h"
#include "support/xovhotplain.h"

namespace {

using namespace xov;

constexpr double kPi = 3.14159265358979;

struct Phot {
    std::vector<float> ri, sp, pixn;
};

Phot measure(const FrameView& f, float x, float y, float sky, const std::vector<int>& diam, const NeighbourMask& mask) {
    Phot r;
    r.ri.assign(diam.size(), 0.0f);
    r.pixn.assign(diam.size(), 0.0f);
    r.sp.assign(diam.size() + 1, 0.0f);
    xovhot(r.ri, r.sp, x, y, sky, mask, static_cast<int>(diam.size()), diam, f, r.pixn, 0);
    return r;
}

NeighbourMask clear_mask(int half = 40) {
    NeighbourMask m;
    m.reset(half);
    return m;
}

class PartialPix : public ::testing::Test {
protected:
    xovtest::SavedRecords saved;
    static constexpr int kN = 120;
    xovtest::Picture pict{kN, kN, 2};
    Pics p = pict.p();
    FrameView f{p.frame(1), kN, kN, kN, kN};
};

TEST_F(PartialPix, FlatPictureAreasAndCounts) {
    pict.fill(1250);
    std::vector<int> diam;
    for (int d = 3; d <= 29; d += 2) diam.push_back(d);
    std::mt19937 gen(4);
    std::uniform_real_distribution<float> c(50.0f, 70.0f);
    for (int t = 0; t < 20; ++t) {
        const float x = c(gen), y = c(gen);
        SCOPED_TRACE(::testing::Message() << x << "," << y);
        const Phot r = measure(f, x, y, 1000.0f, diam, clear_mask());
        for (std::size_t k = 0; k < diam.size(); ++k) {
            const double area = kPi * diam[k] * diam[k] / 4.0, tol = diam[k] >= 7 ? 0.005 : 0.025;
            EXPECT_NEAR(r.pixn[k] / area, 1.0, tol) << diam[k];
            EXPECT_NEAR(r.ri[k] / 250.0 / area, 1.0, tol) << diam[k];
        }
        // Ring means of a flat picture: the level everywhere.
        for (std::size_t k = 0; k <= diam.size(); ++k) EXPECT_NEAR(r.sp[k], 250.0f, 0.01f) << k;
    }
}

TEST_F(PartialPix, GaussianStarsEnclosedFlux) {
    std::mt19937 gen(8);
    std::uniform_real_distribution<double> c(55.0, 65.0);
    std::vector<int> diam;
    for (int d = 5; d <= 41; d += 2) diam.push_back(d);
    for (const double sigma : {1.0, 1.5, 2.5}) {
        const double x = c(gen), y = c(gen), flux = 1.0e6;
        xovtest::Field fd;
        fd.ni = kN;
        fd.nj = kN;
        fd.sky = 1000.0;
        fd.sigma = sigma;
        fd.half = 40;
        xovtest::draw_field(p, 1, fd, {{x, y, flux}});
        const Phot r = measure(f, static_cast<float>(x), static_cast<float>(y), 1000.0f, diam, clear_mask());
        for (std::size_t k = 0; k < diam.size(); ++k) {
            const double rad = diam[k] / 2.0;
            if (rad < 3 * sigma) continue;
            SCOPED_TRACE(::testing::Message() << "sigma " << sigma << " diameter " << diam[k]);
            EXPECT_NEAR(r.ri[k] / (flux * (1.0 - std::exp(-rad * rad / (2 * sigma * sigma)))), 1.0, 0.005);
        }
    }
}

TEST_F(PartialPix, TheEngineEqualsTheWrittenOutLoops) {
    // A gradient picture with a star: the interpolated weights matter.
    for (int j = 1; j <= kN; ++j)
        for (int i = 1; i <= kN; ++i) pict.at(i, j) = 1000 + 30 * i + 7 * j;
    pict.star(60.3, 59.6, 20000.0, 1.5);
    std::mt19937 gen(2);
    std::uniform_real_distribution<float> c(58.0f, 62.0f);
    const std::vector<std::vector<int>> series = {{3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29}, {2, 3, 4, 6, 8, 10, 12}, {10, 29}, {10, 27}};
    for (const auto& diam : series)
        for (int t = 0; t < 10; ++t) {
            const float x = c(gen), y = c(gen);
            const Phot r = measure(f, x, y, 1000.0f, diam, clear_mask());
            const xovtest::PlainPhot q = xovtest::plain_xovhot(x, y, 1000.0f, clear_mask(), diam, f);
            for (std::size_t k = 0; k < diam.size(); ++k) {
                EXPECT_NEAR(r.pixn[k], q.pixn[k], 1e-5 * q.pixn[k]) << diam[k];
                EXPECT_NEAR(r.ri[k], q.ri[k], 2e-5 * std::fabs(q.ri[k]) + 0.01) << diam[k];
            }
        }
    // With 29 the largest, diameter 10 takes the interpolated weights; with
    // 27 the area weights: on the gradient they differ.
    const Phot a = measure(f, 60.2f, 59.7f, 1000.0f, {10, 29}, clear_mask());
    const Phot b = measure(f, 60.2f, 59.7f, 1000.0f, {10, 27}, clear_mask());
    EXPECT_GT(std::fabs(a.ri[0] - b.ri[0]), 1e-4 * std::fabs(a.ri[0]));
}

TEST_F(PartialPix, TheSamePixelsOnAnySkyGiveTheSameSums) {
    // A star of peak 3000 with a fainter one 4 pixels off, noise of a sky
    // of 1000, the same pixels on skies of 1000, -2000, 0, 100 and 30,000:
    // every aperture the same sum (the small ones take interpolated
    // weights), and the centroid with the neighbour masked the same.  The
    // shares of the centre pixel were taken from the values as they stand:
    // on a sky of -2000 their sum lay near 0 and the small apertures were
    // 25 % off; on a sky of 30,000 the sky's share leaked in.
    std::mt19937 gen(11);
    std::normal_distribution<double> n(0.0, 32.0);
    std::vector<int> base(static_cast<std::size_t>(kN) * kN);
    pict.fill(1000);
    pict.star(60.3, 59.6, 3000.0, 1.5);
    pict.star(64.1, 60.2, 900.0, 1.5);
    for (int j = 1; j <= kN; ++j)
        for (int i = 1; i <= kN; ++i) base[static_cast<std::size_t>((j - 1) * kN + i - 1)] = pict.at(i, j) + static_cast<int>(std::lround(n(gen)));
    const std::vector<int> diam = {3, 4, 5, 6, 7, 9, 11, 15, 21};
    NeighbourMask mask = clear_mask(20);
    for (int dm = -2; dm <= 2; ++dm)
        for (int dl = 2; dl <= 6; ++dl) mask.add(dl, dm);
    Phot ref;
    float rx = 0.0f, ry = 0.0f;
    for (const int level : {1000, -2000, 0, 100, 30000}) {
        SCOPED_TRACE(level);
        for (int j = 1; j <= kN; ++j)
            for (int i = 1; i <= kN; ++i) pict.at(i, j) = base[static_cast<std::size_t>((j - 1) * kN + i - 1)] + level - 1000;
        const float sky = 1003.4f + static_cast<float>(level - 1000);
        const Phot r = measure(f, 60.3f, 59.6f, sky, diam, mask);
        float x = 0.0f, y = 0.0f;
        photcen(60, 60, x, y, sky, mask, 5.0f, f, 0.005f, 15, 0);
        if (level == 1000) {
            ref = r;
            rx = x;
            ry = y;
            continue;
        }
        for (std::size_t k = 0; k < diam.size(); ++k) EXPECT_NEAR(r.ri[k], ref.ri[k], 2e-5 * std::fabs(ref.ri[k]) + 0.05) << diam[k];
        EXPECT_NEAR(x, rx, 1e-3f);
        EXPECT_NEAR(y, ry, 1e-3f);
    }
}

TEST_F(PartialPix, MaskedRingsAreScaledOrLeftOut) {
    pict.fill(1250);
    const std::vector<int> diam = {5, 9, 13, 17, 21};
    const float x = 60.3f, y = 59.8f;
    const Phot open = measure(f, x, y, 1000.0f, diam, clear_mask());
    // Every pixel beyond the whole pixels of aperture 2 masked: ring 3 and
    // beyond gain no usable area.
    NeighbourMask all = clear_mask();
    NeighbourMask half = clear_mask();
    const float lim = (4.5f - 0.7071068f) * (4.5f - 0.7071068f);
    for (int dm = -40; dm <= 40; ++dm)
        for (int dl = -40; dl <= 40; ++dl) {
            const float dx = static_cast<float>(60 + dl) - x, dy = static_cast<float>(60 + dm) - y;
            if (dx * dx + dy * dy > lim) {
                all.add(dl, dm);
                if (dl > 0) half.add(dl, dm);
            }
        }
    const Phot m = measure(f, x, y, 1000.0f, diam, all);
    for (std::size_t k = 2; k < diam.size(); ++k) {
        EXPECT_EQ(m.sp[k + 1], 0.0f);
        EXPECT_EQ(m.ri[k], m.ri[1]);
        EXPECT_EQ(m.pixn[k], open.pixn[k]);
    }
    // Half masked: the usable half stands in for the whole ring.
    const Phot h = measure(f, x, y, 1000.0f, diam, half);
    for (std::size_t k = 0; k < diam.size(); ++k) EXPECT_NEAR(h.ri[k], open.ri[k], 1e-3 * open.ri[k]) << k;
}

TEST_F(PartialPix, EdgeObjectsReadNothingBeyondThePicture) {
    // The picture is 100 x 100 inside frames of 120 x 120: what lies beyond
    // it must not matter.
    std::vector<int> diam;
    for (int d = 3; d <= 9; ++d) diam.push_back(d);
    const std::vector<std::pair<float, float>> at = {{1.2f, 1.3f}, {100.4f, 99.6f}, {1.0f, 60.0f}, {50.0f, 100.0f}, {99.7f, 2.2f}};
    std::vector<std::vector<float>> res[2];
    for (const int sentinel : {0, 2000000000}) {
        pict.fill(sentinel);
        for (int j = 1; j <= 100; ++j)
            for (int i = 1; i <= 100; ++i) pict.at(i, j) = 1000 + (i * 7 + j * 3) % 50;
        FrameView g{p.frame(1), kN, kN, 100, 100};
        NeighbourMask mask = clear_mask(12);
        for (const auto& [x, y] : at) {
            const Phot r = measure(g, x, y, 1000.0f, diam, mask);
            float cx = 0.0f, cy = 0.0f;
            photcen(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), cx, cy, 1000.0f, mask, 5.0f, g, 0.005f, 15, 0);
            std::vector<float> v = r.ri;
            v.insert(v.end(), r.sp.begin(), r.sp.end());
            v.insert(v.end(), r.pixn.begin(), r.pixn.end());
            v.push_back(cx);
            v.push_back(cy);
            res[sentinel == 0 ? 0 : 1].push_back(v);
            for (const float z : v) EXPECT_TRUE(std::isfinite(z));
        }
    }
    EXPECT_EQ(res[0], res[1]);
}

// Given the sky's noise, the centroid takes a cosmic-ray hit in its circle
// out (from the star's profile) and leaves a window without one as read:
// a noisy star (peak 1000 on a sky of 1000, noise 32) centred with a
// circle of 9 pixels, without and with a hit of 1000 four pixels from it.
TEST_F(PartialPix, CentroidGivenTheNoiseTakesAHitOutAndLeavesAQuietWindowAsRead) {
    std::mt19937 gen(5);
    std::normal_distribution<double> n(0.0, 32.0);
    pict.fill(1000);
    pict.star(60.3, 59.6, 1000.0, 1.5);
    for (int j = 1; j <= kN; ++j)
        for (int i = 1; i <= kN; ++i) pict.at(i, j) += static_cast<int>(std::lround(n(gen)));
    const NeighbourMask mask = clear_mask(20);
    const auto centre = [&](float zsig) {
        std::pair<float, float> c;
        photcen(60, 60, c.first, c.second, 1000.0f, mask, 9.0f, f, 0.005f, 15, 0, zsig);
        return c;
    };
    const std::pair<float, float> plain = centre(0.0f), quiet = centre(32.0f);
    EXPECT_EQ(quiet, plain);
    EXPECT_NEAR(quiet.first, 60.3f, 0.15f);
    EXPECT_NEAR(quiet.second, 59.6f, 0.15f);
    pict.at(64, 60) += 1000;
    const std::pair<float, float> hit = centre(32.0f), pulled = centre(0.0f);
    EXPECT_NEAR(hit.first, quiet.first, 0.05f);
    EXPECT_NEAR(hit.second, quiet.second, 0.05f);
    EXPECT_GT(pulled.first - quiet.first, 0.2f);  // without the noise the hit pulls the centre
}

TEST_F(PartialPix, CentroidWithANeighbourReplacedFromTheProfile) {
    pict.fill(1000);
    pict.star(60.3, 59.8, 8000.0, 1.5);
    pict.star(63.9, 59.8, 16000.0, 1.5);  // 3.6 pixels away, twice as bright
    // The neighbour's pixels inside the centroid circle, marked 1.
    NeighbourMask mask = clear_mask(20);
    for (int dm = -2; dm <= 2; ++dm)
        for (int dl = 2; dl <= 6; ++dl) mask.add(dl, dm);
    float x = 0.0f, y = 0.0f, px = 0.0f, py = 0.0f;
    photcen(60, 60, x, y, 1000.0f, mask, 5.0f, f, 0.005f, 15, 0);
    photcen(60, 60, px, py, 1000.0f, clear_mask(20), 5.0f, f, 0.005f, 15, 0);
    EXPECT_NEAR(x, 60.3f, 0.05f);
    EXPECT_NEAR(y, 59.8f, 0.05f);
    EXPECT_GT(std::fabs(px - 60.3f), 0.1f);  // the plain centroid is pulled towards the neighbour

    // itcen 0: one update, not converged; kept only within half a pixel.
    std::array<std::int32_t, kCentroidWindow * kCentroidWindow> win{};
    for (int b = 1; b <= 21; ++b)
        for (int a = 1; a <= 21; ++a) win[static_cast<std::size_t>((b - 1) * 21 + a - 1)] = pict.at(60 + a - 11, 60 + b - 11);
    int iconv = 7;
    float wx = 0.0f, wy = 0.0f;
    pcentr1(win, 5.0f, 1000.0f, 0, 0.005f, wx, wy, iconv, 0);
    EXPECT_EQ(iconv, 0);
    EXPECT_NE(wx, 11.0f);
}

TEST(DivPix, SharesOfAPixel) {
    std::array<float, 100> a{};
    divpix(7, {0, 0, 0, 0, 0, 0, 0, 0, 0}, a);
    for (int k = 0; k < 100; ++k) EXPECT_EQ(a[static_cast<std::size_t>(k)], 0.0f);
    // A flat block: equal shares summing to 1.
    divpix(7, {5, 5, 5, 5, 5, 5, 5, 5, 5}, a);
    for (int b = 0; b < 7; ++b)
        for (int q = 0; q < 7; ++q) EXPECT_NEAR(a[static_cast<std::size_t>(b * 10 + q)], 1.0f / 49.0f, 1e-7f);
    // Brighter to the right: the right sub-pixels carry more.
    divpix(2, {10, 10, 30, 10, 10, 30, 10, 10, 30}, a);
    EXPECT_NEAR(a[0] + a[1] + a[10] + a[11], 1.0f, 1e-6f);
    EXPECT_GT(a[1], a[0]);
    EXPECT_NEAR(a[0], (10.0f * 0.75f + 10.0f * 0.25f) / (2 * 10.0f + 2 * (10.0f * 0.75f + 30.0f * 0.25f)), 1e-6f);
}

}  // namespace
