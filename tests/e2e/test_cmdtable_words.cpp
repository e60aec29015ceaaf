// Command words through the real program: retired words, "copy" with the
// frame guard, and words that nothing takes.
#include <gtest/gtest.h>

#include "support/testsupport.h"

namespace {

using xovtest::find_line;
using xovtest::run_xov;
using xovtest::TempDir;

const std::string kInvalid = " **** Invalid command ****";
const std::string kRetired = "   +++ Command word has been changed, see  \"help\"  +++";

TEST(CommandWords, RetiredWordsAndNearMisses) {
    TempDir dir;
    auto r = run_xov(dir, "move\ncomm 1\nhop\ncmsi\ncsim\nwind\ncwin\nhops\nHop\nzzzz\nstop\n");
    EXPECT_EQ(r.status, 0);
    for (int n = 1; n <= 7; ++n)
        EXPECT_GE(find_line(r.lines, "xov" + std::string(n < 10 ? "  " : " ") + std::to_string(n) + ">> " + kRetired), 0)
            << n << "\n" << r.output;
    for (int n = 8; n <= 9; ++n)
        EXPECT_GE(find_line(r.lines, "xov  " + std::to_string(n) + ">> " + kInvalid), 0) << n;
    EXPECT_GE(find_line(r.lines, "xov 10>> " + kInvalid), 0) << r.output;
}

TEST(CommandWords, CopyAsksForFramesTheGuardCleared) {
    TempDir dir;
    // Frames 1 and 2 hold pictures.  "copy 5 1": 5 is the scratch frame, so
    // the guard clears both numbers and both are asked; 7 is refused at the
    // question.
    auto r = run_xov(dir, "size 1\n30 20\nsize 2\n30 20\ncopy 5 1\n7\n2\n3\ncopy 1 2\nstop\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_GE(find_line(r.lines, "xov  3>>   ....Enter FIRST frame number...:    **** FRAME NUMBER MUST <= 5 *******"), 0)
        << r.output;
    EXPECT_GE(find_line(r.lines, "  ....Enter FIRST frame number...:   ....Enter SECOND frame number...: "), 0) << r.output;
    // With user frames given nothing is asked.
    EXPECT_GE(find_line(r.lines, "xov  4>> "), 0) << r.output;
    EXPECT_EQ(r.output.find("Enter", r.output.find("xov  4>> ")), std::string::npos) << r.output;
}

}  // namespace
