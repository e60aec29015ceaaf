// X/Y plots of text-file columns ("pltf") through the real program: the
// data lines chosen by first line and increment or by a toggle column, the
// eight combinations as points or a line checked through the points the
// menu key "w" writes, the 5000-point limit, a missing file and the blank
// answer that ends the command.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/plotrun.h"
#include "support/testsupport.h"

namespace {

using xovtest::in_order;
using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::XovRun;

using Dump = xovtest::PlotDump;
using xovtest::plot_env;
using xovtest::plot_log_of;
using xovtest::read_plot_dump;


// Values of file line L (from 1; lines 1 and 2 are headers): X is 0 on
// every seventh line, Y never; the toggle is 1 on every third line.
float xval(int l) { return l % 7 == 0 ? 0.0f : 0.5f * static_cast<float>(l - 10); }
float yval(int l) { return 3.0f * static_cast<float>(l) - 19.5f; }
int toggle(int l) { return l % 3 == 0 ? 1 : 0; }

// Two headers and data lines 3..last in fixed columns: the line number,
// X and the toggle (x.dat), or the line number and Y (y.dat).
std::string xfile(int last) {
    std::string t = "# line      X tog\n# ----\n";
    char buf[64];
    for (int l = 3; l <= last; ++l) {
        std::snprintf(buf, sizeof buf, "%5d%9.2f%4d\n", l, static_cast<double>(xval(l)), toggle(l));
        t += buf;
    }
    return t;
}
std::string yfile(int last) {
    std::string t = "Y values\n\n";
    char buf[64];
    for (int l = 3; l <= last; ++l) {
        std::snprintf(buf, sizeof buf, "%4d%10.1f\n", l, static_cast<double>(yval(l)));
        t += buf;
    }
    return t;
}

// The number printed after "  Number of data points: ", or -1.
int points_line(const XovRun& r) {
    for (const std::string& l : r.lines) {
        const std::size_t at = l.find("Number of data points:");
        if (at != std::string::npos) return std::stoi(l.substr(at + 22));
    }
    return -1;
}

TEST(PltfCmds, EveryOtherLineInEachCombination) {
    TempDir dir;
    dir.write("x.dat", xfile(42));
    dir.write("y.dat", yfile(42));
    // Each plot: its points written with "w", then "q".
    std::string keys;
    for (int k = 0; k < 9; ++k) keys += "1 1 w\n1 1 q\n";
    dir.write("keys.txt", keys);
    std::string script = "pltf\nx.dat\n3 2\n2\ny.dat\n3 2\n2\n";
    const std::vector<int> opts{1, 2, 3, 4, 5, 6, 7, 8, -3};
    for (int o : opts) script += std::to_string(o) + "\no" + std::to_string(o) + "\n";
    script += "\nstop\n";
    const XovRun r = run_xov(dir, script, plot_env(dir));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("):   reading X .... \n"), std::string::npos) << r.output;
    EXPECT_TRUE(in_order(r.lines, {"  reading Y ... "})) << r.output;
    EXPECT_EQ(points_line(r), 20) << r.output;  // lines 3, 5, ..., 41

    std::vector<float> x, y;
    for (int l = 3; l <= 41; l += 2) {
        x.push_back(xval(l));
        y.push_back(yval(l));
    }
    for (int o : opts) {
        SCOPED_TRACE(o);
        const Dump d = read_plot_dump(dir, "o" + std::to_string(o));
        ASSERT_EQ(d.x.size(), x.size());
        for (std::size_t k = 0; k < x.size(); ++k) {
            const float a = x[k], b = y[k];
            float wx = a, wy = b;
            switch (o < 0 ? -o : o) {
                case 2: wx = b; wy = a; break;
                case 3: wy = a - b; break;
                case 4: wx = b; wy = a - b; break;
                case 5: wy = b - a; break;
                case 6: wx = b; wy = b - a; break;
                case 7: wy = a == 0.0f ? 0.0f : b / a; break;
                case 8: wy = b == 0.0f ? 0.0f : a / b; break;
                default: break;
            }
            EXPECT_NEAR(d.x[k], wx, 1e-4) << k;
            EXPECT_NEAR(d.y[k], wy, 1e-4) << k;
        }
    }
    // Option 7 meets X = 0 on lines 7, 21 and 35 (points 3, 10, 17).
    const Dump d7 = read_plot_dump(dir, "o7");
    ASSERT_EQ(d7.y.size(), 20u);
    EXPECT_EQ(d7.y[2], 0.0f);
    EXPECT_EQ(d7.y[9], 0.0f);
    EXPECT_EQ(d7.y[16], 0.0f);
    // Eight point plots (marker 3), then the line of option -3.
    EXPECT_EQ(plot_log_of(dir, "pgpt ").size(), 8u);
    for (const std::string& l : plot_log_of(dir, "pgpt ")) EXPECT_EQ(l.substr(l.size() - 2), " 3") << l;
    const std::vector<std::string> line = plot_log_of(dir, "pgline ");
    ASSERT_EQ(line.size(), 1u);
    EXPECT_EQ(line[0].rfind("pgline 20 ", 0), 0u) << line[0];
    const std::vector<std::string> lab = plot_log_of(dir, "pglab");
    ASSERT_EQ(lab.size(), 9u);
    const std::string title = "\"y.dat              vs x.dat             \"";
    EXPECT_EQ(lab[0], "pglab \"file 1\" \"file 2\" " + title);
    EXPECT_EQ(lab[2], "pglab \"file 1\" \"f1 - f2\" " + title);
    EXPECT_EQ(lab[6], "pglab \"file 1\" \"f2/f1\" " + title);
    EXPECT_EQ(lab[8], "pglab \"file 1\" \"f1 - f2\" " + title);
    EXPECT_TRUE(in_order(r.lines, {"  Replot with different option, <cr> to quit."}));
}

TEST(PltfCmds, ToggleColumnSelectsTheLines) {
    TempDir dir;
    dir.write("x.dat", xfile(30));
    dir.write("keys.txt", "1 1 w\n1 1 q\n");
    // X in column 2, Y the line number in column 1, both from line 3 on;
    // only lines whose third column holds 1.
    const XovRun r = run_xov(dir, "pltf\nx.dat\n3 1\n2\n\n3 1\n1\n3\n1\n1\nt1\n\nstop\n", plot_env(dir));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("  Enter column for toggling (on), 0 for no toggle dflt:  0): "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("  Enter toggle value (integer) (dflt:   0) "), std::string::npos) << r.output;
    const Dump d = read_plot_dump(dir, "t1");
    std::vector<float> wx, wy;
    for (int l = 3; l <= 30; ++l)
        if (toggle(l) == 1) {
            wx.push_back(xval(l));
            wy.push_back(static_cast<float>(l));
        }
    EXPECT_EQ(points_line(r), static_cast<int>(wx.size()));
    EXPECT_EQ(d.x, wx);
    EXPECT_EQ(d.y, wy);
}

TEST(PltfCmds, MissingFileLongFileAndBlankOption) {
    TempDir dir;
    dir.write("big.dat", yfile(6002));  // 6000 data lines
    dir.write("keys.txt", "");
    const XovRun r = run_xov(dir, "pltf\nnone.dat\nbig.dat\n3 1\n2\n\n3 1\n1\n0\n\nstop\n", plot_env(dir));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("  Enter (full) filename for X (deft:                     ):  **** ERR in opening file ****\n"
                            "  Enter (full) filename for X (deft: none.dat            ): "),
              std::string::npos)
        << r.output;
    EXPECT_EQ(points_line(r), 5000) << r.output;
    // The blank answer at the options ends the command without a plot: the
    // next command word is read at the command prompt.
    EXPECT_FALSE(dir.exists("plot.log") && !plot_log_of(dir, "pgenv").empty());
    EXPECT_NE(r.output.find("Enter choice (#): \nxov  2>> "), std::string::npos) << r.output;
}

}  // namespace
