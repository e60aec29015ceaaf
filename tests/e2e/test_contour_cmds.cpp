// Pixel tables ("tty") and contour plots ("cplt", "cpl") through the
// program: the table and its reused block, the plot on the default device
// with its cursor keys read from a script, hard copies named from a title,
// and the device taken from the second argument.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/textfield.h"
#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::find_line;
using xovtest::in_order;
using xovtest::run_xov;
using xovtest::split_lines;
using xovtest::TempDir;
using xovtest::XovRun;

// 300 x 400 pixels: a sky of 100 and a star of peak 900 at I 200, J 300.
void write_star(const TempDir& dir) {
    const auto pixel = [](int i, int j) {
        const double r2 = (i - 200.0) * (i - 200.0) + (j - 300.0) * (j - 300.0);
        return static_cast<int>(std::lround(100.0 + 900.0 * std::exp(-r2 / 18.0)));
    };
    ASSERT_EQ(xovtest::write_fits(dir.file("star.fits"), {{300, 400, LONG_IMG, {}, pixel}}), 0);
}

// 120 x 210 pixels, pixel (I, J) holding 10 I + J.
void write_numbered(const TempDir& dir) {
    ASSERT_EQ(xovtest::write_fits(dir.file("num.fits"), {{120, 210, LONG_IMG, {}, [](int i, int j) { return 10 * i + j; }}}), 0);
}

std::vector<std::string> log_of(const TempDir& dir, const std::string& prefix) {
    std::vector<std::string> v;
    for (const std::string& l : split_lines(dir.read("plot.log")))
        if (l.rfind(prefix, 0) == 0) v.push_back(l);
    return v;
}

// The answers of a centred plot of 51 x 51 pixels with four levels in
// equal steps up to the peak, confirmed.
const std::string kLevels = "51 51\n\n4\ns\n-1\n\n";

TEST(TtyCmd, TableAndReusedBlock) {
    TempDir dir;
    write_numbered(dir);
    const XovRun r = run_xov(dir, "rdis 1 num\ntty 1 100 200 5 5\n\ntty 1 *\n\nstop\n");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> table{
        " F 1<--J  # 202 # 201 # 200 # 199 # 198",
        "",
        " #  98:    1182  1181  1180  1179  1178",
        " #  99:    1192  1191  1190  1189  1188",
        " # 100:    1202  1201  1200  1199  1198",
        " # 101:    1212  1211  1210  1209  1208",
        " # 102:    1222  1221  1220  1219  1218",
    };
    const int first = find_line(r.lines, table[0]);
    ASSERT_GT(first, 0) << r.output;
    // The empty line before the header follows the command prompt.
    EXPECT_EQ(r.lines[static_cast<std::size_t>(first) - 1], "xov  2>> ") << r.output;
    for (std::size_t k = 0; k < table.size(); ++k) EXPECT_EQ(r.lines[static_cast<std::size_t>(first) + k], table[k]) << r.output;
    // "*" prints the same block again without a question.
    const int second = find_line(std::vector<std::string>(r.lines.begin() + first + 1, r.lines.end()), table[0]);
    EXPECT_GE(second, 0) << r.output;
    EXPECT_EQ(r.output.find("Enter center co-ordinates"), std::string::npos);
}

std::vector<std::string> plot_env(const TempDir& dir) {
    return {"XOV_CURSOR_SCRIPT=" + dir.file("keys.txt"), "XOV_PLOT_LOG=" + dir.file("plot.log")};
}

TEST(CpltCmd, DefaultDeviceCursorKeysAndTheKeptWindow) {
    TempDir dir;
    write_star(dir);
    dir.write("keys.txt", "300 200 c\n300 200 d\n303 204 d\n300 200 a\n300 200 n\n300 200 x\n300 200 t\n300 200 h\n");
    const XovRun r =
        run_xov(dir, "rdis 1 star\ncplt 1 200 300\n" + kLevels + "\ncplt 1 *\n\nstop\n", plot_env(dir));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_GE(xovtest::find_out(r.lines, "  ---default device assigned--- "), 0) << r.output;
    EXPECT_TRUE(in_order(r.lines, {"     1   325.0     2   550.0     3   775.0     4  1000.0",
                                   "  distance: ( 303.00, 204.00) - ( 300.00, 200.00) ==   5.000",
                                   " 200.0 300.0",
                                   "  200.0  300.0",
                                   " F 1<--J  # 305 # 304 # 303 # 302 # 301 # 300 # 299 # 298 # 297 # 296 # 295"}));
    // Key "c": y, x, I, J and the pixel (after the question it answers).
    EXPECT_GE(xovtest::find_end(r.lines, "   200.00  300.00     200  300  1000"), 0) << r.output;
    EXPECT_NE(r.output.find("  ln,rn,un,dn,in,jn,fn (n=INT) to MOVE window, <cr>=out: "), std::string::npos);
    // The table of key "t" went to the print file as well.
    const std::vector<std::string> print = split_lines(dir.read("fort.8"));
    ASSERT_EQ(print.size(), 14u);
    EXPECT_EQ(print[8], " # 200:     324   470   646   821   951  1000   951   821   646   470   324");

    // One contour call with the four levels; the brightest pixel added and
    // marked, the list marked, the object deleted again.
    const std::vector<std::string> cons = log_of(dir, "pgcons ");
    ASSERT_EQ(cons.size(), 2u);
    EXPECT_EQ(cons[0].rfind("pgcons 51 51 1 51 1 51 4 325.0 550.0 775.0 1000.0 /", 0), 0u) << cons[0];
    EXPECT_EQ(cons[1], cons[0]);
    EXPECT_EQ(log_of(dir, "pgpt1 300.0 200.0 ").size(), 3u);
    EXPECT_EQ(log_of(dir, "pgpt1 300.0 200.0 5").size(), 1u);
    // "h" kept the window: the second plot ("*": section, kind and fraction
    // reused without questions) drew into it.
    EXPECT_EQ(log_of(dir, "pgbeg").size(), 1u);
    EXPECT_EQ(log_of(dir, "pgend").size(), 0u);
    std::size_t extents = 0;
    for (std::size_t at = r.output.find("Enter extend of plot"); at != std::string::npos;
         at = r.output.find("Enter extend of plot", at + 1))
        ++extents;
    EXPECT_EQ(extents, 1u);
}

TEST(CpltCmd, HardCopyNamedFromTheTitle) {
    struct Case {
        std::string device, title, file;
    };
    const Case cases[] = {{"/vps", "  NGC 1234", "NGC.vps"}, {"/ps", "    ", "contour.ps"}, {"/ps", " M31-north", "M31.ps"}};
    for (const Case& c : cases) {
        TempDir dir;
        write_star(dir);
        dir.write("keys.txt", "300 200 p\n");
        const XovRun r = run_xov(dir, "rdis 1 star\ncplt 1 200 300\n" + kLevels + c.device + "\n" + c.title + "\nstop\n",
                                 plot_env(dir));
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_GE(xovtest::find_end(r.lines, "maximum:*** plotfile is named: " + c.file + std::string(12 - c.file.size(), ' ')), 0)
            << r.output;
        ASSERT_TRUE(dir.exists(c.file)) << c.file;
        EXPECT_EQ(dir.read(c.file).substr(0, 4), "%!PS");
        const std::vector<std::string> log = split_lines(dir.read("plot.log"));
        // The window closed, the hard copy drawn with its title and the
        // identification line, then closed.
        const std::vector<std::string> tail{"pgend", "pgbeg \"" + c.file + "/" + c.device.substr(1) + "\"", "pgask 0"};
        const auto at = std::search(log.begin(), log.end(), tail.begin(), tail.end());
        ASSERT_NE(at, log.end()) << dir.read("plot.log");
        // A blank title draws no label.
        const bool titled = !xov::isblank_text(c.title);
        EXPECT_EQ(std::find(at, log.end(), "pglab \"\" \"\" \"" + std::string(xov::trimr(c.title)) + "\"") != log.end(), titled);
        EXPECT_EQ(log[log.size() - 2], "pgiden");
        EXPECT_EQ(log.back(), "pgend");
    }
}

TEST(CpltCmd, DeviceWordOfTheSecondArgument) {
    TempDir dir;
    write_star(dir);
    dir.write("keys.txt", "");
    const XovRun r = run_xov(dir, "rdis 1 star\ncplt 1 /ps\n200 300\n" + kLevels + "stop\n", plot_env(dir));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("default device assigned"), std::string::npos);
    // Before any answer the picture's centre is offered, then its whole
    // extent (up to 670 x 670).
    EXPECT_NE(r.output.find("  Enter center of plot in I,J [  150  200]: "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("  Enter extend of plot in I and J direction [  300  400]: "), std::string::npos) << r.output;
    EXPECT_EQ(dir.read("pgplot.ps").substr(0, 4), "%!PS");
    EXPECT_EQ(log_of(dir, "pgcons 51 51 ").size(), 1u);
}

TEST(CpltCmd, DeviceWordWhereverItStands) {
    // A word beginning with "/" after the frame is the device; the numbers
    // around it give the centre.
    struct Case {
        std::string args, file;
    };
    const Case cases[] = {{"15 10 /png", "pgplot.png"}, {"/png 15 10", "pgplot.png"}, {"15 /ps 10", "pgplot.ps"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        TempDir dir;
        ASSERT_EQ(xovtest::write_fits(dir.file("small.fits"),
                                      {{40, 30, LONG_IMG, {}, [](int i, int j) { return i == 15 && j == 10 ? 500 : 100 + (i + j) % 3; }}}),
                  0);
        dir.write("keys.txt", "");
        const XovRun r = run_xov(dir, "rdis 1 small\ncplt 1 " + c.args + "\n11 11\n\n2\nu\n200\n300\n\nstop\n", plot_env(dir));
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output.find("default device assigned"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("Enter center of plot"), std::string::npos) << r.output;
        ASSERT_TRUE(dir.exists(c.file)) << r.output;
        const std::string head = dir.read(c.file).substr(0, 4);
        EXPECT_EQ(head, c.file.ends_with(".png") ? std::string("\x89PNG") : std::string("%!PS"));
        // The section of 11 x 11 round (15, 10).
        EXPECT_EQ(log_of(dir, "pgcons 11 11 ").size(), 1u) << dir.read("plot.log");
        EXPECT_EQ(log_of(dir, "pgenv 15.0 4.0 20.0 9.0 1 0").size(), 1u) << dir.read("plot.log");
    }
}

TEST(CpltCmd, ExtentsAndLevelCountsAskedAgain) {
    TempDir dir;
    write_star(dir);
    dir.write("keys.txt", "300 200 h\n300 200 h\n");
    // 671 refused, 670 taken (cut to the frame); 0 levels and 25 levels
    // asked again; "n" at the listing asks again; then a second plot takes
    // the stored levels with the kind "l".
    const XovRun r = run_xov(dir,
                             "rdis 1 star\ncplt 1 200 300\n671 51\n670 670\n\n0\ns\n-1\n25\n4\ns\n-1\nn\n4\ns\n-1\n\n"
                             "cplt 1 200 300\n51 51\n\n20\nl\n\nstop\n",
                             plot_env(dir));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_GE(xovtest::find_end(r.lines, " *** can only plot 670x670 maximum ***"), 0) << r.output;
    const std::vector<std::string> cons = log_of(dir, "pgcons ");
    ASSERT_EQ(cons.size(), 2u);
    EXPECT_EQ(cons[0].rfind("pgcons 300 400 1 300 1 400 4 325.0 550.0 775.0 1000.0 /", 0), 0u) << cons[0];
    EXPECT_EQ(cons[1].rfind("pgcons 51 51 1 51 1 51 4 325.0 550.0 775.0 1000.0 /", 0), 0u) << cons[1];
    std::size_t counts = 0;
    for (std::size_t at = r.output.find("Enter number of levels"); at != std::string::npos;
         at = r.output.find("Enter number of levels", at + 1))
        ++counts;
    EXPECT_EQ(counts, 5u);  // 0, 25, 4 ("n"), 4, 20
}

TEST(CplCmd, CornerSectionAbove670Refused) {
    TempDir dir;
    ASSERT_EQ(xovtest::write_fits(dir.file("wide.fits"), {{700, 20, LONG_IMG, {}, [](int i, int j) { return i + j; }}}), 0);
    dir.write("keys.txt", "");
    const XovRun r = run_xov(dir, "rdis 1 wide\ncpl 1\n1 1\n700 20\n1 1\n670 20\n\n2\ns\n-1\n\nstop\n", plot_env(dir));
    ASSERT_EQ(r.status, 0) << r.output;
    // Offered before any answer: the picture from (1, 1), up to 670 wide.
    EXPECT_NE(r.output.find("  Enter upper right co-ord (small IJ) (dflt:    1    1):   Enter lower left co-ord (large IJ) (dflt:  670   20): "),
              std::string::npos)
        << r.output;
    EXPECT_GE(xovtest::find_end(r.lines, " *** can only plot 670x670 maximum ***"), 0) << r.output;
    const std::vector<std::string> cons = log_of(dir, "pgcons ");
    ASSERT_EQ(cons.size(), 1u) << r.output;
    EXPECT_EQ(cons[0].rfind("pgcons 670 20 1 670 1 20 2 ", 0), 0u) << cons[0];
}

TEST(CpltCmd, MeasurementsStartAtTheCursorPixel) {
    struct Case {
        std::string key, answers;
        std::vector<std::string> lines;  // lines that end so, in order
    };
    const Case cases[] = {
        {"+", "", {"  -- iterative centroid from  200 300", "  Final CONVERGED centroid:   200.0000  300.0000    sky:     100.00"}},
        {"*", "5 15\n", {" -- aperture photometry around  200 300", "   Default inner and outer diameter:   10   30"}},
        {"w", "", {" -- estimated FWHM for  200 300"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_star(dir);
        dir.write("keys.txt", "300 200 " + c.key + "\n");
        const XovRun r = run_xov(dir, "rdis 1 star\ncplt 1 200 300\n" + kLevels + c.answers + "stop\n", plot_env(dir));
        ASSERT_EQ(r.status, 0) << r.output;
        int at = 0;
        for (const std::string& l : c.lines) {
            at = xovtest::find_end(r.lines, l, at);
            EXPECT_GE(at, 0) << c.key << ": " << l << "\n" << r.output;
            if (at < 0) break;
        }
    }
}

}  // namespace
