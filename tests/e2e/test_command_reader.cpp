// The command-line reader through the real program: numbering, history,
// re-running lines, typed-ahead lines, macros, shell and comment lines, the
// bell, the echo, the history file and standard input that cannot be read.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "common/textfield.h"
#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::find_line;
using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::write_parmfile;

const std::string kInvalid = " **** Invalid command ****";

// The output from the first prompt on (the start-up lines cut off).
std::vector<std::string> session(const xovtest::XovRun& r) {
    for (std::size_t k = 0; k < r.lines.size(); ++k)
        if (r.lines[k].rfind("xov  1>> ", 0) == 0) return {r.lines.begin() + static_cast<long>(k), r.lines.end()};
    return {};
}

std::string padded(const std::string& s, std::size_t n) { return xov::padto(s, static_cast<int>(n)); }

TEST(CommandReader, NumberingHistoryAndRerun) {
    TempDir dir;
    auto r = run_xov(dir,
                     "xx 1\n"     // 1
                     "\n"         // blank: same number again
                     "hist\n"     // 2
                     "!1\n"       // offers "xx 1"
                     "N\n"        // only a lower-case n declines: runs as 3
                     "-2\n"       // offers "hist"
                     "n\n"        // declined
                     "! 2\n"      // "!" and the number as two words
                     "\n"         // blank answer runs it: 4
                     "!zz\n"      // not a number: invalid command
                     "!77\n"      // not in the history
                     "-0\n"       // refused
                     "-3x\n"      // dropped without a message
                     "stop\n");
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> expect = {
        "xov  1>> " + kInvalid,
        "",
        "xov  2>> ",
        "xov  2>>   ///// List of previous (<= 41) commands ////",
        "  <  1:: " + padded("xx 1", 60),
        "  <  2:: " + padded("hist", 60),
        "",
        "xov  3>>      -- " + padded("xx 1", 40) + ":: execute? (y=dflt/n): " + kInvalid,
        "",
        "xov  4>>      -- " + padded("hist", 40) + ":: execute? (y=dflt/n): ",
        "xov  4>>      -- " + padded("hist", 40) + ":: execute? (y=dflt/n):   ///// List of previous (<= 41) commands ////",
        "  <  1:: " + padded("xx 1", 60),
        "  <  2:: " + padded("hist", 60),
        "  <  3:: " + padded("xx 1", 60),
        "  <  4:: " + padded("hist", 60),
        "",
        "xov  5>> " + kInvalid,
        "",
        "xov  5>>    +++ command number not found +++ ",
        "",
        "xov  5>> " + kInvalid,
        "",
        "xov  5>> ",
        "xov  5>>   ...Exit xov: ",
    };
    auto got = session(r);
    ASSERT_EQ(got.size(), expect.size()) << r.output;
    for (std::size_t k = 0; k + 1 < expect.size(); ++k) EXPECT_EQ(got[k], expect[k]) << k;
    EXPECT_EQ(got.back().rfind(expect.back(), 0), 0u) << got.back();
}

TEST(CommandReader, TypedAheadLinesRunWithoutPrompts) {
    TempDir dir;
    auto r = run_xov(dir, "xa;\nxb ;\nxc\nhist\nstop\n");
    auto got = session(r);
    const std::vector<std::string> expect = {
        "xov  1>> ", "xov  2>> ", "xov  3>> " + kInvalid, kInvalid, kInvalid, "",
        "xov  4>>   ///// List of previous (<= 41) commands ////",
        "  <  1:: " + padded("xa", 60),
        "  <  2:: " + padded("xb", 60),
        "  <  3:: " + padded("xc", 60),
        "  <  4:: " + padded("hist", 60),
    };
    ASSERT_GE(got.size(), expect.size()) << r.output;
    for (std::size_t k = 0; k < expect.size(); ++k) EXPECT_EQ(got[k], expect[k]) << k;
}

TEST(CommandReader, TooManyTypedAheadLinesAreRefused) {
    TempDir dir;
    std::string script;
    for (int k = 1; k <= 41; ++k) script += "w" + std::to_string(k) + ";\n";
    script += "hist\n\nstop\n";  // the listing pauses once
    auto r = run_xov(dir, script);
    EXPECT_EQ(r.status, 0);
    // The 41st line is refused and not stored; nothing of the sequence runs
    // and the program goes on.
    EXPECT_NE(r.output.find("xov 41>>  **** Invalid command ****"), std::string::npos) << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '*'), 4 * 2) << r.output;  // one invalid-command line
    EXPECT_NE(find_line(r.lines, "  < 40:: " + padded("w40", 60)), -1) << r.output;
    EXPECT_NE(find_line(r.lines, "  < 41:: " + padded("hist", 60)), -1) << r.output;
    EXPECT_NE(find_line(r.lines, "   ...<cr> to continue..."), -1) << r.output;
    EXPECT_EQ(r.output.find("w41"), std::string::npos);
}

TEST(CommandReader, MacrosEchoAndReturnToTheCommandFile) {
    TempDir dir;
    dir.write("t.macro", "ab 1\n#comment\nmac1\nend\n");
    dir.write("xov.macro1", "inner\nend\n");
    dir.write("noend.macro", "last 2\n");
    auto r = run_xov(dir,
                     "macr t\n"
                     "after\n"       // the command file goes on after the macro
                     "end\n"         // no macro runs
                     "macr nofile\n"
                     "macr noend\n"  // ends by end of input
                     "back\n"
                     "stop\n");
    EXPECT_EQ(r.status, 0);
    auto got = session(r);
    const std::vector<std::string> expect = {
        "xov  1>>   macro level  1 begins... ",
        "",
        "xov  2>>      -- ab 1 --",
        kInvalid,
        "",
        "xov  3>> ",
        "xov  4>>      -- mac1 --",
        "  macro level  2 begins... ",
        "",
        "xov  5>>      -- inner --",
        kInvalid,
        "",
        "xov  6>>      -- end --",
        " ...end of Macro level  2",
        "",
        "xov  7>>      -- end --",  // the outer macro goes on after its "mac1" line
        " ...end of Macro level  1",
        "",
        "xov  8>>  **** Invalid command ****",  // "after", no echo any more
        "",
        "xov  9>>     ++++ You are not running a Macro +++",
        "",
        "xov 10>>   **** ERROR OPENING macro file: nofile.macro         ***",
        "",
        "xov 11>>   macro level  1 begins... ",
        "",
        "xov 12>>      -- last 2 --",
        kInvalid,
        "",
        "xov 13>> ",
        "xov 13>> ",
        "xov 13>>    ++++ Abnormal termination of Marco +++",
        " ...end of Macro level  1",
        "",
        "xov 13>>  **** Invalid command ****",  // "back" from the command file
        "",
        "xov 14>>   ...Exit xov: ",
    };
    ASSERT_EQ(got.size(), expect.size()) << r.output;
    for (std::size_t k = 0; k + 1 < expect.size(); ++k) EXPECT_EQ(got[k], expect[k]) << k << "\n" << r.output;
}

// A macro that calls itself, in a process that may hold only 24 open
// files: it nests to the deepest level and stops there with a line (the
// macros below hold no file while they wait), every level then ends; after
// it "wdis" writes its picture and "stop" writes xovdir.dat.
TEST(CommandReader, AMacroThatCallsItselfStopsAtTheDeepestLevel) {
    TempDir dir;
    dir.write("self.macro", "macr self\nend\n");
    xovtest::write_fits(dir.file("pic.fits"), {{8, 6, 16, {}, [](int i, int j) { return i + 10 * j; }}});
    xovtest::XovRun r;
    {
        const xovtest::DescriptorLimit few(24);
        r = run_xov(dir, "rdis 1 pic\nmacr self\nwdis 1 out\nwritten after\nstop\n");
    }
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(xovtest::occurrences(r.lines, "  **** 50 macro levels reached: macro file self.macro not started ***"), 1)
        << r.output.substr(0, 4000);
    EXPECT_EQ(xovtest::occurrences(r.lines, "ERROR OPENING"), 0) << r.output.substr(0, 4000);
    EXPECT_EQ(xovtest::occurrences(r.lines, " ...end of Macro level"), 50);
    EXPECT_GE(find_line(r.lines, " ...end of Macro level  1"), 0);
    ASSERT_TRUE(dir.exists("out.fits")) << r.output.substr(r.output.size() - 3000);
    EXPECT_TRUE(xovtest::verified(dir.file("out.fits")));
    EXPECT_NE(dir.read("xovdir.dat").find(" out          written after"), std::string::npos) << dir.read("xovdir.dat");
}

TEST(CommandReader, MacroNameRules) {
    TempDir dir;
    dir.write("abc.macro", "end\n");
    dir.write("abc.txt", "end\n");
    dir.write("asked.macro", "end\n");
    auto r = run_xov(dir, "macr abc\nmacr abc.txt\nmacr\nasked\nmac3\nstop\n");
    EXPECT_EQ(r.status, 0);
    int begins = 0;
    for (const auto& l : r.lines)
        if (l.find("macro level  1 begins...") != std::string::npos) ++begins;
    EXPECT_EQ(begins, 3) << r.output;
    EXPECT_NE(r.output.find("  Enter Macro file name (dflt extension .macro): "), std::string::npos);
    EXPECT_NE(r.output.find("  **** ERROR OPENING macro file: " + padded("xov.macro3", 20) + " ***"), std::string::npos)
        << r.output;
}

// A macro name that is a folder ("..", name.macro, xov.macro1) ends at once
// with the error line of a file that cannot be opened, and the next line of
// the command file runs.
TEST(CommandReader, MacroThatIsAFolder) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "sub.macro");
    std::filesystem::create_directory(dir.path() / "xov.macro1");
    auto r = run_xov(dir, "macr ..\nmacr sub\nmac1\nafter\nstop\n");
    EXPECT_EQ(r.status, 0);
    auto got = session(r);
    const std::vector<std::string> expect = {
        "xov  1>>   **** ERROR OPENING macro file: " + padded("..", 20) + " ***",
        "",
        "xov  2>>   **** ERROR OPENING macro file: " + padded("sub.macro", 20) + " ***",
        "",
        "xov  3>>   **** ERROR OPENING macro file: " + padded("xov.macro1", 20) + " ***",
        "",
        "xov  4>> " + kInvalid,
        "",
        "xov  5>>   ...Exit xov: ",
    };
    ASSERT_EQ(got.size(), expect.size()) << r.output.substr(0, 4000);
    for (std::size_t k = 0; k + 1 < expect.size(); ++k) EXPECT_EQ(got[k], expect[k]) << k << "\n" << r.output;
    EXPECT_EQ(got.back().rfind(expect.back(), 0), 0u) << r.output;
}

TEST(CommandReader, ShellAndCommentLines) {
    TempDir dir;
    auto r = run_xov(dir, "%printf 'shell ran' > 'out file'\n# a comment\n %notshell\nhist\nstop\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.read("out file"), "shell ran");
    auto got = session(r);
    ASSERT_GE(got.size(), 10u) << r.output;
    EXPECT_EQ(got[0], "xov  1>> ");
    EXPECT_EQ(got[1], "xov  2>> ");
    EXPECT_EQ(got[2], "xov  3>> " + kInvalid);  // "%" after a blank is an ordinary word
    EXPECT_EQ(got[5], "  <  1:: " + padded("%printf 'shell ran' > 'out file'", 60));
    EXPECT_EQ(got[6], "  <  2:: " + padded("# a comment", 60));
}

TEST(CommandReader, EchoBellAndHistoryFile) {
    TempDir dir;
    write_parmfile(dir, {{12, " 1    /  IBELL"}, {14, " 0    /  IBELLTIME"}, {17, " 1    /  IECHO"}, {76, " 45    /  idhis"}});
    auto r = run_xov(dir, "hist\n\n-1\ny\nmacr\n\"\"\nstop\n");
    EXPECT_EQ(r.status, 0);
    auto got = session(r);
    ASSERT_FALSE(got.empty()) << r.output;
    // One-word lines are echoed; every prompt after an accepted line rings.
    EXPECT_EQ(got[0], "xov  1>>      -- hist --");
    // (no bell before the first prompt; one before each later one)
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\a'), 4) << r.output;
    EXPECT_NE(find_line(got, " \a"), -1);
    // Command lines to their last word, the "-1" line and the line it runs,
    // not the confirm answer, answers at their full width.
    EXPECT_EQ(dir.read("fort.45"), "hist\n-1\nhist\nmacr\n\"\"" + std::string(28, ' ') + "\nstop\n");

    // With the bell off nothing rings.
    write_parmfile(dir, {{12, " 0    /  IBELL"}});
    auto quiet = run_xov(dir, "hist\nhist\nstop\n");
    EXPECT_EQ(quiet.output.find('\a'), std::string::npos);
}

// Standard input that cannot be read (a folder, a file opened for writing
// only): one line names the reason and the program ends as at the third
// end of input, with its exit line and status 0, instead of prompting for
// ever.  No terminal can stand in (setsid).  The run is cut off after 20 s.
TEST(CommandReader, UnreadableStandardInput) {
    struct Case {
        std::string what, redirect, reason;
    };
    const Case cases[] = {{"a folder", "< sub", "is a directory"}, {"write only", "0>> written.txt", "bad file descriptor"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::filesystem::create_directory(dir.path() / "sub");
        const std::string cmd = "cd '" + dir.path().string() + "' && timeout 20 setsid --wait '" XOV_BINARY "' " + c.redirect +
                                " > out.txt 2>&1";
        const int st = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(st));
        EXPECT_EQ(WEXITSTATUS(st), 0);
        const xovtest::XovRun r{dir.read("out.txt"), xovtest::split_lines(dir.read("out.txt")), WEXITSTATUS(st)};
        xovtest::expect_no_sanitizer_report(r.output);
        const std::vector<std::string> got = session(r);
        ASSERT_EQ(got.size(), 2u) << r.output.substr(0, 4000);
        EXPECT_EQ(got[0], "xov  1>>  *** input cannot be read: " + c.reason + " ***");
        EXPECT_EQ(got[1].rfind("  ...Exit xov: ", 0), 0u) << got[1];
    }
}

// A line holding what an arrow key sends (ESC [ A) is listed by "hist" with
// its control bytes in caret form: no raw control byte reaches the
// terminal, where it would move the cursor and hide entries.
TEST(CommandReader, HistoryShowsEscapeBytesVisibly) {
    TempDir dir;
    const auto r = run_xov(dir, "\x1b[Aab\x7f\n"
                                "hist\n"
                                "stop\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(find_line(r.lines, "  <  1:: " + padded("^[[Aab^?", 60)), -1) << r.output;
    for (const char c : r.output) {
        const auto u = static_cast<unsigned char>(c);
        EXPECT_FALSE(u == 0x1b || u == 0x7f) << r.output;
    }
}

// A macro rewritten while a macro it called ran (the inner one copies a
// new text over it): no line of the new text runs; the outer macro ends
// with a line and the command file goes on.
TEST(CommandReader, AMacroRewrittenUnderItEnds) {
    TempDir dir;
    dir.write("outer.macro", "macr inner\n%echo OLD TEXT GOES ON\nend\n");
    dir.write("inner.macro", "%cp new.text outer.macro\nend\n");
    // The old offset (after "macr inner") falls on the new text's second line.
    dir.write("new.text", "%echo aaaa\n%touch newran\n%echo NEW TEXT RAN\nend\n");
    const auto r = run_xov(dir, "macr outer\n%echo BACK AT THE SCRIPT\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_FALSE(dir.exists("newran")) << r.output;
    EXPECT_EQ(xovtest::occurrences(r.lines, "NEW TEXT RAN"), 0) << r.output;
    EXPECT_EQ(xovtest::occurrences(r.lines, "OLD TEXT GOES ON"), 0) << r.output;
    EXPECT_EQ(xovtest::occurrences(r.lines, " +++ macro file outer.macro was changed while a macro it called ran: the rest of it is not run +++"), 1)
        << r.output;
    EXPECT_EQ(xovtest::occurrences(r.lines, "BACK AT THE SCRIPT"), 1) << r.output;
}

}  // namespace
