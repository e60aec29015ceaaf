// The sinc-shifted photometry in the process: the peak threshold of the
// sinc path, the FWHM of a reference star measured on the shifted copy,
// and the magnitudes of bright isolated stars against their true totals.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "common/frames.h"
#include "common/objcat.h"
#include "common/xovarm.h"
#include "objects/liststore.h"
#include "photometry/psph.h"
#include "support/photrun.h"
#include "support/testsupport.h"

namespace {

using namespace xov;

struct Psph : xovtest::PhotRunFixture {
    Psph() { objcat.nob(1) = 0; }
    int add(int i, int j) {
        int n = 0;
        addobj(i, j, n, 1);
        return n;
    }
    std::vector<std::string> run(const std::string& answers = "n\n") {
        xovtest::ConsoleCapture cap(answers);
        sapdri({1, 0, 0, 21}, "fld", "c", 1, st.p());
        return cap.lines();
    }
    // Whether a "..net sinc shift:" line names object n.
    static bool shifted(const std::vector<std::string>& lines, int n) {
        const std::string head = (n < 10 ? "    " : "   ") + std::to_string(n) + "..net sinc shift:";
        for (const std::string& l : lines)
            if (l.rfind(head, 0) == 0) return true;
        return false;
    }
};

// On a sky without noise a star centred on a pixel has a net peak of
// exactly its centre value: 2000 reaches the threshold 0.01 cplx (adusat -
// sky / 2) = 2000, 1999 does not.
TEST_F(Psph, APeakEqualToTheThresholdTakesTheSincPath) {
    st.fill(1000);
    xovarm.cplx = 100.0f;
    xovarm.adusat = 2500.0f;
    st.star(60, 300, 2000.0, 1.5);
    st.star(300, 60, 1999.0, 1.5);
    add(60, 300);
    add(300, 60);
    const auto lines = run();
    const CrowdTables& t = psphtables();
    ASSERT_EQ(t.nob, 2);
    // Objects are numbered in J order: (300, 60) first.
    EXPECT_FLOAT_EQ(t.pk[1], 2000.0f);
    EXPECT_FLOAT_EQ(t.pk[0], 1999.0f);
    EXPECT_EQ(t.rad[1], 1.0f);
    EXPECT_EQ(t.rad[0], 0.0f);
    EXPECT_TRUE(shifted(lines, 2));
    EXPECT_FALSE(shifted(lines, 1));
}

TEST(SincPeakLimit, FollowsTheSkyAndTheSaturationLevelTogether) {
    struct Case {
        float cplx, adusat, bsky, want;
    };
    const std::vector<Case> cases = {
        {1.0f, 29000.0f, 1000.0f, 285.0f},    // a sky of 1000: half of it below the sky, as before
        {1.0f, 58000.0f, 30000.0f, 285.0f},   // the same shifted by 29,000
        {1.0f, 26000.0f, -2000.0f, 285.0f},   // and by -3000
        {1.0f, 28000.0f, 0.0f, 285.0f},
        {100.0f, 2500.0f, 1000.0f, 2000.0f},
        {0.0f, 29000.0f, 1000.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cplx << " " << c.adusat << " " << c.bsky);
        EXPECT_NEAR(sinc_peak_limit(c.cplx, c.adusat, c.bsky), c.want, 1e-3f * c.want + 1e-4f);
    }
}

// Bright isolated stars on a 60 px grid with photon and read noise.
TEST_F(Psph, BrightIsolatedStarsAndTheFwhmOfASincPathReferenceStar) {
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> off(-0.5, 0.5);
    std::normal_distribution<double> noise(0.0, 1.0);
    const double s = 1.5;
    std::vector<double> im(400 * 400, 1000.0);
    struct Truth {
        double x, y, flux;
    };
    std::vector<Truth> truth;
    for (int gy = 0; gy < 6; ++gy)
        for (int gx = 0; gx < 6; ++gx) {
            const Truth tr{50.0 + 60.0 * gx + off(gen), 50.0 + 60.0 * gy + off(gen), 1.0e5 * (1 + (gx + gy) % 4)};
            truth.push_back(tr);
            const auto cdf = [&](double u) { return 0.5 * std::erfc(-u / (s * std::sqrt(2.0))); };
            for (int j = static_cast<int>(tr.y) - 14; j <= static_cast<int>(tr.y) + 14; ++j)
                for (int i = static_cast<int>(tr.x) - 14; i <= static_cast<int>(tr.x) + 14; ++i)
                    im[static_cast<std::size_t>(j - 1) * 400 + static_cast<std::size_t>(i - 1)] +=
                        tr.flux * (cdf(i + 0.5 - tr.x) - cdf(i - 0.5 - tr.x)) * (cdf(j + 0.5 - tr.y) - cdf(j - 0.5 - tr.y));
        }
    for (int j = 1; j <= 400; ++j)
        for (int i = 1; i <= 400; ++i) {
            const double v = im[static_cast<std::size_t>(j - 1) * 400 + static_cast<std::size_t>(i - 1)];
            st.at(i, j) = static_cast<std::int32_t>(std::lround(v + noise(gen) * std::sqrt(v + 25.0)));
        }
    for (const Truth& tr : truth) add(static_cast<int>(std::lround(tr.x)), static_cast<int>(std::lround(tr.y)));
    xovarm.adusat = 60000.0f;
    const auto lines = run("y\n");
    const CrowdTables& t = psphtables();
    ASSERT_EQ(t.nob, static_cast<int>(truth.size()));
    int n = 0;
    for (int k = 0; k < t.nob; ++k) {
        // The truth nearest the measured centre.
        const Truth* best = nullptr;
        double bd = 2.0;
        for (const Truth& tr : truth) {
            const double d = std::hypot(tr.x - t.reali[static_cast<std::size_t>(k)], tr.y - t.realj[static_cast<std::size_t>(k)]);
            if (d < bd) {
                bd = d;
                best = &tr;
            }
        }
        ASSERT_NE(best, nullptr) << k;
        EXPECT_EQ(t.rad[static_cast<std::size_t>(k)], 1.0f) << k;
        EXPECT_NEAR(t.exmag[static_cast<std::size_t>(k)], -2.5 * std::log10(best->flux), 0.02) << k;
        ++n;
    }
    EXPECT_EQ(n, 36);
    // "  Estimated FWHM from object    N:  f.fff pix" of a star on the sinc path.
    bool seen = false;
    for (const std::string& l : lines) {
        if (l.rfind("  Estimated FWHM from object", 0) != 0) continue;
        seen = true;
        const int obj = std::stoi(l.substr(28, 5));
        EXPECT_EQ(t.rad[static_cast<std::size_t>(obj - 1)], 1.0f);
        EXPECT_NEAR(std::stod(l.substr(34, 7)), 2.35482 * s, 0.1 * 2.35482 * s) << l;
    }
    EXPECT_TRUE(seen);
    ASSERT_TRUE(dir.exists("fld.phm"));
}

// A star listed twice, a pixel on either side of it: the re-centring
// moves both entries onto it, and the second is kept under its number,
// not measured (magnitudes 99, no S/N, no peak, no class), the first
// measured as when the star is listed once.
TEST_F(Psph, AStarListedTwiceIsMeasuredOnceUnderTheFirstNumber) {
    st.fill(1000);
    xovarm.adusat = 60000.0f;
    st.star(100, 100, 20000.0, 1.5);
    st.star(300, 200, 30000.0, 1.5);
    std::vector<std::vector<float>> mags;
    for (const bool twice : {false, true}) {
        SCOPED_TRACE(twice ? "twice" : "once");
        objcat.nob(1) = 0;
        add(100, 100);
        add(twice ? 299 : 300, 200);
        if (twice) add(301, 200);
        const auto lines = run("y\n\n\n");
        const CrowdTables& t = psphtables();
        ASSERT_EQ(t.nob, twice ? 3 : 2);
        mags.push_back(std::vector<float>(t.exmag.begin(), t.exmag.begin() + 2));
        if (!twice) continue;
        xovtest::expect_unmeasured(t, 2, 300.0f, 200.0f);
        EXPECT_EQ(t.rad[2], 0.0f);
        // Its classification line: no magnitude, no isolation aperture, no class.
        const auto at = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind(" #   3@", 0) == 0; });
        ASSERT_NE(at, lines.end()) << xovtest::joined(lines);
        EXPECT_NE(at->find("  mag: 99.00  apert.: 0  C2:  9.000   Cl: 0"), std::string::npos) << *at;
        EXPECT_EQ(xovtest::occurrences(lines, "   +++ 1 objects measured at the centre of another: kept under their numbers, no magnitudes +++"), 1)
            << xovtest::joined(lines);
    }
    EXPECT_EQ(mags[1], mags[0]);
}

}  // namespace
