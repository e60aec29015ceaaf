// A run killed while it writes, for the end-to-end tests: loaded into the
// program with LD_PRELOAD, this library ends the process with SIGKILL
//  - at its first write() to a file whose name (without its folder) begins
//    with the text of XOV_KILL_AT_WRITE;
//  - at its Nth step on the files named by XOV_KILL_NAMES (texts separated
//    by commas; a file counts when its name without the folder begins with
//    one of them), N being XOV_KILL_STEP.  A step is a write to such a
//    file (write, writev, pwrite), an fsync of it, a rename, link or
//    unlink (remove) with such a file on either side.  The process is
//    killed before the step is done, so that the runs with N = 1, 2, ...
//    leave the files as they stand after each step of the run.  With
//    XOV_KILL_LOG naming a file, every step counted is appended to it as
//    a line "N what name [name]".
// A write to a file whose name begins with one of the texts of
// XOV_FAIL_WRITES (separated by commas) fails with ENOSPC, as on a full
// disk; the other files are written.
// Every other call goes through as it is.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// The name of a path without its folder.
const char* base_of(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// The file an open descriptor stands for, or an empty text.
void fd_path(int fd, char* path, std::size_t size) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t k = ::readlink(link, path, size - 1);
    path[k > 0 ? k : 0] = '\0';
}

bool begins(const char* name, const char* want, std::size_t n) { return n > 0 && std::strncmp(name, want, n) == 0; }

// True when the file's name begins with one of the texts of the variable
// `var` (XOV_KILL_NAMES unless given).
bool watched(const char* path, const char* var = "XOV_KILL_NAMES") {
    const char* names = std::getenv(var);
    if (names == nullptr || path == nullptr || *path == '\0') return false;
    const char* base = base_of(path);
    for (const char* p = names;;) {
        const char* comma = std::strchr(p, ',');
        const std::size_t n = comma != nullptr ? static_cast<std::size_t>(comma - p) : std::strlen(p);
        if (begins(base, p, n)) return true;
        if (comma == nullptr) return false;
        p = comma + 1;
    }
}

void log_step(long n, const char* what, const char* a, const char* b) {
    const char* log = std::getenv("XOV_KILL_LOG");
    if (log == nullptr || *log == '\0') return;
    char line[2 * PATH_MAX + 64];
    const int len = std::snprintf(line, sizeof line, "%ld %s %s%s%s\n", n, what, base_of(a), b != nullptr ? " " : "",
                                  b != nullptr ? base_of(b) : "");
    const long fd = ::syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (len > 0) ::syscall(SYS_write, fd, line, static_cast<std::size_t>(len < static_cast<int>(sizeof line) ? len : sizeof line - 1));
    ::syscall(SYS_close, fd);
}

// One step on the files a and b (b may be null): counted when either is
// watched, and the process ends when it is the step asked for.
void step(const char* what, const char* a, const char* b = nullptr) {
    static long count = 0;
    const char* want = std::getenv("XOV_KILL_STEP");
    if (want == nullptr || !(watched(a) || watched(b))) return;
    ++count;
    log_step(count, what, a, b);
    if (count == std::atol(want)) std::raise(SIGKILL);
}

// A write to descriptor fd: the first-write rule and the step rule.
// False when the write is to fail as on a full disk.
bool before_write(int fd, const char* what) {
    const char* want = std::getenv("XOV_KILL_AT_WRITE");
    const bool first = want != nullptr && *want != '\0';
    const bool fail = std::getenv("XOV_FAIL_WRITES") != nullptr;
    if (!first && !fail && std::getenv("XOV_KILL_STEP") == nullptr) return true;
    char path[PATH_MAX];
    fd_path(fd, path, sizeof path);
    if (path[0] == '\0') return true;
    if (first && begins(base_of(path), want, std::strlen(want))) std::raise(SIGKILL);
    step(what, path);
    if (fail && std::strcmp(what, "write") == 0 && watched(path, "XOV_FAIL_WRITES")) {
        errno = ENOSPC;
        return false;
    }
    return true;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buf, size_t n) {
    if (!before_write(fd, "write")) return -1;
    return static_cast<ssize_t>(::syscall(SYS_write, fd, buf, n));
}

extern "C" ssize_t writev(int fd, const struct iovec* iov, int count) {
    if (!before_write(fd, "write")) return -1;
    return static_cast<ssize_t>(::syscall(SYS_writev, fd, iov, count));
}

extern "C" ssize_t pwrite(int fd, const void* buf, size_t n, off_t off) {
    if (!before_write(fd, "write")) return -1;
    return static_cast<ssize_t>(::syscall(SYS_pwrite64, fd, buf, n, off));
}

extern "C" ssize_t pwrite64(int fd, const void* buf, size_t n, off_t off) {
    if (!before_write(fd, "write")) return -1;
    return static_cast<ssize_t>(::syscall(SYS_pwrite64, fd, buf, n, off));
}

extern "C" int fsync(int fd) {
    before_write(fd, "fsync");
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int fdatasync(int fd) {
    before_write(fd, "fsync");
    return static_cast<int>(::syscall(SYS_fdatasync, fd));
}

extern "C" int rename(const char* from, const char* to) {
    step("rename", from, to);
    return static_cast<int>(::syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
}

extern "C" int link(const char* from, const char* to) {
    step("link", from, to);
    return static_cast<int>(::syscall(SYS_linkat, AT_FDCWD, from, AT_FDCWD, to, 0));
}

extern "C" int unlink(const char* path) {
    step("unlink", path);
    return static_cast<int>(::syscall(SYS_unlinkat, AT_FDCWD, path, 0));
}

extern "C" int remove(const char* path) {
    step("unlink", path);
    const long r = ::syscall(SYS_unlinkat, AT_FDCWD, path, 0);
    if (r == 0 || errno != EISDIR) return static_cast<int>(r);
    return static_cast<int>(::syscall(SYS_unlinkat, AT_FDCWD, path, AT_REMOVEDIR));
}
