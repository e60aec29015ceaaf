// The empty-chip check, the saturation level and the copy of frame 1's
// header values into the per-filter tables (from a generated mosaic chip).
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "common/devices.h"
#include "common/frames.h"
#include "common/header.h"
#include "common/pipeparm.h"
#include "common/textfield.h"
#include "picfile/fitsread.h"
#include "pipeline/chipchecks.h"
#include "support/mosaicfixture.h"
#include "support/picture.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

std::vector<std::string> empty_message(int n) {
    char count[16];
    std::snprintf(count, sizeof count, "%6d", n);
    return {" **** zero check: all pixels checked (" + std::string(count) + ") are zero.",
            "   Assume this is not a proper image, process aborted."};
}

// A pixel above 1 anywhere makes a chip hold data: at the places of a
// sample grid (from (200, 200) in steps of 50; in a direction under 400
// pixels the middles of bands of about 50) and between them.  A chip is
// empty only when none of its pixels holds data.
TEST(ChipZeros, SampleGrid) {
    struct Case {
        const char* what;
        int ni, nj;
        int fill;
        std::vector<std::array<int, 3>> set;  // i, j, value
        int outcome;
        int pixels;  // printed count when empty
    };
    const std::vector<Case> cases = {
        {"400 x 400: one sample at (200,200)", 400, 400, 0, {{200, 200, 2}}, kChipHasData, 0},
        {"400 x 400: pixels beside the sample", 400, 400, 0, {{201, 200, 500}, {200, 201, 500}}, kChipHasData, 0},
        {"all 0 and 1", 600, 500, 1, {{200, 200, 0}}, kChipEmpty, 300000},
        {"one sample of 2", 600, 500, 1, {{350, 300, 2}}, kChipHasData, 0},
        {"the last sample", 600, 500, 0, {{400, 300, 2}}, kChipHasData, 0},
        {"off the grid", 600, 500, 0, {{425, 300, 9}, {400, 325, 9}}, kChipHasData, 0},
        {"data in the first columns only", 600, 800, 0, {{1, 1, 9}, {150, 800, 9}}, kChipHasData, 0},
        {"the last pixel", 600, 500, 1, {{600, 500, 2}}, kChipHasData, 0},
        // Chips under 400 pixels in a direction, with data at the band
        // middles (399 columns: 29, 86, ..., 371; 280: 28, 84, ..., 252)
        // and off them.
        {"399 wide with data", 399, 600, 1000, {}, kChipHasData, 0},
        {"399 wide, all zero", 399, 600, 0, {}, kChipEmpty, 239400},
        {"399 wide, one sample of 2", 399, 600, 0, {{371, 300, 2}}, kChipHasData, 0},
        {"399 high with data", 600, 399, 1000, {}, kChipHasData, 0},
        {"399 high, all 1", 600, 399, 1, {}, kChipEmpty, 239400},
        {"280 x 800, one sample of 2", 280, 800, 0, {{252, 600, 2}}, kChipHasData, 0},
        {"280 x 800, off the samples", 280, 800, 0, {{250, 600, 9}}, kChipHasData, 0},
        {"tiny with data", 50, 50, 1000, {}, kChipHasData, 0},
        {"tiny, all zero", 50, 50, 0, {}, kChipEmpty, 2500},
        {"one pixel of 2", 1, 1, 0, {{1, 1, 2}}, kChipHasData, 0},
        {"no picture", 0, 0, 0, {}, kChipEmpty, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xovtest::Picture pc(c.ni, c.nj, 1);
        pc.fill(c.fill);
        for (const auto& s : c.set) pc.at(s[0], s[1]) = s[2];
        ConsoleCapture cap("");
        int flag = -5;
        EXPECT_EQ(chzeros(1, pc.p(), flag), c.outcome);
        if (c.outcome == kChipHasData) {
            EXPECT_EQ(flag, 0);
            EXPECT_TRUE(cap.lines().empty());
        } else {
            EXPECT_EQ(flag, 1);
            EXPECT_EQ(cap.lines(), empty_message(c.pixels));
        }
    }
}

// A count of a million pixels or more takes the columns it needs.
TEST(ChipZeros, CountOfALargeChip) {
    xovtest::Picture pc(1200, 1000, 1);
    pc.fill(0);
    ConsoleCapture cap("");
    int flag = 0;
    EXPECT_EQ(chzeros(1, pc.p(), flag), kChipEmpty);
    EXPECT_EQ(cap.lines().at(0), " **** zero check: all pixels checked (1200000) are zero.");
}

TEST(AduSat, Ladder) {
    struct Case {
        float saturate, adusatpipe, level;
    };
    const std::vector<Case> cases = {
        {65535, 0, 61535},  {0, 0, 32000},      {-5, 0, 32000},     {0.001f, 0, 32000},
        {65535, -40000, 40000}, {0, -40000, 40000}, {20000, 5000, 19000},  // a positive setting does not override
        {32999, 0, 31999},  {33000, 0, 31000},  {49999, 0, 47999},  {50000, 0, 47500},
        {59999, 0, 57499},  {60000, 0, 57000},  {64999, 0, 61999},  {65000, 0, 61000},
    };
    for (const Case& c : cases) {
        float level = -1;
        getadusat(level, c.saturate, c.adusatpipe);
        EXPECT_FLOAT_EQ(level, c.level) << c.saturate << " " << c.adusatpipe;
    }
}

// The value every step takes: the header's, else the negative setting's
// size, else the level getadusat gives a chip without SATURATE.
TEST(SatValue, HeaderElseSettingElseFallback) {
    struct Case {
        float saturate, adusatpipe, value;
    };
    const std::vector<Case> cases = {
        {65535, 0, 65535}, {65535, -40000, 65535}, {0, 0, 32000},  {-5, 0, 32000},
        {0.001f, 0, 32000}, {0, -40000, 40000},    {0, 5000, 32000},  // a positive setting does not count
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(satvalue(c.saturate, c.adusatpipe), c.value) << c.saturate << " " << c.adusatpipe;
        // Without SATURATE the value and the level of getadusat agree.
        if (c.saturate <= 0.001f) {
            float level = -1;
            getadusat(level, c.saturate, c.adusatpipe);
            EXPECT_FLOAT_EQ(level, c.value);
        }
    }
}

// Blank pixels become 0; every other value stays.
TEST(BlankPixels, BecomeZero) {
    xovtest::Picture pc(6, 5, 2);
    pc.fill(-7);
    pc.at(2, 3) = INT_MIN;
    pc.at(6, 5) = INT_MIN;
    pc.at(1, 1) = INT_MIN + 1;
    ConsoleCapture cap("");
    EXPECT_EQ(blankpixels(1, pc.p()), 2);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"  +++ 2 blank pixels set to 0 (bad pixels)"});
    for (int j = 1; j <= 5; ++j)
        for (int i = 1; i <= 6; ++i) {
            const int want = (i == 2 && j == 3) || (i == 6 && j == 5) ? 0 : i == 1 && j == 1 ? INT_MIN + 1 : -7;
            EXPECT_EQ(pc.at(i, j), want) << i << "," << j;
        }
}

// Raw counts: a sky two of its deviations above the bad-pixel limit 2;
// zeros (blank and dead pixels) do not count.  Noise here is uniform from
// -20 to 20 (its 16th percentile 13 below the middle).
TEST(RawSky, SkyWellAboveZero) {
    struct Case {
        const char* what;
        int sky;
        int zero_rows;  // rows from the first set to 0
        bool raw;
        const char* sky_text;
    };
    const std::vector<Case> cases = {
        {"raw sky", 800, 0, true, ""},
        {"raw sky, most rows blank", 800, 70, true, ""},
        {"low raw sky", 40, 0, true, ""},
        {"too low", 20, 0, false, "20"},
        {"sky-subtracted", 0, 0, false, "-1"},  // the zeros left out
        {"all zero", 0, 100, false, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xovtest::Picture pc(100, 100, 2);
        for (int j = 1; j <= 100; ++j)
            for (int i = 1; i <= 100; ++i) pc.at(i, j) = j <= c.zero_rows ? 0 : c.sky + (i * 7 + j * 13) % 41 - 20;
        ConsoleCapture cap("");
        EXPECT_EQ(chkrawsky(1, "P2_g^3", pc.p()), c.raw);
        if (c.raw) {
            EXPECT_TRUE(cap.lines().empty());
        } else {
            EXPECT_EQ(cap.lines(), std::vector<std::string>{"  *** chip P2_g^3: sky " + std::string(c.sky_text) +
                                                            " ADU; the pipeline needs raw counts (a sky well above 0),"
                                                            " chip skipped"});
        }
    }
}

class FilterTables : public ::testing::Test {
protected:
    xovtest::TempDir tmp;
    xovtest::Picture pc{300, 300, 2};

    void SetUp() override {
        xovtest::reset_picture_records();
        filinfo = filinfo_t{};
        fwcspar = fwcspar_t{};
        filinfo.nfilref = 1;
        imagedir.imdir = padto(tmp.path().string() + "/", kImdirLen);
    }
    void TearDown() override {
        xovtest::reset_picture_records();
        filinfo = filinfo_t{};
        fwcspar = fwcspar_t{};
    }
    // Writes the exposure and reads chip `chip` of filter 1 into frame 1.
    void read_chip(const xovtest::Mosaic& m, int chip) {
        ASSERT_EQ(xovtest::write_mosaic(tmp.path().string(), m), 0);
        ConsoleCapture cap("");
        int ir = 9;
        rdkfits(1, m.pointing + "_" + m.filters[0].name + "^" + std::to_string(chip), 1, pc.p(), ir, 0);
        ASSERT_EQ(ir, 0) << cap.output();
    }
};

TEST_F(FilterTables, FromAFixtureChip) {
    xovtest::Mosaic m;
    m.filters[0].obstime = "9:05:33";
    m.filters[0].exptime = 540;
    m.filters[0].zeropt = 26.25;
    m.filters[0].airmterm = 0.17;
    m.filters[0].colterm = 0.03;
    m.ra_text = "9:12:30.5";
    m.dec_text = "-5:10:02";
    m.gain = 1.62;
    m.scale = 0.186;
    m.latitude = 19.83;
    m.longitude = -155.47;
    read_chip(m, 2);
    ConsoleCapture cap("");
    ASSERT_TRUE(smspars(1, "D3_g^2"));
    EXPECT_TRUE(cap.lines().empty());
    EXPECT_EQ(filinfo.phmname(1), padto("D3_g^2", 24));
    EXPECT_EQ(filinfo.fobstime(1), padto(" 9:05", 20));
    EXPECT_EQ(filinfo.fobsdate(1), padto("03/05/12", 20));
    EXPECT_EQ(filinfo.frastr, padto("09 12 30.5", 20));
    EXPECT_EQ(filinfo.fdecstr, padto("-5 10 02", 20));
    EXPECT_EQ(filinfo.fobser(1), "cfht");
    EXPECT_EQ(filinfo.ffiltn(1), 'g');
    EXPECT_FLOAT_EQ(filinfo.fexptime(1), 540.0f);
    EXPECT_FLOAT_EQ(filinfo.fzpt(1), 26.25f);
    EXPECT_FLOAT_EQ(filinfo.fairmterm(1), 0.17f);
    EXPECT_FLOAT_EQ(filinfo.fcolterm(1), 0.03f);
    EXPECT_FLOAT_EQ(filinfo.fgain(1), 1.62f);
    EXPECT_FLOAT_EQ(filinfo.fscale(1), 0.186f);
    EXPECT_FLOAT_EQ(filinfo.frlat(1), 19.83f);
    EXPECT_FLOAT_EQ(filinfo.frlong(1), -155.47f);
    // World coordinates of chip 2, as the fixture wrote them.
    const xovtest::ChipWcs w = m.wcs(1, 2);
    EXPECT_FLOAT_EQ(fwcspar.fcrpix1(1), static_cast<float>(w.crpix1));
    EXPECT_FLOAT_EQ(fwcspar.fcrpix2(1), static_cast<float>(w.crpix2));
    EXPECT_FLOAT_EQ(fwcspar.fcrval1(1), static_cast<float>(w.crval1));
    EXPECT_FLOAT_EQ(fwcspar.fcrval2(1), static_cast<float>(w.crval2));
    EXPECT_FLOAT_EQ(fwcspar.fcd1_1(1), static_cast<float>(w.cd11));
    EXPECT_FLOAT_EQ(fwcspar.fcd2_2(1), static_cast<float>(w.cd22));
    EXPECT_EQ(fwcspar.ifwcs, 1);
    EXPECT_EQ(fwcspar.fra11(1), wcspar.ra11(1));
    EXPECT_EQ(fwcspar.fdec11(1), wcspar.dec11(1));
    EXPECT_NE(fwcspar.fra11(1), 0.0f);
}

TEST_F(FilterTables, TimesDatesAndCoordinateTexts) {
    struct Case {
        const char* time;
        const char* ftime;
        const char* ra;
        const char* fra;
        const char* dec;
        const char* fdec;
    };
    const std::vector<Case> cases = {
        {"9:05:33", " 9:05", "9:12:30.5", "09 12 30.5", "-5:10:02", "-5 10 02"},
        {"09:05:33", "09:05", "09:12:30.5", "09 12 30.5", "+05:10:02", "+05 10 02"},
        {"23:59:59.9", "23:59", "12 30 00", "12 30 00", "5:10:02", "5 10 02"},
        {"0930", "0930", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        fitspar.obstime(1) = padto(c.time, 20);
        fitspar.rastr(1) = padto(c.ra, 20);
        fitspar.decstr(1) = padto(c.dec, 20);
        ASSERT_TRUE(smspars(1, "x"));
        EXPECT_EQ(filinfo.fobstime(1), padto(c.ftime, 20));
        EXPECT_EQ(filinfo.frastr, padto(c.fra, 20));
        EXPECT_EQ(filinfo.fdecstr, padto(c.fdec, 20));
    }
}

TEST_F(FilterTables, CoordinateTextsOnlyForTheReferenceFilter) {
    fitspar.rastr(1) = padto("9:12:30.5", 20);
    ASSERT_TRUE(smspars(2, "D3_r^2"));
    EXPECT_EQ(filinfo.frastr, blanks(20));
    EXPECT_EQ(filinfo.phmname(2), padto("D3_r^2", 24));
    EXPECT_EQ(filinfo.phmname(1), blanks(24));
}

TEST_F(FilterTables, ObservatoryIntervalsAreOpen) {
    const std::vector<std::pair<float, const char*>> cases = {
        {-157.0f, "    "}, {-156.99f, "cfht"}, {-154.01f, "cfht"}, {-154.0f, "    "},
        {110.0f, "    "},  {110.01f, "kpno"},  {112.99f, "kpno"},  {113.0f, "    "},
        {70.0f, "    "},   {70.01f, "lco "},   {70.74f, "lco "},   {70.75f, "    "},
        {70.76f, "ctio"},  {70.99f, "ctio"},   {71.0f, "    "},    {0.0f, "    "},
    };
    for (const auto& [lon, code] : cases) {
        // An earlier code in the slot is not kept for a longitude that
        // matches no observatory.
        filinfo.fobser(3) = "kpno";
        fitspar.rlong(1) = lon;
        ASSERT_TRUE(smspars(3, "x"));
        EXPECT_EQ(filinfo.fobser(3), code) << lon;
    }
}

TEST_F(FilterTables, SlotsOutsideOneToTenRefused) {
    for (int k : {0, 11, -1}) {
        ConsoleCapture cap("");
        EXPECT_FALSE(smspars(k, "x"));
        EXPECT_EQ(cap.lines(), std::vector<std::string>{"  *** filter slot must be 1 to 10 not " + std::to_string(k)});
    }
    EXPECT_TRUE(smspars(10, "ten"));
    EXPECT_EQ(filinfo.phmname(10), padto("ten", 24));
}

}  // namespace
