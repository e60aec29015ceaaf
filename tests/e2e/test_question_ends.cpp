// Questions that end and offers that finish the work, run by the real
// program with command scripts:
// - the reference-star question of "xovh" answered with words that name no
//   star is asked at most three times, then the command ends with one line
//   and the script's next command runs;
// - a box word naming a box never defined, or one off the picture, is
//   refused with a line naming the box, the frame unchanged, by every
//   command that takes a box word;
// - "find", "afin" and "qfin" with thresky 0 and Enter at the threshold
//   question list the objects of an ordinary frame and hardly any noise;
// - "cpsf" with Enter at its iteration question shifts the whole cut-out,
//   so the object stands centred in the result frame; a word that is no
//   answer there is asked again, not taken to go on;
// - "par" on frames of different sizes: where a term's frame has no
//   picture the result is blank, never what the frame held before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "support/blankframe.h"
#include "support/fitsfixture.h"
#include "support/noise.h"
#include "support/ordinaryframe.h"
#include "support/testsupport.h"

namespace {

using xovtest::TempDir;
using xovtest::XovRun;

const std::string kNoAnswer = "  *** no usable answer: the command ends here ***";
const std::string kNext = "NEXT-COMMAND-RAN";

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The real frame (M51): "xovh" on the list "find" made of it, Enter at
// its questions up to the reference-star question, then "n" and two more
// words that name no star: the question shows three times, the command
// ends with its line, the next command runs.  The automatic choice that
// follows an ended question takes a star of the list, never one named by
// a line the question read.
TEST(QuestionEnds, XovhReferenceQuestionAnsweredNIsAskedAtMostThreeTimes) {
    TempDir dir;
    std::filesystem::copy_file(std::string(XOV_TESTS_DIR) + "/e2e/data/pix.fits", dir.file("pix.fits"));
    const XovRun r = xovtest::run_xov(dir, "rdis 1 pix\nfind 1\ns1\n\n\n\n\n\nxovh 1 xh\n\n\n\n\n\n\nn\nzq1\nzq2\n%echo " + kNext +
                                               "\nstop\n");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_NE(r.output.find("  Enter REFERENCE STAR #s for classification, Max 10"), std::string::npos) << r.output;
    EXPECT_EQ(count_of(r.output, "    fix-fixed choices....: "), 3u) << r.output;
    // Not shown a fourth time, not even its lines before the prompt.
    EXPECT_EQ(count_of(r.output, "  Enter REFERENCE STAR #s for classification, Max 10"), 3u) << r.output;
    const std::size_t end = r.output.find(kNoAnswer);
    ASSERT_NE(end, std::string::npos) << r.output;
    const std::size_t next = r.output.find(kNext + "\n", end);
    EXPECT_NE(next, std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("default ref star #"), std::string::npos) << r.output;
}

// A small frame as a detector gives it: a sky of 1000 with its noise and
// two stars.
int small_field(int i, int j) {
    static const std::vector<int> v = [] {
        std::vector<int> p(64 * 64);
        xovtest::Noise n(5);
        for (int jj = 1; jj <= 64; ++jj)
            for (int ii = 1; ii <= 64; ++ii) {
                double s = 1000.0;
                for (const auto& [x, y, f] : {std::tuple{20.3, 24.6, 60000.0}, std::tuple{44.8, 40.2, 30000.0}}) {
                    const double dx = ii - x, dy = jj - y;
                    s += f / (2.0 * std::numbers::pi * 2.25) * std::exp(-(dx * dx + dy * dy) / 4.5);
                }
                p[static_cast<std::size_t>((jj - 1) * 64 + ii - 1)] = static_cast<int>(std::lround(s + std::sqrt(s) * n()));
            }
        return p;
    }();
    return v[static_cast<std::size_t>((j - 1) * 64 + i - 1)];
}

struct BoxCase {
    const char* command;  // with {B} for the box word
};

// Every command that takes a box word, with box 5 never defined and box 6
// defined off the 64 x 64 picture: the line names the box, and frame 1
// (and frame 3, the result of "par") keeps every pixel.
TEST(QuestionEnds, UndefinedOrOffPictureBoxWordsAreRefusedAndTheFrameKept) {
    const std::vector<BoxCase> cases = {{"car 1 +100 {B}"}, {"car 1 *2 {B}"},  {"rple 1 5000 {B}"}, {"rpge 1 100 {B}"},
                                        {"nega 1 5000 {B}"}, {"posi 1 100 {B}"}, {"sfla 1 {B}"},       {"par p1=p1+p2 {B}"}};
    for (const char* word : {"box5", "BOX6"}) {
        for (const BoxCase& c : cases) {
            std::string command = c.command;
            command.replace(command.find("{B}"), 3, word);
            SCOPED_TRACE(command);
            TempDir dir;
            ASSERT_EQ(xovtest::write_fits(dir.file("field.fits"), {{64, 64, LONG_IMG, {}, small_field}}), 0);
            const XovRun r = xovtest::run_xov(dir, "rdis 1 field\nrdis 2 field\nboxe 6\n100 100\n120 120\n" + command +
                                                       "\n\n\n\n%echo " + kNext + "\nwdis 1 out\n\nstop\n");
            ASSERT_EQ(r.status, 0) << r.output;
            const std::string line = std::string(word) == "box5"
                                         ? "  *** box5 is not defined (boxa, boxc or boxe defines it), nothing done ***"
                                         : "  *** BOX6 lies off the picture (64 x 64 pixels), nothing done ***";
            EXPECT_NE(r.output.find(line), std::string::npos) << r.output;
            EXPECT_EQ(r.output.find("operating on I="), std::string::npos) << r.output;
            EXPECT_EQ(r.output.find("search in box"), std::string::npos) << r.output;
            EXPECT_NE(r.output.find(kNext), std::string::npos) << r.output;
            const auto f = xovtest::read_fits(dir.file("out.fits"));
            ASSERT_EQ(f.status, 0) << r.output;
            ASSERT_EQ(f.pix.size(), 64u * 64u);
            int changed = 0;
            for (int j = 1; j <= 64; ++j)
                for (int i = 1; i <= 64; ++i) changed += f.pix[static_cast<std::size_t>((j - 1) * 64 + i - 1)] != small_field(i, j);
            EXPECT_EQ(changed, 0);
        }
    }
}

// A defined box inside the picture still works: "car" adds only there.
TEST(QuestionEnds, DefinedBoxWordStillSelectsItsPixels) {
    TempDir dir;
    ASSERT_EQ(xovtest::write_fits(dir.file("field.fits"), {{64, 64, LONG_IMG, {}, small_field}}), 0);
    const XovRun r = xovtest::run_xov(dir, "rdis 1 field\nboxe 5\n10 12\n20 30\ncar 1 +100 box5\nwdis 1 out\n\nstop\n");
    ASSERT_EQ(r.status, 0) << r.output;
    const auto f = xovtest::read_fits(dir.file("out.fits"));
    ASSERT_EQ(f.status, 0) << r.output;
    for (int j = 1; j <= 64; ++j)
        for (int i = 1; i <= 64; ++i) {
            const bool in = i >= 10 && i <= 20 && j >= 12 && j <= 30;
            ASSERT_EQ(f.pix[static_cast<std::size_t>((j - 1) * 64 + i - 1)], small_field(i, j) + (in ? 100 : 0)) << i << " " << j;
        }
}

// The entries of a .pos file.
std::vector<std::pair<int, int>> places_of(const TempDir& dir, const std::string& name) {
    std::vector<std::pair<int, int>> v;
    const std::vector<std::string> lines = xovtest::split_lines(dir.read(name));
    for (std::size_t k = 3; k < lines.size(); ++k) {
        std::istringstream in(lines[k]);
        int i = 0, j = 0;
        if (in >> i >> j) v.emplace_back(i, j);
    }
    return v;
}

// thresky 0 and Enter at the threshold question of each finder, on the
// ordinary frame (58 stars, 6 galaxies, 40 cosmic-ray hits, sky 1000 with
// its noise): the offered threshold lists the objects, and at most one
// entry in ten lies on none of them (noise).
TEST(QuestionEnds, OfferedFinderThresholdFindsStarsNotNoise) {
    static const xovtest::OrdinaryFrame frame;
    TempDir dir;
    frame.write(dir, "field");
    const std::string enter(40, '\n');
    const XovRun r = xovtest::run_xov(dir, "set thresky 0\nrdis 1 field\nfind 1 fld c\n" + enter + "afin 1 af c\n" + enter + "qfin 1 qf c\n" +
                                               enter + "stop\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(count_of(r.output, "  Enter detection threshold in fraction of sky (default:"), 3u) << r.output;
    for (const char* name : {"fld.pos", "af.pos", "qf.pos"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(dir.exists(name)) << r.output;
        const auto list = places_of(dir, name);
        int noise = 0;
        for (const auto& [i, j] : list) {
            bool real = false;
            for (const xovtest::FrameObject& o : frame.objects) {
                const double d = o.kind == 's' ? 4.0 : 12.0;
                real = real || (std::fabs(i - o.x) <= d && std::fabs(j - o.y) <= d);
            }
            for (const auto& [hi, hj] : frame.hits) real = real || (std::abs(i - hi) <= 2 && std::abs(j - hj) <= 2);
            noise += !real;
        }
        EXPECT_LE(10 * noise, static_cast<int>(list.size())) << noise << " of " << list.size() << " entries are noise";
        int found = 0;
        for (const xovtest::FrameObject& o : frame.objects)
            for (const auto& [i, j] : list)
                if (std::fabs(i - o.x) <= 2 && std::fabs(j - o.y) <= 2) {
                    ++found;
                    break;
                }
        EXPECT_GE(found, 55) << found << " of " << frame.objects.size() << " objects listed";
    }
}

// A star off its pixel centres: Gaussian sigma 1.5 at (100.37, 99.71),
// peak about 50,000 above a sky of 1000 with its noise.
constexpr double kStarX = 100.37, kStarY = 99.71, kStarFlux = 700000.0, kSigma = 1.5;
double star_light(double dx, double dy) {
    const double k = 1.0 / (kSigma * std::sqrt(2.0));
    auto part = [&](double a) { return 0.5 * (std::erf((a + 0.5) * k) - std::erf((a - 0.5) * k)); };
    return kStarFlux * part(dx) * part(dy);
}
int star_field(int i, int j) {
    static const std::vector<int> v = [] {
        std::vector<int> p(200 * 200);
        xovtest::Noise n(9);
        for (int jj = 1; jj <= 200; ++jj)
            for (int ii = 1; ii <= 200; ++ii) {
                const double s = 1000.0 + star_light(ii - kStarX, jj - kStarY);
                p[static_cast<std::size_t>((jj - 1) * 200 + ii - 1)] = static_cast<int>(std::lround(s + std::sqrt(s) * n()));
            }
        return p;
    }();
    return v[static_cast<std::size_t>((j - 1) * 200 + i - 1)];
}

struct Cut {
    int m = 0;
    std::vector<int> pix;
    int at(int i, int j) const { return pix[static_cast<std::size_t>((j - 1) * m + i - 1)]; }
};

// "cpsf 1 2" with the script's answers, the result frame written.
Cut centred(const std::string& answers, XovRun& r) {
    TempDir dir;
    EXPECT_EQ(xovtest::write_fits(dir.file("star.fits"), {{200, 200, LONG_IMG, {}, star_field}}), 0);
    r = xovtest::run_xov(dir, "rdis 1 star\ncpsf 1 2\n" + answers + "%echo " + kNext + "\nwdis 2 res\n\nstop\n");
    const auto f = xovtest::read_fits(dir.file("res.fits"));
    Cut c;
    if (f.status != 0 || f.n1 != f.n2) return c;
    c.m = static_cast<int>(f.n1);
    c.pix = f.pix;
    return c;
}

// Enter at every question: the iterations end once the shift has
// converged, and the whole cut-out is shifted as "s" shifts it.  The
// object's centroid in a box of +-8 pixels stands within 0.02 pixel of the
// centre pixel, and every pixel of that box is the star centred there
// within 1 % of its peak.
TEST(QuestionEnds, CpsfEnterShiftsTheWholeCutOut) {
    XovRun r;
    const Cut c = centred(std::string(30, '\n'), r);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_GT(c.m, 20) << r.output;
    EXPECT_NE(r.output.find(" Shifting the whole frame...."), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(kNext), std::string::npos) << r.output;
    const int ic = c.m / 2 + 1;
    double s = 0, sx = 0, sy = 0, worst = 0;
    const double peak = star_light(0, 0);
    for (int j = ic - 8; j <= ic + 8; ++j)
        for (int i = ic - 8; i <= ic + 8; ++i) {
            const double v = c.at(i, j) - 1000.0;
            s += v;
            sx += v * i;
            sy += v * j;
            worst = std::max(worst, std::fabs(v - star_light(i - ic, j - ic)));
        }
    EXPECT_NEAR(sx / s, ic, 0.02) << r.output;
    EXPECT_NEAR(sy / s, ic, 0.02) << r.output;
    EXPECT_LE(worst, 0.01 * peak) << r.output;
}

// Words that are no answer at the iteration question are asked again,
// three in a row end the command, and the cut-out is put back unshifted
// with a line that says so; the next command runs.
TEST(QuestionEnds, CpsfWordsThatAreNoAnswerEndWithTheCutOutBack) {
    XovRun r;
    // Enter at the position and ring questions, then three words.
    const Cut c = centred("\n\nzq1\nzq2\nzq3\n", r);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_GT(c.m, 20) << r.output;
    EXPECT_NE(r.output.find(kNoAnswer), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("  replacing original PSF: NO shifting is gone..."), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(kNext), std::string::npos) << r.output;
    // The cut-out as cut: centred on the object's pixel (100, 100).
    const int ic = c.m / 2 + 1;
    for (int j = 1; j <= c.m; ++j)
        for (int i = 1; i <= c.m; ++i) ASSERT_EQ(c.at(i, j), star_field(100 + i - ic, 100 + j - ic)) << i << " " << j;
}

// "par" of a 64 x 64 frame and a 40 x 30 one, Enter at the size warning:
// the sum where both have a picture, blank where the second has none.
TEST(QuestionEnds, ParOfFramesOfDifferentSizesIsBlankBeyondTheSmallerPicture) {
    TempDir dir;
    ASSERT_EQ(xovtest::write_fits(dir.file("big.fits"), {{64, 64, LONG_IMG, {}, small_field}}), 0);
    ASSERT_EQ(xovtest::write_fits(dir.file("small.fits"), {{40, 30, LONG_IMG, {}, [](int i, int j) { return 10 * i + j; }}}), 0);
    // Frame 2 first holds the big picture: its pixels beyond the small one
    // stay in the store, and must not reach the result.
    const XovRun r = xovtest::run_xov(dir, "rdis 2 big\nrdis 1 big\nrdis 2 small\npar p3=p1+p2\n\nwdis 3 sum\n\nstop\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("  ++++Warning: frames have different sizes,"), std::string::npos) << r.output;
    const xovtest::RealPicture f = xovtest::read_fits_real(dir.file("sum.fits"));
    ASSERT_EQ(f.status, 0) << r.output;
    ASSERT_EQ(f.n1, 64);
    ASSERT_EQ(f.n2, 64);
    int blank = 0;
    for (int j = 1; j <= 64; ++j)
        for (int i = 1; i <= 64; ++i) {
            const double v = f.at(i, j);
            if (i <= 40 && j <= 30)
                ASSERT_EQ(v, small_field(i, j) + 10 * i + j) << i << " " << j;
            else
                blank += std::isnan(v);
        }
    EXPECT_EQ(blank, 64 * 64 - 40 * 30) << r.output;
}

}  // namespace
