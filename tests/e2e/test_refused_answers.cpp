// Three answers in a row that do not read, right before the script's next
// command, on the real frame: each question shows its text (every line of
// it) three times, reads three answers, ends its command with one line,
// and the next line runs as the command it is; each refusal is said once.
// A move of "tty" given again is an answer taken: a window one row high
// steps eight times.  Three answers that name no reference star end "xovh"
// without a photometry file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/testsupport.h"

namespace {

using xovtest::TempDir;
using xovtest::XovRun;

const std::string kJunk = "zq1\nzq2\nzq3\n";
const std::string kMark = "NEXT-COMMAND-RAN";

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

void copy_pix(const TempDir& dir) {
    std::filesystem::copy_file(std::string(XOV_TESTS_DIR) + "/e2e/data/pix.fits", dir.file("pix.fits"));
}

struct Asked {
    const char* label;
    std::string before;                // the command and the answers before the question
    std::vector<std::string> lines;    // the question's lines, each shown three times
    int errors;                        // "input ERROR" lines (one per refusal)
};

TEST(RefusedAnswers, AQuestionReadsThreeAndTheNextLineIsACommand) {
    const std::vector<Asked> cases = {
        {"box", "box\n", {"..Current default BOX =", "Enter new box number"}, 3},
        {"rand", "rand\n", {"Enter the number of random numbers wanted"}, 3},
        {"pltf", "pltf\n", {"Enter (full) filename for X"}, 0},
        {"sky ring centre", "sky 1\nr\n", {"Enter I,J co-ordinate of center point"}, 3},
        {"mskf", "mskf\n", {"....Enter frame number...:"}, 3},
        {"acen shift", "acen 1\n\n", {"Iterative re-centroiding: Enter maximum convergent shift", "(default=1 pix"}, 3},
    };
    for (const Asked& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        copy_pix(dir);
        dir.write("p1.pos", "     2 two stars\n    250    18    0     2602      1\n    110   348    0    19936      2\n");
        const XovRun r = xovtest::run_xov(dir, "rdis 1 pix\nrpof 1 p1\n" + c.before + kJunk + "%echo " + kMark + "\nstop\n");
        EXPECT_EQ(r.status, 0) << r.output;
        const std::size_t mark = r.output.find(kMark + "\n");
        ASSERT_NE(mark, std::string::npos) << r.output;
        const std::size_t from = r.output.find("rpof") == std::string::npos ? 0 : r.output.find(">>", r.output.find("xov  2>>") + 8);
        const std::string part = r.output.substr(from, mark - from);
        for (const std::string& l : c.lines) EXPECT_EQ(count_of(part, l), 3) << l << "\n" << part;
        EXPECT_EQ(count_of(part, "input ERROR"), c.errors) << part;
        EXPECT_EQ(count_of(part, "*** no usable answer: the command ends here ***"), 1) << part;
    }
}

// "tty" with a window one row high, stepped by the same move eight times
// (and sideways): every move is done, nothing ends the command, and the
// script's next command runs.
TEST(RefusedAnswers, TheSameMoveGivenAgainIsTaken) {
    for (const char* move : {"d1", "r1", "u1"}) {
        SCOPED_TRACE(move);
        TempDir dir;
        copy_pix(dir);
        std::string script = "rdis 1 pix\ntty 1\n100 100\n1 1\n";
        for (int k = 0; k < 8; ++k) script += std::string(move) + "\n";
        const XovRun r = xovtest::run_xov(dir, script + "\n%echo " + kMark + "\nstop\n");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(count_of(r.output, "no usable answer"), 0) << r.output;
        EXPECT_EQ(count_of(r.output, "Invalid command"), 0) << r.output;
        EXPECT_EQ(count_of(r.output, "to MOVE window"), 9) << r.output;
        EXPECT_NE(r.output.find(kMark + "\n"), std::string::npos) << r.output;
    }
}

// "n" three times at "xovh"'s reference-star question: the command ends
// there, writes no photometry file and chooses no stars by itself.
TEST(RefusedAnswers, NoReferenceStarNamedEndsXovh) {
    TempDir dir;
    copy_pix(dir);
    const XovRun r = xovtest::run_xov(dir, "rdis 1 pix\nfind 1\np1\n\n\nxovh 1 q4 c 21\nn\n\nn\nn\nn\n%echo " + kMark + "\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(count_of(r.output, "Enter REFERENCE STAR #s for classification"), 3) << r.output;
    EXPECT_EQ(count_of(r.output, "*** no usable answer: the command ends here ***"), 1) << r.output;
    EXPECT_EQ(r.output.find("chosen automatically"), std::string::npos) << r.output;
    EXPECT_FALSE(dir.exists("q4.phm"));
    EXPECT_NE(r.output.find(kMark + "\n"), std::string::npos) << r.output;
}

// A command line read where a question asks again after a refused answer
// is the script's next command, not an answer: "n" at the reference-star
// question, then "rpof": the question ends "xovh" (no file), and the list
// is read.  A line at the first showing is an answer as ever.
TEST(RefusedAnswers, ACommandLineAfterARefusalRunsAsTheCommand) {
    TempDir dir;
    copy_pix(dir);
    const XovRun r = xovtest::run_xov(dir, "rdis 1 pix\nfind 1\np1\n\n\nxovh 1 q4 c 21\nn\n\nn\nrpof 1 p1\n%echo " + kMark + "\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(count_of(r.output, "Enter REFERENCE STAR #s for classification"), 2) << r.output;
    EXPECT_EQ(count_of(r.output, "*** no usable answer: the command ends here ***"), 1) << r.output;
    EXPECT_FALSE(dir.exists("q4.phm"));
    const std::size_t ended = r.output.find("no usable answer");
    ASSERT_NE(ended, std::string::npos);
    EXPECT_NE(r.output.find("xov  4>>", ended), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(kMark + "\n", ended), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Invalid command", ended), std::string::npos) << r.output;
}

}  // namespace
