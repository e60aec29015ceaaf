// Legal pictures whose values pass the 32-bit range of the store: an
// unsigned 32-bit picture (BITPIX 32, BZERO 2147483648) with a saturated
// 4294967295, and a 64-bit picture with a value past 32 bits.  Read into an
// empty frame or into one that holds a picture, every ordinary pixel
// arrives as it is and the value beyond the range is held at its limit,
// counted in one line; "wdis" writes the picture back whole.
#include <gtest/gtest.h>

#include <fitsio.h>

#include <string>
#include <vector>

#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::XovRun;

constexpr int kSide = 200;

long long ordinary(int i, int j) { return 1000 + i + 7 * j; }

// A picture of kSide x kSide of the given kind whose pixel (30, 10) holds
// `big` and (31, 10), on the same row, the largest 32-bit value (a value of
// its own, not one held at the limit); the others ordinary(i, j).
void write_wide(const std::string& path, int bitpix, const std::vector<std::string>& cards, long long big) {
    fitsfile* f = nullptr;
    int st = 0;
    std::remove(path.c_str());
    fits_create_file(&f, path.c_str(), &st);
    long naxes[2] = {kSide, kSide};
    fits_create_img(f, bitpix, 2, naxes, &st);
    for (const std::string& c : cards) {
        char card[FLEN_CARD];
        int type = 0;
        fits_parse_template(const_cast<char*>(c.c_str()), card, &type, &st);
        fits_write_record(f, card, &st);
    }
    fits_set_hdustruc(f, &st);
    std::vector<long long> v(static_cast<std::size_t>(kSide) * kSide);
    for (int j = 1; j <= kSide; ++j)
        for (int i = 1; i <= kSide; ++i) v[static_cast<std::size_t>((j - 1) * kSide + i - 1)] = i == 30 && j == 10 ? big : i == 31 && j == 10 ? 2147483647LL : ordinary(i, j);
    fits_write_img(f, TLONGLONG, 1, static_cast<LONGLONG>(v.size()), v.data(), &st);
    fits_close_file(f, &st);
    ASSERT_EQ(st, 0);
}

struct Case {
    const char* what;
    int bitpix;
    std::vector<std::string> cards;
    long long big;
};

TEST(WidePictures, ReadWholeIntoEveryFrameWithTheValueHeldAtItsLimit) {
    const std::vector<Case> cases = {
        {"unsigned 32 bits", LONG_IMG, {"BZERO = 2147483648"}, 4294967295LL},
        {"64 bits", LONGLONG_IMG, {}, 6000000000LL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_wide(dir.file("wide.fits"), c.bitpix, c.cards, c.big);
        ASSERT_EQ(xovtest::write_fits(dir.file("other.fits"), {{kSide, kSide, LONG_IMG, {}, [](int i, int j) { return 5 * i + j; }}}), 0);
        // Frame 1 holds no picture; frame 2 holds one when the wide one
        // comes.
        const XovRun r = run_xov(dir, "rdis 1 wide\nwdis 1 out1\nfirst\nrdis 2 other\nrdis 2 wide\nwdis 2 out2\nsecond\nstop\n");
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(xovtest::occurrences(r.lines, "  +++ 1 pixels beyond 32 bits held at the limits"), 2) << r.output;
        EXPECT_EQ(r.output.find("FITSIO Error"), std::string::npos) << r.output;
        for (const char* out : {"out1.fits", "out2.fits"}) {
            SCOPED_TRACE(out);
            const xovtest::FitsRead f = xovtest::read_fits(dir.file(out));
            ASSERT_EQ(f.status, 0) << r.output;
            ASSERT_EQ(f.n1, kSide);
            ASSERT_EQ(f.n2, kSide);
            int wrong = 0;
            for (int j = 1; j <= kSide; ++j)
                for (int i = 1; i <= kSide; ++i) {
                    const long long want = (i == 30 || i == 31) && j == 10 ? 2147483647LL : ordinary(i, j);
                    wrong += f.pix[static_cast<std::size_t>((j - 1) * kSide + i - 1)] != want;
                }
            EXPECT_EQ(wrong, 0);
        }
    }
}

}  // namespace
