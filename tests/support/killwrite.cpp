// A run killed while it writes, for the end-to-end tests: loaded into the
// program with LD_PRELOAD, this library ends the process with SIGKILL at
// its first write() to a file whose name (without its folder) begins with
// the text of XOV_KILL_AT_WRITE.  Every other write goes through as it is.
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/syscall.h>
#include <unistd.h>

extern "C" ssize_t write(int fd, const void* buf, size_t n) {
    const char* want = std::getenv("XOV_KILL_AT_WRITE");
    if (want != nullptr && *want != '\0') {
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        char path[PATH_MAX];
        const ssize_t k = ::readlink(link, path, sizeof path - 1);
        if (k > 0) {
            path[k] = '\0';
            const char* slash = std::strrchr(path, '/');
            const char* base = slash != nullptr ? slash + 1 : path;
            if (std::strncmp(base, want, std::strlen(want)) == 0) std::raise(SIGKILL);
        }
    }
    return static_cast<ssize_t>(::syscall(SYS_write, fd, buf, n));
}
