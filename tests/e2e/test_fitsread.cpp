// Reading FITS pictures through the real program: "rdis" with a chip of a
// gzip-packed mosaic file, compress- and fpack-packed files, "rdf" by
// directory entry, "fkey" and "head" on what was read, and a picture
// larger than the frame; float pictures rounded, and one of few units
// reported.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::find_out;
using xovtest::in_order;
using xovtest::run_xov;
using xovtest::split_lines;
using xovtest::TempDir;
using xovtest::write_parmfile;

struct Unit {
    int w = 0, h = 0;
    std::vector<std::string> cards{};
    int bitpix = LONG_IMG;
};

// Writes the units: the first the primary unit, the others image
// extensions; pixel (i, j) of unit u holds 1000 u + 10 j + i.  Without
// `pixels` the data units are left as CFITSIO fills them.
void write_fits(const std::string& path, const std::vector<Unit>& units, bool pixels = true) {
    std::vector<xovtest::FitsUnit> fits;
    for (const Unit& u : units) {
        const int n = static_cast<int>(fits.size());
        fits.push_back({u.w, u.h, u.bitpix, u.cards});
        if (pixels) fits.back().pixel = [n](int i, int j) { return 1000 * n + 10 * j + i; };
    }
    ASSERT_EQ(xovtest::write_fits(path, fits), 0) << path;
}

void shell(const std::string& cmd) { ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd; }

std::vector<Unit> mosaic() {
    return {Unit{0, 0, {"NEXTEND = 3"}},
            Unit{4, 3, {"OBJECT = 'chip1'", "EXPTIME = 11", "FILTER = 'B'"}},
            Unit{5, 2, {"OBJECT = 'chip2'", "EXPTIME = 12", "FILTER = 'R'"}},
            Unit{3, 4, {"OBJECT = 'chip3'", "EXPTIME = 13", "FILTER = 'V'"}}};
}

TEST(FitsReadE2E, ChipOfAGzippedMosaicByNameAndByEntry) {
    TempDir dir;
    write_fits(dir.file("obj.fits"), mosaic());
    shell("gzip -f '" + dir.file("obj.fits") + "'");
    auto r = run_xov(dir,
                     "rdis 1 obj^3\n"
                     "fkey 1\n"
                     "rdis 2 obj^\n"
                     "rdf 3 1^2\n"
                     "fkey 3\n"
                     "stop\n");
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> want = {
        " ++ obj                      ++ does not exist in xov DIRECTORY",
        "    attempting to locate unlisted .fits file....",
        "    +++ gunzipping .gz version ... ",
        "  # of extension:  3 0",
        "  ..Opening  obj.fits[3]",
        " Image size: 3 4",
        "    n_extension  3",
        " ... adding entry to xov directory ",
        " Image size     3    4  BZERO=      0.00  BSCALE=  1.00000      N-chip:  3",
        " exp time(s)     13.00 filter: V  Airmass 0.00  pix scale 0.0000",
        " ** Error in extension, read aborted **",
        " obj                : 'chip3                              ' size:    3 X    4 ext  3",
        "  Image obj.fits                [2 ] read from DISK into FRAME  3",
        " Image size     5    2  BZERO=      0.00  BSCALE=  1.00000      N-chip:  3",
        " exp time(s)     12.00 filter: R  Airmass 0.00  pix scale 0.0000",
    };
    EXPECT_TRUE(in_order(r.lines, want));
    EXPECT_TRUE(dir.exists("obj.fits"));
    EXPECT_FALSE(dir.exists("obj.fits.gz"));
    // One entry, made by the first read, with the primary header's NEXTEND.
    const auto entries = split_lines(dir.read("xovdir.dat"));
    ASSERT_EQ(entries.size(), 2u) << dir.read("xovdir.dat");
    EXPECT_EQ(entries[0], " obj          chip3                                  3    4");
    EXPECT_EQ(entries[1].substr(0, 4), "  3 ");
}

TEST(FitsReadE2E, CompressAndFpackFiles) {
    TempDir dir;
    write_fits(dir.file("zc.fits"), {Unit{6, 5, {"EXPTIME = 7"}}});
    shell("compress -f '" + dir.file("zc.fits") + "'");
    write_fits(dir.file("pk.fits"), {Unit{7, 3, {"EXPTIME = 8"}}});
    shell("fpack -D '" + dir.file("pk.fits") + "'");
    std::filesystem::rename(dir.file("pk.fits.fz"), dir.file("pk.fz"));
    auto r = run_xov(dir, "rdis 1 zc\nfkey 1\nrdis 2 pk\nfkey 2\nstop\n");
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> want = {
        "   +++ uncompressing .Z version ... ",
        "  ..Opening  zc.fits",
        " Image size     6    5  BZERO=      0.00  BSCALE=  1.00000      N-chip:  1",
        " exp time(s)      7.00 filter:    Airmass 0.00  pix scale 0.0000",
        "  ..Opening  pk.fz",
        " Image size: 7 3",
        " Image size     7    3  BZERO=      0.00  BSCALE=  1.00000      N-chip:  1",
        " exp time(s)      8.00 filter:    Airmass 0.00  pix scale 0.0000",
    };
    EXPECT_TRUE(in_order(r.lines, want));
    EXPECT_TRUE(dir.exists("zc.fits"));
    EXPECT_FALSE(dir.exists("zc.fits.Z"));
}

// Chips that say INHERIT = T take the keywords they lack from the primary
// header, packed or not; their own keywords stand, and a chip without
// INHERIT takes nothing.
TEST(FitsReadE2E, ChipsInheritThePrimaryHeadersKeywords) {
    TempDir dir;
    const std::vector<Unit> units = {
        Unit{0, 0, {"NEXTEND = 3", "FILTER = 'SDSS-g'", "EXPTIME = 300", "SATURATE = 52000", "GAIN = 1.7"}},
        Unit{4, 3, {"INHERIT = T", "OBJECT = 'chip1'"}},
        Unit{5, 2, {"INHERIT = T", "OBJECT = 'chip2'", "EXPTIME = 12"}},
        Unit{3, 4, {"OBJECT = 'chip3'"}}};
    write_fits(dir.file("inh.fits"), units);
    write_fits(dir.file("pk.fits"), units);
    shell("fpack -D '" + dir.file("pk.fits") + "'");
    for (const char* name : {"inh", "pk"}) {
        SCOPED_TRACE(name);
        const std::string n(name);
        auto r = run_xov(dir, "rdis 1 " + n + "^1\nfkey 1\nrdis 2 " + n + "^2\nfkey 2\nrdis 3 " + n + "^3\nfkey 3\nstop\n");
        EXPECT_TRUE(in_order(r.lines, {"  +++ 4 keywords taken from the primary header (INHERIT = T)",
                                       " exp time(s)    300.00 filter: S  Airmass 0.00  pix scale 0.0000",
                                       " gain 1.700  rdnoise  0.00  saturation 52000.  wcs: 0",
                                       "  +++ 3 keywords taken from the primary header (INHERIT = T)",
                                       " exp time(s)     12.00 filter: S  Airmass 0.00  pix scale 0.0000",
                                       " exp time(s)      0.00 filter:    Airmass 0.00  pix scale 0.0000",
                                       " gain 0.000  rdnoise  0.00  saturation     0.  wcs: 0"}))
            << r.output;
    }
}

// A name typed as the packed file is really called finds it.
TEST(FitsReadE2E, NameTypedWithItsPackedEnding) {
    TempDir dir;
    write_fits(dir.file("dss.fits"), {Unit{4, 3, {"EXPTIME = 9"}}});
    shell("gzip -f '" + dir.file("dss.fits") + "'");
    write_fits(dir.file("zz.fits"), {Unit{0, 0, {"NEXTEND = 1"}}, Unit{5, 2, {"EXPTIME = 6"}}});
    shell("compress -f '" + dir.file("zz.fits") + "'");
    auto r = run_xov(dir, "rdis 1 dss.fits.gz\nrdis 2 zz.fits.Z^1\nstop\n");
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> want = {
        "    +++ gunzipping .gz version ... ", "  ..Opening  dss.fits", " Image size: 4 3",
        "   +++ uncompressing .Z version ... ", "  ..Opening  zz.fits[1]", " Image size: 5 2",
    };
    EXPECT_TRUE(in_order(r.lines, want));
    EXPECT_EQ(r.output.find("does not exist\n"), std::string::npos) << r.output;
    EXPECT_TRUE(dir.exists("dss.fits"));
    EXPECT_TRUE(dir.exists("zz.fits"));
}

// Archive names with several dots, typed with and without ".fits"; the
// longer name is read without a directory entry.
TEST(FitsReadE2E, NamesWithSeveralDots) {
    TempDir dir;
    const auto grad = [](const std::string& path) {
        ASSERT_EQ(xovtest::write_fits(path, {{60, 50, LONG_IMG, {}, [](int i, int j) { return i + 100 * j; }}}), 0);
    };
    grad(dir.file("dss.14.29.56-62.41.05.fits"));
    grad(dir.file("m31.v.2.fits"));
    auto r = run_xov(dir,
                     "rdis 1 dss.14.29.56-62.41.05.fits\npsta 1\n"
                     "rdis 2 m31.v.2.fits\npsta 2\n"
                     "rdis 3 dss.14.29.56-62.41.05\npsta 3\n"
                     "rdis 4 m31.v.2\npsta 4\n"
                     "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("does not exist\n"), std::string::npos) << r.output;
    const std::string stats = "     AVERAGE:   2530.00  SIGMA:  894.938   MAX:   4045 MIN:   1015";
    std::vector<std::string> want;
    for (const char* opened : {"dss.14.29.56-62.41.05.fits", "m31.v.2.fits", "dss.14.29.56-62.41.05.fits", "m31.v.2.fits"}) {
        want.push_back(std::string("  ..Opening  ") + opened);
        want.push_back(" Image size: 60 50");
        want.push_back(stats);
    }
    EXPECT_TRUE(in_order(r.lines, want));
    EXPECT_GE(find_out(r.lines, " Name longer than 24 (26), not listed in directory"), 0) << r.output;
    // Entries for the names as first typed (12 characters kept in the
    // file), one for each picture whatever form its name was typed in, none
    // for the longer name.
    const auto d = split_lines(dir.read("xovdir.dat"));
    std::vector<std::string> names;
    for (std::size_t k = 0; k < d.size(); k += 2) names.push_back(d[k].substr(1, 12));
    EXPECT_EQ(names, (std::vector<std::string>{"m31.v.2.fits", "dss.14.29.56"}));
}

TEST(FitsReadE2E, PictureLargerThanTheFrameChangesNothing) {
    TempDir dir;
    write_fits(dir.file("small.fits"), {Unit{3, 4, {"EXPTIME = 5"}}});
    // One row more than the default frame; the pixels are never read.
    write_fits(dir.file("big.fits"), {Unit{2150, 4651, {}, BYTE_IMG}}, false);
    auto r = run_xov(dir, "rdis 1 small\nrdis 1 big\nfkey 1\nhead 1\ndir\nstop\n");
    EXPECT_EQ(r.status, 0);
    const int msg = find_out(r.lines, " *** buffer size (  2150  4650) TOO SMALL, image not read");
    ASSERT_GE(msg, 0) << r.output;
    EXPECT_EQ(r.lines.at(static_cast<std::size_t>(msg + 1)), "     need to set nu and nv to the proper size");
    // The frame still holds the small picture, its keywords and its file.
    const int fk = find_out(r.lines, " Image size     3    4  BZERO=      0.00  BSCALE=  1.00000      N-chip:  1");
    EXPECT_GT(fk, msg) << r.output;
    EXPECT_GT(find_out(r.lines, " exp time(s)      5.00 filter:    Airmass 0.00  pix scale 0.0000"), fk);
    // "head 1" lists the file of the frame: small.fits, 3 pixels wide.
    bool naxis1 = false;
    for (std::size_t k = static_cast<std::size_t>(fk); k < r.lines.size(); ++k)
        naxis1 = naxis1 || r.lines[k].rfind(" NAXIS1  =                    3", 0) == 0;
    EXPECT_TRUE(naxis1) << r.output;
    // "dir": one entry, and frame 1 with the small picture and its size.
    EXPECT_GE(find_out(r.lines, " //// Disk Picture Directory ////       1 files", fk), 0) << r.output;
    const std::string frame1 = " 1- small           : " + std::string(35, ' ') + "    3    4 0 0 0 0 0";
    EXPECT_GE(find_out(r.lines, frame1, fk), 0) << r.output;
    const std::string d = dir.read("xovdir.dat");
    EXPECT_NE(d.find(" small "), std::string::npos);
    EXPECT_EQ(d.find("big"), std::string::npos);
}

TEST(FitsReadE2E, WcsFlagFollowsTheLastHeaderAndHeadListsSelectedCards) {
    TempDir dir;
    write_parmfile(dir, {{74, " 1    /  ifitshead"}});
    write_fits(dir.file("wcs.fits"), {Unit{4, 4, {"OBJECT = 'field'", "CRPIX1 = 2.0", "CRPIX2 = 2.0", "CRVAL1 = 30.0",
                                                  "CRVAL2 = 0.0", "CD1_1 = -0.001", "CD2_2 = 0.001", "PHOT_C = 24.5",
                                                  "DATE-OBS = '2021-05-06'"}}});
    write_fits(dir.file("nowcs.fits"), {Unit{2, 2}});
    auto r = run_xov(dir, "rdis 1 wcs\nfkey 1\nrdis 2 nowcs\nfkey 2\nhead wcs\nhead nosuch\nstop\n");
    EXPECT_EQ(r.status, 0);
    const int wcs = find_out(r.lines, " gain 0.000  rdnoise  0.00  saturation     0.  wcs: 1");
    ASSERT_GE(wcs, 0) << r.output;
    EXPECT_EQ(r.lines.at(static_cast<std::size_t>(wcs + 1)), " WCS parameters:  crpix 1 2:     2.00000     2.00000");
    EXPECT_EQ(r.lines.at(static_cast<std::size_t>(wcs + 5)), "       A_0= 24.500   A_airmass=  0.000   A_colr=  0.000");
    bool radec = false;
    for (const auto& l : r.lines) radec = radec || l.find(" RA Dec of (1,1) ") != std::string::npos;
    EXPECT_TRUE(radec);
    // The second picture has no WCS: its listing stops after six lines.
    const int nowcs = find_out(r.lines, " gain 0.000  rdnoise  0.00  saturation     0.  wcs: 0");
    ASSERT_GT(nowcs, wcs) << r.output;
    EXPECT_EQ(r.lines.at(static_cast<std::size_t>(nowcs + 1)).find("WCS parameters"), std::string::npos);
    // "head wcs" with ifitshead 1: the first five cards, then OBJECT and DATE-OBS.
    int obj = -1, date = -1;
    for (std::size_t k = static_cast<std::size_t>(nowcs); k < r.lines.size(); ++k) {
        if (r.lines[k].rfind(" OBJECT  = 'field   '", 0) == 0) obj = static_cast<int>(k);
        if (r.lines[k].rfind(" DATE-OBS= '2021-05-06'", 0) == 0) date = static_cast<int>(k);
        EXPECT_NE(r.lines[k].rfind(" CRPIX1", 0), 0u) << r.lines[k];
    }
    EXPECT_GT(obj, nowcs) << r.output;
    EXPECT_GT(date, obj);
    EXPECT_GT(find_out(r.lines, " **** OPEN ERROR ****nosuch.fits        NO such file"), date);
}

// Float pictures as users have them: one of mean 100.5 and sigma 2 reads
// with its mean (rounded, not truncated, to whole numbers); one of values
// below 1 (a calibrated frame in electrons per second) is read with a line
// that says its values lose their information as whole numbers; one of
// whole numbers spread over many units reads without it.
TEST(FitsReadE2E, FloatPicturesAreRoundedAndOnesOfFewUnitsReported) {
    TempDir dir;
    std::mt19937 gen(17);
    std::normal_distribution<double> noise(100.5, 2.0);
    std::vector<double> g(200 * 200);
    for (double& v : g) v = noise(gen);
    double mean = 0.0;
    for (const double v : g) mean += v;
    mean /= static_cast<double>(g.size());
    auto floats = [&](const std::string& name, int bitpix, std::function<double(int, int)> f) {
        xovtest::FitsUnit u{200, 200, bitpix};
        u.real = std::move(f);
        ASSERT_EQ(xovtest::write_fits(dir.file(name), {u}), 0);
    };
    floats("gauss.fits", FLOAT_IMG, [&](int i, int j) { return g[static_cast<std::size_t>((j - 1) * 200 + i - 1)]; });
    floats("rate.fits", FLOAT_IMG, [](int i, int j) { return 0.002 * (i + j); });
    floats("counts.fits", DOUBLE_IMG, [](int i, int j) { return i + 3 * j - 400; });
    // Box 1, the whole picture, is the box of the statistics.
    auto r = run_xov(dir, "boxe 1 1 200 1 200\nrdis 1 gauss\npsta 1\nrdis 2 rate\npsta 2\nrdis 3 counts\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    static const std::regex stats(R"(^(xov +[0-9]+>> )? +AVERAGE: +(-?[0-9.]+) +SIGMA: +([0-9.]+) +MAX: +(-?[0-9]+) MIN: +(-?[0-9]+)$)");
    std::vector<std::smatch> found;
    for (const std::string& l : r.lines) {
        std::smatch m;
        if (std::regex_match(l, m, stats)) found.push_back(m);
    }
    ASSERT_EQ(found.size(), 2u) << r.output;
    EXPECT_NEAR(std::stod(found[0][2]), 100.5, 0.05) << r.output;
    EXPECT_NEAR(std::stod(found[0][2]), mean, 0.02) << r.output;
    EXPECT_NEAR(std::stod(found[0][3]), 2.0, 0.1) << r.output;
    // 0.004 .. 0.8: none reaches 1.5, the sum of i + j 375 or more rounds
    // up to 1.
    EXPECT_EQ(std::stoi(found[1][4]), 1) << r.output;
    EXPECT_EQ(std::stoi(found[1][5]), 0) << r.output;
    const std::string lost = "  +++ values of the picture lie between 0.004 and 0.8 - rounded to whole numbers they lose their information";
    EXPECT_EQ(xovtest::occurrences(r.lines, "lose their information"), 1) << r.output;
    EXPECT_GE(xovtest::find_line(r.lines, lost), 0) << r.output;
    EXPECT_TRUE(in_order(r.lines, {"  ..Opening  rate.fits", lost, "  ..Opening  counts.fits"})) << r.output;
}

// "head" in the forms the help shows: a name typed with or without ".fits",
// a frame holding a picture file, and a frame holding none, which asks for
// the name.
TEST(FitsReadE2E, HeadListsANamedFileOrTheFileOfAFrame) {
    TempDir dir;
    write_fits(dir.file("star.fits"), {Unit{7, 5, {"OBJECT = 'star'"}}});
    auto r = run_xov(dir, "head star.fits\nhead star\nrdis 1 star\nhead 1\nhead 2\nstar.fits\nstop\n");
    EXPECT_EQ(r.status, 0);
    int listed = 0;
    for (const auto& l : r.lines) listed += l.find(" NAXIS1  =                    7") != std::string::npos;
    EXPECT_EQ(listed, 4) << r.output;
    EXPECT_EQ(r.output.find("OPEN ERROR"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("ILLEGAL FILE NAME"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("  Frame  2 holds no picture file; enter FITS file name: "), std::string::npos) << r.output;
}

}  // namespace

namespace {

// The number after `label` in the line, as text ("" when absent).
std::string listed_value(const std::string& line, const std::string& label) {
    const std::size_t at = line.find(label);
    if (at == std::string::npos) return "";
    std::size_t b = at + label.size();
    while (b < line.size() && line[b] == ' ') ++b;
    std::size_t e = b;
    while (e < line.size() && line[e] != ' ') ++e;
    return line.substr(b, e - b);
}

// A line of the output that holds the text, from the line `from` on (-1: none).
int line_holding(const std::vector<std::string>& lines, const std::string& text, int from = 0) {
    for (auto k = static_cast<std::size_t>(std::max(from, 0)); k < lines.size(); ++k)
        if (lines[k].find(text) != std::string::npos) return static_cast<int>(k);
    return -1;
}

}  // namespace

// Headers as other programs write them: AIRMASS, EPOCH, LATITUDE and
// LONGITUD with their values in free format (anywhere after "= ", as long
// as the number needs), and in the usual fixed columns.  "lkey" lists each
// value as it stands in the header, never a piece of it.
TEST(FitsReadE2E, FreeFormatValuesAreListedWhole) {
    struct Case {
        const char* what;
        std::vector<std::string> cards, raw;
        std::string airmass, epoch, lat, lon;
    };
    const std::vector<Case> cases = {
        {"free format, as an observatory writes them", {},
         {"AIRMASS =    1.08015632629395", "EPOCH   = 1.9761932373047E+03", "LATITUDE=    -30.16527778",
          "LONGITUD=   -70.81500000000 / degrees"},
         "1.08", "1976.2", "-30.16528", "-70.81500"},
        {"free format with comments, short numbers", {},
         {"AIRMASS = 1.2345 / airmass at start", "EPOCH   = 2000. / equinox", "LATITUDE= 19.8/ deg",
          "LONGITUD= -155.47"},
         "1.23", "2000.0", "19.80000", "-155.47000"},
        {"the usual fixed columns", {"AIRMASS = 1.23", "EPOCH = 2000.0", "LATITUDE = -30.1652", "LONGITUD = -70.815"}, {},
         "1.23", "2000.0", "-30.16520", "-70.81500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        xovtest::FitsUnit u{4, 4, LONG_IMG, c.cards, [](int i, int j) { return 100 + i + j; }};
        u.raw_cards = c.raw;
        ASSERT_EQ(xovtest::write_fits(dir.file("obs.fits"), {u}), 0);
        const auto r = run_xov(dir, "rdis 1 obs\nlkey 1\nstop\n");
        const int epoch = line_holding(r.lines, "  Epoch ");
        ASSERT_GE(epoch, 0) << r.output;
        const int lat = line_holding(r.lines, " obs lat", epoch);
        const int air = line_holding(r.lines, "  Airmass", epoch);
        ASSERT_GT(lat, epoch) << r.output;
        ASSERT_GT(air, lat) << r.output;
        for (const int l : {epoch, lat, air})
            EXPECT_EQ(r.lines[static_cast<std::size_t>(l)].find('*'), std::string::npos) << r.lines[static_cast<std::size_t>(l)];
        EXPECT_EQ(listed_value(r.lines[static_cast<std::size_t>(epoch)], "  Epoch "), c.epoch);
        EXPECT_EQ(listed_value(r.lines[static_cast<std::size_t>(lat)], " obs lat"), c.lat);
        EXPECT_EQ(listed_value(r.lines[static_cast<std::size_t>(lat)], "   obs long "), c.lon);
        EXPECT_EQ(listed_value(r.lines[static_cast<std::size_t>(air)], "  Airmass"), c.airmass);
        EXPECT_EQ(line_holding(r.lines, "header card read error"), -1) << r.output;
    }
}
