// The row and column flattenings ("cfla", "pcfl", "rfla", "prfl", and
// "cfla"/"rfla" through "mfo") through the real program beside lines that
// are not the sky: an unrepaired hot or dead column (row), a column of
// blank pixels, and a saturated star's bleed trail.  Such a line takes no
// part in its neighbours' running mean, so every other line keeps its level
// within 1 %; on an ordinary frame (a line-to-line pattern to flatten,
// stars, noise) the result is what the running mean of all lines gives.
// The same pixels on other skies (a constant added): a sky clearly above 0
// is flattened alike, a sky at or near 0 leaves the picture as it was with
// one line.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <random>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "support/bleedframe.h"
#include "support/blankframe.h"
#include "support/fitsfixture.h"
#include "support/image.h"
#include "support/noise.h"
#include "support/testsupport.h"

namespace {

using xovtest::FrameSpec;
using xovtest::FrameStar;
using xovtest::Image;
using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::XovRun;

constexpr int kSize = 300;
constexpr double kSky = 1000.0;
constexpr double kFullWell = 60000.0;
constexpr int kBlank = -999999;  // the BLANK value of the files written

// A flattening word: its script after "rdis 1 f" and whether it flattens
// columns; mfo changes f.fits itself, the others write out.fits.
struct Word {
    const char* what;
    std::string script;
    bool columns;
    bool mfo;
};

void PrintTo(const Word& w, std::ostream* os) { *os << w.what; }

const std::vector<Word> kWords = {
    {"Cfla", "cfla 1\n\nwdis 1 out\nflat\n", true, false},
    {"Pcfl", "pcfl 1\n\n\n\nwdis 1 out\nflat\n", true, false},
    {"MfoCfla", "mfo\ncfla 1\n\nq\n", true, true},
    {"Rfla", "rfla 1\n\nwdis 1 out\nflat\n", false, false},
    {"Prfl", "prfl 1\n\n\n\nwdis 1 out\nflat\n", false, false},
    {"MfoRfla", "mfo\nrfla 1\n\nq\n", false, true},
};

// Stars below saturation on a grid, and one saturated star whose charge
// bleeds along its column (line kTrail; a trail through most of it).
constexpr int kTrail = 200;

std::vector<FrameStar> field_stars() {
    std::vector<FrameStar> s;
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int gy = 0; gy < 6; ++gy)
        for (int gx = 0; gx < 6; ++gx)
            s.push_back({25.0 + 50.0 * gx + 4.0 * u(gen), 25.0 + 50.0 * gy + 4.0 * u(gen), 5000.0 * std::pow(8.0, u(gen))});
    s.push_back({kTrail + 0.4, 150.3, 1.2e7});
    return s;
}

// The sensitivity of line k: a wave of 5 % over 150 lines (its steepest
// slope, at lines 150 and 225, is 0.2 % a line) and a line-to-line
// pattern of 1 % rms.
double line_gain(int k) {
    static const std::vector<double> pattern = [] {
        xovtest::Noise n(17);
        std::vector<double> v(kSize + 1);
        for (double& x : v) x = 0.01 * n();
        return v;
    }();
    return 1.0 + 0.05 * std::sin(2.0 * M_PI * k / 150.0) + pattern[static_cast<std::size_t>(k)];
}

// The frame seen through line_gain (of the column for the column words, of
// the row for the row words: the frame is turned for them, and the trail
// runs along a row).
Image field(bool columns) {
    FrameSpec f;
    f.ni = f.nj = kSize;
    f.sky = kSky;
    f.full_well = kFullWell;
    f.cosmics = 30;
    f.seed = 11;
    f.stars = field_stars();
    f.gain = [](int i, int) { return line_gain(i); };
    Image p = xovtest::draw_bleed_frame(f);
    if (columns) return p;
    Image t(kSize, kSize, 0);
    for (int j = 1; j <= kSize; ++j)
        for (int i = 1; i <= kSize; ++i) t.at(i, j) = p.at(j, i);
    return t;
}

// Line k of the picture (a column or a row), position m along it.
int& at(Image& p, bool columns, int k, int m) { return columns ? p.at(k, m) : p.at(m, k); }
int at(const Image& p, bool columns, int k, int m) { return columns ? p.at(k, m) : p.at(m, k); }

double median_of(std::vector<double> v) {
    if (v.empty()) return 0.0;
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// The sky of line k: the median of its valued pixels below `high`.
double line_sky(const Image& p, bool columns, int k, int high) {
    std::vector<double> v;
    for (int m = 1; m <= kSize; ++m) {
        const int x = at(p, columns, k, m);
        if (x != kBlank && x < high) v.push_back(x);
    }
    return median_of(v);
}

// Whether line k holds a pixel at or above `high`.
bool saturated_line(const Image& p, bool columns, int k, int high) {
    for (int m = 1; m <= kSize; ++m)
        if (at(p, columns, k, m) >= high) return true;
    return false;
}

void write_picture(const TempDir& dir, const Image& p, int saturate) {
    ASSERT_EQ(xovtest::write_fits(dir.file("f.fits"), {{p.ni, p.nj, LONG_IMG,
                                                        {"SATURATE= " + std::to_string(saturate), "BLANK = " + std::to_string(kBlank)},
                                                        [&p](int i, int j) { return p.at(i, j); }}}),
              0);
}

// The picture a run leaves, blank pixels as kBlank.
Image result_of(const TempDir& dir, const Word& w) {
    const auto r = xovtest::read_fits_real(dir.file(w.mfo ? "f.fits" : "out.fits"));
    EXPECT_EQ(r.status, 0) << w.what;
    Image p(static_cast<int>(r.n1), static_cast<int>(r.n2), 0);
    for (std::size_t k = 0; k < r.v.size() && k < p.v.size(); ++k)
        p.v[k] = std::isnan(r.v[k]) ? kBlank : static_cast<int>(std::lround(r.v[k]));
    return p;
}

// The field flattened by word w on a sky raised by `add`: the picture
// written (SATURATE 60000 + add), the run and the picture it leaves.
struct Flattened {
    Image before, after;
    XovRun run;
    int high = 0;
};
Flattened flatten(const TempDir& dir, const Word& w, bool columns, int add) {
    Flattened f{field(columns).shifted(add), Image(0, 0, 0), {}, 60000 + add};
    write_picture(dir, f.before, f.high);
    f.run = run_xov(dir, "rdis 1 f\n" + w.script + "stop\n");
    f.after = result_of(dir, w);
    return f;
}

// ---------------------------------------------------------------- bad lines

// One bad line or two: what it holds along its length (from the frame's
// pixel there), at line kBadLine and, where `second` is set, a dead line
// at kSecondBad as well (two bad lines within one running mean).
struct Bad {
    const char* what;
    std::function<int(int pixel, int m)> value;
    bool second = false;
};

void PrintTo(const Bad& b, std::ostream* os) { *os << b.what; }

constexpr int kBadLine = 150, kSecondBad = 157;

int dead(int v) { return static_cast<int>(std::lround(0.02 * (v - kSky))); }

const std::vector<Bad> kBads = {
    // A hot column: 2.85 times the charge (the 11 %).
    {"Hot", [](int v, int) { return static_cast<int>(std::lround(2.85 * v)); }},
    // A column hot by 30 %: a 2 % shift of fourteen columns.
    {"Warm", [](int v, int) { return static_cast<int>(std::lround(1.3 * v)); }},
    // A dead column: read noise about 0 (the 7 %).
    {"Dead", [](int v, int) { return dead(v); }},
    // A column at 70 % of the charge.
    {"Weak", [](int v, int) { return static_cast<int>(std::lround(0.7 * v)); }},
    // A hot column that begins at a hot pixel a third of the way up.
    {"HotFromAPixel", [](int v, int m) { return m >= 100 ? v + 3000 : v; }},
    // Blank pixels throughout.
    {"Blank", [](int, int) { return kBlank; }},
    // A hot column and a dead one seven lines apart.
    {"HotAndDead", [](int v, int) { return static_cast<int>(std::lround(2.85 * v)); }, true},
};

// The flattening words; "sfla" (blocks, no running mean of lines) is
// judged beside the bad lines too.
const std::vector<Word> kWithBlocks = [] {
    std::vector<Word> w = kWords;
    w.push_back({"Sfla", "sfla 1\n41\nwdis 1 out\nflat\n", true, false});
    return w;
}();

class BadLine : public ::testing::TestWithParam<std::tuple<Word, Bad>> {};

// The frame with and without the bad lines, flattened alike: every other
// line (the bleeding star's among them) keeps, within 1 %, the sky the
// flattening gives it without them, and the bad lines are neither blown up
// nor wiped out: they are scaled as the frame without them scales them
// (within 1 %); blank pixels stay blank.
TEST_P(BadLine, OtherLinesKeepTheirLevel) {
    const Word& w = std::get<0>(GetParam());
    const Bad& b = std::get<1>(GetParam());
    TempDir clean_dir, bad_dir;
    const Image clean = field(w.columns);
    Image bad = clean;
    std::vector<int> bad_lines = {kBadLine};
    for (int m = 1; m <= kSize; ++m) at(bad, w.columns, kBadLine, m) = b.value(at(clean, w.columns, kBadLine, m), m);
    if (b.second) {
        bad_lines.push_back(kSecondBad);
        for (int m = 1; m <= kSize; ++m) at(bad, w.columns, kSecondBad, m) = dead(at(clean, w.columns, kSecondBad, m));
    }
    write_picture(clean_dir, clean, 60000);
    write_picture(bad_dir, bad, 60000);
    const std::string script = "rdis 1 f\n" + w.script + "stop\n";
    const std::vector<XovRun> runs = xovtest::run_xov_many({{&clean_dir, script}, {&bad_dir, script}}, 2);
    for (const XovRun& run : runs) {
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output.find("nothing done"), std::string::npos) << run.output;
    }
    const Image clean_after = result_of(clean_dir, w), bad_after = result_of(bad_dir, w);
    ASSERT_EQ(clean_after.v.size(), clean.v.size());
    ASSERT_EQ(bad_after.v.size(), clean.v.size());
    ASSERT_NE(clean_after.v, clean.v) << runs[0].output;
    int moved = 0;
    double worst = 0.0;
    for (int k = 1; k <= kSize; ++k) {
        if (std::find(bad_lines.begin(), bad_lines.end(), k) != bad_lines.end()) continue;
        const double want = line_sky(clean_after, w.columns, k, 59950), got = line_sky(bad_after, w.columns, k, 59950);
        worst = std::max(worst, std::fabs(got / want - 1.0));
        if (std::fabs(got / want - 1.0) > 0.01 && ++moved <= 5)
            ADD_FAILURE() << "line " << k << ": sky " << want << " without the bad lines, " << got << " beside them";
    }
    EXPECT_EQ(moved, 0) << "largest change " << worst << "\n" << runs[1].output;
    for (const int k : bad_lines) {
        const double scale = line_sky(clean_after, w.columns, k, 59950) / line_sky(clean, w.columns, k, 59950);
        for (int m = 1; m <= kSize; ++m) {
            const int v0 = at(bad, w.columns, k, m), v1 = at(bad_after, w.columns, k, m);
            if (v0 == kBlank) {
                ASSERT_EQ(v1, kBlank) << "line " << k << " at " << m;
            } else {
                ASSERT_NEAR(v1, v0 * scale, 0.01 * std::fabs(v0) + 1.0) << "line " << k << " at " << m;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Flattenings, BadLine,
                         ::testing::Combine(::testing::ValuesIn(kWithBlocks), ::testing::ValuesIn(kBads)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).what) + "_" + std::get<1>(info.param).what;
                         });

// ---------------------------------------------------------------- the ordinary frame, on every sky

// The line flattening's result on the frame: every line scaled by the mean
// level of all lines over the running mean of the levels of the 15 lines
// about it (7 on each side, cut at the ends), the levels those of the
// lines' sensitivity on a sky of kSky, plus `add`.
double running_mean_scale(int k, double add) {
    double ref = 0.0;
    for (int m = 1; m <= kSize; ++m) ref += kSky * line_gain(m) + add;
    ref /= kSize;
    double sum = 0.0;
    int n = 0;
    for (int m = std::max(k - 7, 1); m <= std::min(k + 7, kSize); ++m, ++n) sum += kSky * line_gain(m) + add;
    return ref * n / sum;
}

// A sky: the constant added to the frame's pixels, and whether a
// flattening can divide by it.
struct Sky {
    const char* what;
    int add;
    bool flattens;
};

void PrintTo(const Sky& s, std::ostream* os) { *os << s.what; }

const std::vector<Sky> kSkies = {
    {"Sky1000", 0, true},  {"Sky30000", 29000, true}, {"Sky100", -900, false},
    {"Sky0", -1000, false}, {"SkyMinus2000", -3000, false},
};

// The line that ends a flattening that divides by no level.
const char* const kNoLevel = " *** the reference lines have no sky level clearly above 0, nothing done ***";
const char* const kNoBlockLevel = " *** a block's sky is not clearly above 0: no flat factors, the picture is left as it was ***";

class OnEverySky : public ::testing::TestWithParam<std::tuple<Word, Sky>> {};

// The same pixels on other skies.  Where the sky is clearly above 0 (by
// five times the pixels' noise of about 32), every line comes out as the
// running mean of the lines' levels gives it: its sky, the lines a pixel
// of the trail crosses aside, multiplied by the scale within 0.1 % (the
// noise of a running mean of 15 line skies is about 0.05 %), so that no
// line, the trail's neighbours included, is moved by the trail or by a
// line of stars.  At a sky of 100, 0 or below, the command changes nothing
// and says so in one line.
TEST_P(OnEverySky, FlattensByTheRunningMeanOrSaysWhyNot) {
    const Word& w = std::get<0>(GetParam());
    const Sky& sky = std::get<1>(GetParam());
    TempDir dir;
    const Flattened f = flatten(dir, w, w.columns, sky.add);
    const Image &before = f.before, &after = f.after;
    const XovRun& run = f.run;
    const int high = f.high;
    EXPECT_EQ(run.status, 0) << run.output;
    ASSERT_EQ(after.v.size(), before.v.size());
    if (!sky.flattens) {
        // Nothing changed, with one line; or, where a few lines of the wave's
        // crests stand clearly above 0, the lines left as they were counted
        // in one line and none of the others blown up or wiped out.
        if (xovtest::occurrences(run.lines, kNoLevel) == 1) {
            EXPECT_EQ(after.v, before.v);
            return;
        }
        int kept = 0;
        for (int k = 1; k <= kSize; ++k) {
            bool same = true;
            for (int m = 1; m <= kSize && same; ++m) same = at(after, w.columns, k, m) == at(before, w.columns, k, m);
            kept += same;
            const double s0 = line_sky(before, w.columns, k, high - 50), s1 = line_sky(after, w.columns, k, high - 50);
            EXPECT_NEAR(s1, s0, std::max(0.05 * std::fabs(s0), 3.0)) << "line " << k;
        }
        // The lines counted are among those unchanged (a scale near 1 may
        // also leave a line's pixels as they were).
        const std::regex said("   \\+\\+\\+ (\\d+) " + std::string(w.columns ? "columns" : "rows") +
                              " left as they were: no level to flatten by \\(saturated, or near 0\\) \\+\\+\\+");
        int counted = -1;
        for (const std::string& l : run.lines) {
            std::smatch m;
            if (std::regex_match(l, m, said)) counted = std::stoi(m[1]);
        }
        EXPECT_GT(counted, 0) << run.output;
        EXPECT_LE(counted, kept);
        return;
    }
    EXPECT_EQ(run.output.find("nothing done"), std::string::npos) << run.output;
    int off = 0, judged = 0;
    double worst = 0.0;
    for (int k = 1; k <= kSize; ++k) {
        if (saturated_line(before, w.columns, k, high - 50)) continue;
        ++judged;
        const double s0 = line_sky(before, w.columns, k, high - 50), s1 = line_sky(after, w.columns, k, high - 50);
        const double want = s0 * running_mean_scale(k, sky.add);
        worst = std::max(worst, std::fabs(s1 / want - 1.0));
        if (std::fabs(s1 - want) > 0.005 * want && ++off <= 5)
            ADD_FAILURE() << "line " << k << ": sky " << s0 << " became " << s1 << " against " << want;
    }
    EXPECT_GE(judged, kSize - 6);
    EXPECT_EQ(off, 0) << "largest departure " << worst << "\n" << run.output;
}

INSTANTIATE_TEST_SUITE_P(Flattenings, OnEverySky, ::testing::Combine(::testing::ValuesIn(kWords), ::testing::ValuesIn(kSkies)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).what) + "_" + std::get<1>(info.param).what;
                         });

// "sfla" on the same skies: where every block's sky is clearly above 0 the
// picture is flattened without a block blown up or wiped out (every 50 x
// 50 block's sky within 7 % of what it was: the sensitivity varies by 6 %
// at most); at a sky of 100, 0 or below nothing changes, with one line.
class SflaOnEverySky : public ::testing::TestWithParam<Sky> {};

TEST_P(SflaOnEverySky, FlattensOrSaysWhyNot) {
    const Sky& sky = GetParam();
    const Word w{"Sfla", "sfla 1\n41\nwdis 1 out\nflat\n", true, false};
    TempDir dir;
    const Flattened f = flatten(dir, w, true, sky.add);
    const Image &before = f.before, &after = f.after;
    const XovRun& run = f.run;
    const int high = f.high;
    EXPECT_EQ(run.status, 0) << run.output;
    ASSERT_EQ(after.v.size(), before.v.size());
    if (!sky.flattens) {
        EXPECT_EQ(xovtest::occurrences(run.lines, kNoBlockLevel), 1) << run.output;
        EXPECT_EQ(after.v, before.v);
        return;
    }
    EXPECT_NE(after.v, before.v);
    EXPECT_EQ(run.output.find("nothing done"), std::string::npos) << run.output;
    for (int j0 = 1; j0 + 49 <= kSize; j0 += 50)
        for (int i0 = 1; i0 + 49 <= kSize; i0 += 50) {
            std::vector<double> v0, v1;
            for (int j = j0; j < j0 + 50; ++j)
                for (int i = i0; i < i0 + 50; ++i)
                    if (before.at(i, j) < high - 50) {
                        v0.push_back(before.at(i, j));
                        v1.push_back(after.at(i, j));
                    }
            const double s0 = median_of(v0), s1 = median_of(v1);
            EXPECT_NEAR(s1, s0, 0.07 * s0) << "block at " << i0 << ", " << j0;
        }
}

INSTANTIATE_TEST_SUITE_P(Flattenings, SflaOnEverySky, ::testing::ValuesIn(kSkies), xovtest::PrintedCaseName());

}  // namespace
