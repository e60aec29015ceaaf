// Enter at every question of "rpge", "rpsa" and "rple" on frames as
// cameras give them: unsigned and signed 16-bit pictures with and without
// SATURATE, 32-bit ones, a sky-subtracted one at sky 0; skies with noise,
// an unsaturated star brighter than the default adusat, saturated stars
// whose charge bleeds along their columns, cosmic-ray hits.  No pixel
// below the frame's saturation changes; a question with no safe answer
// ends the command with one line.  And "rppi"/"rppo" end with one line on
// a blank answer where they offer nothing, the script's next line being
// the next command; "rppr" offers a ratio box that gives a ratio.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/fitsfixture.h"
#include "support/noise.h"
#include "support/testsupport.h"

namespace {

using xovtest::occurrences;
using xovtest::run_xov;
using xovtest::TempDir;

constexpr int kN = 120;
constexpr double kSigma = 1.5;  // the stars' Gaussian sigma, pixels

struct Source {
    double x, y;   // centre (pixel l covers l - 0.5 .. l + 0.5)
    double flux;   // counts above the sky
};

// A frame as a camera gives it, and what the offers must be on it.
struct Scene {
    const char* what;
    int bitpix;                      // USHORT_IMG, SHORT_IMG or LONG_IMG
    std::vector<std::string> cards;  // SATURATE when the header has it
    std::string set;                 // settings typed before the frame is read
    double sky;                      // counts per pixel
    double well;                     // full well: the excess bleeds along the column
    double adc;                      // the converter's top: counts above it read as it
    bool subtract;                   // the sky taken off afterwards (sky 0)
    double bright;                   // peak above the sky of the unsaturated bright star
    int level;                       // the frame's saturation
};
void PrintTo(const Scene& s, std::ostream* os) { *os << s.what; }

double cdf(double v) { return 0.5 * std::erfc(-v / (kSigma * std::sqrt(2.0))); }

// The fraction of a star's light in the pixel at its centre.
double centre_fraction() {
    const double f = cdf(0.5) - cdf(-0.5);
    return f * f;
}

// The picture of a scene, row after row: sky, stars, photon and read
// noise, cosmic rays, then the full well (each pixel's excess runs along
// its column, half each way, filling the wells it meets, so trails taper
// and two trails in one column join) and the converter's top.
std::vector<int> draw(const Scene& s) {
    std::vector<double> img(static_cast<std::size_t>(kN * kN), s.sky);
    auto at = [&](int i, int j) -> double& { return img[static_cast<std::size_t>((j - 1) * kN + i - 1)]; };
    const std::vector<Source> stars = {
        {30.3, 45.6, 120.0 * s.well},                      // two saturated stars in one column,
        {30.6, 70.2, 80.0 * s.well},                       // their trails joined
        {85.2, 35.4, 200.0 * s.well},                      // a saturated star ...
        {85.4, 52.7, 3.0 * s.well},                        // ... and one on its trail
        {55.0, 100.0, s.bright / centre_fraction()},       // bright, not saturated
        {100.7, 95.3, 0.2 * s.well},                       // a fainter one
    };
    for (const Source& st : stars) {
        const int i0 = static_cast<int>(std::lround(st.x)), j0 = static_cast<int>(std::lround(st.y));
        for (int j = std::max(1, j0 - 10); j <= std::min(kN, j0 + 10); ++j)
            for (int i = std::max(1, i0 - 10); i <= std::min(kN, i0 + 10); ++i)
                at(i, j) += st.flux * (cdf(i + 0.5 - st.x) - cdf(i - 0.5 - st.x)) * (cdf(j + 0.5 - st.y) - cdf(j - 0.5 - st.y));
    }
    xovtest::Noise g(7);
    for (double& v : img) v += std::sqrt(std::max(v, 0.0) + 25.0) * g();
    for (int k = 0; k < 12; ++k) {  // cosmic rays of one to three pixels
        const int i = 5 + static_cast<int>(g.uniform() * (kN - 10)), j = 5 + static_cast<int>(g.uniform() * (kN - 10));
        const int len = 1 + static_cast<int>(g.uniform() * 2.999);
        const double e = 3000.0 + 12000.0 * g.uniform();
        for (int m = 0; m < len; ++m) at(i + m, j) += e / (m + 1);
    }
    for (int i = 1; i <= kN; ++i)
        for (int j = 1; j <= kN; ++j) {
            const double ex = at(i, j) - s.well;
            if (ex <= 0.0) continue;
            at(i, j) = s.well;
            double up = 0.5 * ex, down = 0.5 * ex;
            for (int k = j + 1; k <= kN && up > 0.0; ++k) {
                const double put = std::clamp(s.well - at(i, k), 0.0, up);
                at(i, k) += put;
                up -= put;
            }
            for (int k = j - 1; k >= 1 && down > 0.0; --k) {
                const double put = std::clamp(s.well - at(i, k), 0.0, down);
                at(i, k) += put;
                down -= put;
            }
        }
    std::vector<int> out;
    for (double v : img) out.push_back(static_cast<int>(std::lround(std::min(v, s.adc) - (s.subtract ? s.sky : 0.0))));
    return out;
}

const std::vector<Scene> kScenes = {
    {"Unsigned16WithSaturate", USHORT_IMG, {"SATURATE = 60000"}, "", 1000.0, 62000.0, 65535.0, false, 42087.0, 60000},
    {"Unsigned16", USHORT_IMG, {}, "", 1000.0, 80000.0, 65535.0, false, 42087.0, 65535},
    {"Signed16", SHORT_IMG, {}, "", 500.0, 40000.0, 32767.0, false, 30500.0, 32767},
    {"Int32WithSaturate", LONG_IMG, {"SATURATE = 150000"}, "", 1000.0, 160000.0, 1e12, false, 119000.0, 150000},
    {"Int32WithAdusat", LONG_IMG, {}, "set adusat 90000\n", 1000.0, 100000.0, 1e12, false, 79000.0, 90000},
    {"SkySubtracted", LONG_IMG, {}, "", 1000.0, 40000.0, 1e12, true, 20000.0, 29000},
};

struct Done {
    std::vector<int> truth, now;
    xovtest::XovRun r;
};

// Reads the scene into frame 1, runs `command` with its answers, writes
// the frame out and reads it back.
Done run_scene(const Scene& s, const std::string& command) {
    TempDir dir;
    Done d;
    d.truth = draw(s);
    const std::vector<int>& t = d.truth;
    EXPECT_EQ(xovtest::write_fits(dir.file("scene.fits"),
                                  {{kN, kN, s.bitpix, s.cards, [&](int i, int j) { return t[static_cast<std::size_t>((j - 1) * kN + i - 1)]; }}}),
              0);
    d.r = run_xov(dir, s.set + "rdis 1 scene\n" + command + "wdis 1 out\nout\nstop\n");
    const auto f = xovtest::read_fits(dir.file("out.fits"));
    EXPECT_EQ(f.status, 0) << d.r.output;
    d.now = f.pix;
    if (d.now.size() != d.truth.size()) ADD_FAILURE() << "no frame written\n" << d.r.output;
    return d;
}

long long how_many(const std::vector<int>& v, auto pred) { return std::count_if(v.begin(), v.end(), pred); }

// The count of the line holding `text`: the number between "..." and it
// ("  ...  12  Pixels replaced"), or with `after` the number after it; -1
// when no line holds it.
long long reported(const std::vector<std::string>& lines, const std::string& text, bool after = false) {
    for (const std::string& l : lines) {
        const std::size_t at = l.find(text);
        if (at == std::string::npos) continue;
        if (after) return std::atoll(l.c_str() + at + text.size());
        const std::size_t dots = l.rfind("...", at);
        return dots == std::string::npos ? -1 : std::atoll(l.c_str() + dots + 3);
    }
    return -1;
}

class SaturationOffers : public ::testing::TestWithParam<Scene> {};

// The fixture is what the cases need: the bright star lies above the
// default adusat (and, but for the signed picture, above 32767) and below
// the saturation; plateaus and trails reach it.
TEST_P(SaturationOffers, FixtureHoldsWhatTheCasesNeed) {
    const Scene& s = GetParam();
    const std::vector<int> t = draw(s);
    auto px = [&](int i, int j) { return t[static_cast<std::size_t>((j - 1) * kN + i - 1)]; };
    int bright = INT_MIN;
    for (int j = 97; j <= 103; ++j)
        for (int i = 52; i <= 58; ++i) bright = std::max(bright, px(i, j));
    if (s.level > 29000) {
        EXPECT_GT(bright, 29000);
    }
    if (s.level > 32767) {
        EXPECT_GT(bright, 32767);
    }
    EXPECT_LT(bright, s.level);
    // A trail: twenty rows of column 85 from the star up at the well or the top.
    int trail = 0;
    for (int j = 36; j <= kN; ++j) trail += px(85, j) >= s.level;
    EXPECT_GE(trail, 20);
    if (s.subtract) {
        EXPECT_GT(how_many(t, [](int v) { return v < 0; }), 4000);
    }
}

TEST_P(SaturationOffers, RpgeReplacesOnlyPixelsAboveTheSaturation) {
    const Scene& s = GetParam();
    const Done d = run_scene(s, "rpge 1\n\n\n");
    ASSERT_EQ(d.now.size(), d.truth.size());
    long long wrong = 0, want = 0;
    for (std::size_t k = 0; k < d.truth.size(); ++k) {
        const bool above = d.truth[k] > s.level;
        want += above;
        wrong += d.now[k] != (above ? s.level : d.truth[k]);
    }
    EXPECT_EQ(wrong, 0) << d.r.output;
    EXPECT_EQ(reported(d.r.lines, " Pixels replaced"), want) << d.r.output;
    const std::string offer = std::string(6 - std::to_string(s.level).size(), ' ') + std::to_string(s.level);
    EXPECT_EQ(occurrences(d.r.lines, "  Enter upper limit of search (dflt:" + offer + "): "), 1) << d.r.output;
    EXPECT_EQ(occurrences(d.r.lines, "  Enter replacement value (dlft:" + offer + "): "), 1) << d.r.output;
}

TEST_P(SaturationOffers, RpsaPerturbsOnlyPixelsAtTheSaturation) {
    const Scene& s = GetParam();
    const Done d = run_scene(s, "rpsa 1\n\n");
    ASSERT_EQ(d.now.size(), d.truth.size());
    long long wrong = 0, moved = 0;
    for (std::size_t k = 0; k < d.truth.size(); ++k) {
        const int delta = d.now[k] - d.truth[k];
        if (d.truth[k] < s.level) {
            wrong += delta != 0;
        } else {
            wrong += std::abs(delta) > 10;
            moved += delta != 0;
        }
    }
    EXPECT_EQ(wrong, 0) << d.r.output;
    const long long at_top = how_many(d.truth, [&](int v) { return v >= s.level; });
    EXPECT_GT(moved, at_top / 2);
    EXPECT_EQ(reported(d.r.lines, "number of pixels perturbed by +/-10:", true), at_top) << d.r.output;
}

TEST_P(SaturationOffers, RpleOffersNoLowerLimitAndChangesNothing) {
    const Scene& s = GetParam();
    const Done d = run_scene(s, "rple 1\n\n\n");
    ASSERT_EQ(d.now.size(), d.truth.size());
    EXPECT_EQ(d.now, d.truth) << d.r.output;
    EXPECT_EQ(occurrences(d.r.lines, "  *** a lower limit is needed, nothing done ***"), 1) << d.r.output;
    EXPECT_EQ(occurrences(d.r.lines, "  Enter lower limit of search: "), 1) << d.r.output;
    EXPECT_EQ(occurrences(d.r.lines, "Pixels replaced"), 0) << d.r.output;
}

INSTANTIATE_TEST_SUITE_P(Frames, SaturationOffers, ::testing::ValuesIn(kScenes),
                         [](const auto& info) { return std::string(info.param.what); });

// A typed lower limit on the frame at sky 0: the pixels below it take the
// offered replacement, the saturation, and so count as bad to later
// commands; every other pixel stays.
TEST(SaturationOffers, RpleTypedLimitReplacesWithTheSaturation) {
    const Scene& s = kScenes.back();
    const Done d = run_scene(s, "rple 1\n-30\n\n");
    ASSERT_EQ(d.now.size(), d.truth.size());
    long long wrong = 0, want = 0;
    for (std::size_t k = 0; k < d.truth.size(); ++k) {
        const bool below = d.truth[k] < -30;
        want += below;
        wrong += d.now[k] != (below ? s.level : d.truth[k]);
    }
    EXPECT_GT(want, 100);
    EXPECT_EQ(wrong, 0) << d.r.output;
    EXPECT_EQ(reported(d.r.lines, " Pixels replaced"), want) << d.r.output;
}

// "rppi" and "rppo": a blank answer where nothing is offered ends the
// command with one line; the frame keeps its pixels and the script's next
// line runs as a command.
struct Repair {
    const char* what;
    std::string answers;  // after the command line, up to the blank answer
    std::string line;
};
void PrintTo(const Repair& c, std::ostream* os) { *os << c.what; }

class RepairBlank : public ::testing::TestWithParam<Repair> {};

TEST_P(RepairBlank, EndsWithOneLine) {
    const Repair& c = GetParam();
    TempDir dir;
    auto field = [](int i, int j) { return 1000 + (i * 7 + j * 13) % 50 + ((i - 20) * (i - 20) + (j - 20) * (j - 20) < 9 ? 3000 : 0); };
    auto donor = [&](int i, int j) { return field(i, j) + 200; };
    auto hits = [](int i, int j) { return (i + 3 * j) % 17 == 0 ? 1 : 0; };
    ASSERT_EQ(xovtest::write_fits(dir.file("a.fits"), {{40, 40, LONG_IMG, {}, field}}), 0);
    ASSERT_EQ(xovtest::write_fits(dir.file("b.fits"), {{40, 40, LONG_IMG, {}, donor}}), 0);
    ASSERT_EQ(xovtest::write_fits(dir.file("m.fits"), {{40, 40, LONG_IMG, {}, hits}}), 0);
    const auto r = run_xov(dir, "rdis 1 a\nrdis 2 b\nrdis 3 m\n" + c.answers + "\nposi 1 -1000000\nwdis 1 out\nout\nstop\n");
    EXPECT_EQ(occurrences(r.lines, c.line), 1) << r.output;
    EXPECT_EQ(occurrences(r.lines, "Scaling: auto single(s)"), 1) << r.output;
    EXPECT_EQ(occurrences(r.lines, "pixels in frame"), 0) << r.output;
    EXPECT_EQ(reported(r.lines, " pixels located"), 1600) << r.output;  // the next line ran
    const auto f = xovtest::read_fits(dir.file("out.fits"));
    ASSERT_EQ(f.status, 0) << r.output;
    ASSERT_EQ(f.pix.size(), 1600u);
    int changed = 0;
    for (int j = 1; j <= 40; ++j)
        for (int i = 1; i <= 40; ++i) changed += f.pix[static_cast<std::size_t>((j - 1) * 40 + i - 1)] != field(i, j);
    EXPECT_EQ(changed, 0) << r.output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RepairBlank,
    ::testing::Values(Repair{"RppiScaling", "rppi 1 2 3\n", "  *** a scaling (s, g, c, y, a or e) is needed, nothing done ***"},
                      Repair{"RppoDiameter", "rppo 1 2 3\ne\n0 0\n",
                             "  *** an exclusion diameter of 1 to 200 is needed, nothing done ***"}),
    [](const auto& info) { return std::string(info.param.what); });

// The real frame (M51, signed 16-bit, no SATURATE, its brightest pixel
// 19936): Enter at every question of "rpsa", "rpge" and "rple" keeps every
// pixel; the offers are the top of its 16-bit storage.
TEST(SaturationOffers, RealFrameKeepsEveryPixel) {
    TempDir dir;
    std::filesystem::copy_file(std::string(XOV_TESTS_DIR) + "/e2e/data/pix.fits", dir.file("pix.fits"));
    const auto was = xovtest::read_fits(dir.file("pix.fits"));
    ASSERT_EQ(was.status, 0);
    ASSERT_EQ(was.pix.size(), 512u * 512u);
    const auto r = run_xov(dir, "rdis 1 pix\nrpsa 1\n\nrpge 1\n\n\nrple 1\n\n\nwdis 1 out\nout\nstop\n");
    const auto f = xovtest::read_fits(dir.file("out.fits"));
    ASSERT_EQ(f.status, 0) << r.output;
    EXPECT_TRUE(f.pix == was.pix) << r.output;
    EXPECT_EQ(occurrences(r.lines, "  Enter top pixel value that needs to be replaced [ 32767]: "), 1) << r.output;
    EXPECT_EQ(reported(r.lines, "number of pixels perturbed by +/-10:", true), 0) << r.output;
    EXPECT_EQ(occurrences(r.lines, "  Enter upper limit of search (dflt: 32767):   Enter replacement value (dlft: 32767): "), 1)
        << r.output;
    EXPECT_EQ(reported(r.lines, " Pixels replaced"), 0) << r.output;
    EXPECT_EQ(occurrences(r.lines, "  Enter lower limit of search:   *** a lower limit is needed, nothing done ***"), 1)
        << r.output;
}

// "rppr" with Enter at its box question: the box offered holds enough
// unflagged neighbours for the ratio, so each flagged pixel takes the
// donor times the ratio frame's 1.5 (a box of 0 would leave the donor's
// values unscaled).
TEST(SaturationOffers, RpprOffersABoxThatGivesARatio) {
    TempDir dir;
    auto hits = [](int i, int j) { return (i + 3 * j) % 37 == 0 ? 1 : 0; };
    ASSERT_EQ(xovtest::write_fits(dir.file("d.fits"), {{40, 40, LONG_IMG, {}, [](int i, int j) { return 1000 + 2 * i + j; }}}), 0);
    ASSERT_EQ(xovtest::write_fits(dir.file("r.fits"), {{40, 40, LONG_IMG, {}, [](int, int) { return 150; }}}), 0);
    ASSERT_EQ(xovtest::write_fits(dir.file("m.fits"), {{40, 40, LONG_IMG, {}, hits}}), 0);
    const auto r = run_xov(dir, "rdis 1 d\nrdis 2 r\nrdis 3 m\nrppr\n1 2\n3\n\nwdis 3 out\nout\nstop\n");
    const auto f = xovtest::read_fits(dir.file("out.fits"));
    ASSERT_EQ(f.status, 0) << r.output;
    ASSERT_EQ(f.pix.size(), 1600u);
    int wrong = 0, flagged = 0;
    for (int j = 1; j <= 40; ++j)
        for (int i = 1; i <= 40; ++i) {
            const int want = hits(i, j) ? static_cast<int>(std::lround(1.5 * (1000 + 2 * i + j))) : 0;
            flagged += hits(i, j);
            wrong += f.pix[static_cast<std::size_t>((j - 1) * 40 + i - 1)] != want;
        }
    EXPECT_GT(flagged, 30);
    EXPECT_EQ(wrong, 0) << r.output;
}

}  // namespace
