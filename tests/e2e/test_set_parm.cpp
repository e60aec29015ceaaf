// "set" and "parm" through the real program: the full listing, changes,
// saving and the image directory.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "support/testsupport.h"

namespace {

using xovtest::find_line;
using xovtest::run_xov;
using xovtest::split_lines;
using xovtest::TempDir;

// Reads a golden file from the tests' data directory and splits it into lines; a file that cannot
// be opened gives an empty vector, which the caller rejects.
std::vector<std::string> golden(const std::string& name) {
    std::ifstream f(std::string(XOV_TESTS_DIR) + "/e2e/data/" + name);
    std::stringstream s;
    s << f.rdbuf();
    return split_lines(s.str());
}

TEST(SetParmE2E, FullListingLineByLine) {
    TempDir dir;
    auto r = run_xov(dir, "set l\n\n\n\n\nstop\n");
    EXPECT_EQ(r.status, 0);
    const auto want = golden("set_listing.txt");
    ASSERT_FALSE(want.empty());
    // The listing starts right after the prompt.
    const std::string prompt = "xov  1>> ";
    // A prefix match via rfind at 0 that keeps overwriting `at`, so it ends on the last line
    // starting with the first prompt.
    int at = -1;
    for (std::size_t k = 0; k < r.lines.size(); ++k)
        if (r.lines[k].rfind(prompt, 0) == 0) at = static_cast<int>(k);
    ASSERT_GE(at, 0) << r.output;
    std::vector<std::string> got(r.lines.begin() + at, r.lines.end());
    // Strips the prompt so the listing's first line lines up with the golden file's first line.
    got[0] = got[0].substr(prompt.size());
    ASSERT_GE(got.size(), want.size()) << r.output;
    int pauses = 0;
    for (std::size_t k = 0; k < want.size(); ++k) {
        // The golden file holds a placeholder for the program path; the real line must carry
        // exactly 48 characters there.
        if (want[k] == " xovpath= @XOVPATH@") {
            // The built-in program path is that of the running program.
            EXPECT_TRUE(std::regex_match(got[k], std::regex(" xovpath= .{48} path for xov program for mkba"))) << got[k];
            continue;
        }
        EXPECT_EQ(got[k], want[k]) << "line " << k + 1;
        if (got[k].rfind("  ...<cr> to continue: ", 0) == 0) ++pauses;
    }
    // Each of the four blank script lines answers one of these pauses.
    EXPECT_EQ(pauses, 4);
}

TEST(SetParmE2E, ChangesSaveAndReload) {
    TempDir dir;
    // Upper-case IBELL is refused, and the line after "set clpc 1" answers the "Enter new value"
    // prompt with all three CLPC values.
    auto r = run_xov(dir, "set ibell 0\nset IBELL 1\nset clpc 1\n0.1 0.2 0.3\nparm rwd 4.5\nset save\nstop\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_GE(find_line(r.lines, "xov  1>>  IBELL  =  0 -- swithc for bell: 1=on, 0=off"), 0) << r.output;
    EXPECT_GE(find_line(r.lines, "xov  2>>    ***** No such parameter ****"), 0) << r.output;
    EXPECT_GE(find_line(r.lines, "xov  3>>  CLPC   =   0.300  0.200 -0.350"), 0) << r.output;
    EXPECT_GE(find_line(r.lines, " Enter new value:  CLPC   =   0.100  0.200  0.300"), 0) << r.output;
    const auto saved = split_lines(dir.read("xovarm.dat"));
    ASSERT_EQ(saved.size(), 112u);
    EXPECT_EQ(saved[4], " 0.1 0.2 0.3    /  CLPC");
    EXPECT_EQ(saved[9], " 4.5    /  RWD");
    EXPECT_EQ(saved[11], " 0    /  IBELL");
    // The next run starts with the saved values, and a save without change
    // writes the same file.
    auto again = run_xov(dir, "set rwd\n\nset save\nstop\n");
    EXPECT_GE(find_line(again.lines, "xov  1>>  RWD    =  4.50 -- sharpness rejection criteria = peak/next pix"), 0)
        << again.output;
    EXPECT_EQ(split_lines(dir.read("xovarm.dat")), saved);
}

TEST(SetParmE2E, ImageDirectory) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "sub");
    auto r = run_xov(dir, "set imdir sub\nset save\nstop\n");
    EXPECT_EQ(r.status, 0);
    // The imdir value is padded with 52 blanks to a fixed width.
    EXPECT_GE(find_line(r.lines, "xov  1>>  imdir = sub" + std::string(52, ' ')), 0) << r.output;
    EXPECT_TRUE(dir.exists("sub/xovdir.dat"));
    EXPECT_TRUE(dir.exists("sub/xovdir.dat.bk"));
    // The parameter file stays in the working directory and holds "sub/".
    const auto saved = split_lines(dir.read("xovarm.dat"));
    ASSERT_EQ(saved.size(), 112u);
    EXPECT_EQ(saved[109].substr(0, 8), "   sub/ ");
    EXPECT_FALSE(dir.exists("sub/xovarm.dat"));
}

}  // namespace
