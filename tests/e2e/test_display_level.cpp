// The display level through the real program: each of its 28 words reaches
// its routine or is declined (and then ends as an invalid command), "e"
// always works on list 1, a first argument that is no user frame is kept,
// and a position list goes out to its region file, is edited as the viewer
// saves it, and comes back.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::run_xov;
using xovtest::TempDir;

const std::string kInvalid = " **** Invalid command ****";
const std::string kNoList = "  No position file attached ";
const std::string kWritten = " ... posfil written out as: saoimage1.reg       ";
// An empty frame is not shown.
const std::string kNotLoaded = "     ***** FRAME 1 NOT LOADED ******";
const std::string kNoPic = "   *** file: pic.fits                 does not exist ***";
const std::string kAperture = "  ... aperture file name: saoimage1.reg       ";

struct Word {
    const char* line;
    bool declined;
    const char* first;  // the first line the word prints ("" for none)
};

void PrintTo(const Word& w, std::ostream* os) { *os << w.line; }

class DisplayWord : public ::testing::TestWithParam<Word> {};

TEST_P(DisplayWord, ReachesItsRoutineOrIsDeclined) {
    const Word& w = GetParam();
    TempDir dir;
    // Viewers the showing words start: stand-ins that do nothing.
    std::filesystem::create_directory(dir.path() / "bin");
    for (const char* viewer : {"bin/ds9", "bin/saoimage"}) {
        dir.write(viewer, "#!/bin/sh\nexit 0\n");
        std::filesystem::permissions(dir.path() / viewer, std::filesystem::perms::owner_all);
    }
    const auto r = run_xov(dir, std::string(w.line) + "\nstop\n", {"PATH=" + dir.file("bin")});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find(kInvalid) != std::string::npos, w.declined) << r.output;
    if (*w.first != '\0') {
        EXPECT_GE(xovtest::find_out(r.lines, w.first), 0) << r.output;
    }
}

// In the order of the level's table; the routines of the declined words
// are not built.  The photometry words read "stop" as a file name that
// does not exist and end at the end of input.
INSTANTIATE_TEST_SUITE_P(
    Level, DisplayWord,
    ::testing::Values(Word{"ds 1", false, kNotLoaded.c_str()}, Word{"dsd 1", false, kNotLoaded.c_str()},
                      Word{"dsl 1", false, kNotLoaded.c_str()}, Word{"dds pic", false, kNoPic.c_str()},
                      Word{"ddsl pic", false, kNoPic.c_str()}, Word{"sao 1", false, kNotLoaded.c_str()},
                      Word{"saod 1", false, kNotLoaded.c_str()}, Word{"saol 1", false, kNotLoaded.c_str()},
                      Word{"dsut 1", false, "  ds utility commands: +,*,w,d,t,con,bp,st,ref,rfe,pen,h(elp),q"},
                      // An empty list 1 and no hand-mark file: "e" writes the
                      // overlay (and finds nothing to write), "x" does nothing.
                      Word{"e", false, kNoList.c_str()}, Word{"x", false, ""}, Word{"rdap 1", false, ""},
                      Word{"rdhf 1", false, ""}, Word{"cpap 1", false, kAperture.c_str()}, Word{"cpat 1", false, kAperture.c_str()},
                      Word{"coo 1", false, kNoList.c_str()}, Word{"scoo 1", false, kWritten.c_str()},
                      Word{"scor 1", false, "  Enter object number range [     1     0]: "},
                      Word{"scon 1", false, kWritten.c_str()},
                      Word{"spos 1", false, " ** saoimage1.reg        file does not exist"}, Word{"rdma 1", false, ""},
                      Word{"dcoo 1", false, ""}, Word{"clea 1", false, ""}, Word{"dssp 1", false, ""},
                      Word{"dssl 1", false, ""}, Word{"dsob 1 2", false, kNotLoaded.c_str()},
                      Word{"lcob 1 2", false, "  +++ object number too large +++ "},
                      Word{"ppc2 1", false, ""},
                      // Not a display word: the help's "dscmap".
                      Word{"dscm 1 2", true, ""}),
    [](const auto& info) { return xovtest::case_name(info.param.line); });

TEST(DisplayLevel, HandMarksAlwaysGoToList1) {
    TempDir dir;
    dir.write("xovtemp1.COO", "  10   5\n  20  15\n  30  12\n");
    dir.write("xovtemp2.COO", "   1   1\n");
    const auto r = run_xov(dir, "e 2\n%cp xovtemp1.coo kept.coo\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(xovtest::in_order(r.lines, {" ...  3 objects added to posfile", " ... writing temp posfile to disk: xovtemp1.coo        "}));
    EXPECT_EQ(dir.read("kept.coo"), "    1 dummy \n    1 dummy \n    1 dummy \n 1 10.0 5.0\n 2 30.0 12.0\n 3 20.0 15.0\n");
    // List 2 and its marks are left alone.
    EXPECT_EQ(r.output.find("xovtemp2"), std::string::npos) << r.output;
}

TEST(DisplayLevel, ArgumentsAsTyped) {
    // Past the frame count: the frame guard of the later words would clear
    // it and ask at once; the display level hands it over and the frame
    // check refuses it.
    TempDir dir;
    const auto r = run_xov(dir, "scoo 99\n1\nstop\n");
    EXPECT_TRUE(xovtest::in_order(r.lines, {"   **** FRAME NUMBER MUST <= 3 *******", "  ....Enter frame number...: " + kWritten}));
    EXPECT_EQ(r.output.find(kInvalid), std::string::npos) << r.output;
}

TEST(DisplayLevel, RegionFileOutAndBack) {
    TempDir dir;
    ASSERT_EQ(xovtest::write_fits(dir.file("grad.fits"), {{30, 20, LONG_IMG, {}, [](int i, int j) { return i + 100 * j; }}}), 0);
    dir.write("star.pos", "     3 three stars\n"
                          "      3     4    0      403      1\n"
                          "     10    12    0     1210      2\n"
                          "     26    18    0     1826      3\n");
    // The viewer's edits: a new object drawn as an excluded circle, an
    // included circle on object 2, and a point that hits nothing.
    const auto r = run_xov(dir,
                           "rdis 1 grad\n"
                           "rpof 1 star\n"
                           "scoo 1\n"
                           "%echo '-CIRCLE(20,7,4)' >> saoimage1.reg\n"
                           "%echo ' CIRCLE(11,12,4)' >> saoimage1.reg\n"
                           "%echo ' POINT(28,3)' >> saoimage1.reg\n"
                           "spos 1\n"
                           "posf\n"
                           "t 1\n"
                           "xov\n"
                           "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(xovtest::in_order(r.lines, {
                                               kWritten,
                                               "  SAO image posfil display: BOX=original objects,",
                                               "    add obj: CIRCLE(e); delete obj: CIRCLE(s) or d",
                                               "   1: marked for delete @   28    3 + no obj found +",
                                               " .. Total of   1 objs added;       1 objs deleted of which     0 from bad lines",
                                               "          1 position marked for deletion with no objs found",
                                               "    New total number of objects:     3",
                                               "  ---  pos file rearranged ordered in j, .reg NOT upated.",
                                           }));
    // Object 2 is gone, the new one has code 1, and the list is in J order.
    const std::string listing = "   CURRENT POSITION FILE FOR FRAME 1\n"
                                "       3 objects -- three stars\n"
                                "     1    0       3    4      403\n"
                                "     2    1      20    7      720\n"
                                "     3    0      26   18     1826\n";
    EXPECT_NE(r.output.find(listing), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find(kInvalid), std::string::npos) << r.output;
}

// The viewer saves the regions back with its own shape names: ds9 writes
// them in lower case.  Read back, every object stays at its place.  A file
// of numbers as text ("scon") says nothing about which objects to keep: the
// list is left as it was, with a line.
TEST(DisplayLevel, RegionFileSavedInLowerCaseOrAsNumbersKeepsTheList) {
    TempDir dir;
    ASSERT_EQ(xovtest::write_fits(dir.file("grad.fits"), {{30, 20, LONG_IMG, {}, [](int i, int j) { return i + 100 * j; }}}), 0);
    dir.write("star.pos", "     3 three stars\n"
                          "      3     4    0      403      1\n"
                          "     10    12    0     1210      2\n"
                          "     26    18    0     1826      3\n");
    const std::string listing = "   CURRENT POSITION FILE FOR FRAME 1\n"
                                "       3 objects -- three stars\n"
                                "     1    0       3    4      403\n"
                                "     2    0      10   12     1210\n"
                                "     3    0      26   18     1826\n";
    const auto r = run_xov(dir,
                           "rdis 1 grad\n"
                           "rpof 1 star\n"
                           "scoo 1\n"
                           "%tr 'A-Z' 'a-z' < saoimage1.reg > lower.reg && mv lower.reg saoimage1.reg\n"
                           "spos 1\n"
                           "posf\nt 1\nxov\n"
                           "scon 1\n"
                           "spos 1\n"
                           "posf\nt 1\nxov\n"
                           "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(xovtest::in_order(r.lines, {
                                               " .. Total of   0 objs added;       0 objs deleted of which     0 from bad lines",
                                               "    New total number of objects:     3",
                                               " *** no object entries in the .reg file, no pos update done ",
                                           }))
        << r.output;
    // Both listings show the three objects where they were.
    const std::size_t first = r.output.find(listing);
    ASSERT_NE(first, std::string::npos) << r.output;
    EXPECT_NE(r.output.find(listing, first + 1), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("objs deleted of which", r.output.find(" *** no object entries")), std::string::npos) << r.output;
}

}  // namespace
