// The small commands through the real program: threshold search and
// replacement, saving the history as a script, random-number lists, "rand"
// and "curp".
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/testsupport.h"

namespace {

using xovtest::find_line;
using xovtest::run_xov;
using xovtest::TempDir;

std::string record(const std::string& line) {
    std::string r = " " + line;
    r.resize(71, ' ');
    return r + "\n";
}

// Index of the first line at or after `from` equal to `line`, or -1.
int find_from(const std::vector<std::string>& lines, int from, const std::string& line) {
    for (std::size_t k = static_cast<std::size_t>(from < 0 ? 0 : from); k < lines.size(); ++k)
        if (lines[k] == line) return static_cast<int>(k);
    return -1;
}

TEST(SmallCommands, SearchReplaceAndSaveHistory) {
    TempDir dir;
    // Frame 1 holds zeros; its picture is made 10 x 10.
    auto r = run_xov(dir,
                     "size 1\n10 10\n"
                     "rple 1 100\n\n"         // 100 zeros below 100 become 29000 (adusat)
                     "posi 1 0\n"             // all 100 are above 0
                     "nega 1 29000\n"         // none below 29000
                     "rpge 1 28999\n-4\n"     // all become -4
                     "boxa 3 2 3 4 2\n"       // box 3: I 2..4, J 4..5
                     "nega 1 box3\n-3\n"      // the 6 pixels of box 3
                     "posi 1 -5 box3\n"
                     "savh abc\n"
                     "savh abc\n"
                     "stop\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_GE(find_line(r.lines, "xov  2>>   Enter replacement value (dlft: 29000):    ...  100  Pixels replaced"), 0)
        << r.output;
    EXPECT_GE(find_line(r.lines, "xov  3>>    ...  100  pixels located"), 0) << r.output;
    EXPECT_GE(find_line(r.lines, "xov  4>>    ...  0  pixels located"), 0) << r.output;
    EXPECT_GE(find_line(r.lines, "xov  5>>   Enter replacement value (dlft: 29000):    ...  100  Pixels replaced"), 0)
        << r.output;
    const int b = find_line(
        r.lines, "xov  7>>   Enter lower limit of search (dflt:     0):   .. search in box i=     2    4 j=     4    5");
    ASSERT_GE(b, 0) << r.output;
    EXPECT_EQ(r.lines[static_cast<std::size_t>(b + 1)], "   ...  6  pixels located") << r.output;
    const int b2 = find_line(r.lines, "xov  8>>   .. search in box i=     2    4 j=     4    5");
    ASSERT_GE(b2, 0) << r.output;
    EXPECT_EQ(r.lines[static_cast<std::size_t>(b2 + 1)], "   ...  6  pixels located") << r.output;

    // The script: the stored command lines, oldest first, the "savh" line last.
    ASSERT_TRUE(dir.exists("abc.scr")) << r.output;
    EXPECT_EQ(dir.read("abc.scr"), record("size 1") + record("rple 1 100") + record("posi 1 0") +
                                       record("nega 1 29000") + record("rpge 1 28999") + record("boxa 3 2 3 4 2") +
                                       record("nega 1 box3") + record("posi 1 -5 box3") + record("savh abc"));
    // The second "savh abc" finds the file and leaves it.
    EXPECT_GE(find_line(r.lines, "xov 10>>  +++ file abc.scr exists, nothing written +++"), 0) << r.output;
    EXPECT_FALSE(dir.exists("abc.scr.B"));
}

TEST(SmallCommands, SavedScriptRunsAsAMacro) {
    TempDir dir;
    // Only lines that ask nothing: the script holds the command lines alone.
    run_xov(dir, "boxa 3 2 3 4 2\nposi 1 -1 box3\nsavh again\nstop\n");
    ASSERT_TRUE(dir.exists("again.scr"));
    auto r = run_xov(dir, "macr again.scr\nstop\n");
    EXPECT_EQ(r.status, 0);
    // Each line of the script is shown as it runs.
    const int k = find_line(r.lines, "xov  3>>      -- posi 1 -1 box3 --");
    ASSERT_GE(k, 0) << r.output;
    EXPECT_EQ(r.lines[static_cast<std::size_t>(k + 1)], "  .. search in box i=     2    4 j=     4    5") << r.output;
    EXPECT_EQ(r.lines[static_cast<std::size_t>(k + 2)], "   ...  0  pixels located") << r.output;
    const int s = find_line(r.lines, "xov  4>>      -- savh again --");
    ASSERT_GE(s, 0) << r.output;
    EXPECT_EQ(r.lines[static_cast<std::size_t>(s + 1)], " +++ file again.scr exists, nothing written +++") << r.output;
}

TEST(SmallCommands, RandomLists) {
    TempDir dir;
    auto r = run_xov(dir,
                     "uran\n0 1\n3\n-7\n"
                     "uran\n\n\n-7\n"
                     "gran\n10 2\n2\n-7\n"
                     "rand\n3\n"
                     "rand\n250\n"
                     "stop\n");
    EXPECT_EQ(r.status, 0);
    // The same typed seed gives the same numbers (the deviates of seed -7,
    // see tests/numeric/test_random.cpp).
    int from = 0;
    for (int run = 0; run < 2; ++run) {
        int k = -1;
        for (std::size_t n = static_cast<std::size_t>(from); n < r.lines.size(); ++n)
            if (r.lines[n].size() >= 21 && r.lines[n].compare(r.lines[n].size() - 21, 21, "#   1         0.12284") == 0) {
                k = static_cast<int>(n);
                break;
            }
        ASSERT_GE(k, 0) << run << "\n" << r.output;
        EXPECT_EQ(r.lines[static_cast<std::size_t>(k + 1)], "#   2         0.42847");
        EXPECT_EQ(r.lines[static_cast<std::size_t>(k + 2)], "#   3         0.64375");
        EXPECT_EQ(r.lines[static_cast<std::size_t>(k + 3)], "");
        from = k + 1;
    }
    const int gk = find_from(r.lines, from, "#   2         7.97976");
    ASSERT_GE(gk, 1) << r.output;
    EXPECT_NE(r.lines[static_cast<std::size_t>(gk - 1)].find("#   1         9.61686"), std::string::npos);

    // "rand": the clock line, then one line per number (at most 100).
    const std::regex clock(R"(.*wanted:   0: (\s-?\d+){8})");  // no count answered yet
    const std::regex number(R"(\s\d\.\d+(E-\d+)?\s\d+)");
    int c = -1;
    for (std::size_t n = 0; n < r.lines.size(); ++n)
        if (c < 0 && std::regex_match(r.lines[n], clock)) c = static_cast<int>(n);
    ASSERT_GE(c, 0) << r.output;
    for (int k = 1; k <= 3; ++k) EXPECT_TRUE(std::regex_match(r.lines[static_cast<std::size_t>(c + k)], number)) << r.lines[static_cast<std::size_t>(c + k)];
    EXPECT_EQ(r.lines[static_cast<std::size_t>(c + 4)], "");
    int c2 = -1;
    const std::regex clock2(R"(.*wanted:   3: (\s-?\d+){8})");  // the last count is offered again
    for (std::size_t n = static_cast<std::size_t>(c + 1); n < r.lines.size(); ++n)
        if (c2 < 0 && std::regex_match(r.lines[n], clock2)) c2 = static_cast<int>(n);
    ASSERT_GT(c2, c) << r.output;
    int count = 0;
    while (static_cast<std::size_t>(c2 + 1 + count) < r.lines.size() &&
           std::regex_match(r.lines[static_cast<std::size_t>(c2 + 1 + count)], number))
        ++count;
    EXPECT_EQ(count, 100);
}

TEST(SmallCommands, CursorListWithoutReadings) {
    TempDir dir;
    auto r = run_xov(dir, "curp 1\nstop\n");
    EXPECT_EQ(r.status, 0);
    const int k = find_line(r.lines, "xov  1>>   Cursor values:    I        J      IX(I,J)");
    ASSERT_GE(k, 0) << r.output;
    EXPECT_EQ(r.lines[static_cast<std::size_t>(k + 1)], "");
}

}  // namespace
