// A virtual X server for the tests that need a screen: started on the
// first free display number from 90 and ended by its process id.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

namespace xovtest {

// Owns one Xvfb child process; copying is deleted so that only one object ever signals and reaps
// it.
class VirtualX {
public:
    VirtualX() {
        // Tries display numbers 90 to 189, skipping any whose socket or lock file exists; if none
        // starts, display_ is left empty.
        for (int n = 90; n < 190; ++n) {
            const std::string sock = "/tmp/.X11-unix/X" + std::to_string(n), lock = "/tmp/.X" + std::to_string(n) + "-lock";
            if (std::filesystem::exists(sock) || std::filesystem::exists(lock)) continue;
            display_ = ":" + std::to_string(n);
            pid_ = fork();
            // In the child, output is silenced, and exit code 127 follows if Xvfb cannot be run,
            // so the parent's waitpid sees it end.
            if (pid_ == 0) {
                std::freopen("/dev/null", "w", stdout);
                std::freopen("/dev/null", "w", stderr);
                execlp("Xvfb", "Xvfb", display_.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
                _exit(127);
            }
            // Polls up to 100 times at 50 ms (about 5 s) for the socket; a child that has already
            // exited sets pid_ to -1.
            for (int k = 0; k < 100 && !std::filesystem::exists(sock); ++k) {
                int st = 0;
                if (waitpid(pid_, &st, WNOHANG) == pid_) {
                    pid_ = -1;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (pid_ > 0 && std::filesystem::exists(sock)) return;
            // A server that never made its socket is terminated and reaped before the next number
            // is tried.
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
        // Makes stop safe to call twice, since pid_ is -1 after the first call.
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int st = 0;
        waitpid(pid_, &st, 0);
        pid_ = -1;
    }
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace xovtest
