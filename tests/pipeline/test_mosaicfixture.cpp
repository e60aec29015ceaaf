// The generated mosaic exposures: files that pass fitsverify and read back
// through the picture reader with their keywords and world coordinates,
// stars where their sky positions project, saturated stars, empty chips and
// dead columns; the extension count of an exposure; the picture search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "common/devices.h"
#include "common/frames.h"
#include "common/header.h"
#include "common/textfield.h"
#include "picfile/fitsread.h"
#include "picfile/wcsconv.h"
#include "pipeline/pipefiles.h"
#include "support/fitsfixture.h"
#include "support/mosaicfixture.h"
#include "support/picture.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

// Builds a mosaic with two filters whose second, r, is shifted by 12.5 and -7.25 pixels and has
// its own observation time.
xovtest::Mosaic two_filters() {
    xovtest::Mosaic m;
    m.filters = {xovtest::MosaicFilter{}, xovtest::MosaicFilter{}};
    m.filters[1].name = "r";
    m.filters[1].dx = 12.5;
    m.filters[1].dy = -7.25;
    m.filters[1].obstime = "09:35:10";
    return m;
}

class Mosaic : public ::testing::Test {
protected:
    xovtest::TempDir tmp;
    xovtest::Picture pc{300, 300, 3};

    // The picture records are reset on both sides of each test, and the image directory is pointed
    // at the temporary directory, padded to kImdirLen.
    void SetUp() override {
        xovtest::reset_picture_records();
        imagedir.imdir = padto(tmp.path().string() + "/", kImdirLen);
    }
    void TearDown() override { xovtest::reset_picture_records(); }
    void read(int nfr, const std::string& name) {
        ConsoleCapture cap("");
        // ir starts at 9 so that the assertion proves rdkfits wrote a zero; on failure the
        // captured console output is shown.
        int ir = 9;
        rdkfits(nfr, name, 1, pc.p(), ir, 0);
        ASSERT_EQ(ir, 0) << cap.output();
    }
};

TEST_F(Mosaic, FilesVerifyAndReadBackWithKeywordsAndWcs) {
    xovtest::Mosaic m = two_filters();
    const xovtest::ChipWcs w1 = m.wcs(1, 2);
    double ra = 0, dec = 0;
    // The star's sky position is taken from pixel 120.3,80.6 of chip 2, so the file must put it
    // back near that pixel.
    w1.sky(120.3, 80.6, ra, dec);
    m.stars.push_back({ra, dec, 40000.0});
    ASSERT_EQ(xovtest::write_mosaic(tmp.path().string(), m), 0);
    for (const char* f : {"D3_g.fits", "D3_r.fits"}) EXPECT_TRUE(xovtest::verified(tmp.file(f)));

    // The primary unit carries no image (n1 of 0) and announces three extensions.
    const xovtest::FitsRead prim = xovtest::read_fits(tmp.file("D3_g.fits[0]"));
    EXPECT_EQ(prim.n1, 0);
    EXPECT_EQ(prim.keys.at("NEXTEND"), "3");
    // FITS pads a fixed-format string value to at least eight characters inside its quotes.
    EXPECT_EQ(prim.keys.at("FILTER"), "'g       '");
    const xovtest::FitsRead ext = xovtest::read_fits(tmp.file("D3_g.fits[2]"));
    EXPECT_EQ(ext.bitpix, 16);

    // "^2" selects the extension of chip 2.
    read(1, "D3_g^2");
    EXPECT_EQ(pic.nii(1), 300);
    EXPECT_EQ(fitspar.filter(1), 'g');
    EXPECT_EQ(trimr(fitspar.obsdate(1)), "2003-05-12");
    EXPECT_EQ(trimr(fitspar.obstime(1)), "09:05:33");
    EXPECT_EQ(trimr(fitspar.rastr(1)), "10:00:00.00");
    EXPECT_EQ(trimr(fitspar.decstr(1)), "+02:12:00.0");
    EXPECT_FLOAT_EQ(fitspar.saturate(1), 60000.0f);
    EXPECT_FLOAT_EQ(fitspar.exptime(1), 300.0f);
    EXPECT_FLOAT_EQ(fitspar.ccdgn(1), 1.6f);
    EXPECT_FLOAT_EQ(fitspar.pixscale(1), 0.186f);
    EXPECT_FLOAT_EQ(fitspar.rlat(1), 19.83f);
    EXPECT_FLOAT_EQ(fitspar.rlong(1), -155.47f);
    EXPECT_FLOAT_EQ(photzp.zeropt(1), 26.5f);
    EXPECT_FLOAT_EQ(photzp.airmterm(1), 0.15f);
    EXPECT_FLOAT_EQ(photzp.clrterm(1), 0.02f);
    EXPECT_EQ(fitspar.nextendh(1), 3);
    EXPECT_EQ(wcspar.iwcs, 1);
    EXPECT_DOUBLE_EQ(wcspar.crpix1(1), w1.crpix1);
    EXPECT_DOUBLE_EQ(wcspar.crpix2(1), w1.crpix2);
    EXPECT_DOUBLE_EQ(wcspar.crval1(1), w1.crval1);
    EXPECT_DOUBLE_EQ(wcspar.crval2(1), w1.crval2);
    EXPECT_FLOAT_EQ(wcspar.cd1_1(1), static_cast<float>(w1.cd11));
    EXPECT_FLOAT_EQ(wcspar.cd2_2(1), static_cast<float>(w1.cd22));

    // The pixels as generated, the star at its projected place.
    const std::vector<int> px = xovtest::chip_pixels(m, 1, 2);
    // Each pixel must equal the generated value, indexed row by row as (j-1)*300+(i-1).
    for (int j = 1; j <= 300; ++j)
        for (int i = 1; i <= 300; ++i) ASSERT_EQ(pc.at(i, j, 1), px[static_cast<std::size_t>(j - 1) * 300 + (i - 1)]);
    EXPECT_GT(pc.at(120, 81, 1), 2500);
    EXPECT_LT(pc.at(140, 81, 1), 1000);

    // Filter r: the same star moved by the known shift.
    read(2, "D3_r^2");
    EXPECT_EQ(fitspar.filter(2), 'r');
    // 120.3 + 12.5 = 132.8 and 80.6 - 7.25 = 73.35, so the star appears at pixel 133,73 of the r
    // frame.
    EXPECT_GT(pc.at(133, 73, 2), 2500);
    EXPECT_LT(pc.at(120, 81, 2), 1000);
}

TEST_F(Mosaic, KnownShiftRecoveredFromTheTwoWcs) {
    // The loop runs once without a rotation of the second filter and once with 0.2 degrees, on
    // chips 1 and 3, at three points that span the chip.
    for (double rot : {0.0, 0.2}) {
        SCOPED_TRACE(rot);
        xovtest::Mosaic m = two_filters();
        // Noise is turned off so only the coordinate transforms are compared.
        m.noise = false;
        m.filters[1].rot = rot;
        ASSERT_EQ(xovtest::write_mosaic(tmp.path().string(), m), 0);
        for (int chip : {1, 3}) {
            read(1, "D3_g^" + std::to_string(chip));
            read(2, "D3_r^" + std::to_string(chip));
            const xovtest::ChipWcs w1 = m.wcs(1, chip), w2 = m.wcs(2, chip);
            for (const auto& [x, y] : std::vector<std::pair<float, float>>{{150, 150}, {20, 280}, {290, 10}}) {
                double ra = 0, dec = 0;
                astrom(1, x, y, ra, dec);
                float x2 = 0, y2 = 0;
                // astrom's right ascension is multiplied by 15 before xypixpos takes it.
                ASSERT_TRUE(xypixpos(2, x2, y2, ra * 15.0, dec));
                // Without rotation the pixel moves by the shift; with it,
                // the offset from the reference pixel turns as well.
                const double t = rot * M_PI / 180.0;
                // Rotates the offset from the reference pixel of filter 1 by t and adds the
                // reference pixel of filter 2; with t of 0 this gives x + (w2.crpix1 - w1.crpix1),
                // a difference that must equal 12.5.
                const double qx = x - w1.crpix1, qy = y - w1.crpix2;
                const double ex = w2.crpix1 + std::cos(t) * qx - std::sin(t) * qy;
                const double ey = w2.crpix2 + std::sin(t) * qx + std::cos(t) * qy;
                // Both filters' transforms must agree to within 0.05 pixel.
                EXPECT_NEAR(x2, ex, 0.05) << chip << " " << x << "," << y;
                EXPECT_NEAR(y2, ey, 0.05) << chip << " " << x << "," << y;
                if (rot == 0.0) {
                    EXPECT_NEAR(x2 - x, 12.5, 0.05);
                    EXPECT_NEAR(y2 - y, -7.25, 0.05);
                }
            }
        }
    }
}

TEST_F(Mosaic, SaturatedStarsEmptyChipsAndDeadColumns) {
    xovtest::Mosaic m;
    m.saturate = 30000;
    const xovtest::ChipWcs w = m.wcs(1, 1);
    double ra = 0, dec = 0;
    w.sky(100, 150, ra, dec);
    // The saturated star sits at pixel 100,150 of chip 1 with flux 5.0e6 and a bleed of 12.
    m.saturated.push_back({ra, dec, 5.0e6, 12});
    m.zero_chips = {3};
    // Column 40 of chip 1, the first pair, is checked below to be all zero.
    m.dead_columns = {{1, 40}, {2, 7}};
    ASSERT_EQ(xovtest::write_mosaic(tmp.path().string(), m), 0);
    EXPECT_TRUE(xovtest::verified(tmp.file("D3_g.fits")));
    read(1, "D3_g^1");
    // A flat top at the saturation level, the column bleeding 12 rows
    // either way, the sky below it.
    for (int j = 138; j <= 162; ++j) EXPECT_EQ(pc.at(100, j, 1), 30000) << j;
    EXPECT_EQ(pc.at(101, 150, 1), 30000);
    EXPECT_LT(pc.at(100, 170, 1), 2000);
    int top = 0;
    for (int j = 1; j <= 300; ++j)
        for (int i = 1; i <= 300; ++i) {
            // No pixel exceeds the saturation level, and more than 40 pixels reach it, more than
            // the 25 of the bleeding column alone.
            EXPECT_LE(pc.at(i, j, 1), 30000);
            top += pc.at(i, j, 1) == 30000;
        }
    EXPECT_GT(top, 40);
    for (int j = 1; j <= 300; ++j) ASSERT_EQ(pc.at(40, j, 1), 0);
    // The column beside the dead one still carries sky.
    EXPECT_GT(pc.at(41, 5, 1), 500);
    read(2, "D3_g^3");
    // Chip 3 is all zero, yet its header still gives the saturation level.
    EXPECT_TRUE(std::all_of(pc.frame(2).begin(), pc.frame(2).end(), [](int v) { return v == 0; }));
    EXPECT_FLOAT_EQ(fitspar.saturate(2), 30000.0f);
}

// Chips of their own widths stand side by side, gap pixels apart: a sky
// point past the first chip's right edge falls on the second chip at the
// column left after the first chip and the gap.
TEST_F(Mosaic, ChipsOfTheirOwnWidths) {
    xovtest::Mosaic m;
    // widths gives only chip 1's width, so chip 2 keeps the default of 300, as the checks at
    // width(2) show.
    m.nchips = 2;
    m.widths = {120};
    m.nj = 100;
    m.noise = false;
    double ra = 0, dec = 0;
    // Pixel 190 of chip 1 is 120 columns of chip 1, a 20-pixel gap and then 50 columns, so the
    // star lands at column 50 of chip 2.
    m.wcs(1, 1).sky(120.0 + 20.0 + 50.0, 40.0, ra, dec);
    m.stars.push_back({ra, dec, 60000.0});
    ASSERT_EQ(xovtest::write_mosaic(tmp.path().string(), m), 0);
    EXPECT_EQ(m.width(1), 120);
    EXPECT_EQ(m.width(2), 300);
    read(1, "D3_g^1");
    EXPECT_EQ(pic.nii(1), 120);
    EXPECT_EQ(pic.njj(1), 100);
    read(2, "D3_g^2");
    EXPECT_EQ(pic.nii(2), 300);
    EXPECT_GT(pc.at(50, 40, 2), 3000);
    // With noise off, the sky away from the star is exactly 800.
    EXPECT_EQ(pc.at(60, 40, 2), 800);
    double x = 0, y = 0;
    m.wcs(1, 2).pixel(ra, dec, x, y);
    EXPECT_NEAR(x, 50.0, 1e-6);
    EXPECT_NEAR(y, 40.0, 1e-6);
}

TEST_F(Mosaic, NextendOfAnExposure) {
    xovtest::Mosaic m;
    ASSERT_EQ(xovtest::write_mosaic(tmp.path().string(), m), 0);
    // A 4 by 3 single-image file with one keyword and every pixel set to 1.
    ASSERT_EQ(xovtest::write_fits(tmp.file("plain.fits"), {{4, 3, LONG_IMG, {"OBJECT = 'x'"}, [](int, int) { return 1; }}}), 0);
    struct Case {
        const char* file;
        int count;
        bool ok;
    };
    for (const Case& c : std::vector<Case>{{"D3_g.fits", 3, true}, {"plain.fits", 1, false}, {"none.fits", 1, false}}) {
        SCOPED_TRACE(c.file);
        // status starts at -5, so both outcomes prove that readnextend set it; a file without
        // extensions and a missing file both give a count of 1 with a positive status.
        int status = -5;
        EXPECT_EQ(readnextend(c.file, status), c.count);
        if (c.ok)
            EXPECT_EQ(status, 0);
        else
            EXPECT_GT(status, 0);
    }
}

TEST_F(Mosaic, PictureSearchOrder) {
    // The search takes name.fits before name.fits.gz, name.fz, name.fits.fz
    // and name.fits.Z, and a packed file only when nothing comes before it;
    // a name typed with its ending finds the same file.
    struct Case {
        std::vector<std::string> files;
        const char* name;
        const char* found;
        int code;
    };
    const std::vector<Case> cases = {
        {{"a.fits", "a.fz"}, "a", "a.fits", kExFits},
        {{"a.fz", "a.fits.Z"}, "a", "a.fz", kExFz},
        {{"a.fz", "a.fits.fz"}, "a", "a.fz", kExFz},
        {{"a.fits.fz", "a.fits.Z"}, "a", "a.fits.fz", kExFz},
        {{"a.fits.fz"}, "a.fits", "a.fits.fz", kExFz},
        {{"a.fits.fz"}, "a.fits.fz", "a.fits.fz", kExFz},
        {{"a.fits"}, "a.fits", "a.fits", kExFits},
        {{"a.fits.Z"}, "a", "a.fits", kExZ},
        {{}, "a", "", kExNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.found);
        // The directory is emptied for each case so that files left from the previous case cannot
        // be found.
        std::filesystem::remove_all(tmp.path());
        std::filesystem::create_directories(tmp.path());
        for (const std::string& f : c.files) {
            // A .Z file needs real compressed content: a.fits is written and compress -f replaces
            // it with a.fits.Z.
            if (f.ends_with(".Z")) {
                ASSERT_EQ(xovtest::write_fits(tmp.file("a.fits"), {{2, 2, LONG_IMG, {}, [](int, int) { return 3; }}}), 0);
                ASSERT_EQ(std::system(("compress -f " + tmp.file("a.fits")).c_str()), 0);
            } else {
                // Other files hold only "x", so whether they are found depends only on their
                // names.
                tmp.write(f, "x");
            }
        }
        ConsoleCapture cap("");
        std::string found;
        int code = 99;
        // For a.fits.Z alone the name given back is a.fits with code kExZ; with no file, an empty
        // name with kExNone.
        imageex(c.name, found, code);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(std::string(trimr(found)), c.found);
    }
}

}  // namespace
