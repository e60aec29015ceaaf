// Pixel arithmetic and pixel edits on pictures with pixels without a value,
// through the real program: the M51 frame with a blank block and a blank
// column (and a second copy blank elsewhere) is changed by every word, the
// result written and read back, and compared with the same words on the
// frame without blanks.  Blank pixels stay blank, no other pixel becomes
// blank, no blank is counted as clipped or replaced, and valued pixels get
// the values they get without blanks (window operations next to a blank:
// from their valued neighbours only).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/blankframe.h"
#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::BlankLayout;
using xovtest::RealPicture;
using xovtest::read_fits_real;
using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::write_pix_with_blanks;

constexpr int kN = 512;

// The frame's blanks (a block and a column) and the second picture's,
// which overlap the first's nowhere.
const BlankLayout kFirst{};
const BlankLayout kSecond{150, 60, 40, 420};
const BlankLayout kNone{1, 1, 0, 0};

// A pixel read back without a value: NaN from a reader that honours BLANK,
// or the store's marker where a file carries it without a BLANK card.
bool no_value(double v) { return std::isnan(v) || v == -2147483648.0; }

// Which pixels of a result are blank.
enum class Blanks { none, first, second, both };

bool expected_blank(Blanks b, int i, int j) {
    switch (b) {
        case Blanks::none:
            return false;
        case Blanks::first:
            return kFirst.blank(i, j);
        case Blanks::second:
            return kSecond.blank(i, j);
        default:
            return kFirst.blank(i, j) || kSecond.blank(i, j);
    }
}

// Distance in pixels (the larger of the two) from (i, j) to the nearest
// pixel blank under `b`, up to `limit`; limit + 1 when farther.
int blank_distance(Blanks b, int i, int j, int limit) {
    for (int d = 0; d <= limit; ++d)
        for (int jj = j - d; jj <= j + d; ++jj)
            for (int ii = i - d; ii <= i + d; ++ii)
                if (ii >= 1 && ii <= kN && jj >= 1 && jj <= kN && expected_blank(b, ii, jj)) return d;
    return limit + 1;
}

// The convolution kernel: a 3 x 3 bell, sum 16.
const int kKernel[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};

// The bad pixels of the mask for "bpfi": runs beside the blank column and
// at every side of the blank block, whose nearest good pixels on one side
// are blank, and runs far from any blank.
struct BadRun {
    int i1, i2, j1, j2;
};
const std::vector<BadRun> kBad = {
    {99, 99, 200, 260},   // beside the blank column, along it
    {101, 102, 330, 331}, // right of the column
    {295, 300, 330, 330}, // left of the block
    {351, 353, 340, 341}, // right of the block
    {320, 321, 297, 300}, // below the block
    {330, 331, 351, 352}, // above the block
    {200, 200, 400, 405}, // far from any blank: a short column run
    {450, 454, 100, 100}, // far from any blank: a short row run
};
bool bad(int i, int j) {
    for (const BadRun& b : kBad)
        if (i >= b.i1 && i <= b.i2 && j >= b.j1 && j <= b.j2) return true;
    return false;
}

// The pictures of one run: a.fits and b.fits with or without blanks, the
// kernel k.fits and the mask m.fits.
struct Runs {
    TempDir with, without;
    Runs() {
        EXPECT_EQ(write_pix_with_blanks(with.file("a.fits"), kFirst), 0);
        EXPECT_EQ(write_pix_with_blanks(with.file("b.fits"), kSecond), 0);
        EXPECT_EQ(write_pix_with_blanks(without.file("a.fits"), kNone), 0);
        EXPECT_EQ(write_pix_with_blanks(without.file("b.fits"), kNone), 0);
        for (const TempDir* d : {&with, &without}) {
            EXPECT_EQ(xovtest::write_fits(d->file("k.fits"),
                                          {{3, 3, SHORT_IMG, {}, [](int i, int j) { return kKernel[j - 1][i - 1]; }}}),
                      0);
            EXPECT_EQ(xovtest::write_fits(d->file("m.fits"),
                                          {{kN, kN, SHORT_IMG, {}, [](int i, int j) { return bad(i, j) ? 1 : 0; }}}),
                      0);
        }
    }
};

// The original frame's pixels.
const RealPicture& original() {
    static const RealPicture pix = read_fits_real(std::string(XOV_TESTS_DIR) + "/e2e/data/pix.fits");
    return pix;
}

// One word run on both pairs of pictures: the script, the files it writes
// and which pixels of each are blank; `near` pixels from a blank valued
// pixels may differ from the run without blanks (a window reaching the
// blank), `exempt` names further pixels that may.
struct Case {
    const char* name;
    std::string script;
    std::vector<std::pair<std::string, Blanks>> outputs;
    int near = -1;
    std::function<bool(int, int)> exempt{};
};

// A case as test output names it.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Checks every output of a case; returns the outputs read (with blanks,
// without) for further checks.
struct Outputs {
    std::vector<RealPicture> with, without;
    std::string out_with, out_without;
};

Outputs run_case(const Case& c) {
    Runs runs;
    const auto rw = run_xov(runs.with, c.script + "stop\n");
    const auto ro = run_xov(runs.without, c.script + "stop\n");
    Outputs o;
    o.out_with = rw.output;
    o.out_without = ro.output;
    EXPECT_EQ(rw.status, 0) << rw.output;
    // No blank is counted as clipped.
    EXPECT_EQ(rw.output.find("clipped"), std::string::npos) << rw.output;
    for (const auto& [file, blanks] : c.outputs) {
        SCOPED_TRACE(file);
        const RealPicture w = read_fits_real(runs.with.file(file + ".fits"));
        const RealPicture f = read_fits_real(runs.without.file(file + ".fits"));
        EXPECT_EQ(w.status, 0) << rw.output;
        EXPECT_EQ(f.status, 0) << ro.output;
        if (w.status != 0 || f.status != 0 || w.n1 != kN || w.n2 != kN || f.n1 != kN || f.n2 != kN) {
            ADD_FAILURE() << "no result " << file;
            continue;
        }
        long long wrong_blank = 0, lost_blank = 0, differ = 0;
        std::string first;
        for (int j = 1; j <= kN; ++j)
            for (int i = 1; i <= kN; ++i) {
                const double v = w.at(i, j);
                const bool want = expected_blank(blanks, i, j);
                if (want != no_value(v)) {
                    (want ? lost_blank : wrong_blank) += 1;
                    if (first.empty())
                        first = "(" + std::to_string(i) + "," + std::to_string(j) + ") = " + std::to_string(v);
                    continue;
                }
                if (want) continue;
                if (c.near >= 0 && blank_distance(blanks, i, j, c.near) <= c.near) continue;
                if (c.exempt && c.exempt(i, j)) continue;
                if (v != f.at(i, j)) {
                    ++differ;
                    if (first.empty())
                        first = "(" + std::to_string(i) + "," + std::to_string(j) + ") = " + std::to_string(v) +
                                " against " + std::to_string(f.at(i, j));
                }
            }
        EXPECT_EQ(lost_blank, 0) << "blank pixels given a value; first " << first;
        EXPECT_EQ(wrong_blank, 0) << "valued pixels made blank; first " << first;
        EXPECT_EQ(differ, 0) << "valued pixels unlike the frame without blanks; first " << first;
        o.with.push_back(w);
        o.without.push_back(f);
    }
    return o;
}

class BlankArithE2E : public ::testing::TestWithParam<Case> {};

TEST_P(BlankArithE2E, KeepsTheBlankPixelsBlankAndTheOthersAsWithoutBlanks) { run_case(GetParam()); }

const Case kCases[] = {
    {"CarMultiplies", "rdis 1 a\ncar 1 *1000\nwdis 1 r\nr\n", {{"r", Blanks::first}}},
    {"CarDivides", "rdis 1 a\ncar 1 /3\nwdis 1 r\nr\n", {{"r", Blanks::first}}},
    {"CarAdds", "rdis 1 a\ncar 1 +2000000000\nwdis 1 r\nr\n", {{"r", Blanks::first}}},
    {"CarSubtracts", "rdis 1 a\ncar 1 -2000000000\nwdis 1 r\nr\n", {{"r", Blanks::first}}},
    {"CarInABox", "rdis 1 a\nboxe 2 80 120 200 240\ncar 1 *7 box2\nwdis 1 r\nr\n", {{"r", Blanks::first}}},
    {"ParOfTwoFrames", "rdis 1 a\nrdis 2 b\npar p3=2*p1-p2+0.5*p2\nwdis 3 r\nr\n", {{"r", Blanks::both}}},
    {"ParDividesByAFrame", "rdis 1 a\nrdis 2 b\npar p3=p1/p2\nwdis 3 r\nr\n", {{"r", Blanks::both}}},
    {"Sum", "rdis 1 a\nrdis 2 b\nsum 1 2 3\nwdis 3 r\nr\n", {{"r", Blanks::both}}},
    {"Aver", "rdis 1 a\nrdis 2 b\naver 1 2 3\nwdis 3 r\nr\n", {{"r", Blanks::both}}},
    {"Pdiv", "rdis 1 a\nrdis 2 b\ncar 2 -88\npdiv 1 2 3 1000\nwdis 3 r\nr\n", {{"r", Blanks::both}}},
    {"RpgeReplacesAboveALimit", "rdis 1 a\nrpge 1\n3000\n3000\nwdis 1 r\nr\n", {{"r", Blanks::first}}},
    {"RpsaPerturbsTheBrightPixels", "rdis 1 a\nrpsa 1 3000\nwdis 1 r\nr\n", {{"r", Blanks::first}}},
    // Two exposures compared: nothing to clean in copies of one frame.
    {"Clcr",
     "rdis 1 a\nrdis 2 b\nclcr 1 2\n0 0\n5\nwdis 1 ca\nca\nwdis 2 cb\ncb\n",
     {{"ca", Blanks::first}, {"cb", Blanks::second}}},
    // Masked pixels repaired from their nearest valued pixels; those whose
    // nearest unmasked pixels are blank differ (checked apart).
    {"Bpfi", "rdis 1 a\nrdis 2 m\nbpfi 1 2\nwdis 1 r\nr\n", {{"r", Blanks::first}}, -1,
     [](int i, int j) { return bad(i, j) && blank_distance(Blanks::first, i, j, 12) <= 12; }},
    {"Ssum", "rdis 1 a\nrdis 2 b\nssum 1 2 3\n1 1\n1 1\nwdis 3 r\nr\n", {{"r", Blanks::both}}},
    {"Ssub", "rdis 1 a\nrdis 2 b\nssub 1 2 3\n1 1\n1 1\ncar 3 +100\nwdis 3 r\nr\n", {{"r", Blanks::both}}},
    {"Lsub", "rdis 1 a\nlsub 1\n0.5 -0.25 10\nwdis 1 r\nr\n", {{"r", Blanks::first}}},
    {"Copy", "rdis 1 a\ncopy 1 3\nwdis 3 r\nr\n", {{"r", Blanks::first}}},
    {"MfoSubtracts", "rdis 1 a\nrdis 2 b\ncar 2 /4\nmfo\npsub 1\n2\nq\n", {{"a", Blanks::both}}},
    {"MfoDivides", "rdis 1 a\nrdis 2 b\nmfo\npdiv 1\n2\n1000\nq\n", {{"a", Blanks::both}}},
    // The average of several pictures is the mean of those with a value.
    {"MfoAverages", "rdis 1 a\nrdis 1 b\nmfo\naver 1 2\ny\nav\nmean\nq\n", {{"av", Blanks::none}}},
};

INSTANTIATE_TEST_SUITE_P(Words, BlankArithE2E, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// The original frame's value at (i, j), 0 where the first layout is blank.
long long valued(int i, int j) { return kFirst.blank(i, j) ? 0 : static_cast<long long>(original().at(i, j)); }

// sum / norm rounded half away from zero.
long long rounded(long long sum, long long norm) {
    const long long q = sum / norm, r = sum % norm;
    return 2 * std::llabs(r) >= std::llabs(norm) ? q + ((sum < 0) != (norm < 0) ? -1 : 1) : q;
}

TEST(BlankArithE2E, ConvolutionBesideABlankTakesItsValuedPixelsOnly) {
    // Beside a blank the kernel's sum over the valued pixels divides the
    // sum of those pixels; places beyond the picture still count as 0.
    const Case c{"conv", "rdis 1 a\nrdis 2 k\nconv 1 2 3\nwdis 3 r\nr\n", {{"r", Blanks::first}}, 1};
    const Outputs o = run_case(c);
    ASSERT_EQ(o.with.size(), 1u);
    ASSERT_EQ(original().n1, kN);
    long long checked = 0, wrong = 0;
    std::string first;
    for (int j = 1; j <= kN; ++j)
        for (int i = 1; i <= kN; ++i) {
            if (kFirst.blank(i, j) || blank_distance(Blanks::first, i, j, 1) > 1) continue;
            long long sum = 0, norm = 16;
            for (int b = -1; b <= 1; ++b)
                for (int a = -1; a <= 1; ++a) {
                    const int ii = i + a, jj = j + b;
                    if (ii < 1 || ii > kN || jj < 1 || jj > kN) continue;
                    const int k = kKernel[b + 1][a + 1];
                    if (kFirst.blank(ii, jj))
                        norm -= k;
                    else
                        sum += k * valued(ii, jj);
                }
            ++checked;
            const double got = o.with[0].at(i, j);
            if (got != static_cast<double>(rounded(sum, norm))) {
                ++wrong;
                if (first.empty())
                    first = "(" + std::to_string(i) + "," + std::to_string(j) + ") " + std::to_string(got) + " for " +
                            std::to_string(rounded(sum, norm));
            }
        }
    EXPECT_GT(checked, 500);
    EXPECT_EQ(wrong, 0) << first;
}

TEST(BlankArithE2E, RpleCountsOnlyValuedPixelsBelowItsLimit) {
    const Case c{"rple", "rdis 1 a\nrple 1\n80\n0\nwdis 1 r\nr\n", {{"r", Blanks::first}}};
    const Outputs o = run_case(c);
    long long truth = 0;
    for (int j = 1; j <= kN; ++j)
        for (int i = 1; i <= kN; ++i) truth += !kFirst.blank(i, j) && original().at(i, j) < 80.0;
    ASSERT_GT(truth, 0);
    // The count line is free form: "  ...  N  Pixels replaced".
    const auto at = o.out_with.find("Pixels replaced");
    ASSERT_NE(at, std::string::npos) << o.out_with;
    const auto dots = o.out_with.rfind("...", at);
    ASSERT_NE(dots, std::string::npos) << o.out_with;
    EXPECT_EQ(std::strtoll(o.out_with.c_str() + dots + 3, nullptr, 10), truth) << o.out_with;
}

TEST(BlankArithE2E, CosmicRayMapMarksNoBlankPixel) {
    // The map of hits: none on a blank pixel; beside a blank the filter
    // box and the sharpness test take the valued pixels only, so hits a
    // few pixels from any blank are those of the frame without blanks.
    const Case c{"crm1",
                 "rdis 1 a\ncrm1 1 3\n5 5\np\n3\n0\nwdis 3 map\nmap\n",
                 {{"map", Blanks::none}},
                 -1,
                 [](int i, int j) { return blank_distance(Blanks::first, i, j, 3) <= 3; }};
    const Outputs o = run_case(c);
    ASSERT_EQ(o.with.size(), 1u);
    long long hits = 0, on_blank = 0;
    for (int j = 1; j <= kN; ++j)
        for (int i = 1; i <= kN; ++i) {
            hits += o.without[0].at(i, j) == 1.0;
            on_blank += kFirst.blank(i, j) && o.with[0].at(i, j) != 0.0;
        }
    EXPECT_GT(hits, 0) << o.out_without;
    EXPECT_EQ(on_blank, 0);
}

TEST(BlankArithE2E, BadPixelRepairBesideABlankUsesValuedPixels) {
    // A masked pixel whose nearest unmasked pixel is blank is repaired from
    // the next valued ones: its value lies within the valued pixels around
    // it (a blank taken as a value would put it near -2^31).
    const Case c{"bpfi", "rdis 1 a\nrdis 2 m\nbpfi 1 2\nwdis 1 r\nr\n", {{"r", Blanks::first}}, -1,
                 [](int i, int j) { return bad(i, j) && blank_distance(Blanks::first, i, j, 12) <= 12; }};
    const Outputs o = run_case(c);
    ASSERT_EQ(o.with.size(), 1u);
    long long checked = 0, outside = 0;
    std::string first;
    for (int j = 1; j <= kN; ++j)
        for (int i = 1; i <= kN; ++i) {
            if (!bad(i, j) || kFirst.blank(i, j) || blank_distance(Blanks::first, i, j, 12) > 12) continue;
            double lo = 1e30, hi = -1e30;
            for (int d = -12; d <= 12; ++d)
                for (const auto& [ii, jj] : {std::pair{i + d, j}, std::pair{i, j + d}}) {
                    if (ii < 1 || ii > kN || jj < 1 || jj > kN || kFirst.blank(ii, jj) || bad(ii, jj)) continue;
                    lo = std::min(lo, original().at(ii, jj));
                    hi = std::max(hi, original().at(ii, jj));
                }
            const double v = o.with[0].at(i, j);
            if (!(v >= lo && v <= hi)) {
                if (outside == 0)
                    first = "(" + std::to_string(i) + "," + std::to_string(j) + ") = " + std::to_string(v) + " outside " +
                            std::to_string(lo) + ".." + std::to_string(hi);
                ++outside;
            }
            ++checked;
        }
    EXPECT_GT(checked, 20);
    EXPECT_EQ(outside, 0) << first;
}

TEST(BlankArithE2E, AddedNoiseLeavesBlankPixelsBlank) {
    // Noise goes onto the valued pixels at or below the threshold; pixels
    // above it and blank pixels stay as they are.
    TempDir dir;
    ASSERT_EQ(write_pix_with_blanks(dir.file("a.fits"), kFirst), 0);
    const auto r = run_xov(dir, "rdis 1 a\naddn 1\n0.02\n1 5\nwdis 1 r\nr\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const auto at = r.output.find("  noise added -- threshold: ");
    ASSERT_NE(at, std::string::npos) << r.output;
    const long t = std::strtol(r.output.c_str() + at + 28, nullptr, 10);
    const RealPicture w = read_fits_real(dir.file("r.fits"));
    ASSERT_EQ(w.status, 0) << r.output;
    ASSERT_EQ(w.n1, kN);
    long long lost = 0, made = 0, above_changed = 0, noised = 0;
    for (int j = 1; j <= kN; ++j)
        for (int i = 1; i <= kN; ++i) {
            const bool blank = kFirst.blank(i, j), got = no_value(w.at(i, j));
            lost += blank && !got;
            made += !blank && got;
            if (blank || got) continue;
            if (original().at(i, j) > static_cast<double>(t))
                above_changed += w.at(i, j) != original().at(i, j);
            else
                noised += w.at(i, j) != original().at(i, j);
        }
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(above_changed, 0);
    EXPECT_GT(noised, 0) << r.output;
}

}  // namespace

namespace {

TEST(BlankArithE2E, WeightedMeanIsBlankWhereTheFirstIsAndKeepsTheFirstWhereTheSecondIs) {
    // The weighted mean of two exposures ("wtav"): blank where the first
    // exposure is blank; where the second is blank the first's pixel
    // stands as it is.  (The weights come from the frames' sky rows.)
    Runs runs;
    const auto r = run_xov(runs.with, "rdis 1 a\nrdis 2 b\nwtav 1 2 3\n0 0\nwdis 3 r\nr\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const RealPicture w = read_fits_real(runs.with.file("r.fits"));
    ASSERT_EQ(w.status, 0) << r.output;
    ASSERT_EQ(w.n1, kN);
    ASSERT_EQ(w.n2, kN);
    long long lost = 0, made = 0, changed = 0;
    for (int j = 1; j <= kN; ++j)
        for (int i = 1; i <= kN; ++i) {
            const bool blank = kFirst.blank(i, j), got = no_value(w.at(i, j));
            lost += blank && !got;
            made += !blank && got;
            if (!blank && !got && kSecond.blank(i, j)) changed += w.at(i, j) != original().at(i, j);
        }
    EXPECT_EQ(lost, 0) << "blank pixels of the first given a value";
    EXPECT_EQ(made, 0) << "valued pixels made blank";
    EXPECT_EQ(changed, 0) << "pixels blank in the second only changed";
}

}  // namespace

namespace {

// A small real picture as users have them: a sky of 1000 with noise, a
// star, and a block of pixels without a value.
constexpr int kW = 60, kH = 40;
bool small_blank(int i, int j) { return i >= 20 && i <= 29 && j >= 10 && j <= 19; }
double small_value(int i, int j) {
    // A fixed noise pattern (about 10 ADU) and a star at (40, 25).
    const unsigned h = static_cast<unsigned>(i * 7919 + j * 104729) * 2654435761u;
    const double noise = (static_cast<double>(h % 2001) - 1000.0) / 100.0;
    const double r2 = (i - 40.0) * (i - 40.0) + (j - 25.0) * (j - 25.0);
    return 1000.0 + noise + 20000.0 * std::exp(-r2 / 4.5);
}

// Half away from zero, in single precision as the program computes.
long long nint_float(float x) { return static_cast<long long>(x < 0 ? std::ceil(x - 0.5f) : std::floor(x + 0.5f)); }

TEST(BlankArithE2E, ConstantsOnASmallRealPictureLeaveItsBlankBlockBlank) {
    // Each operator on a made real picture: the blank block stays blank,
    // every other pixel is the operation on its value (the value stored as
    // the nearest whole number), and no clipping is reported.
    struct Op {
        const char* text;
        std::function<long long(long long)> want;
    };
    const std::vector<Op> ops = {
        {"*3.5", [](long long v) { return nint_float(static_cast<float>(v) * 3.5f); }},
        {"/7", [](long long v) { return nint_float(static_cast<float>(v) * (1.0f / 7.0f)); }},
        {"+1000000", [](long long v) { return v + 1000000; }},
        {"-2500", [](long long v) { return v - 2500; }},
    };
    for (const Op& op : ops) {
        SCOPED_TRACE(op.text);
        TempDir dir;
        xovtest::FitsUnit u;
        u.w = kW;
        u.h = kH;
        u.bitpix = FLOAT_IMG;
        u.real = [](int i, int j) { return small_blank(i, j) ? std::nan("") : small_value(i, j); };
        ASSERT_EQ(xovtest::write_fits(dir.file("s.fits"), {u}), 0);
        const auto r = run_xov(dir, std::string("rdis 1 s\ncar 1 ") + op.text + "\nwdis 1 r\nr\nstop\n");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output.find("clipped"), std::string::npos) << r.output;
        const RealPicture w = read_fits_real(dir.file("r.fits"));
        ASSERT_EQ(w.status, 0) << r.output;
        ASSERT_EQ(w.n1, kW);
        ASSERT_EQ(w.n2, kH);
        long long wrong = 0;
        std::string first;
        for (int j = 1; j <= kH; ++j)
            for (int i = 1; i <= kW; ++i) {
                const double got = w.at(i, j);
                const bool ok = small_blank(i, j)
                                    ? no_value(got)
                                    : got == static_cast<double>(op.want(std::llround(static_cast<float>(small_value(i, j)))));
                if (!ok && wrong++ == 0) first = "(" + std::to_string(i) + "," + std::to_string(j) + ") = " + std::to_string(got);
            }
        EXPECT_EQ(wrong, 0) << first;
    }
}

}  // namespace
