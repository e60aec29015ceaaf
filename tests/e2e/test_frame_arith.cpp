// Frame arithmetic through the real program: pictures read with "rdis",
// changed with "car", "aver", "pdiv", "par", "sum" and "copy", written with
// "wdis" and read back with CFITSIO; "car" that clips says so.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::find_end;
using xovtest::in_order;
using xovtest::read_fits;
using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::verified;

int a(int i, int j) { return 10 * j + i; }
int b(int i, int j) { return i - j; }

// Half away from zero, in single precision as the program computes.
int nint(float x) { return static_cast<int>(x < 0 ? std::ceil(x - 0.5f) : std::floor(x + 0.5f)); }

void write(const TempDir& dir, const std::string& name, int w, int h, int (*f)(int, int)) {
    ASSERT_EQ(xovtest::write_fits(dir.file(name), {{w, h, SHORT_IMG, {}, [f](int i, int j) { return f(i, j); }}}), 0);
}

TEST(FrameArithE2E, CombinesFramesAndWritesTheResults) {
    TempDir dir;
    write(dir, "a.fits", 4, 3, a);
    write(dir, "b.fits", 4, 3, b);
    write(dir, "big.fits", 6, 5, [](int, int) { return 77; });
    auto r = run_xov(dir,
                     "rdis 1 a\n"
                     "rdis 2 b\n"
                     "car 1 -5\n"
                     "aver 1 2 3\n"
                     "wdis 3 r3\nmean\n"
                     "pdiv 1 2 4 1000\n"
                     "wdis 4 r4\nratio\n"
                     "par p4=2.5*p1+5.9*p2\n"
                     "wdis 4 r5\nexpression\n"
                     "sum 1 2 9\n9\n"
                     "rdis 3 big\n"
                     "sum 1 2 5\n"
                     "copy\n5\ny\n3\n"  // the scratch frame is never a command-line frame
                     "wdis 3 r6\ncopied\n"
                     "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(in_order(r.lines, {"  ...FRAME 1 -     5.0000", "  FRAME 4 =    1000.000 *FRAME 1 / FRAME 2",
                                   " p4=     2.500*p1  +     5.900*p2   ", "   ...operating on whole picture"}));
    EXPECT_GE(find_end(r.lines, "   Enter frame # for storing result:   **** INPUT ERROR ***, NO SUM TAKEN"), 0) << r.output;
    EXPECT_NE(r.output.find("  ....Enter FIRST frame number...:   ++++ Do you really want to operate on SCRATCH frame? y/n "
                            "  ....Enter SECOND frame number...: "),
              std::string::npos)
        << r.output;

    struct Want {
        const char* file;
        int w, h;
        int (*pixel)(int, int);
    };
    const std::vector<Want> files = {
        {"r3.fits", 4, 3, [](int i, int j) { return nint((static_cast<float>(a(i, j) - 5) + b(i, j)) * 0.5f); }},
        {"r4.fits", 4, 3,
         [](int i, int j) { return b(i, j) == 0 ? 0 : nint(static_cast<float>(a(i, j) - 5) * 1000.0f / b(i, j)); }},
        {"r5.fits", 4, 3, [](int i, int j) { return nint(static_cast<float>(a(i, j) - 5) * 2.5f + b(i, j) * 5.9f); }},
        // The scratch frame's sum, over frame 3's own size.
        {"r6.fits", 6, 5, [](int i, int j) { return i <= 4 && j <= 3 ? a(i, j) - 5 + b(i, j) : 0; }},
    };
    for (const Want& w : files) {
        SCOPED_TRACE(w.file);
        const auto f = read_fits(dir.file(w.file));
        ASSERT_EQ(f.status, 0);
        EXPECT_TRUE(verified(dir.file(w.file)));
        ASSERT_EQ(f.n1, w.w);
        ASSERT_EQ(f.n2, w.h);
        for (int j = 1; j <= w.h; ++j)
            for (int i = 1; i <= w.w; ++i)
                EXPECT_EQ(f.pix[static_cast<std::size_t>((j - 1) * w.w + i - 1)], w.pixel(i, j)) << i << "," << j;
    }
}

// "car" that takes pixels beyond 32 bits holds them at the limits and says
// how many; the frame written afterwards holds the limits, not values
// wrapped around.
TEST(FrameArithE2E, CarThatClipsSaysHowManyPixels) {
    TempDir dir;
    write(dir, "a.fits", 4, 3, b);  // i - j: -2 .. 3
    auto r = run_xov(dir, "rdis 1 a\ncar 1 *1.5E9\ncar 1 /1.5E9\ncar 1 +5\nwdis 1 c\nclipped\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    // i - j of 2 (twice), 3 and -2 go beyond 2^31 times 1.5E9.
    const int at = find_end(r.lines, "  +++ 4 pixels clipped at the 32-bit limits");
    ASSERT_GE(at, 1) << r.output;
    EXPECT_NE(r.lines[static_cast<std::size_t>(at - 1)].find("  ...FRAME 1 *"), std::string::npos) << r.output;
    EXPECT_EQ(xovtest::occurrences(r.lines, "clipped"), 1) << r.output;
    const auto f = read_fits(dir.file("c.fits"));
    ASSERT_EQ(f.status, 0);
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 4; ++i) {
            const int d = i - j;
            // Back from the limits: 2147483647 / 1.5E9 rounds to 1.
            const int want = (d >= 2 ? 1 : d <= -2 ? -1 : d) + 5;
            EXPECT_EQ(f.pix[static_cast<std::size_t>((j - 1) * 4 + i - 1)], want) << i << "," << j;
        }
}

}  // namespace
