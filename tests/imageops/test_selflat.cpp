// Flattening a picture by its own background: "sfla" against a block-by-
// block working of its rules (block modes from the silent window
// statistics, the bordered grid, the smoothing, the factors and the
// bilinear interpolation in single precision) over pictures whose sides
// are or are not multiples of the step, bright pixels, very large values,
// the smallest blocks, a box and a zero sky; its block-size refusals, the
// block limit and its question; "rfla"/"prfl" and "cfla"/"pcfl" with their
// printed scales, statistics bounds (from position 0 too), fixed and
// reference lines (asked, remembered, given, clipped or empty), running
// means of 0, tall pictures, iprt and end of input; multiplicative
// gradients, vignetting and waves (blocks) and polynomial gains along rows
// and columns flattened back to a constant level within bounds worked out
// from the noise and the smoothing, a band repaired against reference
// lines, and frames of the full 4650 rows or columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/boxes.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/store.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "imageops/selflat.h"
#include "numeric/pstat.h"
#include "support/picture.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

// Rounds half away from zero, as pixel values are rounded.
int round_away(float x) {
    const double v = x;
    return static_cast<int>(v >= 0.0 ? std::floor(v + 0.5) : std::ceil(v - 0.5));
}

// A deterministic Gaussian deviate.
struct Noise {
    std::mt19937 gen;
    explicit Noise(unsigned seed) : gen(seed) {}
    double operator()() {
        std::uniform_real_distribution<double> u(1e-12, 1.0);
        const double a = u(gen), b = u(gen);
        return std::sqrt(-2.0 * std::log(a)) * std::cos(6.283185307179586 * b);
    }
};

// Frames of (ni + 2) x (nj + 2) words holding a picture of ni x nj in their
// corner; every word starts as kOutside, so that writes beyond the picture
// show.  Frame 1 is the one flattened.  The records and parameters are put
// back around every test; the sky estimator takes the parameter file's
// coefficients.
class Flatten : public ::testing::Test {
protected:
    static constexpr int kOutside = -777;
    static constexpr int kKf = 3;
    int nu = 0, nv = 0, ni = 0, nj = 0;
    std::vector<std::int32_t> words;
    Pics p{nullptr, 0, 0, 0};

    void SetUp() override { reset(); }
    void TearDown() override {
        pic = pic_t{};
        picc = picc_t{};
        xovarm = xovarm_t{};
        box = box_t{};
    }
    static void reset() {
        pic = pic_t{};
        picc = picc_t{};
        xovarm = xovarm_t{};
        box = box_t{};
        xovarm.skcmed = 2.0f;
        xovarm.skcmean = 1.0f;
    }
    void make(int ni_, int nj_) {
        ni = ni_;
        nj = nj_;
        nu = ni + 2;
        nv = nj + 2;
        words.assign(static_cast<std::size_t>(nu) * nv * kKf, kOutside);
        p = Pics{words.data(), nu, nv, kKf};
        pic.nii(1) = ni;
        pic.njj(1) = nj;
    }
    void fill(const std::function<int(int, int)>& value) {
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i) p.ix(i, j, 1) = value(i, j);
    }
    std::vector<std::int32_t> frame1() const { return {words.begin(), words.begin() + static_cast<long>(nu) * nv}; }
    // The words of frame 1 equal want; a failure lists the first differences.
    ::testing::AssertionResult frame_is(const std::vector<std::int32_t>& want) const {
        std::ostringstream bad;
        int nbad = 0;
        for (int j = 1; j <= nv; ++j)
            for (int i = 1; i <= nu; ++i) {
                const std::size_t k = static_cast<std::size_t>(j - 1) * nu + static_cast<std::size_t>(i - 1);
                if (words[k] != want[k] && ++nbad <= 8) bad << " (" << i << "," << j << ")=" << words[k] << " not " << want[k];
            }
        if (nbad == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << nbad << " words differ:" << bad.str();
    }
};

// ---------------------------------------------------------------- sfla

using Sfla = Flatten;

struct Area {
    int i1, i2, j1, j2;
};

// Frame 1 of p as "sfla" with blocks of size b (a valid size) leaves it
// over the area: every block's mode from the silent window statistics
// (a block that would begin beyond the picture takes its inner
// neighbour's value), the grid bordered by copies of its edge nodes, each
// interior node smoothed from the unsmoothed values of its eight
// neighbours, mean / node as the factor (1 for a node of 0), and every
// pixel multiplied by the bilinear value at ((i - 1)/d, (j - 1)/d).
std::vector<std::int32_t> expect_sfla(const Pics& p, int b, Area area) {
    const int ni = pic.nii(1), nj = pic.njj(1), d = b / 2;
    const int nbi = (d + ni) / d, nbj = (d + nj) / d;
    const int gw = nbi + 2;
    std::vector<float> g(static_cast<std::size_t>(gw) * static_cast<std::size_t>(nbj + 2), 0.0f);
    auto G = [&](int w, int u) -> float& { return g[static_cast<std::size_t>(u * gw + w)]; };
    for (int u = 1; u <= nbj; ++u)
        for (int w = 1; w <= nbi; ++w) {
            const int i1 = (w - 1) * d + 1, j1 = (u - 1) * d + 1;
            if (i1 > ni) {
                G(w, u) = G(w - 1, u);
            } else if (j1 > nj) {
                G(w, u) = G(w, u - 1);
            } else {
                float mode = -12345.0f, sig = 0.0f;
                int npix = 0;
                pstat(1, i1, j1, std::min(d * (w + 1), ni), std::min(d * (u + 1), nj), mode, sig, npix, -1, p);
                G(w, u) = mode;
            }
        }
    for (int u = 1; u <= nbj; ++u) {
        G(0, u) = G(1, u);
        G(nbi + 1, u) = G(nbi, u);
    }
    for (int w = 1; w <= nbi; ++w) {
        G(w, 0) = G(w, 1);
        G(w, nbj + 1) = G(w, nbj);
    }
    G(0, 0) = G(1, 1);
    G(0, nbj + 1) = G(1, nbj);
    G(nbi + 1, 0) = G(nbi, 1);
    G(nbi + 1, nbj + 1) = G(nbi, nbj);
    const std::vector<float> raw = g;
    auto R = [&](int w, int u) { return raw[static_cast<std::size_t>(u * gw + w)]; };
    float sum = 0.0f;
    for (int u = 1; u <= nbj; ++u)
        for (int w = 1; w <= nbi; ++w) {
            const float below = R(w - 1, u - 1) + R(w, u - 1) + R(w + 1, u - 1);
            const float above = R(w - 1, u + 1) + R(w, u + 1) + R(w + 1, u + 1);
            G(w, u) = (0.5f * (below + above + R(w - 1, u) + R(w + 1, u)) + R(w, u)) * 0.2f;
            sum += G(w, u);
        }
    const float mean = sum / static_cast<float>(nbi * nbj);
    for (float& v : g) v = v != 0.0f ? mean / v : 1.0f;

    std::vector<std::int32_t> out(p.ixb, p.ixb + p.frame_words());
    const float dd = static_cast<float>(d);
    for (int j = area.j1; j <= area.j2; ++j)
        for (int i = area.i1; i <= area.i2; ++i) {
            const float x = static_cast<float>(i - 1) / dd, y = static_cast<float>(j - 1) / dd;
            const int ix = static_cast<int>(x), iy = static_cast<int>(y);
            const float fx = x - static_cast<float>(ix), fy = y - static_cast<float>(iy);
            float f = G(ix, iy);
            if (fx != 0.0f || fy != 0.0f)
                f = (1.0f - fx) * (1.0f - fy) * G(ix, iy) + fx * fy * G(ix + 1, iy + 1) + fy * (1.0f - fx) * G(ix, iy + 1) +
                    fx * (1.0f - fy) * G(ix + 1, iy);
            const std::size_t k = p.word(i, j, 1);
            out[k] = round_away(static_cast<float>(p.ixb[k]) * f);
        }
    return out;
}

TEST_F(Sfla, ResultFollowsTheBlockRules) {
    struct Case {
        const char* name;
        int ni, nj, b;
        std::function<double(int, int)> sky;  // noise-free background
        double sigma;                         // Gaussian noise added
        std::function<int(int, int)> extra;   // added after the noise
        int box;                              // box number, 0 for the whole picture
        Area area;                            // the pixels changed
    };
    auto none = [](int, int) { return 0; };
    const std::vector<Case> cases = {
        {"sides multiples of the step (last blocks begin beyond the picture)", 60, 45, 10,
         [](int i, int j) { return 400.0 + 2.0 * i - 1.5 * j; }, 6.0,
         [](int i, int j) { return (i * 7 + j * 13) % 97 == 0 ? 3000 : 0; }, 0, {1, 60, 1, 45}},
        {"odd block size, no block beyond the picture", 63, 47, 9,
         [](int i, int j) { return 300.0 + 0.02 * (i - 30) * (i - 30) + 0.5 * j; }, 5.0, none, 0, {1, 63, 1, 47}},
        {"bright pixels make tiles too wide to count", 80, 50, 12, [](int, int j) { return 200.0 + j; }, 8.0,
         [](int i, int j) { return i < 40 && i % 7 == 3 && j % 5 == 2 ? 30000 : 0; }, 0, {1, 80, 1, 50}},
        {"values too large for exact sums", 60, 48, 12, [](int i, int) { return 1.0e7 + 10.0 * i; }, 10.0, none, 0,
         {1, 60, 1, 48}},
        {"smallest blocks", 12, 13, 3, [](int i, int j) { return 100.0 + 3.0 * i + 2.0 * j; }, 4.0, none, 0,
         {1, 12, 1, 13}},
        {"a box chooses the pixels changed", 60, 50, 10, [](int i, int j) { return 500.0 + 4.0 * i + 3.0 * j; }, 5.0,
         none, 3, {11, 40, 5, 30}},
        {"a box reaching beyond the picture", 60, 50, 10, [](int i, int j) { return 500.0 - 4.0 * i + 3.0 * j; }, 5.0,
         none, 4, {50, 60, 40, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        make(c.ni, c.nj);
        box.ibox(1, 3) = 11, box.ibox(2, 3) = 40, box.ibox(3, 3) = 5, box.ibox(4, 3) = 30;
        box.ibox(1, 4) = 50, box.ibox(2, 4) = 90, box.ibox(3, 4) = 40, box.ibox(4, 4) = 70;
        Noise noise(static_cast<unsigned>(c.ni * 1000 + c.nj));
        fill([&](int i, int j) {
            const double s = c.sky(i, j);
            // The zero sky is exactly 0 (no noise there).
            const double v = s == 0.0 ? 0.0 : s + c.sigma * noise();
            return static_cast<int>(std::lround(v)) + c.extra(i, j);
        });
        const std::vector<std::int32_t> want = expect_sfla(p, c.b, c.area);
        ASSERT_NE(want, frame1()) << "the case changes nothing";
        pic.nfl(3, 1) = 4;
        ConsoleCapture cap("");
        const std::string boxtext = c.box == 0 ? "" : "BOX" + std::to_string(c.box);
        EXPECT_TRUE(selflat_blocks(1, c.b, boxtext, p));
        EXPECT_TRUE(frame_is(want));
        EXPECT_EQ(pic.nfl(6, 1), 1);
        EXPECT_EQ(pic.nfl(3, 1), 5);
        const int d = c.b / 2;
        std::vector<std::string> lines = {"  Dividing image into " + fmt::I((d + c.ni) / d, 3) + " X " +
                                          fmt::I((d + c.nj) / d, 3) + " blocks..."};
        if (c.box != 0)
            lines.push_back("  ...operating on I=" + fmt::I(box.ibox(1, c.box), 5) + " to" + fmt::I(box.ibox(2, c.box), 5) +
                            ", J=" + fmt::I(box.ibox(3, c.box), 5) + " to" + fmt::I(box.ibox(4, c.box), 5));
        // No statistics message, not even for blocks beyond the picture.
        EXPECT_EQ(cap.lines(), lines);
    }
}

TEST_F(Sfla, BlocksSaturatedThroughoutTakeTheMeanSky) {
    // A sky of 100 with a square of 30 x 30 pixels at 5000, at or above
    // adusat: the blocks inside it have no sky and take the mean of the
    // others, so that the sky around the square keeps its level; without
    // a saturation level the square darkens its neighbours.
    for (const float adusat : {4000.0f, 0.0f}) {
        SCOPED_TRACE(adusat);
        reset();
        xovarm.adusat = adusat;
        make(80, 80);
        Noise noise(5);
        fill([&](int i, int j) { return i > 25 && i <= 55 && j > 25 && j <= 55 ? 5000 : static_cast<int>(std::lround(100.0 + 3.0 * noise())); });
        const auto before = frame1();
        ConsoleCapture cap("");
        EXPECT_TRUE(selflat_blocks(1, 10, "", p));
        int moved = 0;
        for (int j = 1; j <= 80; ++j)
            for (int i = 1; i <= 80; ++i) {
                const bool square = i > 25 && i <= 55 && j > 25 && j <= 55;
                const std::size_t k = p.word(i, j, 1);
                moved += !square && std::abs(words[k] - before[k]) > 15;
            }
        if (adusat > 0.0f) {
            EXPECT_EQ(moved, 0);
            EXPECT_EQ(cap.lines().at(1), "   +++ 25 blocks saturated throughout take the mean sky of the others +++");
        } else {
            EXPECT_GT(moved, 500);
            EXPECT_EQ(cap.lines().size(), 1u);
        }
    }
}

TEST_F(Sfla, BlocksWithoutASkyClearlyAboveZeroLeaveThePictureAlone) {
    // A block whose sky is not clearly above 0 against the pixels' noise
    // (five sigmas) has no factor: it would blow its pixels up, wipe them
    // out or turn them over, and through the smoothing and the mean spoil
    // its neighbours and the level of the whole picture.  Nothing changes,
    // with one line, at every noise; a sky clearly above 0 is flattened.
    struct Case {
        const char* what;
        std::function<double(int, int)> sky;
        double sigma;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"a sky of 0 on the left, no noise", [](int i, int) { return i <= 25 ? 0.0 : 100.0 + i; }, 0.0, true},
        {"a sky of -50 on the left", [](int i, int) { return i <= 30 ? -50.0 : 100.0; }, 2.0, true},
        {"sky subtracted, noise 30", [](int i, int) { return 0.02 * i; }, 30.0, true},
        {"sky subtracted, noise 3", [](int i, int) { return 0.02 * i; }, 3.0, true},
        {"a sky of 60 with noise 30", [](int i, int) { return 60.0 + 0.2 * i; }, 30.0, true},
        {"a sky of 300 with noise 30", [](int i, int) { return 300.0 + i; }, 30.0, false},
        {"a sky of 40 with noise 3", [](int i, int) { return 40.0 + 0.2 * i; }, 3.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        make(60, 40);
        Noise noise(9);
        fill([&](int i, int j) { return static_cast<int>(std::lround(c.sky(i, j) + c.sigma * noise())); });
        const auto before = frame1();
        ConsoleCapture cap("");
        EXPECT_TRUE(selflat_blocks(1, 10, "", p));
        if (c.refused) {
            EXPECT_TRUE(frame_is(before));
            EXPECT_EQ(cap.lines(), (std::vector<std::string>{"  Dividing image into  13 X   9 blocks...",
                                                             " *** a block's sky is not clearly above 0: no flat factors, "
                                                             "the picture is left as it was ***"}));
            EXPECT_EQ(pic.nfl(3, 1), 0);
            EXPECT_EQ(pic.nfl(6, 1), 0);
        } else {
            EXPECT_FALSE(frame_is(before));
            EXPECT_EQ(cap.lines().size(), 1u);
            EXPECT_EQ(pic.nfl(3, 1), 1);
        }
    }
}

TEST_F(Sfla, UniformPictureStaysUnchanged) {
    struct Case {
        int ni, nj, b, value;
        const char* blocks;
    };
    const std::vector<Case> cases = {
        {200, 200, 41, 1234, "  Dividing image into  11 X  11 blocks..."},
        {100, 60, 10, 500, "  Dividing image into  21 X  13 blocks..."},
        {12, 12, 3, 77, "  Dividing image into  13 X  13 blocks..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocks);
        reset();
        make(c.ni, c.nj);
        fill([&](int, int) { return c.value; });
        const auto before = frame1();
        ConsoleCapture cap(std::to_string(c.b) + "\n");
        EXPECT_TRUE(selflat(1, "", p));
        EXPECT_TRUE(frame_is(before));
        const auto lines = cap.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].starts_with("  Enter block size for determining bkgd for self flattening [dflt"));
        EXPECT_TRUE(lines[0].ends_with("]: " + std::string(c.blocks)));
        EXPECT_EQ(pic.nfl(6, 1), 1);
        EXPECT_EQ(pic.nfl(3, 1), 1);
    }
}

TEST_F(Sfla, GradientBecomesFlat) {
    // A background rising by 3 per column and 2 per row (about 1000 to
    // 1700) with noise: after flattening the local sky away from the
    // edges varies by far less.
    make(150, 120);
    Noise noise(7);
    fill([&](int i, int j) { return static_cast<int>(std::lround(1000.0 + 3.0 * i + 2.0 * j + 5.0 * noise())); });
    auto local = [&](int i0, int j0) {
        double s = 0.0;
        for (int j = j0; j < j0 + 10; ++j)
            for (int i = i0; i < i0 + 10; ++i) s += p.ix(i, j, 1);
        return s / 100.0;
    };
    auto spread = [&] {
        double lo = 1e30, hi = -1e30;
        for (int j0 = 11; j0 <= 100; j0 += 15)
            for (int i0 = 11; i0 <= 130; i0 += 15) {
                lo = std::min(lo, local(i0, j0));
                hi = std::max(hi, local(i0, j0));
            }
        return hi - lo;
    };
    const double before = spread();
    ASSERT_GT(before, 400.0);
    ConsoleCapture cap("20\n");
    EXPECT_TRUE(selflat(1, "", p));
    EXPECT_LT(spread(), 20.0) << "spread before " << before;
}

TEST_F(Sfla, BlockSizeLimits) {
    // A picture of 200 x 120 takes blocks of 3 to 30; other sizes take 41
    // (step 20: 11 x 7 blocks).
    struct Case {
        const char* answer;
        bool refused;
        const char* blocks;
    };
    const std::string refused = "  ..Block size too large or too small, def=41 used";
    const std::vector<Case> cases = {
        {"2", true, " 11 X   7"},   {"31", true, " 11 X   7"}, {"-5", true, " 11 X   7"},
        {"30", false, " 14 X   9"}, {"4", false, "101 X  61"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        reset();
        make(200, 120);
        fill([](int i, int j) { return 300 + i + j; });
        ConsoleCapture cap(std::string(c.answer) + "\n");
        EXPECT_TRUE(selflat(1, "", p));
        const auto lines = cap.lines();
        const std::string dividing = "  Dividing image into " + std::string(c.blocks) + " blocks...";
        if (c.refused) {
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_TRUE(lines[0].ends_with("]: " + refused));
            EXPECT_EQ(lines[1], dividing);
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_TRUE(lines[0].ends_with("]: " + dividing));
        }
        EXPECT_EQ(pic.nfl(3, 1), 1);
    }
}

TEST_F(Sfla, TooManyBlocksAsksAgain) {
    // Blocks of 3 (step 1) on 200 x 120 give 201 x 121 blocks: refused,
    // and the question comes back with the same offer, the largest block
    // the picture takes (30: 41 is above a quarter of its smaller side).
    make(200, 120);
    fill([](int i, int j) { return 300 + i + j; });
    ConsoleCapture cap("3\n30\n");
    EXPECT_TRUE(selflat(1, "", p));
    const auto lines = cap.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[0].ends_with("]: " + std::string("  Dividing image into 201 X 121 blocks...")));
    EXPECT_EQ(lines[1], " ***** Dividing picture into too many blocks,");
    EXPECT_EQ(lines[2], "       ARRAY OVERFLOW, try again *******");
    EXPECT_EQ(lines[3],
              "  Enter block size for determining bkgd for self flattening [dflt 30]: "
              "  Dividing image into  14 X   9 blocks...");
    EXPECT_EQ(pic.nfl(3, 1), 1);
}

TEST_F(Sfla, AtMost155BlocksAlongEachSide) {
    struct Case {
        int ni, nj;
        bool ok;
        const char* blocks;
    };
    const std::vector<Case> cases = {
        {154, 12, true, "155 X  13"},
        {155, 12, false, "156 X  13"},
        {12, 154, true, " 13 X 155"},
        {12, 155, false, " 13 X 156"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocks);
        reset();
        make(c.ni, c.nj);
        fill([](int i, int j) { return 100 + 5 * i + 3 * j; });
        const auto before = frame1();
        ConsoleCapture cap("");
        EXPECT_EQ(selflat_blocks(1, 3, "", p), c.ok);
        std::vector<std::string> lines = {"  Dividing image into " + std::string(c.blocks) + " blocks..."};
        if (!c.ok) {
            lines.push_back(" ***** Dividing picture into too many blocks,");
            lines.push_back("       ARRAY OVERFLOW, try again *******");
            EXPECT_TRUE(frame_is(before));
            EXPECT_EQ(pic.nfl(3, 1), 0);
        } else {
            EXPECT_EQ(pic.nfl(3, 1), 1);
        }
        EXPECT_EQ(cap.lines(), lines);
    }
}

TEST_F(Sfla, EndOfInputAndInputErrors) {
    make(40, 40);
    fill([](int i, int j) { return 300 + 4 * i + j; });
    const auto before = frame1();
    {
        ConsoleCapture cap("");
        EXPECT_TRUE(selflat(1, "", p));
        EXPECT_TRUE(frame_is(before));
        EXPECT_EQ(pic.nfl(3, 1), 0);
        EXPECT_EQ(pic.nfl(6, 1), 0);
        const auto lines = cap.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].starts_with("  Enter block size for determining bkgd for self flattening [dflt"));
    }
    {
        // An answer that does not read asks again.
        ConsoleCapture cap("1x\n10\n");
        EXPECT_TRUE(selflat(1, "", p));
        const auto lines = cap.lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_TRUE(lines[0].ends_with("]: " + std::string(kInputError)));
        EXPECT_TRUE(lines[1].starts_with("  Enter block size for determining bkgd for self flattening [dflt"));
        EXPECT_TRUE(lines[1].ends_with("]:   Dividing image into   9 X   9 blocks..."));
        EXPECT_EQ(pic.nfl(3, 1), 1);
    }
}

// ---------------------------------------------------------------- rfla, cfla

// The two directions: "rfla"/"prfl" flatten rows, "cfla"/"pcfl" columns.
// A picture is given as lines (rows or columns) of positions along them.
struct Direction {
    bool rows;
    const char* name;
};
const Direction kDirections[] = {{true, "rows"}, {false, "columns"}};

class FlatLines : public Flatten {
protected:
    bool rows = true;
    int nlines = 0, along = 0;

    void lines_picture(bool rows_, int nlines_, int along_, const std::function<int(int, int)>& value) {
        rows = rows_;
        nlines = nlines_;
        along = along_;
        if (rows)
            make(along, nlines);
        else
            make(nlines, along);
        for (int k = 1; k <= nlines; ++k)
            for (int m = 1; m <= along; ++m) at(k, m) = value(k, m);
    }
    std::int32_t& at(int line, int pos) const { return rows ? p.ix(pos, line, 1) : p.ix(line, pos, 1); }
    bool flat(FlatRanges r, int mode, int ijflat, int iprt) const {
        return rows ? flatrow(1, r, mode, p, ijflat, iprt) : flatcol(1, r, mode, p, ijflat, iprt);
    }
    std::string scale_line(int k, float scale) const {
        return "   " + fmt::I(k, 4) + (rows ? "  " : "   ") + fmt::F(scale, 9, 5);
    }
    // The scale lines and the frame the rules give when lines f1..f2 (inside
    // the picture) are fixed against the mean of reference lines r1..r2,
    // with mode(k) the mode of line k.  On these pictures without noise a
    // line whose mode is 0 or below has no level: it takes no part in the
    // reference or the running means, and a line without a line of level
    // about it keeps its pixels.
    struct Outcome {
        std::vector<std::string> lines;
        std::vector<std::int32_t> frame;
    };
    Outcome expect(const std::function<float(int)>& mode, int f1, int f2, int r1, int r2, int ijflat) const {
        Outcome o{{}, frame1()};
        float ref = 0.0f;
        int nref = 0;
        for (int k = r1; k <= r2; ++k)
            if (mode(k) > 0.0f) {
                ref += mode(k);
                ++nref;
            }
        ref /= static_cast<float>(nref);
        int left_alone = 0;
        for (int k = f1; k <= f2; ++k) {
            const int a = std::max(k - ijflat, 1), b = std::min(k + ijflat, nlines);
            float sum = 0.0f;
            int count = 0;
            for (int m = a; m <= b; ++m)
                if (mode(m) > 0.0f) {
                    sum += mode(m);
                    ++count;
                }
            const float scale = count > 0 ? static_cast<float>(count) * ref / sum : 1.0f;
            o.lines.push_back(scale_line(k, scale));
            if (count == 0) {
                ++left_alone;
                continue;
            }
            for (int m = 1; m <= along; ++m) {
                const std::size_t w = rows ? p.word(m, k, 1) : p.word(k, m, 1);
                o.frame[w] = round_away(static_cast<float>(words[w]) * scale);
            }
        }
        if (left_alone > 0)
            o.lines.push_back("   +++ " + std::to_string(left_alone) + (rows ? " rows" : " columns") +
                              " left as they were: no level to flatten by (saturated, or near 0) +++");
        return o;
    }
};

// Line k holds 100 + 10 k.
int ramp(int k, int) { return 100 + 10 * k; }
float ramp_mode(int k) { return static_cast<float>(100 + 10 * k); }

TEST_F(FlatLines, RunningMeanScalesEveryLineToTheReferenceLevel) {
    for (const Direction& dir : kDirections) {
        SCOPED_TRACE(dir.name);
        reset();
        lines_picture(dir.rows, 30, 12, ramp);
        pic.nfl(3, 1) = 2;
        // Reference: the mean of all 30 line modes, 255.
        const Outcome want = expect(ramp_mode, 1, 30, 1, 30, 3);
        ConsoleCapture cap("");
        EXPECT_TRUE(flat(FlatRanges{1, 12, 0, 0, 0, 0}, 0, 3, 0));
        EXPECT_EQ(cap.lines(), want.lines);
        EXPECT_TRUE(frame_is(want.frame));
        // Line 1 runs over lines 1..4 (mean 125): 4 * 255 / 500.
        EXPECT_EQ(cap.lines().at(0), scale_line(1, 2.04f));
        // Away from the ends the running mean is the line's own level.
        for (int k = 4; k <= 27; ++k)
            for (int m = 1; m <= 12; ++m) ASSERT_EQ(at(k, m), 255) << k << "," << m;
        EXPECT_EQ(pic.nfl(6, 1), 1);
        EXPECT_EQ(pic.nfl(3, 1), 3);
    }
}

TEST_F(FlatLines, ModesComeFromTheStatisticsBoundsOnly) {
    // Positions 1..6 hold a brighter, uneven level that is left out of the
    // statistics by the bounds 7..12, but scaled with the line.
    for (const Direction& dir : kDirections) {
        SCOPED_TRACE(dir.name);
        reset();
        lines_picture(dir.rows, 20, 12, [](int k, int m) { return m <= 6 ? 3 * (100 + 10 * k) + 37 * (m % 3) : 100 + 10 * k; });
        const Outcome want = expect(ramp_mode, 1, 20, 1, 20, 2);
        ConsoleCapture cap("");
        EXPECT_TRUE(flat(FlatRanges{7, 12, 0, 0, 0, 0}, 0, 2, 0));
        EXPECT_EQ(cap.lines(), want.lines);
        EXPECT_TRUE(frame_is(want.frame));
    }
}

TEST_F(FlatLines, PartialFlatteningChangesOnlyTheFixedLines) {
    // Lines 10..15 fixed against reference lines 22..26 (ijflat 3): the
    // lines measured are 7..18 and 22..26, each once; iprt 1 prints their
    // statistics before the scales.
    for (const Direction& dir : kDirections) {
        for (int iprt : {0, 1}) {
            SCOPED_TRACE(std::string(dir.name) + " iprt " + std::to_string(iprt));
            reset();
            lines_picture(dir.rows, 30, 12, ramp);
            const Outcome want = expect(ramp_mode, 10, 15, 22, 26, 3);
            ConsoleCapture cap("");
            EXPECT_TRUE(flat(FlatRanges{1, 12, 10, 15, 22, 26}, 1, 3, iprt));
            EXPECT_TRUE(frame_is(want.frame));
            std::vector<std::string> lines;
            if (iprt != 0) {
                std::vector<int> measured;
                for (int k = 7; k <= 18; ++k) measured.push_back(k);
                for (int k = 22; k <= 26; ++k) measured.push_back(k);
                for (int k : measured) {
                    const std::string v = fmt::F(ramp_mode(k), 10, 3);
                    lines.push_back(" #" + fmt::I(k, 4) + ": MODE:" + v + "  MED:" + v + "  MEAN:" + v + "  SIG:" +
                                    fmt::F(0.0, 9, 3) + fmt::I(12, 6));
                }
            }
            lines.insert(lines.end(), want.lines.begin(), want.lines.end());
            EXPECT_EQ(cap.lines(), lines);
            for (int k = 1; k <= 30; ++k) {
                if (k >= 10 && k <= 15) continue;
                for (int m = 1; m <= 12; ++m) ASSERT_EQ(at(k, m), ramp(k, m)) << k;
            }
            // Line 12 (220) runs over 9..15 (mean 220) against 340.
            EXPECT_EQ(at(12, 5), 340);
        }
    }
}

TEST_F(FlatLines, RangesAreAskedAndOfferedAgain) {
    for (const Direction& dir : kDirections) {
        SCOPED_TRACE(dir.name);
        reset();
        lines_picture(dir.rows, 30, 12, ramp);
        const std::string qb = dir.rows ? "   Enter UPPER & LOWER bound (in I) to be used in each row["
                                        : "  Enter upper & lower bound (in J) for the column(s)[";
        const std::string qf = dir.rows ? "   Enter 1st and last row (in J) to be fixed [" : "   Enter 1st and last col (in I) to be fixed [";
        const std::string qr = dir.rows ? "   Enter 1st & last reference rows [" : "   Enter 1st and last reference cols [";
        const Outcome want = expect(ramp_mode, 10, 15, 22, 26, 3);
        {
            ConsoleCapture cap("1 12\n10 15\n22 26\n");
            EXPECT_TRUE(flat(FlatRanges{}, 1, 3, 0));
            const std::string out = cap.output();
            const auto b = out.find(qb), f = out.find(qf), r = out.find(qr);
            ASSERT_NE(b, std::string::npos);
            ASSERT_NE(f, std::string::npos);
            ASSERT_NE(r, std::string::npos);
            EXPECT_LT(b, f);
            EXPECT_LT(f, r);
            EXPECT_TRUE(frame_is(want.frame));
            const auto lines = cap.lines();
            ASSERT_EQ(lines.size(), 6u);
            EXPECT_TRUE(lines[0].starts_with(qb));
            EXPECT_TRUE(lines[0].ends_with("]: " + want.lines[0]));
            EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
                      std::vector<std::string>(want.lines.begin() + 1, want.lines.end()));
        }
        {
            // Blank answers keep the ranges offered: the last answers.
            lines_picture(dir.rows, 30, 12, ramp);
            ConsoleCapture cap("\n\n\n");
            EXPECT_TRUE(flat(FlatRanges{}, 1, 3, 0));
            const auto lines = cap.lines();
            ASSERT_EQ(lines.size(), 6u);
            EXPECT_EQ(lines[0], qb + "    1   12]: " + qf + "   10   15]: " + qr + "   22   26]: " + want.lines[0]);
            EXPECT_TRUE(frame_is(want.frame));
        }
        {
            // Given bounds are not asked; "rfla"/"cfla" ask nothing else.
            lines_picture(dir.rows, 30, 12, ramp);
            ConsoleCapture cap("10 15\n22 26\n");
            EXPECT_TRUE(flat(FlatRanges{1, 12, 0, 0, 0, 0}, 1, 3, 0));
            EXPECT_EQ(cap.output().find(qb), std::string::npos);
            EXPECT_TRUE(frame_is(want.frame));
        }
    }
}

TEST_F(FlatLines, RangesAreClippedToThePicture) {
    struct Case {
        int f1, f2, r1, r2;  // as given
        int cf1, cf2, cr1, cr2;  // inside the picture of 30 lines (cr1 > cr2: none)
    };
    const std::vector<Case> cases = {
        {25, 50, 28, 60, 25, 30, 28, 30},
        {-5, 3, 1, 2, 1, 3, 1, 2},
        {10, 15, 40, 60, 10, 15, 1, 0},
        {10, 15, 20, 10, 10, 15, 1, 0},
        {10, 15, -8, -2, 10, 15, 1, 0},
    };
    for (const Direction& dir : kDirections) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(dir.name) + " " + std::to_string(c.f1) + ".." + std::to_string(c.f2) + " ref " +
                         std::to_string(c.r1) + ".." + std::to_string(c.r2));
            reset();
            lines_picture(dir.rows, 30, 12, ramp);
            const auto before = frame1();
            const Outcome want = c.cr1 > c.cr2 ? Outcome{} : expect(ramp_mode, c.cf1, c.cf2, c.cr1, c.cr2, 2);
            ConsoleCapture cap("");
            EXPECT_TRUE(flat(FlatRanges{1, 12, c.f1, c.f2, c.r1, c.r2}, 1, 2, 0));
            if (c.cr1 > c.cr2) {
                EXPECT_EQ(cap.lines(), std::vector<std::string>{" *** no reference lines inside the picture, nothing done ***"});
                EXPECT_TRUE(frame_is(before));
                EXPECT_EQ(pic.nfl(3, 1), 0);
                EXPECT_EQ(pic.nfl(6, 1), 0);
            } else {
                EXPECT_EQ(cap.lines(), want.lines);
                EXPECT_TRUE(frame_is(want.frame));
                EXPECT_EQ(pic.nfl(3, 1), 1);
            }
        }
    }
}

TEST_F(FlatLines, RunningMeanOfZeroLeavesTheLineAlone) {
    // Lines 1..8 measure 0 over the bounds 1..6 but hold 80 beyond them:
    // they have no level.  Lines 1..6 have no line of level within ijflat 2
    // and keep their pixels; lines 7 and 8 take the running mean of the
    // lines of level beside them (a mean pulled down by the lines of 0
    // would raise them almost fourfold).
    for (const Direction& dir : kDirections) {
        SCOPED_TRACE(dir.name);
        reset();
        lines_picture(dir.rows, 20, 12, [](int k, int m) { return k <= 8 ? (m <= 6 ? 0 : 80) : 100 + 10 * k; });
        auto mode = [](int k) { return k <= 8 ? 0.0f : ramp_mode(k); };
        const Outcome want = expect(mode, 1, 20, 1, 20, 2);
        ConsoleCapture cap("");
        EXPECT_TRUE(flat(FlatRanges{1, 6, 0, 0, 0, 0}, 0, 2, 0));
        EXPECT_EQ(cap.lines(), want.lines);
        EXPECT_TRUE(frame_is(want.frame));
        for (int k = 1; k <= 6; ++k) {
            EXPECT_EQ(cap.lines().at(static_cast<std::size_t>(k - 1)), scale_line(k, 1.0f));
            EXPECT_EQ(at(k, 10), 80);
        }
        EXPECT_NE(at(7, 10), 80);
        // The lines kept are counted in one line after the scales.
        EXPECT_EQ(cap.lines().back(), std::string("   +++ 6 ") + (dir.rows ? "rows" : "columns") +
                                          " left as they were: no level to flatten by (saturated, or near 0) +++");
    }
}

TEST_F(FlatLines, ALineATrailFillsTakesNoPart) {
    // 60 lines of a sky of 1000 with noise of 10; lines 30 and 31 are held
    // at 25000 from end to end by a bleed trail below the saturation level
    // known (adusat 29000): their skies stray far from their neighbours',
    // so they take no part in the reference or the running means.  Every
    // other line keeps its sky (a reference and running means raised by
    // them would scale every line by up to a quarter), and the trail lines
    // are scaled like their neighbours.
    for (const Direction& dir : kDirections) {
        SCOPED_TRACE(dir.name);
        reset();
        xovarm.adusat = 29000.0f;
        Noise noise(31);
        lines_picture(dir.rows, 60, 100, [&](int k, int) {
            return k == 30 || k == 31 ? 25000 : static_cast<int>(std::lround(1000.0 + 10.0 * noise()));
        });
        ConsoleCapture cap("");
        EXPECT_TRUE(flat(FlatRanges{1, 100, 0, 0, 0, 0}, 0, 7, 0));
        for (int k = 1; k <= 60; ++k) {
            double s = 0.0;
            for (int m = 1; m <= 100; ++m) s += at(k, m);
            if (k == 30 || k == 31) {
                EXPECT_NEAR(s / 100.0, 25000.0, 25.0) << "line " << k;
            } else {
                EXPECT_NEAR(s / 100.0, 1000.0, 5.0) << "line " << k;
            }
        }
    }
}

TEST_F(FlatLines, LinesSaturatedThroughoutTakeNoPart) {
    // Lines 9..11 are saturated (30000, adusat 29000) over the bounds: they
    // are left out of the reference and of the running means, every other
    // line keeps its level of 100, and they keep their pixels.
    for (const Direction& dir : kDirections) {
        SCOPED_TRACE(dir.name);
        reset();
        xovarm.adusat = 29000.0f;
        lines_picture(dir.rows, 20, 12, [](int k, int m) { return k >= 9 && k <= 11 ? 30000 : 100 + (k + m) % 3; });
        ConsoleCapture cap("");
        EXPECT_TRUE(flat(FlatRanges{1, 12, 0, 0, 0, 0}, 0, 3, 0));
        for (int k = 1; k <= 20; ++k)
            for (int m = 1; m <= 12; ++m) {
                if (k >= 9 && k <= 11)
                    EXPECT_EQ(at(k, m), 30000);
                else
                    EXPECT_NEAR(at(k, m), 100 + (k + m) % 3, 1) << k << " " << m;
            }
    }
}

TEST_F(FlatLines, ReferenceWithoutASkyAboveZeroChangesNothing) {
    // Reference lines 1..4 measure 0 or below: scales from them would wipe
    // out or turn over the lines fixed.
    for (const Direction& dir : kDirections) {
        SCOPED_TRACE(dir.name);
        for (const int level : {0, -40}) {
            reset();
            lines_picture(dir.rows, 20, 12, [&](int k, int) { return k <= 4 ? level : 100 + 10 * k; });
            const auto before = frame1();
            ConsoleCapture cap("");
            EXPECT_TRUE(flat(FlatRanges{1, 12, 5, 20, 1, 4}, 1, 2, 0));
            EXPECT_TRUE(frame_is(before));
            EXPECT_EQ(cap.lines(),
                      std::vector<std::string>{" *** the reference lines have no sky level clearly above 0, nothing done ***"});
            EXPECT_EQ(pic.nfl(3, 1), 0);
        }
    }
}

TEST_F(FlatLines, ReferenceAboveTheSaturationLevelSaysSo) {
    // A sky of 30000 with noise, above adusat 29000 (no SATURATE card):
    // every line is saturated throughout for the program.  Nothing
    // changes, and the line names the saturation level and where it comes
    // from (not a sky near 0).
    for (const Direction& dir : kDirections) {
        SCOPED_TRACE(dir.name);
        reset();
        xovarm.adusat = 29000.0f;
        Noise noise(37);
        lines_picture(dir.rows, 30, 40, [&](int k, int) {
            return static_cast<int>(std::lround(30000.0 + 100.0 * std::sin(k / 5.0) + 170.0 * noise()));
        });
        const auto before = frame1();
        ConsoleCapture cap("");
        EXPECT_TRUE(flat(FlatRanges{1, 40, 0, 0, 0, 0}, 0, 7, 0));
        EXPECT_TRUE(frame_is(before));
        EXPECT_EQ(cap.lines(), std::vector<std::string>{" *** the reference lines lie at or above the saturation level (29000: "
                                                        "SATURATE, else adusat), nothing done ***"});
        EXPECT_EQ(pic.nfl(3, 1), 0);
    }
}

TEST_F(FlatLines, StatisticsBoundOfZeroStartsAtTheFirstPosition) {
    // Bounds "0 12" measure every line over positions 1..12, like "1 12",
    // not over the current statistics box (set here to positions 20..40 of
    // lines 5..30).  Positions 13..40 hold a brighter, uneven level that
    // must stay out of the modes; iprt 1 prints each line's statistics.
    for (const Direction& dir : kDirections) {
        SCOPED_TRACE(dir.name);
        reset();
        lines_picture(dir.rows, 40, 40, [](int k, int m) { return m <= 12 ? 100 + 10 * k : 3 * (100 + 10 * k) + 37 * (m % 3); });
        box.nbox = 3;
        box.ibox(1, 3) = dir.rows ? 20 : 5;
        box.ibox(2, 3) = dir.rows ? 40 : 30;
        box.ibox(3, 3) = dir.rows ? 5 : 20;
        box.ibox(4, 3) = dir.rows ? 30 : 40;
        const Outcome want = expect(ramp_mode, 1, 40, 1, 40, 3);
        std::vector<std::string> lines;
        for (int k = 1; k <= 40; ++k) {
            const std::string v = fmt::F(ramp_mode(k), 10, 3);
            lines.push_back(" #" + fmt::I(k, 4) + ": MODE:" + v + "  MED:" + v + "  MEAN:" + v + "  SIG:" +
                            fmt::F(0.0, 9, 3) + fmt::I(12, 6));
        }
        lines.insert(lines.end(), want.lines.begin(), want.lines.end());
        ConsoleCapture cap("0 12\n");
        EXPECT_TRUE(flat(FlatRanges{}, 0, 3, 1));
        auto got = cap.lines();
        ASSERT_EQ(got.size(), lines.size());
        // The first line carries the question answered.
        EXPECT_TRUE(got[0].ends_with("]: " + lines[0])) << got[0];
        got[0] = lines[0];
        EXPECT_EQ(got, lines);
        EXPECT_TRUE(frame_is(want.frame));
    }
}

TEST_F(FlatLines, EndOfInputLeavesThePictureAlone) {
    struct Case {
        FlatRanges given;
        int mode;
        const char* input;
    };
    const std::vector<Case> cases = {
        {FlatRanges{}, 0, ""},
        {FlatRanges{}, 1, "1 12\n"},
        {FlatRanges{}, 1, "1 12\n10 15\n"},
        {FlatRanges{1, 12, 0, 0, 0, 0}, 1, "10 15\n"},
    };
    for (const Direction& dir : kDirections) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(dir.name) + " after \"" + c.input + "\"");
            reset();
            lines_picture(dir.rows, 30, 12, ramp);
            const auto before = frame1();
            ConsoleCapture cap(c.input);
            EXPECT_TRUE(flat(c.given, c.mode, 3, 0));
            EXPECT_TRUE(frame_is(before));
            EXPECT_EQ(pic.nfl(3, 1), 0);
            EXPECT_EQ(pic.nfl(6, 1), 0);
            EXPECT_TRUE(cap.output().ends_with("]: "));
        }
    }
}

TEST_F(FlatLines, AnswerThatDoesNotReadAsksAgain) {
    for (const Direction& dir : kDirections) {
        SCOPED_TRACE(dir.name);
        reset();
        lines_picture(dir.rows, 30, 12, ramp);
        const Outcome want = expect(ramp_mode, 1, 30, 1, 30, 3);
        ConsoleCapture cap("12\n1 12\n");
        EXPECT_TRUE(flat(FlatRanges{}, 0, 3, 0));
        const auto lines = cap.lines();
        ASSERT_EQ(lines.size(), 31u);
        EXPECT_TRUE(lines[0].ends_with("]: " + std::string(kInputError)));
        EXPECT_TRUE(lines[1].ends_with("]: " + want.lines[0]));
        EXPECT_TRUE(frame_is(want.frame));
    }
}

// ---------------------------------------------------------------- flat fields

// Place along a side of n pixels (or lines) as 0..1.
double unit(int k, int n) { return n > 1 ? static_cast<double>(k - 1) / (n - 1) : 0.0; }

TEST_F(Sfla, MultiplicativePatternsComeOutFlat) {
    // A sky of 1000 times a smooth gain f, with noise of 8, flattened with
    // blocks of 20 (step d = 10); measured on the 10 x 10 tiles two steps
    // away from the edges (near the edges the border nodes copy the first
    // block's mode, which leaves up to a step's worth of gradient).
    //
    // The tiles' means then agree within 8 + 2 k max|lap f|: a tile mean
    // scatters by 8 / 10 = 0.8 and a block mode by about 2.5 * 8 / 20 = 1
    // (about 0.6 after the smoothing), so the extremes of some 100 tiles
    // lie within about 4 of each other for each.  The pixels are divided
    // by a smoothed copy of the field: the 3 x 3 smoothing of the grid
    // (second moment 0.6 nodes^2 per axis) adds 0.3 d^2 f'', the block of
    // 2d pixels (2d)^2 / 24 f'' and the bilinear interpolation, averaged
    // over a cell, d^2 / 12 f'', together k = 55 pixels^2 times the
    // Laplacian.  A linear gain comes out flat to the noise.
    struct Case {
        const char* name;
        std::function<double(double, double)> gain;  // of u, v (0..1 along I, J)
    };
    const std::vector<Case> cases = {
        {"linear along I", [](double u, double) { return 0.8 + 0.4 * u; }},
        {"linear along J", [](double, double v) { return 1.25 - 0.5 * v; }},
        {"a tilted plane", [](double u, double v) { return 0.8 + 0.25 * u + 0.15 * v; }},
        {"vignetting", [](double u, double v) { return 1.0 - 0.6 * ((u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5)); }},
        {"a wave", [](double u, double v) { return 1.0 + 0.1 * std::sin(6.283185307179586 * u) * std::cos(3.14159 * v); }},
    };
    constexpr int kNi = 160, kNj = 120, kB = 20, kEdge = 20, kTile = 10;
    constexpr double kSmooth = 0.3 * 100 + 400.0 / 24 + 100.0 / 12;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        make(kNi, kNj);
        auto sky = [&](int i, int j) { return 1000.0 * c.gain(unit(i, kNi), unit(j, kNj)); };
        Noise noise(17);
        fill([&](int i, int j) { return static_cast<int>(std::lround(sky(i, j) + 8.0 * noise())); });
        // Means of the interior tiles, and the largest Laplacian there.
        auto tiles = [&] {
            std::vector<double> m;
            for (int j0 = kEdge + 1; j0 + kTile - 1 <= kNj - kEdge; j0 += kTile)
                for (int i0 = kEdge + 1; i0 + kTile - 1 <= kNi - kEdge; i0 += kTile) {
                    double s = 0.0;
                    for (int j = j0; j < j0 + kTile; ++j)
                        for (int i = i0; i < i0 + kTile; ++i) s += p.ix(i, j, 1);
                    m.push_back(s / (kTile * kTile));
                }
            return m;
        };
        double lap = 0.0;
        for (int j = kEdge + 1; j <= kNj - kEdge; ++j)
            for (int i = kEdge + 1; i <= kNi - kEdge; ++i)
                lap = std::max(lap, std::fabs(sky(i + 1, j) + sky(i - 1, j) + sky(i, j + 1) + sky(i, j - 1) - 4.0 * sky(i, j)));
        const double tolerance = 8.0 + 2.0 * kSmooth * lap;
        auto spread = [](const std::vector<double>& m) { return *std::max_element(m.begin(), m.end()) - *std::min_element(m.begin(), m.end()); };
        const std::vector<double> before = tiles();
        ASSERT_GT(spread(before), 4.0 * tolerance);
        ConsoleCapture cap(std::to_string(kB) + "\n");
        EXPECT_TRUE(selflat(1, "", p));
        const std::vector<double> after = tiles();
        EXPECT_LE(spread(after), tolerance) << "spread before " << spread(before);
        // The level is the mean of the block modes: within the sky's range.
        EXPECT_GT(*std::min_element(after.begin(), after.end()), *std::min_element(before.begin(), before.end()));
        EXPECT_LT(*std::max_element(after.begin(), after.end()), *std::max_element(before.begin(), before.end()));
    }
}

TEST_F(FlatLines, MultiplicativeLinePatternsComeOutFlat) {
    // 100 lines of 64 pixels, a sky of 1000 times a gain that is a
    // polynomial of the line's place, noise of 8; flattened with ijflat 2.
    // Noise aside, line k comes out at 1000 g(k) ref / m(k), with ref the
    // mean of all lines and m(k) the mean of 1000 g over lines k-2..k+2
    // (cut at the ends): within 1 % of ref wherever the running mean is
    // centred, a little more at the first and last two lines.  The noise
    // moves a line's mean by 8 / 8 = 1 and its scale by the running mean
    // of five modes (each about 2.5 * 8 / 8 = 2.5, so about 1.1): 10 bounds
    // every line.
    struct Case {
        const char* name;
        std::function<double(double)> gain;  // of the line's place 0..1
    };
    const std::vector<Case> cases = {
        {"linear", [](double u) { return 0.8 + 0.4 * u; }},
        {"quadratic", [](double u) { return 0.9 + 0.8 * u * (1.0 - u); }},
        {"cubic", [](double u) { return 1.0 + 0.3 * (2.0 * u - 1.0) * (2.0 * u - 1.0) * (2.0 * u - 1.0); }},
    };
    constexpr int kLines = 100, kAlong = 64, kFlat = 2;
    for (const Direction& dir : kDirections)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(dir.name) + ", " + c.name);
            reset();
            Noise noise(23);
            lines_picture(dir.rows, kLines, kAlong, [&](int k, int) {
                return static_cast<int>(std::lround(1000.0 * c.gain(unit(k, kLines)) + 8.0 * noise()));
            });
            auto level = [&](int k) { return 1000.0 * c.gain(unit(k, kLines)); };
            double ref = 0.0;
            for (int k = 1; k <= kLines; ++k) ref += level(k);
            ref /= kLines;
            auto line_mean = [&](int k) {
                double s = 0.0;
                for (int m = 1; m <= kAlong; ++m) s += at(k, m);
                return s / kAlong;
            };
            ASSERT_GT(std::fabs(line_mean(1) - line_mean(50)), 100.0);
            ConsoleCapture cap("");
            EXPECT_TRUE(flat(FlatRanges{1, kAlong, 0, 0, 0, 0}, 0, kFlat, 0));
            ASSERT_EQ(cap.lines().size(), static_cast<std::size_t>(kLines));
            for (int k = 1; k <= kLines; ++k) {
                const int a = std::max(k - kFlat, 1), b = std::min(k + kFlat, kLines);
                double m = 0.0;
                for (int q = a; q <= b; ++q) m += level(q);
                m /= (b - a + 1);
                const double want = level(k) * ref / m;
                if (k > kFlat && k <= kLines - kFlat) {
                    EXPECT_NEAR(want, ref, 0.01 * ref) << "line " << k;
                }
                EXPECT_NEAR(line_mean(k), want, 10.0) << "line " << k;
            }
        }
}

TEST_F(FlatLines, PartialFlatteningRepairsABand) {
    // Lines 40..60 of 100 dip to 0.7 of the sky of 1000 along a parabola
    // (1 at both ends of the band); "prfl"/"pcfl" fix them against
    // reference lines 70..90 with ijflat 1.  Noise aside, line k comes out
    // at 1000 g(k) / m(k), m(k) the mean gain of lines k-1..k+1: inside the
    // band the mean over three lines of a parabola this wide exceeds its
    // middle by 0.3 / 100 * 2/3 = 0.002, which lowers the lines by at most
    // 1000 * 0.002 / 0.7 = 2.9, while the band's end lines are raised by
    // their neighbours' dip.  The noise gives 10, as
    // for the whole picture.  Lines outside the band keep every pixel.
    constexpr int kLines = 100, kAlong = 64;
    auto gain = [](int k) {
        if (k < 40 || k > 60) return 1.0;
        const double x = (k - 50) / 10.0;
        return 1.0 - 0.3 * (1.0 - x * x);
    };
    for (const Direction& dir : kDirections) {
        SCOPED_TRACE(dir.name);
        reset();
        Noise noise(29);
        lines_picture(dir.rows, kLines, kAlong,
                      [&](int k, int) { return static_cast<int>(std::lround(1000.0 * gain(k) + 8.0 * noise())); });
        const auto before = frame1();
        ConsoleCapture cap("");
        EXPECT_TRUE(flat(FlatRanges{1, kAlong, 40, 60, 70, 90}, 1, 1, 0));
        ASSERT_EQ(cap.lines().size(), 21u);
        for (int k = 1; k <= kLines; ++k) {
            double s = 0.0;
            for (int m = 1; m <= kAlong; ++m) {
                s += at(k, m);
                const std::size_t w = dir.rows ? p.word(m, k, 1) : p.word(k, m, 1);
                if (k < 40 || k > 60) {
                    ASSERT_EQ(words[w], before[w]) << "line " << k;
                }
            }
            if (k < 40 || k > 60) continue;
            const double want = 1000.0 * gain(k) * 3.0 / (gain(k - 1) + gain(k) + gain(k + 1));
            EXPECT_NEAR(s / kAlong, want, 10.0) << "line " << k;
            if (k > 40 && k < 60) {
                EXPECT_NEAR(want, 1000.0, 2.9) << "line " << k;
            }
        }
    }
}

TEST_F(FlatLines, FullFrameOf4650Lines) {
    // A frame's full 4650 rows (or columns) of 16 pixels whose level rises
    // from 700 to 1300: every line is scaled by its running mean over 7
    // lines on each side (exactly as the rules give), which brings all but
    // the outer 7 at each end to the mean level of 1000.
    constexpr int kLines = 4650, kAlong = 16;
    auto level = [](int k) { return static_cast<int>(std::lround(700.0 + 600.0 * unit(k, kLines))); };
    for (const Direction& dir : kDirections) {
        SCOPED_TRACE(dir.name);
        reset();
        lines_picture(dir.rows, kLines, kAlong, [&](int k, int) { return level(k); });
        const Outcome want = expect([&](int k) { return static_cast<float>(level(k)); }, 1, kLines, 1, kLines, 7);
        ConsoleCapture cap("");
        EXPECT_TRUE(flat(FlatRanges{1, kAlong, 0, 0, 0, 0}, 0, 7, 0));
        EXPECT_EQ(cap.lines(), want.lines);
        EXPECT_TRUE(frame_is(want.frame));
        for (int k = 8; k <= kLines - 7; ++k) ASSERT_NEAR(at(k, 5), 1000, 1) << "line " << k;
        EXPECT_EQ(pic.nfl(3, 1), 1);
    }
}

TEST_F(Sfla, EndOfInputAfterTooManyBlocks) {
    // The block size asked again after too many blocks: end of input there
    // ends the command with the picture as it was.
    make(200, 120);
    fill([](int i, int j) { return 300 + i + j; });
    const auto before = frame1();
    ConsoleCapture cap("3\n");
    EXPECT_TRUE(selflat(1, "", p));
    EXPECT_TRUE(frame_is(before));
    EXPECT_EQ(pic.nfl(3, 1), 0);
    EXPECT_EQ(pic.nfl(6, 1), 0);
    const auto lines = cap.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], "  Enter block size for determining bkgd for self flattening [dflt 30]: ");
}

// The limits question of the row and column flattenings (and of mfo's):
// the pair offered when it takes in some of the side, else the whole side;
// a pair that takes in none is refused with what is wanted and the offer
// stays; end of input gives up and keeps the values.
TEST(FlatLimits, OffersAUsablePairAndRefusesOnesOffTheSide) {
    const std::string q = "  Q [";
    const std::string wanted = "  *** two limits within 1 to    30 wanted, the first not above the second ***\n";
    struct Case {
        const char* what;
        int a, b;            // offered on entry
        const char* input;   // answers
        bool done;
        int ga, gb;          // the pair after the call
        std::string output;
    };
    const std::vector<Case> cases = {
        {"a usable pair offered and taken", 5, 9, "\n", true, 5, 9, q + "    5    9): "},
        {"a pair partly off the side offered", -3, 4, "\n", true, -3, 4, q + "   -3    4): "},
        {"nothing answered yet: the whole side", 0, 0, "\n", true, 1, 30, q + "    1   30): "},
        {"a pair off the side: the whole side", 31, 40, "2 3\n", true, 2, 3, q + "    1   30): "},
        {"reversed, beyond, below: refused", 5, 9, "9 5\n31 40\n-4 0\n6 7\n", true, 6, 7,
         q + "    5    9): " + wanted + q + "    5    9): " + wanted + q + "    5    9): " + wanted + q + "    5    9): "},
        {"end of input", 5, 9, "", false, 5, 9, q + "    5    9): "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConsoleCapture cap(c.input);
        int a = c.a, b = c.b;
        EXPECT_EQ(ask_flat_limits(q, "): ", 30, a, b), c.done);
        EXPECT_EQ(a, c.ga);
        EXPECT_EQ(b, c.gb);
        EXPECT_EQ(cap.output(), c.output);
    }
}

}  // namespace
