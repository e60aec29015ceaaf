#include "common/tempjournal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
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
    return !e.name.empty() && e.name.find('/') == std::string::npos && e.name != "." && e.name != "..";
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

// The record's first line: a file of the record's name that does not begin
// with it is not xov's.
const std::string kFirstLine = "xov's record of its temporary files here: run, start, device, inode, name\n";

// Says once per record that the file of the record's name is none of
// xov's (a link, a file that is not plain, or one that does not begin with
// the record's first line): it is left as it is, and no temporary is
// recorded there.
void not_ours(const fs::path& file) {
    static std::vector<std::string> said;
    const std::string n = fs::absolute(file).lexically_normal().string();
    if (std::find(said.begin(), said.end(), n) != said.end()) return;
    said.push_back(n);
    outln("  +++ " + n + " is not xov's record of its temporary files: left as it is, no temporary recorded there +++");
}

enum class Kind { none, empty, ours };

// What the open record fd is: xov's record (a plain file beginning with
// the first line), an empty plain file (a record whose making was cut
// short where the folder's file system cannot make a file whole before it
// is named), or none of xov's.
Kind kind_of(int fd, const fs::path& file) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        not_ours(file);
        return Kind::none;
    }
    if (st.st_size == 0) return Kind::empty;
    std::string head(kFirstLine.size(), '\0');
    std::size_t got = 0;
    while (got < head.size()) {
        const ssize_t n = ::pread(fd, head.data() + got, head.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got == head.size() && head == kFirstLine) return Kind::ours;
    not_ours(file);
    return Kind::none;
}

// Makes the record, its first line in it before it has its name: the
// line is written into an unnamed file of the folder, which is then
// linked under the record's name (EEXIST where another run made it
// first).  Where the file system has no unnamed files, the record is made
// empty and the first line written under the lock (kind_of: empty).
int make_record(const fs::path& file, mode_t mode) {
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd >= 0) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        int err = 0;
        if (!write_all(fd, kFirstLine))
            err = errno != 0 ? errno : EIO;
        else if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, file.c_str(), AT_SYMLINK_FOLLOW) != 0)
            err = errno;
        ::close(fd);
        if (err == 0 || err == EEXIST) return err;
    }
    const int made = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (made < 0) return errno;
    ::close(made);
    return 0;
}

// Holds the record's lock for as long as it lives.  The record is removed
// when it holds nothing more, so the file locked must still be the one of
// that name once the lock is held; else it is opened again.
class Locked {
public:
    Locked(const fs::path& file, bool make) : file_(file) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        for (int tries = 0; tries < 100; ++tries) {
            // A link is never followed: the record is a plain file of the
            // folder's own.
            fd_ = ::open(file.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
            if (fd_ < 0 && errno == ELOOP) not_ours(file);
            if (fd_ < 0 && errno == ENOENT && make) {
                const int err = make_record(file, 0666 & ~mask);
                if (err == 0 || err == EEXIST) continue;
                if (err == ELOOP) not_ours(file);
            }
            if (fd_ < 0) return;
            struct stat held {}, named {};
            if (lock_waiting(fd_, "the record " + fs::absolute(file).lexically_normal().string()) && ::fstat(fd_, &held) == 0 &&
                ::lstat(file.c_str(), &named) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
                kind_ = kind_of(fd_, file);
                if (kind_ != Kind::none) return;
                break;
            }
            ::close(fd_);
            fd_ = -1;
        }
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Removes the record, while its lock is held.
    void remove() const { ::unlink(file_.c_str()); }
    // Adds a line, the first line before it where the record is empty.
    void add(const std::string& line) {
        if (fd_ < 0) return;
        if (kind_ == Kind::empty && !write_all(fd_, kFirstLine)) return;
        kind_ = Kind::ours;
        write_all(fd_, line);
    }
    ~Locked() {
        if (fd_ >= 0) ::close(fd_);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    // The open record, -1 where there is none of xov's.
    int fd() const { return fd_; }

private:
    fs::path file_;
    int fd_ = -1;
    Kind kind_ = Kind::none;
};

Entry this_run(const std::string& path) {
    Entry e;
    e.pid = static_cast<long>(::getpid());
    e.start = own_start();
    e.name = fs::path(path).filename().string();
    return e;
}

// The record's names in the order they are tried.
constexpr const char* kRecordNames[] = {kTempRecord, kTempRecordAside};

// Adds entry e to the record of path's folder: under its own name, or
// where a file that is not xov's bears it, under the other.
void record(const std::string& path, const Entry& e) {
    for (const char* name : kRecordNames) {
        Locked rec(folder_of(path) / name, true);
        if (rec.fd() < 0) continue;
        rec.add(line_of(e));
        return;
    }
}

void record(const std::string& path, const struct stat& st) {
    Entry e = this_run(path);
    e.dev = static_cast<unsigned long long>(st.st_dev);
    e.ino = static_cast<unsigned long long>(st.st_ino);
    record(path, e);
}

// Whether the runs of entries are still going, each run asked once.
class Runs {
public:
    bool going(const Entry& e) {
        const auto key = std::make_pair(e.pid, e.start);
        const auto it = known_.find(key);
        if (it != known_.end()) return it->second;
        return known_[key] = still_running(e);
    }

private:
    std::map<std::pair<long, unsigned long long>, bool> known_;
};

}  // namespace

void record_temp_to_come(const std::string& path) { record(path, this_run(path)); }

void record_temp(const std::string& path, int fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0) record(path, st);
}

void record_temp(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) record(path, st);
}

void record_temp_as(const std::string& path, const std::string& file) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) record(path, st);
}

namespace {

// clear_recorded_leftovers for the record `file` of folder.
void clear_record(const fs::path& folder, const fs::path& file) {
    const Locked rec(file, false);
    if (rec.fd() < 0) return;
    std::string text;
    char buf[4096];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(rec.fd(), buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        at += n;
    }
    // The record only grows while runs write beside one another (a line
    // is never taken out of it, so that a kill cannot cut it); it is
    // removed once no run still going has a file in it.
    std::vector<Entry> entries;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        Entry e;
        // The first line, and a line cut short by a kill, name nothing.
        if (parse(line, e)) entries.push_back(std::move(e));
    }
    // A file to come that its run has since recorded as made is no longer
    // to come: once renamed into place it is gone, and waiting for it would
    // keep the record after the last run has ended.
    std::set<std::tuple<long, unsigned long long, std::string>> made;
    for (const Entry& e : entries)
        if (e.ino != 0) made.emplace(e.pid, e.start, e.name);
    bool keep = false;
    Runs runs;
    std::vector<std::string> ended;  // files of ended runs, to be cleared
    for (const Entry& e : entries) {
        struct stat st {};
        const bool there = ::lstat((folder / e.name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
        const bool to_come = e.ino == 0;  // recorded before the file was made
        if (runs.going(e)) {
            // A file of this run or of another run still going, kept while
            // it is there; another run's file still to come is waited for.
            if (there || (to_come && !is_own(e) && made.count({e.pid, e.start, e.name}) == 0)) keep = true;
            continue;
        }
        if (!there) continue;
        // A file to come was made empty: a run killed before it recorded
        // the file itself left it so.  A recorded file is cleared while it
        // is still the file recorded.
        const bool same = to_come ? st.st_size == 0 : static_cast<unsigned long long>(st.st_dev) == e.dev && static_cast<unsigned long long>(st.st_ino) == e.ino;
        if (same && std::find(ended.begin(), ended.end(), e.name) == ended.end()) ended.push_back(e.name);
    }
    std::map<std::string, std::vector<std::string>> sixths;  // by the sixth backup's name
    for (const std::string& n : ended) {
        const std::string sixth = sixth_of(n);
        if (!sixth.empty())
            sixths[sixth].push_back(n);
        else
            ::unlink((folder / n).c_str());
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
    if (!keep) rec.remove();
}

}  // namespace

void clear_recorded_leftovers(const std::string& path) {
    const fs::path folder = folder_of(path);
    for (const char* name : kRecordNames) clear_record(folder, folder / name);
}

}  // namespace xov
