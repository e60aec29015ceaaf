#include "common/textout.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/console.h"
#include "common/platform.h"
#include "common/tempjournal.h"

namespace xov {

namespace {

// Writes n bytes to fd; 0 when all were written, else the error number.
int write_all(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        if (const int e = injected_write_errno(); e > 0) return e;
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (w == 0) return EIO;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return 0;
}

// True when the six characters of s hold a digit, a capital and a small
// letter: the temporary names of the writers are made so, which no backup
// name (path.BBBBBB) is.
bool temp_suffix(std::string_view s) {
    if (s.size() != 6) return false;
    bool digit = false, upper = false, lower = false;
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isdigit(u))
            digit = true;
        else if (std::isupper(u))
            upper = true;
        else if (std::islower(u))
            lower = true;
        else
            return false;
    }
    return digit && upper && lower;
}

// Six characters for a temporary name: letters and digits, with a digit,
// a capital and a small letter among them (temp_suffix).  Drawn before
// any file is made, so that no name is made and given up again (a run
// killed between the two would leave a file not known as a temporary).
std::string temp_chars() {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937_64 gen = [] {
        std::random_device rd;
        std::seed_seq seq{static_cast<std::uint64_t>(rd()), static_cast<std::uint64_t>(::getpid()),
                          static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
        return std::mt19937_64(seq);
    }();
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kChars) - 2);
    for (;;) {
        std::string s(6, ' ');
        for (char& c : s) c = kChars[pick(gen)];
        if (temp_suffix(s)) return s;
    }
}

// A new file of its own beside path (path.XXXXXX) with the permissions a
// newly created file gets; its descriptor, or -1 with errno set.  The six
// characters always pass temp_suffix, so that the name is never a backup
// name of path (path.BBBBBB); the file is recorded as this run's, so that
// what a killed run leaves is known as its temporary (tempjournal.h).
int temp_beside(const std::string& path, std::string& tmpl) {
    int fd = -1;
    for (int tries = 0;; ++tries) {
        tmpl = path + "." + temp_chars();
        struct stat st {};
        if (::lstat(tmpl.c_str(), &st) == 0) {
            if (tries >= 100) {
                errno = EEXIST;
                return -1;
            }
            continue;
        }
        // Recorded before it is made, so that a kill in between leaves no
        // file that no later run knows for a temporary.
        record_temp_to_come(tmpl);
        fd = ::open(tmpl.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) break;
        if (errno != EEXIST || tries >= 100) return -1;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(tmpl.c_str());
        errno = err;
        return -1;
    }
    record_temp(tmpl, fd);
    return fd;
}

// The same, for a name the writers make for themselves (the sixth backup
// set aside): no leftovers are cleared for it.
std::string make_temp_name(const std::string& path) {
    std::string tmpl;
    const int fd = temp_beside(path, tmpl);
    if (fd < 0) return {};
    ::close(fd);
    return tmpl;
}

}  // namespace

std::string temp_name_beside(const std::string& path) {
    clear_leftovers(path);
    return make_temp_name(path);
}

void clear_leftovers(const std::string& path) { clear_recorded_leftovers(path); }

int injected_write_errno() {
    const char* e = std::getenv("XOV_TEST_WRITE_ERRNO");
    return e ? std::atoi(e) : 0;
}

std::string set_aside(const std::string& name) {
    const std::string tmpl = make_temp_name(name);
    if (tmpl.empty()) return {};
    record_temp_as(tmpl, name);
    if (std::rename(name.c_str(), tmpl.c_str()) != 0) {
        ::unlink(tmpl.c_str());
        return {};
    }
    return tmpl;
}

namespace {

constexpr int kMaxBackups = 6;  // name.B ... name.BBBBBB

std::string backup(const std::string& name, int nb) { return name + "." + std::string(static_cast<std::size_t>(nb), 'B'); }

}  // namespace

std::string backupname(const std::string& name) {
    for (int nb = 1; nb < kMaxBackups; ++nb)
        if (!file_present(backup(name, nb))) return backup(name, nb);
    return backup(name, kMaxBackups);
}

bool Aside::move(const std::string& name) {
    *this = Aside{};
    const std::string bak = backupname(name);
    std::string displaced;
    // All six backups taken: the sixth waits under a name of its own.
    if (file_present(bak)) {
        displaced = set_aside(bak);
        if (displaced.empty()) return false;
    }
    if (std::rename(name.c_str(), bak.c_str()) != 0) {
        const int err = errno;
        if (!displaced.empty()) std::rename(displaced.c_str(), bak.c_str());
        errno = err;
        return false;
    }
    name_ = name;
    older_ = bak;
    displaced_ = displaced;
    return true;
}

void Aside::keep() {
    if (!displaced_.empty()) {
        ::unlink(displaced_.c_str());
        clear_leftovers(displaced_);
    }
    if (!older_.empty()) outln(" +++ file already exists, original moved to " + older_);
    *this = Aside{};
}

void Aside::restore() {
    if (!older_.empty()) std::rename(older_.c_str(), name_.c_str());
    if (!displaced_.empty()) {
        std::rename(displaced_.c_str(), older_.c_str());
        clear_leftovers(displaced_);
    }
    *this = Aside{};
}

bool put_in_place(const std::string& made, const std::string& name) {
    Aside aside;
    bool done = false;
    if (file_present(name) && !aside.move(name)) {
        const int err = errno;
        ::unlink(made.c_str());
        report_write_failure(name, err);
    } else if (std::rename(made.c_str(), name.c_str()) != 0) {
        const int err = errno;
        ::unlink(made.c_str());
        aside.restore();
        report_write_failure(name, err);
    } else {
        aside.keep();
        done = true;
    }
    clear_leftovers(name);
    return done;
}

std::string write_failure_reason(int err) {
    switch (err) {
        case ENOSPC:
        case EDQUOT: return "disk full";
        case EACCES:
        case EPERM: return "permission denied";
        case 0: return "write error";
        default: break;
    }
    std::string s = std::strerror(err);
    if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
    return s;
}

void report_write_failure(const std::string& name, int err) {
    outln(" *** cannot write " + name + ": " + write_failure_reason(err) + ", NO file written ***");
}

bool OutFile::Buf::drain() {
    const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
    // After a failure nothing more goes to the file.
    if (err == 0 && n > 0) err = fd >= 0 ? write_all(fd, pbase(), n) : EBADF;
    setp(data.data(), data.data() + data.size());
    return err == 0;
}

OutFile::Buf::int_type OutFile::Buf::overflow(int_type c) {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

std::streamsize OutFile::Buf::xsputn(const char* s, std::streamsize n) {
    const auto room = static_cast<std::streamsize>(epptr() - pptr());
    if (n <= room) {
        traits_type::copy(pptr(), s, static_cast<std::size_t>(n));
        pbump(static_cast<int>(n));
        return n;
    }
    // A large piece goes to the file at once, after what is held.
    if (!drain()) return 0;
    if (n < static_cast<std::streamsize>(data.size())) return xsputn(s, n);
    err = write_all(fd, s, static_cast<std::size_t>(n));
    return err == 0 ? n : 0;
}

OutFile::OutFile() : std::ostream(nullptr) {
    rdbuf(&buf_);
    setstate(badbit);
}

OutFile::~OutFile() {
    if (is_open()) close();
}

void OutFile::start(const std::string& path) {
    if (is_open()) close();
    name_ = path;
    temp_.clear();
    keep_older_ = false;
    aside_ = Aside{};
    oldsize_ = -1;
    ok_ = true;
    buf_.err = 0;
    setstate(badbit);
}

bool OutFile::open(const std::string& path, bool append) {
    start(path);
    struct stat st {};
    const bool existed = ::stat(path.c_str(), &st) == 0;
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) return false;
    regular_ = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // An appended file is cut back to this length when the writing fails.
    if (append && existed && regular_) oldsize_ = static_cast<long long>(st.st_size);
    buf_.fd = fd;
    clear();
    return true;
}

bool OutFile::open_replacing(const std::string& path) {
    start(path);
    clear_leftovers(path);
    const int fd = temp_beside(path, temp_);
    if (fd < 0) {
        temp_.clear();
        return false;
    }
    regular_ = true;
    buf_.fd = fd;
    clear();
    return true;
}

bool OutFile::open_keeping_older(const std::string& path) {
    if (!open_replacing(path)) return false;
    keep_older_ = true;
    return true;
}

namespace {

// The files of this run whose last write failed, by their full names.
std::set<std::string>& failed_writes() {
    static std::set<std::string> names;
    return names;
}

std::string full_name(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path a = std::filesystem::absolute(path, ec);
    return ec ? path : a.lexically_normal().string();
}

}  // namespace

bool write_failed(const std::string& path) { return failed_writes().count(full_name(path)) > 0; }

bool OutFile::close() {
    if (!is_open()) return ok_;
    bool good = buf_.drain() && !bad();
    int err = buf_.err;
    if (::close(buf_.fd) != 0 && errno != EINTR && good) {
        good = false;
        err = errno;
    }
    buf_.fd = -1;
    setstate(badbit);
    if (good && !temp_.empty()) {
        // The new file is whole: only now does an older one go to its
        // backup name (the sixth backup giving way) and the new one take
        // the name.
        if (keep_older_ && file_present(name_) && !aside_.move(name_)) {
            good = false;
            err = errno;
        } else if (std::rename(temp_.c_str(), name_.c_str()) != 0) {
            good = false;
            err = errno;
            aside_.restore();
        }
    }
    if (good) aside_.keep();
    if (!good) {
        report_write_failure(name_, err);
        if (!temp_.empty()) {
            // The older file has its name.
            ::unlink(temp_.c_str());
        } else if (!regular_) {
            // A device or pipe: nothing to remove or cut back.
        } else if (oldsize_ >= 0) {
            // What the file held before stays; the part added goes.
            if (::truncate(name_.c_str(), static_cast<off_t>(oldsize_)) != 0) {}
        } else {
            ::unlink(name_.c_str());
        }
    }
    if (good)
        failed_writes().erase(full_name(name_));
    else
        failed_writes().insert(full_name(name_));
    if (!temp_.empty()) clear_leftovers(name_);
    ok_ = good;
    return good;
}

namespace {

// True when path is a regular file holding exactly text.
bool file_holds(const std::string& path, std::string_view text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) == text.size();
    std::string old(same ? text.size() : 0, '\0');
    for (std::size_t done = 0; same && done < old.size();) {
        const ssize_t n = ::read(fd, old.data() + done, old.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            same = false;
        else
            done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return same && old == text;
}

}  // namespace

int write_whole(const std::string& path, std::string_view text) {
    // Nothing to change: the file is left as it stands, and no time goes to
    // waiting for the disk (the directory files are written at every start
    // and exit).
    clear_leftovers(path);
    if (file_holds(path, text)) return 0;
    std::string tmpl;
    const int fd = temp_beside(path, tmpl);
    if (fd < 0) return errno;
    int err = write_all(fd, text.data(), text.size());
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
    if (err == 0 && std::rename(tmpl.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) ::unlink(tmpl.c_str());
    clear_leftovers(path);
    return err;
}

}  // namespace xov
