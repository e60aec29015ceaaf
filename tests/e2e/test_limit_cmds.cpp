// Numbers at the 32-bit limits typed to the commands: each is refused, or
// asked for again, with the command's own message, and nothing wraps: no
// photometry file of a wrapped diameter, no emptied or changed frame, no
// shifted list, no table or mark past the picture, no endless padding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::find_out;
using xovtest::occurrences;
using xovtest::run_xov;
using xovtest::split_lines;
using xovtest::TempDir;
using xovtest::XovRun;

constexpr int kSide = 120;

// Sky 1000 with a little fixed ripple and three Gaussian stars (sigma 1.5).
int field_pixel(int i, int j) {
    double v = 1000.0 + 3.0 * std::sin(0.7 * i + 1.3 * j);
    const double stars[3][3] = {{30.3, 30.7, 20000.0}, {80.2, 45.4, 15000.0}, {60.5, 90.5, 30000.0}};
    for (const auto& s : stars) {
        const double r2 = (i - s[0]) * (i - s[0]) + (j - s[1]) * (j - s[1]);
        v += s[2] * std::exp(-r2 / (2 * 1.5 * 1.5));
    }
    return static_cast<int>(std::lround(v));
}

void write_field(const TempDir& dir) {
    ASSERT_EQ(xovtest::write_fits(dir.file("field.fits"), {{kSide, kSide, LONG_IMG, {}, field_pixel}}), 0);
}

// The program on the field (read into frame 1) with the given script.
XovRun run_on_field(const TempDir& dir, const std::string& script) {
    return run_xov(dir, "set thresky 5\nrdis 1 field\n" + script + "stop\n");
}

// Whether some output line holds `text`.
bool holds(const XovRun& r, const std::string& text) { return r.output.find(text) != std::string::npos; }

// The script run on the field in a folder of its own, and frame 1 as
// written to out.fits after it.
struct FrameRun {
    XovRun r;
    xovtest::FitsRead f;
};
FrameRun frame_after(const std::string& script) {
    TempDir dir;
    write_field(dir);
    FrameRun fr;
    fr.r = run_on_field(dir, script + "wdis 1 out\nout\n");
    fr.f = xovtest::read_fits(dir.file("out.fits"));
    return fr;
}

// Every pixel of the field as written by write_field, row by row.
std::vector<int> field_pixels() {
    std::vector<int> v;
    for (int j = 1; j <= kSide; ++j)
        for (int i = 1; i <= kSide; ++i) v.push_back(field_pixel(i, j));
    return v;
}

// The crowded-field and sinc-shifted photometry: a largest diameter at or
// past the limits, on the command line or typed, is refused with the
// diameter message and asked again; the file then holds the series of
// the diameter answered next.
TEST(LimitCmds, PhotometryDiameters) {
    struct Case {
        std::string name, script;
    };
    const std::string find = "find 1 fld c\n0\n";
    const Case cases[] = {
        {"xovh argument", "xovh 1 out c 2147483647\n21\nn\n\n"},
        {"xovh answer", "xovh 1 out c\n2147483647\n21\nn\n\n"},
        {"apph argument", "apph 1 out c 2147483647\n21\nn\n"},
        {"apph answer", "apph 1 out c\n2147483647\n21\nn\n"},
        {"appg most negative", "appg 1 out c\n-2147483648\n21\nn\n"},
        {"psph argument", "rdis 2 field\npsph 1 out c 2147483647\n21\nn\n"},
        {"psph answer", "rdis 2 field\npsph 1 out c\n2147483647\n21\nn\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_field(dir);
        const XovRun r = run_xov(dir, "set thresky 5\nrdis 1 field\n" + find + c.script);
        EXPECT_EQ(occurrences(r.lines, "**** Diameter too large ******"), 1) << r.output;
        EXPECT_FALSE(holds(r, "NEGATIVE APERTURE")) << r.output;
        ASSERT_TRUE(dir.exists("out.phm")) << r.output;
        const std::vector<std::string> phm = split_lines(dir.read("out.phm"));
        ASSERT_GE(phm.size(), 5u);
        // The series of diameter 21: sky aperture 28 + 21 + 3 = 52.
        EXPECT_NE(phm[1].find("SKY APERT: 52"), std::string::npos) << phm[1];
        EXPECT_NE(phm[1].find("LAST APERT: 21"), std::string::npos) << phm[1];
        // The brightest star measured: a real magnitude, not 99.000.
        bool measured = false;
        for (std::size_t k = 4; k < phm.size(); ++k)
            if (phm[k].size() > 30 && phm[k].find("60.5") != std::string::npos) measured = phm[k].find("99.000") == std::string::npos;
        EXPECT_TRUE(measured) << dir.read("out.phm");
    }
}

// The finders' smoothing box: a box below 0 is asked again with the input
// error line; the next answer is the box used.
TEST(LimitCmds, SmoothingBox) {
    for (const std::string word : {"afin", "satf", "sfin"}) {
        SCOPED_TRACE(word);
        TempDir dir;
        write_field(dir);
        const XovRun r = run_on_field(dir, word + " 1 fld c\n2\n-2147483648\n3\n0\n");
        EXPECT_EQ(occurrences(r.lines, "  Enter smoothing box size (max 5):[ 3]:      ++++ input ERROR, try again ++++   "), 1) << r.output;
        EXPECT_EQ(occurrences(r.lines, "  Enter smoothing box size (max 5):[ 3]: "), 2) << r.output;
        EXPECT_EQ(occurrences(r.lines, "nsmooth  -"), 0) << r.output;
        EXPECT_EQ(occurrences(r.lines, " nsmooth  3 "), 1) << r.output;
        EXPECT_TRUE(holds(r, "  .....Position file saved")) << r.output;
    }
}

// "shk": a factor that leaves no pixel is refused with the command's input
// error line; the frame keeps its picture.  A factor equal to the picture
// size still shrinks it to one pixel.
TEST(LimitCmds, ShrinkFactor) {
    struct Case {
        std::string script;
        bool refused;
        long side;
    };
    const Case cases[] = {
        {"shk 1 121\n", true, kSide},
        {"shk 1 2147483647\n", true, kSide},
        {"shk 1\n3e9 1\n", true, kSide},
        {"shk 1\n121 1\n", true, kSide},
        {"shk 1 120\n", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const auto [r, f] = frame_after(c.script);
        EXPECT_EQ(holds(r, "   *** input error ***"), c.refused) << r.output;
        EXPECT_EQ(holds(r, " ... Array shrunk by factor"), !c.refused) << r.output;
        ASSERT_EQ(f.status, 0) << r.output;
        EXPECT_EQ(f.n1, c.side);
        EXPECT_EQ(f.n2, c.side);
        if (c.refused) {
            EXPECT_EQ(f.pix, field_pixels());
        }
    }
}

// The column and row repairs: a line at the largest integer, or a run
// ending there (whose reference lines lie past it), is refused with the
// picture-limit message before anything changes.
TEST(LimitCmds, BadColumnAndRowNumbers) {
    struct Case {
        std::string script, message;
    };
    const std::string col = "  ***** COLUMN NUMBER PASS PICTURE LIMIT ***", row = "  ***** ROW NUMBER PASS PICTURE LIMIT ***";
    const Case cases[] = {
        {"flbc 1 2147483647\n", col},         {"flbr 1 2147483647\n", row},         {"scbc 1 2147483647\n", col},
        {"scbr 1 2147483647\n", row},         {"scbc 1 2147483645-2147483647\n", col}, {"flbr 1 2147483646-2147483647\n", row},
        {"flbc 1 1-3\n", col},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const auto [r, f] = frame_after(c.script);
        EXPECT_GE(find_out(r.lines, c.message), 0) << r.output;
        ASSERT_EQ(f.status, 0) << r.output;
        EXPECT_EQ(f.pix, field_pixels());
    }
}

// The list shifts of "posf": a shift that would carry a position past the
// 32-bit range moves nothing and says so; the listing stays the same.
TEST(LimitCmds, ListShifts) {
    struct Case {
        std::string script;
        bool refused;
    };
    const Case cases[] = {
        {"shif 1 2147483647 0\n", true},
        // Only the object at J = 91 would pass the limit: nothing moves.
        {"shif 1 0 2147483600\n", true},
        {"shif 1\n2147483647 -2147483648\n", true},
        {"trim 1\n-2147483648 2147483647\n-2147483648 2147483647\ny\n", true},
        {"shif 1 5 0\n", false},
    };
    const std::string refusal = "  *** shift beyond the integer range: list not shifted ***";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        TempDir dir;
        write_field(dir);
        const XovRun r = run_on_field(dir, "find 1 fld c\n0\nposf\nt 1\n" + c.script + "t 1\nxov\n");
        EXPECT_EQ(holds(r, refusal), c.refused) << r.output;
        // The two listings, from their heading to the next prompt.
        std::vector<std::string> listings;
        for (std::size_t at = r.output.find("CURRENT POSITION FILE"); at != std::string::npos;
             at = r.output.find("CURRENT POSITION FILE", at + 1))
            listings.push_back(r.output.substr(at, r.output.find(" posf>", at) - at));
        ASSERT_EQ(listings.size(), 2u) << r.output;
        EXPECT_NE(listings[0].find("      61   91"), std::string::npos) << listings[0];
        EXPECT_EQ(listings[0] == listings[1], c.refused) << r.output;
        EXPECT_FALSE(holds(r, "-21474")) << r.output;
    }
}

// "tty": a block whose rows or columns would pass the largest integer, or
// with more rows than any picture has columns, is refused with the block
// message; a centre below the picture starts the table at 1; a move past
// the integer range is not applied.
TEST(LimitCmds, PixelTables) {
    struct Case {
        std::string script;
        int tables;          // tables printed
        std::string header;  // the header of the last table, if any
    };
    const Case cases[] = {
        {"tty 1 2147483647 50 5 5\n\n", 0, ""},
        {"tty 1 50 2147483647 5 5\n\n", 0, ""},
        {"tty 1 2147483000 50 2147483647 5\ny\n\n", 0, ""},
        {"tty 1 50 50 2147483647 5\ny\n\n", 0, ""},
        {"tty 1 -2147483648 -2147483648 5 5\n\n", 1, " F 1<--J  #   5 #   4 #   3 #   2 #   1"},
        // An answer holds 10 characters: three moves down to pass the limit.
        {"tty 1 50 50 5 5\nd999999999\nd999999999\nd999999999\n\n", 3, " F 1<--J  #  52 #  51 #  50 #  49 #  48"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        TempDir dir;
        write_field(dir);
        const XovRun r = run_on_field(dir, c.script);
        const int tables = occurrences(r.lines, " F 1<--J ");
        EXPECT_EQ(tables, c.tables) << r.output;
        EXPECT_EQ(holds(r, " **** BLOCK TOO LARGE, OUTPUT OVERFLOW ****"), c.tables == 0) << r.output;
        if (!c.header.empty()) {
            EXPECT_GE(find_out(r.lines, c.header), 0) << r.output;
        }
        EXPECT_FALSE(holds(r, "#-")) << r.output;
    }
}

// "spho" and "ssph": a centre off the picture is refused with the
// co-ordinate message and asked again; the profile is then measured round
// the centre answered next.
TEST(LimitCmds, SurfacePhotometryCentre) {
    struct Case {
        std::string word, centre, tail;
    };
    const Case cases[] = {
        {"spho", "-3e9 90", ""},
        {"spho", "60 3e9", ""},
        {"spho", "0.4 90", ""},
        {"ssph", "-3e9 -3e9", "0 180\n"},
        {"ssph", "121 90", "0 180\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word + " " + c.centre);
        TempDir dir;
        write_field(dir);
        const XovRun r = run_on_field(dir, c.word + " 1 prof\nc\n" + c.centre + "\n60.5 90.5\n9\n1 2\n0 0\n\n\n" + c.tail);
        EXPECT_EQ(occurrences(r.lines, "  ***** CO-ORDINATES TOO LARGE OR <0 ****"), 1) << r.output;
        ASSERT_TRUE(dir.exists("prof.sfp")) << r.output;
        const std::vector<std::string> sfp = split_lines(dir.read("prof.sfp"));
        ASSERT_EQ(sfp.size(), 7u) << dir.read("prof.sfp");
        // The star's disc: bright, a real surface magnitude.
        EXPECT_EQ(sfp[2].substr(0, 4), "   1") << sfp[2];
        EXPECT_EQ(sfp[2].find("99.000"), std::string::npos) << sfp[2];
    }
}

// "spos" in "posf": a mark past the picture's far edges (also one past the
// 32-bit range) adds nothing, with its warning; a delete mark there finds
// nothing; a mark on the picture is added.
TEST(LimitCmds, RegionMarks) {
    TempDir dir;
    write_field(dir);
    dir.write("saoimage1.reg",
              "# sao region file for: \n# ...\n# type  x y\n"
              "-POINT(3000000000,50)\n-CIRCLE(50,3e9,3)\n-ELLIPSE(3e9,50,3,2,0)\n-POINT(-3e9,50)\n"
              " POINT(-3e9,50)\n POINT(3e9,-3e9)\n-POINT(40,40)\n");
    const XovRun r = run_on_field(dir, "posf\nspos 1\nt 1\nxov\n");
    EXPECT_EQ(occurrences(r.lines, "  +++ warning, co-ordinate outside the picture at"), 3) << r.output;
    EXPECT_EQ(occurrences(r.lines, "  +++ warning, negative co-ordinate at"), 1) << r.output;
    EXPECT_EQ(occurrences(r.lines, " + no obj found +"), 2) << r.output;
    EXPECT_GE(find_out(r.lines, " .. Total of   1 objs added;       0 objs deleted of which     0 from bad lines"), 0) << r.output;
    EXPECT_GE(find_out(r.lines, "    New total number of objects:     1"), 0) << r.output;
}

// "ssum" and "ssub": references near the limits give an offset past the
// pictures (in 64 bits, not wrapped): the command runs to its own line with
// nothing to add, and the first frame stays as it was.  Equal references
// add the second frame whole.
TEST(LimitCmds, OffsetSums) {
    struct Case {
        std::string script;
        bool summed;
    };
    const Case cases[] = {
        {"ssum 1 2 1\n2147483647 2147483647\n-2147483648 -2147483648\n", false},
        {"ssum 1 2 1\n-2147483648 1\n2147483647 1\n", false},
        {"ssub 1 2 1\n1 1\n2147483647 1\n", false},
        {"ssub 1 2 1\n1 -2147483648\n1 1\n", false},
        {"ssum 1 2 1\n1 1\n1 1\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const auto [r, f] = frame_after("rdis 2 field\n" + c.script);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(occurrences(r.lines, "    .... adding") + occurrences(r.lines, "    .... subtracting"), 1) << r.output;
        ASSERT_EQ(f.status, 0) << r.output;
        std::vector<int> want = field_pixels();
        if (c.summed)
            for (int& v : want) v *= 2;
        EXPECT_EQ(f.pix, want);
    }
}

// "afim": a mask frame outside 0 (no mask) to the last frame is refused and
// asked again; the search then runs with the next answer.
TEST(LimitCmds, MaskFrameOfTheMaskedFinder) {
    TempDir dir;
    write_field(dir);
    const XovRun r = run_on_field(dir, "afim 1 fld c\n-2147483648\n2147483647\n0\n2\n3\n0\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(occurrences(r.lines, "  *** mask frame must be 0 (no mask) or 1 to 5 ***"), 2) << r.output;
    EXPECT_EQ(occurrences(r.lines, "  Enter mask frame [ 0]: "), 3) << r.output;
    EXPECT_TRUE(holds(r, "  .....Position file saved")) << r.output;
}

// "bldm" and "+bld" with the most layers of padding an answer holds: the
// growth stops at the first layer that marks no pixel, once the mask fills
// the picture, rather than running one pass per layer.
TEST(LimitCmds, BleedingMaskPadding) {
    for (const std::string word : {"bldm", "+bld"}) {
        SCOPED_TRACE(word);
        TempDir dir;
        // The field with a broad saturated star added, whose bright area
        // reaches beyond the core the mask spares (ior x iir, 15 squared
        // pixels at the least).
        ASSERT_EQ(xovtest::write_fits(dir.file("field.fits"), {{kSide, kSide, LONG_IMG, {}, [](int i, int j) {
                                                                   const double r2 = (i - 95.5) * (i - 95.5) + (j - 95.5) * (j - 95.5);
                                                                   return field_pixel(i, j) + static_cast<int>(std::lround(40000.0 * std::exp(-r2 / 32.0)));
                                                               }}}),
                  0);
        const XovRun r = run_on_field(dir, "find 1 fld c\n0\nset adusat 20000\nset ior 15\nset iir 1\n" + word + " 1 3\n2147483647\nwdis 3 mask\nmask\n");
        EXPECT_EQ(r.status, 0) << r.output;
        std::vector<std::string> passes;
        for (const std::string& l : r.lines)
            if (l.find(" additional pixels marked") != std::string::npos) passes.push_back(l);
        ASSERT_FALSE(passes.empty()) << r.output;
        EXPECT_LT(passes.size(), 150u);
        EXPECT_EQ(passes.back(), " 0 additional pixels marked");
        EXPECT_EQ(passes.front().find(" 0 "), std::string::npos) << passes.front();
        const xovtest::FitsRead m = xovtest::read_fits(dir.file("mask.fits"));
        ASSERT_EQ(m.status, 0) << r.output;
        EXPECT_EQ(std::count(m.pix.begin(), m.pix.end(), 0), 0);
    }
}

// Positions, shifts, windows and frame numbers at the limits, taken in 64
// bits: each command runs to its own line (or, where the command says
// nothing, to its end) and the program to its exit line.  The sanitized
// build of the suite fails any of these that wraps.
TEST(LimitCmds, PositionsShiftsAndFramesAtTheLimits) {
    struct Case {
        std::string script, line;  // line: one the command prints (empty: none)
    };
    const std::string coordinates = "  ***** CO-ORDINATES TOO LARGE OR <0 ****";
    const Case cases[] = {
        {"clcr 1 2\n-2147483648 0\n", ""},
        {"clcr 1 2\n0 -2147483648\n", ""},
        {"cpsf 1 3\n2147483647 2147483647\n60 90\n5 9\nn\n", coordinates},
        {"psfm 1 2\n-2147483647 5\n60 90\n5 9\n2147483647 1\n60 90\n9\n", coordinates},
        {"psfs 1\n\n-2147483648 1\n60 90\n5 9\n60 90\n9\n9\nd\n", coordinates},
        {"cpsf 1 3\n60 90\n5 2147483647\n", "   +++ two diameters wanted, inner (1 or more) below outer, outer up to 455 +++"},
        {"cut 1 3\n-1 -1\n-2147483648 60\n11 11\n", " *** empty section, nothing done ***"},
        {"ssca 1\n-1 -1\n-2147483648 -2147483648\n2147483647 2147483647\n2\n", ""},
        {"get* -2147483648\n1\n", "   **** FRAME NUMBER MUST <= 5 *******"},
        {"gsky 1 1 120 -2147483647 2147483647\n", "  Sky from  0 rows: "},
        {"gsky 1 -2147483647 2147483647 1 120\n", "  Sky from 20 rows: "},
        {"wtav 1 2 -2147483648\n1\n-2147483648 0\n", "   # of pixels wt averaged:  0"},
        {"wtav 1 2 1\n0 2147483647\n", "   # of pixels wt averaged:  0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        TempDir dir;
        write_field(dir);
        // No "stop": the end of input ends the last question, then the run.
        const XovRun r = run_xov(dir, "rdis 1 field\nrdis 2 field\n" + c.script);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(holds(r, "  ...Exit xov: ")) << r.output;
        if (!c.line.empty()) {
            EXPECT_TRUE(holds(r, c.line)) << r.output;
        }
    }
}

}  // namespace
