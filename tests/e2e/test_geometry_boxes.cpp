// The frame geometry ("msiz"), picture sizes ("size") and statistics boxes
// ("box", "boxa", "boxc", "boxe") through the real program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/testsupport.h"

namespace {

using xovtest::run_xov;
using xovtest::TempDir;

// The output from the first prompt on (the start-up lines cut off).
std::vector<std::string> session(const xovtest::XovRun& r) {
    // Returns the lines from the first one that starts with "xov  1>> " to the end; rfind at
    // position 0 is a prefix test, so a prompt inside a later line does not match.
    for (std::size_t k = 0; k < r.lines.size(); ++k)
        if (r.lines[k].rfind("xov  1>> ", 0) == 0) return {r.lines.begin() + static_cast<long>(k), r.lines.end()};
    // No prompt was found, so the session is empty and the size check in expect_session fails and
    // prints the whole output.
    return {};
}

// Compares the session with the expected lines; the last expected line is a
// prefix (the exit line ends with the date).
void expect_session(const xovtest::XovRun& r, const std::vector<std::string>& expect) {
    EXPECT_EQ(r.status, 0);
    auto got = session(r);
    // ASSERT stops the test on a count mismatch, so the indexing of got below always stays within
    // bounds.
    ASSERT_EQ(got.size(), expect.size()) << r.output;
    // Every line except the last must match exactly; the failure message shows the index and the
    // full output.
    for (std::size_t k = 0; k + 1 < expect.size(); ++k) EXPECT_EQ(got[k], expect[k]) << k << "\n" << r.output;
    // Passes when the exit line begins with the expected text, for example "xov  7>>   ...Exit
    // xov: " followed by anything.
    EXPECT_EQ(got.back().rfind(expect.back(), 0), 0u) << got.back();
}

// Each msiz prints these two lines before it reads input; the prompt has no line end, so the
// program's answer lands on the same line as kEnter.
const std::string kWarn = "  ++ WARNING: changing max size will cause current core pictures to disappear ++";
const std::string kEnter = "  ENTER new maixmum size (NI, NJ), integer : ";

// Six sizes in turn: 5000x5000 is taken with a one-frame warning, 1000x1000 gives 13 +1, 6000x6000
// is refused, a blank line and "0 5" change nothing, and 2150x4650 brings back 4 +1.
TEST(GeometryBoxes, Msiz) {
    TempDir dir;
    auto r = run_xov(dir,
                     "msiz\n5000 5000\n"
                     "msiz\n1000 1000\n"
                     "msiz\n6000 6000\n"
                     "msiz\n\n"
                     "msiz\n0 5\n"
                     "msiz\n2150 4650\n"
                     "stop\n");
    // An accepted size prints the new geometry and two blank lines; a refusal or no change prints
    // only one blank line before the next prompt.
    expect_session(r, {
        "xov  1>>   Maximum picture size:  2150 X  4650",
        "  Maximum # of frames allowed in core directory:  4 +1",
        "",
        kWarn,
        kEnter + "  +++ Warning: size too large, only 1 frame available",
        "  Maximum picture size:  5000 X  5000",
        "  Maximum # of frames allowed in core directory:  1 +1",
        "",
        "",
        "xov  2>>   Maximum picture size:  5000 X  5000",
        "  Maximum # of frames allowed in core directory:  1 +1",
        "",
        kWarn,
        kEnter + "  Maximum picture size:  1000 X  1000",
        "  Maximum # of frames allowed in core directory: 13 +1",
        "",
        "",
        "xov  3>>   Maximum picture size:  1000 X  1000",
        "  Maximum # of frames allowed in core directory: 13 +1",
        "",
        kWarn,
        kEnter + "   *** Size too large, (# of frame<2) ***",
        "    -- NO change made...",
        "",
        "xov  4>>   Maximum picture size:  1000 X  1000",
        "  Maximum # of frames allowed in core directory: 13 +1",
        "",
        kWarn,
        kEnter + "   ------ NO CHANGE MADE -------",
        "",
        "xov  5>>   Maximum picture size:  1000 X  1000",
        "  Maximum # of frames allowed in core directory: 13 +1",
        "",
        kWarn,
        kEnter + "   ------ NO CHANGE MADE -------",
        "",
        "xov  6>>   Maximum picture size:  1000 X  1000",
        "  Maximum # of frames allowed in core directory: 13 +1",
        "",
        kWarn,
        kEnter + "  Maximum picture size:  2150 X  4650",
        "  Maximum # of frames allowed in core directory:  4 +1",
        "",
        "",
        "xov  7>>   ...Exit xov: ",
    });
}

// The first "size 13" takes frame 13 at 13 +1 and the blank line keeps its 0x0; after 5000x5000
// the same command asks for a frame number, gets 1 and sets it to 7x8, and "size 1" then shows it.
TEST(GeometryBoxes, MsizMakesTheFrameCountTheFrameLimit) {
    TempDir dir;
    // With 14 frames, frame 13 is a user frame; after 5000 x 5000 it is not.
    auto r = run_xov(dir, "msiz\n1000 1000\nsize 13\n\nmsiz\n5000 5000\nsize 13\n1\n7 8\nsize 1\n\nstop\n");
    expect_session(r, {
        "xov  1>>   Maximum picture size:  2150 X  4650",
        "  Maximum # of frames allowed in core directory:  4 +1",
        "",
        kWarn,
        kEnter + "  Maximum picture size:  1000 X  1000",
        "  Maximum # of frames allowed in core directory: 13 +1",
        "",
        "",
        "xov  2>>   Current size for frame #13 is    0x   0",
        "  Enter NEW picture size, NI, NJ <= 1000 1000: ",
        "xov  3>>   Maximum picture size:  1000 X  1000",
        "  Maximum # of frames allowed in core directory: 13 +1",
        "",
        kWarn,
        kEnter + "  +++ Warning: size too large, only 1 frame available",
        "  Maximum picture size:  5000 X  5000",
        "  Maximum # of frames allowed in core directory:  1 +1",
        "",
        "",
        "xov  4>>   ....Enter frame number...:   Current size for frame #1 is    0x   0",
        "  Enter NEW picture size, NI, NJ <= 5000 5000: ",
        "xov  5>>   Current size for frame #1 is    7x   8",
        "  Enter NEW picture size, NI, NJ <= 5000 5000: ",
        "xov  6>>   ...Exit xov: ",
    });
}

// At the default 4 +1, "size 5" and a bare "size" both ask for a frame; 3000 10 and -4 3 are
// refused and asked again, 0 0 ends the loop, and 2150 4650 shows that both limits are inclusive.
TEST(GeometryBoxes, Size) {
    TempDir dir;
    auto r = run_xov(dir,
                     "size 5\n2\n100 0\n"   // 5 is the scratch frame: the frame is asked
                     "size 2\n\n"           // shows 100 x 0
                     "size 1\n3000 10\n-4 3\n0 0\n"
                     "size 1\n\n"           // unchanged
                     "size\n3\n2150 4650\n"
                     "size 3\n\n"
                     "stop\n");
    // Prompt and refusal use the default limit of 2150 x 4650; the refusal follows the prompt on
    // the same line, as in ask + refused.
    const std::string ask = "  Enter NEW picture size, NI, NJ <= 2150 4650: ";
    const std::string refused = "   *** size must be 0 to 2150 x 4650 ***";
    expect_session(r, {
        "xov  1>>   ....Enter frame number...:   Current size for frame #2 is    0x   0",
        ask,
        "xov  2>>   Current size for frame #2 is  100x   0",
        ask,
        "xov  3>>   Current size for frame #1 is    0x   0",
        ask + refused,
        ask + refused,
        ask,
        "xov  4>>   Current size for frame #1 is    0x   0",
        ask,
        "xov  5>>   ....Enter frame number...:   Current size for frame #3 is    0x   0",
        ask,
        "xov  6>>   Current size for frame #3 is 2150x4650",
        ask,
        "xov  7>>   ...Exit xov: ",
    });
}

// "boxa 2 100 50 200 60" gives I 100 to 149 and J 200 to 259 (start plus extent minus 1). "boxc 3
// 100 100 31 31" gives 85 to 115 (100 ± 15), while width 30 gives 85 to 114. "boxe" keeps corners
// as typed, so box 6 reads I=30 to 10. An extent of 0 is refused as ILLEGAL.
TEST(GeometryBoxes, Boxes) {
    TempDir dir;
    // "box 12" and "box 10" with an argument both fall back to the selection prompt. A bare "box"
    // answered with 10 shows box 10, which was never defined and reads as zeros.
    auto r = run_xov(dir,
                     "box 3\n"                   // never defined: zeros
                     "boxa 2 100 50 200 60\n"
                     "boxe 5 10 20 30 40\n"
                     "box 0\n\n"                 // blank keeps box 5
                     "box\n0\n"
                     "boxc 3 100 100 31 31\n"
                     "boxc 3 100 100 30 30\n"
                     "box 12\n11\n2\n"           // 11 refused, 2 taken
                     "boxa 2\n100 0\n100 10\n200 20\n"
                     "boxa 10 1 2 3 4\n4\n"      // the define commands stop at 9
                     "boxe\n0\n6\n30 40\n10 20\n"
                     "box 10\n\n"                // 10 asks; blank keeps box 6
                     "box\n10\n"
                     "stop\n");
    // Printed after the current default, with no line end; the chosen box's line, another "Current
    // default" line or the central 31x31 note follows on the same line.
    const std::string sel = "  Enter new box number (dflt=<cr>, 0=central 31x31): ";
    expect_session(r, {
        "xov  1>>   ...Box# 3   I=    0 to    0,   J=    0 to    0",
        "",
        "xov  2>>   ...Box# 2   I=  100 to  149,   J=  200 to  259",
        "",
        "xov  3>>   ...Box# 5   I=   10 to   20,   J=   30 to   40",
        "",
        "xov  4>>    ..Current default BOX =  5",
        sel + "  ...Box# 5   I=   10 to   20,   J=   30 to   40",
        "",
        "xov  5>>    ..Current default BOX =  5",
        sel + "   ...Box# 0 = central 31x31 pixels",
        "",
        "xov  6>>   ...Box# 3   I=   85 to  115,   J=   85 to  115",
        "",
        "xov  7>>   ...Box# 3   I=   85 to  114,   J=   85 to  114",
        "",
        "xov  8>>    ..Current default BOX =  3",
        sel + "   ..Current default BOX =  3",
        sel + "  ...Box# 2   I=  100 to  149,   J=  200 to  259",
        "",
        "xov  9>>   Enter starting col (I) and extend:    *** ILLEGAL box, try again ***",
        "  Enter starting col (I) and extend:   Enter starting row (J) and extend:   ...Box# 2   I=  100 to  109,   J=  200 to  219",
        "",
        "xov 10>>    *** box number must be 1 to 9 ***",
        "   Enter box number (1-9):   ...Box# 4   I=    1 to    2,   J=    3 to    6",
        "",
        "xov 11>>    Enter box number (1-9):    *** box number must be 1 to 9 ***",
        "   Enter box number (1-9):   Enter co-ord of upper right (smallest I,J):   Enter co-ord of lower left (largest I,J):   ...Box# 6   I=   30 to   10,   J=   40 to   20",
        "",
        "xov 12>>    ..Current default BOX =  6",
        sel + "  ...Box# 6   I=   30 to   10,   J=   40 to   20",
        "",
        "xov 13>>    ..Current default BOX =  6",
        sel + "  ...Box#10   I=    0 to    0,   J=    0 to    0",
        "",
        "xov 14>>   ...Exit xov: ",
    });
}

}  // namespace
