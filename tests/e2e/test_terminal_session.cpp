// The real program at a terminal: a pseudo-terminal stands for the user's,
// so that Ctrl-D (end of input) is met as a person meets it: once per key,
// the terminal still there afterwards.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "support/testsupport.h"

namespace {

using xovtest::TempDir;

// xov running on the slave side of a pseudo-terminal (its controlling
// terminal, so that /dev/tty is that terminal too).
class TerminalRun {
public:
    explicit TerminalRun(const TempDir& dir) {
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            if (chdir(dir.path().c_str()) != 0) _exit(126);
            execl(XOV_BINARY, XOV_BINARY, static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~TerminalRun() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;

    bool started() const { return pid_ > 0 && master_ >= 0; }
    void type(const std::string& keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }

    // Reads until `text` appears after what was already waited for; false
    // when the program ends (or stays silent for a minute) first.
    bool wait_for(const std::string& text) {
        for (;;) {
            const std::size_t at = screen_.find(text, seen_);
            if (at != std::string::npos) {
                seen_ = at + text.size();
                return true;
            }
            pollfd pfd{master_, POLLIN, 0};
            if (poll(&pfd, 1, 60000) <= 0) return false;
            char buf[4096];
            const ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) return false;
            screen_.append(buf, static_cast<std::size_t>(n));
        }
    }
    // Waits for the program to end; its exit status.
    int end() {
        // Everything written is read (the terminal reports an error once the
        // program has ended and its output is taken), then the program's end.
        for (;;) {
            pollfd pfd{master_, POLLIN, 0};
            if (poll(&pfd, 1, 60000) <= 0) break;
            char buf[4096];
            const ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) break;
            screen_.append(buf, static_cast<std::size_t>(n));
        }
        int st = 0;
        waitpid(pid_, &st, 0);
        ended_ = true;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    const std::string& screen() const { return screen_; }

private:
    int master_ = -1;
    pid_t pid_ = -1;
    bool ended_ = false;
    std::string screen_;
    std::size_t seen_ = 0;
};

int count(const std::string& s, const std::string& text) {
    int n = 0;
    for (std::size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + text.size())) ++n;
    return n;
}

// Ctrl-D at a question abandons that command only: it is not one of the
// three ends of input in a row that end xov at its prompt, and the prompt
// comes once.
TEST(TerminalSession, EndOfInputAtAQuestionIsNotCountedAtThePrompt) {
    TempDir dir;
    TerminalRun t(dir);
    ASSERT_TRUE(t.started());
    const std::string ctrl_d = "\x04";
    ASSERT_TRUE(t.wait_for("xov  1>> ")) << t.screen();
    t.type("rdis\n");
    ASSERT_TRUE(t.wait_for("Enter frame number")) << t.screen();
    t.type(ctrl_d);
    ASSERT_TRUE(t.wait_for("xov  2>> ")) << t.screen();
    t.type(ctrl_d);
    ASSERT_TRUE(t.wait_for("xov  2>> ")) << t.screen();
    t.type(ctrl_d);
    ASSERT_TRUE(t.wait_for("xov  2>> ")) << t.screen();
    // Two ends of input at the prompt: xov still answers a command.
    t.type("hist\n");
    EXPECT_TRUE(t.wait_for("///// List of previous")) << t.screen();
    ASSERT_TRUE(t.wait_for("xov  3>> ")) << t.screen();
    t.type("stop\n");
    EXPECT_EQ(t.end(), 0) << t.screen();
    // Once after "rdis" and once after each Ctrl-D at the prompt.
    EXPECT_EQ(count(t.screen(), "xov  2>> "), 3) << t.screen();
    EXPECT_EQ(count(t.screen(), "...Exit xov: "), 1) << t.screen();
}

// Three Ctrl-D in a row at the prompt still end xov as "stop" does.
TEST(TerminalSession, ThreeEndsOfInputAtThePromptEndXov) {
    TempDir dir;
    TerminalRun t(dir);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for("xov  1>> ")) << t.screen();
    for (int k = 0; k < 2; ++k) {
        t.type("\x04");
        ASSERT_TRUE(t.wait_for("xov  1>> ")) << t.screen();
    }
    t.type("\x04");
    EXPECT_TRUE(t.wait_for("...Exit xov: ")) << t.screen();
    EXPECT_EQ(t.end(), 0) << t.screen();
}

}  // namespace
