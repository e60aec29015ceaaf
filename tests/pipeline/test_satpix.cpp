// "rpsa": saturated plateaus given a peak by a seeded perturbation of at
// most 10 counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/frames.h"
#include "common/header.h"
#include "common/xovarm.h"
#include "pipeline/satpix.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

constexpr int kN = 40;

// A frame of sky 1000 with a plateau of 5000 (rows 10-19, columns 5-24),
// one pixel of 4999 beside it and a bleeding column of 6000.
void plateau(xovtest::Picture& pc, int f) {
    pc.fill(1000, f);
    for (int j = 10; j <= 19; ++j)
        for (int i = 5; i <= 24; ++i) pc.at(i, j, f) = 5000;
    pc.at(30, 30, f) = 4999;
    for (int j = 20; j <= 35; ++j) pc.at(15, j, f) = 6000;
}

int count_line(const std::vector<std::string>& lines) {
    const std::string head = "  ... number of pixels perturbed by +/-10: ";
    // After a question the line follows the question's text.
    for (const std::string& l : lines) {
        const std::size_t at = l.find(" " + head);
        if (at != std::string::npos) return std::atoi(l.c_str() + at + head.size() + 1);
    }
    return -1;
}

class SatPix : public ::testing::Test {
protected:
    xovtest::Picture pc{kN, kN, 3};
    void SetUp() override { pic = pic_t{}; for (int f = 1; f <= 3; ++f) { pic.nii(f) = kN; pic.njj(f) = kN; } }
    void TearDown() override { pic = pic_t{}; }
};

TEST_F(SatPix, PixelsAtTheTopMoveByAtMostTen) {
    plateau(pc, 1);
    ConsoleCapture cap("");
    int nfr = 1, top = 5000;
    EXPECT_TRUE(fixsatpix(nfr, top, pc.p()));
    const int want = 10 * 20 + 16;
    EXPECT_EQ(count_line(cap.lines()), want);
    int changed = 0, at_ten = 0;
    for (int j = 1; j <= kN; ++j)
        for (int i = 1; i <= kN; ++i) {
            const int before = (i == 15 && j >= 20 && j <= 35) ? 6000
                               : (j >= 10 && j <= 19 && i >= 5 && i <= 24) ? 5000
                               : (i == 30 && j == 30) ? 4999 : 1000;
            const int d = pc.at(i, j) - before;
            if (before >= 5000) {
                EXPECT_LE(std::abs(d), 10) << i << "," << j;
                changed += d != 0;
                at_ten += std::abs(d) == 10;
            } else {
                EXPECT_EQ(d, 0) << i << "," << j;  // below the top: untouched
            }
        }
    // A clamped normal deviate: about a third at +/-10, most moved.
    EXPECT_GT(changed, want * 8 / 10);
    EXPECT_GT(at_ten, want / 6);
    EXPECT_LT(at_ten, want / 2);
    EXPECT_EQ(pic.nfl(6, 1), 1);
}

TEST_F(SatPix, ChangedFlagSetWithNothingAtTheTop) {
    pc.fill(1000, 2);
    ConsoleCapture cap("");
    int nfr = 2, top = 5000;
    fixsatpix(nfr, top, pc.p());
    EXPECT_EQ(count_line(cap.lines()), 0);
    EXPECT_EQ(pic.nfl(6, 2), 1);
    EXPECT_EQ(pc.at(7, 7, 2), 1000);
}

TEST_F(SatPix, IdenticalFramesGiveIdenticalResults) {
    plateau(pc, 1);
    plateau(pc, 2);
    ConsoleCapture cap("");
    int n1 = 1, n2 = 2, top = 5000;
    fixsatpix(n1, top, pc.p());
    // Draws in between do not change the next call's perturbation.
    int idum = 5;
    for (int k = 0; k < 7; ++k) gasdev(idum);
    fixsatpix(n2, top, pc.p());
    for (int j = 1; j <= kN; ++j)
        for (int i = 1; i <= kN; ++i) ASSERT_EQ(pc.at(i, j, 1), pc.at(i, j, 2)) << i << "," << j;
}

// Top 0 asks, offering the frame's saturation: SATURATE, else adusat.
// Enter then perturbs the saturated pixels only; with no saturation known
// nothing is offered and a blank answer ends the command with one line.
// A typed 0 takes every pixel of 0 or more.
TEST_F(SatPix, TopZeroOffersTheSaturation) {
    struct Case {
        const char* what;
        float saturate, adusat;
        std::string answer, prompt;
        int count;  // -1: nothing perturbed, the command ended
        std::string line;
    };
    const std::string q = "  Enter top pixel value that needs to be replaced";
    const std::vector<Case> cases = {
        {"SATURATE", 5000.0f, 6000.0f, "\n", q + " [  5000]: ", 10 * 20 + 16, ""},
        {"adusat without SATURATE", 0.0f, 6000.0f, "\n", q + " [  6000]: ", 16, ""},
        {"a typed value", 5000.0f, 6000.0f, "6000\n", q + " [  5000]: ", 16, ""},
        {"nothing known", 0.0f, 0.0f, "\n", q + ": ", -1, "  *** a top value is needed, nothing done ***"},
        {"nothing known, a typed value", 0.0f, 0.0f, "5000\n", q + ": ", 10 * 20 + 16, ""},
        {"a typed 0 takes every pixel", 5000.0f, 6000.0f, "0\n", q + " [  5000]: ", kN * kN, ""},
    };
    for (const Case& c : cases) {
        xovtest::SavedRecords saved;
        SetUp();
        plateau(pc, 1);
        const std::vector<std::int32_t> before(pc.w.begin(), pc.w.end());
        fitspar.saturate(1) = c.saturate;
        xovarm.adusat = c.adusat;
        ConsoleCapture cap(c.answer);
        int nfr = 1, top = 0;
        EXPECT_TRUE(fixsatpix(nfr, top, pc.p()));
        const std::string out = cap.output();
        EXPECT_EQ(out.rfind(c.prompt, 0), 0u) << c.what << "\n" << out;
        EXPECT_EQ(count_line(cap.lines()), c.count) << c.what << "\n" << out;
        if (c.count < 0) {
            EXPECT_EQ(out, c.prompt + c.line + "\n") << c.what;
            EXPECT_TRUE(std::equal(before.begin(), before.end(), pc.w.begin())) << c.what;
            EXPECT_EQ(pic.nfl(6, 1), 0) << c.what;
        }
    }
}

TEST_F(SatPix, PromptAnswerAndEndOfInput) {
    plateau(pc, 1);
    {
        ConsoleCapture cap("6000\n");
        int nfr = 1, top = -3;
        fixsatpix(nfr, top, pc.p());
        EXPECT_EQ(top, 6000);
        EXPECT_EQ(count_line(cap.lines()), 16);
    }
    {
        ConsoleCapture cap("");
        int nfr = 1, top = 0;
        pic.nfl(6, 1) = 0;
        fixsatpix(nfr, top, pc.p());
        EXPECT_EQ(count_line(cap.lines()), -1);  // ended at the question
        EXPECT_EQ(pic.nfl(6, 1), 0);
    }
}

}  // namespace
