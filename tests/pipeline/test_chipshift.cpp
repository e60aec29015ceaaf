// The averages of the chip shifts, the lines of the .shf report, the
// re-matching pass on chips that need none, the filter order and the names
// of the control file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/apert.h"
#include "common/pipeparm.h"
#include "common/refobj.h"
#include "common/textfield.h"
#include "common/transf.h"
#include "interp/setparm.h"
#include "pipeline/chipshift.h"
#include "pipeline/ctrlfile.h"
#include "pipeline/pipefiles.h"
#include "pipeline/settqspipe.h"
#include "support/mosaicfixture.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

// The pipeline's records, put back when a test ends.
class ShiftRecords : public ::testing::Test {
protected:
    // Keeps copies of matchinfo, filinfo and hdrfoder, then clears matchinfo and hdrfoder and sets
    // two filters with filter 1 as the reference, the state the shift tests assume.
    void SetUp() override {
        saved_match_ = std::make_unique<matchinfo_t>(matchinfo);
        saved_fil_ = std::make_unique<filinfo_t>(filinfo);
        saved_order_ = hdrfoder;
        matchinfo = matchinfo_t{};
        filinfo.nfilt = 2;
        filinfo.nfilref = 1;
        hdrfoder = hdrfoder_t{};
    }
    // Puts the three records back, so tests of other suites see the values they had before.
    void TearDown() override {
        matchinfo = *saved_match_;
        filinfo = *saved_fil_;
        hdrfoder = saved_order_;
    }

private:
    std::unique_ptr<matchinfo_t> saved_match_;
    std::unique_ptr<filinfo_t> saved_fil_;
    hdrfoder_t saved_order_;
};

// Sets the match outcome and matched shift of chip jj in filter i; the records index filter first,
// then chip.
void set_chip(int i, int jj, int imatch, float dx, float dy) {
    matchinfo.imatch(i, jj) = imatch;
    matchinfo.pmxshift(i, jj) = dx;
    matchinfo.pmyshift(i, jj) = dy;
}

using AverShifts = ShiftRecords;

// avshifts2 splits chips 1 to nextendt at nsplit, half rounded up (36 gives 18, 35 gives 18, 9
// gives 5), and averages only chips with imatch 1 in each half; an empty half gets 999.9 and count
// 0 and prints one message.
TEST_F(AverShifts, SplitsAndSets) {
    struct Case {
        const char* what;
        int nextendt, jc1, jc2;
        std::vector<int> check;  // chips matched with outcome 0 (shift 100)
        int nsplit;
        float ax1, ax2;  // averages (the row shift is the negative)
        int n1, n2;
        int messages;
        std::vector<std::string> lines;  // the report's average lines, when given
    };
    const std::vector<Case> cases = {
        {"36 chips", 36, 1, 36, {}, 18, 9.5f, 27.5f, 18, 18, 0,
         {" Filter 2 Chip 1 to 18 :     9.50  -9.50 # of chips used: 18",
          "           Chip 19 to 36 :    27.50 -27.50 # of chips used: 18"}},
        {"35 chips", 35, 1, 35, {}, 18, 9.5f, 27.0f, 18, 17, 0, {}},
        {"9 chips", 9, 1, 9, {}, 5, 3.0f, 7.5f, 5, 4, 0, {}},
        {"chips 5 to 8 of 36", 36, 5, 8, {}, 18, 6.5f, 999.9f, 4, 0, 1,
         {" Filter 2 Chip 1 to 18 :     6.50  -6.50 # of chips used:  4",
          "           Chip 19 to 36 :   999.90 999.90 # of chips used:  0"}},
        {"outcome 0 not averaged", 4, 1, 4, {1, 4}, 2, 2.0f, 3.0f, 1, 1, 0, {}},
        {"no good chip at all", 4, 1, 4, {1, 2, 3, 4}, 2, 999.9f, 999.9f, 0, 0, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        matchinfo = matchinfo_t{};
        // Chip jj gets x shift jj and y shift -jj, so chips 1 to 18 average 9.5 in x and -9.5 in
        // y, and chips 6 to 9 average 7.5.
        for (int jj = c.jc1; jj <= c.jc2; ++jj) set_chip(2, jj, 1, static_cast<float>(jj), -static_cast<float>(jj));
        // Chips with outcome 0 get a shift of 100, which would pull any average far off if they
        // were counted; with chips 1 and 4 out, chips 2 and 3 leave averages 2 and 3.
        for (int jj : c.check) set_chip(2, jj, 0, 100.0f, 100.0f);
        ConsoleCapture cap("");
        ShiftAverages av;
        avshifts2(av, c.jc1, c.jc2, c.nextendt);
        EXPECT_EQ(av.nsplit, c.nsplit);
        EXPECT_FLOAT_EQ(av.avxshif1(2), c.ax1);
        // The 999.9 mark of an empty half is the same in both axes, not negated like a real
        // average.
        EXPECT_FLOAT_EQ(av.avyshif1(2), c.ax1 == 999.9f ? 999.9f : -c.ax1);
        EXPECT_FLOAT_EQ(av.avxshif2(2), c.ax2);
        EXPECT_FLOAT_EQ(av.avyshif2(2), c.ax2 == 999.9f ? 999.9f : -c.ax2);
        EXPECT_EQ(av.naver1(2), c.n1);
        EXPECT_EQ(av.naver2(2), c.n2);
        int messages = 0;
        // Counts exact message lines, one for each half with no good chip.
        for (const std::string& l : cap.lines()) messages += l == "  *** no data for computing aver shifts 2";
        EXPECT_EQ(messages, c.messages) << cap.output();
        if (!c.lines.empty()) {
            // The average lines are checked only for cases that list them.
            const std::array<std::string, 2> got = shfaverlines(av, 2, c.nextendt);
            EXPECT_EQ(got[0], c.lines[0]);
            EXPECT_EQ(got[1], c.lines[1]);
        }
    }
}

// shfchipline prints the chip, its outcome, the header shift, the matched shift and the rotation
// times 57.2958, so 0.001 gives 0.05730.
TEST_F(AverShifts, ReportLines) {
    matchinfo.imatch(2, 7) = 1;
    matchinfo.xchshift(2, 7) = 13.0f;
    matchinfo.ychshift(2, 7) = -6.0f;
    matchinfo.pmxshift(2, 7) = 12.4f;
    matchinfo.pmyshift(2, 7) = -7.3f;
    matchinfo.pmdeltath(2, 7) = 0.001f;
    // 3 blanks, chip (2), 5 blanks, outcome (3), wcs shifts (7.2 each),
    // 2 blanks, matched shifts (7.2 each), 1 blank, degrees (8.5).
    EXPECT_EQ(shfchipline(7, 2), "    7       1  13.00  -6.00    12.40  -7.30  0.05730");
    EXPECT_EQ(shfnewline(7, 2), " Chip   7 Filter  2 New matched shift:   12.40  -7.30  Imatch:  1");
    // Unset header shifts print as 0.00, and a rotation of 999 gives 999 * 57.2958 = 57238.50.
    matchinfo.imatch(3, 12) = -2;
    matchinfo.pmxshift(3, 12) = matchinfo.pmyshift(3, 12) = matchinfo.pmdeltath(3, 12) = 999.0f;
    EXPECT_EQ(shfchipline(12, 3), "   12      -2   0.00   0.00   999.00 999.00 57238.50");
    // A value too wide for its 8-character field prints as asterisks.
    matchinfo.pmdeltath(3, 12) = 9.0e6f;
    EXPECT_EQ(shfchipline(12, 3), "   12      -2   0.00   0.00   999.00 999.00 ********");
}

// fixshift redoes matching only for chip 3 with outcome -1; chips with outcome 0 or 1 are not
// touched.
TEST_F(AverShifts, OnlyFailedChipsAreMatchedAgain) {
    xovtest::InTempDir tmp;
    xovtest::Picture pc(50, 50, 3);
    const PipeLine words = splitpipeline("Z9_g Z9_r");
    set_chip(2, 1, 0, 5.0f, 5.0f);   // to be checked: left alone
    set_chip(2, 2, 1, 5.0f, 5.0f);   // good
    set_chip(2, 3, -1, 0.0f, 0.0f);  // failed; the reference chip is not there
    ShiftAverages av;
    std::ofstream shf("t.shf");
    ConsoleCapture cap("");
    // The reference image Z9_g^3 does not exist, so the new match fails, chip 3 keeps -1, and
    // nothing is written to t.shf.
    fixshift(shf, 1, 3, 3, av, "Z9_g Z9_r", words, pc.p());
    shf.close();
    const std::vector<std::string> lines = cap.lines();
    EXPECT_TRUE(xovtest::in_order(lines, {"  Fixing position matching  2  filters",
                                          "  @@@@ redoing matching for chip  3  filter  2",
                                          "  ^^^^ reading reference image: Z9_g^3"}));
    for (const std::string& l : lines) {
        EXPECT_EQ(l.find("redoing matching for chip  1"), std::string::npos);
        EXPECT_EQ(l.find("redoing matching for chip  2"), std::string::npos);
    }
    EXPECT_EQ(tmp.dir().read("t.shf"), "");
    EXPECT_EQ(matchinfo.imatch(2, 1), 0);
    EXPECT_EQ(matchinfo.imatch(2, 3), -1);
}

// Three 400 x 400 chips in g and r, r shifted and turned; the header of
// chip 2 of r carries world coordinates 40 pixels off, so that its first
// match fails.  matchinfo holds each chip's shift and rotation, chip 2's
// from the second match, rotation included.
TEST_F(AverShifts, GeneratedPointingInRecord) {
    // mulshift is run on a generated exposure; chip 2 of r first fails on its wrong header and is
    // matched again, and all three chips of r end with outcome 1.
    xovtest::InTempDir here;
    xovtest::SavedRecords saved;
    const refobj_t saved_ref = refobj;
    // refobj and transf are copied by value and restored at the end, since mulshift changes them.
    const transf_t saved_transf = transf;
    xovtest::Mosaic m;
    m.filters = {xovtest::MosaicFilter{}, xovtest::MosaicFilter{}};
    m.filters[1].name = "r";
    m.filters[1].dx = 8.6;
    m.filters[1].dy = 5.2;
    m.filters[1].rot = 0.2;
    m.nchips = 3;
    m.ni = m.nj = 400;
    m.wrong_wcs = {{2, 2, 40.0, 0.0}};
    xovtest::add_star_grid(m, 5, 5, 70.0, 70.0);
    ASSERT_EQ(xovtest::write_mosaic(here.dir().path().string(), m), 0);

    // Frames of 420 x 420, larger than the 400 x 400 chips, with 5 frames for the images mulshift
    // reads.
    xovtest::Picture pc(420, 420, 5);
    {
        ConsoleCapture cap("");
        // Defaults first, then settqspipe; the test expects pipeline mode on afterwards (itqspipe
        // 1).
        parmdefaults();
        settqspipe("", "", 0, 0.0f, 0);
        apert.maxap = kMaxApDiam;  // as the program sets it at start-up
        filinfo.nfilt = 2;
        mulshift(1, 3, 3, "D3_g D3_r", 1, splitpipeline("D3_g D3_r"), pc.p());
    }
    EXPECT_EQ(pipeparm.itqspipe, 1);
    for (int c = 1; c <= 3; ++c) {
        SCOPED_TRACE(c);
        // The transform at pixel (0, 0) and its turn, from the chips' world
        // coordinates.
        double ra = 0, dec = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        // Pixel (0, 0) of g and the pixel one step along x are mapped through the sky into r; the
        // y change over that step stands for the rotation that pmdeltath holds.
        m.wcs(1, c).sky(0.0, 0.0, ra, dec);
        m.wcs(2, c).pixel(ra, dec, x0, y0);
        m.wcs(1, c).sky(1.0, 0.0, ra, dec);
        m.wcs(2, c).pixel(ra, dec, x1, y1);
        EXPECT_EQ(matchinfo.imatch(2, c), 1);
        EXPECT_NEAR(matchinfo.pmxshift(2, c), x0, 0.5);
        EXPECT_NEAR(matchinfo.pmyshift(2, c), y0, 0.5);
        EXPECT_NEAR(matchinfo.pmdeltath(2, c), y1 - y0, 0.0005);
    }
    // Chip 2's own rotation must have been found by the second match, not left near zero.
    EXPECT_GT(std::fabs(matchinfo.pmdeltath(2, 2)), 0.002f);
    // The start of chip 2 came from its wrong header.
    EXPECT_GT(matchinfo.xchshift(2, 2) - matchinfo.xchshift(2, 1), 35.0f);
    // The reference filter's entries are never written.
    EXPECT_EQ(matchinfo.imatch(1, 1), 0);
    refobj = saved_ref;
    transf = saved_transf;
}

using FilterOrder = ShiftRecords;

// hdrorder fills positions 1 to n: by default order 2, 1, 3, 4, ... with reference 2, 1 and then 2
// for the rest; a stored order is kept, completed when too short, and reset when a slot goes
// beyond n.
TEST_F(FilterOrder, DefaultsAndCompletion) {
    struct Case {
        const char* what;
        std::vector<int> slots, refs;  // stored before
        int n;
        std::vector<int> want_slots, want_refs;
    };
    const std::vector<Case> cases = {
        {"one image", {}, {}, 1, {1}, {1}},
        {"two images", {}, {}, 2, {2, 1}, {2, 1}},
        {"four images", {}, {}, 4, {2, 1, 3, 4}, {2, 1, 2, 2}},
        {"six images", {}, {}, 6, {2, 1, 3, 4, 5, 6}, {2, 1, 2, 2, 2, 2}},
        {"stored order kept", {3, 1, 2}, {1, 1, 1}, 3, {3, 1, 2}, {1, 1, 1}},
        {"stored order too short", {2, 1}, {2, 1}, 3, {2, 1, 3}, {2, 1, 2}},
        {"stored slot beyond the images", {5, 1}, {1, 1}, 2, {2, 1}, {2, 1}},
        {"stored reference beyond the images", {1, 2}, {3, 1}, 2, {1, 2}, {2, 1}},
        {"stored two, one image", {2, 1}, {2, 1}, 1, {1, 1}, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A stored reference beyond n resets only the references, keeping the stored slots.
        hdrfoder = hdrfoder_t{};
        for (std::size_t k = 0; k < c.slots.size(); ++k) {
            hdrfoder.jforder(static_cast<int>(k) + 1) = c.slots[k];
            hdrfoder.jrefcol(static_cast<int>(k) + 1) = c.refs[k];
        }
        hdrorder(c.n);
        for (std::size_t k = 0; k < c.want_slots.size(); ++k) {
            EXPECT_EQ(hdrfoder.jforder(static_cast<int>(k) + 1), c.want_slots[k]) << k + 1;
            EXPECT_EQ(hdrfoder.jrefcol(static_cast<int>(k) + 1), c.want_refs[k]) << k + 1;
        }
    }
}

// hdrobject trims trailing blanks, cuts the pointing to 18 characters and joins with '_';
// hdrfilename cuts the whole name to 24, so the 21-character object with 12 ends in ".hd".
TEST(ControlFileNames, ObjectAndFile) {
    struct Case {
        std::string pname, chip, object, file;
    };
    const std::vector<Case> cases = {
        {"D3", "12", "D3_12", "D3_12.hdr"},
        {"D3      ", "7 ", "D3_7", "D3_7.hdr"},
        {"ABCDEFGHIJKLMNOPQR", "12", "ABCDEFGHIJKLMNOPQR_12", "ABCDEFGHIJKLMNOPQR_12.hd"},
        {"ABCDEFGHIJKLMNOPQRST", "3", "ABCDEFGHIJKLMNOPQR_3", "ABCDEFGHIJKLMNOPQR_3.hdr"},
        {"", "7", "_7", "_7.hdr"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hdrobject(c.pname, c.chip), c.object);
        EXPECT_EQ(hdrfilename(c.pname, c.chip), c.file);
    }
}

// A filter without a photometry file is left out of the control file: the
// others keep their order, and a reference colour that was left out takes
// the default one of the shorter order.  With none left no file.
TEST_F(FilterOrder, FiltersWithoutPhotometryLeftOut) {
    // mkhdr leaves out filters without a photometry file; with g gone from r, g, i the order is r,
    // i and the references become the two-image defaults 2, 1.
    xovtest::InTempDir tmp;
    filinfo.nfilt = 3;
    const char letters[] = {'g', 'r', 'i'};
    for (int k = 1; k <= 3; ++k) {
        // Each slot gets its own name, letter and zero point, so a wrong slot shows in the file
        // lines.
        filinfo.phmname(k) = padto(std::string("D3^12") + letters[k - 1], 24);
        filinfo.ffiltn(k) = letters[k - 1];
        filinfo.fzpt(k) = 25.0f + static_cast<float>(k);
    }
    struct Case {
        const char* what;
        std::vector<bool> have;   // slots 1 to 3
        std::string colours;      // the line of colours
        std::vector<std::string> files;
        std::string refs;         // the reference colours
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"all three", {true, true, true}, " 3  r g i ", {"D3^12r", "D3^12g", "D3^12i"}, " 1 2 2", {}},
        {"g missing", {false, true, true}, " 2  r i ", {"D3^12r", "D3^12i"}, " 2 1",
         {"  +++ chip 12 filter 1 (g): no photometry file, left out of the control file"}},
        {"r and i missing", {true, false, false}, " 1  g ", {"D3^12g"}, " 1",
         {"  +++ chip 12 filter 2 (r): no photometry file, left out of the control file",
          "  +++ chip 12 filter 3 (i): no photometry file, left out of the control file"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The order r, g, i, position 1 referred to position 3, the others
        // to position 2.
        hdrfoder = hdrfoder_t{};
        for (int k = 1; k <= 3; ++k) {
            hdrfoder.jforder(k) = std::vector<int>{2, 1, 3}[static_cast<std::size_t>(k - 1)];
            hdrfoder.jrefcol(k) = std::vector<int>{3, 2, 2}[static_cast<std::size_t>(k - 1)];
        }
        // Only in the first case position 1 refers to itself, giving reference colours 1, 2, 2.
        if (c.what == std::string("all three")) hdrfoder.jrefcol(1) = 1;
        PhmSlots files;
        // have is indexed by slot from 1; element 0 is not set.
        for (int k = 1; k <= 3; ++k) files.have[static_cast<std::size_t>(k)] = c.have[static_cast<std::size_t>(k - 1)];
        ConsoleCapture cap("");
        EXPECT_TRUE(mkhdr("D3", "12", files));
        EXPECT_TRUE(xovtest::in_order(cap.lines(), c.lines));
        const std::vector<std::string> hdr = xovtest::split_lines(tmp.dir().read("D3_12.hdr"));
        ASSERT_GT(hdr.size(), 3 + c.files.size());
        EXPECT_EQ(hdr[2].substr(0, c.colours.size()), c.colours);
        // Each file line holds a 25-character field that starts with a blank.
        for (std::size_t k = 0; k < c.files.size(); ++k) EXPECT_EQ(std::string(trimr(hdr[3 + k].substr(0, 25))), " " + c.files[k]);
        for (const std::string& l : hdr) {
            if (l.find("//ref color for") != std::string::npos) {
                EXPECT_EQ(l.substr(0, c.refs.size()), c.refs) << l;
            }
        }
    }
    // The order as stored is not changed by what was left out.
    EXPECT_EQ(hdrfoder.jforder(1), 2);
    // Leaving filters out of the file does not rewrite the stored order.
    EXPECT_EQ(hdrfoder.jrefcol(1), 3);

    std::filesystem::remove(tmp.dir().file("D3_12.hdr"));
    // With no photometry file at all, mkhdr returns false, prints one line and writes no file.
    PhmSlots none;
    none.have.fill(false);
    ConsoleCapture cap("");
    EXPECT_FALSE(mkhdr("D3", "12", none));
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"  *** chip 12: no photometry file written; no control file"});
    EXPECT_FALSE(tmp.dir().exists("D3_12.hdr"));
}

// Seven images exceed the six positions the file takes: nothing is written and hdrorder is not
// run, so jforder stays 0.
TEST_F(FilterOrder, MoreImagesThanPositionsRefused) {
    xovtest::InTempDir tmp;
    filinfo.nfilt = 7;
    ConsoleCapture cap("");
    mkhdr("D3", "12");
    EXPECT_TRUE(xovtest::in_order(cap.lines(), {" *** 7 images refused: the control file takes 1 to 6 ***"}));
    EXPECT_FALSE(tmp.dir().exists("D3_12.hdr"));
    EXPECT_EQ(hdrfoder.jforder(1), 0);
}

}  // namespace
