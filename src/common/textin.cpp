/*
 * Reads a file whole through POSIX calls and reports failure as an error number rather than an
 * exception, then turns that number into a short lower-case reason for the one-line message.
 * read_whole either fills text completely or leaves it empty; report_read_failure builds its line
 * through read_failure_reason.
 */
#include "common/textin.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/console.h"

namespace xov {

int read_whole(const std::string& path, std::string& text) {
    text.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return err;
    }
    // A folder opens for reading; its first read would fail.
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return EISDIR;
    }
    char buf[1 << 16];
    int err = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // An interrupted read is retried rather than counted as a failure.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = errno;
            break;
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // A failure after some chunks were appended still leaves text empty, so callers never see part
    // of a file.
    if (err != 0) text.clear();
    return err;
}

std::string read_failure_reason(int err) {
    switch (err) {
        case EACCES:
        case EPERM: return "permission denied";
        case EISDIR: return "it is a folder";
        case 0: return "read error";
        default: break;
    }
    std::string s = std::strerror(err);
    // The system text's first letter is lowered so it reads mid-sentence after "cannot read NAME:
    // ".
    if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
    return s;
}

void report_read_failure(const std::string& name, int err) {
    outln(" *** cannot read " + name + ": " + read_failure_reason(err) + " ***");
}

}  // namespace xov
