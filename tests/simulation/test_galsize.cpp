// K-corrections, redshift draws, metric and angular sizes of galaxies.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "numeric/cosmology.h"
#include "simulation/galsize.h"
#include "simtest.h"
#include "support/testsupport.h"

namespace {

using namespace xov;

// Spot values of the tables; the magnitudes at 1, 2 and 19 fit 15 + 0.25 (i - 1), and disz gives
// 0.02 at index 0 but i / 10 at 1 and 16.
TEST(Tables, SpotChecksOfTheKCorrectionsAndTheRedshiftDistribution) {
    struct Rk {
        int i, it;
        float v;
    };
    for (const Rk& c : std::vector<Rk>{{1, 1, 0.0f}, {6, 2, 0.078f}, {7, 2, 0.096f}, {12, 4, -0.121f}, {15, 3, 0.477f},
                                       {19, 1, 2.151f}, {19, 4, 0.639f}, {10, 1, 0.178f}})
        EXPECT_EQ(rk(c.i, c.it), c.v) << c.i << " " << c.it;
    EXPECT_EQ(rs(1), 0.0f);
    EXPECT_EQ(rs(11), 0.2f);
    EXPECT_EQ(rs(12), 0.3f);
    EXPECT_EQ(rs(19), 1.0f);
    struct Zm {
        int i, bin;
        float v;
    };
    for (const Zm& c : std::vector<Zm>{{1, 1, 0.999f}, {2, 3, 0.9995f}, {11, 3, 1.0f}, {4, 6, 0.9996f}, {8, 12, 0.9985f},
                                       {5, 7, 0.9997f}, {14, 16, 1.001f}, {16, 18, 1.001f}, {16, 20, 1.0f}, {15, 20, 0.985f},
                                       {1, 20, 0.001f}, {9, 19, 0.73f}, {0, 5, 0.0f}})
        EXPECT_EQ(zmdist(c.i, c.bin), c.v) << c.i << " " << c.bin;
    EXPECT_EQ(dism(1), 15.0f);
    EXPECT_EQ(dism(2), 15.25f);
    EXPECT_EQ(dism(19), 23.75f);
    EXPECT_EQ(disz(0), 0.02f);
    EXPECT_EQ(disz(1), 0.1f);
    EXPECT_EQ(disz(16), 1.6f);
}

TEST(Rkcor, InterpolatedContinuedAndRelative) {
    xovtest::ConsoleCapture cap("");
    // Between table redshifts the value is interpolated; 0.11 with type 2 gives 0.087.
    EXPECT_NEAR(rkcor(0.11f, 2, kTypeWeights, 0.0f), 0.087f, 1e-6f);
    // Beyond the table the value is continued; z 2 is checked for types 1 and 4.
    EXPECT_NEAR(rkcor(2.0f, 1, kTypeWeights, 0.0f), 1.06f * 1.8f + 1.091f, 1e-6f);
    EXPECT_NEAR(rkcor(2.0f, 4, kTypeWeights, 0.0f), 1.25f * 2.0f - 0.611f, 1e-6f);
    EXPECT_NEAR(rkcor(1.0f, 3, kTypeWeights, 0.0f), 2.55f - 1.064f, 1e-6f);
    // A redshift at or below 0 gives no correction.
    EXPECT_EQ(rkcor(0.0f, 1, kTypeWeights, 0.0f), 0.0f);
    EXPECT_EQ(rkcor(-0.3f, 2, kTypeWeights, 0.0f), 0.0f);
    // Type 0: the mean of types 2 and 3.
    EXPECT_NEAR(rkcor(0.5f, 0, kTypeWeights, 0.0f), 0.5f * (0.66f + 0.292f), 1e-6f);
    EXPECT_EQ(cap.output(), "");  // zrefk 0: nothing printed

    // With zrefk 0.1 the result is relative, K(0.5) - K(0.1) = 0.801 - 0.089 = 0.712, and a single
    // line prints those three numbers in that order.
    const float k = rkcor(0.5f, 1, kTypeWeights, 0.1f);
    EXPECT_NEAR(k, 0.801f - 0.089f, 1e-6f);
    const auto lines = cap.lines();
    ASSERT_EQ(lines.size(), 1u);
    const auto v = simtest::numbers_after(lines[0], " K-correction ");
    ASSERT_EQ(v.size(), 3u) << lines[0];
    EXPECT_NEAR(v[0], 0.712, 1e-6);
    EXPECT_NEAR(v[1], 0.801, 1e-6);
    EXPECT_NEAR(v[2], 0.089, 1e-6);
}

TEST(Diammet, BulgesAndDisks) {
    // A bulge fraction of 1 gives 42 at magnitude -30 and 1.2 at 0.
    EXPECT_FLOAT_EQ(diammet(1.0f, -30.0f), 42.0f);
    EXPECT_FLOAT_EQ(diammet(1.0f, 0.0f), 1.2f);
    EXPECT_FLOAT_EQ(diammet(0.0f, -21.0f), std::pow(10.0f, -3.35f - 0.2f * (-21.0f + 0.7f)));
    // A lower bulge fraction shifts the magnitude in the exponent by -2.5 log10(b), which is +0.75
    // for b 0.5.
    EXPECT_FLOAT_EQ(diammet(0.5f, -21.0f), std::pow(10.0f, -3.35f - 0.2f * (-21.0f + 0.7f - 2.5f * std::log10(0.5f))));
    // At -40 the disk formula would give 10^(-3.35 + 7.86), about 3.2e4, yet 14 comes back.
    EXPECT_FLOAT_EQ(diammet(0.0f, -40.0f), 14.0f);
}

TEST(Distances, MagnitudesAndAngles) {
    const float z = 0.4f, hn = 50.0f;
    // abmag undoes apmag to within 1e-4 mag.
    EXPECT_NEAR(abmag(apmag(-21.0f, z, hn, 0.02f), z, hn, 0.02f), -21.0f, 1e-4f);
    const float c = costerm(0.02f, z);
    // The distance modulus is built from (1 + z) 299790 / hn and costerm; angdm turns a size into
    // arcseconds with 206266 and the same terms, and angfac is angdm per unit size.
    EXPECT_FLOAT_EQ(apmag(-21.0f, z, hn, 0.02f), -21.0f + 25.0f + 5.0f * std::log10(1.4f * c * 299790.0f / hn));
    EXPECT_FLOAT_EQ(angdm(10.0f, z, hn, 0.02f), 10.0f * hn * 206266.0f * 1.4f / (c * 2.9979e8f));
    EXPECT_NEAR(angfac(z, hn, 0.02f) * 10.0f, angdm(10.0f, z, hn, 0.02f), 1e-5f);
    // At redshift 0 the distance is 0: no finite angle; the factor is 0.
    EXPECT_EQ(angdm(10.0f, 0.0f, hn, 0.02f), 0.0f);
    EXPECT_EQ(angfac(0.0f, hn, 0.02f), 0.0f);
}

TEST(RedshiftDraw, BinsAndTheRedshiftOfADeviate) {
    const std::vector<std::pair<float, int>> bins = {{14.8f, 1}, {15.0f, 1}, {15.01f, 2}, {21.0f, 14}, {23.75f, 19}, {23.76f, 20}, {25.0f, 20}};
    // Magnitudes up to 15 fall in bin 1, and any above 23.75 in bin 20.
    for (const auto& [m, bin] : bins) EXPECT_EQ(magbin(m), bin) << m;
    // Bin 1: every deviate up to 0.999 falls between 0.02 and 0.1, below
    // 0.05 for deviates above 0.624 (three eighths of them).
    for (float u : {0.0001f, 0.3f, 0.6f, 0.7f, 0.999f}) {
        const float z = zofu(u, 1);
        EXPECT_GE(z, 0.02f) << u;
        EXPECT_LE(z, 0.1f) << u;
        EXPECT_EQ(z < 0.05f, u > 0.6244f) << u;
    }
    // Bin 20, u 0.6: 0.59 (edge 8) < u <= 0.7 (edge 9).
    EXPECT_NEAR(zofu(0.6f, 20), 0.8f + 0.1f * (0.7f - 0.6f) / (0.7f - 0.59f), 1e-6f);
    // Beyond edge 15 the last bin.
    EXPECT_NEAR(zofu(0.99f, 20), 1.5f + 0.1f * (1.0f - 0.99f) / (1.0f - 0.985f), 1e-6f);
}

TEST(Galdiam, RedshiftsSizesAndBulgeCorrections) {
    simtest::SeedSecond aid(13);
    xovtest::ConsoleCapture cap("");
    const int n = 400;
    std::vector<float> sm(n), z(n), bbd(n), arc(n);
    for (int k = 0; k < n; ++k) {
        // Magnitudes run from 14.5 to 25.4725 in steps of 0.0275; bulge fractions cycle through 1,
        // 0.95, 0.5 and 0, so 100 galaxies carry 0.5.
        sm[k] = 14.5f + 11.0f * k / n;
        bbd[k] = k % 4 == 0 ? 1.0f : (k % 4 == 1 ? 0.95f : (k % 4 == 2 ? 0.5f : 0.0f));
    }
    const std::vector<float> bbd0 = bbd;
    int corrected = 0;
    const float ck = 0.5f, hn = 50.0f;
    galdiam(n, sm, hn, z, bbd, arc, ck);
    const auto lines = cap.lines();
    ASSERT_EQ(lines.size(), 2u * n);  // two lines per galaxy, no clock line
    for (int k = 0; k < n; ++k) {
        ASSERT_GE(z[k], 0.05f) << k;
        ASSERT_LE(z[k], 1.6f) << k;
        // 0.95, 1 and 0 are not corrected; 0.5 is, towards the disk.
        if (bbd0[k] != 0.5f) {
            EXPECT_EQ(bbd[k], bbd0[k]);
        }
        // The type is the truncated original fraction, 1 for a fraction of 1 and 0 otherwise, and
        // the K term uses it before any correction.
        const int it = static_cast<int>(bbd0[k]);
        const float kc = rkcor(z[k], it, kTypeWeights, 0.0f);
        float b = bbd0[k];
        if (b == 0.5f) {
            // r = 10^(-0.4 ck (K0 - K1)); with b 0.5 the new fraction is 1 / (r + 1), unchanged
            // only where the two K-corrections agree.
            const float r = std::pow(10.0f, -(rkcor(z[k], 0, kTypeWeights, 0.0f) - rkcor(z[k], 1, kTypeWeights, 0.0f)) * 0.4f * ck);
            b = 1.0f / ((1.0f / b - 1.0f) * r + 1.0f);
            EXPECT_FLOAT_EQ(bbd[k], b);
            corrected += bbd[k] != 0.5f;
        }
        // The size uses the corrected fraction and the absolute magnitude less ck times the
        // K-correction.
        const float abm = abmag(sm[k], z[k], hn, 0.02f) - kc * ck;
        const float d = diammet(b, abm);
        EXPECT_FLOAT_EQ(arc[k], angdm(d, z[k], hn, 0.02f)) << k;
        // An empty prefix reads every number on the galaxy's first line: the applied K term, then
        // the original fraction.
        const auto kline = simtest::numbers_after(lines[2 * k], "");
        ASSERT_EQ(kline.size(), 2u) << lines[2 * k];
        EXPECT_NEAR(kline[0], kc * ck, 1e-5);
        EXPECT_NEAR(kline[1], bbd0[k], 1e-6);
        const std::string& zl = lines[1 + 2 * k];
        ASSERT_EQ(zl.rfind("   Z ", 0), 0u) << zl;
        EXPECT_NE(zl.find(" ABM "), std::string::npos) << zl;
        EXPECT_NE(zl.find(" \" "), std::string::npos) << zl;
    }
    // More than 90 of the 100 galaxies at 0.5 must actually change.
    EXPECT_GT(corrected, 90);
    // Bright galaxies lie near, faint ones far.
    EXPECT_LT(z[0], 0.11f);
    double zf = 0;
    for (int k = n - 40; k < n; ++k) zf += z[k];
    // The 40 faintest, about magnitude 24.4 to 25.5, must average beyond redshift 0.4.
    EXPECT_GT(zf / 40, 0.4);
}

TEST(Galdiamfz, OneRedshiftWithoutKCorrections) {
    xovtest::ConsoleCapture cap("");
    const std::vector<float> sm = {18.0f, 22.0f}, bbd = {1.0f, 0.3f};
    std::vector<float> z(2), arc(2);
    galdiamfz(2, sm, 50.0f, 0.5f, z, bbd, arc);
    // Distance modulus at the fixed redshift 0.5; no K term enters, so the size comes straight
    // from sm - dm.
    const float dm = 5.0f * std::log10(1.5f * costerm(0.02f, 0.5f) * 299790.0f / 50.0f) + 25.0f;
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(z[k], 0.5f);
        EXPECT_NEAR(arc[k], diammet(bbd[k], sm[k] - dm) * angfac(0.5f, 50.0f, 0.02f), 1e-5f);
    }
    const auto lines = cap.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("   Z 0.5  ABM ", 0), 0u) << lines[0];
}

}  // namespace
