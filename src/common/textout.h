// Text files written and checked: every text file the system writes goes
// through OutFile (a new file, a file appended to) or write_whole (a file
// that replaces an older one in one step).
//
// A write that fails (a full disk, a file system that refuses it) is found
// after the last line and on close.  The file then does not stay behind half
// written: a new file is removed and an older file that was moved aside gets
// its name back; an appended file is cut back to what it held.  One line
// names the file and the reason:
//   " *** cannot write NAME: REASON, NO file written ***"
//
// For the tests, the environment variable XOV_TEST_WRITE_ERRNO set to an
// error number makes every write of these files fail with that error, as
// on a full disk (ENOSPC) or a file system that refuses writes; files that
// others write for the system (the plot files) are judged failed with it
// too.
#pragma once

#include <array>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace xov {

// The reason a file could not be written, for the error number err:
// "disk full", "permission denied", else the system's text in lower case.
std::string write_failure_reason(int err);

// Prints the one line of a file that could not be written.
void report_write_failure(const std::string& name, int err);

// The error number of XOV_TEST_WRITE_ERRNO, or 0 when it is not set.
int injected_write_errno();

// Moves the file `name` to a new name of its own in the same folder
// (name.XXXXXX), where it waits until the file that replaces it is written.
// Returns that name, or an empty text when it could not be moved.
std::string set_aside(const std::string& name);

// Makes a new empty file of its own beside path (path.XXXXXX) with the
// permissions a newly created file gets, for a file to be written there
// before it takes path's name.  Its name, or an empty text (errno set).
// What killed runs left of earlier writes to path is cleared first
// (clear_leftovers).
std::string temp_name_beside(const std::string& path);

// Clears what killed runs left in the folder of path: their temporaries
// (empty, part written or whole), and a sixth backup set aside as
// name.BBBBBB.XXXXXX, which gets its name back when name.BBBBBB is missing
// and is removed when it is not.  Every writer does this before it writes.
// Only files a run of this program recorded as its temporaries are touched
// (tempjournal.h), never while that run goes on: a user's file named like
// one stays.  The writers do it again when they are done, so that the
// record of this run's temporaries does not outlive them.
void clear_leftovers(const std::string& path);

// The name under which an existing file `name` is kept when a new file
// takes its name: the first of name.B ... name.BBBBB that is free, else
// name.BBBBBB (whose file then gives way).
std::string backupname(const std::string& name);

// The one rule for a file that is replaced (text and FITS alike): the
// older file of the name is moved to its backup name; when all six backups
// are taken, the sixth waits under a name of its own.  Once the new file
// is whole and has the name, keep() drops that sixth and prints the line
// " +++ file already exists, original moved to " and the backup name;
// when it is not, restore() gives every file its name back, without a
// word.  An Aside that is neither kept nor restored keeps everything as it
// stands on disk.
class Aside {
public:
    // Moves the existing file `name` aside.  False when it could not be
    // moved: nothing has changed.
    bool move(const std::string& name);
    void keep();
    void restore();
    // The backup name the older file went to (empty when nothing moved).
    const std::string& older() const { return older_; }

private:
    std::string name_, older_, displaced_;
};

// Gives the whole file `made` (written under a name of its own beside
// `name`) the name `name`: an older file of that name is moved aside first
// (Aside).  When that cannot be done, `made` is removed, every file keeps
// its name and the failure line is printed.  True when done.
bool put_in_place(const std::string& made, const std::string& name);

class OutFile : public std::ostream {
public:
    OutFile();
    // A file still open is ended as by close().
    ~OutFile() override;
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    // Opens path for writing, empty, or at its end when append is true
    // (created when missing).  False, with errno set, when it cannot be
    // opened; nothing is printed.
    bool open(const std::string& path, bool append = false);
    // Opens path as a new file that replaces an older one only when it is
    // written whole: the text goes to a file of its own in the same folder,
    // renamed to path on a good close, removed on a failure (the older file
    // never leaves its name).  False, with errno set, when it cannot be
    // opened; nothing is printed.
    // What killed runs left of earlier writes to path is cleared first
    // (clear_leftovers).
    bool open_replacing(const std::string& path);
    // As open_replacing, but an older file of that name is kept: when the
    // new file is whole, the older one goes to its backup name (Aside)
    // just before the new one takes the name.  The line that says so is
    // printed then, on a good close, and never for a file not written.
    bool open_keeping_older(const std::string& path);
    bool is_open() const { return buf_.fd >= 0; }

    // Ends the file: writes what is held, checks it and closes it.  True
    // when every line reached the file.  Otherwise prints the failure line
    // and removes the file (an appended file is cut back to its old
    // length); an older file keeps its name.  Closing a file that is not
    // open gives the outcome of its last close (true when never opened).
    bool close();
    const std::string& name() const { return name_; }

private:
    // Writes through to the file; keeps the error number of the first
    // failing write.
    struct Buf : std::streambuf {
        int fd = -1;
        int err = 0;
        std::array<char, 1 << 16> data{};
        Buf() { setp(data.data(), data.data() + data.size()); }
        bool drain();
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
        int sync() override { return drain() ? 0 : -1; }
    };
    // Forgets the last file and its state before `path` is opened.
    void start(const std::string& path);

    Buf buf_;
    std::string name_;
    Aside aside_;
    std::string temp_;        // the file written, when it is not name_
    bool keep_older_ = false; // an older file of name_ goes aside on close
    long long oldsize_ = -1;  // length of an appended file when opened
    bool regular_ = false;    // a plain file (a device is never removed)
    bool ok_ = true;
};

// True when the last file of the name `path` (as OutFile names it, with
// or without its folder) that this run wrote could not be written: a file
// of that name is then an older one, no result of this run.
bool write_failed(const std::string& path);

// Writes a file whole: the text goes to a temporary file in the same folder
// which is then renamed over the old file, so that a failure never leaves a
// half-written or missing file.  Returns 0 when done, else the error number
// of the failure (the old file is untouched, the temporary removed).
// A file that already holds exactly the text is left as it stands.
// Leftovers of killed writes are cleared first (clear_leftovers).
// Nothing is printed.
int write_whole(const std::string& path, std::string_view text);

}  // namespace xov
