// Smoke test of the screen device: a virtual X server is started for it
// alone; the window is opened, drawn on, opened again without a second
// start, and closed by the handler of "pend".  No cursor is read.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/devices.h"
#include "display/pgdevice.h"
#include "display/plotfixture.h"

namespace {

// A virtual X server on the first free display number from 90, ended by
// its process id.
class VirtualX {
public:
    VirtualX() {
        for (int n = 90; n < 190; ++n) {
            const std::string sock = "/tmp/.X11-unix/X" + std::to_string(n), lock = "/tmp/.X" + std::to_string(n) + "-lock";
            if (std::filesystem::exists(sock) || std::filesystem::exists(lock)) continue;
            display_ = ":" + std::to_string(n);
            pid_ = fork();
            if (pid_ == 0) {
                std::freopen("/dev/null", "w", stdout);
                std::freopen("/dev/null", "w", stderr);
                execlp("Xvfb", "Xvfb", display_.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
                _exit(127);
            }
            for (int k = 0; k < 100 && !std::filesystem::exists(sock); ++k) {
                int st = 0;
                if (waitpid(pid_, &st, WNOHANG) == pid_) {
                    pid_ = -1;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (pid_ > 0 && std::filesystem::exists(sock)) return;
            stop();
        }
        display_.clear();
    }
    ~VirtualX() { stop(); }
    VirtualX(const VirtualX&) = delete;
    VirtualX& operator=(const VirtualX&) = delete;
    const std::string& display() const { return display_; }

private:
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int st = 0;
        waitpid(pid_, &st, 0);
        pid_ = -1;
    }
    pid_t pid_ = -1;
    std::string display_;
};

TEST(PgXwin, WindowOpensOnceAndPendClosesIt) {
    VirtualX x;
    ASSERT_FALSE(x.display().empty()) << "no virtual X server could be started";
    xovtest::EnvVar display("DISPLAY", x.display().c_str());
    xovtest::PlotDir d({}, false);
    xovtest::ConsoleCapture cap("");
    const int before = xov::pgstart_count();
    ASSERT_EQ(xov::openpg("/xwin", xov::plotdev.ipinit), 0);
    EXPECT_EQ(xov::plotdev.ipinit, 1);
    xov::pgenv(0.0f, 10.0f, 0.0f, 1.0f, 0, 0);
    xov::pglab("x", "y", "smoke");
    const float xs[] = {1.0f, 5.0f, 9.0f}, ys[] = {0.2f, 0.8f, 0.4f};
    xov::pgline(xs, ys);
    ASSERT_EQ(xov::openpg("/xwin", xov::plotdev.ipinit), 0);
    xov::pgenv(0.0f, 10.0f, 0.0f, 1.0f, 0, 0);
    xov::pgpt(xs, ys, 20);
    EXPECT_EQ(xov::pgstart_count(), before + 1);
    EXPECT_TRUE(xov::pgclose());
    EXPECT_EQ(xov::plotdev.ipinit, 0);
    EXPECT_EQ(d.log_of("pgbeg"), std::vector<std::string>{"pgbeg \"/xw\""});
    EXPECT_EQ(d.log_of("pgend").size(), 1u);
    EXPECT_EQ(cap.output(), "");
}

}  // namespace
