// Contour levels of the kinds "e" and "s", the scale bar's length, and
// the label file: its limits and errors, and the labels drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/clevel.h"
#include "common/textfmt.h"
#include "display/contour.h"
#include "display/plabels.h"
#include "display/plotfixture.h"
#include "numeric/cosmology.h"
#include "support/picture.h"

namespace {

using xovtest::ConsoleCapture;
using xovtest::PlotDir;

// Each case uses peak 1000, background 100, sigma 10 and 3.0. "s" with 0.5 starts at half of 1000
// - 100 = 450 and halves (450, 225, 112.5, 56.25) while the step stays at least 3 * 10 = 30; the
// next, 28.125, would not, so there are 4 levels, stored lowest first. With -1 the 900 above
// background is cut into 10 steps of 90. "e" gives 100 + 2 i^2 * 3 * 10: 160, 340, 640.
TEST(ContourLevels, KindsAndCounts) {
    struct Case {
        char kind;
        int count;
        float frac;
        std::vector<float> want;
        std::string printed;
    };
    const Case cases[] = {
        // From 450 down by halves while the increment is at least 3 sigma.
        {'s', 20, 0.5f, {156.25f, 212.5f, 325.0f, 550.0f}, "     ////   4 levels will be plotted ////\n"},
        // Ten equal steps up to the peak.
        {'s', 10, -1.0f, {190, 280, 370, 460, 550, 640, 730, 820, 910, 1000}, ""},
        // 2 i^2 cplx sigma + background.
        {'e', 3, 0.0f, {160.0f, 340.0f, 640.0f}, ""},
    };
    for (const Case& c : cases) {
        // Every slot starts at 7 before each case, so a level that was not written would show.
        xov::clevel.ctl.fill(7.0f);
        ConsoleCapture cap("");
        // The count comes back as the return value; only the first n slots are compared.
        const int n = xov::contour_levels(c.kind, c.count, c.frac, 1000.0f, 100.0f, 10.0f, 3.0f, 0.5f);
        ASSERT_EQ(n, static_cast<int>(c.want.size())) << c.kind;
        for (int k = 1; k <= n; ++k) EXPECT_FLOAT_EQ(xov::clevel.ctl(k), c.want[static_cast<std::size_t>(k - 1)]) << c.kind << k;
        EXPECT_EQ(cap.output(), c.printed);
    }
    // The geometric series clears the places it does not use.
    for (int k = 5; k <= xov::kMaxLevels; ++k) xov::clevel.ctl(k) = 1.0f;
    // Slots 5 and up were set to 1; the 4-level series must write them back to 0.
    ConsoleCapture cap("");
    xov::contour_levels('s', 20, 0.5f, 1000.0f, 100.0f, 10.0f, 3.0f, 0.5f);
    for (int k = 5; k <= xov::kMaxLevels; ++k) EXPECT_EQ(xov::clevel.ctl(k), 0.0f);
}

TEST(DrawScale, KiloparsecBar) {
    const float len = xov::kpc_bar_length(10.0f, 50.0f, 0.5f, 0.1f);
    // The bar length in arc seconds is the kpc length times 50 times 206265 (arc seconds per
    // radian) times (1 + z) = 1.1, over costerm times 2.997925e8.
    EXPECT_FLOAT_EQ(len, 10.0f * 50.0f * 206265.0f * 1.1f / (xov::costerm(0.5f, 0.1f) * 2.997925e8f));
    EXPECT_NEAR(len, 4.07f, 0.01f);  // about 2.46 kpc per arc second at z = 0.1
    PlotDir d;
    // drawscale draws into an open device, so "/null" is opened first.
    ASSERT_EQ(xov::openpg("/null", xov::plotdev.ipinit), 0);
    // The last answer, 5 6, is where the bar starts: the single line begins at x 5.0.
    ConsoleCapture cap("30\n50 0.5\n0.1 10\n5 6\n");
    // With this transform a pixel position maps to itself in plot coordinates.
    const xov::PlotTr tr{0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
    // Mode 3 draws the kpc bar, and mode 2 in the next test draws the direction arms; both return
    // 0 here.
    EXPECT_EQ(xov::drawscale(0, 100, 100, tr, 3), 0);
    EXPECT_NE(cap.output().find("  angular size for 10.00 kpc at z=0.10000: " + xov::fmt::F(len, 6, 2) + "\"\n"),
              std::string::npos)
        << cap.output();
    // One bar from the origin along the angle.
    const std::vector<std::string> lines = d.log_of("pgline");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("pgline 2 5.0 ", 0), 0u) << lines[0];
}

TEST(DrawScale, DirectionBarArms) {
    PlotDir d;
    ASSERT_EQ(xov::openpg("/null", xov::plotdev.ipinit), 0);
    // The answers 0, 10 and 50 60 give arms of length 10 from (50, 60).
    ConsoleCapture cap("0\n10\n50 60\n");
    const xov::PlotTr tr{0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
    EXPECT_EQ(xov::drawscale(0, 100, 100, tr, 2), 0);
    const std::vector<std::string> t = d.log_of("pgptxt");
    ASSERT_EQ(t.size(), 2u);
    // The N arm ends 10 up, at 60 + 10 = 70, and the E arm 10 to the left, at 50 - 10 = 40; each
    // letter is drawn at its arm's end.
    EXPECT_EQ(t[0], "pgptxt 50.0 70.0 0.0 1.2 \"N\"");
    EXPECT_EQ(t[1], "pgptxt 40.0 60.0 0.0 1.2 \"E\"");
}

// A label file of n labels, with "end" after them or not.
std::string label_file(int n, bool end) {
    // The first line gives thickness 2 and character size 1.5. Each label then takes two lines,
    // "x, y angle justification" and its text, and "0 0 0 0" followed by "end" closes the list.
    std::string s = " 2   1.50\n";
    for (int k = 1; k <= n; ++k) s += "  " + std::to_string(k) + ".0, 20.0 0.0 0.5\nlabel " + std::to_string(k) + "\n";
    if (end) s += "0 0 0 0\nend\n";
    return s;
}

TEST(LabelFile, LimitsAndErrors) {
    struct Case {
        std::string text;
        xov::LabelRead result;
        int count;
    };
    // 120 labels are cut to 100, and a file without the closing lines is still read whole. A bad
    // number in the second label returns error with the first label kept; a bad head line or an
    // empty file returns error with none.
    const Case cases[] = {
        {label_file(120, true), xov::LabelRead::ok, 100},
        {label_file(3, true), xov::LabelRead::ok, 3},
        {label_file(3, false), xov::LabelRead::ok, 3},
        {" 2 1.5\n1 2 0 0\nfirst\n1 x 0 0\nsecond\n", xov::LabelRead::error, 1},
        {"two 1.5\n", xov::LabelRead::error, 0},
        {"", xov::LabelRead::error, 0},
    };
    PlotDir d;
    for (const Case& c : cases) {
        d.dir().write("labels.txt", c.text);
        int thick = 0;
        float size = 0.0f;
        std::vector<xov::PlotLabel> labels;
        // The same file is rewritten for each case, and fresh outputs are passed each time.
        EXPECT_EQ(xov::read_labelfile(d.dir().file("labels.txt"), thick, size, labels), c.result) << c.text.substr(0, 40);
        EXPECT_EQ(static_cast<int>(labels.size()), c.count) << c.text.substr(0, 40);
        if (c.result == xov::LabelRead::ok) {
            EXPECT_EQ(thick, 2);
            EXPECT_FLOAT_EQ(size, 1.5f);
            EXPECT_EQ(labels.back().text, "label " + std::to_string(c.count));
        }
    }
    int thick = 0;
    float size = 0.0f;
    std::vector<xov::PlotLabel> labels;
    // A file that is not there gives missing, not error.
    EXPECT_EQ(xov::read_labelfile(d.dir().file("none.txt"), thick, size, labels), xov::LabelRead::missing);
}

TEST(Plabels, FileAfterAMissingAndABadOne) {
    PlotDir d;
    d.dir().write("bad.lab", " 2 1.5\n1 2 0 0\nfirst\n1 x 0 0\nsecond\n");
    d.dir().write("many.lab", label_file(120, false));
    ASSERT_EQ(xov::openpg("/null", xov::plotdev.ipinit), 0);
    // A missing file and a bad one both lead back to the prompt, so the third name is read;
    // many.lab has no end lines and 120 labels, of which 100 are drawn.
    ConsoleCapture cap("none.lab\nbad.lab\nmany.lab\n");
    const xov::PlotTr tr{0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
    EXPECT_EQ(xov::plabels(0.0f, 100.0f, 0.0f, 100.0f, 1, 0, tr, 100, 100, 0, 1), 0);
    const std::string out = cap.output();
    EXPECT_NE(out.find("  ***ERROR in input file ***  1\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" 100 strings will be labelled..\n"), std::string::npos) << out;
    const std::string prompt = "  Labelling: enter filename or t for terminal input: ";
    int prompts = 0;
    for (std::size_t at = out.find(prompt); at != std::string::npos; at = out.find(prompt, at + 1)) ++prompts;
    EXPECT_EQ(prompts, 3);
    const std::vector<std::string> t = d.log_of("pgptxt");
    ASSERT_EQ(t.size(), 100u);
    EXPECT_EQ(t.front(), "pgptxt 1.0 20.0 0.0 0.5 \"label 1\"");
    EXPECT_EQ(t.back(), "pgptxt 100.0 20.0 0.0 0.5 \"label 100\"");
    // The file's thickness 2 is set once for all labels.
    EXPECT_EQ(d.log_of("pgslw 2").size(), 1u);
}

TEST(Plabels, TypedLabelsThroughTheTransform) {
    PlotDir d;
    ASSERT_EQ(xov::openpg("/null", xov::plotdev.ipinit), 0);
    // "t" reads labels from the console: an empty answer keeps the default thickness and size,
    // then come the position 90 40, angle 0 and justification 0.5, and the text; empty answers and
    // "end" finish the input.
    ConsoleCapture cap("t\n\n90 40\n0 0.5\nM31\n\n\nend\n");
    // x = (jend - horizontal) tr(3) + tr(1), y = (iend - vertical) tr(5) + tr(4).
    const xov::PlotTr tr{0.0f, 0.0f, 2.0f, 0.0f, 0.5f, 0.0f};
    // Here iend is 200 and jend 300: x = (300 - 90) * 2 + 0 = 420 and y = (200 - 40) * 0.5 + 0 =
    // 80.
    EXPECT_EQ(xov::plabels(0.0f, 600.0f, 0.0f, 100.0f, 1, 0, tr, 200, 300, 1, 1), 0);
    EXPECT_NE(cap.output().find("  Enter label plot thickness and char. siz:(dflt:  1.  1.00): "), std::string::npos)
        << cap.output();
    const std::vector<std::string> t = d.log_of("pgptxt");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0], "pgptxt 420.0 80.0 0.0 0.5 \"M31\"");
}

TEST(Contourpg, FramesAboveSixHaveNoList) {
    PlotDir d({"10 10 n", "10 10 a", "10 10 c", "40 40 t"});
    // Frame 7 of an 8-frame picture: every pixel 100, with 500 at (10, 10); frames above 6 have no
    // object file.
    xovtest::Picture pict(20, 20, 8);
    pict.fill(100, 7);
    pict.at(10, 10, 7) = 500;
    ConsoleCapture cap("11 11\n\n2\ns\n-1\n\n");
    const std::string splot = xov::plotdev.splot;
    // The screen device is set for the cursor keys and restored afterwards.
    xov::plotdev.splot = "/xwin";
    EXPECT_TRUE(xov::contourpg(7, "", 10, 10, 0, pict.p()));
    xov::plotdev.splot = splot;
    const std::string out = cap.output();
    EXPECT_NE(out.find(" *** OBJECT FILE NUMBER MUST BE <=6 ****\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" FRAME #>=6, NO POSITION FILE\n"), std::string::npos) << out;
    // "c" reads the pixel; "t" off the frame shows the position only.
    EXPECT_NE(out.find("    10.00   10.00      10   10   500\n"), std::string::npos) << out;
    EXPECT_NE(out.find("    40.00   40.00      40   40\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("<--J"), std::string::npos);
}

}  // namespace
