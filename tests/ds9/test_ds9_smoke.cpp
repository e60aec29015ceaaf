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

#include "support/fitsfixture.h"
#include "support/testsupport.h"
#include "support/virtualx.h"

namespace {

using xovtest::TempDir;

// The program's full path from PATH, or empty.
std::string on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "");
    std::string d;
    while (std::getline(dirs, d, ':')) {
        const std::filesystem::path f = std::filesystem::path(d.empty() ? "." : d) / name;
        if (::access(f.c_str(), X_OK) == 0) return f.string();
    }
    return {};
}

// Standard output of a command line.
std::string output_of(const std::string& cmd) {
    std::string out;
    std::FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return out;
    std::array<char, 256> buf{};
    std::size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    ::pclose(p);
    return out;
}

// Ends the viewer whose process id the wrapper wrote, whatever the test's
// outcome.  The viewer is not our child: it is ended by its id and waited
// for by polling.
class ViewerPid {
public:
    explicit ViewerPid(std::string file) : file_(std::move(file)) {}
    ~ViewerPid() {
        std::FILE* f = std::fopen(file_.c_str(), "r");
        if (f == nullptr) return;
        long pid = 0;
        const bool read = std::fscanf(f, "%ld", &pid) == 1;
        std::fclose(f);
        if (!read || pid <= 1) return;
        ::kill(static_cast<pid_t>(pid), SIGTERM);
        for (int k = 0; k < 50 && ::kill(static_cast<pid_t>(pid), 0) == 0; ++k) ::usleep(100000);
        if (::kill(static_cast<pid_t>(pid), 0) == 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
    ViewerPid(const ViewerPid&) = delete;
    ViewerPid& operator=(const ViewerPid&) = delete;

private:
    std::string file_;
};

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
