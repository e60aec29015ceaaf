// Small faults of outputs and settings, through the real program on the
// real frame pix.fits: a position file name typed with a blank names the
// file written; the plots of "psph" and "appg" under a file-size limit say
// "file too large" as their .phm files do; the class limits and the spike
// coefficients take only values their users can take (none reaches a
// header as asterisks); the saturation level takes its stated limit and
// shows it whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/outputruns.h"
#include "support/testsupport.h"

namespace {

using xovtest::find_out;
using xovtest::in_order;
using xovtest::occurrences;
using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::XovRun;

const std::string kPix = std::string(XOV_TESTS_DIR) + "/e2e/data/pix.fits";

void copy_pix(const TempDir& dir) { std::filesystem::copy_file(kPix, dir.file("pix.fits")); }

// `find 1 "q r"`: the name is its first word; the file written is the one
// the run names, and it holds the list.
TEST(NamesLimitsRanges, PositionFileNameWithABlankNamesTheFileWritten) {
    TempDir dir;
    copy_pix(dir);
    const XovRun r = run_xov(dir, "rdis 1 pix\nfind 1 \"q r\" c\n0\nrpof 2 q\nstop\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(in_order(r.lines, {"  pos name  q.pos"})) << r.output;
    EXPECT_EQ(occurrences(r.lines, "q r"), 0) << r.output;
    EXPECT_TRUE(dir.exists("q.pos"));
    EXPECT_FALSE(dir.exists("q"));
    EXPECT_GT(xovtest::split_lines(dir.read("q.pos")).size(), 100u);
}

// Under a file-size limit smaller than the plot of the classification,
// every file of "psph" and "appg" that cannot be written is said to be too
// large, the plot as the .phm.
TEST(NamesLimitsRanges, PlotsUnderAFileSizeLimitAreTooLarge) {
    TempDir dir;
    copy_pix(dir);
    const XovRun first = run_xov(dir, "rdis 1 pix\nfind 1 stars c\n0\nstop\n");
    ASSERT_TRUE(dir.exists("stars.pos")) << first.output;
    struct Case {
        std::string command, script;
    };
    const std::vector<Case> cases = {
        {"psph", "rdis 1 pix\nrdis 2 pix\nrpof 1 stars\npsph 1 big c 15\ny\n\n\n\nn\nstop\n"},
        {"appg", "rdis 1 pix\nrpof 1 stars\nappg 1 big c 21\nn\n\nstop\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const XovRun r = xovtest::run_xov_with_file_limit(dir, c.script, 8 * 1024);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(occurrences(r.lines, " *** cannot write big.pc2: file too large, NO file written ***"), 1) << r.output;
        EXPECT_EQ(occurrences(r.lines, " *** cannot write big.phm: file too large, NO file written ***"), 1) << r.output;
        EXPECT_EQ(occurrences(r.lines, " *** cannot write "), 2) << r.output;
        EXPECT_FALSE(dir.exists("big.pc2"));
        EXPECT_FALSE(dir.exists("big.phm"));
    }
}

// The three values of "clpc", "clsc" and "dsc": a value outside the range
// (1e30, NaN) gets the range's line and the question again; values inside
// are taken and shown.  Saved and read back, they stay.
TEST(NamesLimitsRanges, TriplesTakeTheirRange) {
    TempDir dir;
    const XovRun r = run_xov(dir,
                             "set clpc\n1e30 0.2 -0.35\n0.4 0.2 -0.5\n"
                             "set clsc\n-0.2 -1e30 0.1\n-0.2 -0.1 0.15\n"
                             "set dsc\n0 1e30 0\n-999 0 0\n"
                             "set dsc\n5 2.5 0.5\n"
                             "set save\nset reset\nset clpc\n\nset clsc\n\nset dsc\n\nstop\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(in_order(r.lines, {" Enter new value:  *** clpc takes a number from -10.0 to 10.0 ***",
                                   " Enter new value:  CLPC   =   0.400  0.200 -0.500",
                                   " Enter new value:  *** clsc takes a number from -10.0 to 10.0 ***",
                                   " Enter new value:  CLSC   =  -0.200 -0.100  0.150",
                                   " Enter new value:  *** dsc takes a number from -999.0 to 9999.0 ***",
                                   " Enter new value:  dsc(1)(2)(3) = -999.00   0.00   0.00: defraction spike map coefs",
                                   " Enter new value:  dsc(1)(2)(3) =    5.00   2.50   0.50: defraction spike map coefs",
                                   // After the save and reload, the blank answers keep them.
                                   " Enter new value:  CLPC   =   0.400  0.200 -0.500",
                                   " Enter new value:  CLSC   =  -0.200 -0.100  0.150",
                                   " Enter new value:  dsc(1)(2)(3) =    5.00   2.50   0.50: defraction spike map coefs"}))
        << r.output;
    EXPECT_EQ(occurrences(r.lines, "*******"), 0) << r.output;
    // A parameter file with values beyond the range: the defaults, with a line.
    std::string text = dir.read("xovarm.dat");
    const std::size_t at = text.find("    /  CLSC");
    ASSERT_NE(at, std::string::npos);
    const std::size_t line = text.rfind('\n', at) + 1;
    text.replace(line, at - line, " -0.2 1e30 0.15");
    dir.write("xovarm.dat", text);
    const XovRun again = run_xov(dir, "set clsc\n\nstop\n");
    EXPECT_TRUE(in_order(again.lines, {" *** xovarm.dat: clsc 1.0E+30 refused, clsc takes a number from -10.0 to 10.0; default -0.075 used ***",
                                       " Enter new value:  CLSC   =  -0.200 -0.075  0.150"}))
        << again.output;
}

// The class limits typed for one run of "xovh" (the dialogue's "c"): a
// value beyond the range gets its line and the question again; the
// limits taken head the .phm file in their columns.
TEST(NamesLimitsRanges, TemporaryClassLimitsTakeTheRange) {
    TempDir dir;
    copy_pix(dir);
    const XovRun r = run_xov(dir,
                             "rdis 1 pix\nfind 1 stars c\n0\nxovh 1 out c 21\nn\n\n\nn\nc\n1e30 0 0\n"
                             "0.2 -0.05 -0.15\nn\nn\nstop\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(in_order(r.lines, {"   Enter 3 (temporary) values:  *** clsc takes a number from -10.0 to 10.0 ***",
                                   "   C2 default values:  0.100 -0.075 -0.175 for division of class 0,3,2,1"}))
        << r.output;
    const std::vector<std::string> phm = xovtest::split_lines(dir.read("out.phm"));
    ASSERT_FALSE(phm.empty()) << r.output;
    EXPECT_TRUE(phm[0].ends_with(" C2 0.200-0.050-0.150")) << phm[0];
}

// The saturation level: its stated limit is taken and shown whole; a
// value above it is refused with that limit.
TEST(NamesLimitsRanges, SaturationLevelUpToItsStatedLimit) {
    TempDir dir;
    const XovRun r = run_xov(dir, "set adusat 2147483647\nset adusat 2.0E+09\nset adusat 2100000000\nset adusat 65535\nstop\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(in_order(r.lines, {" *** adusat takes a number from 1.0 to 2.0E+09 (a picture's SATURATE card takes its place for that picture): adusat stays 29000.0 ***",
                                   " ADUSAT = 2000000000. -- Saturation ADU value for images",
                                   " *** adusat takes a number from 1.0 to 2.0E+09 (a picture's SATURATE card takes its place for that picture): adusat stays 2.0E+09 ***",
                                   " ADUSAT = 65535. -- Saturation ADU value for images"}))
        << r.output;
    EXPECT_EQ(occurrences(r.lines, "*******"), 0) << r.output;
}

}  // namespace
