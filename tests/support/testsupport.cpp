/*
 * Support for tests that drive the console in-process or run the real xov binary as a child.
 * ConsoleCapture swaps the console's streams for temporary files. TempDir and InTempDir give each
 * test its own folder. The run helpers fork the binary with its script on standard input, read
 * back the combined output, check it for sanitizer reports and split it into lines. The line
 * search helpers then check those lines. Limit objects change soft resource limits while they
 * live; children inherit them. reset_picture_records clears the shared picture globals between
 * tests.
 */
#include "support/testsupport.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>

#include "common/console.h"
#include "common/devices.h"
#include "common/frames.h"
#include "common/header.h"
#include "common/mosaic.h"
#include "common/objcat.h"
#include "common/dirtable.h"
#include "common/textfield.h"

namespace xovtest {

ConsoleCapture::ConsoleCapture(const std::string& input) {
    in_ = std::tmpfile();
    std::fwrite(input.data(), 1, input.size(), in_);
    // The input is rewound so the console reads it from its first byte.
    std::rewind(in_);
    out_ = std::tmpfile();
    xov::console_reset_for_test(in_, out_);
}

ConsoleCapture::~ConsoleCapture() {
    // The console is given null streams before the two files are closed.
    xov::console_reset_for_test(nullptr, nullptr);
    std::fclose(in_);
    std::fclose(out_);
}

std::string ConsoleCapture::output() {
    // The console's own buffer is flushed first and then the stdio buffer, so ftell at the end
    // gives the full size.
    xov::flush_output();
    std::fflush(out_);
    long end = std::ftell(out_);
    std::string s(static_cast<std::size_t>(end), '\0');
    std::rewind(out_);
    std::size_t n = std::fread(s.data(), 1, s.size(), out_);
    s.resize(n);
    // The position is put back at the end, so later writes append and the next call returns all
    // output again.
    std::fseek(out_, 0, SEEK_END);
    return s;
}

std::vector<std::string> ConsoleCapture::lines() { return split_lines(output()); }

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> v;
    std::string cur;
    for (char c : text) {
        if (c == '\n') {
            v.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // A trailing line end adds no empty last line; "a\n\nb" gives "a", "" and "b", and empty text
    // gives no lines.
    if (!cur.empty()) v.push_back(cur);
    return v;
}

std::string write_parmfile(const TempDir& dir, const std::vector<std::pair<int, std::string>>& changes) {
    // With no parameter file yet, a run that only says stop is used to create the defaults.
    if (!dir.exists("xovarm.dat")) run_xov(dir, "stop\n");
    auto lines = split_lines(dir.read("xovarm.dat"));
    // at() throws std::out_of_range for a record number past the file or for 0, since 0 - 1 wraps
    // to a huge index.
    for (const auto& [n, text] : changes) lines.at(static_cast<std::size_t>(n - 1)) = text;
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    dir.write("xovarm.dat", s);
    return s;
}

int find_line(const std::vector<std::string>& lines, const std::string& line) {
    for (std::size_t k = 0; k < lines.size(); ++k)
        if (lines[k] == line) return static_cast<int>(k);
    return -1;
}

void expect_no_sanitizer_report(const std::string& output) {
    for (const char* mark : {": runtime error: ", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer"})
        EXPECT_EQ(output.find(mark), std::string::npos) << output;
}

int find_out(const std::vector<std::string>& lines, const std::string& text, int from) {
    // The prompt is "xov", one or more spaces, digits and ">> " at the line's start; only that
    // first prefix is stripped, so "xov  3>> done" matches "done".
    static const std::regex prompt("^xov +[0-9]+>> ");
    for (auto k = static_cast<std::size_t>(std::max(from, 0)); k < lines.size(); ++k)
        if (lines[k] == text || std::regex_replace(lines[k], prompt, "", std::regex_constants::format_first_only) == text)
            return static_cast<int>(k);
    return -1;
}

int occurrences(const std::vector<std::string>& lines, const std::string& text) {
    int n = 0;
    for (const std::string& l : lines)
        for (std::size_t at = l.find(text); at != std::string::npos; at = l.find(text, at + 1)) ++n;
    return n;
}

int find_end(const std::vector<std::string>& lines, const std::string& text, int from) {
    for (auto k = static_cast<std::size_t>(std::max(from, 0)); k < lines.size(); ++k)
        if (lines[k].size() >= text.size() && lines[k].compare(lines[k].size() - text.size(), text.size(), text) == 0)
            return static_cast<int>(k);
    return -1;
}

::testing::AssertionResult in_order(const std::vector<std::string>& lines, const std::vector<std::string>& want) {
    int at = -1;
    for (const std::string& l : want) {
        // Each search starts after the previous match, so one output line cannot satisfy two
        // wanted lines, and the order is enforced.
        const int k = find_out(lines, l, at + 1);
        if (k < 0) return ::testing::AssertionFailure() << "missing or out of order: [" << l << "]\n" << joined(lines);
        at = k;
    }
    return ::testing::AssertionSuccess();
}

TempDir::TempDir() {
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        path_ = base / ("xovtest-" + std::to_string(rd()));
        // create_directory returns false when the random name already exists, and the loop then
        // tries another name.
        if (std::filesystem::create_directory(path_)) break;
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& text) const {
    std::ofstream f(path_ / name, std::ios::binary);
    f << text;
}

void TempDir::write_executable(const std::string& name, const std::string& text) const {
    write(name, text);
    // Mode 755: the owner may do everything, the others may read and execute.
    std::filesystem::permissions(path_ / name, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                   std::filesystem::perms::group_exec |
                                                   std::filesystem::perms::others_read |
                                                   std::filesystem::perms::others_exec);
}

void write_wait_script(const TempDir& dir) {
    // The script polls 300 times at 0.1 s, giving up after 30 s; wc -l counts line ends, so an
    // unfinished last line is not counted.
    dir.write_executable("wait.sh",
                         "#!/bin/sh\ni=0\nwhile [ $i -lt 300 ]; do\n"
                         "  if [ -f \"$1\" ] && [ \"$(wc -l < \"$1\")\" -ge \"$2\" ]; then exit 0; fi\n"
                         "  sleep 0.1; i=$((i+1))\ndone\nexit 1\n");
}

std::string TempDir::read(const std::string& name) const {
    std::ifstream f(path_ / name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

namespace {

XovRun run_xov_as(const TempDir& dir, const std::string& script, const std::vector<std::string>& env, bool drop);

}  // namespace

std::vector<std::pair<std::string, std::string>> folder_contents(const TempDir& dir) {
    std::vector<std::pair<std::string, std::string>> v;
    // Only regular files are listed; pairs sort by name first.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.is_regular_file()) v.emplace_back(e.path().filename().string(), dir.read(e.path().filename().string()));
    std::sort(v.begin(), v.end());
    return v;
}

std::vector<std::pair<std::string, std::string>> folder_contents(const TempDir& dir, const std::string& prefix) {
    std::vector<std::pair<std::string, std::string>> v = folder_contents(dir);
    std::erase_if(v, [&](const auto& f) { return !f.first.starts_with(prefix); });
    return v;
}

FileSizeLimit::FileSizeLimit(long long max_bytes) {
    rlimit rl{};
    getrlimit(RLIMIT_FSIZE, &rl);
    old_soft_ = rl.rlim_cur;
    // Only the soft limit changes. A value above the hard limit makes setrlimit fail and the
    // expectation fail.
    rl.rlim_cur = static_cast<rlim_t>(max_bytes);
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &rl), 0);
    // With SIGXFSZ ignored, a write past the limit returns an error instead of killing the
    // process; an ignored disposition also survives exec in the children.
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit rl{};
    getrlimit(RLIMIT_FSIZE, &rl);
    rl.rlim_cur = static_cast<rlim_t>(old_soft_);
    setrlimit(RLIMIT_FSIZE, &rl);
    // The earlier soft limit and signal handler are restored.
    std::signal(SIGXFSZ, old_handler_);
}

DescriptorLimit::DescriptorLimit(int n) {
    rlimit rl{};
    getrlimit(RLIMIT_NOFILE, &rl);
    old_soft_ = rl.rlim_cur;
    rl.rlim_cur = static_cast<rlim_t>(n);
    EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &rl), 0);
}

DescriptorLimit::~DescriptorLimit() {
    rlimit rl{};
    getrlimit(RLIMIT_NOFILE, &rl);
    rl.rlim_cur = static_cast<rlim_t>(old_soft_);
    setrlimit(RLIMIT_NOFILE, &rl);
}

XovRun run_xov(const TempDir& dir, const std::string& script, const std::vector<std::string>& env) {
    return run_xov_as(dir, script, env, false);
}

std::string unprivileged_skip_reason() {
    // The check runs once per process. It applies only as root, where it asks whether the user
    // nobody can execute the binary.
    static const std::string why = [] {
        if (geteuid() != 0) return std::string();
        std::string quoted = "'";
        // Each single quote becomes '\'' so that the path is one single-quoted word for the shell.
        for (const char c : std::string(XOV_BINARY)) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        quoted += "'";
        const int st = std::system(("setpriv --reuid=nobody --regid=nogroup --clear-groups test -x " + quoted + " 2>/dev/null").c_str());
        if (st == 0) return std::string();
        return std::string("the tests run as root from a checkout the user nobody cannot reach (") + XOV_BINARY +
               "): the program cannot be run unprivileged to test file permissions; skipped";
    }();
    return why;
}

XovRun run_xov_unprivileged(const TempDir& dir, const std::string& script) {
    return run_xov_as(dir, script, {}, geteuid() == 0);
}

XovRun run_xov_in_read_only_folder(const TempDir& dir, const std::string& script) {
    namespace fs = std::filesystem;
    // Mode 555 for the run. Afterwards the folder becomes owner-only 700, whatever its mode was
    // before.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    XovRun r = run_xov_unprivileged(dir, script);
    fs::permissions(dir.path(), fs::perms::owner_all);
    return r;
}

namespace {

// A run started: the child's process and the files beside its directory.
struct Started {
    pid_t pid = -1;
    std::string in, outp;
};

// Script and output are written as siblings of dir (dir + ".script", dir + ".output").
Started start_xov(const TempDir& dir, const std::string& script, const std::vector<std::string>& env, bool drop,
                  int limit_s = 0) {
    // Kept beside the directory, so that the run sees only its own files.
    Started run{-1, dir.path().string() + ".script", dir.path().string() + ".output"};
    {
        std::ofstream f(run.in, std::ios::binary);
        f << script;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // Status 126 marks a failed setup in the child, and 127 a failed exec.
        if (chdir(dir.path().c_str()) != 0) _exit(126);
        std::FILE* fi = std::freopen(run.in.c_str(), "r", stdin);
        std::FILE* fo = std::freopen(run.outp.c_str(), "w", stdout);
        if (!fi || !fo) _exit(126);
        dup2(STDOUT_FILENO, STDERR_FILENO);
        for (const std::string& e : env) {
            auto eq = e.find('=');
            // An entry without '=' finds npos, so both name and value become the whole entry.
            std::string name = e.substr(0, eq), value = e.substr(eq + 1);
            if (name == "PATH") {
                const char* old = std::getenv("PATH");
                value += std::string(":") + (old ? old : "/usr/bin:/bin");
            }
            setenv(name.c_str(), value.c_str(), 1);
        }
        // A privilege drop takes precedence and runs without the time limit; timeout -s KILL exits
        // with 128 + 9 = 137 when it kills.
        if (drop)
            execlp("setpriv", "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "setsid", "--wait",
                   XOV_BINARY, static_cast<char*>(nullptr));
        else if (limit_s > 0)
            execlp("setsid", "setsid", "--wait", "timeout", "-s", "KILL", std::to_string(limit_s).c_str(), XOV_BINARY,
                   static_cast<char*>(nullptr));
        else
            execlp("setsid", "setsid", "--wait", XOV_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    run.pid = pid;
    return run;
}

// The result of a run that has ended with wait status st.
XovRun finished(const Started& run, int st) {
    XovRun r;
    // A run that did not exit normally reports -1.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream f(run.outp, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    r.output = s.str();
    r.lines = split_lines(r.output);
    expect_no_sanitizer_report(r.output);
    // Both side files are removed after the output is read.
    std::filesystem::remove(run.in);
    std::filesystem::remove(run.outp);
    return r;
}

XovRun run_xov_as(const TempDir& dir, const std::string& script, const std::vector<std::string>& env, bool drop) {
    const Started run = start_xov(dir, script, env, drop);
    int st = 0;
    waitpid(run.pid, &st, 0);
    return finished(run, st);
}

}  // namespace

std::vector<XovRun> run_xov_many(const std::vector<XovJob>& jobs, int parallel, int limit_s) {
    struct Running {
        Started run;
        std::size_t job;
    };
    std::vector<XovRun> results(jobs.size());
    std::vector<Running> running;
    std::size_t next = 0;
    while (next < jobs.size() || !running.empty()) {
        // A parallel value below 1 is taken as 1.
        while (next < jobs.size() && static_cast<int>(running.size()) < std::max(parallel, 1)) {
            running.push_back(Running{start_xov(*jobs[next].dir, jobs[next].script, jobs[next].env, false, limit_s), next});
            ++next;
        }
        // Only the runs' own children are waited for: a test's other
        // children (a stand-in server) are not reaped here.
        bool ended = false;
        for (auto it = running.begin(); it != running.end();) {
            int st = 0;
            const pid_t pid = waitpid(it->run.pid, &st, WNOHANG);
            if (pid == 0) {
                ++it;
                continue;
            }
            // A waitpid error is recorded with status word 0xff00, which reads as exit status 255;
            // a return of 0 means the child is still running.
            results[it->job] = pid > 0 ? finished(it->run, st) : finished(it->run, 0xff00);
            it = running.erase(it);
            ended = true;
        }
        // When no run ended in a pass, the loop sleeps 2 ms before polling again.
        if (!ended) usleep(2000);
    }
    return results;
}

void reset_picture_records() {
    using namespace xov;
    header = header_t{};
    header.bscale = 1.0f;
    headerst = headerst_t{};
    // Frames 1..kMaxFrames get scale 1 in the header store, like the working header.
    for (int f = 1; f <= kMaxFrames; ++f) headerst.bscst(f) = 1.0f;
    fitspar = fitspar_t{};
    wcspar = wcspar_t{};
    photzp = photzp_t{};
    pic = pic_t{};
    picc = picc_t{};
    dir = dir_t{};
    for (int l = 1; l <= kListStore; ++l) {
        // Of the object catalogue, only the limits and counts of lists 1..kListStore are cleared.
        objcat.ilpos(l) = objcat.iupos(l) = objcat.jlpos(l) = objcat.jupos(l) = 0;
        objcat.nob(l) = 0;
    }
    mosaic = mosaic_t{};
    imagedir.imdir = blanks(kImdirLen);
}

std::vector<std::string> with_labelled_line(std::vector<std::string> list, const std::string& line) {
    // The label is the text up to and including the first colon. With no colon the label is empty
    // and every line matches, so hits equals the list's size.
    const std::string label = line.substr(0, line.find(':') + 1);
    int hits = 0;
    for (auto& l : list)
        if (l.rfind(label, 0) == 0) {
            l = line;
            ++hits;
        }
    EXPECT_EQ(hits, 1) << label;
    return list;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

std::string case_name(const std::string& text) {
    std::string n;
    // Every byte that is not a letter or digit becomes '_', e.g. "a b-1" gives "a_b_1"; the cast
    // keeps isalnum defined for bytes above 127.
    for (const char c : text) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return n;
}

}  // namespace xovtest
