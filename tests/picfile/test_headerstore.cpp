// The header store and the keyword tables: storing and restoring a header,
// the keyword table with its prefixes and value columns, the listing of
// "fkey" and the header listing of "head" with its pager.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/devices.h"
#include "common/frames.h"
#include "common/header.h"
#include "common/textfield.h"
#include "picfile/headerstore.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::find_line;
using xovtest::split_lines;
using xovtest::TempDir;

constexpr int kKf = 5;  // frames 1..4 and the scratch frame 5

// Every card helper ends in padto to kCardLen, so the cards have one fixed width and can be joined
// into header text without separators, the way the header store holds them.
std::string card(const std::string& s) { return padto(s, kCardLen); }
// A number in the fixed layout: name, "= ", the value ending in column 30.
std::string num(const std::string& key, const std::string& value) {
    // Worked example: num("EXPTIME", "30.5") gives "EXPTIME " (8 columns) and "= " (2 columns), so
    // the value field starts at column 11. Then come 20 - 4 = 16 blanks and "30.5", which ends in
    // column 30. The std::min caps the subtraction, so a value of 20 or more characters gets no
    // blanks at all.
    return card(padto(key, 8) + "= " + std::string(20 - std::min<std::size_t>(20, value.size()), ' ') + value);
}
// A text value in quotes from column 11.
std::string str(const std::string& key, const std::string& value) { return card(padto(key, 8) + "= '" + value + "'"); }

// Stores the cards as frame f's header (blocks as many as they fill).
void store_cards(int f, const std::vector<std::string>& cards) {
    // The cards are joined in order with no separators, so card k starts at (k-1)*kCardLen in the
    // stored text.
    std::string h;
    for (const auto& c : cards) h += card(c);
    // The stored text is padded with blanks to the full kBlockLen * kMaxBlocks length, so it has
    // the same size as a header that headtst stores.
    headerst.headbst(f) = padto(h, kBlockLen * kMaxBlocks);
    // The block count rounds up. For example, kCardsPerBlock + 1 cards give 2 blocks, and an empty
    // list gives 0, which is the count of a frame that never had a header.
    headerst.nhbst(f) = static_cast<int>((cards.size() + kCardsPerBlock - 1) / kCardsPerBlock);
}

// Both the fixture and each table loop call this, so no test and no case sees the global records
// that an earlier one left behind.
void reset_records() { xovtest::reset_picture_records(); }

// Values of an earlier picture in frame 2 that a new header must not keep.
void stale_values() {
    // Every value set here differs from its start value. A case can then tell whether getkeyval
    // reset a keyword it did not find or kept the old picture's value.
    fitspar.exptime(2) = 99.0f;
    fitspar.ccdgn(2) = 9.0f;
    fitspar.ncombine(2) = 5;
    fitspar.filter(2) = 'Q';
    fitspar.airmassobs(2) = 3.0f;
    fitspar.epoch(2) = 1950.0f;
    fitspar.obstime(2) = padto("old", 20);
    // iwcs is not indexed by frame, so it is a single flag that each case can show reset to 0 or
    // set to 1.
    wcspar.iwcs = 1;
    wcspar.crpix1(2) = 77.0;
    photzp.zeropt(2) = 21.0f;
    picc.ncomc(2) = padto("old comment", kComcLen);
}

// The numbers of a free-form line after its text.
std::vector<double> numbers_after(const std::string& line, const std::string& text) {
    // Collects the numbers that follow the first occurrence of text on a console line.
    std::vector<double> v;
    const auto at = line.find(text);
    // When text is absent the vector comes back empty, so a size assertion catches a missing
    // label.
    if (at == std::string::npos) return v;
    std::istringstream in(line.substr(at + text.size()));
    // Reading stops at the first token that is not a number. For example, " CRPIX1 100.0 1.0 deg"
    // gives {100, 1}.
    for (double x; in >> x;) v.push_back(x);
    return v;
}

// The records are cleared both before and after each test, so the global header, store and
// parameter tables never carry values into the next test.
class HeaderStore : public ::testing::Test {
protected:
    void SetUp() override { reset_records(); }
    void TearDown() override { reset_records(); }
};

// headtst copies the current header (scale values, block count and text) into a store slot, and
// stthead copies a slot back. This test checks both directions with every card filled.
TEST_F(HeaderStore, StoreAndRestoreCarryTheWholeHeader) {
    header.bzero = 32768.0f;
    header.bscale = 2.0f;
    header.nhb = 20;
    std::string h;
    // Every one of the kMaxCards cards holds its own number, so the comparison of the whole text
    // also checks that nothing was shifted or cut.
    for (int k = 1; k <= kMaxCards; ++k) h += card("C" + std::to_string(k));
    header.headblk = h;
    headtst(3);
    EXPECT_EQ(headerst.bzest(3), 32768.0f);
    EXPECT_EQ(headerst.bscst(3), 2.0f);
    EXPECT_EQ(headerst.nhbst(3), 20);
    EXPECT_EQ(headerst.headbst(3), h);
    // Slot 2 was never written, so its block count of 0 shows that headtst(3) touched slot 3 only.
    EXPECT_EQ(headerst.nhbst(2), 0);  // other slots untouched

    // The header is cleared before the restore, so each value checked afterwards must have come
    // from slot 3.
    header = header_t{};
    stthead(3);
    EXPECT_EQ(header.bzero, 32768.0f);
    EXPECT_EQ(header.bscale, 2.0f);
    EXPECT_EQ(header.nhb, 20);
    EXPECT_EQ(header.headblk, h);
    // hdr takes card numbers that start at 1, so card 720 of the restored text must be the card
    // built for k = 720.
    EXPECT_EQ(header.hdr(720), card("C720"));
}

TEST_F(HeaderStore, AFrameNeverStoredRestoresABlankHeader) {
    // The header starts with a leftover card and a block count of 1. Restoring slot 4, which was
    // never stored, has to replace both with blanks and 0 rather than keep them.
    header.headblk = card("LEFT OVER");
    header.nhb = 1;
    stthead(4);
    EXPECT_EQ(header.nhb, 0);
    EXPECT_EQ(header.headblk, blanks(kBlockLen * kMaxBlocks));
    EXPECT_EQ(header.hdr(1), blanks(kCardLen));
    EXPECT_EQ(header.hdr(kMaxCards), blanks(kCardLen));
}

// One row of the keyword table: a label for SCOPED_TRACE, the cards stored as frame 2's header,
// and a check that receives the console lines captured while getkeyval ran.
struct KeyCase {
    const char* what;
    std::vector<std::string> cards;
    std::function<void(const std::vector<std::string>& out)> check;
};

TEST_F(HeaderStore, KeywordTableRules) {
    // This is the start of the line that reports a card it cannot read. Cases that must read
    // silently check that no captured line contains it.
    const std::string err = "  +++  header card read error, blk ";
    const std::vector<KeyCase> cases = {
        {"MJD is a prefix: the last MJD keyword wins, read in double precision",
         {num("MJD-OBS", "59000.25"), num("EXPTIME", "30.5"), num("MJDATE", "59001.123456789")},
         [](auto&) {
             // MJDATE comes after MJD-OBS and wins. The nine decimals are compared with
             // EXPECT_DOUBLE_EQ, so the check fails if the value passes through a float.
             EXPECT_DOUBLE_EQ(fitspar.mjuldate(2), 59001.123456789);
             EXPECT_EQ(fitspar.exptime(2), 30.5f);
         }},
        {"AIRMASS ending in column 30 is read", {num("AIRMASS", "1.23")},
         [](auto&) { EXPECT_EQ(fitspar.airmassobs(2), 1.23f); }},
        {"AIRMASS written from column 11 is read", {card("AIRMASS = 1.23"), num("EXPTIME", "4")},
         [&](auto& out) {
             // Here the value starts right after "= " instead of ending in column 30, and it is
             // still read, with no error line.
             EXPECT_EQ(fitspar.airmassobs(2), 1.23f);
             EXPECT_EQ(fitspar.exptime(2), 4.0f);
             for (const auto& l : out) EXPECT_EQ(l.find(err), std::string::npos) << l;
         }},
        {"free-format numbers are read whole, not from fixed columns",
         {card("AIRMASS =    1.08015632629395"), card("EPOCH   = 1.9761932373047E+03"),
          card("LATITUDE=    -30.16527778 / degrees"), card("LONGITUD=   -70.81500000000")},
         [&](auto& out) {
             // The expected floats carry the whole mantissa. For example, 1.9761932373047E+03 must
             // come out as 1976.1932373047, not as a few digits cut from fixed columns.
             EXPECT_EQ(fitspar.airmassobs(2), 1.08015632629395f);
             EXPECT_EQ(fitspar.epoch(2), 1976.1932373047f);
             EXPECT_EQ(fitspar.rlat(2), -30.16527778f);
             EXPECT_EQ(fitspar.rlong(2), -70.815f);
             for (const auto& l : out) EXPECT_EQ(l.find(err), std::string::npos) << l;
         }},
        {"a number running past the field's last column is read whole",
         {card("EPOCH   =   1.9761932373047E+03"), card("CRVAL1  =    2.0136506300000000E+02 / deg"),
          card("EXPTIME =         3.000000000000000E+02")},
         [](auto&) {
             EXPECT_EQ(fitspar.epoch(2), 1976.1932373047f);
             // crval1 is held in double precision, so the 2.0136506300000000E+02 that reaches past
             // column 30 is compared as a double.
             EXPECT_DOUBLE_EQ(wcspar.crval1(2), 201.365063);
             EXPECT_EQ(fitspar.exptime(2), 300.0f);
         }},
        {"an AIRMASS value ending in column 34 is read", {card("AIRMASS =                        1.31")},
         [](auto&) { EXPECT_EQ(fitspar.airmassobs(2), 1.31f); }},
        {"FILTER takes the first character of its text", {str("FILTER", "R       ")},
         [](auto&) { EXPECT_EQ(fitspar.filter(2), 'R'); }},
        {"FILTER1 and FILTERS are not FILTER", {str("FILTER1", "B"), str("FILTERS", "V")},
         [](auto&) { EXPECT_EQ(fitspar.filter(2), ' '); }},
        {"NCOMBINE missing gives 1", {num("EXPTIME", "1")}, [](auto&) { EXPECT_EQ(fitspar.ncombine(2), 1); }},
        {"NCOMBINE is read", {num("NCOMBINE", "3")}, [](auto&) { EXPECT_EQ(fitspar.ncombine(2), 3); }},
        {"a BZERO of letters ends the parse silently",
         {num("EXPTIME", "10"), num("BZERO", "abc"), num("GAIN", "2.5"), num("CRPIX1", "5")},
         [&](auto& out) {
             EXPECT_EQ(fitspar.exptime(2), 10.0f);
             // After the unreadable BZERO, the GAIN and CRPIX1 cards that follow keep their start
             // values, and the WCS flag stays 0. The scan stopped at BZERO.
             EXPECT_EQ(fitspar.ccdgn(2), 0.0f);
             EXPECT_EQ(wcspar.crpix1(2), 0.0);
             EXPECT_EQ(wcspar.iwcs, 0);
             for (const auto& l : out) {
                 // Neither the RA Dec line nor a read-error line may appear, which is what
                 // "silently" in the case name means.
                 EXPECT_EQ(l.find("RA Dec of (1,1)"), std::string::npos) << l;
                 EXPECT_EQ(l.find(err), std::string::npos) << l;
             }
         }},
        {"an unreadable NEXTEND ends the parse", {num("EXPTIME", "2"), str("NEXTEND", "x"), num("GAIN", "3")},
         [](auto&) {
             // EXPTIME comes before the unreadable NEXTEND and is read. GAIN comes after it and
             // keeps 0.
             EXPECT_EQ(fitspar.exptime(2), 2.0f);
             EXPECT_EQ(fitspar.ccdgn(2), 0.0f);
         }},
        {"NEXTEND, BZERO and BSCALE are read", {num("NEXTEND", "8"), num("BZERO", "32768"), num("BSCALE", "2.0")},
         [](auto&) {
             EXPECT_EQ(fitspar.nextendh(2), 8);
             // BZERO and BSCALE land in two places: frame 2's store slot and the current header.
             EXPECT_EQ(headerst.bzest(2), 32768.0f);
             EXPECT_EQ(headerst.bscst(2), 2.0f);
             EXPECT_EQ(header.bzero, 32768.0f);
             EXPECT_EQ(header.bscale, 2.0f);
         }},
        {"RA and DEC need a blank after them",
         {str("RA_OBJ", "1:00"), str("DECLINAT", "2:00"), str("RA", "12:30:00"), str("DEC", "-05:00:00")},
         [](auto&) {
             // RA_OBJ and DECLINAT come first, and the values are still those of RA and DEC. A
             // keyword is taken only when a blank follows it, and the text is padded to 20
             // characters.
             EXPECT_EQ(fitspar.rastr(2), padto("12:30:00", 20));
             EXPECT_EQ(fitspar.decstr(2), padto("-05:00:00", 20));
         }},
        {"EPOCH, LATITUDE and LONGITUD are read from columns 20-30",
         {num("EPOCH", "2000.0"), num("LATITUDE", "-30.1652"), num("LONGITUD", "-70.815")},
         [](auto&) {
             EXPECT_EQ(fitspar.epoch(2), 2000.0f);
             EXPECT_EQ(fitspar.rlat(2), -30.1652f);
             EXPECT_EQ(fitspar.rlong(2), -70.815f);
         }},
        {"EPOCH written in columns 11-18 is read", {card("EPOCH   = 1950.0")},
         [&](auto& out) {
             EXPECT_EQ(fitspar.epoch(2), 1950.0f);
             for (const auto& l : out) EXPECT_EQ(l.find(err), std::string::npos) << l;
         }},
        {"an EPOCH that is no number is reported", {str("EPOCH", "J2000")},
         [&](auto& out) {
             // The epoch keeps its start value 0. The report names block 1, card 1 and the card's
             // first 10 columns, "EPOCH   = ".
             EXPECT_EQ(fitspar.epoch(2), 0.0f);
             EXPECT_GE(find_line(out, err + " 1 card  1     EPOCH   = "), 0);
         }},
        {"UT, UTIME and OBSTIME fill the time; the last wins",
         {str("OBSTIME", "01:00:00"), str("UTIME", "02:00:00"), str("UTSTART", "03:00:00")},
         [](auto&) { EXPECT_EQ(fitspar.obstime(2), padto("03:00:00", 20)); }},
        {"a quoted date reaching past column 30 keeps 20 characters", {str("DATE-OBS", "2021-03-04T05:06:07.890")},
         [](auto&) { EXPECT_EQ(fitspar.obsdate(2), "2021-03-04T05:06:07."); }},
        {"a number ends at a blank or a slash",
         {card("EXPTIME =                 30.5 / seconds"), card("GAIN    =                2.5/e"),
          card("RDNOISE =                4.5,1")},
         [](auto&) {
             // Each card shows one end of a number: a blank before "/ seconds", a slash right
             // after the digits, and a comma in "4.5,1".
             EXPECT_EQ(fitspar.exptime(2), 30.5f);
             EXPECT_EQ(fitspar.ccdgn(2), 2.5f);
             EXPECT_EQ(fitspar.readnoise(2), 4.5f);
         }},
        {"ENDTIME does not end the scan", {str("ENDTIME", "12:00:00"), num("GAIN", "4")},
         [](auto&) { EXPECT_EQ(fitspar.ccdgn(2), 4.0f); }},
        {"END stops the scan", {num("EXPTIME", "7"), card("END"), num("GAIN", "4")},
         [](auto&) {
             // GAIN stands after the END card, so it is never reached and stays 0.
             EXPECT_EQ(fitspar.exptime(2), 7.0f);
             EXPECT_EQ(fitspar.ccdgn(2), 0.0f);
         }},
        {"an unreadable number reports its block, card and first 10 columns",
         {str("OBJECT", "M31"), str("EXPTIME", "long"), num("SATURATE", "65000")},
         [&](auto& out) {
             // The unreadable EXPTIME is reported at block 1, card 2, and the scan goes on.
             // SATURATE after it is read, and OBJECT before it still sets the frame comment.
             EXPECT_EQ(fitspar.exptime(2), 0.0f);
             EXPECT_EQ(fitspar.saturate(2), 65000.0f);
             EXPECT_EQ(picc.ncomc(2), padto("M31", kComcLen));
             EXPECT_GE(find_line(out, err + " 1 card  2     EXPTIME = "), 0);
         }},
        {"GAIN needs a blank; PIXSCA is a prefix", {num("GAINX", "9"), num("PIXSCAL1", "0.26")},
         [](auto&) {
             // GAINX is not GAIN, because a blank must follow the keyword. PIXSCAL1 matches
             // because PIXSCA only has to be a prefix.
             EXPECT_EQ(fitspar.ccdgn(2), 0.0f);
             EXPECT_EQ(fitspar.pixscale(2), 0.26f);
         }},
        {"OBJECT text with doubled quotes", {str("OBJECT", "O''Brien field")},
         [](auto&) { EXPECT_EQ(picc.ncomc(2), padto("O'Brien field", kComcLen)); }},
        {"a header without OBJECT keeps the frame comment", {num("EXPTIME", "1")},
         [](auto&) { EXPECT_EQ(picc.ncomc(2), padto("old comment", kComcLen)); }},
        {"a header without some keywords shows start values, not the last picture's", {num("NAXIS", "2")},
         [](auto&) {
             // Each value was made stale before the read. These are the start values that
             // getkeyval must set for keywords the new header lacks.
             EXPECT_EQ(fitspar.exptime(2), 0.0f);
             EXPECT_EQ(fitspar.ccdgn(2), 0.0f);
             EXPECT_EQ(fitspar.filter(2), ' ');
             EXPECT_EQ(fitspar.airmassobs(2), 0.0f);
             EXPECT_EQ(fitspar.obstime(2), blanks(20));
             EXPECT_EQ(wcspar.iwcs, 0);
             EXPECT_EQ(wcspar.crpix1(2), 0.0);
             EXPECT_EQ(photzp.zeropt(2), 0.0f);
         }},
        {"a 20-block header without END is scanned to its last card",
         [] {
             // All kMaxCards cards are filler except the last one, so EXPTIME can only be found if
             // the scan reaches the final card of the last block.
             std::vector<std::string> c(kMaxCards, card("COMMENT filler"));
             c.back() = num("EXPTIME", "42");
             return c;
         }(),
         [](auto&) { EXPECT_EQ(fitspar.exptime(2), 42.0f); }},
        {"WCS and calibration, with the coordinates of pixel (1,1)",
         {num("CRPIX1", "100.0"), num("CRPIX2", "100.0"), num("CRVAL1", "150.0"), num("CRVAL2", "0.0"),
          num("CD1_1", "-0.0001"), num("CD1_2", "0.0"), num("CD2_1", "0.0"), num("CD2_2", "0.0001"),
          num("PHOT_C", "25.1"), num("PHOT_X", "0.05"), num("PHOT_K", "0.12"), num("PHOT_CX", "9")},
         [](auto& out) {
             // With CRPIX, CRVAL and CD present, the flag becomes 1. The PHOT_ cards fill the zero
             // point, colour term and airmass term, and PHOT_CX matches none of the fields
             // checked.
             EXPECT_EQ(wcspar.iwcs, 1);
             EXPECT_EQ(wcspar.crpix1(2), 100.0);
             EXPECT_EQ(wcspar.crval1(2), 150.0);
             EXPECT_EQ(wcspar.cd1_1(2), -0.0001f);
             EXPECT_EQ(wcspar.cd2_2(2), 0.0001f);
             EXPECT_EQ(photzp.zeropt(2), 25.1f);
             EXPECT_EQ(photzp.clrterm(2), 0.05f);
             EXPECT_EQ(photzp.airmterm(2), 0.12f);
             // Pixel (1,1) lies 99 pixels below and left of the reference.
             const double dec = 0.0001f * -99.0;
             // 57.295780181884766 is 180/pi rounded to float, and dividing by it turns degrees
             // into radians. Worked example: dec = 0.0001f * -99, about -0.0099 degrees. RA = (150
             // + 0.0099 / cos(dec)) / 15, about 10.00066, with the degrees divided by 15.
             const double ra = (150.0 + (-0.0001f * -99.0) / std::cos(dec / 57.295780181884766)) / 15.0;
             EXPECT_NEAR(wcspar.ra11(2), ra, 1e-5);
             EXPECT_NEAR(wcspar.dec11(2), dec, 1e-6);
             int wcs_line = -1, radec_line = -1;
             for (std::size_t k = 0; k < out.size(); ++k) {
                 // rfind with start position 0 tests whether the line begins with the prefix. The
                 // last matching line wins.
                 if (out[k].rfind("   wcs found;  CRPIX1  ", 0) == 0) wcs_line = static_cast<int>(k);
                 if (out[k].rfind("  RA Dec of (1,1)  ", 0) == 0) radec_line = static_cast<int>(k);
             }
             ASSERT_GE(wcs_line, 0);
             // The RA Dec line must come after the wcs line, not just somewhere in the output.
             ASSERT_GT(radec_line, wcs_line);
             // The wcs line has to show exactly the two numbers 100 and 1 after its CRPIX1 label.
             EXPECT_EQ(numbers_after(out[static_cast<std::size_t>(wcs_line)], "CRPIX1"), (std::vector<double>{100.0, 1.0}));
             const auto v = numbers_after(out[static_cast<std::size_t>(radec_line)], "(1,1)");
             ASSERT_EQ(v.size(), 2u);
             EXPECT_NEAR(v[0], ra, 1e-5);
             EXPECT_NEAR(v[1], dec, 1e-6);
         }},
    };
    // Each case starts from cleared records and then gets stale values, so every check sees only
    // what this header set.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset_records();
        stale_values();
        // The cards go into frame 2's store slot, and getkeyval(2, ...) reads them from there.
        store_cards(2, c.cards);
        // The capture has empty input, so any question would meet end of input. Its output lines
        // are what each check receives.
        ConsoleCapture cap("");
        EXPECT_TRUE(getkeyval(2, kKf));
        c.check(cap.lines());
    }
}

// The scale of the world coordinates in each of the standard's forms: the
// CD matrix as given; CDELT times the PC matrix, row i scaled by CDELTi;
// CDELT with the rotation CROTA2 (AIPS convention); CDELT alone.  A
// reference without a scale (no CD card, not both CDELT cards, or a
// singular matrix) is no usable description: the flag stays 0, a line says
// so, and no coordinates of pixel (1,1) are given.
TEST_F(HeaderStore, ScaleOfTheWorldCoordinatesInEveryStandardForm) {
    // These four reference cards are shared, and each case appends its own scale cards after them,
    // so only the scale differs between cases.
    const std::vector<std::string> ref = {num("CRPIX1", "50.0"), num("CRPIX2", "60.0"), num("CRVAL1", "201.0"),
                                          num("CRVAL2", "-43.0")};
    // The cosine and sine of 30 degrees for the CROTA2 case. There, cd1_1 = d1*c is about
    // -6.495e-5 and cd1_2 = -d2*s = -4.0e-5.
    const double c = std::cos(30.0 / 57.29577951308232), s = std::sin(30.0 / 57.29577951308232);
    // d1 and d2 are the CDELT values, in the same units as the CD values written in the cards.
    const double d1 = -7.5e-5, d2 = 8.0e-5;
    struct Case {
        const char* what;
        std::vector<std::string> cards;
        bool usable;
        std::array<double, 4> cd;  // CD1_1, CD1_2, CD2_1, CD2_2 when usable
    };
    // The PC case takes its missing PC1_1 from the unit matrix and scales row 1 by d1, so cd1_2 =
    // -7.5e-5 * -0.35 = 2.625e-5. A PC card overrides CROTA2, and CD cards override both. In the
    // singular case PC1_1 and PC2_1 are 0 and PC1_2 defaults to 0, so row 1 is zero.
    const std::vector<Case> cases = {
        {"CD cards as given", {num("CD1_1", "-7.5E-05"), num("CD2_2", "8.0E-05"), num("CD1_2", "1.0E-06")}, true,
         {d1, 1.0e-6, 0.0, d2}},
        {"CDELT alone", {num("CDELT1", "-7.5E-05"), num("CDELT2", "8.0E-05")}, true, {d1, 0.0, 0.0, d2}},
        {"CDELT with CROTA2", {num("CDELT1", "-7.5E-05"), num("CDELT2", "8.0E-05"), num("CROTA2", "30.0")}, true,
         {d1 * c, -d2 * s, d1 * s, d2 * c}},
        {"CDELT with a PC matrix, missing elements from the unit matrix",
         {num("PC1_2", "-0.35"), num("CDELT1", "-7.5E-05"), num("PC2_1", "0.41"), num("PC2_2", "0.88"),
          num("CDELT2", "8.0E-05")},
         true, {d1, d1 * -0.35, d2 * 0.41, d2 * 0.88}},
        {"PC before CROTA2", {num("CDELT1", "-7.5E-05"), num("CDELT2", "8.0E-05"), num("CROTA2", "30.0"), num("PC1_2", "0.1")},
         true, {d1, d1 * 0.1, 0.0, d2}},
        {"CD before CDELT and CROTA2",
         {num("CDELT1", "-1.0"), num("CDELT2", "1.0"), num("CROTA2", "45.0"), num("CD1_1", "-7.5E-05"), num("CD2_2", "8.0E-05")},
         true, {d1, 0.0, 0.0, d2}},
        {"no scale at all", {}, false, {}},
        {"CDELT1 without CDELT2", {num("CDELT1", "-7.5E-05")}, false, {}},
        {"only an alternate description's scale", {num("CDELT1A", "-7.5E-05"), num("CDELT2A", "8.0E-05")}, false, {}},
        {"a singular PC matrix", {num("CDELT1", "-7.5E-05"), num("CDELT2", "8.0E-05"), num("PC1_1", "0.0"), num("PC2_1", "0.0")},
         false, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        reset_records();
        stale_values();
        // The reference cards are copied, so each case appends to a fresh list.
        auto cards = ref;
        cards.insert(cards.end(), k.cards.begin(), k.cards.end());
        store_cards(2, cards);
        ConsoleCapture cap("");
        // The return value is not checked here. Only the flag, the matrix and the console lines
        // are.
        getkeyval(2, kKf);
        const auto out = cap.lines();
        int notusable = -1, radec = -1;
        for (std::size_t n = 0; n < out.size(); ++n) {
            // find matches anywhere in a line, so leading text on the message line does not
            // matter.
            if (out[n].find(" +++ wcs not usable: ") != std::string::npos) notusable = static_cast<int>(n);
            if (out[n].find(" RA Dec of (1,1) ") != std::string::npos) radec = static_cast<int>(n);
        }
        // An unusable scale must give flag 0, a "not usable" line, and no coordinates for pixel
        // (1,1).
        if (!k.usable) {
            EXPECT_EQ(wcspar.iwcs, 0);
            EXPECT_GE(notusable, 0);
            EXPECT_EQ(radec, -1);
            continue;
        }
        EXPECT_EQ(wcspar.iwcs, 1);
        EXPECT_EQ(notusable, -1);
        EXPECT_GE(radec, 0);
        // The matrix is held as floats. A tolerance of 1e-11 covers float rounding of values near
        // 1e-4, which is about 6e-12.
        const std::array<float, 4> got = {wcspar.cd1_1(2), wcspar.cd1_2(2), wcspar.cd2_1(2), wcspar.cd2_2(2)};
        for (std::size_t n = 0; n < 4; ++n) EXPECT_NEAR(got[n], k.cd[n], 1e-11) << n;
        // Pixel (1,1) by the linear description with that matrix.
        const double dx = 1.0 - 50.0, dy = 1.0 - 60.0;
        const double dec = -43.0 + got[2] * dx + got[3] * dy;
        const double ra = (201.0 + (got[0] * dx + got[1] * dy) / std::cos(dec / 57.295780181884766)) / 15.0;
        // The tolerances are looser than the WCS test's, because these expectations use the float
        // matrix read back and not exact values.
        EXPECT_NEAR(wcspar.ra11(2), ra, 2e-6);
        EXPECT_NEAR(wcspar.dec11(2), dec, 2e-5);
    }
}

// No cards were ever stored, so frame 2's block count is 0. The only output is the "0 header
// block" line, and every stale value, including the flag, is kept.
TEST_F(HeaderStore, AFrameWithoutHeaderKeepsItsValues) {
    stale_values();
    ConsoleCapture cap("");
    getkeyval(2, kKf);
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{"   *** 0 header block for image, no parameters "}));
    EXPECT_EQ(fitspar.exptime(2), 99.0f);
    EXPECT_EQ(fitspar.ncombine(2), 5);
    EXPECT_EQ(wcspar.iwcs, 1);
}

// Frame 0 makes getkeyval ask for a frame number. The answer "3" selects the frame whose header
// holds EXPTIME 12.
TEST_F(HeaderStore, GetkeyvalAsksForAMissingFrame) {
    store_cards(3, {num("EXPTIME", "12")});
    ConsoleCapture cap("3\n");
    getkeyval(0, kKf);
    EXPECT_EQ(fitspar.exptime(3), 12.0f);
    EXPECT_EQ(cap.lines().at(0).rfind("  ....Enter frame number...: ", 0), 0u);
}

// Fills frame 1 with values whose fixed-width formatting the fkey listing is checked against,
// character for character.
void fill_listed_frame() {
    pic.nii(1) = 100;
    pic.njj(1) = 50;
    headerst.bzest(1) = 32768.0f;
    headerst.bscst(1) = 2.0f;
    fitspar.nextendh(1) = 4;
    fitspar.obsdate(1) = padto("2021-03-04", 20);
    fitspar.obstime(1) = padto("05:06:07", 20);
    fitspar.mjuldate(1) = 59277.2125;
    fitspar.rastr(1) = padto("12:30:00", 20);
    fitspar.decstr(1) = padto("-05:00:00", 20);
    fitspar.epoch(1) = 2000.0f;
    fitspar.rlat(1) = -30.1652f;
    fitspar.rlong(1) = -70.815f;
    fitspar.exptime(1) = 30.5f;
    fitspar.filter(1) = 'R';
    fitspar.airmassobs(1) = 1.23f;
    fitspar.pixscale(1) = 0.26f;
    fitspar.ccdgn(1) = 2.5f;
    fitspar.readnoise(1) = 4.5f;
    fitspar.saturate(1) = 65000.0f;
    wcspar.crpix1(1) = 100.5;
    wcspar.crpix2(1) = 200.25;
    wcspar.crval1(1) = 150.0;
    wcspar.crval2(1) = -0.5;
    wcspar.cd1_1(1) = -0.0001f;
    wcspar.cd2_2(1) = 0.0001f;
    photzp.zeropt(1) = 25.1f;
    photzp.airmterm(1) = 0.12f;
    photzp.clrterm(1) = 0.05f;
}

// fitsvals always prints the five lines below. The rest depends on the flag: 0 gives one gain line
// ending "wcs: 0", and 1 adds the WCS matrix and the calibration lines.
TEST_F(HeaderStore, FkeyListsTheTablesInTheirColumns) {
    fill_listed_frame();
    const std::vector<std::string> six = {
        " Image size   100   50  BZERO=  32768.00  BSCALE=  2.00000      N-chip:  4",
        " obsdate: 2021-03-04    obstime: 05:06:07      mJDate:  59277.2125000",
        " RA 12:30:00     Dec -05:00:00     Epoch 2000.0",
        " obs lat -30.16520   obs long  -70.81500",
        " exp time(s)     30.50 filter: R  Airmass 1.23  pix scale 0.2600",
    };
    struct Case {
        int iwcs;
        std::vector<std::string> tail;
    };
    const std::vector<Case> cases = {
        {0, {" gain 2.500  rdnoise  4.50  saturation 65000.  wcs: 0"}},
        {1,
         {" gain 2.500  rdnoise  4.50  saturation 65000.  wcs: 1",
          " WCS parameters:  crpix 1 2:   100.50000   200.25000",
          "                  crval 1 2: 150.0000000  -0.5000000",
          "        cd1_1,1_2,2_1,2_2: -0.10000E-03   0.0000       0.0000      0.10000E-03",
          " Photometric Calibration:",
          "       A_0= 25.100   A_airmass=  0.120   A_colr=  0.050"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iwcs);
        // The flag is global, so each case sets it before listing.
        wcspar.iwcs = c.iwcs;
        ConsoleCapture cap("");
        // A frame number of 1 lists directly, with no question asked.
        EXPECT_TRUE(fitsvals(1, kKf));
        auto want = six;
        want.insert(want.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(cap.lines(), want);
    }
}

// Frame 0 asks for a number. End of input leaves only the question in the output, and fitsvals
// still returns true.
TEST_F(HeaderStore, FkeyEndOfInputAtTheFrameQuestionListsNothing) {
    fill_listed_frame();
    ConsoleCapture cap("");
    EXPECT_TRUE(fitsvals(0, kKf));
    const auto out = cap.lines();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], "  ....Enter frame number...: ");
}

// A FITS-like file of the given cards, blank-filled to whole records, with
// one record of data after it.
std::string fits_text(const std::vector<std::string>& cards) {
    // Lays the cards out as a file: header text, blank fill, then one data record.
    std::string h;
    for (const auto& c : cards) h += card(c);
    // Rounds the size up to whole records: (size + kBlockLen - 1) / kBlockLen * kBlockLen. A
    // header one character past a record fills two records.
    h.resize((h.size() + kBlockLen - 1) / kBlockLen * kBlockLen, ' ');
    // The data record after the header is all NUL bytes.
    return h + std::string(kBlockLen, '\0');
}

std::vector<std::string> numbered_header(int n) {
    // numbered_header(n) makes n cards: SIMPLE, then KEY2 to KEY(n-1) with their own numbers as
    // values, then END. With n = 100 that is 98 KEY cards.
    std::vector<std::string> c = {card("SIMPLE  =                    T")};
    for (int k = 2; k < n; ++k) c.push_back(num("KEY" + std::to_string(k), std::to_string(k)));
    c.push_back(card("END"));
    return c;
}

// Adds a temporary directory that acts as the image directory, so headout can open files by their
// bare names.
class HeadListing : public HeaderStore {
protected:
    TempDir dir;
    void SetUp() override {
        HeaderStore::SetUp();
        // The image directory is the temporary path plus "/", padded to kImdirLen, so "long"
        // resolves to a file that dir.write made.
        imagedir.imdir = padto(dir.path().string() + "/", kImdirLen);
    }
};

TEST_F(HeadListing, WholeHeaderPausesAfter19LinesThenEvery21Cards) {
    auto cards = numbered_header(100);
    // Card 50 is blank and still has to appear in the listing.
    cards[49] = card("");  // a blank card inside a record is listed too
    dir.write("long.fits", fits_text(cards));
    // Five answers are supplied, and the four pauses of a 100-card listing use four of them.
    ConsoleCapture cap("\n\n\n\n\n");
    // A listing kind of 2 shows the whole header, up to END.
    EXPECT_TRUE(headout(0, "long", 2, kKf));
    std::vector<std::string> want;
    const std::string prompt = "  ... <cr> to continue: ";
    for (int k = 1; k <= 100; ++k) {
        // The first pause comes before card 20, and the next ones come every 21 cards: 41, 62, 83.
        // Input from the capture is not echoed, so the prompt shares a line with the card that
        // follows it.
        const bool pause = k == 20 || k == 41 || k == 62 || k == 83;
        // Each card is shown after one blank, cut to its first 79 columns.
        want.push_back((pause ? prompt : "") + " " + cards[static_cast<std::size_t>(k - 1)].substr(0, 79));
    }
    EXPECT_EQ(cap.lines(), want);
}

TEST_F(HeadListing, EndOfInputAtThePauseEndsTheListing) {
    const auto cards = numbered_header(60);
    dir.write("long.fits", fits_text(cards));
    ConsoleCapture cap("");
    headout(0, "long", 2, kKf);
    const auto out = cap.lines();
    ASSERT_EQ(out.size(), 20u);
    EXPECT_EQ(out[18], " " + cards[18].substr(0, 79));
    EXPECT_EQ(out[19], "  ... <cr> to continue: ");
}

TEST_F(HeadListing, ListingKinds) {
    const std::vector<std::string> cards = {
        card("SIMPLE  =                    T"), num("BITPIX", "16"), num("NAXIS", "2"), num("NAXIS1", "10"),
        num("NAXIS2", "10"), num("GAIN", "2"), str("OBJECT", "M31"), num("BSCALE", "1"), num("BZERO", "0"),
        str("FILTER1", "R"), num("EXPTIME", "30"), str("UT", "01:02:03"), str("DATE-OBS", "2021-01-01"),
        card(""), num("AIRMASS", "1.2"), card("END"), str("OBJECT", "after END"),
    };
    dir.write("sel.fits", fits_text(cards));
    // The first cards, with a header ending among them: nothing after END.
    const std::vector<std::string> tiny = {card("SIMPLE  =                    T"), num("BITPIX", "8"), num("NAXIS", "0"),
                                           card("END"), card("")};
    // The XTENSION card goes into the data record that follows the header's record. The case
    // expects it not to be listed.
    std::string tiny_text = fits_text(tiny);
    tiny_text.replace(kBlockLen, kCardLen, card("XTENSION= 'IMAGE   '"));
    dir.write("tiny.fits", tiny_text);
    auto show = [](const std::string& c) { return " " + c.substr(0, 79); };

    struct Case {
        const char* file;
        int ifh;
        std::vector<int> shown;  // cards listed, 1-based
        const std::vector<std::string>* src;
    };
    // Listing kind 1 picks cards 1-5, OBJECT, BSCALE, BZERO, FILTER1, EXPTIME, UT and DATE-OBS,
    // and skips GAIN, the blank card, AIRMASS and END. Kinds 0 and 7 show the first five cards.
    // Kind 2 shows everything through END but not the OBJECT after it.
    const std::vector<Case> cases = {
        {"sel", 1, {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13}, &cards},
        {"sel", 0, {1, 2, 3, 4, 5}, &cards},
        {"sel", 7, {1, 2, 3, 4, 5}, &cards},
        {"sel", 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, &cards},
        {"tiny", 2, {1, 2, 3, 4, 5}, &tiny},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.ifh));
        ConsoleCapture cap("");
        headout(0, c.file, c.ifh, kKf);
        std::vector<std::string> want;
        // The expected lines are built from the source cards with the same leading blank and
        // 79-column cut.
        for (int k : c.shown) want.push_back(show((*c.src)[static_cast<std::size_t>(k - 1)]));
        EXPECT_EQ(cap.lines(), want);
    }
}

TEST_F(HeadListing, FileOfTheFrameOrHeaderFileOrOpenError) {
    dir.write("frm.fits", fits_text({card("SIMPLE  =                    T"), num("BITPIX", "8"), num("NAXIS", "0"),
                                     str("ORIGIN", "frame"), str("X", "y"), card("END")}));
    dir.write("old.fhd", fits_text({card("SIMPLE  =                    T"), num("BITPIX", "8"), num("NAXIS", "0"),
                                    str("ORIGIN", "fhd"), str("X", "y"), card("END")}));
    // Frame 2 names frm.fits, so any call with frame 2 lists that file.
    picc.fitsname(2) = padto("frm.fits", kFitsnameLen);
    struct Case {
        int nfr;
        const char* name;
        std::string expect;  // the fourth card shown, or the message
    };
    // A frame number wins over a typed name. With frame 0, "old" is found as old.fhd, since there
    // is no old.fits, and "frm" as frm.fits. A missing file gives one OPEN ERROR line and headout
    // still returns true.
    const std::vector<Case> cases = {
        {2, "", " " + str("ORIGIN", "frame").substr(0, 79)},
        {2, "old", " " + str("ORIGIN", "frame").substr(0, 79)},  // a frame number wins over a name
        {0, "old", " " + str("ORIGIN", "fhd").substr(0, 79)},
        {0, "frm", " " + str("ORIGIN", "frame").substr(0, 79)},
        {0, "nosuch", " **** OPEN ERROR ****nosuch.fits        NO such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.nfr) + " " + c.name);
        ConsoleCapture cap("");
        EXPECT_TRUE(headout(c.nfr, c.name, 0, kKf));
        const auto out = cap.lines();
        // Expectations that start with " ****" are error messages and must be the entire output.
        if (c.expect.rfind(" ****", 0) == 0) {
            EXPECT_EQ(out, (std::vector<std::string>{c.expect}));
        } else {
            // Listing kind 0 shows five cards, so the fourth line is the ORIGIN card that tells
            // the two files apart.
            ASSERT_EQ(out.size(), 5u);
            EXPECT_EQ(out[3], c.expect);
        }
    }
}

TEST_F(HeadListing, AFrameWithoutFileReadsAName) {
    dir.write("typed.fits", fits_text(numbered_header(10)));
    {
        // Frame 1 has no file name after the reset, so a name is asked for. "typed" opens
        // typed.fits, and its five cards are listed, the first one on the question's line.
        ConsoleCapture cap("typed\n");
        headout(1, "", 0, kKf);
        EXPECT_EQ(cap.lines().size(), 5u);
    }
    // The name is asked, not read unannounced.
    ConsoleCapture cap("");
    headout(1, "", 0, kKf);
    // End of input at the question puts the ILLEGAL FILE NAME message on the question's own line,
    // and nothing is listed.
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{"  Frame  1 holds no picture file; enter FITS file name:   ****ILLEGAL FILE NAME***"}));
}

}  // namespace
