// Chip shifts between filters ("cshi") and the control files of the colour
// catalogue ("mkhd", "mkms", "kelv") through the real program, on
// generated mosaic pointings whose filters differ by a known shift.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/mosaicfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::find_out;
using xovtest::in_order;
using xovtest::run_xov;
using xovtest::split_lines;
using xovtest::TempDir;

constexpr double kDx = 12.4, kDy = -7.3;  // shift of filter r from filter g

// A pointing of `nchips` 400 x 400 chips in g and r: 5 x 5 isolated,
// unsaturated stars on a grid on every chip.
xovtest::Mosaic shift_pointing(int nchips) {
    xovtest::Mosaic m;
    m.pointing = "D3";
    m.filters = {xovtest::MosaicFilter{}, xovtest::MosaicFilter{}};
    m.filters[1].name = "r";
    m.filters[1].dx = kDx;
    m.filters[1].dy = kDy;
    m.nchips = nchips;
    m.ni = m.nj = 400;
    xovtest::add_star_grid(m, 5, 5, 70.0, 70.0);
    return m;
}

std::vector<std::string> file_lines(const TempDir& dir, const std::string& name) { return split_lines(dir.read(name)); }

// The numbers of a report line after its first `skip` characters.
std::vector<double> numbers(const std::string& line, std::size_t skip) {
    std::istringstream in(line.substr(skip));
    std::vector<double> v;
    double x = 0;
    while (in >> x) v.push_back(x);
    return v;
}

// A chip line of the report: chip, outcome, wcs shift, matched shift and
// rotation in degrees.
struct ChipLine {
    int chip = 0, imatch = 0;
    double wx = 0, wy = 0, px = 0, py = 0, rot = 0;
    bool rot_stars = false;  // the rotation field is full of asterisks
};
ChipLine chip_line(const std::string& l) {
    ChipLine c;
    EXPECT_EQ(l.size(), 52u) << l;
    if (l.size() < 52) return c;
    c.chip = std::stoi(l.substr(3, 2));
    c.imatch = std::stoi(l.substr(10, 3));
    c.wx = std::stod(l.substr(13, 7));
    c.wy = std::stod(l.substr(20, 7));
    c.px = std::stod(l.substr(29, 7));
    c.py = std::stod(l.substr(36, 7));
    c.rot_stars = l.substr(44, 8) == "********";
    if (!c.rot_stars) c.rot = std::stod(l.substr(44, 8));
    return c;
}

TEST(ChipShiftCmds, FourChipsTwoFilters) {
    TempDir dir;
    xovtest::Mosaic m = shift_pointing(4);
    m.zero_chips = {4};                       // empty in both filters
    m.wrong_wcs = {{2, 2, 40.0, -35.0}};      // chip 2 of r: its first match fails
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
    const xovtest::XovRun r = run_xov(dir, "cshi 0\nD3_g D3_r\npset list\nstop\n");

    EXPECT_GE(xovtest::find_end(r.lines, ":   # of extension:  4 0"), 0) << r.output;
    EXPECT_TRUE(in_order(r.lines, {"  +++ matching for chips  1  to  4",
                                   "  ..pos matching; total # of filters:  2",
                                   "   ^^^ finding pos for reference filter 1",
                                   "  @@@@ matching for chip  1  filter  1", "  ^^^^ reading image: D3_g^1",
                                   "  @@@@ matching for chip  1  filter  2", "  ^^^^ reading image: D3_r^1",
                                   "  ^^^ estimated shifts from wcs:    13   -6",
                                   "  ^^^ estimated shifts from wcs:    53  -41",
                                   "  @@@@ matching for chip  4  filter  2",
                                   "  Fixing position matching  2  filters",
                                   "  @@@@ redoing matching for chip  2  filter  2",
                                   "  ^^^^ reading reference image: D3_g^2",
                                   "  ### shifts estimated from average:    12   -7",
                                   "  @@@@ redoing matching for chip  4  filter  2",
                                   "  ^^^^ reading reference image: D3_g^4"}))
        << r.output;
    // The reference chip 4 is empty: filter r's chip 4, read to stand in
    // for it, is empty too, and is not matched.
    EXPECT_TRUE(in_order(r.lines, {"  @@@@ matching for chip  4  filter  2", "  ^^^^ reading image: D3_r^4",
                                   " **** zero check: all pixels checked (160000) are zero."}))
        << r.output;
    EXPECT_FALSE(xovtest::occurrences(r.lines, "stands in for it") > 0) << r.output;
    EXPECT_GE(find_out(r.lines, " itqspipe: 0 - photometry pipeline switch (turned on when called"), 0) << r.output;

    ASSERT_TRUE(dir.exists("D3.shf"));
    const std::vector<std::string> shf = file_lines(dir, "D3.shf");
    ASSERT_EQ(shf.size(), 14u) << dir.read("D3.shf");
    EXPECT_EQ(shf[0], "   --- Position Matching Results for                   D3");
    EXPECT_EQ(shf[1], "     (Imatch  1: good; 0: ok/check; -1: failed");
    EXPECT_EQ(shf[2], " Chip#  Imatch  wcs_shift   posmat_shift   rotate/deg ");
    EXPECT_EQ(shf[3], "       ___ Filter 2_____");
    // Chips 1 and 3 matched within a pixel of the known shift.
    for (int k : {4, 6}) {
        const ChipLine c = chip_line(shf[static_cast<std::size_t>(k)]);
        EXPECT_EQ(c.chip, k == 4 ? 1 : 3);
        EXPECT_EQ(c.imatch, 1);
        EXPECT_EQ(c.wx, 13.0);
        EXPECT_EQ(c.wy, -6.0);
        EXPECT_NEAR(c.px, kDx, 0.5);
        EXPECT_NEAR(c.py, kDy, 0.5);
        EXPECT_NEAR(c.rot, 0.0, 0.05);
    }
    // Chip 2 failed from its wrong start.
    const ChipLine c2 = chip_line(shf[5]);
    EXPECT_EQ(c2.chip, 2);
    EXPECT_EQ(c2.imatch, -1);
    EXPECT_EQ(c2.wx, 53.0);
    EXPECT_EQ(c2.wy, -41.0);
    // Chip 4 is empty: 0 start, 999 shifts and rotation (too wide to show).
    EXPECT_EQ(shf[7], "    4      -2   0.00   0.00   999.00 999.00 57238.50");
    EXPECT_EQ(shf[8], "");
    EXPECT_EQ(shf[9], "   ... average shifts (used for bad chips) ..");
    EXPECT_EQ(shf[10], "  N_chip split  2 4");
    // The averages: chip 1 in the first half, chip 3 in the second.
    ASSERT_EQ(shf[11].substr(0, 24), " Filter 2 Chip 1 to  2 :");
    EXPECT_EQ(shf[11].substr(40), " # of chips used:  1");
    const std::vector<double> a1 = numbers(shf[11].substr(0, 40), 24);
    ASSERT_EQ(a1.size(), 2u);
    EXPECT_NEAR(a1[0], kDx, 0.5);
    EXPECT_NEAR(a1[1], kDy, 0.5);
    ASSERT_EQ(shf[12].substr(0, 24), "           Chip  3 to  4");
    EXPECT_EQ(shf[12].substr(42), " # of chips used:  1");
    // Chip 2 matched again from the first half's average.
    ASSERT_EQ(shf[13].substr(0, 39), " Chip   2 Filter  2 New matched shift: ");
    EXPECT_EQ(shf[13].substr(53), "  Imatch:  1");
    const std::vector<double> n2 = numbers(shf[13].substr(0, 53), 39);
    ASSERT_EQ(n2.size(), 2u);
    EXPECT_NEAR(n2[0], kDx, 0.5);
    EXPECT_NEAR(n2[1], kDy, 0.5);
    // Chip 4: the reference chip is empty, so the chip keeps its marks and
    // gets no line (the report ends with chip 2's).
}

TEST(ChipShiftCmds, EmptyChipOfAnotherFilterAndOneFilter) {
    TempDir dir;
    xovtest::Mosaic m = shift_pointing(2);
    m.zero_filter_chips = {{2, 2}};  // chip 2 of r only
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
    const xovtest::XovRun r = run_xov(dir, "cshi 0\nD3_g D3_r\ncshi 2 0\nD3_g\nstop\n");
    // The empty chip is marked, then matched again from the average, and
    // fails again.
    EXPECT_TRUE(in_order(r.lines, {"  @@@@ matching for chip  2  filter  2", "  ^^^^ reading image: D3_r^2",
                                   " **** zero check: all pixels checked (160000) are zero.",
                                   "  @@@@ redoing matching for chip  2  filter  2",
                                   " Chip   2 Filter  2 **** matching failed again ****",
                                   "  +++ matching for chips  2  to  2"}))
        << r.output;
    // The first report moved aside by the second.
    ASSERT_TRUE(dir.exists("D3.shf.B"));
    const std::vector<std::string> first = file_lines(dir, "D3.shf.B");
    ASSERT_EQ(first.size(), 12u) << dir.read("D3.shf.B");
    EXPECT_EQ(first[5], "    2      -2   0.00   0.00   999.00 999.00 57238.50");
    EXPECT_EQ(first[8], "  N_chip split  1 2");
    EXPECT_EQ(first[9].substr(40), " # of chips used:  1");
    EXPECT_EQ(first[10], "           Chip  2 to  2 :   999.90 999.90 # of chips used:  0");
    EXPECT_EQ(first[11].substr(0, 39), " Chip   2 Filter  2 New matched shift: ");
    EXPECT_EQ(first[11].substr(53), "  Imatch: -1");
    EXPECT_GE(find_out(r.lines, "  *** no data for computing aver shifts 2"), 0) << r.output;
    // One filter: no match, items 1 to 3, 5 and 6.
    EXPECT_EQ(file_lines(dir, "D3.shf"),
              (std::vector<std::string>{"   --- Position Matching Results for                   D3",
                                        "     (Imatch  1: good; 0: ok/check; -1: failed",
                                        " Chip#  Imatch  wcs_shift   posmat_shift   rotate/deg ", "",
                                        "   ... average shifts (used for bad chips) ..", "  N_chip split  1 2"}));
}

TEST(ChipShiftCmds, Refusals) {
    TempDir dir;
    xovtest::Mosaic m;
    m.nchips = 2;
    m.ni = m.nj = 20;
    m.noise = false;
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
    const xovtest::XovRun r =
        run_xov(dir, "cshi 1 41\nD3_g\ncshi 0\na b c d e f g\nmkhd 0\nD3_g D3_g D3_g D3_g D3_g D3_g D3_g\n"
                     "mkhd 0\n\ncshi 0\n\nkelv 41 0\nD3_g\nstop\n");
    // Each message ends the line of the question or stands alone.
    int from = 0;
    for (const char* want : {" *** chip range   1 to  41 refused: chips 1 to 40 only ***",
                                    ":  *** more than 6 image names, refused ***",
                                    "  ++ warning: frame 1 will be overwritten",
                                    ":  *** more than 6 image names, refused ***",
                                    "  ++ warning: frame 1 will be overwritten", ":  **error in image name string ***",
                                    ":  **error in image name string ***",
                                    " *** chip range  41 to  41 refused: chips 1 to 40 only ***"}) {
        const int at = xovtest::find_end(r.lines, want, from);
        ASSERT_GE(at, 0) << want << "\n" << r.output;
        from = at + 1;
    }
    EXPECT_EQ(find_out(r.lines, "  ++ making .hdr file: D3_41.hdr"), -1);
    EXPECT_FALSE(dir.exists("D3.shf"));
}

// A pointing in g and r (and i) whose headers carry the values of a known
// control file.
xovtest::Mosaic control_pointing(const std::string& pointing, int nchips) {
    xovtest::Mosaic m;
    m.pointing = pointing;
    m.nchips = nchips;
    m.ni = m.nj = 20;
    m.noise = false;
    m.ra0 = 138.1271;
    m.dec0 = -5.1672;
    m.ra_text = "09:12:30.5";
    m.dec_text = "-05:10:02.0";
    m.scale = 0.185;
    m.gain = 1.6;
    m.latitude = 19.826;
    m.longitude = -155.468;
    // Name, time, exposure, zero point, airmass and colour terms.
    const auto filter = [](const char* name, const char* time, double exptime, double zpt, double airm, double col) {
        xovtest::MosaicFilter f;
        f.name = name;
        f.obstime = time;
        f.exptime = exptime;
        f.zeropt = zpt;
        f.airmterm = airm;
        f.colterm = col;
        return f;
    };
    m.filters = {filter("g", "09:05:33", 600, 26.52, 0.15, 0.05), filter("r", "09:17:02", 450, 26.31, 0.10, -0.04),
                 filter("i", "09:30:00", 300, 25.90, 0.05, 0.0)};
    return m;
}

std::string golden(const std::string& name) {
    std::ifstream f(std::string(XOV_TESTS_DIR) + "/e2e/data/" + name);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(ControlFileCmds, TwoAndThreeImages) {
    TempDir dir;
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), control_pointing("D3", 12)), 0);
    const xovtest::XovRun r = run_xov(dir, "mkhd 12 0\nD3_g D3_r\nmkhd 12 0\nD3_g D3_r D3_i\nstop\n");
    EXPECT_TRUE(in_order(r.lines, {"  ++ warning: frame 1 will be overwritten",
                                   "  Enter fits file names (.fits.*/fz implicit), max 6:",
                                   "  # of extension:  12 0", "  ^^^^ reading image: D3_g^12",
                                   "  mkoutname:  D3^12g", "  ^^^^ reading image: D3_r^12",
                                   "  mkoutname:  D3^12r", "  ++ making .hdr file: D3_12.hdr"}))
        << r.output;
    // The two-image file, moved aside by the three-image one.
    ASSERT_TRUE(dir.exists("D3_12.hdr.B"));
    EXPECT_EQ(dir.read("D3_12.hdr.B"), golden("D3_12.hdr"));
    // Three images: the stored order r, g completed with i (reference
    // position 2), one complementary zero point per position.
    const std::vector<std::string> three = file_lines(dir, "D3_12.hdr");
    ASSERT_EQ(three.size(), 25u) << dir.read("D3_12.hdr");
    EXPECT_EQ(three[2], " 3  r g i                                     // # of colors and name(s)");
    EXPECT_EQ(three[5], " D3^12i                                       // data file name for i");
    EXPECT_EQ(three[10], " cfht   -155.468   19.826                     // Obs,longitude,latitude: i");
    EXPECT_EQ(three[11], " 03/05/12 09:30   300.00                      // UT date, time, & int time: i");
    EXPECT_EQ(three[13], " 2 1 2                                        //ref color for r g i");
    EXPECT_EQ(three[16], " 25.900  0.050  0.000                         // 0 pt, airmass & color term: i");
    EXPECT_EQ(three[17], " 26.520  0.000                                // compl 0 pt & color term: r");
    EXPECT_EQ(three[18], " 26.310  0.000                                // compl 0 pt & color term: g");
    EXPECT_EQ(three[19], " 26.520  0.000                                // compl 0 pt & color term: i");
    EXPECT_EQ(three[20], " 0.18500  1.60                                //  \"/pix and e-/ADU for r");
}

TEST(ControlFileCmds, NamesAndChipRanges) {
    TempDir dir;
    xovtest::Mosaic m = control_pointing("ABCDEFGHIJKLMNOPQR", 12);
    m.filters.resize(2);
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
    xovtest::Mosaic six = control_pointing("P6", 6);
    six.filters.resize(1);
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), six), 0);
    std::filesystem::copy_file(dir.file("ABCDEFGHIJKLMNOPQR_g.fits"), dir.file("nounder.fits"));
    const xovtest::XovRun r = run_xov(dir,
                                      "mkhd 12 0\nABCDEFGHIJKLMNOPQR_g ABCDEFGHIJKLMNOPQR_r\n"
                                      "kelv 3 0\nP6_g\n"
                                      "mkms 0 0\nP6_g\n"
                                      "mkhd 5 40\nP6_g\n"
                                      "mkhd 7 0\nnounder\n"
                                      "stop\n");
    // 21-character object name, 16 shown; a 24-character file name.
    const std::string fname = "ABCDEFGHIJKLMNOPQR_12.hd";
    ASSERT_TRUE(dir.exists(fname)) << r.output;
    const std::vector<std::string> l = file_lines(dir, fname);
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l[0], " ABCDEFGHIJKLMNOP      CONTROL                // object name, z");
    EXPECT_EQ(l[3], " ABCDEFGHIJKLMNOPQR^12r                       // data file name for r");
    // "kelv 3 0": chip 3 only; "mkms 0 0": every chip, chip 3 moved aside.
    EXPECT_TRUE(dir.exists("P6_3.hdr.B"));
    EXPECT_FALSE(dir.exists("P6_2.hdr.B"));
    for (int c = 1; c <= 6; ++c) EXPECT_TRUE(dir.exists("P6_" + std::to_string(c) + ".hdr")) << c;
    // "5 40": chips 5 and 6 again, 7 to 40 tried and not written.
    EXPECT_TRUE(dir.exists("P6_5.hdr.B"));
    EXPECT_TRUE(dir.exists("P6_6.hdr.B"));
    EXPECT_GE(find_out(r.lines, "  ^^^^ reading image: P6_g^40"), 0) << r.output;
    EXPECT_GE(find_out(r.lines, " *** header of P6_g^40 not read: no control file for chip 40"), 0) << r.output;
    EXPECT_FALSE(dir.exists("P6_7.hdr"));
    // One image: position 1 is slot 1.
    const std::vector<std::string> one = file_lines(dir, "P6_1.hdr");
    ASSERT_GE(one.size(), 9u);
    EXPECT_EQ(one[2], " 1  g                                         // # of colors and name(s)");
    EXPECT_EQ(one[7], " 1                                            //ref color for g");
    // No underscore: an empty pointing name.
    EXPECT_TRUE(dir.exists("_7.hdr")) << r.output;
}

}  // namespace
