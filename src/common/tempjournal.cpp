#include "common/tempjournal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/console.h"
#include "common/waitlock.h"

namespace xov {

namespace {

namespace fs = std::filesystem;

// One recorded temporary: the run that made it and the file it was.
struct Entry {
    long pid = 0;
    unsigned long long start = 0;
    unsigned long long dev = 0, ino = 0;
    std::string name;  // in the record's folder
};

fs::path folder_of(const std::string& path) {
    const fs::path p(path);
    return p.has_parent_path() ? p.parent_path() : fs::path(".");
}

// When process pid started, in clock ticks after the boot (the 22nd field
// of /proc/pid/stat); 0 when it cannot be told.  With the process number
// it names one run: a number that a later process took over starts later.
unsigned long long start_time(long pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string s;
    if (!std::getline(f, s)) return 0;
    const std::size_t close = s.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream in(s.substr(close + 1));
    std::string w;
    for (int field = 3; field <= 22; ++field)
        if (!(in >> w)) return 0;
    try {
        return std::stoull(w);
    } catch (...) {
        return 0;
    }
}

// This run's start time, read once (again in a process forked from it).
unsigned long long own_start() {
    static long pid = 0;
    static unsigned long long t = 0;
    const long now = static_cast<long>(::getpid());
    if (pid != now) {
        pid = now;
        t = start_time(now);
    }
    return t;
}

bool is_own(const Entry& e) { return e.pid == static_cast<long>(::getpid()) && e.start == own_start(); }

// Whether the run of an entry is still going.
bool still_running(const Entry& e) {
    if (is_own(e)) return true;
    const unsigned long long t = start_time(e.pid);
    if (t != 0) return t == e.start;
    // No process table to read: a process of that number counts.
    return ::kill(static_cast<pid_t>(e.pid), 0) == 0 || errno == EPERM;
}

std::string line_of(const Entry& e) {
    return std::to_string(e.pid) + " " + std::to_string(e.start) + " " + std::to_string(e.dev) + " " + std::to_string(e.ino) + " " + e.name +
           "\n";
}

bool parse(const std::string& line, Entry& e) {
    std::istringstream in(line);
    if (!(in >> e.pid >> e.start >> e.dev >> e.ino)) return false;
    if (in.get() != ' ') return false;
    std::getline(in, e.name);
    return !e.name.empty() && e.name.find('/') == std::string::npos;
}

// The file an entry names, when it is still the file recorded.
bool still_the_file(const fs::path& folder, const Entry& e, struct stat& st) {
    return ::lstat((folder / e.name).c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_dev) == e.dev &&
           static_cast<unsigned long long>(st.st_ino) == e.ino;
}

// name.BBBBBB.XXXXXX: a sixth backup set aside; its name, else empty.
std::string sixth_of(const std::string& name) {
    const std::string tag = ".BBBBBB.";
    if (name.size() < tag.size() + 6) return {};
    const std::size_t at = name.size() - 6 - tag.size();
    if (name.compare(at, tag.size(), tag) != 0) return {};
    return name.substr(0, at + tag.size() - 1);
}

bool write_all(int fd, const std::string& s) {
    std::size_t done = 0;
    while (done < s.size()) {
        const ssize_t w = ::write(fd, s.data() + done, s.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += static_cast<std::size_t>(w);
    }
    return true;
}

// Says once per record that the file of the record's name is none of
// xov's (a link, a file that is not plain, or one holding lines of another
// kind): it is left as it is, and no temporary is recorded there.
void not_ours(const fs::path& file) {
    static std::vector<std::string> said;
    const std::string n = fs::absolute(file).lexically_normal().string();
    if (std::find(said.begin(), said.end(), n) != said.end()) return;
    said.push_back(n);
    outln("  +++ " + n + " is not xov's record of its temporary files: left as it is, no temporary recorded there +++");
}

// Whether the open record fd is a plain file whose every line is one of
// xov's (an empty one is).
bool ours(int fd, const fs::path& file) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        not_ours(file);
        return false;
    }
    std::string text;
    char buf[4096];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        at += n;
    }
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        Entry e;
        if (!parse(line, e)) {
            not_ours(file);
            return false;
        }
    }
    return true;
}

// Holds the record's lock for as long as it lives.  The record is removed
// when it holds nothing more, so the file locked must still be the one of
// that name once the lock is held; else it is opened again.
class Locked {
public:
    Locked(const fs::path& file, int flags) : file_(file) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        for (int tries = 0; tries < 100; ++tries) {
            // A link is never followed: the record is a plain file of the
            // folder's own.
            fd_ = ::open(file.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0666 & ~mask);
            if (fd_ < 0 && errno == ELOOP) not_ours(file);
            if (fd_ < 0) return;
            struct stat held {}, named {};
            if (lock_waiting(fd_, "the record " + fs::absolute(file).lexically_normal().string()) && ::fstat(fd_, &held) == 0 && ::stat(file.c_str(), &named) == 0 &&
                held.st_dev == named.st_dev && held.st_ino == named.st_ino)
                return;
            ::close(fd_);
            fd_ = -1;
        }
    }
    // Removes the record, while its lock is held.
    void remove() const { ::unlink(file_.c_str()); }
    ~Locked() {
        if (fd_ >= 0) ::close(fd_);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    int fd() const { return fd_; }

private:
    fs::path file_;
    int fd_ = -1;
};

}  // namespace

namespace {

void record(const std::string& path, const struct stat& st) {
    Entry e;
    e.pid = static_cast<long>(::getpid());
    e.start = own_start();
    e.dev = static_cast<unsigned long long>(st.st_dev);
    e.ino = static_cast<unsigned long long>(st.st_ino);
    e.name = fs::path(path).filename().string();
    const fs::path file = folder_of(path) / kTempRecord;
    const Locked rec(file, O_RDWR | O_CREAT | O_APPEND);
    if (rec.fd() >= 0 && ours(rec.fd(), file)) write_all(rec.fd(), line_of(e));
}

}  // namespace

void record_temp(const std::string& path, int fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0) record(path, st);
}

void record_temp(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) record(path, st);
}

void clear_recorded_leftovers(const std::string& path) {
    const fs::path folder = folder_of(path);
    const Locked rec(folder / kTempRecord, O_RDWR);
    if (rec.fd() < 0 || !ours(rec.fd(), folder / kTempRecord)) return;
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(rec.fd(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    std::vector<Entry> kept;
    std::map<std::string, std::vector<std::string>> sixths;  // by the sixth backup's name
    std::istringstream in(text);
    bool changed = false;
    for (std::string line; std::getline(in, line);) {
        Entry e;
        if (!parse(line, e)) {
            changed = true;
            continue;
        }
        struct stat st {};
        const bool there = still_the_file(folder, e, st);
        if (still_running(e)) {
            // A file of this run or of another run still going: kept,
            // while it is there.
            if (there)
                kept.push_back(e);
            else
                changed = true;
            continue;
        }
        changed = true;
        if (!there) continue;
        const std::string sixth = sixth_of(e.name);
        if (!sixth.empty())
            sixths[sixth].push_back(e.name);
        else
            ::unlink((folder / e.name).c_str());
    }
    // The sixth backup waits under a name of its own between the two
    // renames that make room for a new backup: where the run was killed
    // before the older file took the sixth's name, it is still the sixth
    // backup and gets its name back (the largest, when a file was left
    // empty by a kill before it was moved there); where the name is taken,
    // it was given up.
    for (auto& [sixth, names] : sixths) {
        std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
            std::error_code e1, e2;
            return fs::file_size(folder / a, e1) > fs::file_size(folder / b, e2);
        });
        for (const std::string& n : names) {
            struct stat st {};
            if (::lstat((folder / sixth).c_str(), &st) != 0 && errno == ENOENT &&
                std::rename((folder / n).c_str(), (folder / sixth).c_str()) == 0)
                continue;
            ::unlink((folder / n).c_str());
        }
    }
    if (kept.empty()) {
        rec.remove();
        return;
    }
    if (!changed) return;
    std::string rest;
    for (const Entry& e : kept) rest += line_of(e);
    if (::ftruncate(rec.fd(), 0) == 0 && ::lseek(rec.fd(), 0, SEEK_SET) == 0) write_all(rec.fd(), rest);
}

}  // namespace xov
