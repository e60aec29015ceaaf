// Replacement world coordinates from .head files in the working directory:
// the candidate names, the search order and the reading of the cards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/header.h"
#include "common/textfield.h"
#include "pipeline/headwcs.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

// A header card: keyword in columns 1-8, "= " in 9-10, the value from 11.
std::string card(const std::string& key, const std::string& value) { return padto(key, 8) + "= " + value; }

// Each card is padded to 80 columns and ended by a newline, and an END card closes the text.
std::string head_file(const std::vector<std::string>& cards) {
    std::string s;
    for (const std::string& c : cards) s += padto(c, 80) + "\n";
    return s + padto("END", 80) + "\n";
}

// Each test runs in its own temporary directory. The picture records are reset on both sides so
// that wcspar values from one test cannot satisfy another.
class HeadWcs : public ::testing::Test {
protected:
    xovtest::InTempDir in;
    void SetUp() override { xovtest::reset_picture_records(); }
    void TearDown() override { xovtest::reset_picture_records(); }
    void write(const std::string& name, const std::vector<std::string>& cards) { in.dir().write(name, head_file(cards)); }
};

// As the table shows, the full name is the text before the first underscore, or the whole name
// when there is none, plus "_" and the chip with blanks trimmed. The ^ part is dropped, while
// ".v2" stays in "field.v2". The quick name also adds only the first character after the
// underscore and ends "_qk.head". With no underscore after the first character, the quick name is
// empty.
TEST(HeadNames, QuickAndFullCandidates) {
    struct Case {
        const char* name;
        const char* chip;
        const char* quick;
        const char* full;
    };
    const std::vector<Case> cases = {
        {"D3_g^12", "12", "D3g_12_qk.head", "D3_12.head"},
        {"D3_g", "12", "D3g_12_qk.head", "D3_12.head"},
        {"D3_g.fits", "5 ", "D3g_5_qk.head", "D3_5.head"},
        {"D3_g.fz^3", "3", "D3g_3_qk.head", "D3_3.head"},
        {"D3_g.v2", "12", "D3g_12_qk.head", "D3_12.head"},
        {"W1p2_rband^7", "7 ", "W1p2r_7_qk.head", "W1p2_7.head"},
        // No underscore after the first character: no quick candidate.
        {"field^4", "4", "", "field_4.head"},
        {"field.v2", "4", "", "field.v2_4.head"},
        {"_g^4", "4", "", "_g_4.head"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HeadNames h = headnames(c.name, c.chip);
        EXPECT_EQ(h.quick, c.quick);
        EXPECT_EQ(h.full, c.full);
    }
}

// Both names are searched in order. When neither exists, a closing line is printed and crval1
// keeps its earlier value.
TEST_F(HeadWcs, NoneFound) {
    wcspar.crval1(1) = 10.0;
    ConsoleCapture cap("");
    chkwcshead(1, "D3_g^12", "12");
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{" ... searching for D3g_12_qk.head", " ... searching for D3_12.head",
                                                     " -- no quick wcs header found -- "}));
    EXPECT_EQ(wcspar.crval1(1), 10.0);
}

// Once the quick header is found it is read without a further line, and the full name is never
// searched.
TEST_F(HeadWcs, QuickHeaderWinsOverTheFullOne) {
    write("D3g_12_qk.head", {card("CRVAL1", "150.5")});
    write("D3_12.head", {card("CRVAL1", "151.5")});
    ConsoleCapture cap("");
    chkwcshead(1, "D3_g^12", "12");
    EXPECT_EQ(cap.lines(), std::vector<std::string>{" ... searching for D3g_12_qk.head"});
    EXPECT_EQ(wcspar.crval1(1), 150.5);
}

// The quick name carries the filter letter, so frame 2 with filter r misses the g file and falls
// through to the shared full header.
TEST_F(HeadWcs, FullHeaderSharedByAllFilters) {
    write("D3g_12_qk.head", {card("CRVAL1", "150.5")});
    write("D3_12.head", {card("CRVAL1", "151.5")});
    ConsoleCapture cap("");
    // The quick header of filter g does not serve filter r.
    chkwcshead(2, "D3_r^12", "12");
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{" ... searching for D3r_12_qk.head", " ... searching for D3_12.head",
                                                     " --- reading replacement wcs header D3_12.head"}));
    EXPECT_EQ(wcspar.crval1(2), 151.5);
}

TEST_F(HeadWcs, NameWithoutUnderscoreSearchesOnlyTheFullHeader) {
    write("field_4.head", {card("CRVAL2", "-3.25")});
    ConsoleCapture cap("");
    chkwcshead(1, "field^4", "4 ");
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{" ... searching for field_4.head",
                                                     " --- reading replacement wcs header field_4.head"}));
    EXPECT_EQ(wcspar.crval2(1), -3.25);
}

// Keywords are matched as prefixes at column 1 and with case as given, so the lowercase cd1_1 and
// the card beginning with blanks are ignored. Values end at '/' or ','. A Fortran D exponent is
// accepted. Each CRPIX1 found prints a line.
TEST_F(HeadWcs, CardsValuesAndFlag) {
    write("a.head", {"SIMPLE  =                    T", card("CRPIX1", "1024.5 / reference pixel"),
                     card("CRPIX2", "  -12.25"), card("CRVAL1", "150.1162 / comment"), card("CRVAL2", "2.205,"),
                     card("CD1_1", "-5.1666E-05"), card("CD1_2", "1.0D-7"), card("CD2_1", "-1.0e-7"),
                     card("CD2_2", "5.1666E-05/"), card("CRPIX1X", "1"), card("CTYPE1", "'RA---TAN'"),
                     "cd1_1   = 9.0", "  CRVAL1 = 9.0"});
    wcspar.ra11(1) = 10.5f;
    wcspar.dec11(1) = 2.25f;
    ConsoleCapture cap("");
    readheadwcs(1, "a.head");
    // CRPIX1X begins with CRPIX1: it is taken too, the later value wins.
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{"  .head wcs found;  CRPIX1  1024.5 1", "  .head wcs found;  CRPIX1  1.0 1"}));
    EXPECT_EQ(wcspar.crpix1(1), 1.0);
    EXPECT_EQ(wcspar.crpix2(1), -12.25);
    EXPECT_EQ(wcspar.crval1(1), 150.1162);
    EXPECT_EQ(wcspar.crval2(1), 2.205);
    EXPECT_EQ(wcspar.cd1_1(1), -5.1666E-05f);
    EXPECT_EQ(wcspar.cd1_2(1), 1.0E-7f);
    EXPECT_EQ(wcspar.cd2_1(1), -1.0E-7f);
    EXPECT_EQ(wcspar.cd2_2(1), 5.1666E-05f);
    // The flag is set because a CRPIX1 card was read; the next test shows that other cards alone
    // leave it 0.
    EXPECT_EQ(wcspar.iwcs, 1);
    // The pixel (1,1) values of the chip's own header stay.
    EXPECT_EQ(wcspar.ra11(1), 10.5f);
    EXPECT_EQ(wcspar.dec11(1), 2.25f);
}

TEST_F(HeadWcs, WithoutCrpix1TheFlagStays) {
    write("b.head", {card("CRVAL1", "150.0")});
    readheadwcs(1, "b.head");
    EXPECT_EQ(wcspar.iwcs, 0);
}

// A value that cannot be read as a number stops the reading at that card. The message shows 21
// characters of the value field, padded with blanks when the line is short.
TEST_F(HeadWcs, UnreadableValueStopsTheReading) {
    struct Case {
        const char* what;
        std::string bad;
        std::string field;  // the 21 characters shown
    };
    const std::vector<Case> cases = {
        {"empty value", card("CRVAL1", ""), blanks(21)},
        {"text value", card("CD1_1", "'abc'   / x"), padto("'abc'   / x", 21)},
        {"short line", "CRPIX2  =", blanks(21)},
        {"short line, no value field", "CD2_2", blanks(21)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xovtest::reset_picture_records();
        write("c.head", {card("CRVAL2", "-1.5"), c.bad, card("CRPIX2", "77.0")});
        ConsoleCapture cap("");
        readheadwcs(1, "c.head");
        EXPECT_EQ(cap.lines(), std::vector<std::string>{" *** header reading error, at " + c.field});
        EXPECT_EQ(wcspar.crval2(1), -1.5);  // the card before stays
        EXPECT_EQ(wcspar.crpix2(1), 0.0);   // the card after is not read
    }
}

// A missing file gives one line and changes nothing.
TEST_F(HeadWcs, OpenError) {
    ConsoleCapture cap("");
    readheadwcs(1, "missing.head");
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"  *** .head file open error ***"});
}

// One full header serves both filters' frames, and each frame gets the same values.
TEST_F(HeadWcs, TwoFramesReadTheSameFileAlike) {
    write("D3_12.head", {card("CRPIX1", "100.0"), card("CRPIX2", "200.0"), card("CRVAL1", "150.25"),
                         card("CRVAL2", "2.5"), card("CD1_1", "-5E-5"), card("CD2_2", "5E-5")});
    ConsoleCapture cap("");
    chkwcshead(1, "D3_g^12", "12");
    chkwcshead(2, "D3_r^12", "12");
    EXPECT_EQ(wcspar.crpix1(1), wcspar.crpix1(2));
    EXPECT_EQ(wcspar.crpix2(1), wcspar.crpix2(2));
    EXPECT_EQ(wcspar.crval1(1), wcspar.crval1(2));
    EXPECT_EQ(wcspar.crval2(2), 2.5);
    EXPECT_EQ(wcspar.cd1_1(1), wcspar.cd1_1(2));
    EXPECT_EQ(wcspar.cd2_2(2), 5E-5f);
}

}  // namespace
