// Reference stars picked by excluded circles in the frame's region file.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "display/refregion.h"
#include "support/lists.h"
#include "support/testsupport.h"
#include "viewerfixture.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::set_list;

// region() writes the three header lines the viewer saves, then the entries given.
class Rdsaoref : public ::testing::Test {
protected:
    xovtest::ViewerRecords rec;
    void region(const std::string& entries) const {
        rec.dir().write("saoimage1.reg", "# sao region file for: \n# ...\n# type\n" + entries);
    }
};

TEST_F(Rdsaoref, ExcludedCirclesSelectListedStars) {
    // Objects 2 and 3 lie within 2 pixels of one circle: the lower number wins.
    set_list(1, {{10, 10, 0}, {50, 20, 0}, {51, 21, 0}, {80, 40, 0}, {30, 60, 0}});
    // Only excluded ('-') circles pick stars. The centre is rounded first, as the messages show
    // (52.4, 21.6 becomes 52, 22; 10.6, 9.5 becomes 11, 10), and a star may be picked more than
    // once.
    region("-CIRCLE(12,10,4)\n"       // 2 pixels from object 1
           "-CIRCLE(52.4,21.6,4)\n"   // objects 2 and 3 both within 2
           "-CIRCLE(83,40,4)\n"       // 3 pixels from object 4: nothing
           " CIRCLE(30,60,4)\n"       // included: ignored
           "-BOX(30.0,60.0,5.5,5.5)\n"
           "-CIRCLE(10.6,9.5,4)\n");  // object 1 again
    // count is the number of slots already used: list[0] = 99 stays, new numbers go from index 1,
    // and the psf numbers continue from 2.
    std::array<int, 10> list{};
    list[0] = 99;
    int count = 1;
    ConsoleCapture cap("");
    rdsaoref(1, count, list);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(list[0], 99);
    EXPECT_EQ(list[1], 1);
    EXPECT_EQ(list[2], 2);
    EXPECT_EQ(list[3], 1);
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{"... psf#  2 xov#    1  @    12   10 added...",
                                                     "... psf#  3 xov#    2  @    52   22 added...",
                                                     "... psf#  4 xov#    1  @    11   10 added..."}));
}

// A missing file only prints a line. A bad entry stops reading but keeps what came before it. When
// count reaches the array's size, 2, the rest of the file is left unread with a message.
TEST_F(Rdsaoref, MissingFileReadErrorAndFullList) {
    set_list(1, {{10, 10, 0}, {50, 20, 0}});
    std::array<int, 2> list{};
    int count = 0;
    {
        ConsoleCapture cap("");
        rdsaoref(1, count, list);
        EXPECT_EQ(cap.lines(), std::vector<std::string>{"  ++ No such SAO region file: saoimage1.reg       "});
    }
    region("-CIRCLE(10,10,3)\n-CIRCLE(x,10,3)\n-CIRCLE(50,20,3)\n");
    {
        ConsoleCapture cap("");
        rdsaoref(1, count, list);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(cap.lines(), (std::vector<std::string>{"... psf#  1 xov#    1  @    10   10 added...",
                                                         "   *** SAO region file read error ***"}));
    }
    region("-CIRCLE(10,10,3)\n-CIRCLE(50,20,3)\n");
    ConsoleCapture cap("");
    rdsaoref(1, count, list);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(list[1], 1);
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{"... psf#  2 xov#    1  @    10   10 added...",
                                                     "  *** reference star list full (2), rest not read"}));
}

}  // namespace
