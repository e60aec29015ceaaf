// The plot cursor menu through the cursor script, and the measurements on
// a plotted curve.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/textfield.h"
#include "common/textfmt.h"
#include "display/pgcursor.h"
#include "display/pgdevice.h"
#include "display/plotfixture.h"

namespace {

using xov::plotdev;
using xovtest::ConsoleCapture;
using xovtest::PlotDir;

// The starting limits handed to itacur; a test that expects them untouched compares with Limits{},
// and the defaulted == and the printer below let gtest compare and show them.
struct Limits {
    float xmin = -16.0f, xmax = -4.0f, ymin = -1.2f, ymax = 0.5f;
    bool operator==(const Limits&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Limits& l) {
    return os << "(" << l.xmin << ", " << l.xmax << ", " << l.ymin << ", " << l.ymax << ")";
}

// What one itacur run leaves behind: its code, the limits and cursor position it may rewrite, the
// device text, the captured console lines and the drawing log.
struct MenuRun {
    // -99 is none of the codes the tests expect, so a run that never stores a code cannot pass.
    int code = -99;
    Limits lim;
    float cx = 0, cy = 0;
    std::string dev;
    std::vector<std::string> lines;
    std::vector<std::string> log;
    int keys_left = 0;  // cursor reads the script still answers
};

// itacur on dev ("/xwin" opened as the null device) with the cursor keys
// and the standard input given.
MenuRun menu(const std::vector<std::string>& keys, const std::string& input, const std::string& dev = "/xwin") {
    // Each key entry reads "x y key", a cursor position and the key pressed there; input answers
    // the prompts on standard input.
    PlotDir d(keys);
    ConsoleCapture cap(input);
    MenuRun r;
    // The device text is an 18-character field; NewDevice checks that a replaced name keeps that
    // width.
    r.dev = xov::padto(dev, 18);
    // Only a kept screen is opened beforehand; any other name reaches itacur unopened, which is
    // how HardCopyReturnsAtOnce runs its names.
    if (xov::keptscreen(r.dev)) {
        EXPECT_EQ(xov::openpg(r.dev, plotdev.ipinit), 0);
    }
    // itacur writes back into the limits, cursor position and device text, and the tests read
    // those fields of r after the call.
    r.code = xov::itacur(r.lim.xmin, r.lim.xmax, r.lim.ymin, r.lim.ymax, r.cx, r.cy, r.dev, plotdev.ipinit);
    r.lines = cap.lines();
    r.log = d.log();
    // Draining the script after itacur returns counts the cursor reads it left unused, so a test
    // can tell whether itacur stopped at the deciding key.
    float x = 0, y = 0;
    char ch = 0;
    while (xov::pgcurse(x, y, ch)) ++r.keys_left;
    return r;
}

// The nineteen-line key summary printed by m and by ?.
const std::vector<std::string> kSummary{
    " COMMANDS a,b = expand in X direction (a=left)",
    "           u,v = expand in Y direction (u=upper)",
    "           l,r = expand box (l=lower left, r=upper right",
    "           x,x = statistics between 2 x's (in X)",
    "           f   = measure flux and eq. wid. ",
    "           g   = fit a Gaussian ",
    "           +,- = centroid for em/abs feature",
    "           e   = plot with user entered limits",
    "           c   = type co-ordinate",
    "           s   = replot with same limits",
    "           o   = replot with original limits",
    "           L   = switch between line and point plot",
    "           n   = overplot ",
    "           p   = plot with new device (for hardcopy)",
    "           m,? = type menu file",
    "           w   = out put plot vectors to file",
    "           S   = special command ",
    "           h,q = home (exit)",
    "    +++NOTE: NOT all commands are in operation in all plotting routines.",
};

// One deciding key per run; each must give its code, leave the limits as they started and use up
// the whole script.
TEST(ItaCur, KeysGiveTheirCodes) {
    struct Case {
        std::vector<std::string> keys;
        int code;
    };
    // z changes nothing and the s after it decides, giving 1; an empty script returns 0, as h and
    // q do.
    const Case cases[] = {
        {{"-10 0 h"}, 0},  {{"-10 0 q"}, 0},  {{"-10 0 f"}, 11}, {{"-10 0 g"}, 12}, {{"-10 0 +"}, 13},
        {{"-10 0 -"}, 14}, {{"-10 0 c"}, -1}, {{"-10 0 w"}, 8},  {{"-10 0 n"}, 3},  {{"-10 0 s"}, 1},
        {{"-10 0 o"}, 4},  {{"-10 0 L"}, 5},  {{"-10 0 S"}, 7},  {{"-10 0 z", "-10 0 s"}, 1},
        {{}, 0},
    };
    for (const Case& c : cases) {
        const MenuRun r = menu(c.keys, "");
        EXPECT_EQ(r.code, c.code) << (c.keys.empty() ? "(none)" : c.keys.back());
        EXPECT_EQ(r.lim, Limits{}) << (c.keys.empty() ? "(none)" : c.keys.back());
        EXPECT_EQ(r.keys_left, 0);
    }
    // "c" leaves the cursor position for the caller.
    const MenuRun r = menu({"-7.5 0.25 c"}, "");
    EXPECT_EQ(r.cx, -7.5f);
    EXPECT_EQ(r.cy, 0.25f);
}

// The first key of a pair sets its bound at once; its partner sets the other bound and returns 1
// to replot.
TEST(ItaCur, BoundsByPairsOfKeys) {
    struct Case {
        const char* what;
        std::vector<std::string> keys;
        int code;
        Limits lim;
        std::vector<std::string> lines;
    };
    // Traced: a at -12 then b at -6 gives x from -12 to -6; a second a cancels the pair but -12
    // stays, and the script ending returns 0; while a pair is open any other key, q included, only
    // prints the hint for the missing partner; l and r set x and y together.
    const Case cases[] = {
        {"a b", {"-12 -1 a", "-6 0.2 b"}, 1, {-12, -6, -1.2f, 0.5f}, {}},
        {"a a keeps xmin", {"-12 -1 a", "-11 -1 a"}, 0, {-12, -4, -1.2f, 0.5f}, {}},
        {"b then hint", {"-6 -1 b", "-7 0 z", "-13 0 a"}, 1, {-13, -6, -1.2f, 0.5f}, {"  Enter a for left side, b to cancel"}},
        {"b b", {"-6 -1 b", "-6 -1 b", "-6 -1 s"}, 1, {-16, -6, -1.2f, 0.5f}, {}},
        {"a hint", {"-12 -1 a", "-7 0 z", "-7 0 b"}, 1, {-12, -7, -1.2f, 0.5f}, {"  Enter b for right side, a to cancel"}},
        {"u v", {"-12 0.3 u", "-12 -0.9 v"}, 1, {-16, -4, -0.9f, 0.3f}, {}},
        {"u hint", {"-12 0.3 u", "0 0 q", "-12 -0.9 v"}, 1, {-16, -4, -0.9f, 0.3f}, {" Enter v for lower bound, u to cancel"}},
        {"v hint", {"-12 -0.9 v", "0 0 q", "-12 0.3 u"}, 1, {-16, -4, -0.9f, 0.3f}, {" Enter u for upper bound, v to cancel"}},
        {"l hint r", {"-12 -1 l", "0 0 z", "-6 0.3 r"}, 1, {-12, -6, -1, 0.3f}, {" Enter r for upper right bound, l to cancel"}},
        {"r hint l", {"-6 0.3 r", "0 0 z", "-12 -1 l"}, 1, {-12, -6, -1, 0.3f}, {" Enter l for lower left bound, r to cancel"}},
        {"l l", {"-12 -1 l", "-12 -1 l"}, 0, {-12, -4, -1, 0.5f}, {}},
    };
    for (const Case& c : cases) {
        const MenuRun r = menu(c.keys, "");
        EXPECT_EQ(r.code, c.code) << c.what;
        EXPECT_EQ(r.lim, c.lim) << c.what;
        EXPECT_EQ(r.lines, c.lines) << c.what;
    }
}

// z between the two x keys only prints the hint, and the second x ends the pair with code 10.
TEST(ItaCur, StatisticsKeysGiveBothPositions) {
    const MenuRun r = menu({"-12 -1 x", "-10 -1 z", "-8 0.1 x"}, "");
    EXPECT_EQ(r.code, 10);
    EXPECT_EQ(r.cx, -8.0f);
    // Both positions come back: the second x in cx, the first x in cy.
    EXPECT_EQ(r.cy, -12.0f);
    EXPECT_EQ(r.lines, std::vector<std::string>{"  Enter x for the other side"});
    // Each mark sets colour 7 and height 1.7 and draws symbol 30; height and colour return to 1.0
    // and 1 only after the second mark.
    const std::vector<std::string> want{"pgsci 7",   "pgsch 1.7", "pgpt1 -12.0 -1.0 30", "pgsci 7",
                                        "pgsch 1.7", "pgpt1 -8.0 0.1 30", "pgsch 1.0", "pgsci 1"};
    ASSERT_GE(r.log.size(), want.size());
    // Only the tail is compared, since the log begins with the opening of the window.
    EXPECT_EQ(std::vector<std::string>(r.log.end() - static_cast<long>(want.size()), r.log.end()), want);
}

TEST(ItaCur, DistanceBetweenTwoPositions) {
    // d takes (1, 1) and the next cursor read (4, 5): sqrt(9 + 16) = 5.0 plot units; h then exits
    // with 0.
    const MenuRun r = menu({"1 1 d", "4 5 k", "0 0 h"}, "");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.lines, std::vector<std::string>{"   distance in plot units:  5.0"});
}

TEST(ItaCur, EnteredLimits) {
    // Each default is fmt::G(value, 12, 3), a 12-character field; the next line pins -16.0 and
    // -4.0 to their exact padded text.
    const std::string px = " Enter left and right limits (df:" + xov::fmt::G(-16.0, 12, 3) + xov::fmt::G(-4.0, 12, 3) + "): ";
    const std::string py = " Enter LOWER and UPPER limits (df:" + xov::fmt::G(-1.2f, 12, 3) + xov::fmt::G(0.5f, 12, 3) + "): ";
    EXPECT_EQ(px, " Enter left and right limits (df:   -16.0       -4.00    ): ");
    // The two prompts have no line ends, so they arrive as one captured line; the answers become
    // the limits and the code is 1.
    MenuRun r = menu({"0 0 e"}, "-14 -5\n-1 0.4\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.lim, (Limits{-14, -5, -1, 0.4f}));
    EXPECT_EQ(r.lines, std::vector<std::string>{px + py});
    // A blank answer keeps the shown limits; an error asks again.
    r = menu({"0 0 e"}, "\nab cd\n-1 0.4\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.lim, (Limits{-16, -4, -1, 0.4f}));
    // End of input at either prompt leaves the menu.
    EXPECT_EQ(menu({"0 0 e", "0 0 s"}, "").code, 0);
    EXPECT_EQ(menu({"0 0 e", "0 0 s"}, "-14 -5\n").code, 0);
}

// p asks for a device and returns 2 once one is taken, with dev holding the new name, still 18
// characters wide.
TEST(ItaCur, NewDevice) {
    const std::string p1 = "  Replot with same parameters: enter DEVICE name ";
    const std::string p2 = "    /tek,/sun,/ps,/vps,/xwin, exit= <ctr d> : ";
    // End of input at the device prompt.
    MenuRun r = menu({"0 0 p"}, "");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.lines, (std::vector<std::string>{p1, p2}));
    // A hard copy: the window is closed, the copy opened, its thickness set.
    r = menu({"0 0 p"}, "/ps\n0\n3\n");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(xov::trimr(r.dev), "/ps");
    EXPECT_EQ(r.dev.size(), 18u);
    EXPECT_EQ(r.lines, (std::vector<std::string>{p1, p2 + "  Enter plot thickness (1-21): " + "  Enter plot thickness (1-21): "}));
    // The window opened by menu shows as the null device, and pgend closes it before the copy's
    // pgbeg.
    const std::vector<std::string> opened{"pgbeg \"/null\"", "pgask 0", "pgend", "pgbeg \"/ps\"", "pgask 0", "pgslw 3"};
    EXPECT_EQ(r.log, opened);
    // A device that fails asks again; the same device is not reopened and
    // a screen asks no thickness.
    const std::string bad = p2 + " **Illegal device name, cannot open plot file **";
    r = menu({"0 0 p"}, "/sun\n/gif\n/xwin\n");
    EXPECT_EQ(r.code, 2);
    // Each refused name, /sun then /gif, appends the refusal to p2's line and starts again from
    // p1; /xwin is then taken.
    EXPECT_EQ(r.lines, (std::vector<std::string>{p1, bad, p1, bad, p1, p2}));
    // One pgend closes the first window, /xwin is begun again as the null device, and no pgslw
    // follows.
    EXPECT_EQ(r.log, (std::vector<std::string>{"pgbeg \"/null\"", "pgask 0", "pgend", "pgbeg \"/null\"", "pgask 0"}));
    r = menu({"0 0 p"}, "/xwin\n");
    EXPECT_EQ(r.code, 2);
    // Naming the device already open logs nothing past the first pgbeg and pgask.
    EXPECT_EQ(r.log.size(), 2u);
    // End of input at the thickness.
    EXPECT_EQ(menu({"0 0 p"}, "/vps\n").code, 0);
}

// m and ? each print the whole summary, so it appears twice before h returns 0.
TEST(ItaCur, KeySummary) {
    const MenuRun r = menu({"0 0 m", "0 0 ?", "0 0 h"}, "");
    std::vector<std::string> twice = kSummary;
    twice.insert(twice.end(), kSummary.begin(), kSummary.end());
    EXPECT_EQ(r.lines, twice);
    EXPECT_EQ(r.code, 0);
}

TEST(ItaCur, HardCopyReturnsAtOnce) {
    // On these names itacur returns 0 without a cursor read, so the one s entry is left over; /tek
    // reads it and returns 1.
    for (const char* dev : {"/ps", "/vps", "run.pc2/ps", "", "/null"}) {
        const MenuRun r = menu({"0 0 s"}, "", dev);
        EXPECT_EQ(r.code, 0) << dev;
        EXPECT_EQ(r.keys_left, 1) << dev;
    }
    EXPECT_EQ(menu({"0 0 s"}, "", "/tek").code, 1);
}

// ---- Measuring --------------------------------------------------------

struct Curve {
    std::vector<float> x, y;
};

// -99 plays the same role here as in MenuRun.
struct MeasureRun {
    int code = -99;
    std::vector<std::string> lines;
    std::vector<std::string> log;
};

MeasureRun measure(const Curve& c, const std::vector<std::string>& keys, const std::string& input = "") {
    PlotDir d(keys);
    ConsoleCapture cap(input);
    std::string dev = "/xwin";
    // Unlike menu, a window is always opened first, and itacurb receives the curve arrays to
    // measure.
    EXPECT_EQ(xov::openpg(dev, plotdev.ipinit), 0);
    Limits l;
    float cx = 0, cy = 0;
    MeasureRun r;
    r.code = xov::itacurb(l.xmin, l.xmax, l.ymin, l.ymax, cx, cy, c.x, c.y, dev, plotdev.ipinit);
    r.lines = cap.lines();
    r.log = d.log();
    return r;
}

TEST(ItaCurB, StatisticsOfAtMost500Points) {
    Curve c;
    // 0 and 2 in turn over the first 500 points, 100 beyond.
    for (int k = 1; k <= 600; ++k) {
        c.x.push_back(static_cast<float>(k));
        // Odd k gives 0 and even k gives 2, so the first 500 points hold 250 of each.
        c.y.push_back(k > 500 ? 100.0f : static_cast<float>(2 * (k % 2 == 0)));
    }
    // x from 1 to 600 spans every point, but only the first 500 are taken, with a warning; the
    // 100s never enter, and sig 1.001 is sqrt(500 / 499), the sample deviation of 250 zeros and
    // 250 twos about 1.
    MeasureRun r = measure(c, {"1 0 x", "600 0 x"});
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.lines, (std::vector<std::string>{"  +++ warning, max 500 pts reached",
                                                 " ave:    1.000  sig:  1.001 max:    2.00 min:    0.00  # of pix:500"}));
    // Right to left, within the points.
    r = measure(c, {"20.5 0 x", "10 0 x"});
    EXPECT_EQ(r.lines, std::vector<std::string>{" ave:    1.091  sig:  1.044 max:    2.00 min:    0.00  # of pix: 11"});
    // Between two points: nothing to measure.
    r = measure(c, {"3.2 0 x", "3.4 0 x"});
    EXPECT_EQ(r.lines, std::vector<std::string>{"  +++ limits less than 1 pixel +++"});
    // Codes up to 7 pass through.
    EXPECT_EQ(measure(c, {"0 0 o"}).code, 4);
    EXPECT_EQ(measure(c, {"0 0 q"}).code, 0);
}

// Points 1..20: a noisy sky of 10 at 1..5 and 16..20, 10 between, and one
// point of 30 at 10.
Curve one_point_feature() {
    Curve c;
    // The left sky averages 9.8 and the right 10.2, each with sample sigma 1.095.
    const float left[] = {9, 11, 9, 11, 9}, right[] = {11, 9, 11, 9, 11};
    for (int k = 1; k <= 20; ++k) {
        c.x.push_back(static_cast<float>(k));
        float y = 10.0f;
        if (k <= 5) y = left[k - 1];
        if (k >= 16) y = right[k - 16];
        if (k == 10) y = 30.0f;
        c.y.push_back(y);
    }
    return c;
}

TEST(ItaCurB, FluxOfOnePointFeature) {
    // f asks for three windows in turn, each as a key 1 then a key 2: left sky, feature, right
    // sky.
    const MeasureRun r = measure(one_point_feature(), {"0 0 f", "1 0 1", "5 0 2", "9.9 0 1", "10.1 0 2", "16 0 1", "20 0 2"});
    EXPECT_EQ(r.code, -1);
    // 9.9-10.1 holds point 10 alone, so its sigma is the 9999.99 shown for one point; net counts
    // are 30 less the sky of 10, the equivalent width here is 20 / 10 and S/N here is 20 / 1.095.
    const std::vector<std::string> want{
        "  Enter 2 cursors with keys 1,2 for left sky...",
        "  ... pt 1 entered:  1.0 0.0",
        "  ... pt 2 entered:  5.0 0.0",
        "  Enter 2 cursors with keys 1,2 for feature...",
        "  ... pt 1 entered:  9.9 0.0",
        "  ... pt 2 entered:  10.1 0.0",
        "  Enter 2 cursors with keys 1,2 for right sky...",
        "  ... pt 1 entered:  16.0 0.0",
        "  ... pt 2 entered:  20.0 0.0",
        " ave:    9.800  sig:  1.095 max:   11.00 min:    9.00  # of pix:  5",
        " ave:   10.200  sig:  1.095 max:   11.00 min:    9.00  # of pix:  5",
        " ave:   30.000  sig:9999.99 max:   30.00 min:   30.00  # of pix:  1",
        "  Net cts:    20.00  eq wid.:   2.00  S/N:  18.26",
    };
    EXPECT_EQ(r.lines, want);
}

TEST(ItaCurB, FluxWithAnEmptyWindowGivesNoNumbers) {
    // 9.2-9.4 holds no point, so the feature ends in the refusal and no net counts are printed.
    const MeasureRun r = measure(one_point_feature(), {"0 0 f", "1 0 1", "5 0 2", "9.2 0 1", "9.4 0 2", "16 0 1", "20 0 2"});
    EXPECT_EQ(r.lines.back(), "  +++ limits less than 1 pixel +++");
    for (const std::string& l : r.lines) EXPECT_EQ(l.find("Net cts"), std::string::npos) << l;
}

TEST(ItaCurB, AbortedWindowsMeasureNothing) {
    // "Q" in the feature pair; then the menu goes on.
    MeasureRun r = measure(one_point_feature(), {"0 0 f", "1 0 1", "5 0 2", "9.9 0 Q"});
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.lines.back(), "  Enter 2 cursors with keys 1,2 for feature...");
    // The abort still resets the colour, and no statistics follow the feature prompt.
    EXPECT_EQ(r.log.back(), "pgsci 1");
    // The script running out in the left sky.
    r = measure(one_point_feature(), {"0 0 +", "1 0 1"});
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.lines.back(), "  ... pt 1 entered:  1.0 0.0");
}

// 50 points 2 apart from x = 100, a flat sky of 5 and a Gaussian line of
// height amp and sigma 2 points centred between points 25 and 26 (x = 149).
Curve line_curve(float amp) {
    Curve c;
    for (int k = 1; k <= 50; ++k) {
        // t counts in steps of two points, so sigma is 2 points, 4 in x; k = 25.5 maps to x = 100
        // + 2 * 24.5 = 149.
        const float t = (static_cast<float>(k) - 25.5f) / 2.0f;
        c.x.push_back(100.0f + 2.0f * static_cast<float>(k - 1));
        c.y.push_back(5.0f + amp * std::exp(-0.5f * t * t));
    }
    return c;
}

// Left sky 100-120, feature 130-168 and right sky 180-198, each as a key 1 then key 2 pair.
const std::vector<std::string> kLineKeys{"100 0 1", "120 0 2", "130 0 1", "168 0 2", "180 0 1", "198 0 2"};

TEST(ItaCurB, CentroidOfASymmetricLine) {
    struct Case {
        const char* key;
        float amp;
        float factor;  // the mark's height over the point value
    };
    // + measures an emission line of height 100 and - an absorption of depth 4; the mark stands at
    // 0.9 or 1.1 times the value of point 25, at x = 148.
    for (const Case& c : {Case{"+", 100.0f, 0.9f}, Case{"-", -4.0f, 1.1f}}) {
        std::vector<std::string> keys{std::string("0 0 ") + c.key};
        keys.insert(keys.end(), kLineKeys.begin(), kLineKeys.end());
        const Curve curve = line_curve(c.amp);
        const MeasureRun r = measure(curve, keys);
        EXPECT_EQ(r.code, -1);
        int iters = 0;
        for (const std::string& l : r.lines)
            if (l.rfind(" iter# ", 0) == 0) ++iters;
        EXPECT_GE(iters, 1) << c.key;
        EXPECT_LE(iters, 4) << c.key;
        // The line is symmetric about 149, so one to four iter# lines must settle there.
        EXPECT_EQ(r.lines.back(), "   ... converged centroid:   149.000") << c.key;
        // Marked at the centroid, 10 % off the value of point 25.
        ASSERT_GE(r.log.size(), 5u);
        const std::vector<std::string> tail(r.log.end() - 5, r.log.end());
        EXPECT_EQ(tail[0], "pgsci 6");
        EXPECT_EQ(tail[1], "pgsch 3.7");
        std::istringstream mark(tail[2]);
        std::string name;
        float mx = 0, my = 0;
        int sym = 0;
        mark >> name >> mx >> my >> sym;
        EXPECT_EQ(name, "pgpt1");
        EXPECT_NEAR(mx, 149.0f, 0.001f) << c.key;
        // Compared after both heights pass through fmt::ffreal, not as raw floats.
        EXPECT_EQ(xov::fmt::ffreal(my), xov::fmt::ffreal(c.factor * curve.y[24])) << c.key;
        EXPECT_EQ(sym, 30);
        EXPECT_EQ(tail[3], "pgsch 1.0");
        EXPECT_EQ(tail[4], "pgsci 1");
    }
}

// Each feature window here yields no centroid: its message is the last line and no centroid mark,
// which would begin with pgsci 6, is drawn.
TEST(ItaCurB, CentroidRefusals) {
    const Curve curve = line_curve(100.0f);
    struct Case {
        const char* what;
        std::vector<std::string> feature;
        std::string last;
    };
    const Case cases[] = {
        {"same sides", {"150 0 1", "150 0 2"}, "  ++ left and right side the same, no centroid"},
        {"right of the points", {"300 0 1", "320 0 2"}, "  +++ limits less than 1 pixel +++"},
        {"left of the points", {"50 0 1", "60 0 2"}, "  +++ limits less than 1 pixel +++"},
        {"under one spacing", {"149.2 0 1", "149.6 0 2"}, "  +++ limits less than 1 pixel +++"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> keys{"0 0 +", kLineKeys[0], kLineKeys[1]};
        keys.insert(keys.end(), c.feature.begin(), c.feature.end());
        keys.insert(keys.end(), {kLineKeys[4], kLineKeys[5]});
        const MeasureRun r = measure(curve, keys);
        EXPECT_EQ(r.lines.back(), c.last) << c.what;
        for (const std::string& l : r.log) EXPECT_NE(l, "pgsci 6") << c.what;
    }
}

TEST(Cent1d, DecreasingXAndRightToLeft) {
    // The same line with the points in the other order, and the pair given
    // right to left: the same centre.
    Curve c = line_curve(100.0f);
    // Reversing both arrays maps point k to 51 - k, so the centre between points 25 and 26 stays
    // between 26 and 25.
    std::reverse(c.x.begin(), c.x.end());
    std::reverse(c.y.begin(), c.y.end());
    ConsoleCapture cap("");
    float cent = 0;
    int icent = 0;
    ASSERT_TRUE(xov::cent1d(168.0f, 130.0f, 5.0f, c.x, c.y, 15, 1, cent, icent));
    EXPECT_NEAR(cent, 149.0f, 1e-3f);
    // The centre lies midway between two points, so either index is accepted.
    EXPECT_TRUE(icent == 25 || icent == 26) << icent;
}

// w asks for a file name; an existing file is first moved to that name plus .B.
TEST(ItaCurB, PointsWrittenToAFile) {
    const std::vector<float> x{1.5f, 2.25f, -3.0f}, y{10.0f, 0.00001f, 123456.789f};
    PlotDir d({"0 0 w"});
    d.dir().write("xy.dat", "old\n");
    ConsoleCapture cap("xy.dat\n");
    std::string dev = "/xwin";
    ASSERT_EQ(xov::openpg(dev, plotdev.ipinit), 0);
    Limits l;
    float cx = 0, cy = 0;
    EXPECT_EQ(xov::itacurb(l.xmin, l.xmax, l.ymin, l.ymax, cx, cy, x, y, dev, plotdev.ipinit), -1);
    EXPECT_EQ(d.dir().read("xy.dat.B"), "old\n");
    // Each row is the 1-based index in 6 characters, then x and y with five decimals in 17;
    // 123456.789f shows its float rounding as 123456.78906.
    EXPECT_EQ(d.dir().read("xy.dat"), "     1          1.50000         10.00000\n"
                                      "     2          2.25000          0.00001\n"
                                      "     3         -3.00000     123456.78906\n");
    // The prompt has no line end, so the notice joins it on the first captured line.
    EXPECT_EQ(cap.lines().front(), " Enter file names for saving X,Y values:  +++ file already exists, original moved to xy.dat.B");
    // End of input at the name writes nothing.
    PlotDir e({"0 0 w"});
    ConsoleCapture cap2("");
    ASSERT_EQ(xov::openpg(dev, plotdev.ipinit), 0);
    EXPECT_EQ(xov::itacurb(l.xmin, l.xmax, l.ymin, l.ymax, cx, cy, x, y, dev, plotdev.ipinit), -1);
    EXPECT_TRUE(std::filesystem::is_empty(e.dir().path()) || !e.dir().exists("xy.dat"));
}

}  // namespace
