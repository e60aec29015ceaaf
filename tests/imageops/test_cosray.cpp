// One-frame cosmic-ray maps: medsigr's median and sigma (odd and even
// counts, one and two values, the sigma floor, the same sigma at every
// level);
// the search on a noisy star field (hits of one and two pixels found, stars
// kept, and kept only by the sharpness test), the filter box's sizes, the
// search box from the position-list limits, candidates below the sky, the
// sharpness test at the picture's edge, the three kinds of mask screening,
// the masked sky when no row gives one (the search box's sky kept), the
// macro file; the "crm1", "crmo" and "crms" dialogue with its refusals
// and end of input at every question; "objm" with its refusals, its
// not-a-mask question and its discs clipped to the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/frames.h"
#include "common/objcat.h"
#include "common/store.h"
#include "imageops/cosray.h"
#include "numeric/aperture.h"
#include "numeric/numlib.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::InTempDir;

using Pixel = std::pair<int, int>;  // (I, J)
using PixelSet = std::set<Pixel>;

struct Hit {
    int i, j, add;
};

// Success when every part appears in text, each after the one before.
::testing::AssertionResult ordered(const std::string& text, const std::vector<std::string>& parts) {
    std::size_t at = 0;
    for (const std::string& part : parts) {
        const std::size_t k = text.find(part, at);
        if (k == std::string::npos)
            return ::testing::AssertionFailure()
                   << "missing \"" << part << "\" after offset " << at << " in:\n" << text;
        at = k + part.size();
    }
    return ::testing::AssertionSuccess();
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A store of kf frames of nu x nv words, every word kOutside at the start;
// the tests give the frames their pictures.  The frame tables and the
// position lists' counts and limits are put back around every test.
class Cosray : public ::testing::Test {
protected:
    static constexpr int kOutside = -777;
    int nu = 0, nv = 0, kf = 0;
    std::vector<std::int32_t> words;
    Pics p{nullptr, 0, 0, 0};

    void make(int nu_, int nv_, int kf_ = 5) {
        nu = nu_;
        nv = nv_;
        kf = kf_;
        words.assign(static_cast<std::size_t>(nu) * nv * kf, kOutside);
        p = Pics{words.data(), nu, nv, kf};
        reset();
    }
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        pic = pic_t{};
        for (int l = 1; l <= kListStore; ++l) {
            objcat.nob(l) = 0;
            objcat.ilpos(l) = objcat.iupos(l) = objcat.jlpos(l) = objcat.jupos(l) = 0;
        }
    }
    // Frame f gets a picture of ni x nj, pixel (i, j) = value(i, j).
    void picture(int f, int ni, int nj, const std::function<int(int, int)>& value) {
        pic.nii(f) = ni;
        pic.njj(f) = nj;
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i) p.ix(i, j, f) = value(i, j);
    }
    // Sky of 100 (or level) with Gaussian noise of sigma 5 (fixed seed).
    void noisy_sky(int f, int ni, int nj, int seed = -31, double level = 100) {
        picture(f, ni, nj, [&](int, int) { return static_cast<int>(std::lround(level + 5 * gasdev(seed))); });
    }
    void add_hits(int f, const std::vector<Hit>& hits) {
        for (const Hit& h : hits) p.ix(h.i, h.j, f) += h.add;
    }
    // The star field: noisy sky with five Gaussian stars, peaks from 600
    // to 20000 and sigmas from 1.0 to 2.0 pixels, and kFieldHits added.
    void star_field(int f) {
        noisy_sky(f, 80, 80);
        struct Star {
            double x, y, peak, sg;
        };
        for (const Star& s : {Star{20, 20, 3000, 1.5}, Star{60, 25, 1500, 2.0}, Star{40, 60, 8000, 1.2},
                              Star{65, 65, 600, 1.8}, Star{12, 45, 20000, 1.0}})
            for (int j = 1; j <= 80; ++j)
                for (int i = 1; i <= 80; ++i) {
                    const double r2 = (i - s.x) * (i - s.x) + (j - s.y) * (j - s.y);
                    p.ix(i, j, f) += static_cast<int>(std::lround(s.peak * std::exp(-r2 / (2 * s.sg * s.sg))));
                }
        add_hits(f, kFieldHits);
    }
    // Single hits, a pair along a row, one along a column and one along a
    // diagonal.
    inline static const std::vector<Hit> kFieldHits = {{30, 40, 900}, {10, 70, 400},  {50, 45, 1200}, {51, 45, 700},
                                                       {70, 10, 800}, {70, 11, 800},  {15, 55, 1000}, {16, 56, 1000}};
    static PixelSet at(const std::vector<Hit>& hits) {
        PixelSet s;
        for (const Hit& h : hits) s.insert({h.i, h.j});
        return s;
    }
    // The pixels of frame f's ni x nj corner that are not 0.
    PixelSet nonzero(int f, int ni, int nj) {
        PixelSet s;
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i)
                if (p.ix(i, j, f) != 0) s.insert({i, j});
        return s;
    }
    // Frame f holds 1 at the pixels of want and 0 elsewhere in the box
    // i1..i2 x j1..j2; every other word of the frame holds outside(i, j).
    ::testing::AssertionResult map_is(int f, int i1, int i2, int j1, int j2, const PixelSet& want,
                                      const std::function<int(int, int)>& outside) {
        std::ostringstream bad;
        int nbad = 0;
        for (int j = 1; j <= nv; ++j)
            for (int i = 1; i <= nu; ++i) {
                const bool in = i >= i1 && i <= i2 && j >= j1 && j <= j2;
                const int expect = in ? (want.count({i, j}) ? 1 : 0) : outside(i, j);
                if (p.ix(i, j, f) != expect && ++nbad <= 8)
                    bad << " (" << i << "," << j << ")=" << p.ix(i, j, f) << " not " << expect;
            }
        if (nbad == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << nbad << " words differ:" << bad.str();
    }
    static std::function<int(int, int)> constant(int v) {
        return [v](int, int) { return v; };
    }
    // The frame's words, to compare before and after.
    std::vector<std::int32_t> frame_words(int f) {
        const auto s = p.frame(f);
        return {s.begin(), s.end()};
    }
    // The wide field for mask screening: 320 x 40 (wide enough for the
    // row sky that leaves masked pixels out), and mask frame m coded 10 in
    // columns 1..40, 100 in columns 281..320, 5 at (150,20) and -1 at
    // (160,20), 0 elsewhere; hits on each kind of mask pixel.
    inline static const std::vector<Hit> kWideHits = {
        {20, 20, 900}, {300, 20, 900}, {150, 20, 900}, {160, 20, 900}, {200, 25, 900}};
    void wide_field(int f, int m) {
        noisy_sky(f, 320, 40, -5);
        add_hits(f, kWideHits);
        picture(m, 320, 40, [](int i, int j) {
            if (i <= 40) return 10;
            if (i > 280) return 100;
            if (j == 20 && i == 150) return 5;
            if (j == 20 && i == 160) return -1;
            return 0;
        });
    }
};

// ---------------------------------------------------------------- medsigr

TEST(Medsigr, MedianSigmaAndOrderLeft) {
    struct Case {
        const char* what;
        std::vector<float> x;
        int n;
        float median, sigma;
        std::vector<float> after;
    };
    const float floor = std::sqrt(0.00001f);
    const std::vector<Case> cases = {
        {"one value", {7.5f}, 1, 7.5f, 0.00001f, {7.5f}},
        {"two values: their mean, not reordered", {9, 3}, 2, 6, std::sqrt(18.0f), {9, 3}},
        {"odd count", {5, 1, 4, 2, 3}, 5, 3, std::sqrt(2.5f), {1, 2, 3, 4, 5}},
        {"even count: mean of the middle two", {8, 2, 6, 4}, 4, 5, std::sqrt(20.0f / 3.0f), {2, 4, 6, 8}},
        {"even count with negatives", {-1, -5, 3, 7, -3, 1}, 6, 0, std::sqrt(56.0f / 3.0f), {-5, -3, -1, 1, 3, 7}},
        {"only the first n values", {3, 1, 2, -9, -8}, 3, 2, 1, {1, 2, 3, -9, -8}},
        {"floor: equal values", {2, 2, 2}, 3, 2, floor, {2, 2, 2}},
        {"floor: two equal values", {4, 4}, 2, 4, floor, {4, 4}},
        {"floor: spread below the floor", {1.0f, 1.001f, 1.0f}, 3, 1.0f, floor, {1.0f, 1.0f, 1.001f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> x = c.x;
        float median = -1, sigma = -1;
        medsigr(x, median, sigma, c.n);
        EXPECT_FLOAT_EQ(median, c.median);
        EXPECT_NEAR(sigma, c.sigma, 1e-6f * std::max(1.0f, c.sigma));
        EXPECT_EQ(x, c.after);
    }
}

TEST(Medsigr, SigmaIsTheSameAtEveryLevel) {
    // The same spread on levels from 0 to 10^6: the sigma does not depend
    // on the level (sums that cancel in single precision would make it so),
    // and it is the sample's sigma taken in double precision.
    const std::vector<float> spread = {3, -4, 7, 0, -2, 5, -6, 1, 2, -3, 4, -1, 6, -5, 0, 2, -7, 3, 1, -4, 5, -2, 0, 4};
    const int n = static_cast<int>(spread.size());
    double mean = 0.0, ss = 0.0;
    for (const float v : spread) mean += v;
    mean /= n;
    for (const float v : spread) ss += (v - mean) * (v - mean);
    const float want = static_cast<float>(std::sqrt(ss / (n - 1)));
    for (const float level : {0.0f, 1000.0f, 30000.0f, 60000.0f, 1.0e6f}) {
        SCOPED_TRACE(level);
        std::vector<float> x;
        for (const float v : spread) x.push_back(level + v);
        float median = 0, sigma = 0;
        medsigr(x, median, sigma, n);
        EXPECT_FLOAT_EQ(sigma, want);
        EXPECT_EQ(median, level + 0.5f);
    }
    // One value far from the rest: 2^24 among ones.
    std::vector<float> x = {16777216.0f, 1, 1, 1, 1};
    float median = 0, sigma = 0;
    medsigr(x, median, sigma, 5);
    EXPECT_FLOAT_EQ(sigma, static_cast<float>(16777215.0 * std::sqrt(0.2)));
    EXPECT_EQ(median, 1.0f);
}

// ---------------------------------------------------------------- the search

TEST_F(Cosray, StarFieldHitsAreFoundAndStarsAreNot) {
    make(80, 80);
    star_field(1);
    CrSearch s;
    s.isb = s.jsb = 5;
    s.sigcrit = 3;
    ConsoleCapture cap("");
    crsearch(1, 2, s, 9, 4.0f, 0, p);
    const std::string out = cap.output();
    EXPECT_TRUE(map_is(2, 1, 80, 1, 80, at(kFieldHits), constant(kOutside)));
    EXPECT_EQ(pic.nii(2), 80);
    EXPECT_EQ(pic.njj(2), 80);
    EXPECT_EQ(pic.nfl(6, 2), 1);
    EXPECT_EQ(pic.nfl(6, 1), 0);
    // The critical deviation is nscrit sky sigmas, the sigma from the
    // strip sky's summary.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex("sigma/pix: +([0-9.]+)"))) << out;
    const double sig = std::stod(m[1].str());
    ASSERT_TRUE(std::regex_search(out, m, std::regex(" Critical ADU above sky \\(N sigma\\): +([-0-9.E+]+)\n"))) << out;
    EXPECT_NEAR(std::stod(m[1].str()), 9 * sig, 9 * 0.0006);
    EXPECT_TRUE(ordered(out, {"  ...search box I=    1 to   80, J=    1 to   80\n", "  Sky from  7 rows:",
                              " Critical ADU above sky (N sigma): "}));
}

TEST_F(Cosray, TheSameHitsAreFlaggedAtEverySkyLevel) {
    // Forty hits of 60 to 140 on a sky with noise of sigma 5, the sharpness
    // test off: the same hits, and only they, are flagged on skies of 100
    // to 60000 (the local sigma taken from sums that cancel would lose
    // hits on the high skies).
    make(100, 100);
    std::vector<Hit> hits;
    int seed = -77;
    for (int k = 0; k < 40; ++k) {
        const int i = 6 + (k % 8) * 12, j = 6 + (k / 8) * 19;
        hits.push_back({i + static_cast<int>(3 * ran1(seed)), j + static_cast<int>(5 * ran1(seed)), 60 + 2 * k});
    }
    CrSearch s;
    s.isb = s.jsb = 5;
    s.sigcrit = 5;
    for (const double level : {100.0, 1000.0, 30000.0, 60000.0}) {
        SCOPED_TRACE(level);
        noisy_sky(1, 100, 100, -9, level);
        add_hits(1, hits);
        ConsoleCapture cap("");
        crsearch(1, 2, s, 9, 1.0f, 0, p);
        EXPECT_EQ(nonzero(2, 100, 100), at(hits));
    }
}

TEST_F(Cosray, WithoutTheSharpnessTestStarPeaksAreFlaggedToo) {
    make(80, 80);
    star_field(1);
    CrSearch s;
    s.isb = s.jsb = 5;
    s.sigcrit = 3;
    for (const float rwd : {1.0f, 0.5f}) {
        SCOPED_TRACE(rwd);
        ConsoleCapture cap("");
        crsearch(1, 2, s, 9, rwd, 0, p);
        const PixelSet got = nonzero(2, 80, 80);
        for (const Pixel& h : at(kFieldHits)) EXPECT_TRUE(got.count(h)) << h.first << "," << h.second;
        // The peaks of the two sharpest stars.
        EXPECT_TRUE(got.count({40, 60}));
        EXPECT_TRUE(got.count({12, 45}));
    }
}

TEST_F(Cosray, MacroFileListsTheHitsAndLeavesTheMapFrame) {
    InTempDir tmp;
    make(80, 80);
    star_field(1);
    picture(2, 6, 5, [](int i, int j) { return i * j; });
    const auto before = frame_words(2);
    CrSearch s;
    s.isb = s.jsb = 5;
    s.sigcrit = 3;
    s.macro = true;
    ConsoleCapture cap("");
    crsearch(1, 2, s, 9, 4.0f, 0, p);
    EXPECT_TRUE(contains(cap.output(), "   Search begins... A file of crbp positions cosray.macro will be created.\n"));
    // Rows upwards, columns rightwards within a row.
    EXPECT_EQ(tmp.dir().read("cosray.macro"),
              " crbp\n"
              "  2\n"
              "    80   80\n"
              "  p   70   10\n"
              "  p   70   11\n"
              "  p   30   40\n"
              "  p   50   45\n"
              "  p   51   45\n"
              "  p   15   55\n"
              "  p   16   56\n"
              "  p   10   70\n"
              "  \n"
              "end\n");
    EXPECT_EQ(frame_words(2), before);
    EXPECT_EQ(pic.nii(2), 6);
    EXPECT_EQ(pic.njj(2), 5);
    EXPECT_EQ(pic.nfl(6, 2), 0);
}

TEST_F(Cosray, FilterBoxSizes) {
    // The box is (2 (isb/2) + 1) x (2 (jsb/2) + 1) pixels: an even size
    // acts as the next odd one, and fewer than 5 neighbours flag nothing.
    // Hit b next to the left edge has fewer neighbours in a box along the
    // row.
    const Pixel a{20, 20}, b{2, 30};
    struct Case {
        int isb, jsb;
        PixelSet want;
    };
    const std::vector<Case> cases = {{1, 1, {}},      {0, 0, {}},         {-3, 5, {}},       {2, 1, {}},
                                     {1, 4, {}},      {2, 2, {a, b}},     {3, 3, {a, b}},    {1, 6, {a, b}},
                                     {6, 1, {a}},     {8, 1, {a, b}},     {40, 40, {a, b}}};
    make(40, 40);
    noisy_sky(1, 40, 40);
    add_hits(1, {{a.first, a.second, 900}, {b.first, b.second, 900}});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.isb) + " x " + std::to_string(c.jsb));
        picture(2, 40, 40, constant(9));
        CrSearch s;
        s.isb = c.isb;
        s.jsb = c.jsb;
        s.sigcrit = 3;
        ConsoleCapture cap("");
        crsearch(1, 2, s, 9, 4.0f, 0, p);
        EXPECT_TRUE(map_is(2, 1, 40, 1, 40, c.want, constant(kOutside)));
    }
}

TEST_F(Cosray, SearchBoxFromThePositionListLimits) {
    struct Case {
        const char* what;
        int f;                        // the searched frame
        int il, iu, jl, ju;           // limits of list 1 (list 2 for frame 2)
        int i1, i2, j1, j2;           // the box searched
    };
    const std::vector<Case> cases = {
        {"limits of list 1", 1, 10, 40, 20, 50, 10, 40, 20, 50},
        {"limits of list 2", 2, 25, 60, 5, 35, 25, 60, 5, 35},
        {"no I limit", 1, 0, 40, 20, 50, 1, 60, 1, 60},
        {"J limit below 0", 1, 10, 40, -1, 50, 1, 60, 1, 60},
        {"J limit 0 starts at row 1", 1, 10, 40, 0, 50, 10, 40, 1, 50},
        {"limits beyond the picture", 1, 10, 99, 20, 99, 10, 60, 20, 60},
        {"frame 3 has no list", 3, 10, 40, 20, 50, 1, 60, 1, 60},
    };
    const std::vector<Hit> hits = {{15, 25, 900}, {30, 45, 900}, {55, 10, 900}, {5, 55, 900}, {45, 30, 900}};
    make(60, 60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        noisy_sky(c.f, 60, 60);
        add_hits(c.f, hits);
        const int l = c.f == 2 ? 2 : 1;
        objcat.ilpos(l) = c.il;
        objcat.iupos(l) = c.iu;
        objcat.jlpos(l) = c.jl;
        objcat.jupos(l) = c.ju;
        picture(4, 60, 60, [](int i, int j) { return 1000 + i + 100 * j; });
        CrSearch s;
        s.isb = s.jsb = 5;
        s.sigcrit = 3;
        ConsoleCapture cap("");
        crsearch(c.f, 4, s, 9, 4.0f, 0, p);
        char line[80];
        std::snprintf(line, sizeof line, "  ...search box I=%5d to%5d, J=%5d to%5d\n", c.i1, c.i2, c.j1, c.j2);
        EXPECT_TRUE(contains(cap.output(), line)) << cap.output();
        PixelSet want;
        for (const Hit& h : hits)
            if (h.i >= c.i1 && h.i <= c.i2 && h.j >= c.j1 && h.j <= c.j2) want.insert({h.i, h.j});
        // Pixels outside the box keep their earlier values.
        EXPECT_TRUE(map_is(4, c.i1, c.i2, c.j1, c.j2, want, [](int i, int j) { return 1000 + i + 100 * j; }));
    }
}

TEST_F(Cosray, CandidatesBelowTheSkyAndTheSharpnessTest) {
    struct Case {
        const char* what;
        std::vector<Hit> hits;
        double sky;
        int box;
        float sigcrit, rwd;
        PixelSet want;
    };
    const std::vector<Hit> plus = {{30, 30, 900}, {29, 30, 900}, {31, 30, 900}, {30, 29, 900}, {30, 31, 900}};
    // A hit of 4000 whose side neighbours stand 1040 (too bright for its
    // step of about a quarter of it) or 960 (low enough) above the sky.
    auto with_sides = [](int side) {
        return std::vector<Hit>{{20, 20, 4000}, {19, 20, side}, {21, 20, side}, {20, 19, side}, {20, 21, side}};
    };
    const std::vector<Hit> bright = with_sides(1040), dimmer = with_sides(960);
    const std::vector<Hit> tee = {{30, 30, 900}, {29, 30, 900}, {31, 30, 900}, {30, 29, 900}};
    const std::vector<Hit> three_corners = {{30, 30, 900}, {29, 29, 900}, {31, 29, 900}, {29, 31, 900}};
    // At the picture's corner: the neighbours beyond the edge are the
    // nearest pixels inside, so the corner pixel of an L of hits has no
    // faint side neighbour, while a lone corner hit has four faint
    // neighbours, three of them diagonal.
    const std::vector<Hit> corner_l = {{40, 40, 900}, {39, 40, 900}, {40, 39, 900}};
    const std::vector<Case> cases = {
        {"isolated hot pixel", {{10, 30, 900}}, 100, 5, 3, 4, {{10, 30}}},
        {"pixel below the sky, no sharpness test", {{10, 10, -90}}, 100, 5, 3, 1, {{10, 10}}},
        {"pixel below the sky fails the sharpness test", {{10, 10, -90}}, 100, 5, 3, 4, {}},
        {"plus sign: the centre has no faint side neighbour", plus, 100, 5, 2, 4,
         {{29, 30}, {31, 30}, {30, 29}, {30, 31}}},
        {"plus sign without sharpness test", plus, 100, 5, 2, 1, {{30, 30}, {29, 30}, {31, 30}, {30, 29}, {30, 31}}},
        {"T of hits: one faint side neighbour is enough", tee, 100, 5, 2, 4, {{30, 30}, {29, 30}, {31, 30}, {30, 29}}},
        {"three diagonal hits: the centre has one faint diagonal neighbour", three_corners, 100, 5, 2, 4,
         {{29, 29}, {31, 29}, {29, 31}}},
        {"three diagonal hits without sharpness test", three_corners, 100, 5, 2, 1,
         {{30, 30}, {29, 29}, {31, 29}, {29, 31}}},
        // The background of the test lies the sky's noise below the
        // median, on a faint sky and on a bright one alike (the square
        // root of a median of 10000 would lift every neighbour by 100).
        {"side neighbours too bright", bright, 100, 5, 4, 4, {}},
        {"bright sky: side neighbours too bright", bright, 10000, 5, 4, 4, {}},
        {"side neighbours low enough", dimmer, 100, 5, 4, 4, {{20, 20}}},
        {"bright sky: side neighbours low enough", dimmer, 10000, 5, 4, 4, {{20, 20}}},
        {"bright sky without sharpness test", bright, 10000, 5, 4, 1, {{20, 20}}},
        {"lone hit in the corner", {{1, 1, 900}}, 100, 7, 3, 4, {{1, 1}}},
        {"L of hits in the corner", corner_l, 100, 7, 3, 4, {{39, 40}, {40, 39}}},
        {"L of hits in the corner without sharpness test", corner_l, 100, 7, 3, 1, {{40, 40}, {39, 40}, {40, 39}}},
    };
    make(40, 40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        noisy_sky(1, 40, 40, -31, c.sky);
        add_hits(1, c.hits);
        CrSearch s;
        s.isb = s.jsb = c.box;
        s.sigcrit = c.sigcrit;
        ConsoleCapture cap("");
        crsearch(1, 2, s, 9, c.rwd, 0, p);
        EXPECT_TRUE(map_is(2, 1, 40, 1, 40, c.want, constant(kOutside)));
    }
}

TEST_F(Cosray, MaskScreening) {
    struct Case {
        const char* what;
        int mode, mask;
        PixelSet want;
    };
    const std::vector<Case> cases = {
        {"no mask", 0, 0, {{20, 20}, {300, 20}, {150, 20}, {160, 20}, {200, 25}}},
        {"exclusion: positive mask pixels left out", 0, 3, {{160, 20}, {200, 25}}},
        {"inclusion: only non-zero mask pixels", 0, -3, {{20, 20}, {300, 20}, {150, 20}, {160, 20}}},
        {"object spectra: code 10", 1, 3, {{20, 20}}},
        {"sky lines: code 100", 2, 3, {{300, 20}}},
        {"object spectra, mask given negative", 1, -3, {{20, 20}}},
    };
    make(320, 40);
    wide_field(1, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        picture(2, 320, 40, constant(7));
        CrSearch s;
        s.isb = s.jsb = 5;
        s.sigcrit = 3;
        s.mask = c.mask;
        ConsoleCapture cap("");
        crsearch(1, 2, s, 9, 4.0f, c.mode, p);
        EXPECT_TRUE(map_is(2, 1, 320, 1, 40, c.want, constant(kOutside)));
        // A positive mask frame: the sky again from rows without the
        // masked pixels.
        const std::string out = cap.output();
        EXPECT_EQ(contains(out, " +++ sky recomputed using bright star and mask exclusion\n   Sky = "), c.mask > 0)
            << out;
        std::smatch m;
        if (c.mask > 0) {
            ASSERT_TRUE(std::regex_search(out, m, std::regex("   Sky = (.{7}), sig/pix = (.{7})\n"))) << out;
            EXPECT_NEAR(std::stod(m[1].str()), 100, 2);
            EXPECT_NEAR(std::stod(m[2].str()), 5, 1);
        }
    }
}

TEST_F(Cosray, MaskedSkyWithoutRowsKeepsTheSkyOfTheSearchBox) {
    // The sky again without the masked pixels needs rows of more than 199
    // candidates: a picture 80 wide has none, nor has a wide one whose mask
    // covers the band of columns 50..270 the rows are taken from.  Then the
    // sky and sigma of the search box stand: the critical deviation is
    // nscrit box sigmas, no recomputed sky is reported, the hits are found
    // and no sky pixel is flagged.
    struct Case {
        const char* what;
        bool wide;
        int mode, mask;
        int code;  // the mask frame's value (on columns 41..280 when wide)
        PixelSet want;
    };
    const std::vector<Case> cases = {
        {"narrow, exclusion mask", false, 0, 3, 0, at(kFieldHits)},
        {"narrow, object spectra", false, 1, 3, 10, at(kFieldHits)},
        {"narrow, sky lines", false, 2, 3, 100, at(kFieldHits)},
        {"wide, exclusion mask over the band", true, 0, 3, 1, {{20, 20}, {300, 20}}},
        {"wide, object spectra over the band", true, 1, 3, 10, {{150, 20}, {160, 20}, {200, 25}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int ni = c.wide ? 320 : 80, nj = c.wide ? 40 : 80;
        make(ni, nj);
        if (c.wide) {
            noisy_sky(1, ni, nj, -5);
            add_hits(1, kWideHits);
            picture(3, ni, nj, [&](int i, int) { return i > 40 && i <= 280 ? c.code : 0; });
        } else {
            star_field(1);
            picture(3, ni, nj, constant(c.code));
        }
        picture(2, ni, nj, constant(7));
        CrSearch s;
        s.isb = s.jsb = 5;
        s.sigcrit = 3;
        s.mask = c.mask;
        ConsoleCapture cap("");
        crsearch(1, 2, s, 9, 4.0f, c.mode, p);
        const std::string out = cap.output();
        EXPECT_FALSE(contains(out, " +++ sky recomputed")) << out;
        EXPECT_FALSE(contains(out, "Sky = ")) << out;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(out, m, std::regex("sigma/pix: +([0-9.]+)"))) << out;
        const double sig = std::stod(m[1].str());
        EXPECT_NEAR(sig, 5, 1);
        ASSERT_TRUE(std::regex_search(out, m, std::regex(" Critical ADU above sky \\(N sigma\\): +([-0-9.E+]+)\n"))) << out;
        EXPECT_NEAR(std::stod(m[1].str()), 9 * sig, 9 * 0.0006);
        EXPECT_TRUE(map_is(2, 1, ni, 1, nj, c.want, constant(kOutside)));
    }
}

// ---------------------------------------------------------------- the commands

const std::string kAskFilter = "  Enter filter size, odd (dflt: I:";
const std::string kTooLarge = " ** filter too large (max 1600 tot pix) **\n";
const std::string kAskForm = "  Do you want macro file (m) or badpix frame (df: p):";
const std::string kAskSigma = "  Enter threshold in terms of local sigma [";
const std::string kMaskHeading = " Existing mask frame to define pre-marked areas -\n";
const std::string kAskMask = "   Enter mask fr # (0=none, +n=exclude area, -n=include area) [";
const std::string kMaskTooLarge = "   +++ mask frame number too large\n";
const std::string kConflict = "  +++ illegal mask frame number (conflict with input or result frame +++\n";
const std::string kNeedSpma = "   +++ a mask frame from spma is needed here\n";
const std::string kAskSpma = "   Enter mask fr # of the spectral mask made by spma";
const std::string kCritical = " Critical ADU above sky (N sigma): ";

TEST_F(Cosray, DialogueOfCrm1WithItsRefusals) {
    make(80, 80);
    star_field(1);
    picture(2, 3, 3, constant(4));
    // 41 x 40 is too large; mask 5 is the scratch frame, 1 and -2 are the
    // picture and the map.  A refused mask is not offered back: the
    // question keeps offering the mask last accepted.
    ConsoleCapture cap("1\n2\n41 40\n5 5\np\n3\n5\n-5\n1\n-2\n0\n");
    EXPECT_TRUE(cosraymap(0, 0, 9, 0, 4.0f, p));
    const std::string out = cap.output();
    EXPECT_TRUE(ordered(out, {"  ....Enter frame number...: ", "  Enter frame number for storing result...: ",
                              "    ++++ WARNING:  CRMAP will overwrite frame  2\n",
                              "  ...search box I=    1 to   80, J=    1 to   80\n", kAskFilter, kTooLarge,
                              kAskFilter + "  5 J:  5): ", kAskForm, "  Sky from  7 rows:", kAskSigma, "]: ",
                              kMaskHeading, kAskMask, kMaskTooLarge, kAskMask, kMaskTooLarge, kAskMask, kConflict,
                              kAskMask, kConflict, kAskMask, kCritical}));
    for (const char* refused : {" 5]: ", "-5]: ", " 1]: ", "-2]: "}) EXPECT_FALSE(contains(out, kAskMask + refused)) << refused;
    EXPECT_TRUE(map_is(2, 1, 80, 1, 80, at(kFieldHits), constant(kOutside)));
    EXPECT_EQ(pic.nfl(6, 2), 1);
}

// The map with its settings given (as the survey pipeline calls it, here
// with no pipeline record set) asks nothing and flags what the "crm1"
// dialogue flags with the same answers; a mask frame that cannot be used
// is reported and left out.
TEST_F(Cosray, GivenSettingsAskNothingAndMapAsTheDialogue) {
    make(80, 80);
    star_field(1);
    {
        ConsoleCapture cap("1\n2\n5 5\np\n3\n0\n");
        EXPECT_TRUE(cosraymap(0, 0, 9, 0, 4.0f, p));
        EXPECT_TRUE(contains(cap.output(), kCritical));
    }
    const std::vector<std::int32_t> asked = frame_words(2);
    EXPECT_TRUE(map_is(2, 1, 80, 1, 80, at(kFieldHits), constant(kOutside)));
    struct Case {
        int mask;
        const char* said;  // the line about the mask frame, or none
    };
    const std::vector<Case> cases = {
        {0, nullptr},
        {5, "   +++ mask frame number too large\n"},
        {-2, "  +++ illegal mask frame number (conflict with input or result frame +++\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        CrSearch s;
        s.isb = s.jsb = 5;
        s.sigcrit = 3;
        s.mask = c.mask;
        ConsoleCapture cap("");
        EXPECT_TRUE(crmap_given(1, 2, s, 9, 0, 4.0f, p));
        const std::string out = cap.output();
        EXPECT_FALSE(contains(out, kAskFilter)) << out;
        EXPECT_FALSE(contains(out, "Enter")) << out;
        EXPECT_TRUE(ordered(out, {"    ++++ WARNING:  CRMAP will overwrite frame  2\n", " crm1 ", kCritical})) << out;
        if (c.said != nullptr) {
            EXPECT_TRUE(contains(out, c.said)) << out;
        }
        EXPECT_EQ(frame_words(2), asked);
    }
}

// A size whose box holds fewer than 5 pixels around its centre would judge
// no pixel and leave an empty map in silence: it is refused and asked
// again, offering the size last accepted.
TEST_F(Cosray, FiltersGatheringFewerThanFiveNeighboursAreAskedAgain) {
    const std::string kTooSmall = " ** filter too small (min 5 pix around the centre, e.g. 3 3) **\n";
    struct Case {
        const char* size;
        bool refused;
    };
    const Case cases[] = {{"1 1", true}, {"0 0", true},   {"5 1", true},  {"1 5", true},  {"-3 -3", true},
                          {"2 2", false}, {"3 3", false}, {"7 1", false}, {"1 7", false}, {"4 1", true}};
    make(80, 80);
    star_field(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // Accepted first: 3 3, then the size tried; a refused one is
        // followed by 3 3 again.
        ConsoleCapture cap(std::string("1\n2\n3 3\np\n3\n0\n1\n2\n") + c.size + "\n" + (c.refused ? "3 3\n" : "") +
                           "p\n3\n0\n");
        EXPECT_TRUE(cosraymap(0, 0, 9, 0, 4.0f, p));
        EXPECT_TRUE(cosraymap(0, 0, 9, 0, 4.0f, p));
        const std::string out = cap.output();
        EXPECT_EQ(contains(out, kTooSmall), c.refused) << out;
        if (c.refused) {
            EXPECT_TRUE(contains(out, kTooSmall + kAskFilter + "  3 J:  3): ")) << out;
        }
        // Both searches ran to their end, and the hits are in the map.
        EXPECT_EQ(count(out, kCritical), 2) << out;
        EXPECT_FALSE(nonzero(2, 80, 80).empty());
    }
}

TEST_F(Cosray, LargestFilterIsAccepted) {
    make(80, 80);
    star_field(1);
    ConsoleCapture cap("1\n2\n40 40\np\n3\n0\n");
    EXPECT_TRUE(cosraymap(0, 0, 9, 0, 4.0f, p));
    const std::string out = cap.output();
    EXPECT_FALSE(contains(out, kTooLarge));
    // No warning for an empty map frame.
    EXPECT_FALSE(contains(out, "WARNING"));
    EXPECT_TRUE(contains(out, kCritical));
    EXPECT_EQ(pic.nii(2), 80);
    EXPECT_EQ(pic.nfl(6, 2), 1);
}

TEST_F(Cosray, MapOnThePictureIsRefused) {
    make(40, 40);
    noisy_sky(1, 40, 40);
    add_hits(1, {{20, 20, 900}});
    const auto before = frame_words(1);
    for (const char* in : {"", "1\n1\n"}) {
        SCOPED_TRACE(in);
        ConsoleCapture cap(in);
        EXPECT_TRUE(*in ? cosraymap(0, 0, 9, 0, 4.0f, p) : cosraymap(1, 1, 9, 0, 4.0f, p));
        EXPECT_TRUE(contains(cap.output(), " *** the map must be another frame than the picture, nothing done ***\n"));
        EXPECT_FALSE(contains(cap.output(), kAskFilter));
        EXPECT_EQ(frame_words(1), before);
        EXPECT_EQ(pic.nfl(6, 1), 0);
    }
}

// The spectroscopic searches ask for the mask made by "spma": with none
// accepted and none drawn in this run, without a default (a blank answer
// is refused with what is wanted); then the mask last accepted is offered.
TEST_F(Cosray, SpectroscopicSearchesNeedAMaskAndTakeItWithoutSign) {
    struct Case {
        int mode;
        const char* mask;
        PixelSet want;
        std::string offered;  // the end of the question: the mask accepted before
    };
    const std::vector<Case> cases = {
        {1, "-3", {{20, 20}}, ": "}, {2, "3", {{300, 20}}, " [-3]: "}, {1, "3", {{20, 20}}, " [ 3]: "}};
    make(320, 40);
    wide_field(1, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.mask);
        picture(2, 320, 40, constant(7));
        ConsoleCapture cap(std::string("1\n2\n5 5\np\n3\n0\n") + c.mask + "\n");
        EXPECT_TRUE(cosraymap(0, 0, 9, c.mode, 4.0f, p));
        const std::string out = cap.output();
        EXPECT_TRUE(ordered(out, {kAskSpma + c.offered, kNeedSpma, kAskSpma + c.offered,
                                  " +++ sky recomputed using bright star and mask exclusion\n", kCritical}));
        EXPECT_FALSE(contains(out, kAskMask)) << out;
        EXPECT_TRUE(map_is(2, 1, 320, 1, 40, c.want, constant(kOutside)));
    }
}

TEST_F(Cosray, MacroFormWithAnExclusionMask) {
    // The old file is moved aside; the map frame is not touched, not even
    // where the mask leaves pixels out.
    InTempDir tmp;
    tmp.dir().write("cosray.macro", "old\n");
    make(320, 40);
    wide_field(1, 3);
    picture(2, 320, 40, constant(7));
    const auto before = frame_words(2);
    ConsoleCapture cap("1\n2\n5 5\nm\n3\n3\n");
    EXPECT_TRUE(cosraymap(0, 0, 9, 0, 4.0f, p));
    EXPECT_TRUE(ordered(cap.output(), {kAskForm, " +++ sky recomputed using bright star and mask exclusion\n",
                                       "   Search begins... A file of crbp positions cosray.macro will be created.\n",
                                       kCritical}));
    EXPECT_EQ(tmp.dir().read("cosray.macro"),
              " crbp\n"
              "  2\n"
              "   320   40\n"
              "  p  160   20\n"
              "  p  200   25\n"
              "  \n"
              "end\n");
    EXPECT_EQ(tmp.dir().read("cosray.macro.B"), "old\n");
    EXPECT_EQ(frame_words(2), before);
    EXPECT_EQ(pic.nfl(6, 2), 0);
}

TEST_F(Cosray, EndOfInputAtEveryQuestionEndsCleanly) {
    InTempDir tmp;
    make(40, 40);
    noisy_sky(1, 40, 40);
    add_hits(1, {{20, 20, 900}});
    picture(2, 40, 40, constant(7));
    const auto before = frame_words(2);
    for (const char* in : {"", "1\n", "1\n2\n", "1\n2\n41 40\n", "1\n2\n5 5\n", "1\n2\n5 5\nm\n", "1\n2\n5 5\nm\n3\n",
                           "1\n2\n5 5\nm\n3\n7\n", "1\n2\n5 5\np\n3\n1\n"}) {
        SCOPED_TRACE(in);
        ConsoleCapture cap(in);
        EXPECT_TRUE(cosraymap(0, 0, 9, 0, 4.0f, p));
        EXPECT_FALSE(contains(cap.output(), kCritical));
        EXPECT_EQ(frame_words(2), before);
        EXPECT_EQ(pic.nfl(6, 2), 0);
        EXPECT_FALSE(tmp.dir().exists("cosray.macro"));
    }
}

// ---------------------------------------------------------------- objm

// The pixels of a disc of diameter d centred on (ic, jc): the chord width
// of each row from the aperture table, columns ic - w/2 .. ic + w/2.
PixelSet disc(int d, int ic, int jc) {
    std::vector<int> chord(455);
    int h = 0, n = 0;
    float qq = 0, rr = 0, pp = 0;
    aparay(d, chord, h, qq, rr, pp, n, 0);
    PixelSet s;
    for (int r = 0; r <= 2 * h; ++r) {
        const int w = chord[static_cast<std::size_t>(r)];
        for (int i = ic - w / 2; i <= ic + w / 2; ++i) s.insert({i, jc - h + r});
    }
    return s;
}

using Objm = Cosray;

TEST_F(Objm, FramesWithoutAListAreRefused) {
    struct Case {
        const char* in;
        int nob1;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"7\n", 2, "  +++ no position file for frame #>6 +++\n"},
        {"3\n", 2, "  +++ no position file, no change made ++\n"},
        {"6\n", 2, "  +++ no position file, no change made ++\n"},
        {"1\n", 0, "  +++ no position file, no change made ++\n"},
    };
    make(20, 20, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        picture(2, 20, 20, constant(1));
        const auto before = frame_words(2);
        objcat.nob(1) = c.nob1;
        objcat.ijoi(1, 1) = objcat.ijoi(2, 1) = 10;
        objcat.ijoj(1, 1) = objcat.ijoj(2, 1) = 10;
        ConsoleCapture cap(std::string(c.in) + "2\n5\n");
        EXPECT_TRUE(objmask(0, 0, p));
        EXPECT_EQ(cap.output(), "  ....Enter FIRST frame number...: " + std::string(c.message));
        EXPECT_EQ(frame_words(2), before);
        EXPECT_EQ(pic.nfl(6, 2), 0);
    }
}

TEST_F(Objm, DiscsAroundTheObjectsAreCleared) {
    // Objects in the middle, cut by the bottom-left corner, cut by the top
    // edge, overlapping the first, and one off the picture.  Mask values:
    // 1 mostly, 5 in a column, -3 and 0 here and there: only positive
    // pixels are cleared and counted.
    make(40, 30);
    auto mask_value = [](int i, int j) { return i == 22 ? 5 : (i + j) % 7 == 0 ? -3 : (i * j) % 11 == 0 ? 0 : 1; };
    picture(2, 40, 30, mask_value);
    picture(1, 40, 30, constant(100));
    const std::vector<Pixel> objects = {{20, 15}, {2, 3}, {30, 29}, {23, 16}, {70, 70}};
    objcat.nob(1) = static_cast<int>(objects.size());
    for (std::size_t k = 0; k < objects.size(); ++k) {
        objcat.ijoi(static_cast<int>(k) + 1, 1) = objects[k].first;
        objcat.ijoj(static_cast<int>(k) + 1, 1) = objects[k].second;
    }
    ConsoleCapture cap("1\n2\n9\n");
    EXPECT_TRUE(objmask(0, 0, p));
    // The expected map and the count of each object, in list order.
    std::vector<std::vector<int>> want(31, std::vector<int>(41));
    for (int j = 1; j <= 30; ++j)
        for (int i = 1; i <= 40; ++i) want[j][i] = mask_value(i, j);
    const std::string prompts =
        "  ....Enter FIRST frame number...:   ....Enter SECOND frame number...:   Enter diameter of mask [";
    std::vector<int> counts;
    for (const Pixel& o : objects) {
        int count = 0;
        for (const auto& [i, j] : disc(9, o.first, o.second))
            if (i >= 1 && i <= 40 && j >= 1 && j <= 30 && want[j][i] > 0) {
                want[j][i] = 0;
                ++count;
            }
        counts.push_back(count);
    }
    ASSERT_GT(counts[0], 30);
    ASSERT_GT(counts[1], 5);
    ASSERT_GT(counts[2], 5);
    ASSERT_GT(counts[3], 0);
    ASSERT_EQ(counts[4], 0);
    for (int j = 1; j <= 30; ++j)
        for (int i = 1; i <= 40; ++i) EXPECT_EQ(p.ix(i, j, 2), want[j][i]) << i << "," << j;
    const auto out = cap.lines();
    ASSERT_EQ(out.size(), 4u) << cap.output();
    EXPECT_TRUE(out[0].starts_with(prompts)) << out[0];
    char buf[80];
    std::snprintf(buf, sizeof buf, "]:    obj#    1....%3d pixels masked", counts[0]);
    EXPECT_TRUE(out[0].ends_with(buf)) << out[0];
    for (int k = 2; k <= 4; ++k) {
        std::snprintf(buf, sizeof buf, "   obj#%5d....%3d pixels masked", k, counts[static_cast<std::size_t>(k - 1)]);
        EXPECT_EQ(out[static_cast<std::size_t>(k - 1)], buf);
    }
    EXPECT_EQ(pic.nfl(6, 2), 1);
    // The picture whose list was used is not touched.
    for (int j = 1; j <= 30; ++j)
        for (int i = 1; i <= 40; ++i) ASSERT_EQ(p.ix(i, j, 1), 100);
}

TEST_F(Objm, DiscsStayInsideTheListsPicture) {
    // Frame 2's list, its picture smaller than the mask.
    make(40, 30);
    picture(2, 30, 20, constant(100));
    picture(3, 40, 30, constant(1));
    objcat.nob(2) = 1;
    objcat.ijoi(1, 2) = 29;
    objcat.ijoj(1, 2) = 19;
    ConsoleCapture cap("2\n3\n11\n");
    EXPECT_TRUE(objmask(0, 0, p));
    PixelSet cleared;
    for (const auto& [i, j] : disc(11, 29, 19))
        if (i <= 30 && j <= 20) cleared.insert({i, j});
    for (int j = 1; j <= 30; ++j)
        for (int i = 1; i <= 40; ++i) EXPECT_EQ(p.ix(i, j, 3), cleared.count({i, j}) ? 0 : 1) << i << "," << j;
    char line[80];
    std::snprintf(line, sizeof line, "   obj#    1....%3d pixels masked\n", static_cast<int>(cleared.size()));
    EXPECT_TRUE(contains(cap.output(), line)) << cap.output();
}

TEST_F(Objm, MapsThatDoNotLookLikeMasksAreQuestioned) {
    struct Case {
        const char* what;
        Pixel at;
        int value;
        const char* in;
        bool asked, cleared;
    };
    // The test pixels of a 40 x 30 map are (10, 7) and (20, 15).
    const std::vector<Case> cases = {
        {"quarter pixel above 10, answer n", {10, 7}, 11, "n\n9\n", true, false},
        {"centre pixel above 10, answer y", {20, 15}, 11, "y\n9\n", true, true},
        {"centre pixel above 10, blank answer", {20, 15}, 500, "\n9\n", true, false},
        {"centre pixel above 10, end of input", {20, 15}, 500, "", true, false},
        {"10 is not questioned", {20, 15}, 10, "9\n", false, true},
    };
    make(40, 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pic.nfl(6, 2) = 0;
        picture(1, 40, 30, constant(100));
        picture(2, 40, 30, constant(1));
        p.ix(c.at.first, c.at.second, 2) = c.value;
        const auto before = frame_words(2);
        objcat.nob(1) = 1;
        objcat.ijoi(1, 1) = 30;
        objcat.ijoj(1, 1) = 22;
        ConsoleCapture cap(std::string("1\n2\n") + c.in);
        EXPECT_TRUE(objmask(0, 0, p));
        const std::string out = cap.output();
        const std::string question =
            "  +++ frame  2 doesn't look like a bad pixel map,\n   Do you want to continue (y/n=dflt): ";
        EXPECT_EQ(contains(out, question), c.asked) << out;
        if (c.cleared) {
            EXPECT_EQ(p.ix(30, 22, 2), 0);
            EXPECT_EQ(pic.nfl(6, 2), 1);
            EXPECT_EQ(p.ix(c.at.first, c.at.second, 2), c.value);
        } else {
            EXPECT_EQ(frame_words(2), before);
            EXPECT_EQ(pic.nfl(6, 2), 0);
            EXPECT_FALSE(contains(out, "  Enter diameter of mask ["));
        }
    }
}

TEST_F(Objm, RefusedDiameterAndEndOfInput) {
    make(40, 30);
    picture(1, 40, 30, constant(100));
    objcat.nob(1) = 1;
    objcat.ijoi(1, 1) = 20;
    objcat.ijoj(1, 1) = 15;
    for (const char* in : {"1\n2\n456\n", "1\n2\n", "1\n", ""}) {
        SCOPED_TRACE(in);
        picture(2, 40, 30, constant(1));
        const auto before = frame_words(2);
        ConsoleCapture cap(in);
        EXPECT_TRUE(objmask(0, 0, p));
        EXPECT_EQ(frame_words(2), before);
        EXPECT_EQ(pic.nfl(6, 2), 0);
        EXPECT_FALSE(contains(cap.output(), "pixels masked"));
    }
    ConsoleCapture cap("1\n2\n456\n");
    objmask(0, 0, p);
    EXPECT_TRUE(contains(cap.output(), "  **** APERTURE TOO LARGE ***** \n")) << cap.output();
}

}  // namespace
