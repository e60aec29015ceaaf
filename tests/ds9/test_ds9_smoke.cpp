// The real ds9 shows a frame: "sao 1" with the display parameter "ds9"
// under a virtual X server, checked through XPA.  A wrapper named ds9,
// first on PATH, records the viewer's process id and runs the installed
// ds9, so that the test ends exactly the processes it started.  XPA names
// are global to the machine: this test runs alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "support/ds9run.h"
#include "support/fitsfixture.h"
#include "support/testsupport.h"
#include "support/virtualx.h"

namespace {

using xovtest::on_path;
using xovtest::output_of;
using xovtest::TempDir;
using xovtest::ViewerPid;

int pixel(int i, int j) { return 1000 + 7 * i + 100 * j; }

TEST(Ds9Smoke, ShowsTheFrameInTheRealViewer) {
    const std::string ds9 = on_path("ds9");
    for (const char* tool : {"Xvfb", "xpaaccess", "xpaget"})
        if (on_path(tool).empty()) GTEST_SKIP() << tool << " is not installed (packages xvfb, xpa-tools)";
    if (ds9.empty()) GTEST_SKIP() << "ds9 is not installed (package saods9)";

    xovtest::VirtualX x;
    ASSERT_FALSE(x.display().empty()) << "no virtual X server could be started";
    TempDir dir;
    ViewerPid viewer(dir.file("ds9.pid"));
    std::filesystem::create_directory(dir.path() / "bin");
    dir.write("bin/ds9", "#!/bin/sh\necho $$ > " + dir.file("ds9.pid") + "\nexec " + ds9 + " \"$@\"\n");
    ::chmod(dir.file("bin/ds9").c_str(), 0755);
    // Waits (at most 90 s: the first start after installation is slow) until
    // the viewer answers and shows the file, so that the program does not
    // delete the file at its end before the viewer has read it.
    dir.write("wait9.sh", "#!/bin/sh\ni=0\nwhile [ $i -lt 180 ]; do\n"
                          "  if [ \"$(xpaaccess ds9)\" = yes ] && xpaget ds9 file | grep -q xovtemp1.fits; then exit 0; fi\n"
                          "  sleep 0.5; i=$((i+1))\ndone\nexit 1\n");
    ASSERT_EQ(xovtest::write_fits(dir.file("pic.fits"), {{60, 40, SHORT_IMG, {}, pixel}}), 0);
    ::setenv("XPA_METHOD", "local", 1);

    const xovtest::XovRun r = xovtest::run_xov(
        dir, "set display ds9\nrdis 1 pic\nr180 1\nsao 1 1000 6000\n%sh wait9.sh\nstop\n",
        {"PATH=" + dir.file("bin"), "DISPLAY=" + x.display(), "XPA_METHOD=local"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(xovtest::in_order(r.lines, {" -- writing temporary fitsfile..... ", " ds9"}));
    ASSERT_TRUE(dir.exists("ds9.pid")) << "the viewer was not started\n" << r.output;

    EXPECT_EQ(output_of("xpaaccess ds9"), "yes\n");
    EXPECT_NE(output_of("xpaget ds9 file").find("xovtemp1.fits"), std::string::npos);
    // Pixel (5, 7) of the frame turned by half a turn.
    const std::string value = output_of("xpaget ds9 data image 5 7 1 1 yes");
    ASSERT_FALSE(value.empty());
    EXPECT_EQ(std::stoi(value), pixel(61 - 5, 41 - 7)) << value;
}

}  // namespace
