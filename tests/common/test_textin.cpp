// read_whole (a text file read whole, or the error that kept it unread)
// and the line of a file that cannot be read.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "common/textin.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::TempDir;

// Whatever stands under a name is read as a file or refused with an error
// number, never with an exception.
TEST(TextIn, ReadWholeGivesTheTextOrTheReason) {
    TempDir dir;
    dir.write("plain", "12 34\n56 78");
    dir.write("empty", "");
    std::filesystem::create_directory(dir.path() / "folder");
    std::filesystem::create_symlink("self", dir.path() / "self");
    std::filesystem::create_symlink("nowhere", dir.path() / "dangling");
    struct Case {
        std::string name;
        int err;
        std::string text;
    } cases[] = {
        {"plain", 0, "12 34\n56 78"}, {"empty", 0, ""},      {"folder", EISDIR, ""},
        {"self", ELOOP, ""},          {"dangling", ENOENT, ""}, {"missing", ENOENT, ""},
    };
    for (const Case& c : cases) {
        std::string text = "stale";
        EXPECT_EQ(read_whole(dir.file(c.name), text), c.err) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }
}

TEST(TextIn, TheLineNamesTheFileAndTheReason) {
    struct Case {
        int err;
        std::string line;
    } cases[] = {
        {EISDIR, " *** cannot read x.COO: it is a folder ***\n"},
        {EACCES, " *** cannot read x.COO: permission denied ***\n"},
        {ELOOP, " *** cannot read x.COO: too many levels of symbolic links ***\n"},
    };
    for (const Case& c : cases) {
        ConsoleCapture cap("");
        report_read_failure("x.COO", c.err);
        EXPECT_EQ(cap.output(), c.line);
    }
}

}  // namespace
