// The preview map of a simulated field: markers by class and magnitude,
// the cut-off, the magnitude scale, the cursor menu, and the map on a
// hard-copy device.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/devices.h"
#include "common/plothooks.h"
#include "display/pgdevice.h"
#include "display/plotfixture.h"
#include "display/simmap.h"

namespace {

using xov::plotdev;
using xovtest::ConsoleCapture;
using xovtest::PlotDir;

struct Field {
    std::vector<float> xx, yy, sm;
    std::vector<int> ic;
    void add(float i, float j, float m, int c) {
        xx.push_back(i);
        yy.push_back(j);
        sm.push_back(m);
        ic.push_back(c);
    }
};

Field field() {
    Field f;
    f.add(100, 200, 16.0f, 1);  // galaxy: marker 27 (45 - 16 = 29, held)
    f.add(300, 50, 26.0f, 1);   // galaxy: marker 20 (19, held)
    f.add(10, 20, 23.0f, 3);    // star: height 1
    f.add(40, 60, 18.0f, 3);    // star: height 4
    f.add(70, 80, 22.5f, 2);    // class 2 galaxy: marker 22
    f.add(90, 95, 20.0f, 0);    // class 0: not drawn
    f.add(11, 12, 26.5f, 1);    // beyond the cut-off
    f.add(13, 14, 27.0f, 3);    // beyond the cut-off
    return f;
}

int count(const std::vector<std::string>& v, const std::string& s) { return static_cast<int>(std::count(v.begin(), v.end(), s)); }

TEST(SimMap, MarkersScaleAndTheCursorMenu) {
    EXPECT_EQ(xov::display::galaxy_marker(16.0f), 27);
    EXPECT_EQ(xov::display::galaxy_marker(26.0f), 20);
    EXPECT_EQ(xov::display::galaxy_marker(22.5f), 22);
    EXPECT_EQ(xov::display::star_height(23.0f), 1.0f);
    EXPECT_EQ(xov::display::star_height(18.0f), 4.0f);

    // Replot, a position, then leave.
    PlotDir d({"10 20 s", "30 40 c", "0 0 q"});
    const std::string keep = plotdev.splot;
    plotdev.splot = "/xwin";
    xov::install_simmap();
    const Field f = field();
    std::vector<std::string> lines;
    {
        ConsoleCapture cap("26\n");
        EXPECT_EQ(xov::plotmap(static_cast<int>(f.xx.size()), f.xx, f.yy, f.sm, f.ic, 1000.0f, 800.0f, 1, "view"), 1);
        lines = cap.lines();
    }
    plotdev.splot = keep;
    // The position asked for with "c", after the question.
    EXPECT_EQ(lines, std::vector<std::string>{"  Enter apparent mag cut-off [dflt:  0.00]:  30.0 40.0"});
    EXPECT_EQ(plotdev.ipinit, 1);  // the device stays open

    const std::vector<std::string> log = d.log();
    EXPECT_EQ(count(log, "pgenv 800.0 0.0 1000.0 0.0 1 0"), 2);
    EXPECT_EQ(count(log, "pgpt1 200.0 100.0 27"), 2);
    EXPECT_EQ(count(log, "pgpt1 50.0 300.0 20"), 2);
    EXPECT_EQ(count(log, "pgpt1 80.0 70.0 22"), 2);
    EXPECT_EQ(count(log, "pgptxt 815.0 -5.0 0.0 0.0 \"24\""), 2);
    EXPECT_EQ(count(log, "pgptxt 800.0 -5.0 0.0 0.0 \"23 mag scale\""), 2);
    EXPECT_EQ(count(log, "pglab \"Y/J\" \"X/I\" \"view\""), 2);
    for (int k = 1; k <= 8; ++k) EXPECT_EQ(count(log, "pgpt1 " + std::to_string(800 - (10 * k - 5)) + ".0 10.0 " + std::to_string(19 + k)), 2) << k;
    // A star: its height, the marker, then height 1 again.
    const auto star = std::find(log.begin(), log.end(), "pgpt1 20.0 10.0 12");
    ASSERT_NE(star, log.end());
    EXPECT_EQ(*(star - 1), "pgsch 1.0");
    EXPECT_EQ(*(star + 1), "pgsch 1.0");
    const auto bright = std::find(log.begin(), log.end(), "pgpt1 60.0 40.0 12");
    ASSERT_NE(bright, log.end());
    EXPECT_EQ(*(bright - 1), "pgsch 4.0");
    EXPECT_EQ(*(bright + 1), "pgsch 1.0");
    // Nothing of class 0 and nothing beyond the cut-off.
    for (const std::string& l : log) {
        EXPECT_EQ(l.find("pgpt1 95.0 90.0"), std::string::npos);
        EXPECT_EQ(l.find("pgpt1 12.0 11.0"), std::string::npos);
        EXPECT_EQ(l.find("pgpt1 14.0 13.0"), std::string::npos);
    }
}

TEST(SimMap, HardCopyIsAPictureOnceClosed) {
    PlotDir d;
    const std::string keep = plotdev.splot;
    plotdev.splot = "/png";
    const Field f = field();
    {
        ConsoleCapture cap("\n");
        xov::display::plotmap(static_cast<int>(f.xx.size()), f.xx, f.yy, f.sm, f.ic, 1000.0f, 800.0f, 1, "view");
    }
    plotdev.splot = keep;
    // The cut-off offered is the one answered last (26 in the test before
    // or 0): either way nothing asks for a cursor on a hard copy.  The
    // preview ends its hard copy, so that the file is whole at once.
    EXPECT_EQ(plotdev.ipinit, 0);
    const std::string png = xovtest::slurp(d.dir().file("pgplot.png"));
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(png.substr(0, 4), "\x89PNG");
}

TEST(SimMap, WithoutTheHookNothingIsDrawnOrAsked) {
    PlotDir d;
    const xov::PlotmapHook keep = xov::plotmap_hook;
    xov::plotmap_hook = nullptr;
    const Field f = field();
    ConsoleCapture cap("");
    EXPECT_EQ(xov::plotmap(static_cast<int>(f.xx.size()), f.xx, f.yy, f.sm, f.ic, 1000.0f, 800.0f, 1, "view"), 1);
    EXPECT_EQ(cap.output(), "");
    xov::plotmap_hook = keep;
    EXPECT_TRUE(d.log().empty());
}

}  // namespace
