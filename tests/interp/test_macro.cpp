// Macro file names as typed; a macro file that fails to read on ends its
// level.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "common/console.h"
#include "interp/command.h"
#include "interp/macro.h"
#include "interp/mainstate.h"
#include "support/testsupport.h"

namespace {

TEST(MacroFileName, ExtensionRules) {
    struct Case {
        const char* typed;
        const char* file;
    } cases[] = {
        {"abc", "abc.macro"},
        {"abc.txt", "abc.txt"},
        {"abc.", "abc."},
        {"a b", "a.macro"},
        {"dir/run.1", "dir/run.1"},
        {"abcdefghijklmnopqrst", "abcdefghijklmnopqrs.macro"},  // no blank or dot in 19 columns
        {"abcdefghijklmnopqrs.x", "abcdefghijklmnopqrs.macro"},  // the dot in column 20 is not seen
    };
    for (const Case& c : cases) EXPECT_EQ(xov::macro_file_name(c.typed), c.file) << c.typed;
}

// The file under a running macro turns into a folder (as a read error of a
// damaged disk would show): the level ends at the failing read and the
// command input goes on.
TEST(MacroLevel, AReadErrorEndsTheLevel) {
    xovtest::InTempDir t;
    std::string text;
    for (int k = 0; k < 3000; ++k) text += "w" + std::to_string(k) + "\n";  // more than one buffer of the reader
    t.dir().write("big.macro", text);
    xovtest::ConsoleCapture cap("next\n");
    xov::MainState m;
    const int fd = ::dup(0);  // the number the macro file will get
    ASSERT_GE(fd, 0);
    ::close(fd);
    xov::gomacro(m, "big", 0);
    ASSERT_EQ(m.imacrun, 1) << cap.output();
    ASSERT_EQ(xov::command(m), xov::kCmdDone);
    EXPECT_EQ(m.cmd.scom[1].substr(0, 2), "w0");
    const int dirfd = ::open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dirfd, 0);
    ASSERT_EQ(::dup2(dirfd, fd), fd);
    ::close(dirfd);
    // The lines already read ahead still run; then the level ends.
    int runs = 0;
    while (m.cmd.scom[1].substr(0, 1) == "w" && runs < 3000) {
        ASSERT_EQ(xov::command(m), xov::kCmdDone);
        ++runs;
    }
    EXPECT_LT(runs, 3000);
    EXPECT_EQ(m.cmd.scom[1].substr(0, 4), "next");
    EXPECT_EQ(m.imacrun, 0);
    const std::string shown = cap.output();
    EXPECT_NE(shown.find(">>    ++++ Abnormal termination of Marco +++\n ...end of Macro level  1\n"), std::string::npos) << shown;
    // At once: no prompt was left without a line.
    EXPECT_EQ(shown.find(">> \n"), std::string::npos) << shown;
    EXPECT_EQ(xov::input_depth(), 0);
}

}  // namespace
