// Two-level maps ("hard", "nhar", "nplt") through the real program: the
// hard copy named after the title's first word, the level and its
// default, one dot per pixel inside the band, the numbered objects of the
// position list, the frame limit, a frame smaller than the sky box, and
// the screen device with its cursor menu.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/fieldfiles.h"
#include "support/plotrun.h"
#include "support/testsupport.h"

namespace {

using xovtest::in_order;
using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::XovRun;

using Pixel = std::function<int(int, int)>;
using xovtest::plot_env;
using xovtest::plot_log;
using xovtest::plot_log_of;

using xovtest::write_picture;

// The plots of the log, one per "pgbeg" or "pgenv" line that starts it:
// the lines up to the next such start.
std::vector<std::vector<std::string>> plots_of(const TempDir& dir, const std::string& start) {
    std::vector<std::vector<std::string>> v;
    for (const std::string& l : plot_log(dir)) {
        if (l.rfind(start, 0) == 0) v.emplace_back();
        if (!v.empty()) v.back().push_back(l);
    }
    return v;
}

// A sky of 98..102 with pixels of 112 (inside the band of 2.5 sigma),
// 5000 (above it) and 60 (below the sky).
int sky(int i, int j) {
    if ((i + 2 * j) % 17 == 0) return 112;
    if ((i * j) % 29 == 0) return 5000;
    if ((3 * i + j) % 31 == 0) return 60;
    return 98 + (7 * i + 13 * j) % 5;
}

// The mode and sigma of the sky box from the statistics line.
struct Sky {
    float mode = 0, sig = 0;
};
Sky sky_line(const XovRun& r, int nth = 0) {
    for (const std::string& l : r.lines) {
        const std::size_t m = l.find("MODE:"), s = l.find("SIG:");
        if (m == std::string::npos || s == std::string::npos) continue;
        if (nth-- > 0) continue;
        return {std::stof(l.substr(m + 5)), std::stof(l.substr(s + 4))};
    }
    ADD_FAILURE() << "no statistics line\n" << r.output;
    return {};
}

// Dots per row J (x) of a frame ni x nj inside the band of level rmult.
std::vector<std::pair<int, int>> want_dots(int ni, int nj, Sky s, float rmult, const Pixel& f) {
    const int lo = static_cast<int>(s.mode + rmult * s.sig), hi = static_cast<int>(s.mode + 8.0f * rmult * s.sig);
    std::vector<std::pair<int, int>> v;
    for (int j = 1; j <= nj; ++j) {
        int n = 0;
        for (int i = 1; i <= ni; ++i) n += f(i, j) >= lo && f(i, j) <= hi;
        if (n > 0) v.emplace_back(j, n);
    }
    return v;
}

// Dots per row from the "pgpt" lines of one plot: x and count.
std::vector<std::pair<int, int>> got_dots(const std::vector<std::string>& plot) {
    std::vector<std::pair<int, int>> v;
    for (const std::string& l : plot) {
        if (l.rfind("pgpt ", 0) != 0) continue;
        std::istringstream in(l.substr(5));
        int n = 0;
        float x = 0;
        in >> n >> x;
        EXPECT_EQ(l.substr(l.size() - 3), " -1") << l;
        v.emplace_back(static_cast<int>(x), n);
    }
    return v;
}

constexpr int kNi = 60, kNj = 70;

TEST(TwoLevelCmds, HardCopyNamedAfterTheTitle) {
    TempDir dir;
    write_picture(dir, "f.fits", kNi, kNj, sky);
    dir.write("keys.txt", "");
    // A blank level and device; level 0; a level word that is no number;
    // a level of 1 on PNG; a title from the prompt without a word.
    const XovRun r = run_xov(dir,
                             "rdis 1 f\n"
                             "hard 1 m51\n\n\n"
                             "hard 1 zero 0\n\n"
                             "hard 1 word abc\n\n"
                             "hard 1 one 1\n/png\n"
                             "hard 1\n +\n\n\n"
                             "stop\n",
                             plot_env(dir));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("   ENTER plot level in units of sigma (dflt=2.5):    Enter plot device name (/xwin,/tek,/sun) \n"
                            "       default = hplot default: m51.map      \n"),
              std::string::npos)
        << r.output;
    EXPECT_TRUE(in_order(r.lines, {"  Enter title,    30 characters maximum:"}));
    // The files, under the system's names.
    for (const char* name : {"m51.map", "zero.map", "word.map", "pgplot.map"}) {
        ASSERT_TRUE(dir.exists(name)) << name << "\n" << r.output;
        EXPECT_EQ(dir.read(name).substr(0, 4), "%!PS") << name;
    }
    ASSERT_TRUE(dir.exists("one.map"));
    EXPECT_EQ(dir.read("one.map").substr(1, 3), "PNG");
    for (const char* name : {"m51.map.ps", "pgplot.ps", "one.map.png", "pgplot.png"}) EXPECT_FALSE(dir.exists(name)) << name;
    EXPECT_EQ(plot_log_of(dir, "pgbeg"), (std::vector<std::string>{"pgbeg \"m51.map/ps\"", "pgbeg \"zero.map/ps\"", "pgbeg \"word.map/ps\"",
                                                              "pgbeg \"one.map/png\"", "pgbeg \"pgplot.map/ps\""}));

    const std::vector<std::vector<std::string>> plots = plots_of(dir, "pgbeg");
    ASSERT_EQ(plots.size(), 5u);
    const Sky s = sky_line(r);
    EXPECT_GT(s.sig, 0.5f);
    const std::vector<std::pair<int, int>> at25 = want_dots(kNi, kNj, s, 2.5f, sky);
    ASSERT_FALSE(at25.empty());
    // Level 2.5, 0 and a word that is no number: the same dots.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(got_dots(plots[static_cast<std::size_t>(k)]), at25) << k;
    EXPECT_EQ(got_dots(plots[3]), want_dots(kNi, kNj, s, 1.0f, sky));
    for (const auto& p : plots) {
        EXPECT_NE(std::find(p.begin(), p.end(), "pgenv 70.0 0.0 60.0 0.0 1 0"), p.end());
        EXPECT_NE(std::find(p.begin(), p.end(), "pgiden"), p.end());
    }
    EXPECT_NE(std::find(plots[0].begin(), plots[0].end(), "pglab \"J/y Axis\" \"I/x axis\" \"m51\""), plots[0].end());
}

// A title whose first word is 12 characters (the most the name takes): the
// plot file keeps the word, its extension and its device type, on the
// hard-copy device, on a device typed, and on a hard-copy device of a
// longer name.
TEST(TwoLevelCmds, LongTitleWordWritesItsFile) {
    TempDir dir;
    write_picture(dir, "f.fits", kNi, kNj, sky);
    dir.write("keys.txt", "");
    const XovRun r = run_xov(dir,
                             "rdis 1 f\n"
                             "hard 1 abcdefghijkl 2.5\n\n"
                             "hard 1 mnopqrstuvwxyz 2.5\n/png\n"
                             "set hplot /vcps\n"
                             "hard 1 bcdefghijklm.x 2.5\n\n"
                             "stop\n",
                             plot_env(dir));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("Illegal device name"), std::string::npos) << r.output;
    EXPECT_EQ(plot_log_of(dir, "pgbeg"), (std::vector<std::string>{"pgbeg \"abcdefghijkl.map/ps\"", "pgbeg \"mnopqrstuvwx.map/png\"",
                                                              "pgbeg \"bcdefghijklm.map/vps\""}));
    for (const char* name : {"abcdefghijkl.map", "bcdefghijklm.map"}) {
        ASSERT_TRUE(dir.exists(name)) << name << "\n" << r.output;
        EXPECT_EQ(dir.read(name).substr(0, 4), "%!PS") << name;
    }
    ASSERT_TRUE(dir.exists("mnopqrstuvwx.map")) << r.output;
    EXPECT_EQ(dir.read("mnopqrstuvwx.map").substr(1, 3), "PNG");
    // The dots are drawn in each.
    const std::vector<std::vector<std::string>> plots = plots_of(dir, "pgbeg");
    ASSERT_EQ(plots.size(), 3u);
    const std::vector<std::pair<int, int>> at25 = want_dots(kNi, kNj, sky_line(r), 2.5f, sky);
    ASSERT_FALSE(at25.empty());
    for (const auto& p : plots) EXPECT_EQ(got_dots(p), at25);
}

TEST(TwoLevelCmds, FrameSmallerThanTheSkyBox) {
    TempDir dir;
    // 20 x 30 pixels: the sky box of I -9..21, J -5..25 is cut to the picture.
    const auto small = [](int i, int j) { return sky(i + 3, j + 5); };
    write_picture(dir, "s.fits", 20, 30, small);
    dir.write("keys.txt", "");
    const XovRun r = run_xov(dir, "rdis 2 s\nhard 2 small 2\n\nstop\n", plot_env(dir));
    EXPECT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(dir.exists("small.map")) << r.output;
    const Sky s = sky_line(r);
    EXPECT_EQ(got_dots(plot_log(dir)), want_dots(20, 30, s, 2.0f, small));
    EXPECT_EQ(plot_log_of(dir, "pgenv"), std::vector<std::string>{"pgenv 30.0 0.0 20.0 0.0 1 0"});
}

TEST(TwoLevelCmds, FramesAboveSixRefused) {
    TempDir dir;
    dir.write("keys.txt", "");
    // Small frames give more than seven of them.
    const XovRun r = run_xov(dir, "msiz\n100 100\nhard 7 m51\nnhar 7 m51\nnplt 7 m51\nstop\n", plot_env(dir));
    EXPECT_EQ(r.status, 0) << r.output;
    int n = 0;
    for (const std::string& l : r.lines) n += l.find(" *** OBJECT FILE NUMBER MUST BE <=6 ****") != std::string::npos;
    EXPECT_EQ(n, 3) << r.output;
    EXPECT_TRUE(plot_log(dir).empty());
    EXPECT_EQ(r.output.find("Enter plot device"), std::string::npos);
}

// The list: three objects at (I, J).
const std::vector<std::pair<int, int>> kObjects{{10, 12}, {40, 25}, {22, 61}};

void write_list(const TempDir& dir, const std::string& name) {
    std::vector<xovtest::PosEntry> entries;
    for (const auto& [i, j] : kObjects) entries.push_back({i, j, 0, sky(i, j)});
    dir.write(name, xovtest::pos_text("map list" + std::string(52, ' '), entries));
}

// The marks and numbers of one plot: "pgpt1" and "pgtext" lines.
std::vector<std::string> marks(const std::vector<std::string>& plot) {
    std::vector<std::string> v;
    for (const std::string& l : plot)
        if (l.rfind("pgpt1 ", 0) == 0 || l.rfind("pgtext ", 0) == 0 || l.rfind("pgsch ", 0) == 0) v.push_back(l);
    return v;
}

// A coordinate as the log writes it: up to 7 digits, at least one decimal.
std::string num(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.7g", static_cast<double>(v));
    std::string s = b;
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
}

// The marks of the list in a window of y extent dy.
std::vector<std::string> want_marks(float dy) {
    std::vector<std::string> v{"pgsch 0.7"};
    int n = 0;
    for (const auto& [i, j] : kObjects) {
        ++n;
        const float x = static_cast<float>(j), y = static_cast<float>(i);
        v.push_back("pgpt1 " + num(x) + " " + num(y) + " 10");
        char t[16];
        std::snprintf(t, sizeof t, "%-4d", n);
        v.push_back("pgtext " + num(x) + " " + num(y - 0.017f * dy) + " \"" + t + "\"");
    }
    v.push_back("pgsch 1.0");
    return v;
}

TEST(TwoLevelCmds, NumberedObjectsOfTheList) {
    TempDir dir;
    write_picture(dir, "f.fits", kNi, kNj, sky);
    write_list(dir, "f.pos");
    dir.write("keys.txt", "");
    const XovRun r = run_xov(dir, "rdis 1 f\nrdis 3 f\nrpof 1 f\nnhar 1 m51 2\n\nnhar 3 m53 2\n\nstop\n", plot_env(dir));
    EXPECT_EQ(r.status, 0) << r.output;
    const std::vector<std::vector<std::string>> plots = plots_of(dir, "pgbeg");
    ASSERT_EQ(plots.size(), 2u) << r.output;
    EXPECT_EQ(marks(plots[0]), want_marks(kNi));
    EXPECT_TRUE(marks(plots[1]).empty());
    // Both with the dots.
    const std::vector<std::pair<int, int>> dots = want_dots(kNi, kNj, sky_line(r, 0), 2.0f, sky);
    EXPECT_EQ(got_dots(plots[0]), dots);
    EXPECT_EQ(got_dots(plots[1]), dots);
    EXPECT_TRUE(dir.exists("m51.map"));
    EXPECT_TRUE(dir.exists("m53.map"));
}

TEST(TwoLevelCmds, MarksOnTheScreenWithTheCursorMenu) {
    TempDir dir;
    write_picture(dir, "f.fits", kNi, kNj, sky);
    write_list(dir, "f.pos");
    // A position, a replot in the same window, then leave.
    dir.write("keys.txt", "30 20 c\n30 20 s\n30 20 q\n");
    const XovRun r = run_xov(dir, "rdis 1 f\nrpof 1 f\nnplt 1 m51\n/xwin\nstop\n", plot_env(dir));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("ENTER plot level"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("MODE:"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("       default = hplot default:  30.0 20.0\n"), std::string::npos) << r.output;
    EXPECT_FALSE(dir.exists("m51.map"));
    const std::vector<std::string> all = plot_log(dir);
    EXPECT_TRUE(in_order(all, {"pgscr 0 0.3 1.0 0.0", "pgshls 0 140.0 0.2 1.0", "pgsci 8"})) << dir.read("plot.log");
    EXPECT_TRUE(plot_log_of(dir, "pgpt ").empty());
    const std::vector<std::vector<std::string>> plots = plots_of(dir, "pgenv");
    ASSERT_EQ(plots.size(), 2u);
    for (const auto& p : plots) EXPECT_EQ(marks(p), want_marks(kNi));
    EXPECT_TRUE(plot_log_of(dir, "pgiden").empty());
}

}  // namespace
