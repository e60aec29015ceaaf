// The flattenings and the mfo picture operations through the real program
// with Enter at every question, as a new user takes them: on a raw-looking
// star field (sky 1000 with the noise of its counts, stars of known flux,
// saturated stars whose charge bleeds along their columns, two sharing a
// column and a faint star on a trail, cosmic-ray hits), on the same field
// with its sky subtracted, with bleed trails below the saturation level the
// program knows, with a sensitivity pattern to flatten, on a raw frame with
// an overscan strip, and on the real frame pix.fits.  Every run keeps every
// star's flux within 2 % and the sky within its noise, in the frame and in
// the file on disk, or changes nothing with one line.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "support/bleedframe.h"
#include "support/fitsfixture.h"
#include "support/image.h"
#include "support/testsupport.h"

namespace {

using xovtest::FrameSpec;
using xovtest::FrameStar;
using xovtest::Image;
using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::XovRun;

constexpr int kSize = 500;
constexpr double kSky = 1000.0;
constexpr double kFullWell = 60000.0;

// The stars the issue measured, and a field of others from 4000 to 60000
// counts; saturated stars of 2e6 to 5e7 counts whose trails run 40 to 500
// rows, two of them in one column, and a faint star on a trail.
std::vector<FrameStar> field_stars() {
    std::vector<FrameStar> s = {{150.3, 120.6, 12548.0}, {330.7, 260.2, 4809.0}, {410.2, 380.5, 2609.0}};
    std::mt19937 gen(41);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int k = 0; k < 40; ++k) s.push_back({30.0 + 440.0 * u(gen), 30.0 + 440.0 * u(gen), 4000.0 * std::pow(15.0, u(gen))});
    for (const FrameStar& b : std::vector<FrameStar>{{100.4, 300.3, 1.5e7},
                                                     {100.6, 80.2, 4e6},  // the same column, lower
                                                     {260.2, 420.7, 8e6},
                                                     {380.5, 150.4, 2e6},
                                                     {460.3, 330.8, 2e7},
                                                     {230.5, 250.3, 5e7}})
        s.push_back(b);
    s.push_back({100.5, 360.4, 9000.0});  // on the first star's trail
    return s;
}

FrameSpec field_spec() {
    FrameSpec f;
    f.ni = f.nj = kSize;
    f.sky = kSky;
    f.full_well = kFullWell;
    f.cosmics = 60;
    f.seed = 7;
    f.stars = field_stars();
    return f;
}

// Writes the picture as name.fits with the given cards.
void write_picture(const TempDir& dir, const std::string& name, const Image& p, const std::vector<std::string>& cards) {
    ASSERT_EQ(xovtest::write_fits(dir.file(name + ".fits"),
                                  {{p.ni, p.nj, LONG_IMG, cards, [&p](int i, int j) { return p.at(i, j); }}}),
              0);
}

Image read_picture(const TempDir& dir, const std::string& name) {
    const auto f = xovtest::read_fits(dir.file(name + ".fits"));
    EXPECT_EQ(f.status, 0) << name;
    Image p(static_cast<int>(f.n1), static_cast<int>(f.n2), 0);
    p.v = f.pix;
    return p;
}

double median_of(std::vector<double> v) {
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// The sky of the square of side `side` at (i0, j0): the median of its
// pixels below `high`.
double block_sky(const Image& p, int i0, int j0, int side, int high) {
    std::vector<double> v;
    for (int j = j0; j < j0 + side; ++j)
        for (int i = i0; i < i0 + side; ++i)
            if (p.at(i, j) < high) v.push_back(p.at(i, j));
    return v.empty() ? 0.0 : median_of(v);
}

// Whether a saturated pixel (at or above `high`) lies within r of (x, y).
bool near_saturation(const Image& p, double x, double y, double r, int high) {
    for (int j = std::max(1, static_cast<int>(y - r)); j <= std::min(p.nj, static_cast<int>(y + r) + 1); ++j)
        for (int i = std::max(1, static_cast<int>(x - r)); i <= std::min(p.ni, static_cast<int>(x + r) + 1); ++i)
            if (std::hypot(i - x, j - y) <= r && p.at(i, j) >= high) return true;
    return false;
}

// What a run is judged by: the stars below saturation whose aperture and
// sky ring hold no saturated pixel (at or above `high`) and the sky blocks
// of 50 x 50 pixels, those in columns i1..i2 (the whole width when i2 is
// 0); `factor` (1 when empty) is what the flattening should multiply the
// picture by at a place.
struct Judge {
    int high = 0;
    double noise = 0.0;  // of one pixel
    std::function<double(double x, double y)> factor{};
    int i1 = 1, i2 = 0;
    int fewest = 20;        // stars judged, at least
    double faintest = 0.0;  // stars of fewer counts are not judged
};

// Every star judged keeps its flux within 2 % of what it was (times the
// factor), and every sky block its sky within the noise of a pixel.
::testing::AssertionResult stars_and_sky_kept(const Image& before, const Image& after, const std::vector<FrameStar>& stars,
                                              const Judge& jd) {
    if (after.v.size() != before.v.size()) return ::testing::AssertionFailure() << "the picture changed its size";
    const int i2 = jd.i2 > 0 ? jd.i2 : before.ni;
    const auto factor = [&](double x, double y) { return jd.factor ? jd.factor(x, y) : 1.0; };
    std::string bad;
    int judged = 0;
    for (const FrameStar& s : stars) {
        if (s.flux < jd.faintest || s.x < jd.i1 || s.x > i2 || near_saturation(before, s.x, s.y, 15.0, jd.high)) continue;
        const double f0 = aperture_flux(before, s.x, s.y, 3.0, 8.0, 15.0, jd.high);
        if (f0 < 1500.0) continue;  // a star below saturation that another's trail covers
        ++judged;
        const double want = f0 * factor(s.x, s.y);
        const double f1 = aperture_flux(after, s.x, s.y, 3.0, 8.0, 15.0, jd.high);
        if (std::fabs(f1 / want - 1.0) > 0.02)
            bad += " star (" + std::to_string(s.x) + ", " + std::to_string(s.y) + ") of " + std::to_string(s.flux) + ": " +
                   std::to_string(f0) + " became " + std::to_string(f1) + " against " + std::to_string(want) + ";";
    }
    for (int j0 = 1; j0 + 49 <= before.nj; j0 += 50)
        for (int i0 = jd.i1; i0 + 49 <= i2; i0 += 50) {
            const double want = block_sky(before, i0, j0, 50, jd.high) * factor(i0 + 24.5, j0 + 24.5);
            const double got = block_sky(after, i0, j0, 50, jd.high);
            if (std::fabs(got - want) > jd.noise)
                bad += " sky at (" + std::to_string(i0) + ", " + std::to_string(j0) + "): " + std::to_string(want) +
                       " became " + std::to_string(got) + ";";
        }
    if (judged < jd.fewest) return ::testing::AssertionFailure() << "only " << judged << " stars judged";
    if (!bad.empty()) return ::testing::AssertionFailure() << bad;
    return ::testing::AssertionSuccess();
}

// A run of one command: the script after "rdis 1 f" (the frame commands
// write the frame as out.fits; the mfo ones change f.fits itself).
struct FlatRun {
    const char* what;
    std::string script;
    bool mfo;
};

void PrintTo(const FlatRun& r, std::ostream* os) { *os << r.what; }

const std::vector<FlatRun> kFlattenings = {
    {"Lflt", "lflt 1\n\n\nwdis 1 out\nflat\n", false},
    {"Pflt", "pflt 1\n\n\n\nwdis 1 out\nflat\n", false},
    {"PfltDegree5", "pflt 1\n\n\n5\nwdis 1 out\nflat\n", false},
    {"Sfla", "sfla 1\n\nwdis 1 out\nflat\n", false},
    {"Rfla", "rfla 1\n\nwdis 1 out\nflat\n", false},
    {"Cfla", "cfla 1\n\nwdis 1 out\nflat\n", false},
    {"Prfl", "prfl 1\n\n\n\nwdis 1 out\nflat\n", false},
    {"Pcfl", "pcfl 1\n\n\n\nwdis 1 out\nflat\n", false},
    {"MfoLflt", "mfo\nlflt 1\n\n\nq\n", true},
    {"MfoPflt", "mfo\npflt 1\n\n\n\nq\n", true},
    {"MfoRfla", "mfo\nrfla 1\n\nq\n", true},
    {"MfoCfla", "mfo\ncfla 1\n\nq\n", true},
    {"MfoPrfl", "mfo\nprfl 1\n\n\n\nq\n", true},
    {"MfoPcfl", "mfo\npcfl 1\n\n\n\nq\n", true},
};

// The picture the run leaves: out.fits, or f.fits for mfo.
Image result_of(const TempDir& dir, const FlatRun& r) { return read_picture(dir, r.mfo ? "f" : "out"); }

// ---------------------------------------------------------------- a star field

class FlatField : public ::testing::TestWithParam<FlatRun> {};

// On the raw star field every flattening runs, keeps the stars and the
// sky, and (mfo) writes the file.
TEST_P(FlatField, EnterEverywhereKeepsStarsAndSky) {
    const FlatRun& r = GetParam();
    TempDir dir;
    const Image before = xovtest::draw_bleed_frame(field_spec());
    write_picture(dir, "f", before, {"SATURATE= 60000"});
    const XovRun run = run_xov(dir, "rdis 1 f\n" + r.script + "stop\n");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("nothing done"), std::string::npos) << run.output;
    const Image after = result_of(dir, r);
    EXPECT_NE(after.v, before.v) << run.output;
    EXPECT_TRUE(stars_and_sky_kept(before, after, field_spec().stars, Judge{59950, 32.0})) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Flattenings, FlatField, ::testing::ValuesIn(kFlattenings), xovtest::PrintedCaseName());

// The lines that end a command that changes nothing.
const char* const kNothingDone[] = {
    "   +++ 500 rows left as they were: no level to flatten by (saturated, or near 0) +++",
    " *** a block's sky is not clearly above 0: no flat factors, the picture is left as it was ***",
    " *** the reference lines have no sky level clearly above 0, nothing done ***",
};

// The number of lines of the run that are one of the ending lines.
int ending_lines(const XovRun& run) {
    int n = 0;
    for (const char* l : kNothingDone) n += xovtest::occurrences(run.lines, l);
    return n;
}

// ---------------------------------------------------------------- the sky subtracted

// The star field with its sky subtracted: every level is 0 give or take
// the noise, and dividing by it would blow lines up (or wipe them out).
// Every self-flattening refuses the picture with one line, at every noise
// and with a small residual sky; the frame and the file stay as they were.
struct Subtracted {
    const char* what;
    double noise_scale;  // the field's noise times this
    double residual;     // added to the sky-subtracted picture
};

void PrintTo(const Subtracted& c, std::ostream* os) { *os << c.what; }

class SkySubtracted : public ::testing::TestWithParam<std::tuple<FlatRun, Subtracted>> {};

TEST_P(SkySubtracted, EveryFlatteningChangesNothingWithOneLine) {
    const FlatRun& r = std::get<0>(GetParam());
    const Subtracted& c = std::get<1>(GetParam());
    TempDir dir;
    const Image raw = xovtest::draw_bleed_frame(field_spec());
    Image before = raw;
    for (std::size_t k = 0; k < raw.v.size(); ++k)
        before.v[k] = raw.v[k] >= 59950 ? raw.v[k]
                                        : static_cast<int>(std::lround(c.noise_scale * (raw.v[k] - kSky) + c.residual));
    write_picture(dir, "f", before, {"SATURATE= 60000"});
    const std::string bytes = dir.read("f.fits");
    const XovRun run = run_xov(dir, "rdis 1 f\n" + r.script + "stop\n");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ending_lines(run), 1) << run.output;
    EXPECT_EQ(result_of(dir, r).v, before.v) << run.output;
    if (r.mfo) {
        EXPECT_EQ(dir.read("f.fits"), bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Flattenings, SkySubtracted,
    ::testing::Combine(::testing::ValuesIn(kFlattenings),
                       ::testing::Values(Subtracted{"NoiseOfTheSky", 1.0, 0.0}, Subtracted{"ATenthOfTheNoise", 0.1, 0.0},
                                         Subtracted{"AResidualSkyOfThree", 1.0, 3.0},
                                         Subtracted{"AResidualSkyOfTwenty", 1.0, 20.0})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).what) + "_" + std::get<1>(info.param).what;
    });

// ---------------------------------------------------------------- trails below the saturation known

// The full well at 25000, below the saturation level the program knows
// (adusat 29000, no SATURATE card): the trails are not marked saturated.
// A column's sky is still its sky, not raised by the trail that runs
// through more than half of it (its mode would be the trail's level, and
// through the reference every column's scale would rise), and every
// flattening keeps the stars and the sky.
class UnmarkedTrails : public ::testing::TestWithParam<FlatRun> {};

TEST_P(UnmarkedTrails, EnterEverywhereKeepsStarsAndSky) {
    const FlatRun& r = GetParam();
    TempDir dir;
    FrameSpec spec = field_spec();
    spec.full_well = 25000.0;
    const Image before = xovtest::draw_bleed_frame(spec);
    // Trails through more than half of some columns.
    int long_trails = 0;
    for (int i = 1; i <= kSize; ++i) {
        int full = 0;
        for (int j = 1; j <= kSize; ++j) full += before.at(i, j) >= 25000;
        long_trails += full > kSize / 2;
    }
    ASSERT_GE(long_trails, 2);
    write_picture(dir, "f", before, {});
    const XovRun run = run_xov(dir, "rdis 1 f\n" + r.script + "stop\n");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("nothing done"), std::string::npos) << run.output;
    EXPECT_TRUE(stars_and_sky_kept(before, result_of(dir, r), spec.stars, Judge{24950, 32.0})) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Flattenings, UnmarkedTrails, ::testing::ValuesIn(kFlattenings), xovtest::PrintedCaseName());

// ---------------------------------------------------------------- a pattern to flatten

// The field seen through a sensitivity that varies along the rows or the
// columns (a tenth up and down over 500 pixels, or a slope for the row
// flattenings), bleeding stars and all: the flattening with the offered
// answers takes the pattern out, judged against the truth (each star's
// flux and each sky block as they were, divided by the sensitivity there
// and times its mean).  Stars from 8000 counts up are judged: across the
// sky ring of a fainter one the slope of the sensitivity itself moves the
// ring's median, before the flattening, by more than 2 % of the star.
struct Pattern {
    FlatRun run;
    bool along_rows;  // the sensitivity varies with the column, else with the row
    int ni, nj;
    int edge;    // columns at each side not judged (a running median's ends)
    bool slope;  // a slope along the rows, else a wave
};

void PrintTo(const Pattern& c, std::ostream* os) { *os << c.run.what; }

class SensitivityPattern : public ::testing::TestWithParam<Pattern> {};

TEST_P(SensitivityPattern, IsTakenOutAndTheStarsKept) {
    const Pattern& c = GetParam();
    TempDir dir;
    FrameSpec spec = field_spec();
    spec.ni = c.ni;
    spec.nj = c.nj;
    std::function<double(int, int)> gain;
    if (c.slope) {
        // A slope along the rows: 0.85 to 1.15; the rows keep their middle's level.
        gain = [&c](int i, int) { return 0.85 + 0.3 * (i - 0.5) / c.ni; };
    } else {
        gain = [&c](int i, int j) { return 1.0 + 0.1 * std::sin(2.0 * M_PI * (c.along_rows ? i : j) / 500.0); };
    }
    spec.gain = gain;
    spec.stars.clear();
    std::mt19937 gen(43);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int k = 0; k < c.ni * c.nj / 4000; ++k)
        spec.stars.push_back({30.0 + (c.ni - 60) * u(gen), 30.0 + (c.nj - 60) * u(gen), 8000.0 * std::pow(8.0, u(gen))});
    spec.stars.push_back({c.ni * 0.3, c.nj * 0.5, 1e7});
    const Image before = xovtest::draw_bleed_frame(spec);
    write_picture(dir, "f", before, {"SATURATE= 60000"});
    const XovRun run = run_xov(dir, "rdis 1 f\n" + c.run.script + "stop\n");
    EXPECT_EQ(run.status, 0) << run.output;
    Judge jd{59950, 32.0};
    jd.factor = [&](double x, double y) { return 1.0 / gain(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))); };
    jd.i1 = 1 + c.edge;
    jd.i2 = c.ni - c.edge;
    jd.fewest = 10;
    jd.faintest = 8000.0;
    EXPECT_TRUE(stars_and_sky_kept(before, result_of(dir, c.run), spec.stars, jd)) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Flattenings, SensitivityPattern,
    ::testing::Values(Pattern{{"Cfla", "cfla 1\n\nwdis 1 out\nflat\n", false}, true, 500, 500, 0, false},
                      Pattern{{"Pcfl", "pcfl 1\n\n\n\nwdis 1 out\nflat\n", false}, true, 500, 500, 0, false},
                      Pattern{{"MfoCfla", "mfo\ncfla 1\n\nq\n", true}, true, 500, 500, 0, false},
                      Pattern{{"Rfla", "rfla 1\n\nwdis 1 out\nflat\n", false}, false, 500, 500, 0, false},
                      Pattern{{"MfoPrfl", "mfo\nprfl 1\n\n\n\nq\n", true}, false, 500, 500, 0, false},
                      Pattern{{"Lflt", "lflt 1\n\n\nwdis 1 out\nflat\n", false}, true, 1400, 120, 260, true},
                      Pattern{{"MfoLflt", "mfo\nlflt 1\n\n\nq\n", true}, true, 1400, 120, 260, true},
                      Pattern{{"Pflt", "pflt 1\n\n\n3\nwdis 1 out\nflat\n", false}, true, 1400, 120, 260, true}),
    xovtest::PrintedCaseName());

// ---------------------------------------------------------------- the real frame

// pix.fits: M51 fills the picture and its light reaches the edges; the
// stars stand on it.  No self-flattening can take the sky from the picture
// itself (a length or a block well above the galaxy's size, or a line
// whose sky is even, does not exist), and nothing sound is offered for the
// overscan strip (no BIASSEC), the divisor or the frame to subtract: with
// Enter at every question each command changes neither the frame nor the
// file, and says so in one line; a command that does change them keeps the
// stars (IRAF's two stars of the frame's notes) within 2 % and the sky
// within its noise.
struct RealRun {
    const char* what;
    std::string script;  // after "rdis 1 pix"
    bool mfo;
    const char* ending;  // the line of a run that changes nothing
};

void PrintTo(const RealRun& r, std::ostream* os) { *os << r.what; }

class RealFrame : public ::testing::TestWithParam<RealRun> {};

TEST_P(RealFrame, EnterEverywhereKeepsTheFrameOrSaysWhy) {
    const RealRun& r = GetParam();
    TempDir dir;
    std::filesystem::copy_file(std::string(XOV_TESTS_DIR) + "/e2e/data/pix.fits", dir.file("pix.fits"));
    std::filesystem::permissions(dir.file("pix.fits"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    const std::string bytes = dir.read("pix.fits");
    const Image before = read_picture(dir, "pix");
    const XovRun run = run_xov(dir, "rdis 1 pix\n" + r.script + (r.mfo ? "" : "wdis 1 out\nflat\n") + "stop\n");
    EXPECT_EQ(run.status, 0) << run.output;
    const Image after = read_picture(dir, r.mfo ? "pix" : "out");
    if (after.v == before.v) {
        EXPECT_EQ(xovtest::occurrences(run.lines, r.ending), 1) << run.output;
        if (r.mfo) {
            EXPECT_EQ(dir.read("pix.fits"), bytes);
        }
        return;
    }
    Judge jd{32000, 3.2};
    jd.fewest = 2;
    EXPECT_TRUE(stars_and_sky_kept(before, after, {{507.7, 445.7, 0.0}, {442.0, 409.6, 0.0}}, jd)) << run.output;
}

const char* const kNoLength = "  *** objects too wide for the longest smoothing: a length is needed, nothing done ***";
const char* const kUneven = "  *** the sky is not even along the lines (a large object?): their modes are not the sky, nothing done ***";
const char* const kNoPicture = "  *** Directory FILE #  1  objects too wide for the longest smoothing, file not changed ***";

INSTANTIATE_TEST_SUITE_P(
    Commands, RealFrame,
    ::testing::Values(
        RealRun{"Lflt", "lflt 1\n\n\n", false, kNoLength}, RealRun{"Pflt", "pflt 1\n\n\n\n", false, kNoLength},
        RealRun{"Lmed", "lmed 1\n\n\n\n", false, kNoLength},
        RealRun{"Sfla", "sfla 1\n\n", false,
                "  *** objects too large for any block the picture holds: a block size is needed, nothing done ***"},
        RealRun{"Rfla", "rfla 1\n\n", false, kUneven}, RealRun{"Cfla", "cfla 1\n\n", false, kUneven},
        RealRun{"Prfl", "prfl 1\n\n\n\n", false, kUneven}, RealRun{"Pcfl", "pcfl 1\n\n\n\n", false, kUneven},
        RealRun{"Medf", "medf 1\n\n\n\n\n", false, "  *** a frame for the result is needed, nothing done ***"},
        RealRun{"MfoLflt", "mfo\nlflt 1\n\n\nq\n", true, kNoPicture},
        RealRun{"MfoPflt", "mfo\npflt 1\n\n\n\nq\n", true, kNoPicture},
        RealRun{"MfoRfla", "mfo\nrfla 1\n\nq\n", true, kUneven}, RealRun{"MfoCfla", "mfo\ncfla 1\n\nq\n", true, kUneven},
        RealRun{"MfoPrfl", "mfo\nprfl 1\n\n\n\nq\n", true, kUneven},
        RealRun{"MfoPcfl", "mfo\npcfl 1\n\n\n\nq\n", true, kUneven},
        RealRun{"MfoBias", "mfo\nbias 1\n\n\nq\n", true,
                "  *** no bias strip in the header (BIASSEC): a strip is needed, nothing done ***"},
        RealRun{"MfoPdiv", "rdis 2 pix\nmfo\npdiv 1\n\n\nq\n", true, "  *** a divisor frame is needed, nothing done ***"},
        RealRun{"MfoFdiv", "rdis 2 pix\nmfo\nfdiv 1\n\nq\n", true, "  *** a divisor frame is needed, nothing done ***"},
        RealRun{"MfoPsub", "rdis 2 pix\nmfo\npsub 1\n\nq\n", true, "  *** a frame to subtract is needed, nothing done ***"}),
    xovtest::PrintedCaseName());

// ---------------------------------------------------------------- questions without an offer

// On the star field: the result frame of "lmed" and of the median
// filters, and the square window of "medf", are not offered (any frame may
// hold a picture, a window is the user's choice): a blank answer ends the
// command with one line, at once, and every frame stays as it was; the
// lines that follow in the script are read as commands again.
TEST(NoOffer, BlankAnswersEndTheCommandWithOneLine) {
    struct Case {
        const char* what;
        std::string script;
        const char* ending;
    };
    const std::vector<Case> cases = {
        {"lmed", "lmed 1\n\n\n\n", "  *** a frame for the result is needed, nothing done ***"},
        {"medf result", "medf 1\n\n\n\n", "  *** a frame for the result is needed, nothing done ***"},
        {"mdfi result", "mdfi 1\n\n\n\n", "  *** a frame for the result is needed, nothing done ***"},
        {"medf window", "medf 1\n\n\n2\n\n", "  *** a filter size is needed, nothing done ***"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const Image field = xovtest::draw_bleed_frame(field_spec());
        write_picture(dir, "f", field, {"SATURATE= 60000"});
        write_picture(dir, "g", field, {"SATURATE= 60000"});
        const XovRun run =
            run_xov(dir, "rdis 1 f\nrdis 2 g\n" + c.script + "wdis 1 out1\none\nwdis 2 out2\ntwo\nstop\n");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(xovtest::occurrences(run.lines, c.ending), 1) << run.output;
        EXPECT_EQ(read_picture(dir, "out1").v, field.v) << run.output;
        EXPECT_EQ(read_picture(dir, "out2").v, field.v) << run.output;
    }
}

// ---------------------------------------------------------------- mfo bias, division, subtraction

// A raw frame: a bias of 480 everywhere, the star field on a sky of 1000
// in columns 1..500 and an overscan strip of columns 501..532 that holds
// the bias and the read noise alone, named by BIASSEC.  "bias" offers the
// strip from the header: Enter, Enter takes the bias off, and the file on
// disk holds the sky and the stars as they were drawn.  Without BIASSEC
// nothing is offered, and a blank answer ends the operation with one line,
// the file as it was.
Image raw_frame() {
    const Image field = xovtest::draw_bleed_frame(field_spec());
    Image raw(532, kSize, 0);
    std::mt19937 gen(3);
    std::normal_distribution<double> rn(0.0, 5.0);
    for (int j = 1; j <= kSize; ++j)
        for (int i = 1; i <= 532; ++i)
            raw.at(i, j) = 480 + (i <= kSize ? field.at(i, j) : static_cast<int>(std::lround(rn(gen))));
    return raw;
}

TEST(MfoBias, TheStripOfferedIsTheHeadersOverscan) {
    TempDir dir;
    const Image raw = raw_frame();
    write_picture(dir, "raw", raw, {"BIASSEC = '[501:532,1:500]'"});
    const XovRun run = run_xov(dir, "rdis 1 raw\nmfo\nbias 1\n\n\nq\nstop\n");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("  Enter X (I) limints of bias strip (default:  501  532): "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("  Enter Y (J) limints of bias strip (default:    1  500): "), std::string::npos) << run.output;
    const Image after = read_picture(dir, "raw");
    ASSERT_EQ(after.v.size(), raw.v.size());
    // The bias (480, a mode of whole values that may lie half a count
    // off) is taken off every pixel: the stars and the sky as drawn.
    Image field(kSize, kSize, 0), got(kSize, kSize, 0);
    for (int j = 1; j <= kSize; ++j)
        for (int i = 1; i <= kSize; ++i) {
            field.at(i, j) = raw.at(i, j) - 480;
            got.at(i, j) = after.at(i, j);
        }
    EXPECT_TRUE(stars_and_sky_kept(field, got, field_spec().stars, Judge{59000, 2.0})) << run.output;
}

TEST(MfoBias, WithoutBiassecNothingIsOffered) {
    TempDir dir;
    write_picture(dir, "raw", raw_frame(), {});
    const std::string bytes = dir.read("raw.fits");
    const XovRun run = run_xov(dir, "rdis 1 raw\nmfo\nbias 1\n\nq\nstop\n");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(xovtest::occurrences(run.lines, "  Enter X (I) limints of bias strip:   *** no bias strip in the header (BIASSEC): "
                                              "a strip is needed, nothing done ***"),
              1)
        << run.output;
    EXPECT_EQ(dir.read("raw.fits"), bytes);
}

// A flat of about 12000 counts (slopes of 10 % and 6 % across the
// picture) in frame 2: "pdiv" with the divisor typed offers the flat's
// mean as the scale, so that Enter keeps the picture's level: every star's
// flux and every sky block come out as drawn, times the mean over the
// flat.  The divisor, the flat of "fdiv" and the frame of "psub" are not
// offered: a frame taken blindly may hold a star picture.
TEST(MfoDivision, TheScaleOfferedIsTheFlatsMean) {
    TempDir dir;
    const Image field = xovtest::draw_bleed_frame(field_spec());
    write_picture(dir, "f", field, {"SATURATE= 60000"});
    Image flat(kSize, kSize, 0);
    double sum = 0.0;
    for (int j = 1; j <= kSize; ++j)
        for (int i = 1; i <= kSize; ++i) {
            flat.at(i, j) = static_cast<int>(std::lround(12000.0 * (0.95 + 0.1 * i / kSize) * (0.97 + 0.06 * j / kSize)));
            sum += flat.at(i, j);
        }
    const double mean = sum / (kSize * kSize);
    write_picture(dir, "flat", flat, {});
    const XovRun run = run_xov(dir, "rdis 1 f\nrdis 2 flat\nmfo\npdiv 1\n2\n\nq\nstop\n");
    EXPECT_EQ(run.status, 0) << run.output;
    Judge jd{59000, 32.0};
    jd.factor = [&](double x, double y) {
        return mean / flat.at(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
    };
    const Image after = read_picture(dir, "f");
    EXPECT_TRUE(stars_and_sky_kept(field, after, field_spec().stars, jd)) << run.output;
}

TEST(MfoDivision, NoOperandFrameIsOffered) {
    struct Case {
        const char* what;
        std::string lines;
        const char* ending;
    };
    const std::vector<Case> cases = {
        {"pdiv", "pdiv 1\n\n\n", "  Enter divisor frame number:   *** a divisor frame is needed, nothing done ***"},
        {"fdiv", "fdiv 1\n\n", "  Enter divisor frame number:   *** a divisor frame is needed, nothing done ***"},
        {"psub", "psub 1\n\n",
         "  Enter frame number of frame to be subtracted:   *** a frame to subtract is needed, nothing done ***"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const Image field = xovtest::draw_bleed_frame(field_spec());
        write_picture(dir, "f", field, {"SATURATE= 60000"});
        write_picture(dir, "g", field, {"SATURATE= 60000"});
        const std::string bytes = dir.read("f.fits");
        // Frame 2 holds a star picture.
        const XovRun run = run_xov(dir, "rdis 1 f\nrdis 2 g\nmfo\n" + c.lines + "q\nstop\n");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(xovtest::occurrences(run.lines, c.ending), 1) << run.output;
        EXPECT_EQ(dir.read("f.fits"), bytes);
    }
}

// ---------------------------------------------------------------- mfo line flattening

// mfo "lflt" and "pflt" offer the longest length before any picture is
// read; each listed picture is then checked to allow it.  A listed copy
// of pix.fits, whose galaxy no running median of 499 keeps, is skipped
// with a line and its file not written; the star field listed with it is
// flattened and keeps its stars.
TEST(MfoLineFlattening, APictureWhoseObjectsAreTooWideIsSkipped) {
    for (const char* word : {"lflt", "pflt"}) {
        SCOPED_TRACE(word);
        TempDir dir;
        std::filesystem::copy_file(std::string(XOV_TESTS_DIR) + "/e2e/data/pix.fits", dir.file("pix.fits"));
        std::filesystem::permissions(dir.file("pix.fits"),
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        const Image field = xovtest::draw_bleed_frame(field_spec());
        write_picture(dir, "f", field, {"SATURATE= 60000"});
        const std::string bytes = dir.read("pix.fits");
        const std::string degree = std::string(word) == "pflt" ? "\n" : "";
        const XovRun run =
            run_xov(dir, "rdis 1 pix\nrdis 1 f\nmfo\n" + std::string(word) + " 1 2\n\n\n" + degree + "q\nstop\n");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("  Enter smoothing length in pixels (ODD, dflt: 499 ): "), std::string::npos) << run.output;
        EXPECT_EQ(xovtest::occurrences(run.lines, kNoPicture), 1) << run.output;
        EXPECT_EQ(xovtest::occurrences(run.lines, "  ---- Directory FILE #  2  line-FLATTENED"), 1) << run.output;
        EXPECT_EQ(dir.read("pix.fits"), bytes);
        EXPECT_TRUE(stars_and_sky_kept(field, read_picture(dir, "f"), field_spec().stars, Judge{59950, 32.0})) << run.output;
    }
}

}  // namespace
