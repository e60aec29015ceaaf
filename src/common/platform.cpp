#include "common/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

bool write_file_atomic(const std::string& path, std::string_view text) {
    std::string tmpl = path + ".XXXXXX";
    const int fd = mkstemp(tmpl.data());
    if (fd < 0) return false;
    const mode_t mask = umask(0);
    umask(mask);
    bool ok = fchmod(fd, 0666 & ~mask) == 0;
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
        } else {
            done += static_cast<std::size_t>(n);
        }
    }
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && std::rename(tmpl.c_str(), path.c_str()) == 0;
    if (!ok) unlink(tmpl.c_str());
    return ok;
}

}  // namespace xov
