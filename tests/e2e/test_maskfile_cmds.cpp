// "pmk0", "pmk1" and "pstm" through the real program on generated mosaic
// exposures: pixel lists, single-chip and multi-extension mask files, and
// the chip statistics with their report.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "support/catstandin.h"
#include "support/fitsfixture.h"
#include "support/mosaicfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::find_out;
using xovtest::in_order;
using xovtest::TempDir;

constexpr int kSide = 450;

bool contains(const std::string& s, const std::string& t) { return s.find(t) != std::string::npos; }  // the empty-chip test samples from pixel 200 on

// Catalogue hosts on which nothing listens: no bright stars, quickly.
std::vector<std::string> no_catalogue() {
    const std::string host = "http://127.0.0.1:" + std::to_string(xovtest::refused_port());
    return {"XOV_CATHOST=" + host, "XOV_CATMIRROR=" + host};
}

// D3_r.fits: 3 chips, chip 2 empty, dead columns 50 on chip 1 and 70 on chip 3.
void write_d3(const TempDir& dir) {
    xovtest::Mosaic m;
    m.pointing = "D3";
    m.filters[0].name = "r";
    m.ni = m.nj = kSide;
    m.zero_chips = {2};
    m.dead_columns = {{1, 50}, {3, 70}};
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
}

std::string i_w(int v, int w) {
    std::string s = std::to_string(v);
    return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

TEST(MaskCommands, PixelListOfOnePointingAndOfAListFile) {
    TempDir dir;
    write_d3(dir);
    std::string names = "D3\n";
    for (int k = 2; k <= 120; ++k) names += "N" + std::to_string(k) + "\n";
    dir.write("names.lis", names);
    const auto r = xovtest::run_xov(dir, "pset imaskout 0\npmk0 0 0\nD3\n\npmk0 1 1\nnames.lis\nr\nstop\n");
    EXPECT_TRUE(in_order(r.lines, {"  +++ masks for chips  1  to  3", "  *** chip 2 is empty; skipped "}));
    const std::vector<std::string> l = xovtest::split_lines(dir.read("D3.mkp.B"));
    ASSERT_EQ(l.size(), 2u + 2u * kSide);
    EXPECT_EQ(l[0], "     1     1   450   450         Bad pixel list (within box) for D3                  ");
    EXPECT_EQ(l[1], " , created from filter r chips  1 to  3");
    for (int j = 1; j <= kSide; ++j) {
        EXPECT_EQ(l[static_cast<std::size_t>(1 + j)], "  1    50 " + i_w(j, 5));
        EXPECT_EQ(l[static_cast<std::size_t>(1 + kSide + j)], "  3    70 " + i_w(j, 5));
    }
    // The second run: the list file, its first 100 names only; the old list moved aside.
    int missing = 0;
    for (const std::string& line : r.lines) missing += line.find(" **** no image for N") != std::string::npos;
    EXPECT_EQ(missing, 99);
    EXPECT_GE(find_out(r.lines, " **** no image for N100"), 0);
    EXPECT_LT(find_out(r.lines, " **** no image for N101"), 0);
    const std::vector<std::string> l2 = xovtest::split_lines(dir.read("D3.mkp"));
    ASSERT_EQ(l2.size(), 2u + kSide);
    EXPECT_EQ(l2[1], " , created from filter r chips  1 to  1");
}

TEST(MaskCommands, SingleChipFilesWithAllLayers) {
    TempDir dir;
    write_d3(dir);
    const auto r = xovtest::run_xov(dir, "pset imaskout 1\npmk1 0 0\nD3\nr\nstop\n", no_catalogue());
    EXPECT_TRUE(in_order(r.lines, {"   >>>>> making mask for chip 1 <<<<", "  *** no object in position file, aborted  ***",
                                   "  *** chip 2 is empty; skipped ", "   >>>>> making mask for chip 3 <<<<"}));
    EXPECT_FALSE(dir.exists("D3r_2mk.fits"));
    for (const auto& [chip, col] : {std::pair{1, 50}, std::pair{3, 70}}) {
        const std::string f = dir.file("D3r_" + std::to_string(chip) + "mk.fits");
        const xovtest::FitsRead m = xovtest::read_fits(f);
        ASSERT_EQ(m.status, 0) << f;
        EXPECT_EQ(m.bitpix, 16);
        EXPECT_EQ(m.keys.count("BSCALE") ? std::stod(m.keys.at("BSCALE")) : 1.0, 1.0);
        EXPECT_EQ(m.keys.count("BZERO") ? std::stod(m.keys.at("BZERO")) : 0.0, 0.0);
        EXPECT_NE(m.keys.at("OBJECT").find(" r mask"), std::string::npos) << m.keys.at("OBJECT");
        ASSERT_EQ(m.pix.size(), static_cast<std::size_t>(kSide * kSide));
        int n = 0;
        for (const int v : m.pix) n += v;
        EXPECT_EQ(n, kSide) << f;
        EXPECT_EQ(m.pix[static_cast<std::size_t>(col - 1)], 1) << f;
        EXPECT_TRUE(xovtest::verified(f));
    }
}

TEST(MaskCommands, MultiExtensionFileFromTheImage) {
    TempDir dir;
    write_d3(dir);
    const auto r = xovtest::run_xov(dir, "pset imaskout 2\npmk0 0 0\nD3\nr\nstop\n");
    EXPECT_TRUE(contains(r.output, " ++ Open MEF file, using template D3_mk.fz D3_r.fits\n")) << r.output;
    const std::string f = dir.file("D3_mk.fz");
    const xovtest::FitsRead prim = xovtest::read_fits(f + "[0]");
    ASSERT_EQ(prim.status, 0);
    EXPECT_EQ(prim.keys.at("NEXTEND"), "3");
    for (const auto& [chip, col] : {std::pair{1, 50}, std::pair{2, 0}, std::pair{3, 70}}) {
        const xovtest::FitsRead m = xovtest::read_fits(f + "[" + std::to_string(chip) + "]");
        ASSERT_EQ(m.status, 0);
        ASSERT_EQ(m.pix.size(), static_cast<std::size_t>(kSide * kSide));
        int n = 0;
        for (const int v : m.pix) n += v;
        EXPECT_EQ(n, col == 0 ? 0 : kSide) << chip;
        if (col > 0) {
            EXPECT_EQ(m.pix[static_cast<std::size_t>(col - 1)], 1) << chip;
        }
    }
    EXPECT_TRUE(xovtest::verified(f));
}

// "pmk0" with one multi-extension mask per pointing on a disk that fills
// while the mask is made: no cut file under its name and a line saying
// the mask was not written; D3_mk.fz and its six backups keep their bytes.
// A rerun with room writes a whole mask, and only then does the sixth
// backup give way.
TEST(MaskCommands, MultiExtensionFileOnADiskThatFills) {
    TempDir dir;
    write_d3(dir);
    xovtest::run_xov(dir, "stop\n");
    std::string name = "D3_mk.fz";
    for (int k = 0; k <= 6; ++k, name += k == 1 ? ".B" : "B") dir.write(name, "older mask " + std::to_string(k));
    const auto before = xovtest::folder_contents(dir, "D3_mk");
    {
        const xovtest::FileSizeLimit full(600000);
        const auto r = xovtest::run_xov(dir, "pset imaskout 2\npmk0 0 0\nD3\nr\nstop\n");
        EXPECT_EQ(r.status, 0) << r.output;
        int said = 0;
        for (const std::string& l : r.lines)
            said += l.starts_with(" *** cannot write D3_mk.fz: ") && l.ends_with(", NO file written ***");
        EXPECT_EQ(said, 1) << r.output;
    }
    EXPECT_EQ(xovtest::folder_contents(dir, "D3_mk"), before);

    const auto r = xovtest::run_xov(dir, "pset imaskout 2\npmk0 0 0\nD3\nr\nstop\n");
    EXPECT_TRUE(xovtest::verified(dir.file("D3_mk.fz"))) << r.output;
    EXPECT_EQ(dir.read("D3_mk.fz.BBBBBB"), "older mask 0");
    EXPECT_EQ(dir.read("D3_mk.fz.BBBBB"), "older mask 5");
    const xovtest::FitsRead m = xovtest::read_fits(dir.file("D3_mk.fz") + "[3]");
    ASSERT_EQ(m.status, 0);
    EXPECT_EQ(m.pix[69], 1);
}

// A deterministic normal deviate for pixel (i, j) of chip c.
double deviate(int c, int i, int j) {
    std::uint64_t x = (static_cast<std::uint64_t>(c) * 1000003u + static_cast<std::uint64_t>(j)) * 1000033u +
                      static_cast<std::uint64_t>(i);
    double s = 0.0;
    for (int k = 0; k < 12; ++k) {
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdULL;
        x ^= x >> 29;
        x += 0x9e3779b97f4a7c15ULL;
        s += static_cast<double>(x >> 11) / 9007199254740992.0;
    }
    return s - 6.0;
}

// 16 chips of sky 1000: chip 2 empty, chip 7 with six times the noise.
void write_stats_image(const std::string& path) {
    std::vector<xovtest::FitsUnit> units;
    xovtest::FitsUnit prim;
    prim.cards = {"NEXTEND = 16", "FILTER = 'r'"};
    units.push_back(prim);
    for (int c = 1; c <= 16; ++c) {
        xovtest::FitsUnit u;
        u.w = u.h = kSide;
        u.bitpix = SHORT_IMG;
        u.cards = {"SATURATE = 60000.", "FILTER = 'r'"};
        const double sg = c == 7 ? 60.0 : 10.0;
        if (c == 2)
            u.pixel = [](int, int) { return 0; };
        else
            u.pixel = [c, sg](int i, int j) { return static_cast<int>(std::lround(1000.0 + sg * deviate(c, i, j))); };
        units.push_back(u);
    }
    ASSERT_EQ(xovtest::write_fits(path, units), 0);
}

TEST(ChipStatistics, ReportFlagsTheNoisyChip) {
    TempDir dir;
    write_stats_image(dir.file("P1_r.fits"));
    write_stats_image(dir.file("P2.fits"));
    const std::string run = "pstm\nP1_r\n\n\n";
    const auto r = xovtest::run_xov(dir, run + run + "pstm\nP2\n1 3\n\nstop\n", no_catalogue());
    EXPECT_GE(find_out(r.lines, "  # of extension:  16 0"), 0) << r.output;
    EXPECT_TRUE(contains(r.output, "  Enter chip number range, 0=all [  1 16]: "));
    EXPECT_GE(find_out(r.lines, " *** Chip 2 is empty; skipped "), 0);
    EXPECT_GE(find_out(r.lines, "    --- Summary of chip statististics for: P1                       ---"), 0);
    EXPECT_GE(find_out(r.lines, "  2    9999.90  999.90        0"), 0);

    const std::vector<std::string> rep = xovtest::split_lines(dir.read("P1.sta.CHECK"));
    ASSERT_GE(rep.size(), 22u);
    EXPECT_EQ(rep[0], "    --- Summary of chip statististics for: P1                       ---");
    EXPECT_EQ(rep[1].substr(0, 45), " chip#   sky     rms    N(stars brighter than");
    for (int c = 1; c <= 16; ++c) EXPECT_EQ(rep[static_cast<std::size_t>(1 + c)].substr(0, 3), i_w(c, 3));
    EXPECT_EQ(rep[3], "  2    9999.90  999.90        0");
    // Chip 7's noise, about 60 against about 10.
    const double rms7 = std::stod(rep[8].substr(14, 8));
    EXPECT_NEAR(rms7, 60.0, 3.0);
    EXPECT_EQ(rep[18].substr(0, 4) + rep[18].substr(8, 18), "  15 mean/med/mod sky:");
    EXPECT_EQ(rep[19].substr(0, 4) + rep[19].substr(8, 18), "  15 mean/med/mod rms:");
    EXPECT_EQ(rep[20], " chips with outlying stats, or rms too scattered");
    // The noise outlier: on the terminal the difference, in the file sigmas.
    int file_line = -1;
    for (std::size_t k = 21; k < rep.size(); ++k)
        if (rep[k].rfind(" chip  7  rms of sky:", 0) == 0) file_line = static_cast<int>(k);
    ASSERT_GE(file_line, 0);
    const std::string& fl = rep[static_cast<std::size_t>(file_line)];
    const double mean = std::stod(fl.substr(38, 7));
    int term = -1;
    for (std::size_t k = 0; k < r.lines.size(); ++k)
        if (r.lines[k].find(" chip  7  rms of sky:") != std::string::npos) term = static_cast<int>(k);
    ASSERT_GE(term, 0);
    const std::string& tl = r.lines[static_cast<std::size_t>(term)];
    const double d_term = std::stod(tl.substr(tl.size() - 6));
    EXPECT_NEAR(d_term, rms7 - mean, 0.011) << tl;
    const std::string sig = fl.substr(fl.size() - 6);
    if (sig != "******") {
        EXPECT_GT(std::stod(sig), 3.0) << fl;
    }

    // The second run moved the first report aside; the name without "_".
    EXPECT_TRUE(dir.exists("P1.sta.CHECK.B"));
    EXPECT_TRUE(dir.exists(".sta") || dir.exists(".sta.check") || dir.exists(".sta.CHECK"));
}

// Chips the row sky cannot measure: chip 1 is 200 columns wide (rows of
// 100 pixels between the 50-column margins), chip 2 is masked everywhere
// (every pixel 2), chip 3 is 450 wide.  Chip 1 takes the sky of whole
// rows; chip 2 has no sky and no statistics, and says so; no failure value
// shows anywhere or enters the summary.
TEST(ChipStatistics, ChipsWithoutRowSky) {
    TempDir dir;
    std::vector<xovtest::FitsUnit> units;
    xovtest::FitsUnit prim;
    prim.cards = {"NEXTEND = 3", "FILTER = 'r'"};
    units.push_back(prim);
    for (int c = 1; c <= 3; ++c) {
        xovtest::FitsUnit u;
        u.w = c == 1 ? 200 : kSide;
        u.h = kSide;
        u.bitpix = SHORT_IMG;
        u.cards = {"SATURATE = 60000.", "FILTER = 'r'"};
        if (c == 2)
            u.pixel = [](int, int) { return 2; };
        else
            u.pixel = [c](int i, int j) { return static_cast<int>(std::lround(1000.0 + 10.0 * deviate(c, i, j))); };
        units.push_back(u);
    }
    ASSERT_EQ(xovtest::write_fits(dir.file("P8_r.fits"), units), 0);
    const auto r = xovtest::run_xov(dir, "pstm\nP8_r\n\n\nstop\n", no_catalogue());
    EXPECT_FALSE(contains(r.output, "-99999")) << r.output;
    EXPECT_TRUE(in_order(r.lines, {"  ++ no row sky for chip 1; sky from whole rows",
                                   " *** Chip 2: no unmasked pixel for a sky; no statistics",
                                   "    --- Summary of chip statististics for: P8                       ---"}))
        << r.output;
    EXPECT_FALSE(contains(r.output, "Chip 2 is empty")) << r.output;
    const std::string sta = dir.exists("P8.sta") ? dir.read("P8.sta") : dir.read("P8.sta.check");
    const std::vector<std::string> rep = xovtest::split_lines(sta);
    ASSERT_GE(rep.size(), 7u) << sta;
    EXPECT_EQ(sta.find("-99999"), std::string::npos) << sta;
    EXPECT_NEAR(std::stod(rep[2].substr(5, 9)), 1000.0, 2.0) << rep[2];
    EXPECT_NEAR(std::stod(rep[2].substr(14, 8)), 10.0, 1.5) << rep[2];
    EXPECT_EQ(rep[3], "  2     no sky  no sky        0");
    EXPECT_NEAR(std::stod(rep[4].substr(5, 9)), 1000.0, 2.0) << rep[4];
    // Two chips in the summaries.
    EXPECT_EQ(rep[5].substr(0, 4), "   2") << rep[5];
    EXPECT_EQ(rep[6].substr(0, 4), "   2") << rep[6];
}

}  // namespace
