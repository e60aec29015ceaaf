// List editing and geometry at the " posf> " prompt of the real program:
// the first defaults of "scpf" (1) and "r90" (the picture's size), a turn
// and its way back, "trim" keeping everything inside, "shif" with its
// arguments, and words given a number that names no list.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::run_xov;
using xovtest::TempDir;

const std::string kPrompt = " posf> ";

TEST(ListEditE2E, GeometryEditingAndRefusals) {
    TempDir dir;
    // A 30 x 20 picture whose pixel (i, j) holds i + 100 j.
    ASSERT_EQ(xovtest::write_fits(dir.file("grad.fits"), {{30, 20, LONG_IMG, {}, [](int i, int j) { return i + 100 * j; }}}), 0);
    dir.write("star.pos",
              "     3 " + std::string("three stars") + std::string(49, ' ') + "\n"
              "      3     4    0      403      1\n"
              "     10    12    0     1210      2\n"
              "     26    18    0     1826      3\n");
    auto r = run_xov(dir,
                     "rdis 1 grad\n"
                     "rpof 1 star\n"
                     "posf\n"
                     "scpf 1\n"
                     "\n"  // the first default, 1: nothing moves
                     "r90 1\n"
                     "\n"  // the picture's size, 30 x 20
                     "r90c 1\n"
                     "20 30\n"
                     "trim 1\n"
                     "1 30\n"
                     "1 20\n"
                     "n\n"
                     "shif 1 2 0\n"
                     "tran 3\n"
                     "comb 3 1\n"
                     "y\n"
                     "t 1\n"
                     "q\n"
                     "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> want = {
        kPrompt + "  Enter scaling constant [  1.0000] : " + kPrompt + "  Enter original I,J dimension of image: " + kPrompt +
            "  Enter original I,J dimension of image: " + kPrompt + "  Enter pixel limits for I (dftl:    1   30): " +
            "  Enter pixel limits for J (dftl:    1   20):   ...Position file trimmed to    3 objects,",
        "     Do you want to shift to edge=(1,1)? (y/n): " + kPrompt + kPrompt + "  *** FRAME NUMBER MUST <= FOR POSITION FILE",
        kPrompt + "  ++++ Do you really want to operate on SCRATCH frame? y/n    *** OBJECT FILE NUMBER MUST BE <=  2",
        kPrompt + "   CURRENT POSITION FILE FOR FRAME 1",
        // The comment's first 40 characters and " SCALED".
        "       3 objects -- three stars" + std::string(29, ' ') + " SCALED",
        "     1    0       5    4      405",
        "     2    0      12   12     1212",
        "     3    0      28   18     1828",
        kPrompt,
    };
    EXPECT_TRUE(xovtest::in_order(r.lines, want));
}

// "trim" answered with the limits it offers keeps every object on the
// list's picture (a list without a picture keeps all its objects); "del"
// says how many objects it set aside and "rec" offers that count, so that
// Enter brings the whole list back.
TEST(ListEditE2E, OfferedTrimLimitsAndSetAsideCountKeepTheList) {
    TempDir dir;
    ASSERT_EQ(xovtest::write_fits(dir.file("grad.fits"), {{30, 20, LONG_IMG, {}, [](int i, int j) { return i + 100 * j; }}}), 0);
    // The picture's corners, its middle, and one object beyond its right
    // edge.
    dir.write("edge.pos",
              "     6 edges\n"
              "      1     1    0      101      1\n"
              "     30     1    0      130      2\n"
              "     35     5    0        0      3\n"
              "     15    10    0     1015      4\n"
              "      1    20    0     2001      5\n"
              "     30    20    0     2030      6\n");
    auto r = run_xov(dir,
                     "rdis 1 grad\n"
                     "rpof 1 edge\n"
                     "rpof 2 edge\n"  // frame 2 holds no picture
                     "posf\n"
                     "trim 1\n\n\nn\n"
                     "trim 2\n\n\nn\n"
                     "del 1\n"
                     "t 1\n"
                     "rec 1\n\n"
                     "t 1\n"
                     "q\n"
                     "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> want = {
        kPrompt + "  Enter pixel limits for I (dftl:    1   30):   Enter pixel limits for J (dftl:    1   20): "
                  "  ...Position file trimmed to    5 objects,",
        "     Do you want to shift to edge=(1,1)? (y/n): " + kPrompt +
            "  Enter pixel limits for I (dftl:    1   35):   Enter pixel limits for J (dftl:    1   20): "
            "  ...Position file trimmed to    6 objects,",
        "     Do you want to shift to edge=(1,1)? (y/n): " + kPrompt + "   ... 5 objects of list 1 set aside; \"rec\" brings them back",
        kPrompt + "   CURRENT POSITION FILE FOR FRAME 1",
        kPrompt + "  Enter NOB (number of objects) (df:    5): " + kPrompt + "   CURRENT POSITION FILE FOR FRAME 1",
        "     1    0       1    1      101",
        "     2    0      30    1      130",
        "     3    0      15   10     1015",
        "     4    0       1   20     2001",
        "     5    0      30   20     2030",
        kPrompt,
    };
    EXPECT_TRUE(xovtest::in_order(r.lines, want)) << r.output;
}

}  // namespace
