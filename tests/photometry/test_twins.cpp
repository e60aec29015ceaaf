// The rule for an object listed twice (find_twins): an entry on the pixel
// of another, or on a pixel whose light has its centre where another's
// has, is the later or the farther entry's twin and takes that light's
// centre; two stars whose light dips between them stay two; an entry left
// out of the judgement names no twin.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/blankpix.h"
#include "interp/parmtable.h"
#include "photometry/twins.h"
#include "support/testsupport.h"

namespace {

using xov::FrameView;

constexpr int kSide = 100;

struct Drawn {
    double x, y, flux, sigma;
};

// A picture of kSide x kSide on a sky of 100 without noise, each star the
// integral of its Gaussian over every pixel.
std::vector<std::int32_t> picture(const std::vector<Drawn>& stars) {
    std::vector<double> v(static_cast<std::size_t>(kSide) * kSide, 100.0);
    for (const Drawn& s : stars) {
        const auto share = [&](double a, double b) { return 0.5 * (std::erf(b / (s.sigma * std::sqrt(2.0))) - std::erf(a / (s.sigma * std::sqrt(2.0)))); };
        for (int j = 1; j <= kSide; ++j)
            for (int i = 1; i <= kSide; ++i)
                v[static_cast<std::size_t>(j - 1) * kSide + static_cast<std::size_t>(i - 1)] +=
                    s.flux * share(i - 0.5 - s.x, i + 0.5 - s.x) * share(j - 0.5 - s.y, j + 0.5 - s.y);
    }
    std::vector<std::int32_t> p(v.size());
    for (std::size_t k = 0; k < v.size(); ++k) p[k] = static_cast<std::int32_t>(std::lround(v[k]));
    return p;
}

struct Case {
    std::string name;
    std::vector<Drawn> stars;
    std::vector<int> li, lj;    // the entries' pixels, also their centres
    std::vector<char> skip;
    std::vector<char> twin;     // expected
    double lx = 0.0, ly = 0.0;  // where a twin's centre goes when it moves (0: stays)
};

// The centring settings as the program starts with them.
class FindTwins : public ::testing::TestWithParam<Case> {
protected:
    xov::PhotParm parm = xov::default_photparm();
    void SetUp() override {
        parm.napcen = 5;
        parm.itercen = 15;
        parm.censtep = 0.005f;
    }
};

TEST_P(FindTwins, MarksTheSecondEntryOfOneStar) {
    const Case& c = GetParam();
    const std::vector<std::int32_t> pix = picture(c.stars);
    const FrameView f{pix, kSide, kSide, kSide, kSide};
    const std::size_t n = c.li.size();
    std::vector<float> cx(n), cy(n), sky(n, 100.0f), noise(n, 10.0f);
    for (std::size_t k = 0; k < n; ++k) {
        cx[k] = static_cast<float>(c.li[k]);
        cy[k] = static_cast<float>(c.lj[k]);
    }
    const xov::TwinMarks m = xov::find_twins(static_cast<int>(n), cx, cy, c.li, c.lj, c.skip, sky, noise, f, parm);
    EXPECT_EQ(m.twin, c.twin);
    int count = 0;
    for (std::size_t k = 0; k < n; ++k) {
        count += c.twin[k];
        if (c.twin[k] == 0) {
            EXPECT_EQ(cx[k], static_cast<float>(c.li[k])) << "entry " << k + 1;
            continue;
        }
        // The entry it was taken for is kept.
        EXPECT_EQ(m.kept[k], 0);
        if (c.lx == 0.0) {
            EXPECT_EQ(cx[k], static_cast<float>(c.li[k]));
        } else {
            EXPECT_NEAR(cx[k], c.lx, 0.15) << "entry " << k + 1;
            EXPECT_NEAR(cy[k], c.ly, 0.15) << "entry " << k + 1;
        }
    }
    EXPECT_EQ(m.count, count);
    int kept = 0;
    for (const char k : m.kept) kept += k;
    EXPECT_EQ(kept, count > 0 ? 1 : 0);
    // The entry kept is a blend when its twin was listed on another pixel
    // (the light the list gave two objects), not when on its own.
    const std::vector<char> blend = xov::twin_blends(m, c.li, c.lj);
    for (std::size_t k = 0; k < n; ++k) {
        bool other = false;
        for (std::size_t y = 0; y < n; ++y) other = other || (c.twin[y] != 0 && (c.li[y] != c.li[k] || c.lj[y] != c.lj[k]));
        EXPECT_EQ(blend[k] != 0, m.kept[k] != 0 && other) << "entry " << k + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindTwins,
    ::testing::Values(
        Case{"an exact duplicate", {{50.3, 50.2, 5000.0, 1.5}}, {50, 50}, {50, 50}, {0, 0}, {0, 1}},
        Case{"the earlier entry a pixel off the star", {{50.4, 50.3, 5000.0, 1.5}}, {49, 50}, {50, 50}, {0, 0}, {1, 0}, 50.4, 50.3},
        Case{"a faint star on pixels two apart", {{60.5, 40.5, 800.0, 1.5}}, {59, 61}, {40, 41}, {0, 0}, {1, 0}, 60.5, 40.5},
        Case{"a duplicate beside an entry on another star", {{30.2, 30.1, 5000.0, 1.5}, {70.3, 30.2, 4000.0, 1.5}}, {30, 70, 31},
             {30, 30, 30}, {0, 0, 0}, {0, 0, 1}, 30.2, 30.1},
        Case{"two sharp stars whose light dips between them", {{50.0, 50.0, 5000.0, 0.6}, {52.4, 50.0, 5000.0, 0.6}}, {50, 52},
             {50, 50}, {0, 0}, {0, 0}},
        Case{"a duplicate left out of the judgement", {{50.3, 50.2, 5000.0, 1.5}}, {50, 50}, {50, 50}, {0, 1}, {0, 0}},
        Case{"two stars five pixels apart", {{40.2, 60.1, 5000.0, 1.5}, {45.1, 60.3, 5000.0, 1.5}}, {40, 45}, {60, 60}, {0, 0}, {0, 0}}),
    [](const ::testing::TestParamInfo<Case>& i) { return xovtest::case_name(i.param.name); });

// A broad star (FWHM 6 px) found twice, on pixels two apart, in its own
// photon noise: the centroid circle (5 px) creeps over its flat top and
// often runs out of iterations before it settles, yet from either pixel
// it ends on the star.  Every draw of the noise gives one object, kept
// for the entry nearer the star and marked a blend; the entry farther off
// takes the star's centre.
TEST_F(FindTwins, BroadStarFoundTwiceInItsNoise) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE("draw " + std::to_string(seed));
        std::vector<std::int32_t> pix = picture({{50.3, 50.6, 30000.0, 2.55}});
        std::mt19937 g(seed);
        std::normal_distribution<double> nd(0.0, 1.0);
        for (std::int32_t& v : pix) v += static_cast<std::int32_t>(std::lround(nd(g) * std::sqrt(static_cast<double>(v))));
        const FrameView f{pix, kSide, kSide, kSide, kSide};
        const std::vector<int> li{49, 51}, lj{50, 51};
        std::vector<float> cx{49.0f, 51.0f}, cy{50.0f, 51.0f}, sky(2, 100.0f);
        // The light's noise at the star's peak, about 27 ADU.
        const std::vector<float> noise(2, 27.0f);
        const std::vector<char> skip(2, 0);
        const xov::TwinMarks m = xov::find_twins(2, cx, cy, li, lj, skip, sky, noise, f, parm);
        EXPECT_EQ(m.twin, (std::vector<char>{1, 0}));
        EXPECT_EQ(m.kept, (std::vector<char>{0, 1}));
        EXPECT_NEAR(cx[0], 50.3f, 0.2f);
        EXPECT_NEAR(cy[0], 50.6f, 0.2f);
        EXPECT_EQ(xov::twin_blends(m, li, lj), (std::vector<char>{0, 1}));
    }
}

// Two stars a FWHM apart, 28000 and 20000 ADU, their measured centres
// pulled 1.9 px together: with the noise of their peaks the light between
// them has one peak and the pair is one object (marked a blend).  A block
// of 2 x 2 blank pixels within the circle either light's centre comes from
// holds the sky in place of light and leans that centre away from it: the
// centres tell nothing there, and the two entries stay two (beside blanks
// a pair came out one, twice as bright, where it stayed two without them).
TEST_F(FindTwins, BlanksInTheCentringCircleGiveNoEvidence) {
    const std::vector<std::int32_t> base = picture({{50.3, 50.2, 28000.0, 1.5}, {52.8, 52.6, 20000.0, 1.5}});
    const std::vector<int> li{50, 53}, lj{50, 53};
    const auto judge = [&](const std::vector<std::int32_t>& pix) {
        const FrameView f{pix, kSide, kSide, kSide, kSide};
        std::vector<float> cx{50.8f, 52.3f}, cy{50.7f, 52.1f}, sky(2, 100.0f);
        const std::vector<float> noise(2, 45.0f);
        const std::vector<char> skip(2, 0);
        return xov::find_twins(2, cx, cy, li, lj, skip, sky, noise, f, parm);
    };
    EXPECT_EQ(judge(base).count, 1) << "without blanks";
    // Blocks off the line between the stars, each one beside one of them.
    for (const auto& [bi, bj] : std::vector<std::pair<int, int>>{{48, 51}, {51, 48}, {53, 50}, {50, 53}, {54, 51}}) {
        SCOPED_TRACE("block at " + std::to_string(bi) + ", " + std::to_string(bj));
        std::vector<std::int32_t> pix = base;
        for (int j = bj; j <= bj + 1; ++j)
            for (int i = bi; i <= bi + 1; ++i) pix[static_cast<std::size_t>((j - 1) * kSide + (i - 1))] = xov::kBlankPixel;
        const xov::TwinMarks m = judge(pix);
        EXPECT_EQ(m.count, 0);
        EXPECT_EQ(m.kept, (std::vector<char>{0, 0}));
    }
}

}  // namespace
