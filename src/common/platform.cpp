#include "common/platform.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include <sys/wait.h>

namespace xov {

std::string datestr() {
    std::time_t t = std::time(nullptr);
    std::tm tmv{};
    localtime_r(&t, &tmv);
    char buf[32];
    std::strftime(buf, sizeof buf, "%a %b %e %H:%M:%S %Y", &tmv);
    std::string s(buf);
    s.resize(24, ' ');
    return s;
}

void clock_minsec(int& minutes, int& seconds) {
    const std::string d = datestr();
    minutes = (d[14] - '0') * 10 + (d[15] - '0');
    seconds = (d[17] - '0') * 10 + (d[18] - '0');
}

float cputime() { return static_cast<float>(std::clock()) / static_cast<float>(CLOCKS_PER_SEC); }

std::string shquote(std::string_view s) {
    std::string r = "'";
    for (char c : s) {
        if (c == '\'')
            r += "'\\''";
        else
            r += c;
    }
    r += '\'';
    return r;
}

int shell_run(const std::string& cmd) {
    std::fflush(nullptr);
    int st = std::system(cmd.c_str());
    if (st == -1) return -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

void shell_background(const std::string& cmd) {
    std::fflush(nullptr);
    // The shell starts the command in the background and returns at once; its
    // output is kept away from ours.
    const std::string line = "( " + cmd + " ) </dev/null >/dev/null 2>&1 &";
    (void)std::system(line.c_str());
}

bool file_exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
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
