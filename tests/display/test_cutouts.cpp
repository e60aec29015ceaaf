// The spectrum cut-out window and file, and the slit lines of a .vorn file
// with their fixed columns and implied decimals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/axffile.h"
#include "common/header.h"
#include "common/textfield.h"
#include "common/textread.h"
#include "common/xovarm.h"
#include "display/cutouts.h"
#include "display/slitregions.h"
#include "support/fitsfixture.h"
#include "support/picture.h"
#include "support/testsupport.h"
#include "viewerfixture.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

// A list of one slit: its middle xm, ym, its edges xright and xleft as offsets from the middle, a
// fixed magnitude of 20.5, and the list's shift sshift.
SlitList one_slit(float xm, float ym, float xright, float xleft, float sshift) {
    SlitList s;
    s.count = 1;
    s.xm = {xm};
    s.ym = {ym};
    s.xright = {xright};
    s.xleft = {xleft};
    s.rmagm = {20.5f};
    s.sshift = sshift;
    return s;
}

// In these cases the window reaches 20 columns past the slit edges and halfl + 30 rows on each
// side of ym. It is clipped to the 400 x 1500 picture, and only then cut down to at most 200
// columns and 1200 rows.
TEST(SpectrumWindow, WideSlitAndLongSpectrumCutFromTheMiddle) {
    xovtest::ViewerRecords rec;
    xovtest::Picture pic(400, 1500, 2);
    struct Case {
        float xm, ym, xright, xleft, sshift, xshift, halfl;
        int x1, x2, y1, y2;
    };
    // In the second case the shift 5.5 rounds to 6, so the middle is 106, and 106 ± 25 gives
    // 81..131; the rows 300 ± 130 give 170..430.
    const std::vector<Case> cases = {
        // A 300-pixel slit: 341 columns from 30 to 370, 70 dropped at the
        // left and 71 at the right; 1261 rows cut to 1200 the same way.
        {200, 750, -150, 150, 10, 0, 600, 100, 299, 160, 1359},
        // A narrow slit shifted by 5.5 columns (rounded half away from zero).
        {100, 300, -5, 5, 0, 5.5f, 100, 81, 131, 170, 430},
        // Held inside the picture at both ends before any cut.
        {10, 20, -5, 5, 0, 0, 100, 1, 35, 1, 150},
        {395, 1480, -5, 5, 0, 0, 100, 370, 400, 1350, 1500},
    };
    for (const Case& c : cases) {
        const SlitList s = one_slit(c.xm, c.ym, c.xright, c.xleft, c.sshift);
        int x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        ASSERT_TRUE(spectrum_window(1, s, 1, c.xshift, c.halfl, x1, x2, y1, y2)) << c.xm;
        EXPECT_EQ(x1, c.x1) << c.xm;
        EXPECT_EQ(x2, c.x2) << c.xm;
        EXPECT_EQ(y1, c.y1) << c.xm;
        EXPECT_EQ(y2, c.y2) << c.xm;
    }
    // A slit beside the picture gives no window.
    int x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    // xm 900 lies beyond the 400 columns, so nothing remains after clipping.
    EXPECT_FALSE(spectrum_window(1, one_slit(900, 700, -5, 5, 0), 1, 0, 100, x1, x2, y1, y2));
}

TEST(SpectrumCutout, FileHoldsTheWindowAndReadsBack) {
    xovtest::ViewerRecords rec;
    xovarm.ibyte = 1;
    // Scale 1 and zero 0 let the file's 16-bit values be compared with the pixels directly.
    header.bscale = 1.0f;
    header.bzero = 0.0f;
    xovtest::Picture pic(400, 1500, 2);
    // Values run from -200 to 2799 and vary in both directions, so a shifted or transposed cut
    // would show.
    auto value = [](int i, int j) { return (i * 37 + j * 11) % 3000 - 200; };
    for (int j = 1; j <= 1500; ++j)
        for (int i = 1; i <= 400; ++i) pic.at(i, j) = value(i, j);
    const SlitList s = one_slit(200, 750, -150, 150, 10);
    int x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    ASSERT_TRUE(spectrum_window(1, s, 1, 0, 600, x1, x2, y1, y2));
    // An older cut-out of the same number is replaced.
    rec.dir().write("mospec1.fits", "old");
    std::string name;
    // The first window (100..299, 160..1359) is written, and its number gives the name
    // mospec1.fits.
    ASSERT_TRUE(spectrum_cutout(1, 1, x1, x2, y1, y2, pic.p(), name));
    EXPECT_EQ(name, "mospec1.fits");
    EXPECT_TRUE(xovtest::verified(rec.dir().file(name)));
    const xovtest::FitsRead r = xovtest::read_fits(rec.dir().file(name));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.bitpix, 16);
    ASSERT_EQ(r.n1, kSpecCutCols);
    ASSERT_EQ(r.n2, kSpecCutRows);
    // Cut pixel (i, j) is picture pixel (99 + i, 159 + j), so i = j = 1 is the window's corner at
    // 100, 160.
    for (int j = 1; j <= kSpecCutRows; ++j)
        for (int i = 1; i <= kSpecCutCols; ++i)
            ASSERT_EQ(r.pix[static_cast<std::size_t>((j - 1) * kSpecCutCols + i - 1)], value(99 + i, 159 + j)) << i << " " << j;
    // The OBJECT keyword marks the file as temporary.
    EXPECT_NE(r.keys.at("OBJECT").find("temporary file"), std::string::npos);
}

TEST(Dispspec, WorkingHeaderUnchangedAndCutoutsGone) {
    xovtest::ViewerRecords rec;
    ::unsetenv("XOV_DS");
    xovarm.ibyte = 1;
    xovtest::Picture pic(400, 1500, 2);
    pic.gradient(1000.0, 0.1, 5.0, 7);
    // The picture's own header with its exposure keywords.
    header.bscale = 2.0f;
    header.bzero = 100.0f;
    header.nhb = 1;
    // Cards are 80 characters; the block is padded to its full size so the compare below covers
    // all of it.
    header.headblk = padto(padto("SIMPLE  =                    T", 80) + padto("EXPTIME =                300.0", 80) +
                               padto("END", 80),
                           kBlockLen * kMaxBlocks);
    const header_t before = header;
    // 66 blanks put 10 and 2000 in fixed columns of the head line; a header line and one slit with
    // the values of the first window test follow.
    rec.dir().write("slits.axf", std::string(66, ' ') + "    10  2000\nheader\n1 200 750 -150 150 0 20.5\n");
    ConsoleCapture cap("slits\n\n1\n1\n0\n");
    EXPECT_TRUE(dispspec(1, pic.p()));
    EXPECT_NE(cap.output().find("  ... spectrum #  1 @ I/x:  200.00"), std::string::npos) << cap.output();
    // The working header must come back unchanged in every part, and the cut-out file must be
    // gone.
    EXPECT_EQ(header.headblk, before.headblk);
    EXPECT_EQ(header.nhb, before.nhb);
    EXPECT_EQ(header.bscale, before.bscale);
    EXPECT_EQ(header.bzero, before.bzero);
    EXPECT_FALSE(rec.dir().exists("mospec1.fits"));
}

// Reads columns 1 to 6. With no point, the last d digits are decimals ("   800" with 2 gives 8.00,
// "  5120" with 1 gives 512.0); a written point wins; blanks inside the field are dropped (" 8 00
// " reads as 800, so 8.0); an empty field is 0. On a bad character it returns false and v keeps
// its old value.
TEST(ColumnRealImplied, DecimalsFromTheLastDigits) {
    struct Case {
        const char* line;
        int d;
        bool ok;
        float v;
    };
    const std::vector<Case> cases = {
        {"   800", 2, true, 8.0f},   {"  5120", 1, true, 512.0f}, {"  8.5 ", 2, true, 8.5f},
        {"      ", 2, true, 0.0f},   {" 8 00 ", 2, true, 8.0f},  {"  -200", 1, true, -20.0f},
        {"    ab", 2, false, 0.0f},  {"  12x ", 1, false, 0.0f},
    };
    for (const Case& c : cases) {
        float v = -1.0f;
        EXPECT_EQ(column_real_implied(c.line, 1, 6, c.d, v), c.ok) << c.line;
        if (c.ok) {
            EXPECT_FLOAT_EQ(v, c.v) << c.line;
        } else {
            EXPECT_EQ(v, -1.0f) << c.line;
        }
    }
}

// A slit line in its fixed columns.
std::string vorn_line(const std::string& x, const std::string& y, const std::string& len, const std::string& wid,
                      const std::string& obj, const std::string& mag, const std::string& flag) {
    // Offset 1 puts "MOS" in columns 2 to 4; the other fields follow at fixed offsets.
    std::string s(90, ' ');
    s.replace(1, 3, "MOS");
    s.replace(10, 6, x);
    s.replace(17, 6, y);
    s.replace(24, 6, len);
    s.replace(31, 5, wid);
    s.replace(42, 5, obj);
    s.replace(69, 6, mag);
    s.replace(75, 2, flag);
    return s;
}

TEST(ReadVornLines, SlitLinesListedBadOnesReportedWithTheirLine) {
    std::ostringstream f;
    f << "# mask file\n"
      << vorn_line("  5120", "  3005", "   800", "  120", "   17", "  2150", " 3") << '\n'
      << " mos lower case is no slit line\n"
      << "MOS in column 1 is none either\n"
      << vorn_line("  1000", "  2000", "   800", "   ab", "   18", "  2000", " 1") << '\n'
      << vorn_line("  15.5", " 400.0", "  7.25", " 1.5 ", "  123", " 19.75", "12") << '\n';
    std::istringstream in(f.str());
    VornSlits s;
    ConsoleCapture cap("");
    read_vorn_lines(in, s, kMaxVornSlits);
    const std::vector<std::string> lines = cap.lines();
    ASSERT_EQ(s.size(), 2);
    // Implied decimals: one for x and y ("  5120" gives 512.0, "  3005" gives 300.5), two for
    // length, width and magnitude ("   800" gives 8.0, "  120" gives 1.2, "  2150" gives 21.50).
    EXPECT_FLOAT_EQ(s.x[0], 512.0f);
    EXPECT_FLOAT_EQ(s.y[0], 300.5f);
    EXPECT_FLOAT_EQ(s.length[0], 8.0f);
    EXPECT_FLOAT_EQ(s.width[0], 1.2f);
    EXPECT_FLOAT_EQ(s.x[1], 15.5f);
    EXPECT_FLOAT_EQ(s.width[1], 1.5f);
    ASSERT_EQ(lines.size(), 3u) << cap.output();
    // Object 17 and flag 3 are printed as read.
    EXPECT_EQ(lines[0], "  1 MOS_SLIT( 512.0, 300.5,  8.00, 1.20)  xov#    17  mag:  21.50   3");
    EXPECT_EQ(lines[1], "    +++ read error, line  5");
    // The next good slit takes the number; a flag of two digits does not
    // fit its column.
    EXPECT_EQ(lines[2], "  2 MOS_SLIT(  15.5, 400.0,  7.25, 1.50)  xov#   123  mag:  19.75   *");
}

TEST(ReadVornLines, StopsWhenTheTablesAreFull) {
    std::ostringstream f;
    // Four good lines against a table of 3.
    for (int k = 0; k < 4; ++k) f << vorn_line("  1000", "  2000", "   800", "  120", "    1", "  2000", " 1") << '\n';
    std::istringstream in(f.str());
    VornSlits s;
    ConsoleCapture cap("");
    read_vorn_lines(in, s, 3);
    EXPECT_EQ(s.size(), 3);
    const std::vector<std::string> lines = cap.lines();
    ASSERT_EQ(lines.size(), 4u) << cap.output();
    // After three slits the rest of the file is skipped with one message.
    EXPECT_EQ(lines[3], "   +++ slit table full at 3 slits, rest of file not read +++");
}

}  // namespace
