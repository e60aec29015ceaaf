// Helpers shared by the tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace xovtest {

// Feeds `input` to the console as the command input and collects what the
// console writes, for the lifetime of the object.
class ConsoleCapture {
public:
    explicit ConsoleCapture(const std::string& input);
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;
    // Everything written so far.
    std::string output();
    // The output split into lines (a last line without line end included).
    std::vector<std::string> lines();

private:
    std::FILE* in_;
    std::FILE* out_;
};

// A fresh temporary directory, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    void write(const std::string& name, const std::string& text) const;
    // Writes the file and makes it executable (stand-in programs, scripts).
    void write_executable(const std::string& name, const std::string& text) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

private:
    std::filesystem::path path_;
};

// Works inside a fresh temporary directory for its lifetime and returns to
// the directory it came from.
class InTempDir {
public:
    InTempDir() : old_(std::filesystem::current_path()) { std::filesystem::current_path(dir_.path()); }
    ~InTempDir() { std::filesystem::current_path(old_); }
    InTempDir(const InTempDir&) = delete;
    InTempDir& operator=(const InTempDir&) = delete;
    const TempDir& dir() const { return dir_; }

private:
    TempDir dir_;
    std::filesystem::path old_;
};

struct XovRun {
    std::string output;              // standard output and standard error
    std::vector<std::string> lines;  // output split into lines
    int status = -1;                 // exit status (-1 when killed)
};

// Writes the script wait.sh into dir: "wait.sh FILE N" waits until FILE
// holds N lines (the log of a program started in the background), giving up
// after 30 s with status 1.
void write_wait_script(const TempDir& dir);

// Runs the real xov binary in `dir` under setsid (no controlling terminal)
// with `script` on standard input.  Extra environment entries "NAME=value"
// are added; a PATH entry is put in front of the inherited PATH.
XovRun run_xov(const TempDir& dir, const std::string& script, const std::vector<std::string>& env = {});

// One run of run_xov_many: its folder, script and extra environment.
struct XovJob {
    const TempDir* dir;
    std::string script;
    std::vector<std::string> env{};
};

// Runs the real xov binary as run_xov does, once for each job, at most
// `parallel` runs at a time; the results in the order of the jobs.  A run
// that lasts more than `limit_s` seconds (0: no limit) is killed: its
// status is then 137.
std::vector<XovRun> run_xov_many(const std::vector<XovJob>& jobs, int parallel, int limit_s = 0);

// As run_xov, but as an unprivileged user when the tests run as root, so
// that file permissions hold for the program (root passes them all).
XovRun run_xov_unprivileged(const TempDir& dir, const std::string& script);

// Why the program cannot be run as an unprivileged user here ("" when it
// can, or when the tests do not run as root): run as root from a checkout
// in a folder other users cannot enter (root's home, mode 700), the user
// nobody cannot reach the program.
std::string unprivileged_skip_reason();

// At the start of a test that runs the program unprivileged: skips it,
// saying why, where that cannot be done.
#define XOV_SKIP_UNLESS_UNPRIVILEGED_RUNS()                                   \
    do {                                                                    \
        const std::string xov_skip_why = xovtest::unprivileged_skip_reason(); \
        if (!xov_skip_why.empty()) GTEST_SKIP() << xov_skip_why;            \
    } while (0)

// As run_xov_unprivileged, with `dir` made a folder the program may read
// but not write for the run (read and enter only, for everyone); its
// permissions are put back afterwards.
XovRun run_xov_in_read_only_folder(const TempDir& dir, const std::string& script);

std::vector<std::string> split_lines(const std::string& text);

// The regular files of the folder, each name with its contents, by name.
std::vector<std::pair<std::string, std::string>> folder_contents(const TempDir& dir);
// The same for the files whose names begin with prefix.
std::vector<std::pair<std::string, std::string>> folder_contents(const TempDir& dir, const std::string& prefix);

// A disk that fills: while the object lives, no file that this process or
// a program it starts writes grows past max_bytes; the write that would is
// cut short and fails (the signal such a write raises is ignored), so the
// writer sees what it sees on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(long long max_bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long long old_soft_ = 0;
    void (*old_handler_)(int) = nullptr;
};

// While the object lives, this process and the programs it starts may hold
// at most n open descriptors.
class DescriptorLimit {
public:
    explicit DescriptorLimit(int n);
    ~DescriptorLimit();
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

private:
    unsigned long long old_soft_ = 0;
};

// Fails the test when the output of a run of the program holds a report
// of a sanitized build (undefined behaviour, a memory error or a leak).
void expect_no_sanitizer_report(const std::string& output);

// Writes the parameter file xovarm.dat in dir: the defaults (from a first
// run of the program when there is no file yet) with the given records
// (1-based record number, line) replaced.  Returns the text written.
std::string write_parmfile(const TempDir& dir, const std::vector<std::pair<int, std::string>>& changes);

// Index of the first line equal to `line`, or -1.
int find_line(const std::vector<std::string>& lines, const std::string& line);

// Index of the first line from `from` on that is `text`, alone or after a
// command prompt ("xov  n>> "), or -1.
int find_out(const std::vector<std::string>& lines, const std::string& text, int from = 0);

// Index of the first line from `from` on that ends with `text`, or -1
// (a question without line end stands in front of the next output).
int find_end(const std::vector<std::string>& lines, const std::string& text, int from = 0);

// How often `text` appears in the lines, every place it starts counted.
int occurrences(const std::vector<std::string>& lines, const std::string& text);

// Success when every line of `want` appears among `lines` in that order,
// each alone or after a command prompt; a failure names the first line
// missing and shows all of `lines`.
::testing::AssertionResult in_order(const std::vector<std::string>& lines, const std::vector<std::string>& want);

}  // namespace xovtest

namespace xovtest {

// Puts the picture records back to their start: the working header and
// the header store (scale 1), the keyword, WCS and calibration tables, the
// frame tables, the picture directory, the position lists' limits and
// counts, the section layout and the image directory (blank).
void reset_picture_records();

// list with the one line that carries the same label as `line` (its text
// up to and including the first colon) replaced by `line`; a test failure
// when not exactly one line carries that label.
std::vector<std::string> with_labelled_line(std::vector<std::string> list, const std::string& line);

// The lines joined, each followed by a line end.
std::string joined(const std::vector<std::string>& lines);

// A readable name for one case of a parameterised test, made of the given
// text with every character but a letter or a digit turned into "_" (the
// test runner takes nothing else in a name).
std::string case_name(const std::string& text);

// The name of a case taken from what PrintTo prints for its parameter.
struct PrintedCaseName {
    template <class P>
    std::string operator()(const ::testing::TestParamInfo<P>& info) const {
        return case_name(::testing::PrintToString(info.param));
    }
};

}  // namespace xovtest
