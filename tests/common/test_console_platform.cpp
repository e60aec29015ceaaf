// The console's input stack and history file, and the platform layer's
// shell quoting, commands and file operations.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "common/console.h"
#include "common/devices.h"
#include "common/platform.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::TempDir;

// Runs the test body with dir as the working directory.
struct InDir {
    // The member initializer runs before the constructor body changes directory. old therefore
    // holds the starting directory, and the destructor returns to it even when an ASSERT ends the
    // test early.
    std::filesystem::path old = std::filesystem::current_path();
    explicit InDir(const TempDir& d) { std::filesystem::current_path(d.path()); }
    ~InDir() { std::filesystem::current_path(old); }
};

TEST(Console, LinesArePaddedOrCutToTheirWidth) {
    ConsoleCapture cap("abc\n0123456789abc\n\tx\r\nlast");
    std::string line;
    ASSERT_EQ(read_raw(line, 6), ReadStatus::ok);
    EXPECT_EQ(line, "abc   ");
    // The surplus "abc" goes with its line: the next read starts on the following line.
    ASSERT_EQ(read_raw(line, 10), ReadStatus::ok);
    EXPECT_EQ(line, "0123456789");
    ASSERT_EQ(read_raw(line, 4), ReadStatus::ok);
    EXPECT_EQ(line, " x  ");  // a tab reads as a blank, the carriage return goes
    ASSERT_EQ(read_raw(line, 5), ReadStatus::ok);
    EXPECT_EQ(line, "last ");  // a last line without line end still counts
    EXPECT_EQ(read_raw(line, 5), ReadStatus::eof);
    // At end of input the line is still set to blanks of the requested width.
    EXPECT_EQ(line, "     ");
}

TEST(Console, MacroFileTakesOverAndInputReturnsToItsSource) {
    TempDir dir;
    dir.write("a.macro", "from macro\n");
    ConsoleCapture cap("first\nsecond\n");
    std::string line;
    ASSERT_EQ(read_raw(line, 10), ReadStatus::ok);
    EXPECT_EQ(line, "first     ");
    // After the push, reads come from the macro file until its end gives eof. Only input_pop
    // returns to the piped text.
    ASSERT_TRUE(input_push_file(dir.file("a.macro")));
    EXPECT_EQ(input_depth(), 1);
    ASSERT_EQ(read_raw(line, 10), ReadStatus::ok);
    EXPECT_EQ(line, "from macro");
    EXPECT_EQ(read_raw(line, 10), ReadStatus::eof);
    input_pop();
    EXPECT_EQ(input_depth(), 0);
    // The rest of the piped input is still there.
    ASSERT_EQ(read_raw(line, 10), ReadStatus::ok);
    EXPECT_EQ(line, "second    ");
    // A file that cannot be opened is not pushed, and the depth stays 0.
    EXPECT_FALSE(input_push_file(dir.file("missing.macro")));
    EXPECT_EQ(input_depth(), 0);
}

TEST(Console, AnswersGoToTheHistoryFileAtFullWidth) {
    TempDir dir;
    InDir in(dir);
    ConsoleCapture cap("ab\n\ncd\n");
    std::string line;
    // With idhis 0 there is no history file, so the answer "ab" is not recorded.
    iodev.idhis = 0;
    ASSERT_EQ(read_answer(line, 4), ReadStatus::ok);  // no history file yet
    // A nonzero idhis writes answers to fort.<idhis> in the working directory, which InDir points
    // at the temporary directory.
    iodev.idhis = 42;
    ASSERT_EQ(read_answer(line, 4), ReadStatus::ok);
    ASSERT_EQ(read_answer(line, 4), ReadStatus::ok);
    hist_write("cmd 1");
    hist_close();
    iodev.idhis = 0;
    // The blank answer is stored as four blanks and "cd" as "cd  ": answers are padded to the read
    // width, while hist_write text is stored as given.
    EXPECT_EQ(dir.read("fort.42"), "    \ncd  \ncmd 1\n");
}

TEST(Platform, DateStringAndClock) {
    const std::string d = datestr();
    EXPECT_EQ(d.size(), 24u);
    EXPECT_TRUE(std::regex_match(d, std::regex("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}"))) << d;
    int mm = -1, ss = -1;
    clock_minsec(mm, ss);
    EXPECT_GE(mm, 0);
    EXPECT_LE(mm, 59);
    EXPECT_GE(ss, 0);
    // A value of 60 is allowed for a leap second.
    EXPECT_LE(ss, 60);
    EXPECT_GE(cputime(), 0.0f);
}

TEST(Platform, QuotedNamesReachTheShellUnchanged) {
    TempDir dir;
    const std::vector<std::string> names = {"plain", "with blank", "it's", "semi;colon", "$(touch pwned)", "back`tick`",
                                            "star*"};
    for (const std::string& n : names) {
        const std::string path = dir.file(n);
        // Each name holds a blank, a quote, a semicolon, command substitution, backquotes or a
        // glob. shquote must make the shell take the name as one literal word, so printf creates
        // exactly that file.
        EXPECT_EQ(shell_run("printf x > " + shquote(path)), 0) << n;
        EXPECT_TRUE(dir.exists(n)) << n;
    }
    EXPECT_FALSE(dir.exists("pwned"));
    // "pwned" must be missing both in dir and in the current directory, which shows that $(touch
    // pwned) never ran.
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    // shell_run returns the command's exit status.
    EXPECT_EQ(shell_run("exit 3"), 3);
}

TEST(Platform, FileOperations) {
    TempDir dir;
    dir.write("a", "alpha");
    EXPECT_TRUE(file_exists(dir.file("a")));
    EXPECT_TRUE(file_copy(dir.file("a"), dir.file("b")));
    EXPECT_EQ(dir.read("b"), "alpha");
    EXPECT_TRUE(file_rename(dir.file("b"), dir.file("c")));
    EXPECT_FALSE(dir.exists("b"));
    EXPECT_EQ(dir.read("c"), "alpha");
    EXPECT_TRUE(file_delete(dir.file("c")));
    EXPECT_FALSE(file_delete(dir.file("c")));  // already gone
    EXPECT_FALSE(file_copy(dir.file("missing"), dir.file("d")));
    EXPECT_FALSE(file_rename(dir.file("missing"), dir.file("d")));
}

TEST(Platform, BackgroundCommandIsNotWaitedFor) {
    TempDir dir;
    shell_background("sleep 0.3; printf done > " + shquote(dir.file("flag")));
    // The command sleeps 0.3 s before writing, so a missing flag right after the call shows
    // shell_background returned without waiting.
    EXPECT_FALSE(dir.exists("flag"));
    // This polls up to 100 times at 0.05 s, about 5 s in all, for the background write.
    for (int k = 0; k < 100 && !dir.exists("flag"); ++k) shell_run("sleep 0.05");
    EXPECT_EQ(dir.read("flag"), "done");
}

}  // namespace
