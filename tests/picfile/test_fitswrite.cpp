// The FITS writers: the exact bytes of a small file with the minimal
// header, value conversion and rounding, byte order, record counts, the
// 32-bit fallback, the edited stored header (OBJECT, chips and
// tile-compressed pictures made primary, fixed-format keywords), file
// names, the directory entry with the overwrite question, and the library
// writer.  Every file written is read back with CFITSIO and checked with
// fitsverify.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/devices.h"
#include "common/frames.h"
#include "common/header.h"
#include "common/objcat.h"
#include "common/dirtable.h"
#include "common/store.h"
#include "common/textfield.h"
#include "common/xovarm.h"
#include "picfile/fitslib.h"
#include "picfile/fitsread.h"
#include "picfile/fitswrite.h"
#include "picfile/picdir.h"
#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::find_line;
using xovtest::TempDir;

// Matches a 24-character clock text: weekday, month, a day padded to two places, hh:mm:ss and a
// four-digit year. The HISTORY card of a written file is checked against it, because the time
// itself changes from run to run.
const std::regex kClock("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}");

// Reads the whole file in binary mode so that the header blanks and the zero bytes of the data
// come back exactly. If the file cannot be opened, nothing is copied and the result is empty.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}


using Fits = xovtest::FitsRead;
using xovtest::read_fits;
using xovtest::verified;

// Writes a FITS file: units (the first primary, the others image
// extensions) of w x h with pixel (i, j) of unit u = pattern(u, i, j), and
// extra cards as "KEY = value" templates.  The cards go in before the
// pixels: BSCALE and BZERO cards scale the values written.
struct Unit {
    // A width and height of 0 give a unit with only a header. The MadePrimary cases use one as an
    // empty primary ahead of two image extensions.
    int w = 0, h = 0;
    int bitpix = SHORT_IMG;
    std::vector<std::string> cards{};
};

// Gives every pixel a value that names its unit, row and column. For example, unit 2, column 3,
// row 5 gives 253. The tests rebuild their expected pixels from this formula.
int pattern(int u, int i, int j) { return 100 * u + 10 * j + i; }

// Every unit's filler lambda captures its own index u by value. As a result, extension u holds
// pattern(u, …) and not the values of the last unit. Because of the ASSERT, the calling test is
// marked failed if the writer returns a nonzero status.
void write_fits(const std::string& path, const std::vector<Unit>& units, bool checksum = false) {
    std::vector<xovtest::FitsUnit> fits;
    for (const Unit& un : units) {
        // u is taken before push_back, so it equals the index the new unit gets: 0 for the primary
        // unit and 1 and up for the extensions.
        const int u = static_cast<int>(fits.size());
        fits.push_back({un.w, un.h, un.bitpix, un.cards, [u](int i, int j) { return pattern(u, i, j); }, true});
    }
    ASSERT_EQ(xovtest::write_fits(path, fits, checksum), 0) << path;
}

// Big-endian 16-bit and 32-bit values of a byte text.
int be16(const std::string& s, std::size_t at) {
    // Joins the two bytes high byte first, then casts to int16_t so the sign returns. For example,
    // bytes FF FE give -2, not 65534.
    return static_cast<std::int16_t>((static_cast<unsigned char>(s[at]) << 8) | static_cast<unsigned char>(s[at + 1]));
}
long long be32(const std::string& s, std::size_t at) {
    // The bytes build up in an unsigned value so that shifting a high bit is well defined. The
    // cast to int32_t at the end gives back negative values, such as FF FF FF FF giving -1.
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(k)]);
    return static_cast<std::int32_t>(v);
}

// Every test gets a fresh temporary image directory and a picture store p of kKf frames. Each
// frame is kNu columns by kNv rows, and the tests fill a smaller corner of it.
class FitsWrite : public ::testing::Test {
protected:
    TempDir tmp;
    static constexpr int kNu = 8, kNv = 6, kKf = 4;
    Pics p{dumpic(), kNu, kNv, kKf};

    void SetUp() override {
        reset();
        // The directory name ends in a slash and is padded to its fixed field length. File names
        // such as "ex" then resolve to tmp/ex.fits, the path that path() reads back.
        imagedir.imdir = padto(tmp.path().string() + "/", kImdirLen);
        // In the byte-order test, ibyte 1 gives big-endian data values. The byte-exact
        // expectations of these tests rely on that order.
        xovarm.ibyte = 1;
    }
    void TearDown() override {
        // Zeroes every frame of p, so the next test finds zeros wherever its own frame() does not
        // write.
        std::fill_n(p.ixb, p.frame_words() * static_cast<std::size_t>(p.kf), 0);
        reset();
    }
    // Runs before and after each test, so that no picture records or byte-order setting carry over
    // from one test to the next.
    static void reset() {
        xovtest::reset_picture_records();
        xovarm.ibyte = 0;
    }
    // Frame nfr of p holds a w x h picture with pixel (i, j) = value(i, j).
    template <class F>
    void frame(const Pics& q, int nfr, int w, int h, F value, const std::string& comment = "") {
        // Indices are 1-based, as in p.ix. Only the w by h corner is filled, and the frame's
        // recorded size (nii, njj) is set to that corner.
        for (int j = 1; j <= h; ++j)
            for (int i = 1; i <= w; ++i) q.ix(i, j, nfr) = value(i, j);
        pic.nii(nfr) = w;
        pic.njj(nfr) = h;
        // The comment is padded to its fixed length. It is what the minimal header and the stored
        // header use for the OBJECT card.
        picc.ncomc(nfr) = padto(comment, kComcLen);
    }
    // wdkfits with `input` as the answers; the output lines.
    std::vector<std::string> write(int nfr, const std::string& name, int irep, const std::string& input = "",
                                   int* ir_out = nullptr) {
        return write_with(p, nfr, name, irep, input, ir_out);
    }
    std::vector<std::string> write_with(const Pics& q, int nfr, const std::string& name, int irep,
                                        const std::string& input = "", int* ir_out = nullptr) {
        ConsoleCapture cap(input);
        // ir starts at 99, so a test can see that wdkfits really set it. In these tests, wdkfits
        // returns true even when it sets ir to -1 and writes nothing.
        int ir = 99;
        // The write is expected to return true here. Failure is read from ir and from the printed
        // lines.
        EXPECT_TRUE(wdkfits(nfr, name, irep, q, ir));
        if (ir_out != nullptr) *ir_out = ir;
        return cap.lines();
    }
    std::vector<std::string> read(int nfr, const std::string& name) {
        ConsoleCapture cap("");
        int ir = 99;
        // Every read must succeed with ir 0, because the following write steps depend on the
        // header and frame that the read stores.
        EXPECT_TRUE(rdkfits(nfr, name, 1, p, ir, 0));
        EXPECT_EQ(ir, 0) << name;
        return cap.lines();
    }
    std::string path(const std::string& name) const { return tmp.file(name); }
};

// ---------------------------------------------------------------------------
// The minimal header and the data records, byte by byte.

TEST_F(FitsWrite, ThreeByTwoFrameGivesTheExactMinimalFile) {
    // A 3 by 2 frame holding 1 to 6 in row order. The expected data bytes below follow from these
    // values.
    frame(p, 1, 3, 2, [](int i, int j) { return 3 * (j - 1) + i; }, "test");
    headerst.bscst(1) = 1.0f;
    headerst.bzest(1) = 0.0f;
    int ir = 99;
    // irep 2 writes the file without the directory step. With no stored header, the minimal header
    // is used.
    const auto lines = write(1, "ex", 2, "", &ir);
    EXPECT_EQ(ir, 0);
    EXPECT_GE(find_line(lines, " bzero  0.0  bscale  1.0"), 0);
    EXPECT_GE(find_line(lines, "  No default fits header.  simple header used:  0.0 0"), 0);
    EXPECT_GE(find_line(lines, "  bscale  1.0  bzero  0.0 nfr  1"), 0);

    // The file is one 2880-byte header record plus one 2880-byte data record. Its 12 data bytes
    // are padded with zeros to a whole record.
    const std::string f = read_file(path("ex.fits"));
    ASSERT_EQ(f.size(), 5760u);
    const std::vector<std::string> want = {
        "SIMPLE  =                    T  /  FITS STANDARD",
        "BITPIX  =                   16  /  FITS BITS/PIXEL",
        "NAXIS   =                    2  /  NUMBER OF AXES",
        "NAXIS1  =                    3  /",
        "NAXIS2  =                    2  /",
        "BSCALE  =    1" + std::string(20, ' ') + "/ PIX= FITS*BS + BZ",
        "BZERO   =    0" + std::string(20, ' ') + "/ PIX= FITS*BS + BZ",
        "OBJECT  = 'test                '",
    };
    // Every card is exactly 80 characters, so card k starts at byte 80·(k−1). padto supplies the
    // trailing blanks the FITS layout requires.
    for (std::size_t k = 0; k < want.size(); ++k)
        EXPECT_EQ(f.substr(k * 80, 80), padto(want[k], 80)) << "card " << k + 1;
    // Columns named by the layout: the value of card 4 ends in column 30,
    // the comment slash of card 6 stands in column 35.
    EXPECT_EQ(f[3 * 80 + 29], '3');
    EXPECT_EQ(f[5 * 80 + 34], '/');
    // Card 9 has 25 characters of text, then the 24-character clock, then 31 blanks: 25 + 24 + 31
    // = 80.
    const std::string history = f.substr(8 * 80, 80);
    EXPECT_EQ(history.substr(0, 25), "HISTORY = Saved from XOV ");
    EXPECT_TRUE(std::regex_match(history.substr(25, 24), kClock)) << history;
    EXPECT_EQ(history.substr(49), std::string(31, ' '));
    EXPECT_EQ(f.substr(9 * 80, 80), padto("END", 80));
    // Ten cards take 800 bytes, and END is the tenth. The remaining 2080 bytes of the header
    // record must be blanks.
    EXPECT_EQ(f.substr(10 * 80, 2880 - 800), std::string(2880 - 800, ' '));
    const std::string data = f.substr(2880);
    // The six values are written as big-endian 16-bit integers, 12 bytes in all. The rest of the
    // record is zero fill.
    EXPECT_EQ(data.substr(0, 12), std::string("\0\1\0\2\0\3\0\4\0\5\0\6", 12));
    EXPECT_EQ(data.substr(12), std::string(2880 - 12, '\0'));

    const Fits r = read_fits(path("ex.fits"));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.bitpix, 16);
    EXPECT_EQ(r.pix, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(verified(path("ex.fits")));
    // Without a directory entry (irep 2) the directory is untouched.
    EXPECT_EQ(dir.nof, 0);
    EXPECT_FALSE(tmp.exists("xovdir.dat"));
}

// makefhd writes into the shared header block. The test shows that its second argument becomes
// NAXIS1 and that BSCALE 0.5 is written as 0.500000 and BZERO 32768 as 3.276800E04. OBJECT keeps
// the first 20 characters of the 22-character name, and nhb stays 0.
TEST(FitsHeader, MakefhdAndMakefhd1BuildTheMinimalBlock) {
    header = header_t{};
    header.bzero = 32768.0f;
    header.bscale = 0.5f;
    {
        ConsoleCapture cap("");
        makefhd(1, 40000, 7, 0, "a twenty-two char name");
        EXPECT_EQ(cap.lines(), (std::vector<std::string>{" 32768.0 3.276800E04"}));
    }
    const std::string_view h(header.headblk);
    EXPECT_EQ(h.substr(3 * 80, 33), "NAXIS1  =                40000  /");
    EXPECT_EQ(h.substr(5 * 80, 53), "BSCALE  =    0.500000             / PIX= FITS*BS + BZ");
    EXPECT_EQ(h.substr(6 * 80, 53), "BZERO   =    3.276800E04          / PIX= FITS*BS + BZ");
    EXPECT_EQ(h.substr(7 * 80, 80), padto("OBJECT  = 'a twenty-two char na'", 80));
    EXPECT_EQ(header.nhb, 0);

    std::string block;
    // Unlike makefhd, makefhd1 fills a block the caller passes in. The last argument, 32, becomes
    // BITPIX, and the whole block is one 2880-byte record ending in END.
    makefhd1(5, 9, " temporary file   with a quote ' and more", block, 0.0f, 1.0f, 32);
    ASSERT_EQ(block.size(), 2880u);
    EXPECT_EQ(block.substr(80, 80), padto("BITPIX  =                   32  /  FITS BITS/PIXEL", 80));
    // All 36 characters of the name, the quote written twice.
    EXPECT_EQ(block.substr(7 * 80, 80), padto("OBJECT  = ' temporary file   with a quote '' and'", 80));
    EXPECT_EQ(block.substr(9 * 80, 80), padto("END", 80));
}

TEST(FitsHeader, ByteSwapExchangesEachPair) {
    unsigned char b[6] = {1, 2, 3, 4, 5, 6};
    // A count of 4 swaps only the first two pairs. Bytes 5 and 6 stay where they are, which shows
    // the count is in bytes.
    byte_swap(b, 4);
    EXPECT_EQ(std::vector<int>(b, b + 6), (std::vector<int>{2, 1, 4, 3, 5, 6}));
}

// ---------------------------------------------------------------------------
// Values, rounding and byte order of the data records.

struct ValueCase {
    std::int32_t p;
    float bscale, bzero;
    int bitpix;
    // The value is read at byte 0 as a signed 16-bit or 32-bit number, matching bitpix.
    long long file;      // the value in the file
    long long clipped;   // values held at a limit
};

void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.p << " scale " << c.bscale << " offset " << c.bzero << " in " << c.bitpix << " bits";
}

class DataValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(DataValues, ConvertRoundAndHoldAtTheLimits) {
    const ValueCase c = GetParam();
    std::ostringstream out;
    // One pixel: 0 header records before it, a 1 by 1 frame and corner, and ibyte 1. Every call
    // writes whole 2880-byte records, so even one value fills a full record.
    const FitsDataResult r = fitsdataout(out, 0, &c.p, 1, 1, 1, 1, 1, c.bscale, c.bzero, c.bitpix);
    ASSERT_TRUE(r.ok);
    const std::string s = out.str();
    ASSERT_EQ(s.size(), 2880u);
    EXPECT_EQ(c.bitpix == 16 ? be16(s, 0) : be32(s, 0), c.file);
    EXPECT_EQ(r.clipped, c.clipped);
}

// Each file value is (p − bzero)/bscale, rounded half away from zero and held at the type's limit.
// For example, (110 − 100)/2 = 5, 0 under offset 32768 gives −32768, and 70000 in 16 bits is held
// at 32767 with clipped 1. In 32 bits, 2000000000/0.5 = 4e9 is held at 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataValues,
    ::testing::Values(ValueCase{5, 2, 0, 16, 3, 0},           // 2.5 rounds away from zero
                      ValueCase{-5, 2, 0, 16, -3, 0},         // -2.5 likewise
                      ValueCase{4, 2, 0, 16, 2, 0},           //
                      ValueCase{7, 0.5f, 0, 16, 14, 0},       //
                      ValueCase{0, 1, 32768, 16, -32768, 0},  // unsigned 16-bit convention
                      ValueCase{65535, 1, 32768, 16, 32767, 0},
                      ValueCase{110, 2, 100, 16, 5, 0},
                      ValueCase{70000, 1, 0, 16, 32767, 1},    // held, not wrapped to 4464
                      ValueCase{-40000, 1, 0, 16, -32768, 1},  // held, not wrapped to 25536
                      ValueCase{70000, 1, 0, 32, 70000, 0},
                      ValueCase{-2147483647 - 1, 1, 0, 32, -2147483647LL - 1, 0},
                      ValueCase{2147483647, 1, 0, 32, 2147483647, 0},  // exact in 32 bits, unlike a float
                      ValueCase{-5, 2, 0, 32, -3, 0},
                      ValueCase{2000000000, 0.5f, 0, 32, 2147483647, 1}),
    xovtest::PrintedCaseName());

// pack16 gives fitsvalue16's value, and refuses what does not fit, for
// every scale: with scale 1 and a whole offset it works in integers.
TEST(Pack16, SameAsTheSingleFormulaForEveryScale) {
    // The values lie around the 16-bit limits, around 2^24 (where float stops holding every
    // integer), and around 2^23 ± 32768. These are the places where an integer path and a float
    // path could disagree.
    const std::vector<std::int32_t> values = {0,      1,       -1,        32767,     32768,     -32768,   -32769,
                                              65535,  65536,   100,       -100,      16777215,  16777216, 16777217,
                                              -16777217, 8388608 + 32767, 8388608 + 32768, 8388608 - 32768,
                                              2147483647, -2147483647 - 1, 123457};
    const std::pair<float, float> scales[] = {{1.0f, 0.0f},       {1.0f, 32768.0f}, {1.0f, -100.0f},
                                              {1.0f, 8388608.0f}, {1.0f, 0.5f},     {2.0f, 100.0f},
                                              {1.0f, 16777216.0f}};
    // Every value is tried under every scale, with and without swapping. fitsvalue16 serves as the
    // reference value each time.
    for (const auto& [bscale, bzero] : scales)
        for (const std::int32_t v : values)
            for (const bool swap : {false, true}) {
                std::int16_t out = 0;
                const std::int32_t want = fitsvalue16(v, bscale, bzero);
                // pack16 must return false exactly when the reference value lies outside −32768 to
                // 32767. When it returns false, out is not compared.
                const bool fits = want >= -32768 && want <= 32767;
                EXPECT_EQ(pack16(&v, 1, 1, 1, bscale, bzero, swap, &out), fits) << v << " " << bscale << " " << bzero;
                if (!fits) continue;
                auto u = static_cast<std::uint16_t>(out);
                // With swap set, the two bytes of out are exchanged back before the comparison, so
                // both orders are checked against the same reference value.
                if (swap) u = static_cast<std::uint16_t>((u >> 8) | (u << 8));
                EXPECT_EQ(static_cast<std::int16_t>(u), want) << v << " " << bscale << " " << bzero;
            }
}

TEST(DataRecords, ByteOrderFollowsIbyte) {
    // The first value shows the order within 16 bits. The second has four distinct bytes, so the
    // order within 32 bits can be seen.
    const std::int32_t v[2] = {1, 0x01020304};
    struct Case {
        int ibyte, bitpix;
        std::string first;
    };
    for (const Case& c : {Case{1, 16, std::string("\0\1", 2)}, Case{0, 16, std::string("\1\0", 2)},
                          Case{1, 32, std::string("\0\0\0\1\1\2\3\4", 8)}, Case{0, 32, std::string("\1\0\0\0\4\3\2\1", 8)}}) {
        std::ostringstream out;
        // The corner is 2 values wide in 32 bits and 1 value wide in 16 bits, so the bytes
        // compared come from the value or values written. ibyte 1 gives big-endian bytes, and
        // ibyte 0 reverses the bytes of each value.
        ASSERT_TRUE(fitsdataout(out, 0, v, 2, 1, c.bitpix == 32 ? 2 : 1, 1, c.ibyte, 1.0f, 0.0f, c.bitpix).ok);
        EXPECT_EQ(out.str().substr(0, c.first.size()), c.first) << "ibyte " << c.ibyte << " bitpix " << c.bitpix;
    }
}

struct RecordCase {
    int ni, nj, bitpix, h;
    // records is the value bytes (ni·nj·bitpix/8) rounded up to whole 2880-byte records.
    std::size_t records;  // data records written
};

void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.ni << "x" << c.nj << " in " << c.bitpix << " bits after " << c.h << " records";
}

class DataRecordCount : public ::testing::TestWithParam<RecordCase> {};

TEST_P(DataRecordCount, WholeRecordsFromRecordHPlusOne) {
    const RecordCase c = GetParam();
    // Each memory row is 3 values wider than the corner. This checks that only the first ni values
    // of each row are written, with the stride taken from nu.
    const int nu = c.ni + 3;  // rows are longer than the corner written
    std::vector<std::int32_t> pic(static_cast<std::size_t>(nu * c.nj), 7);
    std::ostringstream out;
    // h records of 'H' go into the stream before the data. They must come back unchanged, and the
    // data must start right after them.
    const std::string head(static_cast<std::size_t>(c.h) * 2880, 'H');
    out << head;
    ASSERT_TRUE(fitsdataout(out, c.h, pic.data(), nu, c.nj, c.ni, c.nj, 1, 1.0f, 0.0f, c.bitpix).ok);
    const std::string s = out.str();
    ASSERT_EQ(s.size(), head.size() + c.records * 2880);
    EXPECT_EQ(s.substr(0, head.size()), head);
    // The values, then zeros to the end of the last record.
    const std::size_t width = static_cast<std::size_t>(c.bitpix / 8);
    const std::size_t values = static_cast<std::size_t>(c.ni * c.nj);
    for (std::size_t k = 0; k < values; ++k) {
        const std::size_t at = head.size() + k * width;
        ASSERT_EQ(c.bitpix == 16 ? be16(s, at) : be32(s, at), 7) << "value " << k;
    }
    // After the values, zeros run to the end of the last record. No partial record is left.
    EXPECT_EQ(s.substr(head.size() + values * width), std::string(c.records * 2880 - values * width, '\0'));
}

// Examples: 1440×2×2 = 5760 bytes gives exactly 2 records, and 1441×2×2 = 5764 bytes gives 3. 721
// values × 4 bytes = 2884 bytes gives 2 records. An empty 0×0 corner writes no records at all,
// even after a header.
INSTANTIATE_TEST_SUITE_P(Cases, DataRecordCount,
                         ::testing::Values(RecordCase{3, 2, 16, 0, 1}, RecordCase{1440, 2, 16, 0, 2},
                                           RecordCase{1440, 2, 16, 1, 2}, RecordCase{1441, 2, 16, 1, 3},
                                           RecordCase{1440, 1, 16, 0, 1}, RecordCase{720, 1, 32, 0, 1},
                                           RecordCase{721, 1, 32, 2, 2}, RecordCase{0, 0, 16, 1, 0}),
                         xovtest::PrintedCaseName());

TEST(DataRecords, CornerLargerThanTheFrameWritesNothing) {
    std::int32_t v[4] = {1, 2, 3, 4};
    // A corner wider (3) or taller (3) than the 2 by 2 frame makes the call fail before any byte
    // reaches the stream.
    for (auto [ni, nj] : {std::pair{3, 1}, std::pair{2, 3}}) {
        std::ostringstream out;
        EXPECT_FALSE(fitsdataout(out, 0, v, 2, 2, ni, nj, 1, 1.0f, 0.0f).ok);
        EXPECT_TRUE(out.str().empty());
    }
}

// ---------------------------------------------------------------------------
// The type a picture needs.

struct ScalingCase {
    std::vector<std::int32_t> values;
    float bscale, bzero;
    int bitpix;
    bool unscaled;
};

void PrintTo(const ScalingCase& c, std::ostream* os) {
    *os << c.values.size() << " values, scale " << c.bscale << " offset " << c.bzero;
}

class Scaling : public ::testing::TestWithParam<ScalingCase> {};

TEST_P(Scaling, SixteenBitsWhenEveryValueFits) {
    const ScalingCase c = GetParam();
    // The value count is passed as both the row length and the corner width, with 1 row, so the
    // values form one row.
    const FitsScaling s = fitsscaling(c.values.data(), static_cast<int>(c.values.size()),
                                      static_cast<int>(c.values.size()), 1, c.bscale, c.bzero);
    EXPECT_EQ(s.bitpix, c.bitpix);
    EXPECT_EQ(s.unscaled, c.unscaled);
    // When the values cannot be held under the given scale, fitsscaling reports them as unscaled,
    // with BSCALE 1 and BZERO 0.
    EXPECT_EQ(s.bscale, c.unscaled ? 1.0f : c.bscale);
    EXPECT_EQ(s.bzero, c.unscaled ? 0.0f : c.bzero);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// 16 bits are used when every scaled value fits, otherwise 32 bits. For example, scale 2 turns
// 60000 and −65535 into 30000 and −32767.5, and the second rounds to −32768, which still fits.
// Scale 1e−8 gives 1e10, which fits no integer type, so the raw values are used. A zero or NaN
// scale is never applied.
INSTANTIATE_TEST_SUITE_P(
    Cases, Scaling,
    ::testing::Values(ScalingCase{{1, 2, 3, -32768, 32767}, 1, 0, 16, false},
                      ScalingCase{{1, 32768}, 1, 0, 32, false},           // one value beyond
                      ScalingCase{{0, 65535}, 1, 32768, 16, false},       // fits under its offset
                      ScalingCase{{60000, -65535}, 2, 0, 16, false},      // fits under its scale
                      ScalingCase{{65536}, 1, 32768, 32, false},
                      ScalingCase{{100}, 0.001f, 0, 32, false},           // 100000 needs 32 bits
                      ScalingCase{{100, -5}, 1e-8f, 0, 16, true},         // 1e10 fits no integer type
                      ScalingCase{{2000000000}, 0.5f, 0, 32, true},
                      ScalingCase{{5}, 0, 7, 16, true},                   // no scale at all
                      ScalingCase{{5}, kNaN, 0, 16, true}),
    xovtest::PrintedCaseName());

// ---------------------------------------------------------------------------
// wdkfits: type, size and records of whole files.

struct FileCase {
    int ni, nj;
    // The values count up in row order and end at top, at the last pixel. The first pixel holds
    // top − ni·nj + 1.
    std::int32_t top;       // largest value; the others count up to it
    int bitpix;
    std::size_t bytes;
    bool warned;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.ni << "x" << c.nj << " up to " << c.top; }

class WholeFile : public FitsWrite, public ::testing::WithParamInterface<FileCase> {};

TEST_P(WholeFile, TypeAndRecordsOfTheFile) {
    const FileCase c = GetParam();
    // q is sized exactly to the picture, so the whole frame is written and the rows have no extra
    // width.
    const Pics q{dumpic(), c.ni, c.nj, 2};
    frame(q, 1, c.ni, c.nj, [&](int i, int j) { return c.top - (c.nj - j) * c.ni - (c.ni - i); }, "big");
    const auto lines = write_with(q, 1, "big", 2);
    const bool warned = find_line(lines, "  +++ values do not fit 16 bits: picture written with 32-bit integers") >= 0;
    EXPECT_EQ(warned, c.warned);
    // The size is one header record plus the data records. For example, 721 values × 4 bytes =
    // 2884 bytes needs two 2880-byte records.
    EXPECT_EQ(read_file(path("big.fits")).size(), c.bytes);
    const Fits r = read_fits(path("big.fits"));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.bitpix, c.bitpix);
    ASSERT_EQ(r.pix.size(), static_cast<std::size_t>(c.ni * c.nj));
    EXPECT_EQ(r.pix.front(), c.top - c.ni * c.nj + 1);
    EXPECT_EQ(r.pix.back(), c.top);
    EXPECT_TRUE(verified(path("big.fits")));
    // q's two frames are zeroed after the test, as TearDown does for p.
    std::fill_n(q.ixb, q.frame_words() * 2, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, WholeFile,
                         ::testing::Values(FileCase{1440, 2, 2880, 16, 2880 + 2 * 2880, false},
                                           FileCase{1441, 1, 1441, 16, 2880 + 2 * 2880, false},
                                           FileCase{720, 1, 70000, 32, 2880 + 2880, true},
                                           FileCase{721, 1, 70000, 32, 2880 + 2 * 2880, true}),
                         xovtest::PrintedCaseName());

TEST_F(FitsWrite, ValuesBeyond16BitsAreWrittenAs32BitsWithTheStoredHeader) {
    // A 32-bit picture with values up to 70000, read and written back.
    write_fits(path("deep.fits"), {Unit{4, 3, LONG_IMG, {"BZERO = 0", "BSCALE = 1", "OBJECT = 'deep'"}}});
    // The 4 by 3 picture starts as pattern(0, i, j), all at most 34. Only row 3 is then raised to
    // 69996 to 69999.
    read(1, "deep");
    for (int i = 1; i <= 4; ++i) p.ix(i, 3, 1) = 70000 - i;
    const auto lines = write(1, "deep2", 2);
    // The stored header said 32 bits already. The test checks that the writer prints the warning
    // and keeps BITPIX 32 in card 2.
    EXPECT_GE(find_line(lines, "  +++ values do not fit 16 bits: picture written with 32-bit integers"), 0);
    const Fits r = read_fits(path("deep2.fits"));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.bitpix, 32);
    EXPECT_EQ(r.cards.at(1).substr(0, 30), "BITPIX  =                   32");
    std::vector<int> want;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 4; ++i) want.push_back(j == 3 ? 70000 - i : pattern(0, i, j));
    EXPECT_EQ(r.pix, want);
    EXPECT_TRUE(verified(path("deep2.fits")));
}

TEST_F(FitsWrite, ScaleThatCannotHoldTheValuesIsReplacedInTheHeader) {
    // BSCALE 0.001 from the file; values of 3e6 would need 3e9 in the file.
    write_fits(path("fine.fits"), {Unit{2, 2, SHORT_IMG, {"BSCALE = 0.001", "BZERO = 5.0"}}});
    // The read stores the file's BSCALE 0.001 and BZERO 5 as the frame's scale.
    read(1, "fine");
    // (3000000 − 5)/0.001 is about 3e9, beyond the 32-bit maximum of 2147483647. So the picture is
    // written unscaled, and in 32 bits because 3000000 is over 32767.
    p.ix(1, 1, 1) = 3000000;
    const auto lines = write(1, "fine2", 2);
    EXPECT_GE(find_line(lines, "  +++ values do not fit 32 bits under BSCALE and BZERO: written unscaled"), 0);
    EXPECT_GE(find_line(lines, "  bscale  1.0  bzero  0.0 nfr  1"), 0);
    const Fits r = read_fits(path("fine2.fits"));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.bitpix, 32);
    EXPECT_EQ(r.keys.at("BSCALE"), "1");
    EXPECT_EQ(r.keys.at("BZERO"), "0");
    EXPECT_EQ(r.pix, (std::vector<int>{3000000, p.ix(2, 1, 1), p.ix(1, 2, 1), p.ix(2, 2, 1)}));
    EXPECT_TRUE(verified(path("fine2.fits")));
}

// ---------------------------------------------------------------------------
// The stored header edited.

TEST_F(FitsWrite, OnlyTheObjectCardIsReplaced) {
    write_fits(path("obj.fits"),
               {Unit{3, 2, SHORT_IMG,
                     {"OBJECT = 'old name'", "OBJRA = '12:00:00'", "OBJDEC = '-30:00:00'", "OBJEPOCH = 2000.0",
                      "EXPTIME = 30.0"}}},
               true);
    read(1, "obj");
    picc.ncomc(1) = padto("a comment longer than eighteen", kComcLen);
    write(1, "obj2", 2);
    const Fits r = read_fits(path("obj2.fits"));
    ASSERT_EQ(r.status, 0);
    // OBJECT keeps the first 18 characters of the new comment, "a comment longer t". The other
    // OBJ-prefixed cards and EXPTIME pass through unchanged.
    EXPECT_EQ(r.keys.at("OBJECT"), "'a comment longer t'");
    EXPECT_EQ(r.keys.at("OBJRA"), "'12:00:00'");
    EXPECT_EQ(r.keys.at("OBJDEC"), "'-30:00:00'");
    EXPECT_EQ(r.keys.at("OBJEPOCH"), "2000.0");
    EXPECT_EQ(r.keys.at("EXPTIME"), "30.0");
    // Checksums of the old file would no longer match.
    EXPECT_EQ(r.keys.count("CHECKSUM"), 0u);
    EXPECT_EQ(r.keys.count("DATASUM"), 0u);
    EXPECT_EQ(r.pix, (std::vector<int>{11, 12, 13, 21, 22, 23}));
    EXPECT_TRUE(verified(path("obj2.fits")));
}

struct PrimaryCase {
    std::string label;
    std::string read_name;  // what "rdis" is given
    bool fpack;             // the file is tile-compressed as name.fz
};

void PrintTo(const PrimaryCase& c, std::ostream* os) { *os << c.label; }

class MadePrimary : public FitsWrite, public ::testing::WithParamInterface<PrimaryCase> {};

TEST_P(MadePrimary, HeaderOfAnExtensionBecomesAPrimaryHeader) {
    const PrimaryCase c = GetParam();
    // An empty primary unit and two image extensions. Extension 2 holds pattern(2, i, j) under
    // BZERO 32768, and its header is the one expected in the output.
    write_fits(path("src.fits"), {Unit{0, 0, SHORT_IMG, {"NEXTEND = 2"}},
                                  Unit{4, 2, SHORT_IMG, {"EXTNAME = 'ccd1'", "INHERIT = T", "GAIN = 2.5"}},
                                  Unit{3, 5, SHORT_IMG, {"EXTNAME = 'ccd2'", "INHERIT = T", "GAIN = 3.5", "BZERO = 32768"}}});
    if (c.fpack) {
        // fpack -D removes the input after compressing, so only src.fz is left. The read must then
        // find the tile-compressed chip through the same "src^2".
        ASSERT_EQ(std::system(("fpack -D -O '" + path("src.fz") + "' '" + path("src.fits") + "'").c_str()), 0);
        ASSERT_FALSE(tmp.exists("src.fits"));
    }
    read(1, c.read_name);
    const std::string_view first = header.hdr(1);
    EXPECT_EQ(first.substr(0, 8), "XTENSION") << "the frame's header comes from an extension";
    write(1, "out", 2);

    const Fits r = read_fits(path("out.fits"));
    ASSERT_EQ(r.status, 0) << c.label;
    EXPECT_EQ(r.cards.at(0).substr(0, 30), "SIMPLE  =                    T");
    EXPECT_EQ(r.bitpix, 16);
    EXPECT_EQ(r.n1, 3);
    EXPECT_EQ(r.n2, 5);
    // Both extension cards and tile-compression cards must disappear when the header becomes
    // primary. EXTNAME and GAIN stay as they were.
    for (const char* gone : {"XTENSION", "PCOUNT", "GCOUNT", "INHERIT", "TFIELDS", "TTYPE1", "TFORM1", "ZIMAGE",
                             "ZBITPIX", "ZNAXIS", "ZNAXIS1", "ZTILE1", "ZCMPTYPE", "ZNAME1", "ZVAL1", "ZSIMPLE",
                             "CHECKSUM", "DATASUM"})
        EXPECT_EQ(r.keys.count(gone), 0u) << gone;
    // The EXTNAME value is padded to 8 characters, the form in which the source file was written.
    EXPECT_EQ(r.keys.at("EXTNAME"), "'ccd2    '");
    EXPECT_EQ(r.keys.at("GAIN"), "3.5");
    std::vector<int> want;
    for (int j = 1; j <= 5; ++j)
        for (int i = 1; i <= 3; ++i) want.push_back(pattern(2, i, j));
    EXPECT_EQ(r.pix, want);
    EXPECT_TRUE(verified(path("out.fits")));
}

INSTANTIATE_TEST_SUITE_P(Cases, MadePrimary,
                         ::testing::Values(PrimaryCase{"chip", "src^2", false}, PrimaryCase{"fz chip", "src^2", true}),
                         [](const auto& info) { return info.param.fpack ? std::string("fz") : std::string("chip"); });

TEST_F(FitsWrite, StoredHeaderRulesForSizeTypeHistoryAndEnd) {
    // A header as another program may leave it: free-format sizes, a
    // floating-point type, EXTEND, a blank card, a keyword beginning with
    // END, a third axis, OBJECT in block 2 and no END card at all.
    std::vector<std::string> cards = {
        "SIMPLE  =                    T",
        "BITPIX  = -32 / float",
        "NAXIS   = 3",
        "NAXIS1  = 100 / width",
        "NAXIS2  =                  200 / height",
        "NAXIS3  =                    1",
        "EXTEND  =                    T / may have extensions",
        "ENDTIME = '12:00:00'",
        "        a card without keyword",
        "",
        "",
    };
    while (cards.size() < 40) cards.push_back("COMMENT filler " + std::to_string(cards.size()));
    cards.push_back("OBJECT  = 'in block two'");
    std::string text;
    for (const auto& c : cards) text += padto(c, 80);
    // Two stored blocks with a scale of 1 make the writer edit this header instead of building the
    // minimal one.
    headerst.headbst(1) = padto(text, kBlockLen * kMaxBlocks);
    headerst.nhbst(1) = 2;
    headerst.bscst(1) = 1.0f;
    headerst.bzest(1) = 0.0f;
    frame(p, 1, 2, 3, [](int i, int j) { return i * j; }, "rules");
    write(1, "rules", 2);
    const std::string f = read_file(path("rules.fits"));
    // Two header blocks plus one data record. The 2 by 3 picture takes only 12 bytes.
    ASSERT_EQ(f.size(), 2 * 2880u + 2880u);
    auto cardk = [&](int k) { return f.substr(static_cast<std::size_t>(k - 1) * 80, 80); };
    // NAXIS3 is dropped, so every card after NAXIS2 sits one place earlier than in the input.
    // OBJECT moves from card 41 to card 40, and END lands at card 71.
    EXPECT_EQ(cardk(2).substr(0, 30), "BITPIX  =                   16");
    EXPECT_EQ(cardk(3).substr(0, 30), "NAXIS   =                    2");
    // The input comment began inside columns 11 to 30, the field the new value takes, so it is
    // lost. The NAXIS2 comment begins after column 30 and is kept.
    EXPECT_EQ(cardk(4), padto("NAXIS1  =                    2", 80));  // the comment stood inside the old value
    EXPECT_EQ(cardk(5), padto("NAXIS2  =                    3 / height", 80));
    EXPECT_EQ(cardk(6), padto("EXTEND  =                    T / may have extensions", 80));
    EXPECT_EQ(cardk(7), padto("ENDTIME = '12:00:00'", 80));
    EXPECT_EQ(cardk(8), padto("        a card without keyword", 80));
    // HISTORY takes the first of the two blank cards. The second stays blank, which shows that
    // only one card is used.
    EXPECT_EQ(cardk(9).substr(0, 25), "HISTORY = Saved from XOV ");
    EXPECT_EQ(cardk(10), std::string(80, ' '));  // only one HISTORY card
    EXPECT_EQ(cardk(40), padto("OBJECT  = 'in block two'", 80));  // not rewritten outside block 1
    // Block 2 had no END: its last card became END.
    EXPECT_EQ(cardk(71), padto("END", 80));
    EXPECT_EQ(cardk(72), std::string(80, ' '));
    const Fits r = read_fits(path("rules.fits"));
    ASSERT_EQ(r.status, 0);
    // The values are i·j in row order: (1,1) 1, (2,1) 2, (1,2) 2, (2,2) 4, (1,3) 3, (2,3) 6.
    EXPECT_EQ(r.pix, (std::vector<int>{1, 2, 2, 4, 3, 6}));
    EXPECT_TRUE(verified(path("rules.fits")));
}

TEST_F(FitsWrite, UnusableStoredHeaderGivesWayToTheMinimalHeader) {
    // A stored block count with a blank block, and a header whose cards
    // are out of the required order.
    for (const std::string& text : {std::string(), padto("SIMPLE  =                    T", 80) +
                                                       padto("NAXIS   =                    2", 80) +
                                                       padto("BITPIX  =                   16", 80)}) {
        headerst.headbst(1) = padto(text, kBlockLen * kMaxBlocks);
        headerst.nhbst(1) = 1;
        frame(p, 1, 2, 2, [](int i, int j) { return i - j; }, "fallback");
        // Removed so the second pass does not meet the file the first pass wrote.
        std::filesystem::remove(path("fb.fits"));
        const auto lines = write(1, "fb", 2);
        EXPECT_GE(find_line(lines, "  No default fits header.  simple header used:  0.0 0"), 0);
        const Fits r = read_fits(path("fb.fits"));
        ASSERT_EQ(r.status, 0);
        // In the minimal header, OBJECT is the comment padded to 20 characters.
        EXPECT_EQ(r.keys.at("OBJECT"), "'fallback            '");
        EXPECT_EQ(r.pix, (std::vector<int>{0, 1, -1, 0}));
        EXPECT_TRUE(verified(path("fb.fits")));
    }
}

TEST_F(FitsWrite, ScaleCardsAlwaysGiveTheScaleOfTheValues) {
    // The frame's scale and offset differ from the cards (or there are no
    // cards): the cards written are those of the values.
    struct Case {
        std::vector<std::string> cards;
        float bscale, bzero;
    };
    // Each pair of scale and offset divides the distance from 108 and 116 exactly. For example,
    // (108 − 100)/2 = 4 and (116 − 100)/2 = 8, and with scale 4, 27 and 29. So the values read
    // back are exact only if the cards written match the frame's scale, not the stored cards.
    for (const Case& c : {Case{{"BSCALE  =                  2.0", "BZERO   =                100.0"}, 2.0f, 100.0f},
                          Case{{"BSCALE  =                  2.0"}, 4.0f, 0.0f},
                          Case{{}, 2.0f, -50.0f}}) {
        std::string text;
        for (const auto& k : std::vector<std::string>{"SIMPLE  =                    T", "BITPIX  =                   16",
                                                      "NAXIS   =                    2", "NAXIS1  =                    2",
                                                      "NAXIS2  =                    1"})
            text += padto(k, 80);
        for (const auto& k : c.cards) text += padto(k, 80);
        text += padto("END", 80);
        headerst.headbst(1) = padto(text, kBlockLen * kMaxBlocks);
        headerst.nhbst(1) = 1;
        headerst.bscst(1) = c.bscale;
        headerst.bzest(1) = c.bzero;
        frame(p, 1, 2, 1, [](int i, int) { return 100 + 8 * i; });
        std::filesystem::remove(path("sc.fits"));
        write(1, "sc", 2);
        const Fits r = read_fits(path("sc.fits"));
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.pix, (std::vector<int>{108, 116})) << c.bscale << " " << c.bzero;
        EXPECT_TRUE(verified(path("sc.fits")));
    }
}

// ---------------------------------------------------------------------------
// Names, the directory entry and the overwrite question.

TEST(FitsFileName, FitsIsAddedOnlyWhenMissing) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"abc", "abc.fits"}, {"abc.fits", "abc.fits"}, {"abc.fit", "abc.fit.fits"},
        {"a.fitsx", "a.fitsx.fits"}, {"x.fits.fits", "x.fits.fits"}, {".fits", ".fits"}};
    // ".fits" is appended unless the name already ends in it. "abc.fit" and "a.fitsx" get the
    // suffix, while "x.fits.fits" and ".fits" keep their form.
    for (const auto& [word, file] : cases) EXPECT_EQ(outfitsname(word), file) << word;
}

TEST_F(FitsWrite, TypedFitsNameIsNotDoubledAndTheEntryKeepsTheBareName) {
    frame(p, 1, 2, 2, [](int i, int j) { return i + j; }, "named");
    // irep 1 writes the file and adds a directory entry without asking anything.
    write(1, "typed.fits", 1);
    EXPECT_TRUE(tmp.exists("typed.fits"));
    EXPECT_FALSE(tmp.exists("typed.fits.fits"));
    ASSERT_EQ(dir.nof, 1);
    // The entry stores the bare name "typed", without the suffix, together with the frame's
    // comment and its 2 by 2 size.
    EXPECT_EQ(trimr(dir.nfilen(1)), "typed");
    EXPECT_EQ(trimr(dir.ncom(1)), "named");
    EXPECT_EQ(dir.nid(1), 2);
    EXPECT_EQ(dir.njd(1), 2);
    EXPECT_TRUE(verified(path("typed.fits")));
}

TEST_F(FitsWrite, NameAndCommentAreAskedFor) {
    frame(p, 2, 2, 1, [](int i, int) { return i; });
    int ir = 99;
    // An empty name with irep 0 makes wdkfits ask for the name and then for the comment. The two
    // answers come from the input text.
    const auto lines = write(2, "", 0, "asked\nmy comment\n", &ir);
    EXPECT_EQ(ir, 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("  Enter output .fits file name: ", 0), 0u);
    EXPECT_GE(xovtest::find_end(lines, "  ENTER comment , MAX 30 CHAR"), 0);
    // A ruler line shows where the 30-character comment limit ends.
    EXPECT_GE(find_line(lines, std::string(30, ' ') + "| end here"), 0);
    EXPECT_EQ(trimr(picc.ncomc(2)), "my comment");
    ASSERT_EQ(dir.nof, 1);
    EXPECT_EQ(trimr(dir.ncom(1)), "my comment");
    // The new entry is also written to xovdir.dat on disk, not only to the directory in memory.
    EXPECT_NE(tmp.read("xovdir.dat").find(" asked        my comment"), std::string::npos);
    const Fits r = read_fits(path("asked.fits"));
    // The minimal header's OBJECT: the first 20 characters of the comment.
    EXPECT_EQ(r.keys.at("OBJECT"), "'my comment          '");
    EXPECT_TRUE(verified(path("asked.fits")));
}

// A case of the directory step: what is there before, the answers, and
// what must hold after.
struct DirCase {
    std::string label;
    bool listed;          // "old" is entry 2 of 3 before
    bool old_file;        // old.fits exists before
    std::string input;    // answers
    std::string line;     // a line the command prints
    bool written;         // old.fits holds the new picture after
    int entries_after;    // directory entries after
    std::string last_com; // comment of the last entry, "old", when written
};

void PrintTo(const DirCase& c, std::ostream* os) { *os << c.label; }

class DirectoryStep : public FitsWrite, public ::testing::WithParamInterface<DirCase> {};

TEST_P(DirectoryStep, EntryOnlyForAFileWritten) {
    const DirCase c = GetParam();
    // old.fits, when present, holds text that is not FITS. Any case that keeps the file can then
    // be told apart byte for byte.
    const std::string old_text = "not a picture";
    if (c.old_file) tmp.write("old.fits", old_text);
    // Three entries. "old" is entry 2 only when the case lists it.
    dir.nof = 3;
    const std::vector<std::string> names = {"first", c.listed ? "old" : "other", "third"};
    for (int n = 1; n <= 3; ++n) {
        dir.nfilen(n) = padto(names[static_cast<std::size_t>(n - 1)], kDirNameLen);
        dir.ncom(n) = padto("entry " + std::to_string(n), kDirComLen);
    }
    frame(p, 1, 3, 1, [](int i, int) { return 10 * i; }, "new picture");
    int ir = 99;
    // irep 0 runs the directory step, which may ask the overwrite question and then ask for the
    // comment.
    const auto lines = write(1, "old", 0, c.input, &ir);
    EXPECT_GE(xovtest::find_end(lines, c.line), 0) << c.label;
    // ir is 0 in every case, including those that write nothing.
    EXPECT_EQ(ir, 0) << c.label;
    EXPECT_EQ(dir.nof, c.entries_after) << c.label;
    if (c.written) {
        const Fits r = read_fits(path("old.fits"));
        EXPECT_EQ(r.pix, (std::vector<int>{10, 20, 30})) << c.label;
        EXPECT_TRUE(verified(path("old.fits")));
        // The entry is the last one; a listed one was deleted and added anew.
        EXPECT_EQ(trimr(dir.nfilen(1)), "first");
        // The listed entry 2 is deleted, so "third" moves to the second-last place, and "old" is
        // appended at the end with the new comment.
        EXPECT_EQ(trimr(dir.nfilen(c.entries_after - 1)), "third");
        EXPECT_EQ(trimr(dir.nfilen(c.entries_after)), "old");
        EXPECT_EQ(trimr(dir.ncom(c.entries_after)), c.last_com);
        EXPECT_NE(tmp.read("xovdir.dat").find(" old          " + c.last_com), std::string::npos);
    } else {
        if (c.old_file)
            EXPECT_EQ(tmp.read("old.fits"), old_text) << c.label;
        else
            EXPECT_FALSE(tmp.exists("old.fits")) << c.label;
        if (c.listed) {
            EXPECT_EQ(trimr(dir.nfilen(2)), "old");
            EXPECT_EQ(trimr(dir.ncom(2)), "entry 2");
        }
        // When nothing is written, xovdir.dat is not created, and a listed entry keeps its old
        // comment.
        EXPECT_FALSE(tmp.exists("xovdir.dat")) << c.label;
    }
    // No temporary file stays behind.
    for (const auto& e : std::filesystem::directory_iterator(tmp.path()))
        EXPECT_EQ(e.path().filename().string().find(".fits."), std::string::npos) << e.path();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DirectoryStep,
    ::testing::Values(
        DirCase{"yes", true, true, "y\nfresh\n", "  ***  old  ***  DELETED", true, 3, "fresh"},
        DirCase{"no", true, true, "n\n", "  ...NO FILE WRITTEN.", false, 3, ""},
        DirCase{"blank answer", true, true, "\n", "  ...NO FILE WRITTEN.", false, 3, ""},
        DirCase{"end at question", true, true, "",
                " --- old          --- Already EXIST, Do you want to DELETE? (y/[n]): ", false, 3, ""},
        DirCase{"end at comment", true, true, "y\n", "  ENTER comment , MAX 30 CHAR", false, 3, ""},
        DirCase{"unlisted file", false, true, "c\n", " *** old.fits exists already, NO FILE WRITTEN *** ", false, 3, ""},
        DirCase{"new", false, false, "c\n", "  bscale  1.0  bzero  0.0 nfr  1", true, 4, "c"}),
    [](const auto& info) { return xovtest::case_name(info.param.label); });

TEST_F(FitsWrite, NewEntryIsTheLastAndOnDisk) {
    frame(p, 1, 3, 1, [](int i, int) { return i; }, "c");
    // The frame's own comment "c" goes into the entry, since irep 1 does not ask for one.
    write(1, "fresh", 1);
    ASSERT_EQ(dir.nof, 1);
    EXPECT_EQ(trimr(dir.nfilen(1)), "fresh");
    const Fits r = read_fits(path("fresh.fits"));
    EXPECT_EQ(r.pix, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(verified(path("fresh.fits")));
    EXPECT_NE(tmp.read("xovdir.dat").find(" fresh "), std::string::npos);
}

TEST_F(FitsWrite, NothingWrittenLeavesNoEntry) {
    frame(p, 1, 3, 1, [](int i, int) { return i; }, "c");
    {
        // The image directory does not exist: the file cannot be made.
        imagedir.imdir = padto(tmp.path().string() + "/missing/", kImdirLen);
        // The directory does not exist, so the file cannot be created, and no directory entry is
        // added.
        const auto lines = write(1, "lost", 1);
        EXPECT_GE(find_line(lines, " *** no such file *** "), 0);
        EXPECT_EQ(dir.nof, 0);
    }
    imagedir.imdir = padto(tmp.path().string() + "/", kImdirLen);
    {
        // A full directory.
        dir.nof = kMaxDirEntries;
        // With the directory full, the write is refused before any file is made, and ir is −1.
        int ir = 99;
        const auto lines = write(1, "full", 1, "", &ir);
        EXPECT_GE(find_line(lines, "   ******DIRECTORY FULL******, NO FILE SAVED"), 0);
        EXPECT_GE(find_line(lines, " *** NO FILE WRITTEN *** "), 0);
        EXPECT_EQ(ir, -1);
        EXPECT_FALSE(tmp.exists("full.fits"));
        EXPECT_EQ(dir.nof, kMaxDirEntries);
        // The count is reset so the following cases do not stop at the full directory.
        dir.nof = 0;
    }
    {
        // End of input at the name question.
        int ir = 99;
        // With no name given and no input, the name question meets end of input, and ir is −1.
        write(1, "", 1, "", &ir);
        EXPECT_EQ(ir, -1);
    }
    {
        // A frame without a picture.
        pic.nii(2) = 0;
        int ir = 99;
        const auto lines = write(2, "empty", 1, "", &ir);
        EXPECT_GE(find_line(lines, "  ...NO FILE WRITTEN."), 0);
        EXPECT_EQ(ir, -1);
        EXPECT_FALSE(tmp.exists("empty.fits"));
    }
    EXPECT_EQ(dir.nof, 0);
    EXPECT_FALSE(tmp.exists("xovdir.dat"));
}

// ---------------------------------------------------------------------------
// The library writer.

TEST_F(FitsWrite, LibraryWriterWritesTheCornerWithObjectAndDate) {
    // The −7 at (5, 4) lies outside the 4 by 3 corner written below. If it were written, the pixel
    // list would change.
    frame(p, 1, 5, 4, [](int i, int j) { return i == 5 && j == 4 ? -7 : 10 * j + i; });
    const std::string name = path("mask.fits");
    bool ok = false;
    std::vector<std::string> lines;
    {
        ConsoleCapture cap("");
        // The corner is 4 by 3, taken from a frame with kNu-wide rows starting at pixel (1, 1).
        // The last two arguments give the frame's size.
        ok = wrtcfits(1, name, "field chip 3 R mask by xov", 4, 3, &p.ix(1, 1, 1), kNu, kNv);
        lines = cap.lines();
    }
    EXPECT_TRUE(ok);
    ASSERT_EQ(lines.size(), 1u);
    // The one line printed gives the name and then 24 more characters.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("  outname added \\.fits  " + name + " .{24}"))) << lines[0];
    const Fits r = read_fits(name);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.bitpix, 16);
    EXPECT_EQ(r.n1, 4);
    EXPECT_EQ(r.n2, 3);
    EXPECT_EQ(r.pix, (std::vector<int>{11, 12, 13, 14, 21, 22, 23, 24, 31, 32, 33, 34}));
    EXPECT_EQ(r.keys.at("OBJECT"), "'field chip 3 R mask by xov'");
    // DATE is written as an ISO date and time in quotes.
    EXPECT_TRUE(std::regex_match(r.keys.at("DATE"), std::regex("'20[0-9]{2}-[0-9]{2}-[0-9]{2}T[0-9:]{8}'")));
    EXPECT_TRUE(verified(name));
}

TEST_F(FitsWrite, LibraryWriterNeverReplacesAndNeverWraps) {
    frame(p, 1, 3, 1, [](int i, int) { return i == 2 ? 70000 : -i; });
    // An older file of the name is moved aside once the new one is whole.
    const std::string old = path("exists.fits");
    // A file already exists under the new name. It is renamed with ".B" added, and the new picture
    // takes the original name.
    tmp.write("exists.fits", "keep me");
    {
        ConsoleCapture cap("");
        EXPECT_TRUE(wrtcfits(1, old, "x", 3, 1, &p.ix(1, 1, 1), kNu, kNv));
        EXPECT_GE(find_line(cap.lines(), " +++ file already exists, original moved to " + old + ".B"), 0) << cap.output();
    }
    EXPECT_EQ(tmp.read("exists.fits.B"), "keep me");
    EXPECT_TRUE(verified(old));
    const std::string wide = path("wide.fits");
    {
        ConsoleCapture cap("");
        // 70000 does not fit 16 bits, so the writer uses 32 bits instead of holding the value at
        // 32767.
        EXPECT_TRUE(wrtcfits(1, wide, "x", 3, 1, &p.ix(1, 1, 1), kNu, kNv));
        EXPECT_GE(find_line(cap.lines(), "  +++ values do not fit 16 bits: picture written with 32-bit integers"), 0);
    }
    const Fits r = read_fits(wide);
    EXPECT_EQ(r.bitpix, 32);
    EXPECT_EQ(r.pix, (std::vector<int>{-1, 70000, -3}));
    EXPECT_TRUE(verified(wide));
    {
        // A corner beyond the frame is refused.
        ConsoleCapture cap("");
        // A corner one column wider than the frame is refused, and no file is created.
        EXPECT_FALSE(wrtcfits(1, path("beyond.fits"), "x", kNu + 1, 1, &p.ix(1, 1, 1), kNu, kNv));
    }
    EXPECT_FALSE(tmp.exists("beyond.fits"));
}

}  // namespace
