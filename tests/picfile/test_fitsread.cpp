// The FITS reader on small pictures in a small frame geometry: name forms,
// the file search with unpacking, scaling, extensions of mosaic files,
// tile-compressed files, the header, the directory entry and the reads that
// must change nothing.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/devices.h"
#include "common/frames.h"
#include "common/header.h"
#include "common/objcat.h"
#include "common/dirtable.h"
#include "common/platform.h"
#include "common/store.h"
#include "common/textfield.h"
#include "picfile/fitsread.h"
#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::find_line;
using xovtest::TempDir;

constexpr int kNu = 8, kNv = 6, kKf = 4;  // frames 1..3 and the scratch frame 4
constexpr int kUntouched = -77;           // pixels the reads must not write

// One picture unit of a test file.
struct Unit {
    int w = 0, h = 0;                  // 0 x 0: a unit without picture
    std::vector<std::string> cards{};  // extra cards, as "KEY = value" records
    int bitpix = LONG_IMG;
    int base = 0;                      // raw pixel (i, j) is base + 10 j + i
};

int raw(const Unit& u, int i, int j) { return u.base + 10 * j + i; }

// Writes the units: the first is the primary unit, the others image
// extensions.  Cards go in after the pixels, so that a BZERO or BSCALE
// card scales the raw values written.
void write_fits(const std::string& path, const std::vector<Unit>& units) {
    std::vector<xovtest::FitsUnit> fits;
    for (const Unit& u : units) fits.push_back({u.w, u.h, u.bitpix, u.cards, [u](int i, int j) { return raw(u, i, j); }});
    ASSERT_EQ(xovtest::write_fits(path, fits), 0) << path;
}

class FitsRead : public ::testing::Test {
protected:
    TempDir tmp;
    Pics p{dumpic(), kNu, kNv, kKf};

    void SetUp() override {
        reset();
        imagedir.imdir = padto(tmp.path().string() + "/", kImdirLen);
        std::fill_n(p.ixb, kNu * kNv * kKf, kUntouched);
    }
    void TearDown() override {
        std::fill_n(p.ixb, kNu * kNv * kKf, 0);
        reset();
    }
    static void reset() { xovtest::reset_picture_records(); }
    std::string path(const std::string& name) const { return tmp.file(name); }

    // Reads name into frame nfr; returns ir and the output lines.
    int read(int nfr, const std::string& name, std::vector<std::string>& out, int ihead = 0) {
        ConsoleCapture cap("");
        int ir = 99;
        EXPECT_TRUE(rdkfits(nfr, name, 1, p, ir, ihead));
        out = cap.lines();
        return ir;
    }
    // Expects frame nfr to hold unit u scaled by bscale and bzero, and the
    // rest of the frame untouched.
    void expect_picture(int nfr, const Unit& u, int bscale = 1, int bzero = 0) const {
        for (int j = 1; j <= kNv; ++j)
            for (int i = 1; i <= kNu; ++i) {
                const int want = i <= u.w && j <= u.h ? raw(u, i, j) * bscale + bzero : kUntouched;
                ASSERT_EQ(p.ix(i, j, nfr), want) << "pixel " << i << "," << j;
            }
    }
};

// The FITS library is built in without its network transfers: a remote
// name is not opened (as a missing file), and nothing is sent.
TEST(FitsLibrary, RemoteNamesAreNotOpened) {
    for (const char* name : {"https://127.0.0.1:9/x.fits", "http://127.0.0.1:9/x.fits", "ftp://127.0.0.1:9/x.fits"}) {
        fitsfile* f = nullptr;
        int st = 0;
        fits_open_file(&f, name, READONLY, &st);
        EXPECT_NE(st, 0) << name;
        if (st == 0) fits_close_file(f, &st);
        fits_clear_errmsg();
    }
}

TEST(ImageExt, NameForms) {
    struct Case {
        const char* in;
        const char* name;
        int iext;
        const char* cext;
        bool message;
    };
    const std::vector<Case> cases = {
        {"obj^3", "obj", 3, "3 ", false},
        {"obj.fits^3", "obj", 3, "3 ", false},
        {"obj", "obj", 0, "0 ", false},
        {"obj.fits", "obj", 0, "0 ", false},
        {"obj^12", "obj", 12, "12", false},
        {"obj^123", "obj", 12, "12", false},  // only two characters are read
        {"a.b.fits^2", "a.b", 2, "2 ", false},
        {"obj^", "obj", -999, "  ", true},
        {"obj^ab", "obj", -999, "ab", true},
        // A name typed as the packed file is called.
        {"dss.fits.gz", "dss", 0, "0 ", false},
        {"dss.fits.Z", "dss", 0, "0 ", false},
        {"dss.fz", "dss", 0, "0 ", false},
        {"dss.fits.fz", "dss", 0, "0 ", false},
        {"P2_g.fits.fz^2", "P2_g", 2, "2 ", false},
        {"dss.fits.gz^2", "dss", 2, "2 ", false},
        {"a.b.fz^1", "a.b", 1, "1 ", false},
        {".fz", ".fz", 0, "0 ", false},  // nothing before the ending: the name stays
        // Names with several dots lose only the ending ".fits".
        {"dss.14.29.56-62.41.05.fits", "dss.14.29.56-62.41.05", 0, "0 ", false},
        {"dss.14.29.56-62.41.05", "dss.14.29.56-62.41.05", 0, "0 ", false},
        {"m31.v.2.fits", "m31.v.2", 0, "0 ", false},
        {"m31.v.2.fits^1", "m31.v.2", 1, "1 ", false},
        {"m31.v.2.fits.gz", "m31.v.2", 0, "0 ", false},
        {"obj.fits.old", "obj.fits.old", 0, "0 ", false},  // ".fits" inside the name stays
        {"a.fitsb", "a.fitsb", 0, "0 ", false},
        {".fits", ".fits", 0, "0 ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        ConsoleCapture cap("");
        std::string name = c.in;
        int iext = 0;
        std::string cext;
        imagext(name, iext, cext);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(iext, c.iext);
        EXPECT_EQ(cext, c.cext);
        EXPECT_EQ(cap.lines(), c.message ? std::vector<std::string>{" ** Error in extension, read aborted **"}
                                         : std::vector<std::string>{});
    }
}

// Every kind of integer picture arrives as the library itself delivers it
// with the scaling applied: the 16-bit pictures read as file values plus a
// whole-number offset, and the others through the library's conversion.
TEST_F(FitsRead, PixelsAsTheLibraryScalesThem) {
    struct Case {
        const char* what;
        int bitpix;
        std::vector<std::string> cards;
        int base;
    };
    const std::vector<Case> cases = {
        {"16 bits", SHORT_IMG, {}, -40},
        {"16 bits unsigned", SHORT_IMG, {"BZERO = 32768"}, 32000},        // file values near the 16-bit top
        {"16 bits negative offset", SHORT_IMG, {"BZERO = -7"}, -32768 + 9},
        {"16 bits huge offset", SHORT_IMG, {"BZERO = 2147480000"}, 3000},  // beyond 32 bits: the library clips
        {"16 bits fractional offset", SHORT_IMG, {"BZERO = 0.25"}, 5},
        {"8 bits", BYTE_IMG, {}, 100},
        {"32 bits offset", LONG_IMG, {"BZERO = 1000"}, -5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Unit u{5, 4, c.cards, c.bitpix, c.base};
        write_fits(path("kind.fits"), {u});
        const xovtest::FitsRead want = xovtest::read_fits(path("kind.fits"));
        ASSERT_EQ(want.status == 0 || want.status == NUM_OVERFLOW, true) << want.status;
        std::fill_n(p.ixb, kNu * kNv * kKf, kUntouched);
        std::vector<std::string> out;
        ASSERT_EQ(read(2, "kind", out), 0);
        for (int j = 1; j <= 4; ++j)
            for (int i = 1; i <= 5; ++i)
                ASSERT_EQ(p.ix(i, j, 2), want.pix[static_cast<std::size_t>((j - 1) * 5 + (i - 1))]) << i << "," << j;
        EXPECT_EQ(p.ix(6, 1, 2), kUntouched);  // the rest of the row stays
        EXPECT_EQ(p.ix(1, 5, 2), kUntouched);
    }
}

// Pictures of real values (float and double pictures, and integers scaled
// by a scale or offset that is not a whole number) are rounded half away
// from zero, not truncated; values beyond 32 bits are held at the limits
// and pixels without a value (NaN) read as the lowest value, each counted
// in a line; a picture whose values span only a few units, and would lose
// their information as whole numbers, is reported.
TEST_F(FitsRead, RealValuesAreRoundedAndAPictureOfFewUnitsIsReported) {
    const double nan = std::nan("");
    // The lowest value marks a blank pixel: values are held one above it.
    const int lo = INT_MIN + 1, hi = INT_MAX;
    struct Case {
        const char* what;
        int bitpix;
        std::vector<std::string> cards;  // written before the values
        std::vector<std::vector<double>> values;
        std::vector<std::vector<int>> want;
        std::vector<std::string> lines;  // the reader's own lines
    };
    const std::vector<Case> cases = {
        {"float", FLOAT_IMG, {},
         {{100.5, -2.5, 0.4999, -0.5}, {2.5, 1e10, -1e10, nan}, {1.5, 99.49, -99.51, 30000.5}},
         {{101, -3, 0, -1}, {3, hi, lo, INT_MIN}, {2, 99, -100, 30001}},
         {"  +++ 2 pixels beyond 32 bits held at the limits", "  +++ 1 pixels without a value (NaN) read as -2147483648"}},
        {"double", DOUBLE_IMG, {},
         {{2147483646.5, -2147483648.0, -2147483648.5, 0.5}, {-0.5, 7, 8, 9}, {1, 2, 3, 4}},
         {{hi, lo, lo, 1}, {-1, 7, 8, 9}, {1, 2, 3, 4}},
         {"  +++ 2 pixels beyond 32 bits held at the limits"}},
        {"values below 1", FLOAT_IMG, {},
         {{0.001, 0.2, 0.45, 0.5}, {0.9, 0.02, 0.3, 0.7}, {0.1, 0.6, 0.05, 0.8}},
         {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}},
         {"  +++ values of the picture lie between 0.001 and 0.9 - rounded to whole numbers they lose their information"}},
        {"a normalised flat", FLOAT_IMG, {},
         {{0.98, 1.02, 1.0, 1.01}, {0.99, 1.03, 0.97, 1.0}, {1.0, 1.0, 1.0, 1.0}},
         {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}},
         {"  +++ values of the picture lie between 0.97 and 1.03 - rounded to whole numbers they lose their information"}},
        {"whole numbers over a few units lose nothing", FLOAT_IMG, {},
         {{100, 100, 100, 100}, {100, 100, 100, 100}, {100, 101, 100, 100}},
         {{100, 100, 100, 100}, {100, 100, 100, 100}, {100, 101, 100, 100}},
         {}},
        {"16 bits scaled by a half", SHORT_IMG, {"BSCALE = 0.5", "BZERO = 3"},
         {{3.5, 2.5, 4.5, 0.5}, {-7.5, 5.5, 10, 20}, {30, 40, 50, 60}},
         {{4, 3, 5, 1}, {-8, 6, 10, 20}, {30, 40, 50, 60}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xovtest::FitsUnit u{4, 3, c.bitpix, c.cards, {}, true};
        u.real = [&c](int i, int j) { return c.values[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(i - 1)]; };
        ASSERT_EQ(xovtest::write_fits(path("real.fits"), {u}), 0);
        std::fill_n(p.ixb, kNu * kNv * kKf, kUntouched);
        std::vector<std::string> out;
        ASSERT_EQ(read(1, "real", out), 0);
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 4; ++i)
                EXPECT_EQ(p.ix(i, j, 1), c.want[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(i - 1)]) << i << "," << j;
        EXPECT_EQ(p.ix(5, 1, 1), kUntouched);
        std::vector<std::string> own;
        for (const std::string& l : out)
            if (l.rfind("  +++", 0) == 0) own.push_back(l);
        EXPECT_EQ(own, c.lines) << xovtest::joined(out);
        EXPECT_EQ(xovtest::joined(out).find("FITSIO Error"), std::string::npos) << xovtest::joined(out);
    }
}

// Blank pixels (NaN in a picture of reals, the BLANK value in an integer
// picture) arrive as the lowest value a frame holds, whatever the machine;
// the other pixels as the library converts them.
TEST_F(FitsRead, BlankPixelsReadAsTheLowestValue) {
    const auto blank = [](int i, int j) { return j == 2 || i == 4; };
    struct Case {
        const char* what;
        xovtest::FitsUnit unit;
    };
    const std::vector<Case> cases = {
        {"reals", {5, 4, FLOAT_IMG, {}, {}, false,
                   [&](int i, int j) { return blank(i, j) ? std::nan("") : 100.0 * j + i + 0.25; }}},
        {"16 bits", {5, 4, SHORT_IMG, {"BLANK = -32768"}, [&](int i, int j) { return blank(i, j) ? -32768 : 100 * j + i; }}},
        {"16 bits unsigned", {5, 4, SHORT_IMG, {"BZERO = 32768", "BLANK = -32768"},
                              [&](int i, int j) { return blank(i, j) ? -32768 : 100 * j + i - 32768; }}},
        {"32 bits", {5, 4, LONG_IMG, {"BLANK = -1"}, [&](int i, int j) { return blank(i, j) ? -1 : 100 * j + i; }}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(xovtest::write_fits(path("blank.fits"), {c.unit}), 0);
        std::vector<std::string> out;
        ASSERT_EQ(read(1, "blank", out), 0);
        for (int j = 1; j <= 4; ++j)
            for (int i = 1; i <= 5; ++i) EXPECT_EQ(p.ix(i, j, 1), blank(i, j) ? INT_MIN : 100 * j + i) << i << "," << j;
    }
}

TEST_F(FitsRead, ScaledPictureWithHeaderSizeListsAndNewDirectoryEntry) {
    const Unit u{5, 4, {"BSCALE = 2", "BZERO = 100", "EXPTIME = 30.5", "OBJECT = 'galaxy'"}, SHORT_IMG, 0};
    write_fits(path("small.fits"), {u});
    std::vector<std::string> out;
    ASSERT_EQ(read(1, "small", out), 0);
    expect_picture(1, u, 2, 100);
    EXPECT_EQ(pic.nii(1), 5);
    EXPECT_EQ(pic.njj(1), 4);
    EXPECT_EQ(pic.idext(1), 0);
    EXPECT_EQ(picc.fitsname(1), padto("small.fits", kFitsnameLen));
    EXPECT_EQ(headerst.bzest(1), 100.0f);
    EXPECT_EQ(headerst.bscst(1), 2.0f);
    EXPECT_EQ(headerst.nhbst(1), 1);
    EXPECT_EQ(headerst.headbst(1).substr(0, 30), "SIMPLE  =                    T");
    EXPECT_EQ(header.nhb, 1);
    EXPECT_EQ(fitspar.exptime(1), 30.5f);
    EXPECT_EQ(fitspar.nextendh(1), 1);
    EXPECT_EQ(picc.ncomc(1), padto("galaxy", kComcLen));
    EXPECT_EQ(objcat.ilpos(1), 1);
    EXPECT_EQ(objcat.iupos(1), 5);
    EXPECT_EQ(objcat.jlpos(1), 1);
    EXPECT_EQ(objcat.jupos(1), 4);
    EXPECT_EQ(objcat.iupos(2), 0);
    EXPECT_EQ(pic.nfl(6, 1), 0);

    ASSERT_EQ(dir.nof, 1);
    EXPECT_EQ(pic.nf(1), 1);
    EXPECT_EQ(dir.nfilen(1), padto("small", kDirNameLen));
    EXPECT_EQ(dir.ncom(1), padto("galaxy", kDirComLen));
    EXPECT_EQ(dir.nid(1), 5);
    EXPECT_EQ(dir.njd(1), 4);
    EXPECT_EQ(dir.nextend(1), 1);
    EXPECT_NE(tmp.read("xovdir.dat").find("small"), std::string::npos);

    const std::vector<std::string> head = {
        " ++ small                    ++ does not exist in xov DIRECTORY",
        "    attempting to locate unlisted .fits file....",
        "  # of extension:  1 0",
        "  ..Opening  " + tmp.path().string() + "/small.fits",
    };
    ASSERT_GE(out.size(), head.size());
    EXPECT_EQ(std::vector<std::string>(out.begin(), out.begin() + 4), head);
    EXPECT_GE(find_line(out, "  # of header blks: 1 hd cards 13"), 0);
    EXPECT_GE(find_line(out, " Image size: 5 4"), 0);
    EXPECT_GE(find_line(out, "    n_extension  1"), 0);
    EXPECT_EQ(out.back(), " ... adding entry to xov directory ");

    // The same picture again, into frame 2: now listed.
    ASSERT_EQ(read(2, "small", out), 0);
    expect_picture(2, u, 2, 100);
    EXPECT_EQ(out.at(0), " small              : 'galaxy                             ' size:    5 X    4 ext  1");
    EXPECT_EQ(out.back(), "  Image " + padto("small.fits", 24) + "[0 ] read from DISK into FRAME  2");
    EXPECT_EQ(find_line(out, "  # of extension:  1 0"), -1);
    EXPECT_EQ(dir.nof, 1);
    EXPECT_EQ(pic.nf(2), 1);
    EXPECT_EQ(objcat.iupos(2), 5);
    EXPECT_EQ(objcat.jupos(2), 4);
}

TEST_F(FitsRead, FrameThreeLeavesTheListsAlone) {
    write_fits(path("pic.fits"), {Unit{3, 2}});
    for (int l = 1; l <= kListStore; ++l) objcat.ilpos(l) = objcat.iupos(l) = objcat.jlpos(l) = objcat.jupos(l) = 9;
    std::vector<std::string> out;
    ASSERT_EQ(read(3, "pic", out), 0);
    expect_picture(3, Unit{3, 2});
    for (int l = 1; l <= kListStore; ++l) {
        EXPECT_EQ(objcat.ilpos(l), 9);
        EXPECT_EQ(objcat.iupos(l), 9);
        EXPECT_EQ(objcat.jlpos(l), 9);
        EXPECT_EQ(objcat.jupos(l), 9);
    }
}

TEST_F(FitsRead, NewHeaderReplacesScaleWcsAndKeywordsOfTheLastPicture) {
    write_fits(path("wcs.fits"), {Unit{4, 3, {"BZERO = 50", "BSCALE = 3", "CRPIX1 = 2.0", "CRPIX2 = 2.0",
                                              "CRVAL1 = 10.0", "CRVAL2 = 20.0", "CD1_1 = -0.001", "CD2_2 = 0.001",
                                              "GAIN = 4.0", "PHOT_C = 24.0"}}});
    write_fits(path("plain.fits"), {Unit{4, 3, {"EXPTIME = 1.0"}}});
    std::vector<std::string> out;
    ASSERT_EQ(read(1, "wcs", out), 0);
    EXPECT_EQ(wcspar.iwcs, 1);
    EXPECT_EQ(headerst.bzest(1), 50.0f);
    expect_picture(1, Unit{4, 3}, 3, 50);
    ASSERT_EQ(read(1, "plain", out), 0);
    expect_picture(1, Unit{4, 3});
    EXPECT_EQ(headerst.bzest(1), 0.0f);
    EXPECT_EQ(headerst.bscst(1), 1.0f);
    EXPECT_EQ(header.bzero, 0.0f);
    EXPECT_EQ(header.bscale, 1.0f);
    EXPECT_EQ(wcspar.iwcs, 0);
    EXPECT_EQ(wcspar.crpix1(1), 0.0);
    EXPECT_EQ(fitspar.ccdgn(1), 0.0f);
    EXPECT_EQ(photzp.zeropt(1), 0.0f);
    EXPECT_EQ(fitspar.exptime(1), 1.0f);
}

// A mosaic file: an empty primary unit with NEXTEND and three chips.
std::vector<Unit> mosaic() {
    return {Unit{0, 0, {"NEXTEND = 3"}}, Unit{4, 3, {"OBJECT = 'chip1'", "EXPTIME = 11"}, LONG_IMG, 1000},
            Unit{5, 2, {"OBJECT = 'chip2'", "EXPTIME = 12"}, LONG_IMG, 2000},
            Unit{3, 4, {"OBJECT = 'chip3'", "EXPTIME = 13"}, LONG_IMG, 3000}};
}

TEST_F(FitsRead, ExtensionOfAGzippedMosaic) {
    const auto units = mosaic();
    write_fits(path("obj.fits"), units);
    ASSERT_EQ(std::system(("gzip -f " + shquote(path("obj.fits"))).c_str()), 0);
    std::vector<std::string> out;
    ASSERT_EQ(read(1, "obj^3", out), 0);
    EXPECT_GE(find_line(out, "    +++ gunzipping .gz version ... "), 0);
    EXPECT_TRUE(tmp.exists("obj.fits"));
    EXPECT_FALSE(tmp.exists("obj.fits.gz"));
    EXPECT_GE(find_line(out, "  # of extension:  3 0"), 0);
    EXPECT_GE(find_line(out, "  ..Opening  " + tmp.path().string() + "/obj.fits[3]"), 0);
    expect_picture(1, units[3]);
    EXPECT_EQ(pic.idext(1), 3);
    EXPECT_EQ(picc.fitsname(1), padto("obj.fits", kFitsnameLen));
    EXPECT_EQ(fitspar.exptime(1), 13.0f);
    EXPECT_EQ(fitspar.nextendh(1), 3);
    ASSERT_EQ(dir.nof, 1);
    EXPECT_EQ(dir.nfilen(1), padto("obj", kDirNameLen));
    EXPECT_EQ(dir.nextend(1), 3);
    EXPECT_EQ(dir.ncom(1), padto("chip3", kDirComLen));

    // obj.fits^2 is the same file: its one entry stays.
    ASSERT_EQ(read(2, "obj.fits^2", out), 0);
    expect_picture(2, units[2]);
    EXPECT_EQ(pic.idext(2), 2);
    ASSERT_EQ(dir.nof, 1);
    EXPECT_EQ(dir.nfilen(1), padto("obj", kDirNameLen));
}

TEST_F(FitsRead, CompressAndFpackFiles) {
    const Unit u{6, 5, {"EXPTIME = 7"}, LONG_IMG, 500};
    write_fits(path("zc.fits"), {u});
    ASSERT_EQ(std::system(("compress -f " + shquote(path("zc.fits"))).c_str()), 0);
    write_fits(path("pk.fits"), {u});
    ASSERT_EQ(std::system(("fpack -D " + shquote(path("pk.fits"))).c_str()), 0);
    std::filesystem::rename(path("pk.fits.fz"), path("pk.fz"));
    write_fits(path("mp.fits"), mosaic());
    ASSERT_EQ(std::system(("fpack -D " + shquote(path("mp.fits"))).c_str()), 0);
    std::filesystem::rename(path("mp.fits.fz"), path("mp.fz"));

    struct Case {
        const char* name;
        const char* message;  // printed on finding the file, or empty
        const char* fitsname;
        Unit unit;
        int idext;
    };
    const std::vector<Case> cases = {
        {"zc", "   +++ uncompressing .Z version ... ", "zc.fits", u, 0},
        {"pk", "", "pk.fz", u, 0},
        {"mp^2", "", "mp.fz", mosaic()[2], 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill_n(p.ixb, kNu * kNv * kKf, kUntouched);
        std::vector<std::string> out;
        ASSERT_EQ(read(1, c.name, out), 0);
        if (*c.message) {
            EXPECT_GE(find_line(out, c.message), 0);
        }
        expect_picture(1, c.unit);
        EXPECT_EQ(pic.nii(1), c.unit.w);
        EXPECT_EQ(pic.njj(1), c.unit.h);
        EXPECT_EQ(pic.idext(1), c.idext);
        EXPECT_EQ(picc.fitsname(1), padto(c.fitsname, kFitsnameLen));
        EXPECT_GE(find_line(out, " Image size: " + std::to_string(c.unit.w) + " " + std::to_string(c.unit.h)), 0);
    }
    EXPECT_TRUE(tmp.exists("zc.fits"));
    EXPECT_FALSE(tmp.exists("zc.fits.Z"));
}

TEST_F(FitsRead, HeaderOnlyFillsTheWorkingHeader) {
    write_fits(path("hd.fits"), {Unit{5, 4, {"BZERO = 10", "EXPTIME = 3"}}});
    std::vector<std::string> out;
    ASSERT_EQ(read(1, "hd", out, kReadHeaderOnly), 0);
    EXPECT_EQ(header.nhb, 1);
    EXPECT_EQ(header.hdr(1).substr(0, 30), "SIMPLE  =                    T");
    EXPECT_EQ(header.bzero, 10.0f);
    expect_picture(1, Unit{});
    EXPECT_EQ(pic.nii(1), 0);
    EXPECT_EQ(headerst.nhbst(1), 0);
    EXPECT_EQ(fitspar.exptime(1), 0.0f);
    EXPECT_EQ(dir.nof, 0);
}

TEST_F(FitsRead, LongHeaderKeeps720Cards) {
    Unit u{2, 2};
    for (int k = 1; k <= 800; ++k) u.cards.push_back("K" + std::to_string(k) + " = " + std::to_string(k));
    write_fits(path("long.fits"), {u});
    std::vector<std::string> out;
    ASSERT_EQ(read(1, "long", out), 0);
    const int t = find_line(out, "header truncated:");
    ASSERT_GE(t, 0);
    // 800 cards after the 8 that CFITSIO writes first (SIMPLE, BITPIX,
    // NAXIS, NAXIS1, NAXIS2, EXTEND and two COMMENT cards), and END.
    EXPECT_EQ(out.at(static_cast<std::size_t>(t + 1)), "only taken first 720 lines of 809");
    EXPECT_GE(find_line(out, "  # of header blks: 20 hd cards 720"), 0);
    EXPECT_EQ(headerst.nhbst(1), 20);
    EXPECT_EQ(headerst.headbst(1).substr(719 * 80, 8), "K712    ");
}

TEST_F(FitsRead, FailedReadsChangeNothing) {
    write_fits(path("wide.fits"), {Unit{9, 2}});
    write_fits(path("tall.fits"), {Unit{2, 7}});
    write_fits(path("trunc.fits"), {Unit{5, 4}});
    std::filesystem::resize_file(path("trunc.fits"), 2880 + 20);
    tmp.write("text.fits", std::string(4000, 'x'));
    tmp.write("noend.fits", padto("SIMPLE  =                    T", 80) + padto("BITPIX  =                   32", 80) +
                                padto("NAXIS   =                    2", 80) + padto("NAXIS1  =                    2", 80) +
                                padto("NAXIS2  =                    2", 80) + std::string(2880 - 400, ' ') +
                                std::string(2880, '\0'));
    write_fits(path("mef.fits"), mosaic());
    write_fits(path("empty.fits"), {Unit{0, 0}});
    // Headers as other programs leave them: NAXIS 0 with NAXIS1 and NAXIS2
    // still there (no data), and 16-bit pictures of 5 x 4 whose scale or
    // offset card holds no number.
    const auto head16 = [](const std::string& naxis, const std::string& extra) {
        std::string h = padto("SIMPLE  =                    T", 80) + padto("BITPIX  =                   16", 80) +
                        padto("NAXIS   =                    " + naxis, 80) + padto("NAXIS1  =                    5", 80) +
                        padto("NAXIS2  =                    4", 80) + extra + padto("END", 80);
        return h + std::string(2880 - h.size(), ' ');
    };
    tmp.write("stray.fits", head16("0", ""));
    tmp.write("nanzero.fits", head16("2", padto("BZERO   =                  NaN", 80)) + std::string(2880, '\0'));
    tmp.write("textscale.fits", head16("2", padto("BSCALE  = 'abc'", 80)) + std::string(2880, '\0'));
    tmp.write("hugezero.fits", head16("2", padto("BZERO   =             1.0E+400", 80)) + std::string(2880, '\0'));

    struct Case {
        const char* name;
        std::vector<std::string> lines;  // lines that must be printed, in this order
    };
    const std::string naxis = "READIMAGE failed to read the NAXISn keywords.";
    const std::vector<Case> cases = {
        {"wide", {" *** buffer size (     8     6) TOO SMALL, image not read", "     need to set nu and nv to the proper size"}},
        {"tall", {" *** buffer size (     8     6) TOO SMALL, image not read", "     need to set nu and nv to the proper size"}},
        {"trunc", {}},
        {"text", {naxis}},
        {"noend", {naxis}},
        {"mef^9", {naxis}},
        {"mef", {" Image size: 0 0", naxis}},
        {"empty", {naxis}},
        {"stray", {" Image size: 0 0", naxis}},
        {"nanzero", {" Image size: 5 4", " *** BZERO card value NaN is not a number, image not read"}},
        {"textscale", {" Image size: 5 4", " *** BSCALE card value 'abc' is not a number, image not read"}},
        {"hugezero", {" Image size: 5 4", " *** BZERO card value 1.0E+400 is not a number, image not read"}},
        {"nosuch", {" +++ image nosuch does not exist"}},
        {"wide^", {" ** Error in extension, read aborted **"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The frame holds an earlier picture.
        pic.nii(1) = 3;
        pic.njj(1) = 2;
        pic.idext(1) = 7;
        pic.nf(1) = 0;
        picc.fitsname(1) = padto("old.fits", kFitsnameLen);
        headerst.nhbst(1) = 1;
        headerst.headbst(1) = padto("OLD", kBlockLen * kMaxBlocks);
        fitspar.exptime(1) = 5.0f;
        std::vector<std::string> out;
        EXPECT_EQ(read(1, c.name, out), -1);
        int at = -1;
        for (const auto& l : c.lines) {
            const int k = find_line(out, l);
            EXPECT_GT(k, at) << l;
            at = k;
        }
        if (std::string(c.name) == "trunc") {
            bool reported = false;
            for (const auto& l : out) reported = reported || l.rfind(" FITSIO Error Status = ", 0) == 0;
            EXPECT_TRUE(reported);
        }
        expect_picture(1, Unit{});
        EXPECT_EQ(pic.nii(1), 3);
        EXPECT_EQ(pic.njj(1), 2);
        EXPECT_EQ(pic.idext(1), 7);
        EXPECT_EQ(picc.fitsname(1), padto("old.fits", kFitsnameLen));
        EXPECT_EQ(headerst.headbst(1).substr(0, 3), "OLD");
        EXPECT_EQ(fitspar.exptime(1), 5.0f);
        EXPECT_EQ(dir.nof, 0);
        EXPECT_FALSE(tmp.exists("xovdir.dat"));
    }
}

// A frame without a picture is read into directly: a read that fails
// half-way leaves it without a picture and without the half read, and the
// columns beyond a narrower picture are never written.
TEST_F(FitsRead, FailedReadIntoAnEmptyFrameLeavesNoHalfPicture) {
    write_fits(path("trunc.fits"), {Unit{5, 4}});
    std::filesystem::resize_file(path("trunc.fits"), 2880 + 20);
    write_fits(path("good.fits"), {Unit{5, 4}});
    std::vector<std::string> out;
    EXPECT_EQ(read(2, "trunc", out), -1);
    EXPECT_EQ(pic.nii(2), 0);
    EXPECT_EQ(pic.njj(2), 0);
    for (int j = 1; j <= kNv; ++j)
        for (int i = 1; i <= kNu; ++i) ASSERT_EQ(p.ix(i, j, 2), i <= 5 && j <= 4 ? 0 : kUntouched) << "pixel " << i << "," << j;
    // The same frame then takes a whole picture.
    EXPECT_EQ(read(2, "good", out), 0);
    expect_picture(2, Unit{5, 4});
}

TEST_F(FitsRead, NameLongerThan24IsReadButNotListed) {
    const std::string name = "a_name_of_more_than_24_chars";
    write_fits(path(name + ".fits"), {Unit{2, 2}});
    std::vector<std::string> out;
    ASSERT_EQ(read(1, name, out), 0);
    EXPECT_EQ(out.at(0), " Name longer than 24 (28), not listed in directory");
    EXPECT_EQ(out.back(), " ++ NO new directory entry made ++");
    EXPECT_EQ(dir.nof, 0);
    EXPECT_EQ(pic.nf(1), 0);
    expect_picture(1, Unit{2, 2});
}

TEST_F(FitsRead, FullDirectoryReadsThePictureWithoutEntry) {
    write_fits(path("pic.fits"), {Unit{2, 2}});
    dir.nof = kMaxDirEntries;
    for (int n = 1; n <= dir.nof; ++n) dir.nfilen(n) = padto("e" + std::to_string(n), kDirNameLen);
    std::vector<std::string> out;
    ASSERT_EQ(read(1, "pic", out), 0);
    EXPECT_EQ(out.back(), " ++ NO new directory entry made ++");
    EXPECT_EQ(pic.nf(1), 0);
    EXPECT_EQ(dir.nof, kMaxDirEntries);
    expect_picture(1, Unit{2, 2});
}

TEST_F(FitsRead, NameAndFrameAreAskedFor) {
    write_fits(path("pic.fits"), {Unit{2, 3}});
    ConsoleCapture cap("2\npic\n");
    int ir = -1;
    rdkfits(0, "", 1, p, ir, 0);
    EXPECT_EQ(ir, 0);
    expect_picture(2, Unit{2, 3});
    const auto out = cap.lines();
    EXPECT_EQ(out.at(0).rfind("  ....Enter frame number...:   Enter NAME of file, ^n for extension (max 60 char):  ++ pic", 0),
              0u);
    // End of input at the name question reads nothing.
    ConsoleCapture eof("");
    ir = 5;
    rdkfits(1, "", 1, p, ir, 0);
    EXPECT_EQ(ir, -1);
    EXPECT_EQ(pic.nii(1), 0);
}

TEST_F(FitsRead, ReadByDirectoryEntry) {
    const auto units = mosaic();
    write_fits(path("obj.fits"), units);
    dir.nof = 5;
    for (int n = 1; n <= 4; ++n) dir.nfilen(n) = padto("other" + std::to_string(n), kDirNameLen);
    dir.nfilen(5) = padto("obj", kDirNameLen);
    dir.ncom(5) = padto("the mosaic", kDirComLen);
    dir.nextend(5) = 3;
    dir.nflag(2, 5) = 1;

    struct Case {
        const char* entry;
        std::string message;  // the first line, or empty when nothing is printed
        int idext;            // -1: nothing read
    };
    const std::vector<Case> cases = {
        {"5^2", " obj                : 'the mosaic                         ' size:    0 X    0 ext  3", 2},
        {"5^3", " obj                : 'the mosaic                         ' size:    0 X    0 ext  3", 3},
        {"0", " **** File number too large or <0 ****", -1},
        {"6", " **** File number too large or <0 ****", -1},
        {"x", "", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        pic = pic_t{};
        std::fill_n(p.ixb, kNu * kNv * kKf, kUntouched);
        ConsoleCapture cap("");
        EXPECT_TRUE(rdirfil(1, c.entry, p));
        const auto out = cap.lines();
        if (c.message.empty())
            EXPECT_TRUE(out.empty());
        else
            EXPECT_EQ(out.at(0), c.message);
        if (c.idext < 0) {
            EXPECT_EQ(pic.nii(1), 0);
            continue;
        }
        expect_picture(1, units[static_cast<std::size_t>(c.idext)]);
        EXPECT_EQ(pic.idext(1), c.idext);
        EXPECT_EQ(pic.nf(1), 5);
        EXPECT_EQ(pic.nfl(2, 1), 1);
        EXPECT_EQ(picc.ncomc(1), padto("the mosaic", kComcLen));
        EXPECT_EQ(fitspar.nextendh(1), 3);
        EXPECT_EQ(out.back(), "  Image " + padto("obj.fits", 24) + "[" + std::to_string(c.idext) +
                                  " ] read from DISK into FRAME  1");
    }
}

TEST(PrintError, StatusTextAndMessageStack) {
    // Opening a missing file leaves messages on the library's stack.
    fitsfile* f = nullptr;
    int st = 0;
    fits_open_file(&f, "/nonexistent/dir/none.fits", READONLY, &st);
    ASSERT_GT(st, 0);
    ConsoleCapture cap("");
    printerror(st);
    printerror(0);
    printerror(-1);
    const auto out = cap.lines();
    ASSERT_GE(out.size(), 2u);
    char text[FLEN_STATUS];
    fits_get_errstatus(st, text);
    EXPECT_EQ(out[0], " FITSIO Error Status = " + std::to_string(st) + " :  " + text);
    // The stack is emptied.
    char msg[FLEN_ERRMSG];
    EXPECT_EQ(fits_read_errmsg(msg), 0);
}

}  // namespace
