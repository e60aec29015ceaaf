// PSF subtraction ("psfs", psfsub) and the subtraction of several objects
// ("mpsf", mpsfsub).
//
// psfs: the PSF star in the object's frame (the warning naming frame
// kf - 1, which then holds the m x m cut-out; a scale of 1 and "for
// scaling to" 1/poratio; d = 1 changing only the object's pixel); the
// object in frame kf - 1 refused; the PSF in another frame (no cut-out);
// "*" asking only the shift letter and the scale; "n" not available and
// the letter asked again; a PSF without counts above its sky refused.
// The search: the fractions 0.5, 0.75 or 0.25, then 0.125 steps; the ring
// test stopping when the centre is flat, the subtraction of that trial
// kept; "12" read as the radius 1; directions 1 2 3 left out and 4 to 8
// tested; a search that never stops leaving the frame as before.
// mpsf: 15 objects asked treat 10, 0 treat 1; each object subtracted with
// its own shift and scale from the PSF copied into the scratch frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/frames.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "imageops/move.h"
#include "interp/setparm.h"
#include "psf/psfcircle.h"
#include "psf/psfcut.h"
#include "psf/psfsub.h"
#include "psf/sincshif.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::find_end;
using xovtest::find_out;
using xovtest::Picture;

class PsfSub : public ::testing::Test {
protected:
    xovtest::SavedRecords saved;
    PsfSub() { parmdefaults(); }
};

int count(const std::string& text, const std::string& piece) {
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// The fractions of the search, from its "Iter#" lines.
std::vector<float> fractions(const std::vector<std::string>& lines) {
    std::vector<float> f;
    for (const auto& l : lines) {
        const auto at = l.find("Iter# ");
        if (at == std::string::npos) continue;
        f.push_back(std::stof(l.substr(l.find("SC = ") + 5)));
    }
    return f;
}

// Frame 1: sky 100, the PSF star at (40.3, 50.6) and the object at (80.2,
// 69.7); kf = 5.
Picture two_stars() {
    Picture pic(120, 120, 5);
    pic.fill(100);
    pic.star(40.3, 50.6, 10000.0, 1.5);
    pic.star(80.2, 69.7, 5000.0, 1.5);
    return pic;
}

TEST_F(PsfSub, PsfInTheObjectsFrame) {
    Picture pic = two_stars();
    pic.fill(7, 4);
    const Picture before = pic;
    float px = 0, py = 0, psky = 0;
    centroid1(1, 40, 51, 5.0f, 21, pic.p(), px, py, psky);
    // Letter "x": no shift, so frame 4 holds the cut-out as cut.
    ConsoleCapture cap("\n80 70\n5 21\n40 51\n21\n1\nx\n1\n");
    psfsub(1, "", pic.p());
    const std::string text = cap.output();
    const auto lines = cap.lines();
    EXPECT_EQ(count(text, "   ++++ Warning: frame  4  to be used for PSF\n"), 1) << text;
    const int m = xovarm.isincf;  // isincf + d - 1 with d = 1
    EXPECT_EQ(xov::pic.nii(4), m);
    EXPECT_EQ(xov::pic.njj(4), m);
    const int ic = m / 2 + 1;
    for (int b = 1; b <= m; ++b)
        for (int a = 1; a <= m; ++a) ASSERT_EQ(pic.at(a, b, 4), pic.at(40 - ic + a, 51 - ic + b, 1)) << a << "," << b;
    EXPECT_EQ(count(text, "   Centroid of shifted PSF: "), 1);
    // d = 1: only the object's pixel, less the PSF's peak above its sky.
    const int obj = before.w[pic.p().word(80, 70, 1)];
    const int peak = pic.at(40, 51, 1);
    const float poratio = (static_cast<float>(obj) - psky) / (static_cast<float>(peak) - psky);
    EXPECT_NE(text.find("  --- PSF multiplied by 1.000 for scaling to" + fmt::F(1.0f / poratio, 6, 3) +
                        " times of pk of obj,\n      (delta m from *:" + fmt::F(-2.5f * std::log10(1.0f), 7, 3) + ")\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  Net peak value for obj:" + fmt::I(obj - nint(psky), 6) + ",  for PSF:" +
                        fmt::I(peak - nint(psky), 6) + "   " + fmt::F(poratio, 6, 2) + "\n"),
              std::string::npos);
    for (int j = 1; j <= 120; ++j)
        for (int i = 1; i <= 120; ++i) {
            const int want = before.w[pic.p().word(i, j, 1)] - (i == 80 && j == 70 ? nint(static_cast<float>(peak) - psky) : 0);
            ASSERT_EQ(pic.at(i, j, 1), want) << i << "," << j;
        }
    EXPECT_EQ(xov::pic.nfl(6, 1), 1);
}

TEST_F(PsfSub, ObjectInTheLastUserFrameRefused) {
    Picture pic = two_stars();
    for (int f = 2; f <= 5; ++f) pic.fill(10 * f, f);
    const auto before = pic.w;
    ConsoleCapture cap("\n");
    psfsub(4, "", pic.p());
    const auto lines = cap.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "   **** ERROR: Cannot do PSFS for frame  4");
    EXPECT_EQ(find_end(lines, "   ++++ Warning: frame  4  to be used for PSF"), 1) << cap.output();
    EXPECT_EQ(pic.w, before);
}

TEST_F(PsfSub, PsfInAnotherFrame) {
    Picture pic = two_stars();
    pic.fill(100, 2);
    pic.star(30.0, 30.0, 8000.0, 1.5, 2);
    pic.fill(7, 4);
    const Picture before = pic;
    float px = 0, py = 0, psky = 0;
    centroid1(2, 30, 30, 5.0f, 21, pic.p(), px, py, psky);
    ConsoleCapture cap("2\n80 70\n5 21\n30 30\n21\n5\n0.5\n");
    psfsub(1, "", pic.p());
    const std::string text = cap.output();
    EXPECT_NE(text.find("  +++ assuming PSF in 2 already shifted to match\n"), std::string::npos) << text;
    EXPECT_EQ(count(text, "e=user entered shift"), 0);
    EXPECT_EQ(count(text, "Warning: frame"), 0);
    Picture want = before;
    pssub(1, 2, 80, 70, 30, 30, psky, 0.5f, 5, want.p());
    EXPECT_EQ(pic.w, want.w);
    EXPECT_NE(pic.w, before.w);
}

TEST_F(PsfSub, StarFormAndTheLetters) {
    Picture pic = two_stars();
    {
        ConsoleCapture cap("\n80 70\n5 21\n40 51\n21\n1\nx\n0.5\n");
        psfsub(1, "", pic.p());
    }
    // "*": only the letter and the scale; "n" asks the letter again.
    ConsoleCapture cap("n\nd\n0.25\n");
    psfsub(1, " *", pic.p());
    const std::string text = cap.output();
    EXPECT_EQ(text.find("Enter"), text.find("   Enter d=default shift") + 3) << text;
    EXPECT_NE(text.find("    Default object position:  80 70\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    e=user entered shift: (x): ...Iterative matching of central 9 pixels:\n"
                        "    +++ NOT AVAILABLE +++\n"
                        "   Enter d=default shift, m=iterative matching (2pt), n=iter matching (9pt),\n"
                        "    e=user entered shift: (n):"),
              std::string::npos)
        << text;
    EXPECT_EQ(count(text, "   Filter normalization: "), 2);  // the shift "d"
    EXPECT_EQ(count(text, "Enter"), 3);
    EXPECT_NE(text.find("  --- PSF multiplied by 0.250"), std::string::npos);
    // The same answers again from the start; the next "*" reuses them.
    ConsoleCapture again("\n0.25\n");
    psfsub(1, "*", pic.p());
    EXPECT_NE(again.output().find("(d):"), std::string::npos) << again.output();
}

TEST_F(PsfSub, FlatPsfLeavesTheRatioUndefined) {
    Picture pic = two_stars();
    pic.fill(100, 2);
    const auto before = pic.w;
    ConsoleCapture cap("2\n80 70\n5 21\n30 30\n21\n5\n");
    psfsub(1, "", pic.p());
    const std::string text = cap.output();
    const std::string tail = "):   *** PSF peak equals the PSF sky: ratio undefined, nothing subtracted\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    EXPECT_EQ(pic.w, before);
}

// The search with d = 1 (only the object's pixel changes): frame 1 sky
// 100, the object's pixel (30, 30) 1100 with its four neighbours at
// `ring`; frame 2 sky 100 and the PSF's pixel (20, 20) 1100 (poratio 1).
Picture search_frames(int ring) {
    Picture pic(60, 60, 4);
    pic.fill(100, 1);
    pic.fill(100, 2);
    pic.at(30, 30, 1) = 1100;
    for (auto [di, dj] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) pic.at(30 + di, 30 + dj, 1) = ring;
    pic.at(20, 20, 2) = 1100;
    return pic;
}

std::string search_answers(const std::string& scale, const std::string& rest) {
    return "2\n30 30\n3 21\n20 20\n21\n1\n" + scale + "\n" + rest;
}

TEST_F(PsfSub, RingTestStopsWhenTheCentreIsFlat) {
    for (const char* test : {"a1", "m1"}) {
        SCOPED_TRACE(test);
        Picture pic = search_frames(725);
        ConsoleCapture cap(search_answers("0", std::string(test) + "\n"));
        psfsub(1, "", pic.p());
        const auto lines = cap.lines();
        // 0.5 leaves 600 (a dip), 0.25 leaves 850 (a peak), 0.375 leaves
        // 725, level with the ring: the search stops there.
        EXPECT_EQ(fractions(lines), (std::vector<float>{0.5f, 0.25f, 0.375f})) << cap.output();
        EXPECT_EQ(pic.at(30, 30, 1), 725);
        EXPECT_NE(cap.output().find("    725    725    725\n"), std::string::npos) << cap.output();
        EXPECT_NE(cap.output().find(" -- Best solution: SC (fraction of object subtracted)=0.375\n"
                                    "  Scale as fraction of PSF:  0.375 (del mag   1.065)\n"),
                  std::string::npos)
            << cap.output();
        EXPECT_EQ(xov::pic.nfl(6, 1), 1);
    }
}

// A ring above the centre, a dip at every trial: 20 trials, then the
// frame as before and the last fraction reported.
TEST_F(PsfSub, SearchThatNeverStopsRestoresTheFrame) {
    Picture pic = search_frames(1200);
    const auto before = pic.w;
    ConsoleCapture cap(search_answers("0", "a1\n"));
    psfsub(1, "", pic.p());
    const auto f = fractions(cap.lines());
    ASSERT_EQ(f.size(), 20u) << cap.output();
    EXPECT_EQ(pic.w, before);
    EXPECT_NE(cap.output().find(" -- Best solution: SC (fraction of object subtracted)=" + fmt::F(f.back(), 5, 3) + "\n"),
              std::string::npos);
    // 0.5, then 0.75 or 0.25, then steps of 0.125.
    EXPECT_EQ(f[0], 0.5f);
    EXPECT_EQ(f[1], 0.25f);
    EXPECT_EQ(f[2], 0.125f);
}

// Direction tests: a bright pixel two steps out along direction k (so the
// values rise outward there) turns every trial into a dip when direction k
// is tested: the second fraction is 0.25 instead of 0.75.
TEST_F(PsfSub, DirectionsLeftOutAndTheRadius) {
    static constexpr int kDir[8][2] = {{-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}};
    for (int k = 1; k <= 8; ++k) {
        SCOPED_TRACE("direction " + std::to_string(k));
        Picture pic = search_frames(100);
        pic.at(30 + 2 * kDir[k - 1][0], 30 + 2 * kDir[k - 1][1], 1) = 5000;
        ConsoleCapture cap(search_answers("-1", "1 2 3\n3\n"));
        psfsub(1, "", pic.p());
        const auto f = fractions(cap.lines());
        ASSERT_GE(f.size(), 2u) << cap.output();
        EXPECT_EQ(f[1], k <= 3 ? 0.75f : 0.25f);
        EXPECT_NE(cap.output().find("  Enter directions (3) for no gradient check (1-8, 1=0 deg, c-clockwise)\n"
                                    "   (dflt: "),
                  std::string::npos);
    }
    // Scale 0 tests all eight directions without asking.
    Picture pic = search_frames(100);
    pic.at(28, 30, 1) = 5000;
    ConsoleCapture cap(search_answers("0", "3\n"));
    psfsub(1, "", pic.p());
    EXPECT_EQ(fractions(cap.lines()).at(1), 0.25f);
    EXPECT_EQ(count(cap.output(), "Enter directions"), 0);
    EXPECT_NE(cap.output().find("   Enter gradient test radius (int., default  3)\n"
                                "     (Options: integers, m1,m2,a1,a2=median/ave of rings): "),
              std::string::npos);
    // "12" is the radius 1: the bright pixel two steps out is not reached.
    for (const auto& [answer, second] : {std::pair{"12", 0.75f}, {"3", 0.25f}}) {
        SCOPED_TRACE(answer);
        Picture p2 = search_frames(100);
        p2.at(32, 30, 1) = 5000;
        ConsoleCapture c2(search_answers("0", std::string(answer) + "\n"));
        psfsub(1, "", p2.p());
        EXPECT_EQ(fractions(c2.lines()).at(1), second) << c2.output();
    }
}

// An object in a corner of frame 2's picture (90 x 90 of 100 x 100
// words) and the PSF star in the opposite corner, a circle of diameter 41:
// frames 1 and 3 and the words beyond frame 2's picture keep their known
// values, by a given scale and through a search.
TEST_F(PsfSub, ObjectsAndPsfStarsAtTheEdges) {
    for (const char* scale : {"1", "0"}) {
        SCOPED_TRACE(scale);
        Picture pic(100, 100, 5);
        pic.fill(11, 1);
        pic.fill(100, 2);
        pic.fill(33, 3);
        pic.star(2.2, 1.8, 6000.0, 1.5, 2);
        pic.star(89.0, 88.6, 9000.0, 1.5, 2);
        xov::pic.nii(2) = 90;
        xov::pic.njj(2) = 90;
        for (int j = 1; j <= 100; ++j)
            for (int i = 1; i <= 100; ++i)
                if (i > 90 || j > 90) pic.at(i, j, 2) = 22;
        const Picture before = pic;
        ConsoleCapture cap("\n2 2\n3 15\n89 89\n15\n41\nd\n" + std::string(scale) + "\n4\n");
        psfsub(2, "", pic.p());
        ASSERT_NE(cap.output().find(scale[0] == '0' ? " -- Best solution" : "--- PSF multiplied by"),
                  std::string::npos)
            << cap.output();
        for (int j = 1; j <= 100; ++j)
            for (int i = 1; i <= 100; ++i) {
                ASSERT_EQ(pic.at(i, j, 1), 11);
                ASSERT_EQ(pic.at(i, j, 3), 33);
                if (i > 90 || j > 90) {
                    ASSERT_EQ(pic.at(i, j, 2), 22) << i << "," << j;
                }
            }
        EXPECT_LT(pic.at(2, 2, 2), before.w[pic.p().word(2, 2, 2)]);
    }
}

// mpsf: frame 1 objects on sky 100, frame 2 the PSF star at (60, 60),
// frame 3 the scratch frame.
TEST_F(PsfSub, MpsfCountsAndEachObjectsShiftAndScale) {
    for (const auto& [asked, treated] : {std::pair{15, 10}, {0, 1}}) {
        SCOPED_TRACE(asked);
        Picture pic(120, 120, 4);
        pic.fill(100);
        pic.fill(100, 2);
        pic.star(60.0, 60.0, 8000.0, 1.5, 2);
        std::string answers = "2 3\n5 21\n60 60\n21\n" + std::to_string(asked) + "\n";
        for (int k = 1; k <= treated; ++k) {
            const int io = 10 + 10 * k, jo = 15 + 9 * k;
            pic.star(io + 0.3, jo - 0.2, 1000.0 * k, 1.5);
            answers += std::to_string(io) + " " + std::to_string(jo) + "\n0.3 -0.2 " + std::to_string(0.125 * k) + "\n";
        }
        answers += "7\n";
        Picture want = pic;
        ConsoleCapture cap(answers);
        mpsfsub(1, "", pic.p());
        const std::string text = cap.output();
        EXPECT_EQ(count(text, "  ...Object"), treated) << text;
        EXPECT_EQ(count(text, "   ..... subtracting object"), treated);
        EXPECT_NE(text.find("   ..... subtracting object " + std::to_string(treated) + "\n"), std::string::npos);
        // The same steps through the routines themselves.
        {
            ConsoleCapture quiet("");
            for (int k = 1; k <= treated; ++k) {
                move(2, 3, want.p());
                sincshif(3, 0.3f, -0.2f, want.p());
                float cx = 0, cy = 0, sky = 0;
                centroid1(3, 60, 60, 5.0f, 21, want.p(), cx, cy, sky);
                pssub(1, 3, 10 + 10 * k, 15 + 9 * k, 60, 60, sky, 0.125f * static_cast<float>(k), 7, want.p());
            }
        }
        for (int j = 1; j <= 120; ++j)
            for (int i = 1; i <= 120; ++i) ASSERT_EQ(pic.at(i, j, 1), want.at(i, j, 1)) << i << "," << j;
        EXPECT_EQ(xov::pic.nfl(6, 1), 1);
        // The object's peak is far lower than before.
        EXPECT_LT(pic.at(20, 24, 1) - 100, 300);
    }
}

TEST_F(PsfSub, MpsfScratchFrameMustBeItsOwn) {
    Picture pic(60, 60, 4);
    pic.fill(100);
    const auto before = pic.w;
    ConsoleCapture cap("2 1\n");
    mpsfsub(1, "", pic.p());
    ASSERT_FALSE(cap.lines().empty());
    EXPECT_NE(cap.lines().back().find(" ***"), std::string::npos) << cap.output();
    EXPECT_EQ(pic.w, before);
}

}  // namespace
