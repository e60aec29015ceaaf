// Row segments (segcon, conseg) and line samples (mkline).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "numeric/segments.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

// A picture drawn as text, top row first: '#' passes the threshold 10
// (value 20), '.' does not (value 0).
struct Picture {
    int nu = 0, nv = 0;
    std::vector<std::int32_t> px;
    explicit Picture(const std::vector<std::string>& rows) {
        nv = static_cast<int>(rows.size());
        nu = static_cast<int>(rows[0].size());
        px.resize(static_cast<std::size_t>(nu) * nv);
        for (int j = 1; j <= nv; ++j)
            for (int i = 1; i <= nu; ++i)
                px[static_cast<std::size_t>((j - 1) * nu + i - 1)] =
                    rows[static_cast<std::size_t>(nv - j)][static_cast<std::size_t>(i - 1)] == '#' ? 20 : 0;
    }
};

using Pix = std::vector<std::pair<int, int>>;  // (column, row) in output order

//               column 123456789012
const Picture kShape({"............",   // row 10
                      "..##........",   // row 9
                      "..#...##....",   // row 8
                      ".######...#.",   // row 7
                      "...#....###.",   // row 6
                      "...######...",   // row 5
                      "..##...#....",   // row 4
                      "###....###..",   // row 3
                      "....#......#",   // row 2
                      "............"}); // row 1

// Seed row 5 (4..9); down: row 4 (3 4 8), row 3 (1 2 3 8 9 10), row 2 has
// nothing under the lists; up: row 6 (4 9 10 11), row 7 (2 3 4 11: the first
// listed column 4 is extended leftwards only, so 5 to 7 stay out), row 8
// (3), row 9 (3), row 10 nothing.
const Pix kShapeArea = {{4, 5}, {5, 5}, {6, 5}, {7, 5}, {8, 5}, {9, 5},             //
                        {3, 4}, {4, 4}, {8, 4},                                     //
                        {1, 3}, {2, 3}, {3, 3}, {8, 3}, {9, 3}, {10, 3},            //
                        {4, 6}, {9, 6}, {10, 6}, {11, 6},                           //
                        {2, 7}, {3, 7}, {4, 7}, {11, 7},                            //
                        {3, 8},                                                     //
                        {3, 9}};

Pix first(const Pix& v, std::size_t n) { return Pix(v.begin(), v.begin() + static_cast<long>(n)); }

TEST(Segcon, GrowsRowByRowDownThenUp) {
    struct Case {
        const char* what;
        int icen, jcen, ni, nj;
        std::size_t room;
        Pix want;
    };
    const Pix down = first(kShapeArea, 15);
    Pix narrow = {{4, 5}, {5, 5}, {6, 5}, {7, 5}, {8, 5}, {9, 5}, {3, 4}, {4, 4}, {8, 4}, {1, 3}, {2, 3},
                  {3, 3}, {8, 3}, {9, 3}, {4, 6}, {9, 6}, {2, 7}, {3, 7}, {4, 7}, {3, 8}, {3, 9}};
    const std::vector<Case> cases = {
        {"seed inside", 6, 5, 12, 10, 100, kShapeArea},
        {"seed at the left end", 4, 5, 12, 10, 100, kShapeArea},
        // The seed pixel fails; the run to its left counts.
        {"seed below the threshold", 10, 5, 12, 10, 100, kShapeArea},
        {"seed and its left neighbour fail", 3, 5, 12, 10, 100, {}},
        // Columns 10 to 12 lie beyond the picture.
        {"picture 9 columns wide", 6, 5, 9, 10, 100, narrow},
        // Rows above 7 lie beyond the picture.
        {"picture 7 rows high", 6, 5, 12, 7, 100, first(kShapeArea, 23)},
        {"seed beyond the picture", 6, 9, 12, 7, 100, {}},
        {"seed column 0", 0, 5, 12, 10, 100, {}},
        // The caller's lists: a row that does not fit ends its direction.
        {"room for 9", 6, 5, 12, 10, 9, first(kShapeArea, 9)},
        {"room for 16", 6, 5, 12, 10, 16, down},
        {"room for 19", 6, 5, 12, 10, 19, first(kShapeArea, 19)},
        {"room for 8", 6, 5, 12, 10, 8, first(kShapeArea, 6)},
        {"seed row cut to the room", 6, 5, 12, 10, 3, first(kShapeArea, 3)},
    };
    for (const Case& c : cases) {
        std::vector<int> iseg(c.room + 2, -1), jseg(c.room + 2, -1);
        int npx = -1;
        segcon(c.icen, c.jcen, 10, std::span<int>(iseg.data(), c.room), std::span<int>(jseg.data(), c.room), npx,
               c.ni, c.nj, kShape.px, kShape.nu, kShape.nv);
        Pix got;
        for (int k = 0; k < npx; ++k)
            got.emplace_back(iseg[static_cast<std::size_t>(k)], jseg[static_cast<std::size_t>(k)]);
        EXPECT_EQ(got, c.want) << c.what;
        // Nothing written beyond the room given.
        EXPECT_EQ(iseg[c.room], -1) << c.what;
        EXPECT_EQ(jseg[c.room + 1], -1) << c.what;
    }
}

TEST(Segcon, SingleColumnTouchingRowOne) {
    const Picture col({"......",   // row 8
                       "......",   // row 7
                       "....#.",   // row 6
                       "....#.",   // row 5
                       "....#.",   // row 4
                       "....#.",   // row 3
                       "....#.",   // row 2
                       "....#."}); // row 1
    std::vector<int> iseg(50), jseg(50);
    int npx = 0;
    segcon(5, 3, 10, iseg, jseg, npx, col.nu, col.nv, col.px, col.nu, col.nv);
    ASSERT_EQ(npx, 6);
    EXPECT_EQ(std::vector<int>(iseg.begin(), iseg.begin() + 6), (std::vector<int>{5, 5, 5, 5, 5, 5}));
    EXPECT_EQ(std::vector<int>(jseg.begin(), jseg.begin() + 6), (std::vector<int>{3, 2, 1, 4, 5, 6}));
}

TEST(Conseg, OneRowStep) {
    struct Case {
        const char* what;
        std::vector<int> prev;
        std::string row;
        std::vector<int> want;  // sorted
    };
    const std::vector<Case> cases = {
        {"first column leftwards only", {4}, "..#####...", {3, 4}},
        {"later columns both ways", {2, 7}, "#####.##..", {1, 2, 7, 8}},
        // 6 lies above the highest covered column 2: run right to 8, left
        // down to 3; then 8 is covered.
        {"left run stops above the covered columns", {2, 6, 8}, "########..", {1, 2, 3, 4, 5, 6, 7, 8}},
        {"adjacent listed columns collect once", {3, 4, 5, 6}, ".########.", {2, 3, 4, 5, 6, 7, 8, 9}},
        {"columns away from the list stay out", {1, 5, 9}, "##..#.#...", {1, 5}},
        {"run to the end of the row", {1, 8}, "#......###", {1, 8, 9, 10}},
        {"empty list", {}, "##########", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::int32_t> row;
        for (const char ch : c.row) row.push_back(ch == '#' ? 20 : 0);
        std::vector<int> out(row.size(), -1);
        int n = -1;
        conseg(c.prev, out, static_cast<int>(c.prev.size()), n, 10, row, static_cast<int>(row.size()));
        ASSERT_GE(n, 0) << c.what;
        std::vector<int> got(out.begin(), out.begin() + n);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.want) << c.what;
    }
}

// ---------------------------------------------------------------- mkline

struct Frame {
    int nu, nv;
    std::vector<std::int32_t> px;
    template <class F>
    Frame(int u, int v, F f) : nu(u), nv(v), px(static_cast<std::size_t>(u) * v) {
        for (int j = 1; j <= v; ++j)
            for (int i = 1; i <= u; ++i) px[static_cast<std::size_t>((j - 1) * u + i - 1)] = f(i, j);
    }
};

TEST(Mkline, BilinearSamplesAlongTheLine) {
    const Frame linear(20, 20, [](int i, int j) { return 100 * i + j; });
    const Frame product(20, 20, [](int i, int j) { return i * j; });
    const Frame square(20, 20, [](int i, int) { return i * i; });
    struct Case {
        const char* what;
        const Frame* f;
        int x1, y1, x2, y2;
        std::vector<float> want;
    };
    // From (10, 10) to (13, 14): length 5, points (10.6, 10.8), (11.2, 11.6),
    // (11.8, 12.4), (12.4, 13.2), (13, 14).  A linear and a bilinear picture
    // are reproduced exactly; i^2 shows the interpolation between the
    // nearest pixel and its neighbour towards the point (11 and 10 at 10.6:
    // 0.6 121 + 0.4 100).
    const std::vector<Case> cases = {
        {"linear", &linear, 10, 10, 13, 14, {1070.8f, 1131.6f, 1192.4f, 1253.2f, 1314.0f}},
        {"product", &product, 10, 10, 13, 14, {114.48f, 129.92f, 146.32f, 163.68f, 182.0f}},
        {"square", &square, 10, 10, 13, 14, {112.6f, 125.6f, 139.4f, 154.0f, 169.0f}},
        {"backwards", &linear, 13, 14, 10, 10, {1253.2f, 1192.4f, 1131.6f, 1070.8f, 1010.0f}},
        // Length sqrt(13) = 3.61: four samples, the last beyond the end.
        {"rounded length", &linear, 1, 1, 4, 3,
         {100 * (1 + 3 / 3.6055513f) + 1 + 2 / 3.6055513f, 100 * (1 + 6 / 3.6055513f) + 1 + 4 / 3.6055513f,
          100 * (1 + 9 / 3.6055513f) + 1 + 6 / 3.6055513f, 100 * (1 + 12 / 3.6055513f) + 1 + 8 / 3.6055513f}},
        {"along a column", &product, 5, 2, 5, 5, {15.0f, 20.0f, 25.0f}},
    };
    for (const Case& c : cases) {
        std::vector<float> xline(10, -1.0f);
        int npt = -1;
        mkline(c.x1, c.y1, c.x2, c.y2, npt, 10, xline, c.f->nu, c.f->nv, c.f->px, c.f->nu, c.f->nv);
        ASSERT_EQ(npt, static_cast<int>(c.want.size())) << c.what;
        for (std::size_t k = 0; k < c.want.size(); ++k)
            EXPECT_NEAR(xline[k], c.want[k], 2e-3f * std::max(1.0f, std::fabs(c.want[k]) / 100.0f))
                << c.what << " " << k;
        EXPECT_EQ(xline[c.want.size()], -1.0f) << c.what;
    }
}

TEST(Mkline, AtMostMptSamples) {
    const Frame linear(20, 20, [](int i, int j) { return 100 * i + j; });
    std::vector<float> xline(10, -1.0f);
    int npt = 0;
    mkline(10, 10, 13, 14, npt, 3, xline, 20, 20, linear.px, 20, 20);
    EXPECT_EQ(npt, 3);
    EXPECT_NEAR(xline[2], 1192.4f, 2e-3f);
    EXPECT_EQ(xline[3], -1.0f);
    // And never more than the array holds.
    std::vector<float> small(2, -1.0f);
    mkline(10, 10, 13, 14, npt, 10, small, 20, 20, linear.px, 20, 20);
    EXPECT_EQ(npt, 2);
}

// Points and neighbours beyond the picture's edge read the nearest pixel
// inside: the picture is 11 wide in a frame 12 wide whose column 12 holds
// something else.
TEST(Mkline, NeverReadsBeyondThePicture) {
    const Frame f(12, 6, [](int i, int j) { return i == 12 ? 99999 : 10 * i + j; });
    std::vector<float> xline(10, -1.0f);
    int npt = 0;
    mkline(9, 2, 13, 2, npt, 10, xline, 11, 6, f.px, 12, 6);
    ASSERT_EQ(npt, 4);
    EXPECT_EQ(std::vector<float>(xline.begin(), xline.begin() + 4), (std::vector<float>{102, 112, 112, 112}));
    // The top row: the neighbour row above is outside the frame.
    mkline(1, 6, 4, 6, npt, 10, xline, 11, 6, f.px, 12, 6);
    ASSERT_EQ(npt, 3);
    EXPECT_EQ(std::vector<float>(xline.begin(), xline.begin() + 3), (std::vector<float>{26, 36, 46}));
}

TEST(Mkline, IdenticalEndPoints) {
    const Frame f(5, 5, [](int i, int j) { return i + j; });
    std::vector<float> xline(4, -1.0f);
    int npt = -5;
    ConsoleCapture cap("");
    mkline(4, 7, 4, 7, npt, 4, xline, 5, 5, f.px, 5, 5);
    EXPECT_EQ(cap.output(), "  **** ERROR: END POINTS FOR CUT ARE IDENTICAL **\n 4 4 7 7\n");
    EXPECT_EQ(npt, -5);
    EXPECT_EQ(xline, std::vector<float>(4, -1.0f));
}

}  // namespace
