// PSF stamps of the galaxy fits: the choice of reference stars around a
// galaxy as a table of cases, the cut-outs (stars too near the edge or not
// in the list dropped), the average, and the stamps written through the
// FITS library and read back.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "common/frames.h"
#include "common/objcat.h"
#include "photometry/phmread.h"
#include "psf/outstamp.h"
#include "psf/psfstamp.h"
#include "support/blankframe.h"
#include "support/fitsfixture.h"
#include "support/lists.h"
#include "support/picture.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::find_line;
using xovtest::InTempDir;

struct PickCase {
    const char* what;
    std::vector<std::pair<float, float>> stars;
    int nvpsf;
    std::vector<int> want;
    bool whole_set;  // the fallback notice printed
};

// Galaxy at (500, 500); limit 100 pixels (dismaxsq 10,000).
TEST(Pickrefs, Cases) {
    std::vector<std::pair<float, float>> far40;
    for (int k = 1; k <= 40; ++k) far40.emplace_back(2000.0f + static_cast<float>(k), 2000.0f);
    const std::vector<PickCase> cases = {
        {"one per quadrant: four, the nearest twice",
         {{450, 450}, {560, 440}, {430, 530}, {540, 540}}, 1, {1, 2, 3, 4, 4}, false},
        {"a single star within the limit: twice, no second pass", {{900, 900}, {520, 510}}, 1, {2, 2}, false},
        {"none within the limit, one within 1.4 times it: second pass", {{610, 500}, {900, 900}}, 1, {1, 1}, false},
        {"beyond 1.42 times the limit: whole set", {{642, 500}}, 1, {1}, true},
        {"40 stars none near: every third", far40, 1, {3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39}, true},
        {"a star at the galaxy's x and below it lies in quadrant 1", {{520, 480}, {500, 450}}, 1, {2, 1, 1}, false},
        {"nvpsf 2: two nearest per quadrant, no star again",
         {{450, 450}, {480, 480}, {470, 460}, {540, 540}, {530, 530}}, 2, {2, 3, 5, 4}, false},
        {"nvpsf 2 with two stars in all: second pass over the doubled limit",
         {{450, 450}, {600, 600}}, 2, {1, 2}, false},
        {"a negative position is not used", {{-5, 500}, {520, 510}}, 1, {2, 2}, false},
    };
    for (const PickCase& c : cases) {
        std::vector<float> x, y;
        for (const auto& [a, b] : c.stars) {
            x.push_back(a);
            y.push_back(b);
        }
        ConsoleCapture cap("");
        const std::vector<int> got = pickrefs(500.0f, 500.0f, x, y, static_cast<int>(x.size()), 10000.0f, c.nvpsf);
        EXPECT_EQ(got, c.want) << c.what;
        const auto lines = cap.lines();
        EXPECT_EQ(find_line(lines, " +++ no close psf available, using whole set ++") >= 0, c.whole_set) << c.what;
        if (c.stars.front().first < 0.0f) {
            EXPECT_GE(find_line(lines, "   *** psf position error, psf#  1 -5.0 500.0"), 0) << c.what << "\n" << cap.output();
        }
    }
}

// A 60 x 50 frame with pixel (i, j) = 1000 + 3 i + 7 j and five reference
// stars: two well inside, one too near the left edge, one too near the top,
// one not in the list.
class MkPsf : public ::testing::Test {
protected:
    void SetUp() override {
        pic_.fill(0);
        for (int j = 1; j <= 50; ++j)
            for (int i = 1; i <= 60; ++i) pic_.at(i, j) = 1000 + 3 * i + 7 * j;
        xovtest::set_list(1, {{20, 20, 0}, {40, 30, 0}, {3, 25, 0}, {30, 48, 0}});
        objs_.nob = 4;
        objs_.sky = {100.0f, 200.0f, 0.0f, 0.0f};
    }
    void TearDown() override { objcat.nob(1) = 0; }
    xovtest::Picture pic_{60, 50, 2};
    PhmLoaded objs_;
};

TEST_F(MkPsf, CutsDropsAndAverages) {
    std::vector<int> refs = {1, 3, 2, 4, 9};
    int nref = 5;
    PsfCuts cuts;
    ConsoleCapture cap("");
    mkpsf(1, refs, nref, objs_, 11, pic_.p(), cuts);
    const auto lines = cap.lines();
    EXPECT_EQ(refs, (std::vector<int>{1, 2}));
    EXPECT_EQ(nref, 2);
    EXPECT_GE(find_line(lines, "   +++ ref star # 3  too near the picture edge for its psf cut-out, not used"), 0);
    EXPECT_GE(find_line(lines, "   +++ ref star # 4  too near the picture edge for its psf cut-out, not used"), 0);
    EXPECT_GE(find_line(lines, "   +++ ref star # 9  is not in the list, not used for the psf"), 0);
    EXPECT_EQ(cuts.psfpx, (std::vector<float>{20.0f, 40.0f}));
    EXPECT_EQ(cuts.psfpy, (std::vector<float>{20.0f, 30.0f}));
    ASSERT_EQ(cuts.psfpix.size(), 2u * 121u);
    // Pixel (a, b) of star s is the frame's (I - 5 + a - 1, J - 5 + b - 1) less the star's sky.
    for (int s = 1; s <= 2; ++s)
        for (int b = 1; b <= 11; ++b)
            for (int a = 1; a <= 11; ++a) {
                const int i = static_cast<int>(cuts.psfpx[s - 1]) - 6 + a, j = static_cast<int>(cuts.psfpy[s - 1]) - 6 + b;
                EXPECT_EQ(cuts.star(s)[static_cast<std::size_t>((b - 1) * 11 + (a - 1))],
                          static_cast<float>(1000 + 3 * i + 7 * j) - objs_.sky[static_cast<std::size_t>(refs[s - 1] - 1)]);
            }

    std::vector<float> sum;
    ConsoleCapture cap2("");
    sumpsf(cuts, sum, 11, std::vector<int>{1, 2, 2});
    EXPECT_GE(find_line(cap2.lines(), "  summing the psf stars #:    1   2   2"), 0);
    ASSERT_EQ(sum.size(), 121u);
    for (std::size_t k = 0; k < sum.size(); ++k)
        EXPECT_FLOAT_EQ(sum[k], (cuts.star(1)[k] + 2.0f * cuts.star(2)[k]) / 3.0f);
}

// A reference star whose cut-out holds a blank pixel would put no data
// into the PSF: it is dropped with a line; the other is kept whole.
TEST_F(MkPsf, CutOutWithABlankPixelIsNotUsed) {
    pic_.at(43, 27) = INT_MIN;  // inside the cut-out round star 2 at (40, 30)
    std::vector<int> refs = {1, 2};
    int nref = 2;
    PsfCuts cuts;
    ConsoleCapture cap("");
    mkpsf(1, refs, nref, objs_, 11, pic_.p(), cuts);
    EXPECT_EQ(refs, (std::vector<int>{1}));
    EXPECT_EQ(nref, 1);
    EXPECT_GE(find_line(cap.lines(), "   +++ ref star # 2  has pixels without a value in its psf cut-out, not used"), 0) << cap.output();
    ASSERT_EQ(cuts.psfpix.size(), 121u);
    for (float v : cuts.psfpix) EXPECT_GT(v, 0.0f);
}

TEST_F(MkPsf, NoStarLeft) {
    std::vector<int> refs = {3, 4};
    int nref = 2;
    PsfCuts cuts;
    ConsoleCapture cap("");
    mkpsf(1, refs, nref, objs_, 11, pic_.p(), cuts);
    EXPECT_EQ(nref, 0);
    EXPECT_TRUE(refs.empty());
    EXPECT_TRUE(cuts.psfpix.empty());
}

TEST_F(MkPsf, StampWrittenForGalaxy) {
    InTempDir tmp;
    std::vector<int> refs = {1, 2};
    int nref = 2;
    PsfCuts cuts;
    ConsoleCapture cap("");
    mkpsf(1, refs, nref, objs_, 11, pic_.p(), cuts);
    std::string name;
    // Galaxy at (25, 22): star 1 at distance 5.4 in quadrant 1, star 2 at 17 in quadrant 4.
    crpsf(25, 22, cuts, 30.0f * 30.0f, nref, 1, "fld_7.fits", name);
    EXPECT_EQ(name, "fld_7pf.fits");
    const auto lines = cap.lines();
    EXPECT_GE(find_line(lines, "  summing the psf stars #:    1   2   1"), 0);
    EXPECT_GE(find_line(lines, "  ... writing out summed psf:  fld_7pf.fits"), 0);
    const std::string path = tmp.dir().file(name);
    ASSERT_TRUE(xovtest::verified(path));
    const xovtest::FitsRead r = xovtest::read_fits(path);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.bitpix, 32);
    EXPECT_EQ(r.n1, 11);
    EXPECT_EQ(r.n2, 11);
    EXPECT_EQ(r.keys.at("EXPTIME"), "1.00");
    EXPECT_EQ(r.keys.at("GAIN"), "2.000");
    EXPECT_EQ(r.keys.at("RDNOISE"), "5.00");
    EXPECT_EQ(r.keys.at("NCOMBINE"), "1");
    for (std::size_t k = 0; k < 121; ++k) {
        const double mean = (2.0 * cuts.star(1)[k] + cuts.star(2)[k]) / 3.0;
        EXPECT_EQ(r.pix[k], std::lround(mean)) << k;
    }
}

TEST(Outstamp, WritesRoundedValuesAndReplaces) {
    InTempDir tmp;
    const std::vector<float> v = {1.0f, 2.5f, -2.5f, 7.49f, 100000.0f, -3.0f};
    ConsoleCapture cap("");
    tmp.dir().write("st.fits", "not a FITS file\n");
    ASSERT_TRUE(outstamp(v, 3, 2, 300.0f, 1.5f, 4.2f, 3, "st.fits", "object stamp image  "));
    const std::string path = tmp.dir().file("st.fits");
    ASSERT_TRUE(xovtest::verified(path));
    const xovtest::FitsRead r = xovtest::read_fits(path);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.n1, 3);
    EXPECT_EQ(r.n2, 2);
    EXPECT_EQ(r.pix, (std::vector<int>{1, 3, -3, 7, 100000, -3}));
    EXPECT_EQ(r.keys.at("EXPTIME"), "300.00");
    EXPECT_EQ(r.keys.at("GAIN"), "1.500");
    EXPECT_EQ(r.keys.at("RDNOISE"), "4.20");
    EXPECT_EQ(r.keys.at("NCOMBINE"), "3");
    bool comment = false;
    for (const std::string& c : r.cards) comment = comment || c.starts_with("COMMENT object stamp image");
    EXPECT_TRUE(comment);
}

TEST(Outstamp, ValueBeyondIntegersIsNotWritten) {
    InTempDir tmp;
    const std::vector<float> v = {1.0f, 3.0e10f};
    ConsoleCapture cap("");
    EXPECT_FALSE(outstamp(v, 2, 1, 1.0f, 1.0f, 1.0f, 1, "big.fits", "x"));
    EXPECT_FALSE(tmp.dir().exists("big.fits"));
    EXPECT_GE(find_line(cap.lines(), " *** stamp value beyond 32-bit integers, big.fits not written"), 0);
}

// A pixel without a value (NaN, or a blank pixel of the frame the stamp
// was cut from, which arrives as the lowest 32-bit value) is written as a
// pixel without a value (BLANK), never as a number.
TEST(Outstamp, PixelsWithoutAValueAreWrittenBlank) {
    InTempDir tmp;
    const std::vector<float> v = {88.0f, std::nanf(""), -2147483648.0f, 91.0f, -2147483520.0f, 90.0f};
    ConsoleCapture cap("");
    ASSERT_TRUE(outstamp(v, 3, 2, 1.0f, 1.0f, 1.0f, 1, "gap.fits", "x"));
    const std::string path = tmp.dir().file("gap.fits");
    EXPECT_TRUE(xovtest::verified(path));
    const xovtest::FitsRead r = xovtest::read_fits(path);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.keys.at("BLANK"), "-2147483648");
    const xovtest::RealPicture got = xovtest::read_fits_real(path);
    ASSERT_EQ(got.status, 0);
    ASSERT_EQ(got.v.size(), 6u);
    for (std::size_t k = 0; k < 6; ++k) {
        const bool blank = k == 1 || k == 2;
        EXPECT_EQ(std::isnan(got.v[k]), blank) << k;
        if (!blank) {
            EXPECT_EQ(got.v[k], static_cast<double>(v[k])) << k;
        }
    }
}

}  // namespace
