// Picture operations through the real program, on pictures as users have
// them, with every pixel compared afterwards against what was written:
// "clcr" at its offered threshold and with thresholds that would replace
// the sky, and on the same exposures at skies of 0 and -2000; "cr2o" at
// its offered threshold and "rppi" with its map; "lflt" and "pflt" (and the mfo words that use them) on a frame
// with saturated stars and bleed trails; "rot" by 0, 360 and with a blank
// angle, and quarter and half turns; "par" with a constant term.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/fitsfixture.h"
#include "support/flattening.h"
#include "support/image.h"
#include "support/noise.h"
#include "support/testsupport.h"

namespace {

using xovtest::find_end;
using xovtest::Image;
using xovtest::read_fits;
using xovtest::run_xov;
using xovtest::TempDir;

void write(const TempDir& dir, const std::string& name, const Image& p) { p.write(dir.file(name + ".fits")); }

Image read(const TempDir& dir, const std::string& name) {
    const auto f = read_fits(dir.file(name + ".fits"));
    EXPECT_EQ(f.status, 0) << name;
    Image p(static_cast<int>(f.n1), static_cast<int>(f.n2), 0);
    p.v = f.pix;
    return p;
}

// The median of the values (the lower of the two middle ones for an even
// count: within a unit of numpy's median on these pictures).
double median(std::vector<int> v) {
    if (v.empty()) return 0.0;
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>((v.size() - 1) / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

using xovtest::Noise;

struct Star {
    double x, y, peak, sigma;
};

// A sky of `sky` with Gaussian stars and the noise of the counts.
Image exposure(int w, int h, double sky, const std::vector<Star>& stars, unsigned seed) {
    Image p(w, h, 0);
    Noise n(seed);
    for (int j = 1; j <= h; ++j)
        for (int i = 1; i <= w; ++i) {
            double v = sky;
            for (const Star& s : stars) v += s.peak * std::exp(-((i - s.x) * (i - s.x) + (j - s.y) * (j - s.y)) / (2.0 * s.sigma * s.sigma));
            p.at(i, j) = static_cast<int>(std::lround(v + std::sqrt(v) * n()));
        }
    return p;
}

using Pixel = std::pair<int, int>;

// n single-pixel hits of 400 to 4000 ADU at places of their own, at least
// 3 pixels from each other and from `taken`, 8 from a star.
std::set<Pixel> add_hits(Image& p, int n, const std::vector<Star>& stars, std::set<Pixel>& taken, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> ci(1, p.ni), cj(1, p.nj), amp(400, 4000);
    std::set<Pixel> hits;
    while (static_cast<int>(hits.size()) < n) {
        const Pixel h{ci(gen), cj(gen)};
        bool clear = true;
        for (const Pixel& o : taken) clear = clear && (std::abs(o.first - h.first) >= 3 || std::abs(o.second - h.second) >= 3);
        for (const Star& s : stars) clear = clear && std::hypot(s.x - h.first, s.y - h.second) >= 8.0;
        if (!clear) continue;
        hits.insert(h);
        taken.insert(h);
        p.at(h.first, h.second) += amp(gen);
    }
    return hits;
}

// ---------------------------------------------------------------- clcr

const std::vector<Star> kField = {{60, 70, 9000, 1.6}, {180, 200, 20000, 1.4}, {120, 30, 3000, 2.2}, {220, 90, 600, 1.8}};

// Two exposures of one field, 150 hits in each, cleaned by "clcr" with
// the threshold answers given, the exposures' pixels put on a sky of
// `sky`; what changed in each frame.
struct Cleaned {
    int hits = 0, cleaned = 0, changed = 0;  // both frames together
    int stars = 0;                           // star pixels changed, both frames
    double median_shift1 = 0, median_shift2 = 0;
    std::vector<std::string> lines;
};

Cleaned clean(const std::string& threshold_answers, int sky = 1000) {
    TempDir dir;
    constexpr int kN = 256;
    Image a = exposure(kN, kN, 1000.0, kField, 31), b = exposure(kN, kN, 1000.0, kField, 32);
    std::set<Pixel> taken;
    const std::set<Pixel> ha = add_hits(a, 150, kField, taken, 33), hb = add_hits(b, 150, kField, taken, 34);
    a = a.shifted(sky - 1000);
    b = b.shifted(sky - 1000);
    // A star pixel: its light more than 10 times the sky's noise.
    const Image stars = [] {
        Image m(kN, kN, 0);
        for (const Star& s : kField) m.star(s.x, s.y, s.peak, s.sigma);
        return m;
    }();
    write(dir, "a", a);
    write(dir, "b", b);
    const auto r = run_xov(dir, "rdis 1 a\nrdis 2 b\nclcr 1 2\n0 0\n" + threshold_answers +
                                    "wdis 1 ca\ncleaned\nwdis 2 cb\ncleaned\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    Cleaned c;
    c.lines = r.lines;
    const Image ca = read(dir, "ca"), cb = read(dir, "cb");
    if (ca.v.size() != a.v.size() || cb.v.size() != b.v.size()) {
        ADD_FAILURE() << r.output;
        return c;
    }
    // Frame 1 is first raised to frame 2's level: the constant is the
    // change most of its pixels show.
    std::vector<int> diff;
    for (std::size_t k = 0; k < a.v.size(); ++k) diff.push_back(ca.v[k] - a.v[k]);
    const int add = static_cast<int>(median(diff));
    c.hits = static_cast<int>(ha.size() + hb.size());
    for (int j = 1; j <= kN; ++j)
        for (int i = 1; i <= kN; ++i) {
            const bool changed1 = ca.at(i, j) != a.at(i, j) + add, changed2 = cb.at(i, j) != b.at(i, j);
            c.changed += changed1 + changed2;
            if (stars.at(i, j) > 10.0 * std::sqrt(1000.0)) c.stars += changed1 + changed2;
            c.cleaned += (changed1 && ha.count({i, j})) + (changed2 && hb.count({i, j}));
        }
    c.median_shift1 = median(ca.v) - add - median(a.v);
    c.median_shift2 = median(cb.v) - median(b.v);
    return c;
}

const std::string kLowThreshold = "  *** a threshold below 3 sigma would replace ordinary sky pixels: enter 3 or more ***";

TEST(ClcrThreshold, OfferedThresholdCleansTheHitsAndLeavesTheSky) {
    const Cleaned c = clean("\n");
    const std::string out = xovtest::joined(c.lines);
    EXPECT_NE(out.find("   Enter threshold in units of sigma [ 5.00]: "), std::string::npos) << out;
    EXPECT_GE(c.cleaned, c.hits * 9 / 10);
    EXPECT_LE(c.changed, 2 * c.hits);
    EXPECT_LE(std::fabs(c.median_shift1), 1.0);
    EXPECT_LE(std::fabs(c.median_shift2), 1.0);
}

TEST(ClcrThreshold, SkiesOfZeroAndBelowAreCleanedAsASkyOfCounts) {
    // The same exposures on a sky of 0 and of -2000: a hit is a difference
    // in units of the sky's noise, whatever constant the sky carries.
    for (const int sky : {0, -2000}) {
        SCOPED_TRACE("sky " + std::to_string(sky));
        const Cleaned c = clean("5\n", sky);
        EXPECT_GE(c.cleaned, c.hits * 95 / 100) << xovtest::joined(c.lines);
        EXPECT_EQ(c.stars, 0);
        EXPECT_LE(c.changed, c.hits + c.hits / 20);
        EXPECT_LE(std::fabs(c.median_shift1), 1.0);
        EXPECT_LE(std::fabs(c.median_shift2), 1.0);
    }
}

TEST(ClcrThreshold, ThresholdsThatWouldReplaceTheSkyAreAskedAgain) {
    // 0, 2.9 and -5 are refused, each with its line; 3 is taken.
    const Cleaned c = clean("0\n2.9\n-5\n3\n");
    int refused = 0;
    for (int k = find_end(c.lines, kLowThreshold); k >= 0; k = find_end(c.lines, kLowThreshold, k + 1)) ++refused;
    EXPECT_EQ(refused, 3) << xovtest::joined(c.lines);
    EXPECT_GE(c.cleaned, c.hits * 9 / 10);
    EXPECT_LE(c.changed, 2 * c.hits);
    EXPECT_LE(std::fabs(c.median_shift1), 1.0);
    EXPECT_LE(std::fabs(c.median_shift2), 1.0);
}

// ---------------------------------------------------------------- cr2o, rppi

// Two exposures with 150 hits in the first: "cr2o" with the method and
// threshold it offers maps the hits and almost nothing else, and "rppi"
// with that map mends the hits from the second exposure, leaving every
// star pixel and almost every sky pixel as it was.
TEST(Cr2oThreshold, OfferedThresholdMapsTheHitsForRppi) {
    TempDir dir;
    constexpr int kN = 256;
    Image a = exposure(kN, kN, 1000.0, kField, 31);
    const Image b = exposure(kN, kN, 1000.0, kField, 32);
    std::set<Pixel> taken;
    const std::set<Pixel> hits = add_hits(a, 150, kField, taken, 33);
    write(dir, "a", a);
    write(dir, "b", b);
    const auto r = run_xov(dir, "rdis 1 a\nrdis 2 b\ncr2o 1 2\n3\n0 0\n\n\nwdis 3 map\nmap\n"
                                "rppi 1 2 3\ns\n0 0\nwdis 1 mended\nmended\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("  Enter threshold in units of sigma [ 5.00]: "), std::string::npos) << r.output;
    const Image map = read(dir, "map"), mended = read(dir, "mended");
    ASSERT_EQ(map.v.size(), a.v.size()) << r.output;
    ASSERT_EQ(mended.v.size(), a.v.size()) << r.output;
    Image stars(kN, kN, 0);
    for (const Star& s : kField) stars.star(s.x, s.y, s.peak, s.sigma);
    int flagged_hits = 0, flagged_other = 0, mended_hits = 0, changed_stars = 0, changed_sky = 0;
    for (int j = 1; j <= kN; ++j)
        for (int i = 1; i <= kN; ++i) {
            const bool hit = hits.count({i, j}) != 0, star = stars.at(i, j) > 10.0 * std::sqrt(1000.0);
            (hit ? flagged_hits : flagged_other) += map.at(i, j) != 0;
            if (hit) {
                mended_hits += std::abs(mended.at(i, j) - (1000 + stars.at(i, j))) < 5.0 * std::sqrt(1000.0);
            } else if (mended.at(i, j) != a.at(i, j)) {
                ++(star ? changed_stars : changed_sky);
            }
        }
    EXPECT_GE(flagged_hits, 150 * 95 / 100) << r.output;
    EXPECT_LE(flagged_other, 150 / 20) << r.output;
    EXPECT_GE(mended_hits, 150 * 95 / 100) << r.output;
    EXPECT_EQ(changed_stars, 0);
    EXPECT_LE(changed_sky, 150 / 20);
}

// ---------------------------------------------------------------- lflt, pflt

constexpr int kSaturated = 60000;

// A 300 x 300 exposure, sky 1000: stars of several brightnesses, three of
// them saturated with bleed trails four columns wide running 35 rows up
// and down from the core: one through the middle of the rows it crosses,
// each over a column that the polynomial fit samples (5, 15, 25, ...),
// one of them near a row's end.
Image trailed_frame() {
    const std::vector<Star> stars = {{155, 150, 400000, 1.8}, {75, 230, 250000, 1.6}, {285, 60, 300000, 2.0},
                                     {40, 40, 8000, 1.5},     {200, 250, 15000, 1.7}, {110, 90, 2500, 2.0},
                                     {260, 180, 20000, 1.4}};
    Image p = exposure(300, 300, 1000.0, stars, 41);
    for (int k = 0; k < 3; ++k) {
        const Star& s = stars[static_cast<std::size_t>(k)];
        for (int j = static_cast<int>(s.y) - 35; j <= static_cast<int>(s.y) + 35; ++j)
            for (int i = static_cast<int>(s.x) - 1; i <= static_cast<int>(s.x) + 2; ++i) p.at(i, j) = kSaturated;
    }
    for (int& v : p.v) v = std::min(v, kSaturated);
    return p;
}

// Every row's sky (its median) within 2 % of what it was, no pixel below
// 0, and the saturated pixels as they were.
void expect_rows_kept(const Image& before, const Image& after) {
    ASSERT_EQ(after.v.size(), before.v.size());
    int moved = 0, negative = 0, saturated_changed = 0;
    for (int j = 1; j <= before.nj; ++j) {
        const double m0 = median(before.row(j)), m1 = median(after.row(j));
        if (std::fabs(m1 - m0) > 0.02 * m0) {
            if (moved < 5) ADD_FAILURE() << "row " << j << ": sky " << m0 << " became " << m1;
            ++moved;
        }
        for (int i = 1; i <= before.ni; ++i) {
            negative += after.at(i, j) < 0;
            saturated_changed += before.at(i, j) == kSaturated && after.at(i, j) != kSaturated;
        }
    }
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(negative, 0);
    EXPECT_EQ(saturated_changed, 0);
}

using xovtest::Flattening;

class FlatteningAcrossBleedTrails : public ::testing::TestWithParam<Flattening> {};

TEST_P(FlatteningAcrossBleedTrails, EveryRowKeepsItsSky) {
    const Flattening& c = GetParam();
    TempDir dir;
    const Image before = trailed_frame();
    write(dir, "f", before);
    const auto r = run_xov(dir, "rdis 1 f\n" + c.script + "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const Image after = read(dir, c.mfo ? "f" : "out");
    expect_rows_kept(before, after);
    // The flattening did run: the file was written anew.
    EXPECT_NE(after.v, before.v);
}

INSTANTIATE_TEST_SUITE_P(
    OfferedDefaults, FlatteningAcrossBleedTrails,
    ::testing::Values(Flattening{"Lflt", "lflt 1\n\n\nwdis 1 out\nflat\n", false},
                      Flattening{"Pflt", "pflt 1\n\n\n\nwdis 1 out\nflat\n", false},
                      Flattening{"PfltDegree3", "pflt 1\n\n\n3\nwdis 1 out\nflat\n", false},
                      Flattening{"MfoLflt", "mfo\nlflt 1\n\n\nq\n", true},
                      Flattening{"MfoPflt", "mfo\npflt 1\n\n\n\n\nq\n", true}),
    [](const auto& info) { return std::string(info.param.what); });

// ---------------------------------------------------------------- rot

// A 100 x 100 picture of stars on a sky, a saturated pixel on each edge.
Image turning_frame() {
    Image p = exposure(100, 100, 1000.0, {{30, 70, 9000, 1.6}, {75, 20, 20000, 1.4}, {52, 51, 3000, 2.0}}, 51);
    p.at(1, 40) = p.at(100, 60) = p.at(45, 1) = p.at(55, 100) = kSaturated;
    return p;
}

struct Turn {
    const char* what;
    std::string command;  // with its answers
    int kind;             // 0 unchanged, 1 quarter turn about (50.5, 50.5), 2 half turn about it, 3 quarter turn about (50, 50)
    std::string line;     // the line that ends the command's output
};

void PrintTo(const Turn& t, std::ostream* os) { *os << t.what; }

class RotTurns : public ::testing::TestWithParam<Turn> {};

TEST_P(RotTurns, PixelsWhereTheTurnPutsThem) {
    const Turn& c = GetParam();
    TempDir dir;
    const Image before = turning_frame();
    write(dir, "t", before);
    const auto r = run_xov(dir, "rdis 1 t\n" + c.command + "wdis 1 out\nturned\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(find_end(r.lines, c.line), -1) << r.output;
    const Image after = read(dir, "out");
    ASSERT_EQ(after.v.size(), before.v.size());
    int differ = 0;
    for (int j = 1; j <= 100; ++j)
        for (int i = 1; i <= 100; ++i) {
            int want = before.at(i, j);
            if (c.kind == 1) want = before.at(j, 101 - i);
            if (c.kind == 2) want = before.at(101 - i, 101 - j);
            if (c.kind == 3) want = i == 100 ? 0 : before.at(j, 100 - i);
            differ += after.at(i, j) != want;
        }
    EXPECT_EQ(differ, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RotTurns,
    ::testing::Values(Turn{"ByZeroAnswered", "rot 1 50 50 0\n0\n", 0, "  ...FRAME 1 ROTATED BY  0.00 DEGREES"},
                      Turn{"By360", "rot 1 50.5 50.5 360\n", 0, "  ...FRAME 1 ROTATED BY 360.0 DEGREES"},
                      Turn{"ByMinus720", "rot 1 20 30 -720\n", 0, "  ...FRAME 1 ROTATED BY -720. DEGREES"},
                      Turn{"BlankAngle", "rot 1 50 50 0\n\n", 0, "  ...FRAME 1 NOT ROTATED (no angle given)"},
                      Turn{"BlankCentreAndAngle", "rot 1\n\n\n", 0, "  ...FRAME 1 NOT ROTATED (no angle given)"},
                      Turn{"QuarterAboutTheMiddle", "rot 1 50.5 50.5 90\n", 1, "  ...FRAME 1 ROTATED BY 90.00 DEGREES"},
                      Turn{"HalfAboutTheMiddle", "rot 1 50.5 50.5 180\n", 2, "  ...FRAME 1 ROTATED BY 180.0 DEGREES"},
                      Turn{"QuarterAboutAPixel", "rot 1 50 50 450\n", 3, "  ...FRAME 1 ROTATED BY 450.0 DEGREES"}),
    [](const auto& info) { return std::string(info.param.what); });

// ---------------------------------------------------------------- par

TEST(ParConstantTerm, SaysItCannotAndChangesNothing) {
    TempDir dir;
    const Image before = turning_frame();
    write(dir, "t", before);
    const auto r = run_xov(dir, "rdis 1 t\npar \"p1=p1+100\"\nwdis 1 out\nafter\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(xovtest::in_order(r.lines, {"  *** 100 stands without a frame: terms are pN, c*pN or c/pN (car adds a constant) ***",
                                            "    **** INCORRECT PARITH expression ****"}))
        << r.output;
    EXPECT_EQ(read(dir, "out").v, before.v);
}

}  // namespace
