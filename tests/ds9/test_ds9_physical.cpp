// The real ds9 and a frame cut out of a larger picture (LTV1 = -20, LTV2 =
// -10): "sao 1" shows the frame's own file and writes its region file;
// ds9, loading that file in the SAOimage format it is written in, puts
// every box on its star (that format's positions are the picture's
// pixels); the regions saved back in ds9's own format with its default
// system (physical) give "spos" the list it had.  The wrapper named ds9
// gives the viewer a name of its own for XPA, so that no other viewer on
// the machine answers in its place.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/ds9run.h"
#include "support/fitsfixture.h"
#include "support/testsupport.h"
#include "support/virtualx.h"

namespace {

using xovtest::on_path;
using xovtest::TempDir;
using xovtest::ViewerPid;

struct Star {
    int i, j;
};
const std::vector<Star> kStars = {{20, 20}, {120, 30}, {200, 60}, {150, 120}, {40, 150}};

int pixel(int i, int j) {
    double v = 1000.0 + (i * 7 + j * 13) % 31;
    for (const Star& s : kStars) v += 4000.0 * std::exp(-((i - s.i) * (i - s.i) + (j - s.j) * (j - s.j)) / 4.5);
    return static_cast<int>(std::lround(v));
}

// The centres of the excluded boxes of a ds9 region file.
std::vector<Star> boxes(const std::string& text) {
    std::vector<Star> v;
    static const std::regex box(R"(^-box\(([-0-9.]+),([-0-9.]+),)");
    std::smatch m;
    for (const std::string& l : xovtest::split_lines(text))
        if (std::regex_search(l, m, box)) v.push_back({static_cast<int>(std::lround(std::stod(m[1]))), static_cast<int>(std::lround(std::stod(m[2])))});
    return v;
}

bool operator==(const Star& a, const Star& b) { return a.i == b.i && a.j == b.j; }
std::ostream& operator<<(std::ostream& os, const Star& s) { return os << "(" << s.i << "," << s.j << ")"; }

TEST(Ds9Physical, RegionsOfACutOutRoundTrip) {
    const std::string ds9 = on_path("ds9");
    for (const char* tool : {"Xvfb", "xpaaccess", "xpaget", "xpaset"})
        if (on_path(tool).empty()) GTEST_SKIP() << tool << " is not installed (packages xvfb, xpa-tools)";
    if (ds9.empty()) GTEST_SKIP() << "ds9 is not installed (package saods9)";

    xovtest::VirtualX x;
    ASSERT_FALSE(x.display().empty()) << "no virtual X server could be started";
    TempDir dir;
    ViewerPid viewer(dir.file("ds9.pid"));
    const std::string name = "xovphys" + std::to_string(::getpid());
    std::filesystem::create_directory(dir.path() / "bin");
    dir.write("bin/ds9", "#!/bin/sh\necho $$ > " + dir.file("ds9.pid") + "\nexec " + ds9 + " -title " + name + " \"$@\"\n");
    ::chmod(dir.file("bin/ds9").c_str(), 0755);
    // Waits for the viewer to show the file, loads the region file, and
    // saves the regions as ds9 does by default, in physical coordinates
    // (the picture's image coordinates kept aside to be checked).
    dir.write("roundtrip.sh", "#!/bin/sh\ni=0\nwhile [ $i -lt 180 ]; do\n"
                              "  if [ \"$(xpaaccess " + name + ")\" = yes ] && xpaget " + name + " file | grep -q xovtemp1.fits; then break; fi\n"
                              "  sleep 0.5; i=$((i+1))\ndone\n"
                              "xpaset -p " + name + " regions format saoimage\n"
                              "xpaset -p " + name + " regions load \"$PWD/saoimage1.reg\" 2> load.err\n"
                              "xpaset -p " + name + " regions format ds9\n"
                              "xpaget " + name + " regions -format ds9 -system image > inimage.reg\n"
                              "xpaget " + name + " regions -format ds9 -system physical > saved.reg\n"
                              "cp saved.reg saoimage1.reg\n");
    ASSERT_EQ(xovtest::write_fits(dir.file("cut.fits"), {{300, 200, SHORT_IMG, {"LTV1 = -20.", "LTV2 = -10."}, pixel}}), 0);
    std::string pos = "     5 five stars\n";
    char buf[64];
    for (std::size_t k = 0; k < kStars.size(); ++k) {
        std::snprintf(buf, sizeof buf, "%7d%6d%5d%9d%7d\n", kStars[k].i, kStars[k].j, 0, 5000, static_cast<int>(k + 1));
        pos += buf;
    }
    dir.write("cut.pos", pos);
    ::setenv("XPA_METHOD", "local", 1);

    const xovtest::XovRun r = xovtest::run_xov(
        dir, "set display ds9\nrdis 1 cut\nrpof 1 cut\nsao 1\n%sh roundtrip.sh\nspos 1\nposf\nt 1\nxov\nstop\n",
        {"PATH=" + dir.file("bin") + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : ""), "DISPLAY=" + x.display(),
         "XPA_METHOD=local"});
    EXPECT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(dir.exists("ds9.pid")) << "the viewer was not started\n" << r.output;
    ASSERT_TRUE(dir.exists("saved.reg")) << r.output;
    EXPECT_EQ(dir.read("load.err"), "") << "ds9 refused the file";
    // ds9 shows the boxes on the stars, and saves them 20 and 10 pixels on.
    std::vector<Star> want = kStars, moved;
    for (const Star& s : kStars) moved.push_back({s.i + 20, s.j + 10});
    EXPECT_EQ(boxes(dir.read("inimage.reg")), want) << dir.read("inimage.reg");
    EXPECT_EQ(boxes(dir.read("saved.reg")), moved) << dir.read("saved.reg");
    // The list rebuilt from the saved file: every object on its star.
    EXPECT_TRUE(xovtest::in_order(r.lines, {" .. Total of   0 objs added;       0 objs deleted of which     0 from bad lines",
                                            "    New total number of objects:     5"}))
        << r.output;
    std::vector<Star> listed;
    for (std::size_t k = 0; k < r.lines.size(); ++k) {
        if (r.lines[k].find("CURRENT POSITION FILE FOR FRAME 1") == std::string::npos) continue;
        for (std::size_t m = k + 2; m < r.lines.size(); ++m) {
            std::istringstream is(r.lines[m]);
            int n = 0, code = 0, i = 0, j = 0;
            if (!(is >> n >> code >> i >> j)) break;
            listed.push_back({i, j});
        }
        break;
    }
    EXPECT_EQ(listed, want) << r.output;
}

}  // namespace
