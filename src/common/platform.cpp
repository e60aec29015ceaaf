/*
 * Implements the platform layer on POSIX: the clock string and its fixed-column minute and second
 * fields, processor time, shell commands through std::system, and file operations through
 * std::filesystem. Every file call passes an error code, so a failure shows only as a false result
 * and never throws.
 */
#include "common/platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/console.h"

namespace xov {

std::string datestr() {
    std::time_t t = std::time(nullptr);
    std::tm tmv{};
    localtime_r(&t, &tmv);
    char buf[32];
    std::strftime(buf, sizeof buf, "%a %b %e %H:%M:%S %Y", &tmv);
    std::string s(buf);
    // Pads or cuts to 24 characters so the fixed columns that clock_minsec reads always exist; %e
    // pads a one-digit day with a blank, keeping the width.
    s.resize(24, ' ');
    return s;
}

void clock_minsec(int& minutes, int& seconds) {
    const std::string d = datestr();
    // In "Sun Dec 13 09:06:20 2026", indices 14–15 hold "06" and 17–18 hold "20", giving 6 minutes
    // and 20 seconds.
    minutes = (d[14] - '0') * 10 + (d[15] - '0');
    seconds = (d[17] - '0') * 10 + (d[18] - '0');
}

float cputime() { return static_cast<float>(std::clock()) / static_cast<float>(CLOCKS_PER_SEC); }

std::string shquote(std::string_view s) {
    std::string r = "'";
    for (char c : s) {
        // A quote closes the quoted run, adds an escaped quote and reopens it: it's becomes
        // 'it'\''s'.
        if (c == '\'')
            r += "'\\''";
        else
            r += c;
    }
    r += '\'';
    return r;
}

int shell_run(const std::string& cmd) {
    // Flushing our buffered output and all C streams first keeps the command's output after ours.
    flush_output();
    std::fflush(nullptr);
    int st = std::system(cmd.c_str());
    if (st == -1) return -1;
    // A shell that could not start, or a command ended by a signal, gives -1.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

void shell_background(const std::string& cmd) {
    flush_output();
    std::fflush(nullptr);
    // The shell starts the command in the background and returns at once; its
    // output is kept away from ours.
    const std::string line = "( " + cmd + " ) </dev/null >/dev/null 2>&1 &";
    (void)std::system(line.c_str());
}

namespace {

// A regular file (links followed) that this process may execute.
bool executable_file(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && access(path.c_str(), X_OK) == 0;
}

std::string home_folder() {
    if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') return h;
    // The password entry is used when HOME is unset or empty; with neither, "~/x" is looked up as
    // "/x".
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
    return {};
}

}  // namespace

bool program_runnable(std::string_view prog) {
    if (prog.empty()) return false;
    if (prog.starts_with("~/")) return executable_file(home_folder() + std::string(prog.substr(1)));
    if (prog.find('/') != std::string_view::npos) return executable_file(std::string(prog));
    // A bare name: each folder of PATH in turn, an empty entry meaning the
    // working folder.
    const char* path = std::getenv("PATH");
    const std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    for (std::size_t b = 0;;) {
        // e is the next colon or the end, so "a::b" yields an empty middle entry, searched as ".".
        const std::size_t e = std::min(dirs.find(':', b), dirs.size());
        const std::string dir(dirs.substr(b, e - b));
        if (executable_file((dir.empty() ? std::string(".") : dir) + "/" + std::string(prog))) return true;
        if (e == dirs.size()) return false;
        b = e + 1;
    }
}

bool file_exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

bool file_present(const std::string& path) {
    std::error_code ec;
    // symlink_status does not follow the link, so a dangling link counts here but not in
    // file_exists.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

bool file_delete(const std::string& path) {
    std::error_code ec;
    return std::filesystem::remove(path, ec);
}

bool file_rename(const std::string& from, const std::string& to) {
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    return !ec;
}

bool file_copy(const std::string& from, const std::string& to) {
    std::error_code ec;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    return !ec;
}

}  // namespace xov
