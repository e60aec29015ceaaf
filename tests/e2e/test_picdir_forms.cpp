// One picture, one directory entry, through the real program: a file read
// under two forms of its name ("ra.fits" and "ra") is listed once, an mfo
// operation over the list changes it once, "del" leaves no entry of it, a
// directory file of an older run that lists it twice is mended by the same
// words; "wdis" onto a file on disk says that the file exists; a frame a
// command fills with a picture of its own ("psfs" cutting its PSF into
// frame kf - 1, "sum" into a third frame) no longer names the file the
// frame held before.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "common/textfield.h"
#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::read_fits;
using xovtest::run_xov;
using xovtest::split_lines;
using xovtest::TempDir;

constexpr int kW = 6, kH = 4;

int ra_pixel(int i, int j) { return 100 + 10 * j + i; }

void write_ra(const TempDir& dir) {
    ASSERT_EQ(xovtest::write_fits(dir.file("ra.fits"), {{kW, kH, SHORT_IMG, {}, ra_pixel}}), 0);
}

// The names of the entries of a directory file, in their order.
std::vector<std::string> entry_names(const std::string& text) {
    std::vector<std::string> names;
    const std::vector<std::string> lines = split_lines(text);
    for (std::size_t k = 0; k < lines.size(); k += 2) names.emplace_back(xov::trimr(lines[k].substr(1, 12)));
    return names;
}

std::string entry(const std::string& name, int w, int h) {
    const auto num = [](int v) {
        const std::string s = std::to_string(v);
        return std::string(5 - s.size(), ' ') + s;
    };
    return " " + xov::padto(name, 12) + " " + xov::padto("ra picture", 35) + num(w) + num(h) + "\n  0 0   0   0   0   0   \n";
}

// ra.fits turned once clockwise by mfo "r90": (i, j) goes to (nj - j + 1, i).
void expect_turned_once(const TempDir& dir) {
    const auto f = read_fits(dir.file("ra.fits"));
    ASSERT_EQ(f.status, 0);
    ASSERT_EQ(f.n1, kH) << "a half turn keeps the size";
    ASSERT_EQ(f.n2, kW);
    for (int j = 1; j <= kH; ++j)
        for (int i = 1; i <= kW; ++i) {
            const int ti = kH - j + 1, tj = i;
            EXPECT_EQ(f.pix[static_cast<std::size_t>((tj - 1) * kH + ti - 1)], ra_pixel(i, j)) << i << "," << j;
        }
}

TEST(PicDirForms, OneEntryWhateverFormTheNameWasTypedIn) {
    TempDir dir;
    write_ra(dir);
    const auto r = run_xov(dir, "rdis 1 ra.fits\nrdis 2 ra\nrdis 3 ra.fits\nmfo\nr90 1-3\nq\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(entry_names(dir.read("xovdir.dat")).size(), 1u) << dir.read("xovdir.dat");
    expect_turned_once(dir);
}

TEST(PicDirForms, DelLeavesNoEntry) {
    for (const char* second : {"ra", "ra.fits"}) {
        SCOPED_TRACE(second);
        TempDir dir;
        write_ra(dir);
        const auto r = run_xov(dir, std::string("rdis 1 ra.fits\nrdis 2 ") + second + "\ndel ra\nstop\n");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_FALSE(dir.exists("ra.fits"));
        EXPECT_EQ(dir.read("xovdir.dat"), "") << r.output;
    }
}

// A directory file from an older run that lists the picture under both
// forms of its name: an mfo operation over both entries turns it once;
// "del" removes both entries with the file.
TEST(PicDirForms, AnOlderDirectoryListingOneFileTwice) {
    {
        TempDir dir;
        write_ra(dir);
        dir.write("xovdir.dat", entry("ra.fits", kW, kH) + entry("ra", kW, kH));
        const auto r = run_xov(dir, "mfo\nr90 1-2\nq\nstop\n");
        EXPECT_EQ(r.status, 0) << r.output;
        expect_turned_once(dir);
    }
    {
        TempDir dir;
        write_ra(dir);
        dir.write("xovdir.dat", entry("ra.fits", kW, kH) + entry("ra", kW, kH) + entry("rb", kW, kH));
        const auto r = run_xov(dir, "del ra\nstop\n");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_FALSE(dir.exists("ra.fits"));
        EXPECT_EQ(entry_names(dir.read("xovdir.dat")), std::vector<std::string>{"rb"}) << r.output;
    }
    {
        // The same through mfo "del" on one of the two entries.
        TempDir dir;
        write_ra(dir);
        dir.write("xovdir.dat", entry("ra.fits", kW, kH) + entry("rb", kW, kH) + entry("ra", kW, kH));
        const auto r = run_xov(dir, "mfo\ndel 1\ny\nq\nstop\n");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_FALSE(dir.exists("ra.fits"));
        EXPECT_EQ(entry_names(dir.read("xovdir.dat")), std::vector<std::string>{"rb"}) << r.output;
    }
}

// "wdis" onto a file that lies on disk without a directory entry: the
// file is kept and the line says that it exists.
TEST(PicDirForms, WdisOntoAnExistingFileSaysSo) {
    TempDir dir;
    write_ra(dir);
    ASSERT_EQ(xovtest::write_fits(dir.file("rb.fits"), {{kW, kH, SHORT_IMG, {}, [](int, int) { return 7; }}}), 0);
    const auto r = run_xov(dir, "rdis 1 ra\nwdis 1 rb\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("no such file"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(" *** rb.fits exists already, NO FILE WRITTEN *** "), std::string::npos) << r.output;
    // Said before the comment question: nothing is asked for a file that
    // is not written.
    EXPECT_EQ(r.output.find("ENTER comment"), std::string::npos) << r.output;
    const auto f = read_fits(dir.file("rb.fits"));
    ASSERT_EQ(f.status, 0);
    EXPECT_EQ(f.pix, std::vector<int>(kW * kH, 7));
}

// A frame line of "dir": the frame number in 2 columns and what follows.
std::string frame_line(const std::vector<std::string>& lines, int f) {
    const std::string head = (f < 10 ? " " : "") + std::to_string(f);
    // The frame lines follow the heading of the frame part.
    int k = xovtest::find_line(lines, " Pictures currently in xov buffer");
    if (k < 0) return {};
    for (std::size_t n = static_cast<std::size_t>(k) + 1; n < lines.size(); ++n)
        if (lines[n].rfind(head, 0) == 0 && lines[n].size() > 2 && (lines[n][2] == '-' || lines[n][2] == ' ')) return lines[n];
    return {};
}

constexpr int kN = 128;
double gauss(double i, double j, double ci, double cj, double flux) {
    const double r2 = (i - ci) * (i - ci) + (j - cj) * (j - cj);
    return flux / (2.0 * std::numbers::pi * 4.0) * std::exp(-r2 / 8.0);
}
int two_stars(int i, int j) {
    return static_cast<int>(std::lround(1000.0 + gauss(i, j, 64.3, 64.6, 250000.0) + gauss(i, j, 30.2, 100.7, 500000.0)));
}

TEST(PicDirForms, FrameFilledByACommandNamesNoOldFile) {
    TempDir dir;
    ASSERT_EQ(xovtest::write_fits(dir.file("s.fits"), {{kN, kN, LONG_IMG, {}, two_stars}}), 0);
    ASSERT_EQ(xovtest::write_fits(dir.file("s4.fits"), {{kN, kN, LONG_IMG, {}, [](int i, int j) { return i + j; }}}), 0);
    ASSERT_EQ(xovtest::write_fits(dir.file("s3.fits"), {{kN, kN, LONG_IMG, {}, [](int, int) { return 5; }}}), 0);
    // Before: frames 3 and 4 name their files.
    const auto before = run_xov(dir, "rdis 1 s\nrdis 3 s3\nrdis 4 s4\ndir\nstop\n");
    EXPECT_EQ(frame_line(before.lines, 4).rfind(" 4- s4 ", 0), 0u) << before.output;
    EXPECT_EQ(frame_line(before.lines, 3).rfind(" 3- s3 ", 0), 0u) << before.output;
    // "psfs" cuts the PSF into frame 4; "sum 1 1 3" puts frame 1's picture
    // doubled into frame 3.
    const auto r = run_xov(dir, "rdis 1 s\nrdis 3 s3\nrdis 4 s4\npsfs 1\n\n\n\n30 101\n\n\nd\n0.5\nsum 1 1 3\ndir\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string f4 = frame_line(r.lines, 4);
    EXPECT_EQ(f4.rfind(" 4 -Not in DIR ", 0), 0u) << r.output;
    EXPECT_EQ(f4.find("s4"), std::string::npos) << f4;
    const std::string f3 = frame_line(r.lines, 3);
    EXPECT_EQ(f3.find("s3"), std::string::npos) << r.output;
    EXPECT_EQ(f3.rfind(" 3- s ", 0), 0u) << f3;
    // The files and their entries stay.
    EXPECT_EQ(entry_names(dir.read("xovdir.dat")), (std::vector<std::string>{"s", "s3", "s4"}));
}

}  // namespace
