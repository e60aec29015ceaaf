// Runs of the real program under conditions a machine imposes on it: a
// file-size limit as a batch queue sets it, and a kill at the first write
// to a given file (for tests of what a killed run leaves behind).
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/testsupport.h"

namespace xovtest {

// As run_xov, with no file the program writes allowed to grow past
// max_bytes ("ulimit -f"): the signal of a write past the limit keeps its
// default action.  The output comes through a pipe, which the limit does
// not touch.  The status is -1 when a signal ended the program.
inline XovRun run_xov_with_file_limit(const TempDir& dir, const std::string& script, long long max_bytes) {
    const std::string in = dir.path().string() + ".script";
    {
        std::ofstream f(in, std::ios::binary);
        f << script;
    }
    XovRun r;
    int outp[2];
    if (pipe(outp) != 0) return r;
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(126);
        if (!std::freopen(in.c_str(), "r", stdin)) _exit(126);
        dup2(outp[1], STDOUT_FILENO);
        dup2(outp[1], STDERR_FILENO);
        close(outp[0]);
        close(outp[1]);
        rlimit rl{};
        getrlimit(RLIMIT_FSIZE, &rl);
        rl.rlim_cur = static_cast<rlim_t>(max_bytes);
        if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(126);
        std::signal(SIGXFSZ, SIG_DFL);
        execlp("setsid", "setsid", "--wait", XOV_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(outp[1]);
    char buf[65536];
    for (;;) {
        const ssize_t n = read(outp[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        r.output.append(buf, static_cast<std::size_t>(n));
    }
    close(outp[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.lines = split_lines(r.output);
    expect_no_sanitizer_report(r.output);
    std::filesystem::remove(in);
    return r;
}

#ifdef XOV_KILLWRITE
// The environment entries for run_xov that kill the program (SIGKILL) at
// its first write to a file whose name begins with `name`.
// In a sanitizer build the preloaded library stands before the sanitizer's
// runtime, which the runtime refuses unless told that the order is meant.
inline std::vector<std::string> kill_at_first_write(const std::string& name) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asan_options = std::string(asan != nullptr ? asan : "") + (asan != nullptr && *asan != '\0' ? ":" : "") +
                                     "verify_asan_link_order=0";
    return {std::string("LD_PRELOAD=") + XOV_KILLWRITE, "XOV_KILL_AT_WRITE=" + name, "ASAN_OPTIONS=" + asan_options};
}

// The environment entries for run_xov that kill the program (SIGKILL) just
// before its step-th step on a file whose name begins with one of `names`
// (a write, an fsync, a rename, a link or an unlink with such a file on
// either side, counted from 1 over the whole run).  With `log` given,
// every step counted is appended there as a line "N what name [name]".
inline std::vector<std::string> kill_at_step(const std::vector<std::string>& names, int step, const std::string& log = {}) {
    std::vector<std::string> env = kill_at_first_write("");
    env[1] = "XOV_KILL_STEP=" + std::to_string(step);
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : ",") + n;
    env.push_back("XOV_KILL_NAMES=" + list);
    if (!log.empty()) env.push_back("XOV_KILL_LOG=" + log);
    return env;
}

// The environment entries for run_xov that make every write to a file
// whose name begins with one of `names` fail with ENOSPC, as on a full
// disk, while the other files are written.
inline std::vector<std::string> failing_writes(const std::vector<std::string>& names) {
    std::vector<std::string> env = kill_at_first_write("");
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : ",") + n;
    env[1] = "XOV_FAIL_WRITES=" + list;
    return env;
}
#endif

}  // namespace xovtest
