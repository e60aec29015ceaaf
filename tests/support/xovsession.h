// The real xov binary driven one line at a time: each line is sent when
// the program waits at the expected prompt, so that a test can change the
// program's files (the viewer's hand marks) between two answers.  The
// program runs under setsid in the test's directory, as run_xov does.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/testsupport.h"

namespace xovtest {

class XovSession {
public:
    // Starts the program in dir with the extra environment entries
    // "NAME=value".
    explicit XovSession(const TempDir& dir, const std::vector<std::string>& env = {}) {
        // A program that has ended must not end the test with its pipe.
        signal(SIGPIPE, SIG_IGN);
        int in[2], outp[2];
        if (pipe(in) != 0 || pipe(outp) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(dir.path().c_str()) != 0) _exit(126);
            dup2(in[0], STDIN_FILENO);
            dup2(outp[1], STDOUT_FILENO);
            dup2(outp[1], STDERR_FILENO);
            close(in[0]);
            close(in[1]);
            close(outp[0]);
            close(outp[1]);
            for (const std::string& e : env) {
                const auto eq = e.find('=');
                setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
            }
            execlp("setsid", "setsid", "--wait", XOV_BINARY, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(outp[1]);
        to_ = in[1];
        from_ = outp[0];
    }
    ~XovSession() {
        if (to_ >= 0) close(to_);
        if (pid_ > 0 && !done_) {
            kill(pid_, SIGKILL);
            int st = 0;
            waitpid(pid_, &st, 0);
        }
        if (from_ >= 0) close(from_);
    }
    XovSession(const XovSession&) = delete;
    XovSession& operator=(const XovSession&) = delete;

    // Waits until the output written since the last line sent ends with
    // `prompt`; false when the program ends or 30 s pass first.
    bool wait_for(const std::string& prompt) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            const std::string since = out_.substr(mark_);
            if (since.size() >= prompt.size() && since.compare(since.size() - prompt.size(), prompt.size(), prompt) == 0)
                return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{from_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            char buf[4096];
            const ssize_t n = read(from_, buf, sizeof buf);
            if (n <= 0) return false;
            out_.append(buf, static_cast<std::size_t>(n));
        }
    }

    // Sends one line, then waits for the prompt (none: no wait).
    bool send(const std::string& line, const std::string& prompt = "") {
        mark_ = out_.size();
        const std::string l = line + "\n";
        if (write(to_, l.data(), l.size()) != static_cast<ssize_t>(l.size())) return false;
        return prompt.empty() || wait_for(prompt);
    }

    // Sends the rest of the input, ends it and waits for the program to
    // end: the whole output and the exit status.
    XovRun finish(const std::string& rest) {
        if (!rest.empty() && write(to_, rest.data(), rest.size()) != static_cast<ssize_t>(rest.size())) return {};
        close(to_);
        to_ = -1;
        char buf[4096];
        ssize_t n = 0;
        while ((n = read(from_, buf, sizeof buf)) > 0) out_.append(buf, static_cast<std::size_t>(n));
        int st = 0;
        waitpid(pid_, &st, 0);
        done_ = true;
        XovRun r;
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        r.output = out_;
        r.lines = split_lines(out_);
        expect_no_sanitizer_report(out_);
        return r;
    }

    const std::string& output() const { return out_; }

private:
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    bool done_ = false;
    std::string out_;
    std::size_t mark_ = 0;
};

}  // namespace xovtest
