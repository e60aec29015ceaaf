// Writing FITS pictures through the real program: "rdis" -> "wdis" ->
// "rdis" -> "wdis" round trips for 16-bit, 32-bit, scaled, chip and
// tile-compressed pictures, each file read back with CFITSIO and checked
// with fitsverify, and the overwrite question of a listed picture.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::find_end;
using xovtest::run_xov;
using xovtest::split_lines;
using xovtest::TempDir;

struct Unit {
    int w = 0, h = 0;
    int bitpix = SHORT_IMG;
    std::vector<std::string> cards{};
    int base = 0;            // pixel (i, j) holds base + 10 j + i,
    bool alternate = true;   // negated in odd rows
};

int value(const Unit& u, int i, int j) { return (u.alternate && j % 2 == 1 ? -1 : 1) * (u.base + 10 * j + i); }

std::vector<int> values(const Unit& u) {
    std::vector<int> v;
    for (int j = 1; j <= u.h; ++j)
        for (int i = 1; i <= u.w; ++i) v.push_back(value(u, i, j));
    return v;
}

// Writes the units (the first primary, the others image extensions);
// cards go in before the pixels, so that BSCALE and BZERO scale them.
void write_fits(const std::string& path, const std::vector<Unit>& units) {
    std::vector<xovtest::FitsUnit> fits;
    for (const Unit& u : units)
        fits.push_back({u.w, u.h, u.bitpix, u.cards, [u](int i, int j) { return value(u, i, j); }, true});
    ASSERT_EQ(xovtest::write_fits(path, fits), 0) << path;
}

using Read = xovtest::FitsRead;
using xovtest::read_fits;
using xovtest::verified;


constexpr const char* kWide = "  +++ values do not fit 16 bits: picture written with 32-bit integers";

struct TripCase {
    std::string label;
    std::vector<Unit> units;  // the source file src.fits
    std::string source;       // the name "rdis" reads
    std::size_t unit;         // the unit read
    bool fpack;               // src.fits is tile-compressed to src.fz first
    int bitpix;               // type of the files written
};

void PrintTo(const TripCase& c, std::ostream* os) { *os << c.label; }

class RoundTrip : public ::testing::TestWithParam<TripCase> {};

TEST_P(RoundTrip, ReadWriteReadWriteKeepsEveryValue) {
    const TripCase c = GetParam();
    TempDir dir;
    write_fits(dir.file("src.fits"), c.units);
    // The values are those the library reads from the source (a scaled
    // file holds them rounded to its scale).
    const Read src = read_fits(dir.file("src.fits") + "[" + std::to_string(c.unit) + "]");
    ASSERT_EQ(src.status, 0);
    const std::vector<int>& want = src.pix;
    ASSERT_EQ(want.size(), values(c.units.at(c.unit)).size());
    if (c.fpack) {
        ASSERT_EQ(std::system(("fpack -D -O '" + dir.file("src.fz") + "' '" + dir.file("src.fits") + "'").c_str()), 0);
    }
    const auto r = run_xov(dir,
                           "rdis 1 " + c.source + "\n"
                           "wdis 1 out\n"
                           "first copy\n"
                           "rdis 2 out\n"
                           "wdis 2 back.fits\n"
                           "second copy\n"
                           "stop\n");
    EXPECT_EQ(r.status, 0);
    for (const char* name : {"out.fits", "back.fits"}) {
        const Read f = read_fits(dir.file(name));
        ASSERT_EQ(f.status, 0) << name << "\n" << r.output;
        EXPECT_EQ(f.bitpix, c.bitpix) << name;
        EXPECT_EQ(f.first_card().substr(0, 30), "SIMPLE  =                    T") << name;
        EXPECT_EQ(f.pix, want) << name;
        EXPECT_TRUE(verified(dir.file(name))) << name;
    }
    // The 32-bit fallback is announced once per file written.
    const int wide1 = find_end(r.lines, kWide);
    EXPECT_EQ(wide1 >= 0, c.bitpix == 32) << r.output;
    if (wide1 >= 0) {
        EXPECT_GE(find_end(r.lines, kWide, wide1 + 1), 0) << r.output;
    }
    // Both copies are listed, with their comments, after the source.
    const auto entries = split_lines(dir.read("xovdir.dat"));
    ASSERT_EQ(entries.size(), 6u) << dir.read("xovdir.dat");
    EXPECT_EQ(entries[2].substr(0, 49), " out          first copy" + std::string(25, ' '));
    EXPECT_EQ(entries[4].substr(0, 49), " back         second copy" + std::string(24, ' '));
    EXPECT_FALSE(dir.exists("back.fits.fits"));
}

std::vector<Unit> mosaic(int bitpix, std::vector<std::string> extra) {
    std::vector<std::string> cards = {"EXTNAME = 'ccd2'", "INHERIT = T", "OBJECT = 'chip two'"};
    cards.insert(cards.end(), extra.begin(), extra.end());
    return {Unit{0, 0, SHORT_IMG, {"NEXTEND = 2"}}, Unit{4, 3, bitpix, {"EXTNAME = 'ccd1'"}, 500},
            Unit{5, 4, bitpix, cards, 900}};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoundTrip,
    ::testing::Values(
        TripCase{"sixteen", {Unit{6, 5, SHORT_IMG, {"OBJECT = 'plain'"}, 32000 - 60}}, "src", 0, false, 16},
        TripCase{"thirtytwo", {Unit{6, 5, LONG_IMG, {"BZERO = 0", "BSCALE = 1"}, 69900}}, "src", 0, false, 32},
        TripCase{"scaled", {Unit{6, 5, SHORT_IMG, {"BSCALE = 2", "BZERO = 100"}, 0}}, "src", 0, false, 16},
        TripCase{"unsigned", {Unit{6, 5, USHORT_IMG, {}, 40000, false}}, "src", 0, false, 16},
        TripCase{"chip", mosaic(SHORT_IMG, {}), "src^2", 2, false, 16},
        TripCase{"compressedchip", mosaic(LONG_IMG, {}), "src^2", 2, true, 16}),
    [](const auto& info) { return info.param.label; });

TEST(WriteE2E, OverwriteQuestionReplacesTheFileAndReAddsTheEntryLast) {
    TempDir dir;
    write_fits(dir.file("a.fits"), {Unit{3, 2, SHORT_IMG, {}, 100}});
    write_fits(dir.file("b.fits"), {Unit{3, 2, SHORT_IMG, {}, 200}});
    write_fits(dir.file("c.fits"), {Unit{4, 3, SHORT_IMG, {}, 300}});
    const std::string b_before = dir.read("b.fits");
    const auto r = run_xov(dir,
                           "rdis 1 a\n"
                           "rdis 2 b\n"
                           "rdis 3 c\n"
                           "wdis 2 b\n"
                           "n\n"
                           "wdis 3 a\n"
                           "y\n"
                           "now holds c\n"
                           "dir\n"
                           "stop\n");
    EXPECT_EQ(r.status, 0);
    // "n": nothing changes.
    const int no = find_end(r.lines, "  ...NO FILE WRITTEN.");
    ASSERT_GE(no, 0) << r.output;
    EXPECT_NE(r.lines[static_cast<std::size_t>(no)].find(
                  " --- b            --- Already EXIST, Do you want to DELETE? (y/[n]): "),
              std::string::npos);
    EXPECT_EQ(dir.read("b.fits"), b_before);
    // "y": the old entry goes, the new one is the last.
    const int deleted = find_end(r.lines, "  ***  a  ***  DELETED", no);
    EXPECT_GT(deleted, no) << r.output;
    const auto entries = split_lines(dir.read("xovdir.dat"));
    ASSERT_EQ(entries.size(), 6u) << dir.read("xovdir.dat");
    EXPECT_EQ(entries[0].substr(0, 14), " b            ");
    EXPECT_EQ(entries[2].substr(0, 14), " c            ");
    EXPECT_EQ(entries[4], " a" + std::string(12, ' ') + "now holds c" + std::string(24, ' ') + "    4    3");
    const Read a = read_fits(dir.file("a.fits"));
    ASSERT_EQ(a.status, 0);
    EXPECT_EQ(a.pix, values(Unit{4, 3, SHORT_IMG, {}, 300}));
    EXPECT_TRUE(verified(dir.file("a.fits")));
    // No temporary file stays behind.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".fits."), std::string::npos) << e.path();
}

TEST(WriteE2E, UnlistedExistingFileIsNeitherReplacedNorListed) {
    TempDir dir;
    write_fits(dir.file("a.fits"), {Unit{3, 2, SHORT_IMG, {}, 100}});
    dir.write("taken.fits", "someone else's file");
    const auto r = run_xov(dir, "rdis 1 a\nwdis 1 taken\nstop\n");
    EXPECT_EQ(r.status, 0);
    // Said at once, before the comment question: the file exists.
    EXPECT_GE(find_end(r.lines, " *** taken.fits exists already, NO FILE WRITTEN *** "), 0) << r.output;
    EXPECT_EQ(r.output.find("ENTER comment"), std::string::npos) << r.output;
    EXPECT_EQ(dir.read("taken.fits"), "someone else's file");
    EXPECT_EQ(dir.read("xovdir.dat").find("taken"), std::string::npos);
}

// A picture file that cannot be made for another cause than a missing
// folder: the line names the cause, here a folder the program may not
// write.
TEST(WriteE2E, AFileThatCannotBeMadeNamesTheCause) {
    XOV_SKIP_UNLESS_UNPRIVILEGED_RUNS();
    TempDir dir;
    write_fits(dir.file("a.fits"), {Unit{3, 2, SHORT_IMG, {}, 100}});
    xovtest::run_xov(dir, "stop\n");
    const auto r = xovtest::run_xov_in_read_only_folder(dir, "rdis 1 a\nwdis 1 out\nmy comment\nstop\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_GE(find_end(r.lines, " *** cannot write out.fits: permission denied, NO file written ***"), 0) << r.output;
    EXPECT_LT(find_end(r.lines, " *** no such file *** "), 0) << r.output;
    EXPECT_FALSE(dir.exists("out.fits"));
}

}  // namespace
