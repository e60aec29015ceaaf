// The option strings of the two viewer families, the default display
// limits from the sky, the quoted viewer command, and the temporary FITS
// file written from a frame in both byte orders.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/devices.h"
#include "common/frames.h"
#include "common/header.h"
#include "common/store.h"
#include "common/textfield.h"
#include "common/xovarm.h"
#include "display/viewerlaunch.h"
#include "support/fitsfixture.h"
#include "support/testsupport.h"
#include "viewerfixture.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

// The screen plot device and the display parameter put back after a test.
class LaunchRecords : public xovtest::ViewerRecords {
public:
    // The destructor copies the saved device record back over plotdev, so the splot values a test
    // sets do not leak into later tests.
    ~LaunchRecords() { plotdev = plotdev_; }

private:
    // Initialised from plotdev when the fixture is built, before any test body changes it; this
    // copy is what the destructor restores.
    const plotdev_t plotdev_ = plotdev;
};

// The "/xwin" splot selects one option dialect and "/ps" the other. Orientation 5 is not listed,
// so it yields exactly the orientation 1 string.
TEST(Dsstring, BothDialectsEveryOrientation) {
    LaunchRecords rec;
    struct Case {
        const char* splot;
        int iorient;
        int log;
        const char* want;
    } cases[] = {
        {"/xwin", 0, 0, " -xflip -xyflip  -color 1  xovtemp1.fits 975 1250"},
        {"/xwin", 1, 0, " -yflip  -zlow 975 -zhigh 1250 -color 1  xovtemp1.fits"},
        {"/xwin", 2, 0, "  -xyflip  -color 1  -zoom 2 xovtemp1.fits 975 1250"},
        {"/xwin", 3, 0, "  -xyflip  -color 1  -zoom 3 xovtemp1.fits 975 1250"},
        // A value the dialect does not list: orientation 1.
        {"/xwin", 5, 0, " -yflip  -zlow 975 -zhigh 1250 -color 1  xovtemp1.fits"},
        {"/ps", 0, 0, "xovtemp1.fits xyflip 1 xflip 1 yflip 0 zmin 975 zmax 1250 color 1 "},
        {"/ps", 1, 0, "xovtemp1.fits xyflip 0 xflip 0 yflip 1 zmin 975 zmax 1250 color 1 "},
        {"/ps", 0, 1, "xovtemp1.fits xyflip 1 xflip 1 yflip 0 zmin 975 zmax 1250 color 1  log_scale 1"},
        {"/ps", 1, 1, "xovtemp1.fits xyflip 0 xflip 0 yflip 1 zmin 975 zmax 1250 color 1  log_scale 1"},
    };
    for (const Case& c : cases) {
        plotdev.splot = padto(c.splot, 18);
        xovarm.iorient = c.iorient;
        ConsoleCapture cap("");
        // None of these cases may print anything; only the log request on the "/xwin" dialect
        // does, as the next test checks.
        EXPECT_EQ(dsstring(975, 1250, 1, "xovtemp1.fits", c.log), c.want) << c.splot << " " << c.iorient;
        EXPECT_EQ(cap.output(), "");
    }
}

// With log set to 1 on the "/xwin" dialect, the string matches what log 0 would give, and a notice
// goes to the console instead.
TEST(Dsstring, SwitchDialectHasNoLogScale) {
    LaunchRecords rec;
    plotdev.splot = padto("/xwin", 18);
    xovarm.iorient = 1;
    ConsoleCapture cap("");
    EXPECT_EQ(dsstring(-20, 300, 0, "pic.fits", 1), " -yflip  -zlow -20 -zhigh 300 -color 0  pic.fits");
    EXPECT_EQ(cap.output(), " ... no X-ds log display\n");
}

// The geometry is derived from ni and nj. A 30 x 20 frame gets 100x180, and 2048 x 4096 gets
// 1000x700. Log scaling drops the geometry option entirely, leaving a double blank.
TEST(Saostring, WindowScaleAndOrientation) {
    LaunchRecords rec;
    struct Case {
        int iorient, log, ni, nj;
        const char* want;
    } cases[] = {
        {1, 0, 30, 20, " -v -linear -ll -geometry 100x180+0+0 -min 100 -max 900 f.fits"},
        {1, 0, 2048, 4096, " -v -linear -ll -geometry 1000x700+0+0 -min 100 -max 900 f.fits"},
        {1, 0, 512, 300, " -v -linear -ll -geometry 512x460+0+0 -min 100 -max 900 f.fits"},
        // Orientation 0: the window's width follows the J size.
        {0, 0, 300, 512, " -v -linear -ul -rotate 1 -geometry 512x460+0+0 -min 100 -max 900 f.fits"},
        {0, 0, 10, 10, " -v -linear -ul -rotate 1 -geometry 100x170+0+0 -min 100 -max 900 f.fits"},
        {1, 1, 512, 300, " -v -log -ll  -min 100 -max 900 f.fits"},
        {0, 1, 512, 300, " -v -log -ul -rotate 1  -min 100 -max 900 f.fits"},
        // Orientations the viewer's tables do not list: orientation 1.
        {2, 0, 512, 300, " -v -linear -ll -geometry 512x460+0+0 -min 100 -max 900 f.fits"},
        {3, 1, 512, 300, " -v -log -ll  -min 100 -max 900 f.fits"},
    };
    for (const Case& c : cases) {
        xovarm.iorient = c.iorient;
        EXPECT_EQ(saostring(100, 900, 1, "f.fits", c.log, c.ni, c.nj), c.want) << c.iorient << " " << c.ni;
    }
}

// lo is sky minus 2.5 sigma and hi is sky plus dsup sigma, both truncated. For example, 1000 - 25
// = 975 and 1000 + 250 = 1250; 10 - 17.5 = -7.5 becomes -7, and 10 + 24.5 = 34.5 becomes 34.
TEST(Dslimits, SkyMinusTwoAndAHalfToDsupSigmas) {
    struct Case {
        float sky, sig, dsup;
        int lo, hi;
        const char* line;
    } cases[] = {
        {1000.0f, 10.0f, 25.0f, 975, 1250, " default lower and upper limits (-2.5, + 25.0 sig):   975  1250"},
        // Truncated toward zero on both sides of zero.
        {10.0f, 7.0f, 3.5f, -7, 34, " default lower and upper limits (-2.5, +  3.5 sig):    -7    34"},
    };
    for (const Case& c : cases) {
        ConsoleCapture cap("");
        int lo = 0, hi = 0;
        // dslimits writes its result through lo and hi and reports it on the console in one line.
        dslimits(c.sky, c.sig, c.dsup, lo, hi);
        EXPECT_EQ(lo, c.lo);
        EXPECT_EQ(hi, c.hi);
        EXPECT_EQ(cap.output(), std::string(c.line) + "\n");
    }
}

TEST(ViewerCommand, ProgramAsGivenEveryOptionWordQuoted) {
    // The program text is kept verbatim, even with blanks in it. Each blank-separated option word
    // is single-quoted, an embedded quote becomes '\'', and empty options leave the program alone.
    EXPECT_EQ(viewer_command("ds9", "xovtemp1.fits"), "ds9 'xovtemp1.fits'");
    EXPECT_EQ(viewer_command("/opt/x ds -v", " -yflip  -zlow 1 -color 1  it's.fits"),
              "/opt/x ds -v '-yflip' '-zlow' '1' '-color' '1' 'it'\\''s.fits'");
    EXPECT_EQ(viewer_command("saoimage", ""), "saoimage");
}

// A 5 x 3 frame with values that need the working header's scale.
class TempFile : public ::testing::Test {
protected:
    // The buffer sizes are set before p_ is built by pics(4). Frame 2 is then given 5 x 3 pixels
    // valued 1000*i - 300*j, so (1,1) is 700 and (5,3) is 4100.
    void SetUp() override {
        buffsize.nu = 8;
        buffsize.nv = 6;
        p_ = pics(4);
        pic.nii(2) = 5;
        pic.njj(2) = 3;
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 5; ++i) p_.ix(i, j, 2) = 1000 * i - 300 * j;
    }
    LaunchRecords rec_;
    Pics p_{};
};

// Each pixel is stored as (value - bzero) / bscale in one header block plus one data block. With
// machine set the bytes come out low byte first, so only the other order is checked as a valid
// FITS file.
TEST_F(TempFile, SixteenBitsWithTheWorkingScaleInBothByteOrders) {
    header.bscale = 2.0f;
    header.bzero = 100.0f;
    for (const bool machine : {false, true}) {
        ConsoleCapture cap("");
        const std::string name = rec_.dir().file("t.fits");
        ASSERT_TRUE(dstempfile(2, name, p_, machine));
        EXPECT_EQ(cap.output(), "");
        const std::string bytes = rec_.dir().read("t.fits");
        // Header block plus data block: the 15 pixels at two bytes each fit in one 2880-byte
        // block.
        ASSERT_EQ(bytes.size(), 2u * 2880u);
        // Pixel (1,1) is 700: (700 - 100) / 2 = 300 = 0x012c.
        const auto b0 = static_cast<unsigned char>(bytes[2880]), b1 = static_cast<unsigned char>(bytes[2881]);
        if (machine) {
            EXPECT_EQ(b0, 0x2c);
            EXPECT_EQ(b1, 0x01);
        } else {
            EXPECT_EQ(b0, 0x01);
            EXPECT_EQ(b1, 0x2c);
            EXPECT_TRUE(xovtest::verified(name));
            const xovtest::FitsRead r = xovtest::read_fits(name);
            ASSERT_EQ(r.status, 0);
            EXPECT_EQ(r.bitpix, 16);
            EXPECT_EQ(r.keys.at("OBJECT"), "' temporary file                     '");  // 36 characters
            std::vector<int> want;
            for (int j = 1; j <= 3; ++j)
                for (int i = 1; i <= 5; ++i) want.push_back(1000 * i - 300 * j);
            EXPECT_EQ(r.pix, want);
        }
    }
}

// With scale 1 and zero offset, 100000 cannot be held in 16 bits, so the whole picture switches to
// 32-bit integers rather than clipping.
TEST_F(TempFile, ValuesBeyondSixteenBitsAreNotCut) {
    header.bscale = 1.0f;
    header.bzero = 0.0f;
    p_.ix(3, 2, 2) = 100000;
    ConsoleCapture cap("");
    const std::string name = rec_.dir().file("t.fits");
    ASSERT_TRUE(dstempfile(2, name, p_, false));
    EXPECT_EQ(cap.output(), "  +++ values do not fit 16 bits: picture written with 32-bit integers\n");
    EXPECT_TRUE(xovtest::verified(name));
    const xovtest::FitsRead r = xovtest::read_fits(name);
    EXPECT_EQ(r.bitpix, 32);
    ASSERT_EQ(r.pix.size(), 15u);
    // Pixels are read row by row, so (3,2) lands at index (2 - 1) * 5 + (3 - 1) = 7.
    EXPECT_EQ(r.pix[7], 100000);
    EXPECT_EQ(r.pix[0], 700);
}

// An open failure returns false after one console message, with no file written.
TEST_F(TempFile, AFileThatCannotBeCreated) {
    ConsoleCapture cap("");
    EXPECT_FALSE(dstempfile(2, rec_.dir().file("no/such/dir.fits"), p_, false));
    EXPECT_EQ(cap.output(), " *** error opening temp file for output ****\n");
}

}  // namespace
