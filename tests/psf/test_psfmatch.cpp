// PSF matching ("psfm", psfmat) and centring ("cpsf", psfcen).
//
// psfm: too few frames; a PSF cut from the object's own star (increments
// near 0, "n" leaving the PSF shifted by 1.25 times the starting shift);
// the matching answers "s" and others asked again; the cut-out near the
// picture's edge taking the nearest pixels inside; a cut-out whose saved
// copy does not fit refused.
// cpsf: the result frame sized by the outer diameter while the size line
// shows the kernel's cut-out; an object centred on a pixel asking after the
// first iteration; at most five iterations before the first question;
// "n" leaving the cut-out unshifted and "s" shifting the whole frame;
// the defaults of the next use.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/frames.h"
#include "common/xovarm.h"
#include "interp/setparm.h"
#include "psf/psfmatch.h"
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

class PsfMatch : public ::testing::Test {
protected:
    xovtest::SavedRecords saved;
    PsfMatch() { parmdefaults(); }
};

// The m x m square of frame f of pic centred (m/2 + 1) on (ic, jc).
std::vector<std::int32_t> square(Picture& pic, int f, int ic, int jc, int m) {
    std::vector<std::int32_t> v;
    for (int b = 1; b <= m; ++b)
        for (int a = 1; a <= m; ++a) v.push_back(pic.at(ic - (m / 2 + 1) + a, jc - (m / 2 + 1) + b, f));
    return v;
}

// Lines starting with start.
std::vector<std::string> starting(const std::vector<std::string>& lines, const std::string& start) {
    std::vector<std::string> out;
    for (const auto& l : lines)
        if (l.rfind(start, 0) == 0) out.push_back(l);
    return out;
}

// Occurrences of piece in text.
int count(const std::string& text, const std::string& piece) {
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// The first number after the label of a free-form increment line.
float first_number(const std::string& line) { return std::stof(line.substr(3)); }

TEST_F(PsfMatch, TooFewFrames) {
    {
        Picture pic(40, 40, 2);
        ConsoleCapture cap("");
        matpsf(1, 0, pic.p());
        EXPECT_EQ(cap.lines(), std::vector<std::string>{"   *** NOT ENOUGH CORE FRAMES TO DO THIS COMMAND ***"});
    }
    {
        // Three frames: enough for two frames' objects, not for one.
        Picture pic(200, 200, 3);
        ConsoleCapture cap("\n");
        matpsf(1, 0, pic.p());
        const auto lines = cap.lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(find_end(lines, "    <cr> if both objects are from same frame:    *** NOT ENOUGH CORE FRAMES TO DO THIS COMMAND ***"),
                  static_cast<int>(lines.size()) - 1);
        EXPECT_EQ(find_out(lines, " ++++ WARNING: frame 2 will be used to store PSF"), 0);
    }
}

TEST_F(PsfMatch, OwnStarMatchesAtOnce) {
    Picture pic(220, 220, 4);
    pic.fill(150);
    pic.star(100.3, 99.6, 15000.0, 2.0);
    const std::vector<std::int32_t> cut = square(pic, 1, 100, 100, 91);
    ConsoleCapture cap("1\n100 100\n5 21\n100 100\n21\ns\nx\n\nn\n");
    matpsf(1, 0, pic.p());
    const auto lines = cap.lines();
    const std::string text = cap.output();
    EXPECT_NE(text.find("  PSF in frame 1 will be shifted to match object in frame  1\n"), std::string::npos) << text;
    EXPECT_EQ(count(text, "---- :    +++ This option not yet available +++\n"), 1) << text;
    EXPECT_EQ(count(text, "---- :    +++ TRY AGAIN +++ \n"), 1);
    EXPECT_EQ(count(text, "   What kind of matching do you want to do:\n"), 3);
    EXPECT_EQ(starting(lines, "  ..Iteration #").size(), 1u);
    for (const std::string& l : starting(lines, "  Y"))
        EXPECT_LT(std::fabs(first_number(l)), 0.02f) << l;
    for (const std::string& l : starting(lines, "  X"))
        EXPECT_LT(std::fabs(first_number(l)), 0.02f) << l;
    ASSERT_EQ(starting(lines, "  Y").size(), 1u);
    ASSERT_EQ(starting(lines, "  X").size(), 1u);
    EXPECT_EQ(xov::pic.nii(3), 91);
    EXPECT_EQ(xov::pic.njj(3), 91);
    // The starting shift is all but 0: the PSF stands as cut.
    EXPECT_EQ(square(pic, 3, 46, 46, 91), cut);
    EXPECT_EQ(count(text, "   Centroid of PSF: "), 2);
}

// psfmat with a starting shift leaves the cut-out shifted by 1.25 times
// it when the first answer is "n".
TEST_F(PsfMatch, StopAtOnceLeavesTheStartingGuess) {
    Picture pic(200, 200, 4);
    pic.fill(150);
    pic.star(60.3, 59.6, 15000.0, 2.0);
    pic.star(140.0, 140.0, 9000.0, 2.0, 2);
    // The cut-out of frame 2's star into frame 3, and a copy in frame 1's
    // lower half for the expected shift.
    for (int b = 1; b <= 91; ++b)
        for (int a = 1; a <= 91; ++a) pic.at(a, b, 3) = pic.at(140 - 46 + a, 140 - 46 + b, 2);
    xov::pic.nii(3) = 91;
    xov::pic.njj(3) = 91;
    Picture want(91, 91, 2);
    for (int b = 1; b <= 91; ++b)
        for (int a = 1; a <= 91; ++a) want.at(a, b) = pic.at(a, b, 3);
    xov::pic.nii(3) = 91;
    xov::pic.njj(3) = 91;
    float xsh = 0.2f, ysh = -0.1f, tx = 0.0f, ty = 0.0f;
    ConsoleCapture cap("h\nn\n");
    EXPECT_TRUE(psfmat(1, 3, 60, 60, 46, 46, 150.0f, 150.0f, xsh, ysh, tx, ty, pic.p()));
    EXPECT_EQ(tx, 1.25f * 0.2f);
    EXPECT_EQ(ty, 1.25f * -0.1f);
    EXPECT_NE(cap.output().find(" ..Initial guess (Obj-PSF: I, J axis):  0.2500 -0.1250\n"), std::string::npos)
        << cap.output();
    xov::pic.nii(1) = 91;
    xov::pic.njj(1) = 91;
    {
        ConsoleCapture quiet("");
        sincshif(1, 1.25f * 0.2f, 1.25f * -0.1f, want.p());
    }
    for (int b = 1; b <= 91; ++b)
        for (int a = 1; a <= 91; ++a) ASSERT_EQ(pic.at(a, b, 3), want.at(a, b)) << a << "," << b;
    // The saved copy beside it is the unshifted cut-out.
    for (int b = 1; b <= 91; ++b)
        for (int a = 1; a <= 91; ++a) ASSERT_EQ(pic.at(91 + a, 91 + b, 3), pic.at(140 - 46 + a, 140 - 46 + b, 2));
}

// A blank pixel among the 5 x 5 round the object's peak leaves nothing to
// match: one line, no question and no increment computed from the blank.
TEST_F(PsfMatch, BlankPixelBesideAPeakIsNotMatched) {
    struct Case {
        const char* what;
        int i, j;  // the blank pixel
    };
    for (const Case& c : {Case{"beside the peak", 61, 59}, Case{"in the grid's corner", 58, 62}}) {
        SCOPED_TRACE(c.what);
        Picture pic(200, 200, 4);
        pic.fill(150);
        pic.star(60.3, 59.6, 15000.0, 2.0);
        pic.star(140.0, 140.0, 9000.0, 2.0, 2);
        for (int b = 1; b <= 91; ++b)
            for (int a = 1; a <= 91; ++a) pic.at(a, b, 3) = pic.at(140 - 46 + a, 140 - 46 + b, 2);
        xov::pic.nii(3) = 91;
        xov::pic.njj(3) = 91;
        pic.at(c.i, c.j, 1) = INT_MIN;
        float xsh = 0.2f, ysh = -0.1f, tx = 0.0f, ty = 0.0f;
        ConsoleCapture cap("h\ny\nn\n");
        psfmat(1, 3, 60, 60, 46, 46, 150.0f, 150.0f, xsh, ysh, tx, ty, pic.p());
        EXPECT_EQ(count(cap.output(), "  *** pixels without a value (blank) beside the peak: nothing matched ***"), 1) << cap.output();
        EXPECT_EQ(cap.output().find("  ..Iteration #"), std::string::npos) << cap.output();
        EXPECT_EQ(cap.output().find(" What kind of matching"), std::string::npos) << cap.output();
    }
}

TEST_F(PsfMatch, CutOutNearTheEdgeTakesTheNearestPixelInside) {
    Picture pic(200, 200, 4);
    for (int j = 1; j <= 200; ++j)
        for (int i = 1; i <= 200; ++i) pic.at(i, j) = 100 + i + 1000 * j;
    pic.star(10.0, 12.0, 50000.0, 2.0);
    ConsoleCapture cap("\n100 100\n5 15\n10 12\n15\n\nn\n");
    matpsf(1, 0, pic.p());
    for (int b = 1; b <= 91; ++b)
        for (int a = 1; a <= 91; ++a) {
            const int i = std::clamp(10 - 46 + a, 1, 200), j = std::clamp(12 - 46 + b, 1, 200);
            ASSERT_EQ(pic.at(91 + a, 91 + b, 3), pic.at(i, j, 1)) << a << "," << b;
        }
}

TEST_F(PsfMatch, SavedCopyMustFit) {
    Picture pic(150, 400, 4);
    pic.fill(100);
    const auto before = pic.w;
    ConsoleCapture cap("");
    matpsf(1, 1, pic.p());
    const auto lines = cap.lines();
    ASSERT_EQ(lines.size(), 1u) << cap.output();
    EXPECT_EQ(lines[0].rfind("   *** ", 0), 0u);
    EXPECT_EQ(pic.w, before);
}

// cpsf on a star of frame 1 into frame 2; returns the lines (the whole
// output in text).
std::vector<std::string> run_cpsf(Picture& pic, const std::string& answers, std::string* text = nullptr) {
    ConsoleCapture cap(answers);
    cenpsf(1, 2, pic.p());
    if (text != nullptr) *text = cap.output();
    return cap.lines();
}

TEST_F(PsfMatch, CentringSizesAndQuestions) {
    Picture pic(260, 260, 4);
    pic.fill(120);
    pic.star(130.0, 130.0, 20000.0, 2.0);
    pic.star(60.37, 70.79, 20000.0, 2.0);
    {
        // Outer diameter 120: a 122 x 122 result, the size line as ever.
        const auto lines = run_cpsf(pic, "130 130\n5 120\nn\n");
        EXPECT_EQ(find_out(lines, "  -- Resultant picture to be stored in 2, size  91 x  91"), 0);
        EXPECT_EQ(xov::pic.nii(2), 122);
        EXPECT_EQ(xov::pic.njj(2), 122);
        EXPECT_EQ(xov::pic.nfl(6, 2), 1);
        // On a pixel centre: no shift, and the question after the first
        // iteration.
        EXPECT_GE(find_out(lines, " ..Initial guess (I, J axis shifts):  0.0000  0.0000"), 0);
        EXPECT_EQ(starting(lines, "  ..Iteration #").size(), 1u);
        EXPECT_GE(find_end(lines, "  replacing original PSF: NO shifting is gone..."), 0);
        EXPECT_EQ(square(pic, 2, 62, 62, 122), square(pic, 1, 130, 130, 122));
    }
    {
        // Off centre: automatic iterations, at most five, then "n".
        std::string text;
        const auto lines = run_cpsf(pic, "\n\nn\n", &text);
        EXPECT_EQ(count(text, "   Enter integer co-ordinates of object (dflt  130  130): "
                              "   Enter inner and outer ring diameter for centroid (dflt   5 120): "),
                  1)
            << text;
        const int ask = find_out(lines, "  Enter: y (dflt):continue=dflt / e:user entered shift");
        ASSERT_GE(ask, 0);
        int before = 0;
        for (int k = 0; k < ask; ++k) before += lines[static_cast<std::size_t>(k)].rfind("  ..Iteration #", 0) == 0;
        EXPECT_GE(before, 1);
        EXPECT_LE(before, 5);
        EXPECT_EQ(square(pic, 2, 62, 62, 122), square(pic, 1, 130, 130, 122));
    }
    {
        std::string text;
        const auto lines = run_cpsf(pic, "60 71\n5 21\ny\ny\ny\ny\ny\ny\nn\n", &text);
        EXPECT_EQ(count(text, "   Enter integer co-ordinates of object (dflt  130  130): "), 1);
        EXPECT_EQ(xov::pic.nii(2), 91);
        int before = 0;
        const int ask = find_out(lines, "  Enter: y (dflt):continue=dflt / e:user entered shift");
        ASSERT_GE(ask, 0);
        for (int k = 0; k < ask; ++k) before += lines[static_cast<std::size_t>(k)].rfind("  ..Iteration #", 0) == 0;
        EXPECT_LE(before, 5);
        EXPECT_GE(before, 2);
        EXPECT_EQ(square(pic, 2, 46, 46, 91), square(pic, 1, 60, 71, 91));
    }
    {
        // Enter goes on while the shift moves, at most three times in a
        // row; it never reads the lines after it as answers.
        std::string text;
        const auto lines = run_cpsf(pic, "60 71\n5 21\n\n\n\n\n\nn\n", &text);
        const int asked = count(text, "  / n:exit / s =shift whole PSF * exit -- (<cr>/e/n/s): ");
        EXPECT_GE(asked, 1);
        EXPECT_LE(asked, 3);
        EXPECT_TRUE(find_end(lines, "  ... increments at most 0.005: the shift has converged, iterations end") >= 0 ||
                    find_end(lines, "  ... Enter three times in a row: iterations end") >= 0)
            << text;
        EXPECT_LT(find_end(lines, "  replacing original PSF: NO shifting is gone..."), 0) << text;
    }
}

TEST_F(PsfMatch, CentringShiftWholeFrame) {
    Picture pic(260, 260, 4);
    pic.noise(120, 5, 21);
    pic.star(60.37, 70.79, 20000.0, 2.0);
    const auto lines = run_cpsf(pic, "60 71\n5 21\ns\ns\ns\ns\ns\ns\n");
    EXPECT_GE(find_end(lines, " Shifting the whole frame...."), 0);
    const auto shift = starting(lines, "  ...To center object: apply sinc shift:");
    ASSERT_EQ(shift.size(), 1u);
    const float tx = std::stof(shift[0].substr(40, 8)), ty = std::stof(shift[0].substr(48, 8));
    EXPECT_NEAR(tx, -0.37f, 0.05f);
    EXPECT_NEAR(ty, 0.21f, 0.05f);
    // Pixels far from the centre window moved with the frame.
    const auto cut = square(pic, 1, 60, 71, 91);
    const auto got = square(pic, 2, 46, 46, 91);
    int differ = 0;
    for (std::size_t k = 0; k < got.size(); ++k) differ += got[k] != cut[k];
    EXPECT_GT(differ, 91 * 91 / 2);
    // The centroid now sits on the centre pixel.
    const auto cen = starting(lines, "     Centroid of object in result frame:");
    ASSERT_EQ(cen.size(), 1u);
    EXPECT_NEAR(std::stof(cen[0].substr(40, 10)), 46.0f, 0.02f);
    EXPECT_NEAR(std::stof(cen[0].substr(50, 10)), 46.0f, 0.02f);
}

TEST_F(PsfMatch, CentringIntoItsOwnFrameWarns) {
    Picture pic(200, 200, 4);
    pic.fill(100);
    pic.star(100.0, 100.0, 9000.0, 2.0);
    ConsoleCapture cap("100 100\n5 15\nn\n");
    cenpsf(1, 1, pic.p());
    const auto lines = cap.lines();
    EXPECT_EQ(find_out(lines, "   +++ Warning: CPSF will overwrite input frame "), 0);
    EXPECT_EQ(xov::pic.nii(1), 91);
    EXPECT_GT(pic.at(46, 46), 8000);
}

}  // namespace
