// The PSF circle (pssub, psadd) and the gradient walk of the subtraction
// search (setder).
//
// pssub/psadd: the circle of the diameter (nint(d^2 / 4) as the squared
// radius), the PSF frame's border rows and columns left out, the scaled
// value rounded half away from zero, the opposite signs of the two;
// targets next to every edge of a frame smaller than the frame's words
// change nothing outside the picture (neighbouring frames and the words
// beyond the picture's width keep known values).
// setder: rising, falling and flat walks along rows, columns and
// diagonals; at most 20 values; the walk stopping at the picture's edge.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/frames.h"
#include "common/rounding.h"
#include "interp/setparm.h"
#include "psf/psfcircle.h"
#include "psf/psfsub.h"
#include "support/picture.h"
#include "support/records.h"

namespace {

using namespace xov;
using xovtest::Picture;

class PsfCircle : public ::testing::Test {
protected:
    xovtest::SavedRecords saved;
    PsfCircle() { parmdefaults(); }
};

// A 15 x 15 PSF in frame 2 (value 1000 + 10 i + j over a sky of 0) and
// frame 1 at 5000; the PSF centre (8, 8) placed on (20, 20).
TEST_F(PsfCircle, CircleBorderScaleAndSign) {
    struct Case {
        int d;
        float scale, sky;
        int sign;  // -1 pssub, +1 psadd
    };
    const std::vector<Case> cases{{1, 1.0f, 0.0f, -1}, {5, 1.0f, 0.0f, -1},  {7, 0.5f, 0.0f, 1},
                                  {40, 1.0f, 0.0f, -1}, {9, 0.5f, 1001.0f, -1}, {9, 0.0f, 0.0f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("d " + std::to_string(c.d) + " scale " + std::to_string(c.scale) + " sign " + std::to_string(c.sign));
        Picture pic(40, 40, 3);
        pic.fill(5000, 1);
        for (int j = 1; j <= 15; ++j)
            for (int i = 1; i <= 15; ++i) pic.at(i, j, 2) = 1000 + 10 * i + j;
        xov::pic.nii(2) = 15;
        xov::pic.njj(2) = 15;
        if (c.sign < 0)
            pssub(1, 2, 20, 20, 8, 8, c.sky, c.scale, c.d, pic.p());
        else
            psadd(1, 2, 20, 20, 8, 8, c.sky, c.scale, c.d, pic.p());
        const long long lim = std::lround(static_cast<double>(c.d) * c.d / 4.0);
        for (int j = 1; j <= 40; ++j)
            for (int i = 1; i <= 40; ++i) {
                const int ii = i - 12, jj = j - 12;  // the PSF pixel placed here
                int want = 5000;
                if (ii >= 2 && ii <= 14 && jj >= 2 && jj <= 14 && (ii - 8) * (ii - 8) + (jj - 8) * (jj - 8) <= lim)
                    want += c.sign * nint(c.scale * static_cast<float>(1000 + 10 * ii + jj) - c.scale * c.sky);
                ASSERT_EQ(pic.at(i, j, 1), want) << i << "," << j;
            }
    }
}

TEST_F(PsfCircle, HalvesRoundAwayFromZero) {
    Picture pic(10, 10, 3);
    pic.fill(0, 1);
    pic.fill(101, 2);
    // 0.5 * 101 - 0.5 * 100 = 0.5: one count.
    pssub(1, 2, 5, 5, 5, 5, 100.0f, 0.5f, 1, pic.p());
    EXPECT_EQ(pic.at(5, 5, 1), -1);
    psadd(1, 2, 6, 6, 5, 5, 102.0f, 0.5f, 1, pic.p());
    EXPECT_EQ(pic.at(6, 6, 1), -1);  // 0.5 * 101 - 0.5 * 102 = -0.5
}

// Targets at every corner and edge of frame 2, whose picture (20 x 18) is
// smaller than the frame's 30 x 25 words: frames 1 and 3 and the words of
// frame 2 beyond its picture keep their values.
TEST_F(PsfCircle, NothingOutsideTheTargetPicture) {
    const std::vector<std::pair<int, int>> targets{{1, 1}, {20, 1}, {1, 18}, {20, 18}, {10, 1}, {1, 9}, {20, 9}, {10, 18}, {-5, 40}};
    for (const auto& [ti, tj] : targets) {
        for (int sign : {-1, 1}) {
            SCOPED_TRACE(std::to_string(ti) + "," + std::to_string(tj) + " sign " + std::to_string(sign));
            Picture pic(30, 25, 4);
            pic.fill(111, 1);
            pic.fill(222, 2);
            pic.fill(333, 3);
            pic.fill(10, 4);
            xov::pic.nii(2) = 20;
            xov::pic.njj(2) = 18;
            if (sign < 0)
                pssub(2, 4, ti, tj, 15, 12, 0.0f, 1.0f, 41, pic.p());
            else
                psadd(2, 4, ti, tj, 15, 12, 0.0f, 1.0f, 41, pic.p());
            for (int j = 1; j <= 25; ++j)
                for (int i = 1; i <= 30; ++i) {
                    ASSERT_EQ(pic.at(i, j, 1), 111);
                    ASSERT_EQ(pic.at(i, j, 3), 333);
                    const int ii = i - ti + 15, jj = j - tj + 12;
                    const bool hit = i <= 20 && j <= 18 && ii >= 2 && ii <= 29 && jj >= 2 && jj <= 24 &&
                                     (ii - 15) * (ii - 15) + (jj - 12) * (jj - 12) <= 420;
                    const int want = hit ? 222 + 10 * sign : 222;
                    ASSERT_EQ(pic.at(i, j, 2), want) << i << "," << j;
                }
        }
    }
}

TEST_F(PsfCircle, CircleRectCoversWhatChanges) {
    Picture pic(40, 40, 3);
    pic.fill(0, 1);
    pic.fill(5, 2);
    xov::pic.nii(2) = 9;
    xov::pic.njj(2) = 9;
    // The PSF centre (3, 3) near its frame's corner: the circle reaches
    // further on the far side.
    const CircleRect r = psf_circle_rect(1, 2, 20, 20, 3, 3, 15, pic.p());
    pssub(1, 2, 20, 20, 3, 3, 0.0f, 1.0f, 15, pic.p());
    EXPECT_EQ(r.i1, 19);
    EXPECT_EQ(r.i2, 25);
    EXPECT_EQ(r.j1, 19);
    EXPECT_EQ(r.j2, 25);
    for (int j = 1; j <= 40; ++j)
        for (int i = 1; i <= 40; ++i)
            if (pic.at(i, j, 1) != 0) {
                EXPECT_TRUE(i >= r.i1 && i <= r.i2 && j >= r.j1 && j <= r.j2) << i << "," << j;
            }
    EXPECT_TRUE(psf_circle_rect(1, 2, 80, 80, 3, 3, 15, pic.p()).empty());
}

TEST_F(PsfCircle, SetderWalks) {
    Picture pic(30, 30, 2);
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> line;  // the cells walked, in order
        std::vector<int> values;
        int i2, j2;
        int outcome, itg;
    };
    // Walks from (15, 15): values given in walking order.
    const auto row = [](int di, int dj, int n) {
        std::vector<std::pair<int, int>> c;
        for (int k = 0; k < n; ++k) c.emplace_back(15 + k * di, 15 + k * dj);
        return c;
    };
    const std::vector<Case> cases{
        {"falling along -I", row(-1, 0, 5), {90, 80, 70, 60, 50}, 11, 15, 2, 1},
        {"rising at the end", row(0, 1, 5), {90, 80, 70, 60, 61}, 15, 19, 1, -1},
        {"flat pair counted", row(1, 1, 5), {90, 80, 80, 60, 50}, 19, 19, 2, 0},
        {"flat pair too far out", row(1, -1, 5), {90, 80, 70, 60, 60}, 19, 11, 2, 1},
        {"one step", row(0, -1, 2), {90, 90}, 15, 14, 2, 1},
        {"diagonal -I +J", row(-1, 1, 4), {90, 91, 70, 60}, 12, 18, 1, -1},
        // A blank pixel ends the walk: no data beyond it is compared, and
        // the blank itself is no value that the next one rises from.
        {"blank, then rising", row(1, 0, 5), {90, 80, INT_MIN, 200, 300}, 19, 15, 2, 1},
        {"blank after a flat pair", row(0, 1, 5), {90, 80, 80, INT_MIN, 50}, 15, 19, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pic.fill(1000);
        for (std::size_t k = 0; k < c.line.size(); ++k) pic.at(c.line[k].first, c.line[k].second) = c.values[k];
        int itg = 99;
        EXPECT_EQ(setder(15, 15, c.i2, c.j2, itg, 1, pic.p()), c.outcome);
        EXPECT_EQ(itg, c.itg);
    }
}

// A radius of 25 reads at most 20 values; a walk beyond the picture's edge
// stops there.
TEST_F(PsfCircle, SetderLimits) {
    Picture pic(60, 60, 2);
    for (int i = 1; i <= 60; ++i)
        for (int j = 1; j <= 60; ++j) pic.at(i, j) = 1000 - i;
    // Falling along +I for 20 values from 10, then rising.
    pic.at(30, 30) = 2000;
    int itg = 0;
    EXPECT_EQ(setder(10, 30, 35, 30, itg, 1, pic.p()), 2);
    EXPECT_EQ(itg, 1);
    EXPECT_EQ(setder(11, 30, 36, 30, itg, 1, pic.p()), 1);
    // Picture of 40 x 40 in the 60 x 60 frame: the walk from 35 along +I
    // stops at 40 and does not see the 2000 at 41.
    xov::pic.nii(1) = 40;
    xov::pic.njj(1) = 40;
    pic.at(41, 30) = 2000;
    EXPECT_EQ(setder(35, 30, 55, 30, itg, 1, pic.p()), 2);
    EXPECT_EQ(setder(35, 30, 35, 55, itg, 1, pic.p()), 2);
    // Towards the corner: (3, 3), (2, 2), (1, 1), rising outward.
    EXPECT_EQ(setder(3, 3, -20, -20, itg, 1, pic.p()), 1);
}

}  // namespace
