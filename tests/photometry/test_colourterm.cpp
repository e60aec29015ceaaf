// Colour-term correction of two frames (cc1, cc2) and the colour map
// (cmap1): a term of 0 leaves a frame as it was, the divisor cutoff, the
// sky question, each pixel against the formula on synthetic frames, the
// map-zero case, the shift of cc2 and the end of the questions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/frames.h"
#include "photometry/colourterm.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

constexpr int kNi = 30, kNj = 20;
constexpr int kMap = 3;  // the frame before the scratch frame

class ColourTerm : public ::testing::Test {
protected:
    xovtest::SavedRecords saved;
    xovtest::Picture pict{kNi, kNj, 4};
    Pics p = pict.p();
    template <class F>
    void fill(int f, F v) {
        for (int j = 1; j <= kNj; ++j)
            for (int i = 1; i <= kNi; ++i) pict.at(i, j, f) = v(i, j);
    }
    std::vector<int> frame(int f) {
        const auto s = p.frame(f);
        return {s.begin(), s.end()};
    }
    // The 3 x 3 window mean of frame f at (i, j), the window cut at the
    // picture's edges, truncated.
    int smoothed(const std::vector<int>& v, int i, int j) {
        long long s = 0;
        int n = 0;
        for (int b = std::max(1, j - 1); b <= std::min(kNj, j + 1); ++b)
            for (int a = std::max(1, i - 1); a <= std::min(kNi, i + 1); ++a) {
                s += v[static_cast<std::size_t>((b - 1) * kNi + a - 1)];
                ++n;
            }
        return static_cast<int>(static_cast<float>(s) / static_cast<float>(n));
    }
    // The map 1000 * scale * top / bottom of the smoothed frames, 1 where
    // the smoothed divisor is below 10.
    int map_at(const std::vector<int>& top, const std::vector<int>& bottom, int i, int j, double scale = 1.0) {
        const int b = smoothed(bottom, i, j);
        if (b < 10) return 1;
        return static_cast<int>(1000.0 * scale * smoothed(top, i, j) / b);
    }
    static int at(const std::vector<int>& v, int i, int j) { return v[static_cast<std::size_t>((j - 1) * kNi + i - 1)]; }
};

TEST_F(ColourTerm, Cc1TermZeroLeavesFrameUnchanged) {
    fill(1, [](int i, int j) { return 1000 + 10 * i + j; });
    fill(2, [](int i, int j) { return 500 + 5 * j + i; });
    const auto f1 = frame(1), f2 = frame(2);
    struct Case {
        std::string terms;
        bool one, two;  // frames changed
    };
    for (const Case& c : std::vector<Case>{{"0\n0\n", false, false}, {"0.5\n0\n", true, false}, {"0\n0.5\n", false, true}}) {
        fill(1, [&](int i, int j) { return at(f1, i, j); });
        fill(2, [&](int i, int j) { return at(f2, i, j); });
        ConsoleCapture cap(c.terms + "n\n");
        cc1(1, 2, 0, p);
        EXPECT_EQ(frame(1) != f1, c.one) << c.terms;
        EXPECT_EQ(frame(2) != f2, c.two) << c.terms;
        const auto out = cap.lines();
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out[0], " **Frame  3** will be used as colour map");
    }
}

TEST_F(ColourTerm, Cc1EachPixelAsTheFormulaSays) {
    fill(1, [](int i, int j) { return 1000 + 40 * i + 3 * j * j; });
    // A block of frame 2 below the cutoff, and the rest a gradient.
    fill(2, [](int i, int j) { return i <= 6 && j <= 6 ? 2 : 400 + 7 * j + 2 * i; });
    const auto f1 = frame(1), f2 = frame(2);
    ConsoleCapture cap("0.5\n-0.3\nn\n");
    cc1(1, 2, 0, p);
    const auto g1 = frame(1), g2 = frame(2);
    const double k1 = std::pow(10.0, -0.4 * 0.5), k2 = std::pow(10.0, 0.4 * 0.3);
    int cut = 0;
    for (int j = 1; j <= kNj; ++j)
        for (int i = 1; i <= kNi; ++i) {
            const int m = map_at(f1, f2, i, j);
            ASSERT_EQ(at(frame(kMap), i, j), m) << i << " " << j;
            if (m == 1) {
                // The divisor is below 10: frame 1 scaled by 10^(-0.4 c1) / 1000.
                ++cut;
                EXPECT_EQ(at(g1, i, j), std::lround(at(f1, i, j) * k1 / 1000.0)) << i << " " << j;
            }
            EXPECT_NEAR(at(g1, i, j), at(f1, i, j) * k1 / 1000.0 * m, 0.5 + 1e-6 * at(f1, i, j) * m / 1000.0) << i << " " << j;
            EXPECT_NEAR(at(g2, i, j), at(f2, i, j) * k2 * 1000.0 / m, 0.5 + 1e-6 * at(f2, i, j) * 1000.0 / m) << i << " " << j;
        }
    EXPECT_GT(cut, 20);
}

TEST_F(ColourTerm, SkyQuestion) {
    // Frame 1 is 4 times frame 2 everywhere: the plain map is 4000; scaled
    // by the sky levels, 1000.
    struct Case {
        std::string answer;
        int map;
    };
    for (const Case& c : std::vector<Case>{{"y", 1000}, {"n", 4000}, {"Y", 4000}, {"x", 4000}, {"", 4000}}) {
        fill(1, [](int, int) { return 2000; });
        fill(2, [](int, int) { return 500; });
        ConsoleCapture cap("1\n0\n" + c.answer + "\n");
        cc1(1, 2, 0, p);
        EXPECT_EQ(at(frame(kMap), 15, 10), c.map) << c.answer;
        EXPECT_EQ(at(frame(1), 15, 10), std::lround(2000 * std::pow(10.0, -0.4) / 1000.0 * c.map)) << c.answer;
    }
}

TEST_F(ColourTerm, Cc1MapZeroLeavesFrame2) {
    // Frame 1 is 0 on its left half: the map is 0 there and frame 2 keeps
    // its pixels; on the right they are divided by the map.
    fill(1, [](int i, int) { return i <= 15 ? 0 : 3000; });
    fill(2, [](int, int) { return 600; });
    ConsoleCapture cap("0\n1\nn\n");
    cc1(1, 2, 0, p);
    for (int j = 1; j <= kNj; ++j) {
        EXPECT_EQ(at(frame(2), 5, j), 600);
        EXPECT_EQ(at(frame(kMap), 5, j), 0);
        EXPECT_EQ(at(frame(2), 25, j), std::lround(600 * std::pow(10.0, -0.4) * 1000.0 / 5000.0));
    }
}

TEST_F(ColourTerm, Cc1EndsAt999AndEndOfInput) {
    fill(1, [](int, int) { return 2000; });
    fill(2, [](int, int) { return 500; });
    const auto f1 = frame(1), f2 = frame(2), m = frame(kMap);
    for (const std::string in : {"999\n", "1\n999\n", "1\n1\n", "", "1\n"}) {
        ConsoleCapture cap(in);
        cc1(1, 2, 0, p);
        EXPECT_EQ(frame(1), f1) << in;
        EXPECT_EQ(frame(2), f2) << in;
        EXPECT_EQ(frame(kMap), m) << in;
    }
}

TEST_F(ColourTerm, Cc2ScalesByThePowerOfTheMap) {
    // Frame 1 is 4 times frame 2: frame 1's map is 250 and frame 2's 4000,
    // both from the frames as they were.
    fill(1, [](int, int) { return 2000; });
    fill(2, [](int, int) { return 500; });
    ConsoleCapture cap("1\n0.5\n0 0\nn\n");
    cc2(1, 2, 0, p);
    EXPECT_EQ(at(frame(1), 15, 10), 500);   // 2000 * 0.25
    EXPECT_EQ(at(frame(2), 15, 10), 1000);  // 500 * 4^0.5
    const auto out = cap.lines();
    EXPECT_GE(xovtest::find_end(out, "   ENTER shift of F2 wrt F1, (ij(F2)-ij(F1))   REAL"), 0) << xovtest::joined(out);

    // Terms of 0: nothing changes; a shift of 999 ends.
    for (const std::string in : {"0\n0\n0 0\nn\n", "1\n1\n999 0\n"}) {
        const auto f1 = frame(1), f2 = frame(2);
        ConsoleCapture c2(in);
        cc2(1, 2, 0, p);
        EXPECT_EQ(frame(1), f1) << in;
        EXPECT_EQ(frame(2), f2) << in;
    }
}

TEST_F(ColourTerm, Cc2ShiftAlignsFrame2) {
    // Frame 2 is frame 1 shifted by 3 columns and halved: after the shift
    // back the map of frame 1 is 500 wherever the shifted copy is whole.
    auto f = [](int i) { return 1000 + 50 * i; };
    fill(1, [&](int i, int) { return f(i); });
    fill(2, [&](int i, int) { return f(i - 3) / 2; });
    ConsoleCapture cap("1\n0\n3 0\nn\n");
    cc2(1, 2, 0, p);
    for (int i = 3; i <= kNi - 6; ++i) EXPECT_EQ(at(frame(kMap), i, 10), 500) << i;
    EXPECT_EQ(at(frame(1), 12, 10), f(12) / 2);
}

}  // namespace
