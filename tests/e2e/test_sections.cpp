// Sectioned reading and batch scripts through the real program: "setm"
// with its questions, "rd8k" of a large image with the section asked for,
// the pixels checked by counting, "scpo" and "sect" on the section's list,
// a 2048 x 4096 picture read whole, a 32-bit file refused, and "mkba"
// writing a batch script that then runs the program over two images.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::run_xov;
using xovtest::split_lines;
using xovtest::find_end;
using xovtest::find_out;
using xovtest::in_order;
using xovtest::TempDir;

// Writes a w x h picture whose pixel (i, j) holds i (its column).
void write_columns(const std::string& path, int w, int h, int bitpix) {
    ASSERT_EQ(xovtest::write_fits(path, {{w, h, bitpix, {}, [](int i, int) { return i; }}}), 0) << path;
}

// A header card as the reader shows it: one blank and 79 columns.
std::string card(std::string text) {
    text.resize(79, ' ');
    return " " + text;
}

TEST(SectionsE2E, SetUpReadSectionLimitsAndSectionNumber) {
    TempDir dir;
    write_columns(dir.file("big.fits"), 4600, 30, SHORT_IMG);
    auto r = run_xov(dir,
                     "setm 1\n1\n2000 20\n5\n"
                     "rd8k 1\nbig\n3\n"
                     "nega 1 1996\n"
                     "posi 1 4004\n"
                     "posi 1 4005\n"
                     "scpo 1\n"
                     "sect 1 5\n"
                     "scpo 1\n"
                     "rd8k 2 4 big\n"
                     "stop\n");
    EXPECT_EQ(r.status, 0);
    // "setm" on a frame without a large image: the questions, then the sizes.
    const int q = find_end(r.lines,
                           "  Enter subsection parameter (1=user entered size, 2=equal size) [0]: "
                           "  Enter I, J sizes for subsection [ 4100 4100]: "
                           "  Enter padding edge size in pixels [100]: "
                           "  Section size:   2000    20 section edge:    5");
    ASSERT_GE(q, 0) << r.output;
    const int read = find_end(r.lines, "  Enter fits file name:  ++ big.fits           ++ does not exist in xov DIRECTORY", q);
    ASSERT_GT(read, q) << r.output;
    EXPECT_TRUE(in_order(r.lines,
                    {
                        "    attempting to locate unlisted .fits file....",
                        card("NAXIS1  =                 4600 / length of data axis 1"),
                        "  Image > 4500, subsectioning required ",
                        "  Section size:   2000    20 section edge:    5",
                        " Sec# 1 :      1      1   2005     25",
                        " Sec# 3 :   1996      1   4005     25",
                        " Sec# 6 :   3996     16   4600     30",
                        "  Enter subimage section number [0]:   Position file limits: lower IJ:    6    1  upper IJ 2005   20",
                        "                 in world co-ord: 2001    1           4000   20",
                        "   ++warning: Section#=0, largest size used",
                        " BSCALE  1.0     BZERO  0.0",
                        "  Image big.fits           section 3 read from Disk to Frame  1",
                        // Columns 1996 to 4005 of the image, 25 rows.
                        "   ...  0  pixels located",
                        "   ...  25  pixels located",
                        "   ...  0  pixels located",
                        // The empty list of frame 1 cut to section 3 ...
                        "  Position file limits: lower IJ:    6    1  upper IJ 2005   20",
                        "  .. pos file reduced to section 3:     0 objs (from original     0)",
                        // ... and to section 5 after "sect 1 5": its right side is the
                        // image's edge, so no padding is kept off there.
                        "                 in world co-ord: 4001    1           6005   20",
                        "  .. pos file reduced to section 5:     0 objs (from original     0)",
                        // Frame 2, section 4: the directory knows the picture now.
                        " big                : '                                   ' size: 4600 X   30",
                        "  Image big.fits           section 4 read from Disk to Frame  2",
                    }));
    const auto entries = split_lines(dir.read("xovdir.dat"));
    ASSERT_FALSE(entries.empty());
    EXPECT_NE(entries[0].find(" big "), std::string::npos) << entries[0];
    EXPECT_NE(entries[0].find("4600   30"), std::string::npos) << entries[0];
}

// An image larger than the grid of sections reaches: a line says which
// part the sections cover and that the rest is left out; an image the grid
// covers gets no such line.
TEST(SectionsE2E, SectionsThatLeavePartOfTheImageOutSaySo) {
    struct Case {
        std::string what, setup;
        int w, h;
        std::string line;  // "" when the sections cover the image
    } cases[] = {
        // The sizes of the parameter file, 4100 x 4100 with an edge of 100.
        {"default sizes", "", 12500, 10,
         "  +++ the sections cover columns 1 to 12400 and rows 1 to 10 of the 12500 x 10 image: the rest is left out +++"},
        {"user sizes", "setm 1\n1\n2000 20\n5\n", 6100, 50,
         "  +++ the sections cover columns 1 to 6005 and rows 1 to 45 of the 6100 x 50 image: the rest is left out +++"},
        {"equal sizes", "setm 1\n2\n100\n", 13600, 10,
         "  +++ the sections cover columns 1 to 10300 and rows 1 to 10 of the 13600 x 10 image: the rest is left out +++"},
        {"covered", "setm 1\n1\n2000 20\n5\n", 4600, 30, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_columns(dir.file("big.fits"), c.w, c.h, SHORT_IMG);
        auto r = run_xov(dir, c.setup + "rd8k 1 1 big\nstop\n");
        EXPECT_EQ(r.status, 0) << r.output;
        const int sizes = find_out(r.lines, "  Image > 4500, subsectioning required ");
        ASSERT_GE(sizes, 0) << r.output;
        if (c.line.empty()) {
            EXPECT_EQ(r.output.find("the rest is left out"), std::string::npos) << r.output;
        } else {
            EXPECT_GE(find_out(r.lines, c.line, sizes), 0) << r.output;
        }
    }
}

// The whole image of an unsigned 16-bit file (BZERO 32768) with world
// coordinates; returns its pixels (physical values).
std::vector<int> write_unsigned(const std::string& path, int w, int h) {
    const auto value = [](int i, int j) { return (i * 13 + j * 7919) % 65536; };
    EXPECT_EQ(xovtest::write_fits(path, {{w, h, USHORT_IMG,
                                          {"CTYPE1 = 'RA---TAN'", "CTYPE2 = 'DEC--TAN'", "CRPIX1 = 2300.5",
                                           "CRPIX2 = 15.", "CRVAL1 = 150.", "CRVAL2 = 2."},
                                          value}}),
              0)
        << path;
    std::vector<int> v;
    for (int j = 1; j <= h; ++j)
        for (int i = 1; i <= w; ++i) v.push_back(value(i, j));
    return v;
}

TEST(SectionsE2E, SectionWrittenBackWithItsOwnHeader) {
    TempDir dir;
    const std::vector<int> whole = write_unsigned(dir.file("ubig.fits"), 4600, 30);
    auto r = run_xov(dir, "setm 1\n1\n2000 20\n5\nrd8k 1 4 ubig\nwdis 1 out\nsection four\nstop\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(in_order(r.lines, {" BSCALE  1.0     BZERO  32768.0", "  Image ubig.fits          section 4 read from Disk to Frame  1"}));
    // Section 4: columns 1996 to 4005, rows 16 to 30, values 0 to 65535.
    fitsfile* f = nullptr;
    int st = 0;
    fits_open_file(&f, dir.file("out.fits").c_str(), READONLY, &st);
    ASSERT_EQ(st, 0) << r.output;
    long naxes[2] = {0, 0};
    int nfound = 0;
    fits_read_keys_lng(f, "NAXIS", 1, 2, naxes, &nfound, &st);
    EXPECT_EQ(naxes[0], 2010);
    EXPECT_EQ(naxes[1], 15);
    double crpix1 = 0, crpix2 = 0;
    fits_read_key(f, TDOUBLE, "CRPIX1", &crpix1, nullptr, &st);
    fits_read_key(f, TDOUBLE, "CRPIX2", &crpix2, nullptr, &st);
    EXPECT_EQ(crpix1, 2300.5 - 1995);
    EXPECT_EQ(crpix2, 0.0);
    std::vector<int> got(2010 * 15);
    int nul = 0, anynul = 0;
    fits_read_img(f, TINT, 1, static_cast<LONGLONG>(got.size()), &nul, got.data(), &anynul, &st);
    fits_close_file(f, &st);
    ASSERT_EQ(st, 0);
    int bad = 0;
    for (int j = 1; j <= 15; ++j)
        for (int i = 1; i <= 2010; ++i)
            if (got[static_cast<std::size_t>((j - 1) * 2010 + i - 1)] !=
                whole[static_cast<std::size_t>((j + 14) * 4600 + i + 1994)])
                ++bad;
    EXPECT_EQ(bad, 0);
    EXPECT_TRUE(xovtest::verified(dir.file("out.fits")));
}

TEST(SectionsE2E, WholePictureAndRefusals) {
    TempDir dir;
    write_columns(dir.file("mid.fits"), 2048, 4096, SHORT_IMG);
    write_columns(dir.file("long.fits"), 4600, 30, LONG_IMG);
    write_columns(dir.file("wide.fits"), 4400, 10, SHORT_IMG);
    auto r = run_xov(dir,
                     "rd8k 1 mid\n"
                     "posi 1 2047\n"
                     "rd8k 1 long\n"
                     "rd8k 1 wide\n"
                     "posi 1 2047\n"
                     "dir\n"
                     "stop\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(in_order(r.lines,
                    {
                        "  +++ image smaller than 4.5K, no subsectioning needed",
                        "  Image mid.fits           section 0 read from Disk to Frame  1",
                        "   ...  4096  pixels located",
                        "  *** cannot read fits not in short integer ***",
                        "  +++ image smaller than 4.5K, no subsectioning needed",
                        " *** buffer size (  2150  4650) TOO SMALL, image not read",
                        "     need to set nu and nv to the proper size",
                        // Frame 1 still holds the 2048 x 4096 picture.
                        "   ...  4096  pixels located",
                        " 1- mid             :                                     2048 4096 0 0 0 0 0",
                    }));
}

TEST(SectionsE2E, BatchScriptRunsTheProgramPerImage) {
    TempDir dir;
    write_columns(dir.file("F1_05.fits"), 6, 4, SHORT_IMG);
    write_columns(dir.file("F2_11.fits"), 5, 3, SHORT_IMG);
    dir.write("phot1.xovin", "rdis 1\nXX_YY\nset adusat Z\nstop\n");
    dir.write("fields.dat", "F1_05 10.4 -3.6 24250\nF2_11 -2.5 2.5 40000 1\n");
    auto r = run_xov(dir, "mkba\nphot1\nfields.dat\nstop\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(in_order(r.lines,
                    {
                        "xov  1>>   Enter template .xovin name (.xovin appended):  4",
                        "  Enter full field and shift data file name: F1_05                   10    -4",
                        "F2_11                   -3     3",
                    }));
    EXPECT_EQ(split_lines(dir.read("photF1_05.xovin")),
              (std::vector<std::string>{"rdis 1                  ", "F1_05                   ", "set adusat 25250        ",
                                        "stop                    "}));
    const auto second = split_lines(dir.read("photF2_11.xovin"));
    ASSERT_EQ(second.size(), 4u);
    EXPECT_EQ(second[2], "set adusat 41000        ");

    // The program path is the running program's (the parameter file's
    // default), padded to 48 characters.
    std::string path = std::filesystem::canonical(XOV_BINARY).string();
    const bool fits = path.size() <= 48;
    if (!fits) path = "xov";
    auto pad = [](std::string s, std::size_t n) {
        s.resize(n, ' ');
        return s;
    };
    const auto batch = split_lines(dir.read("phot.batch"));
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[0], "nice " + pad(path, 48) + " < " + pad("photF1_05.xovin", 20) + " > " + pad("photF1_05.xovout", 20));
    EXPECT_EQ(batch[1], "nice " + pad(path, 48) + " < " + pad("photF2_11.xovin", 20) + " > " + pad("photF2_11.xovout", 20));
    if (!fits) return;  // the script could not find the program by its bare name

    // Run the script: each image is read, with its own saturation level.
    const std::string cmd = "cd '" + dir.path().string() + "' && setsid sh phot.batch </dev/null >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const auto log1 = split_lines(dir.read("photF1_05.xovout"));
    const auto log2 = split_lines(dir.read("photF2_11.xovout"));
    const std::string all1 = dir.read("photF1_05.xovout"), all2 = dir.read("photF2_11.xovout");
    EXPECT_TRUE(in_order(log1, {"  ..Opening  F1_05.fits", " Image size: 6 4", " ADUSAT = 25250. -- Saturation ADU value for images"}));
    EXPECT_TRUE(in_order(log2, {"  ..Opening  F2_11.fits", " Image size: 5 3", " ADUSAT = 41000. -- Saturation ADU value for images"}));
}

}  // namespace
