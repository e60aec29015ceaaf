// Blank pixels (pixels without a value) in the files the writers make and
// the reader reads: the type and BLANK value a picture with blanks is
// written with, the data records, the BLANK card of an edited stored
// header, the library writer, and the reader's blanks (BLANK, ZBLANK) and
// values that arrive as the lowest 32-bit value.  Every file is read back
// with CFITSIO by a reader that honours BLANK and checked with fitsverify.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "common/blankpix.h"
#include "common/devices.h"
#include "common/frames.h"
#include "common/header.h"
#include "common/store.h"
#include "common/textfield.h"
#include "common/xovarm.h"
#include "picfile/fitslib.h"
#include "picfile/fitsread.h"
#include "picfile/fitswrite.h"
#include "support/blankframe.h"
#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::find_line;
using xovtest::TempDir;

constexpr std::int32_t B = kBlankPixel;
constexpr std::int32_t kLow = INT_MIN + 1;

// ---------------------------------------------------------------------------
// The type and scale of a picture with blank pixels.

struct BlankScalingCase {
    std::string label;
    std::vector<std::int32_t> values;
    float bscale, bzero;
    int bitpix;
    bool unscaled, blanks;
};

void PrintTo(const BlankScalingCase& c, std::ostream* os) { *os << c.label; }

class BlankScaling : public ::testing::TestWithParam<BlankScalingCase> {};

TEST_P(BlankScaling, BlankFileValueIsNeverAValue) {
    const BlankScalingCase c = GetParam();
    const auto n = static_cast<int>(c.values.size());
    const FitsScaling s = fitsscaling(c.values.data(), n, n, 1, c.bscale, c.bzero);
    EXPECT_EQ(s.bitpix, c.bitpix);
    EXPECT_EQ(s.unscaled, c.unscaled);
    EXPECT_EQ(s.blanks, c.blanks);
    // No value is written as the blank file value, and every value fits.
    const float bs = s.bscale, bz = s.bzero;
    for (const std::int32_t v : c.values) {
        if (is_blank(v)) continue;
        const double f = std::round((static_cast<double>(v) - bz) / bs);
        if (s.bitpix == 16) {
            EXPECT_GE(fitsvalue16(v, bs, bz), c.blanks ? -32767 : -32768) << v;
            EXPECT_LE(fitsvalue16(v, bs, bz), 32767) << v;
        } else {
            EXPECT_GE(f, c.blanks ? -2147483647.0 : -2147483648.0) << v;
            EXPECT_LE(f, 2147483647.0) << v;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlankScaling,
    ::testing::Values(
        BlankScalingCase{"values and blanks fit 16 bits", {88, B, 19936, -1, B}, 1, 0, 16, false, true},
        BlankScalingCase{"no blank", {88, 19936, -32768}, 1, 0, 16, false, false},
        BlankScalingCase{"a value at the 16-bit blank", {-32768, B}, 1, 0, 32, false, true},
        BlankScalingCase{"unsigned, a value at the blank", {0, 65535, B}, 1, 32768, 32, false, true},
        BlankScalingCase{"unsigned above the blank", {1, 65535, B}, 1, 32768, 16, false, true},
        BlankScalingCase{"scaled", {-60000, 60000, B}, 2, 0, 16, false, true},
        BlankScalingCase{"the lowest value held", {kLow, 5, B}, 1, 0, 32, false, true},
        BlankScalingCase{"an offset puts a value on the 32-bit blank", {kLow + 9, B}, 1, 10, 32, true, true},
        BlankScalingCase{"an offset puts a value below 32 bits", {kLow + 4, B}, 1, 10, 32, true, true},
        BlankScalingCase{"only blanks", {B, B, B}, 1, 0, 16, false, true},
        BlankScalingCase{"only blanks, no scale", {B, B}, 0, 0, 16, true, true}),
    xovtest::PrintedCaseName());

// ---------------------------------------------------------------------------
// The data records of a picture with blanks.

int be16(const std::string& s, std::size_t at) {
    return static_cast<std::int16_t>((static_cast<unsigned char>(s[at]) << 8) | static_cast<unsigned char>(s[at + 1]));
}
long long be32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(k)]);
    return static_cast<std::int32_t>(v);
}

struct RecordCase {
    std::string label;
    std::vector<std::int32_t> values;
    float bscale, bzero;
    int bitpix;
    std::vector<long long> file;  // the file values
    long long clipped;
};

void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.label; }

class BlankRecords : public ::testing::TestWithParam<RecordCase> {};

TEST_P(BlankRecords, BlankPixelsTakeTheBlankFileValue) {
    const RecordCase c = GetParam();
    const auto n = static_cast<int>(c.values.size());
    std::ostringstream out;
    const FitsDataResult r = fitsdataout(out, 0, c.values.data(), n, 1, n, 1, 1, c.bscale, c.bzero, c.bitpix, true);
    ASSERT_TRUE(r.ok);
    const std::string s = out.str();
    ASSERT_EQ(s.size(), 2880u);
    std::vector<long long> got;
    for (std::size_t k = 0; k < c.values.size(); ++k)
        got.push_back(c.bitpix == 16 ? be16(s, 2 * k) : be32(s, 4 * k));
    EXPECT_EQ(got, c.file);
    EXPECT_EQ(r.clipped, c.clipped);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlankRecords,
    ::testing::Values(
        // Scale 1 and a whole offset: the integer packing.
        RecordCase{"16 bits", {88, B, -32767, 32767}, 1, 0, 16, {88, -32768, -32767, 32767}, 0},
        RecordCase{"16 bits unsigned", {B, 1, 65535}, 1, 32768, 16, {-32768, -32767, 32767}, 0},
        // A value that does not fit is held above the blank value, never on it.
        RecordCase{"16 bits, a value held", {B, -40000, 5}, 1, 0, 16, {-32768, -32767, 5}, 1},
        // A scale: the single-precision packing.
        RecordCase{"16 bits scaled", {B, 5, -7}, 2, 0, 16, {-32768, 3, -4}, 0},
        RecordCase{"16 bits scaled, a value held", {B, -70000, 5}, 2, 0, 16, {-32768, -32767, 3}, 1},
        RecordCase{"32 bits", {B, kLow, INT_MAX, 0}, 1, 0, 32, {INT_MIN, kLow, INT_MAX, 0}, 0},
        RecordCase{"32 bits, a value held", {B, kLow + 5}, 1, 10, 32, {INT_MIN, kLow}, 1}),
    xovtest::PrintedCaseName());

TEST(BlankRecords, WithoutBlanksTheBytesAreThoseOfBefore) {
    // The same picture with and without the blank flag: a picture without
    // blank pixels is written the same either way.
    const std::vector<std::int32_t> v = {88, -32768, 32767, 0, 19936, -1};
    for (const int bitpix : {16, 32}) {
        std::ostringstream plain, flagged;
        ASSERT_TRUE(fitsdataout(plain, 0, v.data(), 6, 1, 6, 1, 1, 1.0f, 0.0f, bitpix, false).ok);
        const FitsScaling s = fitsscaling(v.data(), 6, 6, 1, 1.0f, 0.0f);
        EXPECT_FALSE(s.blanks);
        ASSERT_TRUE(fitsdataout(flagged, 0, v.data(), 6, 1, 6, 1, 1, 1.0f, 0.0f, bitpix, s.blanks).ok);
        EXPECT_EQ(plain.str(), flagged.str()) << bitpix;
    }
}

TEST(BlankHeader, MinimalHeaderNamesTheBlankValueOnlyWithBlanks) {
    std::string with, without;
    makefhd1(3, 2, "blanks", with, 0.0f, 1.0f, 16, true);
    makefhd1(3, 2, "blanks", without, 0.0f, 1.0f, 16, false);
    auto cardk = [](const std::string& b, int k) { return b.substr(static_cast<std::size_t>(k - 1) * 80, 80); };
    EXPECT_EQ(cardk(with, 8).substr(0, 30), "BLANK   =               -32768");
    EXPECT_EQ(cardk(with, 9), cardk(without, 8));  // OBJECT follows
    EXPECT_EQ(without.find("BLANK"), std::string::npos);
    std::string wide;
    makefhd1(3, 2, "blanks", wide, 0.0f, 1.0f, 32, true);
    EXPECT_EQ(cardk(wide, 8).substr(0, 30), "BLANK   =          -2147483648");
}

// ---------------------------------------------------------------------------
// Whole files: "wdis" of frames with blanks, the library writer, and the
// reader.

class BlankFiles : public ::testing::Test {
protected:
    TempDir tmp;
    static constexpr int kNu = 8, kNv = 6, kKf = 4;
    Pics p{dumpic(), kNu, kNv, kKf};

    void SetUp() override {
        reset();
        imagedir.imdir = padto(tmp.path().string() + "/", kImdirLen);
        xovarm.ibyte = 1;
    }
    void TearDown() override {
        std::fill_n(p.ixb, p.frame_words() * static_cast<std::size_t>(p.kf), 0);
        reset();
    }
    static void reset() {
        xovtest::reset_picture_records();
        xovarm.ibyte = 0;
    }
    std::vector<std::string> read(int nfr, const std::string& name) {
        ConsoleCapture cap("");
        int ir = 99;
        EXPECT_TRUE(rdkfits(nfr, name, 1, p, ir, 0));
        EXPECT_EQ(ir, 0) << name << "\n" << cap.output();
        return cap.lines();
    }
    std::vector<std::string> write(int nfr, const std::string& name) {
        ConsoleCapture cap("");
        int ir = 99;
        EXPECT_TRUE(wdkfits(nfr, name, 2, p, ir));
        return cap.lines();
    }
    std::string path(const std::string& name) const { return tmp.file(name); }
};

// The number of cards of a keyword in a file's header.
int cards_of(const xovtest::FitsRead& r, const std::string& key) {
    int n = 0;
    for (const std::string& c : r.cards) n += static_cast<int>(c.substr(0, 8) == padto(key, 8));
    return n;
}

struct StoredCase {
    std::string label;
    int bitpix;
    std::vector<std::string> cards;
    // Raw file value of pixel (i, j) of the 5 x 4 source: 10 j + i, or the
    // blank value where blank(i, j) (NaN in a real picture); the pixel's
    // value is the raw value plus offset (the BZERO card).
    long long blank_raw;
    int offset;
    bool unblank;     // the frame's blanks are given values before writing
    int out_bitpix;
};

void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.label; }

bool source_blank(int i, int j) { return (i == 2 && j == 1) || (j == 3 && i >= 3); }

class StoredBlankCard : public BlankFiles, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoredBlankCard, OneCardThatMarksExactlyTheBlankPixels) {
    const StoredCase c = GetParam();
    const auto value = [&c](int i, int j) { return c.offset + 10 * j + i; };
    xovtest::FitsUnit u{5, 4, c.bitpix, c.cards};
    if (c.bitpix < 0)
        u.real = [](int i, int j) { return source_blank(i, j) ? std::nan("") : 10.0 * j + i; };
    else
        u.pixel = [&c](int i, int j) { return source_blank(i, j) ? static_cast<int>(c.blank_raw) : 10 * j + i; };
    ASSERT_EQ(xovtest::write_fits(path("src.fits"), {u}), 0);
    read(1, "src");
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 5; ++i) ASSERT_EQ(is_blank(p.ix(i, j, 1)), source_blank(i, j)) << i << "," << j;
    if (c.unblank)
        for (int j = 1; j <= 4; ++j)
            for (int i = 1; i <= 5; ++i)
                if (source_blank(i, j)) p.ix(i, j, 1) = value(i, j);
    write(1, "out");

    const xovtest::FitsRead r = xovtest::read_fits(path("out.fits"));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.bitpix, c.out_bitpix);
    EXPECT_EQ(cards_of(r, "BLANK"), c.unblank ? 0 : 1);
    EXPECT_EQ(cards_of(r, "ZBLANK"), 0);
    if (!c.unblank) {
        EXPECT_EQ(r.keys.at("BLANK"), c.out_bitpix == 16 ? "-32768" : "-2147483648");
    }
    const xovtest::RealPicture got = xovtest::read_fits_real(path("out.fits"));
    ASSERT_EQ(got.status, 0);
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 5; ++i) {
            const bool blank = !c.unblank && source_blank(i, j);
            EXPECT_EQ(std::isnan(got.at(i, j)), blank) << i << "," << j;
            if (!blank) {
                EXPECT_EQ(got.at(i, j), value(i, j)) << i << "," << j;
            }
        }
    EXPECT_TRUE(xovtest::verified(path("out.fits")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoredBlankCard,
    ::testing::Values(
        StoredCase{"16 bits with its own blank value", SHORT_IMG, {"BLANK = 7"}, 7, 0, false, 16},
        StoredCase{"16 bits, blanks given values", SHORT_IMG, {"BLANK = 7"}, 7, 0, true, 16},
        StoredCase{"16 bits unsigned", SHORT_IMG, {"BZERO = 32768", "BLANK = 32767"}, 32767, 32768, false, 16},
        StoredCase{"32 bits", LONG_IMG, {"BLANK = -2147483648"}, INT_MIN, 0, false, 16},
        StoredCase{"32 bits, blanks given values", LONG_IMG, {"BLANK = -2147483648"}, INT_MIN, 0, true, 16},
        StoredCase{"real", FLOAT_IMG, {}, 0, 0, false, 16}),
    xovtest::PrintedCaseName());

TEST_F(BlankFiles, LibraryWriterMarksTheBlankPixels) {
    struct Case {
        std::string label;
        std::int32_t value;  // the value of the valued pixels beside the blanks
        int bitpix;
    };
    for (const Case& c : {Case{"16 bits", 1, 16}, Case{"32 bits", 70000, 32}, Case{"no blanks", 3, 16}}) {
        SCOPED_TRACE(c.label);
        const bool blanks = c.label != "no blanks";
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 4; ++i) p.ix(i, j, 1) = blanks && i == j ? B : c.value + i;
        const std::string name = path("lib" + std::to_string(c.bitpix) + (blanks ? "b" : "") + ".fits");
        {
            ConsoleCapture cap("");
            ASSERT_TRUE(wrtcfits(1, name, "mask", 4, 3, &p.ix(1, 1, 1), kNu, kNv));
        }
        const xovtest::FitsRead r = xovtest::read_fits(name);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.bitpix, c.bitpix);
        EXPECT_EQ(cards_of(r, "BLANK"), blanks ? 1 : 0);
        const xovtest::RealPicture got = xovtest::read_fits_real(name);
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 4; ++i) {
                EXPECT_EQ(std::isnan(got.at(i, j)), blanks && i == j) << i << "," << j;
                if (!(blanks && i == j)) {
                    EXPECT_EQ(got.at(i, j), c.value + i);
                }
            }
        EXPECT_TRUE(xovtest::verified(name));
    }
}

// What the reader makes of blank pixels and of values at the lowest 32-bit
// value, for each kind of storage.
struct ReadCase {
    std::string label;
    int bitpix;
    std::vector<std::string> cards;
    long long at_11, at_21;            // raw file values of pixels (1,1) and (2,1); the others 10 j + i
    std::int32_t want_11, want_21;     // what the frame holds there
    int offset;                        // the others hold 10 j + i + offset (the BZERO card)
    bool compressed;                   // the file is tile-compressed (its BLANK becomes ZBLANK)
    std::string line;                  // the reader's line, or empty for none
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.label; }

class BlankRead : public BlankFiles, public ::testing::WithParamInterface<ReadCase> {};

constexpr const char* kHeld1 = "  +++ 1 pixels beyond 32 bits held at the limits";

TEST_P(BlankRead, BlankExactlyWhereTheFileHasNoValue) {
    const ReadCase c = GetParam();
    xovtest::FitsUnit u{4, 3, c.bitpix, c.cards};
    u.pixel = [&c](int i, int j) {
        if (j == 1 && i == 1) return static_cast<int>(c.at_11);
        if (j == 1 && i == 2) return static_cast<int>(c.at_21);
        return 10 * j + i;
    };
    ASSERT_EQ(xovtest::write_fits(path("src.fits"), {u}), 0);
    if (c.compressed) {
        ASSERT_EQ(std::system(("fpack -D -O '" + path("src.fz") + "' '" + path("src.fits") + "'").c_str()), 0);
        ASSERT_FALSE(tmp.exists("src.fits"));
    }
    const auto lines = read(1, "src");
    EXPECT_EQ(p.ix(1, 1, 1), c.want_11);
    EXPECT_EQ(p.ix(2, 1, 1), c.want_21);
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 4; ++i)
            if (j > 1 || i > 2) {
                EXPECT_EQ(p.ix(i, j, 1), c.offset + 10 * j + i) << i << "," << j;
            }
    EXPECT_EQ(find_line(lines, kHeld1) >= 0, !c.line.empty() && c.line == kHeld1) << xovtest::joined(lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlankRead,
    ::testing::Values(
        ReadCase{"32 bits without BLANK", LONG_IMG, {}, INT_MIN, 5, kLow, 5, 0, false, kHeld1},
        ReadCase{"32 bits with BLANK", LONG_IMG, {"BLANK = -2147483648"}, INT_MIN, 5, B, 5, 0, false, ""},
        ReadCase{"32 bits with another BLANK", LONG_IMG, {"BLANK = 5"}, INT_MIN, 5, kLow, B, 0, false, kHeld1},
        ReadCase{"16 bits with BLANK", SHORT_IMG, {"BLANK = -32768"}, -32768, -32767, B, -32767, 0, false, ""},
        ReadCase{"16 bits without BLANK", SHORT_IMG, {}, -32768, -32767, -32768, -32767, 0, false, ""},
        ReadCase{"16 bits offset with BLANK", SHORT_IMG, {"BZERO = 32768", "BLANK = 0"}, 0, 1, B, 32769, 32768, false,
                 ""},
        ReadCase{"16 bits packed with BLANK", SHORT_IMG, {"BLANK = -32768"}, -32768, 9, B, 9, 0, true, ""},
        ReadCase{"32 bits packed with BLANK", LONG_IMG, {"BLANK = -2147483648"}, INT_MIN, 9, B, 9, 0, true, ""}),
    xovtest::PrintedCaseName());

}  // namespace
