// Pixel to world coordinates and back (astrom, xypixpos), and list limits in
// the whole image of a section (worldpos).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/header.h"
#include "common/mosaic.h"
#include "common/objcat.h"
#include "picfile/wcsconv.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

// One frame's world coordinate parameters in FITS terms: the reference pixel, the world
// coordinates at that pixel in degrees, and the CD matrix in degrees per pixel, kept as float to
// match the record's fields.
struct Wcs {
    double crpix1, crpix2, crval1, crval2;
    float cd11, cd12, cd21, cd22;
};

// Writes every field of w into slot f of the global wcspar record; the tests then pass the same f
// to astrom or xypixpos, which read that slot.
void set_wcs(int f, const Wcs& w) {
    wcspar.crpix1(f) = w.crpix1;
    wcspar.crpix2(f) = w.crpix2;
    wcspar.crval1(f) = w.crval1;
    wcspar.crval2(f) = w.crval2;
    wcspar.cd1_1(f) = w.cd11;
    wcspar.cd1_2(f) = w.cd12;
    wcspar.cd2_1(f) = w.cd21;
    wcspar.cd2_2(f) = w.cd22;
}

// Clears wcspar, objcat and mosaic after each test, so slots filled by one test never carry into
// the next.
class WcsConv : public ::testing::Test {
protected:
    void TearDown() override {
        wcspar = wcspar_t{};
        objcat = objcat_t{};
        mosaic = mosaic_t{};
    }
};

// Reference pixel (100, 100) sits at RA 150 degrees and Dec 0, with 0.0001 degree per pixel; the
// negative cd11 makes RA fall as x grows, so x 110 gives RA 149.999 degrees.
const Wcs kBasic{100, 100, 150, 0, -0.0001f, 0, 0, 0.0001f};

// astrom returns RA in hours and Dec in degrees; with y 1 the offset is -99 pixels, so Dec is
// -0.0099, and at Dec 60 the same 10 pixels give twice the RA offset.
TEST_F(WcsConv, PixelToSky) {
    struct Case {
        double crval2;
        float x, y;
        double ra_h, dec;
    } cases[] = {
        {0, 100, 100, 10.0, 0.0},
        {0, 110, 100, (150 - 0.001) / 15, 0.0},
        {0, 90, 100, (150 + 0.001) / 15, 0.0},
        {0, 100, 110, 10.0, 0.001},
        {0, 100, 1, 10.0, -0.0099},
        {60, 110, 100, (150 - 0.002) / 15, 60.0},  // offset divided by cos 60
        {-60, 90, 100, (150 + 0.002) / 15, -60.0},
    };
    // Each case starts again from kBasic, so only the reference declination differs between cases.
    for (const auto& c : cases) {
        Wcs w = kBasic;
        w.crval2 = c.crval2;
        set_wcs(3, w);
        // Both outputs start at -1 so a call that writes nothing fails the check.
        double ra = -1, dec = -1;
        astrom(3, c.x, c.y, ra, dec);
        EXPECT_NEAR(ra, c.ra_h, 1e-9) << c.crval2 << " " << c.x << " " << c.y;
        EXPECT_NEAR(dec, c.dec, 1e-9) << c.crval2 << " " << c.x << " " << c.y;
    }
}

// At x 137 the 37-pixel offset is -0.0037 degree of RA at the equator; the ratio against Dec 60
// must be 2.
TEST_F(WcsConv, OffsetAtDeclination60IsTwiceTheEquators) {
    double off[2];
    const double decs[2] = {0, 60};
    for (int k = 0; k < 2; ++k) {
        Wcs w = kBasic;
        w.crval2 = decs[k];
        set_wcs(1, w);
        double ra = 0, dec = 0;
        astrom(1, 137.0f, 100.0f, ra, dec);
        // RA comes back in hours, so it is multiplied by 15 and the reference RA 150 is subtracted
        // to get the offset in degrees.
        off[k] = ra * 15 - 150;
    }
    // Guards the division on the next line.
    ASSERT_NE(off[0], 0.0);
    EXPECT_NEAR(off[1] / off[0], 2.0, 1e-6);
}

// xypixpos takes RA in degrees, hence ra * 15, and returns true when it gives a pixel; the round
// trip must land within 0.02 pixel for every matrix.
TEST_F(WcsConv, SkyToPixelInvertsPixelToSky) {
    const Wcs mats[] = {
        kBasic,
        {1024.5, 2048.5, 210.25, 45.5, -7.0e-5f, 2.0e-5f, 1.5e-5f, 6.5e-5f},   // rotated and skewed
        {10, -300, 3.75, -30, 2.8e-4f, 0, 0, 2.8e-4f},                       // RA growing with x
        {500, 500, 359.9, 0, 0, 1.0e-4f, -1.0e-4f, 0},                     // axes swapped
    };
    // Includes points well outside a chip, such as negative x and y 4000, and the second matrix's
    // own reference pixel.
    const float pts[][2] = {{1, 1}, {100, 100}, {2000, 37.5f}, {-50, 4000}, {1024.5f, 2048.5f}};
    for (const auto& m : mats) {
        set_wcs(7, m);
        for (const auto& p : pts) {
            double ra = 0, dec = 0;
            astrom(7, p[0], p[1], ra, dec);
            float x = -1, y = -1;
            ASSERT_TRUE(xypixpos(7, x, y, ra * 15, dec));
            EXPECT_NEAR(x, p[0], 0.02) << m.crval1 << " " << p[0] << " " << p[1];
            EXPECT_NEAR(y, p[1], 0.02) << m.crval1 << " " << p[0] << " " << p[1];
        }
    }
    // Trace for kBasic: RA 149.999 is -0.001 degree, divided by -0.0001 gives +10, so x is 110;
    // Dec 0.002 divided by 0.0001 gives +20, so y is 120.
    set_wcs(2, kBasic);
    float x = 0, y = 0;
    ASSERT_TRUE(xypixpos(2, x, y, 150.0, 0.0));
    EXPECT_NEAR(x, 100.0f, 1e-3);
    EXPECT_NEAR(y, 100.0f, 1e-3);
    ASSERT_TRUE(xypixpos(2, x, y, 150.0 - 0.001, 0.002));
    EXPECT_NEAR(x, 110.0f, 1e-3);
    EXPECT_NEAR(y, 120.0f, 1e-3);
}

// Both matrices have a zero determinant: the second gives 1e-4 * 2e-4 - 1e-4 * 2e-4 = 0.
TEST_F(WcsConv, SingularMatrixGivesNoPixel) {
    const Wcs mats[] = {
        {100, 100, 150, 0, 0, 0, 0, 0},                          // a frame without world coordinates
        {100, 100, 150, 0, 1e-4f, 1e-4f, 2e-4f, 2e-4f},          // rows proportional
    };
    for (const auto& m : mats) {
        set_wcs(4, m);
        ConsoleCapture cap("");
        float x = 12.5f, y = -3.0f;
        // On failure xypixpos returns false, keeps the caller's x and y, and prints one line
        // naming the frame.
        EXPECT_FALSE(xypixpos(4, x, y, 150.0, 0.0));
        EXPECT_EQ(x, 12.5f);
        EXPECT_EQ(y, -3.0f);
        EXPECT_EQ(cap.output(), "   *** no world coordinates for frame 4 (singular CD matrix) ***\n");
    }
}

// worldpos adds a section's start minus 1 to a list's limits: list 1 in section 2 gives i 101 +
// 1900 = 2001 and 2000 + 1900 = 3900, and j is unchanged because jsec1 is 1.
TEST_F(WcsConv, ListLimitsInTheWholeImage) {
    objcat.ilpos(1) = 101;
    objcat.jlpos(1) = 101;
    objcat.iupos(1) = 2000;
    objcat.jupos(1) = 2000;
    objcat.ilpos(2) = 5;
    objcat.jlpos(2) = 7;
    objcat.iupos(2) = 50;
    objcat.jupos(2) = 90;
    mosaic.isubim = 1;
    mosaic.isec1(2) = 1901;
    mosaic.jsec1(2) = 1;
    mosaic.isec1(3) = 11;
    mosaic.jsec1(3) = 1001;
    struct Case {
        int nlist, nsec;
        int ip1, jp1, ip2, jp2;
    } cases[] = {
        {1, 2, 2001, 101, 3900, 2000},
        {2, 3, 15, 1007, 60, 1090},
        {1, 3, 111, 1101, 2010, 3000},
        {1, 0, 101, 101, 2000, 2000},  // the frame holds the whole image
        {2, -1, 5, 7, 50, 90},
    };
    // Section 0 or -1 leaves the list's own limits as they are, and no case prints anything.
    for (const auto& c : cases) {
        ConsoleCapture cap("");
        // Every output starts at -7, so each of the four must be written for the checks to pass.
        int ip1 = -7, jp1 = -7, ip2 = -7, jp2 = -7;
        worldpos(c.nlist, c.nsec, ip1, jp1, ip2, jp2);
        EXPECT_EQ(ip1, c.ip1) << c.nlist << " " << c.nsec;
        EXPECT_EQ(jp1, c.jp1) << c.nlist << " " << c.nsec;
        EXPECT_EQ(ip2, c.ip2) << c.nlist << " " << c.nsec;
        EXPECT_EQ(jp2, c.jp2) << c.nlist << " " << c.nsec;
        EXPECT_EQ(cap.output(), "");
    }
    // isubim 2 (equal sizes computed) works as 1.
    mosaic.isubim = 2;
    // Only ip1 and jp2 are checked here, against the isubim 1 result for list 1 in section 2.
    int ip1 = 0, jp1 = 0, ip2 = 0, jp2 = 0;
    worldpos(1, 2, ip1, jp1, ip2, jp2);
    EXPECT_EQ(ip1, 2001);
    EXPECT_EQ(jp2, 2000);
}

// With isubim 0 the +++ line is printed whatever the list and section are; a list 0 is refused
// even when the section is 0.
TEST_F(WcsConv, NoSectionsSetUpOrOutOfRangeLeavesTheOutputs) {
    objcat.ilpos(1) = 101;
    objcat.iupos(1) = 2000;
    mosaic.isec1(2) = 1901;
    struct Case {
        int isubim, nlist, nsec;
        std::string message;
    } cases[] = {
        {0, 1, 2, "  +++ no subimaging parameter +++ .pos section field info not computed +++\n"},
        {0, 2, 1, "  +++ no subimaging parameter +++ .pos section field info not computed +++\n"},
        {1, 1, 9, "   *** no section 9 ***\n"},
        {1, 3, 1, "   *** no position list 3 ***\n"},
        {1, 0, 0, "   *** no position list 0 ***\n"},
    };
    for (const auto& c : cases) {
        mosaic.isubim = c.isubim;
        ConsoleCapture cap("");
        // Each output has its own start value, so a swapped or partial write would show.
        int ip1 = -7, jp1 = -8, ip2 = -9, jp2 = -10;
        worldpos(c.nlist, c.nsec, ip1, jp1, ip2, jp2);
        EXPECT_EQ(cap.output(), c.message) << c.isubim << " " << c.nlist << " " << c.nsec;
        EXPECT_EQ(ip1, -7);
        EXPECT_EQ(jp1, -8);
        EXPECT_EQ(ip2, -9);
        EXPECT_EQ(jp2, -10);
    }
}

}  // namespace
