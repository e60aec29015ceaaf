// Transforms, smoothing, the median of frames and trimming through the real
// program: pictures read with "rdis", changed, written with "wdis" and read
// back with CFITSIO.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::in_order;
using xovtest::read_fits;
using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::verified;

constexpr int kNi = 8, kNj = 6;

// Each pixel's value gives its place: a(3, 2) = 23, so a moved pixel shows where it came from.
int a(int i, int j) { return i + 10 * j; }

void write(const TempDir& dir, const std::string& name, int factor) {
    // The picture is 16-bit, kNi columns by kNj rows, with pixels of factor times a. The three
    // files hold a, 2a and 3a, so their median is 2a.
    ASSERT_EQ(xovtest::write_fits(dir.file(name),
                                  {{kNi, kNj, SHORT_IMG, {}, [factor](int i, int j) { return factor * a(i, j); }}}),
              0);
}

// The window mean of a(i, j) over the 3 x 3 window clipped to the picture,
// truncated.
int mean3(int i, int j) {
    long long s = 0;
    int n = 0;
    // The window is clipped to the picture. At corner (1, 1) it holds 11, 12, 21 and 22, so n = 4.
    for (int jj = std::max(j - 1, 1); jj <= std::min(j + 1, kNj); ++jj)
        for (int ii = std::max(i - 1, 1); ii <= std::min(i + 1, kNi); ++ii) {
            s += a(ii, jj);
            ++n;
        }
    // The cast truncates: the corner's mean 16.5 gives 16.
    return static_cast<int>(static_cast<float>(s) / static_cast<float>(n));
}

TEST(PictureOpsE2E, TurnShiftSmoothMedianTrim) {
    TempDir dir;
    write(dir, "a.fits", 1);
    write(dir, "b.fits", 2);
    write(dir, "c.fits", 3);
    // Trim keeps columns 2 to 5 and rows 1 to 3 of the median frame.
    auto r = run_xov(dir,
                     "rdis 1 a\nr90c 1\nwdis 1 t1\nturned\n"
                     "rdis 2 a\nshif 2 2 1\nwdis 2 t2\nshifted\n"
                     "rdis 3 a\nsmoo 3\n3\nwdis 3 t3\nsmoothed\n"
                     "rdis 1 a\nrdis 2 b\nrdis 3 c\n"
                     "medp \"1 2 3\" 4\n\nwdis 4 t4\nmedian\n"
                     "trim 4\n2 5\n1 3\nwdis 4 t5\ntrimmed\n"
                     "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    // These three messages must appear in this order among the program's lines.
    EXPECT_TRUE(in_order(r.lines, {"  +++ FRAME  2 SHIFTED BY   2.00   1.00 IN I, J +++", "  Medium filter for frs:   1  2  3",
                                   "  ..... CURRENT PICTURE SIZE FOR FRAME 4 IS    4 X   3 ....."}));
    struct Want {
        const char* file;
        int w, h;
        int (*pixel)(int, int);
    };
    // The 90-degree turn swaps width and height, so t1 pixel (1, 1) is a(8, 1) = 18. The shift
    // moves pixels by 2 in i and 1 in j, and pixels left uncovered read 0. Trimmed pixel (1, 1) is
    // the median's (2, 1), which is 2 * 12 = 24.
    const std::vector<Want> files = {
        {"t1.fits", kNj, kNi, [](int i, int j) { return a(kNi + 1 - j, i); }},
        {"t2.fits", kNi, kNj, [](int i, int j) { return i <= 2 || j <= 1 ? 0 : a(i - 2, j - 1); }},
        {"t3.fits", kNi, kNj, mean3},
        {"t4.fits", kNi, kNj, [](int i, int j) { return 2 * a(i, j); }},
        {"t5.fits", 4, 3, [](int i, int j) { return 2 * a(i + 1, j); }},
    };
    for (const Want& w : files) {
        SCOPED_TRACE(w.file);
        const auto f = read_fits(dir.file(w.file));
        ASSERT_EQ(f.status, 0);
        EXPECT_TRUE(verified(dir.file(w.file)));
        ASSERT_EQ(f.n1, w.w);
        ASSERT_EQ(f.n2, w.h);
        // Pixels are read row after row, with w.w pixels in each row.
        for (int j = 1; j <= w.h; ++j)
            for (int i = 1; i <= w.w; ++i)
                EXPECT_EQ(f.pix[static_cast<std::size_t>((j - 1) * w.w + i - 1)], w.pixel(i, j)) << i << "," << j;
    }
}

}  // namespace
