// "sshi", "psfm" and "cpsf" through the real program: a picture read with
// "rdis", shifted, written with "wdis" and read back with CFITSIO; the shift
// question and its defaults; the PSF commands' dialogues to their ends.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::read_fits;
using xovtest::run_xov;
using xovtest::TempDir;

// Sizes of the test picture (kNi columns by kNj rows), and the column kP and row kRow of its
// single bright pixel.
constexpr int kNi = 40, kNj = 12, kP = 20, kRow = 6;

// Counts the occurrences of piece in text, overlapping ones included because each search resumes
// one character after the last hit; for example "aaa" holds "aa" twice.
int count(const std::string& text, const std::string& piece) {
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

TEST(SincShiftE2E, HalfAndWholePixelShiftsAndTheQuestion) {
    TempDir dir;
    // Every pixel is 100 except column 1, which is 77, and the spike (kP, kRow), which is 20100;
    // write_fits returning 0 means the file was written.
    ASSERT_EQ(xovtest::write_fits(dir.file("a.fits"),
                                  {{kNi, kNj, SHORT_IMG, {}, [](int i, int j) {
                                        if (i == kP && j == kRow) return 20100;
                                        return i == 1 ? 77 : 100;
                                    }}}),
              0);
    // Frame 1 is shifted by half a pixel and frame 2 by one pixel. Frame 3 gets no shift on the
    // command, so the shift question is asked and its blank answer takes the default of 1.0 0.0.
    const auto r = run_xov(dir,
                           "rdis 1 a\nsshi 1 0.5 0\nwdis 1 half\nhalf\n"
                           "rdis 2 a\nsshi 2 1 0\nwdis 2 whole\nwhole\n"
                           "rdis 3 a\nsshi 3\n\nwdis 3 again\nagain\n"
                           "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    // Each of the three sshi runs prints one normalization line, but only frame 3 asks the shift
    // question.
    EXPECT_EQ(count(r.output, "   Filter normalization: "), 3) << r.output;
    EXPECT_EQ(count(r.output, "   SINC function interpolation shift: ENTER X,Y shifts, REAL,\n"
                              "   New IX(i+sx,j+sy)=Old Ix(i,j), (dflt:  1.0000  0.0000): "),
              1)
        << r.output;
    const auto half = read_fits(dir.file("half.fits"));
    ASSERT_EQ(half.status, 0);
    ASSERT_EQ(half.n1, kNi);
    // Maps 1-based (i, j) to the row-major index; for example (20, 6) gives 5*40 + 19 = 219.
    const auto v = [&](int i, int j) { return half.pix[static_cast<std::size_t>((j - 1) * kNi + i - 1)]; };
    // A half-pixel shift puts the spike midway between columns 20 and 21, so both of them get the
    // same value.
    EXPECT_EQ(v(kP, kRow), v(kP + 1, kRow));
    EXPECT_GT(v(kP, kRow) - 100, 12000);
    // Around the midpoint 20.5, column 20-d mirrors column 21+d, and the sinc ringing flips the
    // sign of the excess over 100 from each column to the next.
    for (int d = 1; d <= 6; ++d) {
        EXPECT_EQ(v(kP - d, kRow), v(kP + 1 + d, kRow)) << d;
        EXPECT_LT((v(kP + d + 1, kRow) - 100) * (v(kP + d, kRow) - 100), 0) << d;
    }
    // One column on: the first column filled with the old first column's
    // mode, the rest the old picture moved.
    for (const char* name : {"whole.fits", "again.fits"}) {
        SCOPED_TRACE(name);
        const auto w = read_fits(dir.file(name));
        ASSERT_EQ(w.status, 0);
        for (int j = 1; j <= kNj; ++j)
            for (int i = 1; i <= kNi; ++i) {
                // Column 1 gets the old first column's mode of 77, column 2 gets the old column 1,
                // and the spike moves to column kP+1.
                const int want = i == 1 ? 77 : i == 2 ? 77 : (i - 1 == kP && j == kRow) ? 20100 : 100;
                ASSERT_EQ(w.pix[static_cast<std::size_t>((j - 1) * kNi + i - 1)], want) << i << "," << j;
            }
    }
}

TEST(PsfCommandsE2E, MatchingAndCentringDialogues) {
    TempDir dir;
    // A Gaussian of peak 15000 centred off the pixel grid at (60.3, 64.6), on a level of 200.
    const auto star = [](int i, int j) {
        const double r2 = (i - 60.3) * (i - 60.3) + (j - 64.6) * (j - 64.6);
        return 200 + static_cast<int>(std::lround(15000.0 * std::exp(-r2 / 8.0)));
    };
    ASSERT_EQ(xovtest::write_fits(dir.file("s.fits"), {{128, 128, LONG_IMG, {}, star}}), 0);
    const auto r = run_xov(dir,
                           "rdis 1 s\n"
                           "psfm 1 1\n60 65\n5 21\n60 65\n21\nh\nn\n"
                           "cpsf 1 2\n60 65\n5 120\nn\n"
                           "wdis 2 cen\ncentred\n"
                           "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(count(r.output, " ++++ WARNING: frame 4 will be used to store PSF\n"), 1) << r.output;
    // The line appears twice in all, counted over both PSF commands.
    EXPECT_EQ(count(r.output, "  ..Iteration #  1\n"), 2) << r.output;
    EXPECT_EQ(count(r.output, "  -- Resultant picture to be stored in 2, size  91 x  91\n"), 1) << r.output;
    EXPECT_EQ(count(r.output, "  replacing original PSF: NO shifting is gone...\n"), 1) << r.output;
    EXPECT_EQ(count(r.output, "  ...To center object: apply sinc shift:"), 1) << r.output;
    const auto c = read_fits(dir.file("cen.fits"));
    ASSERT_EQ(c.status, 0);
    EXPECT_EQ(c.n1, 122);
    EXPECT_EQ(c.n2, 122);
    // The unshifted cut-out: frame 1's pixel (60, 65) at the centre (62, 62).
    EXPECT_EQ(c.pix[static_cast<std::size_t>(61 * 122 + 61)], star(60, 65));
    EXPECT_EQ(c.pix[static_cast<std::size_t>(61 * 122 + 64)], star(63, 65));
}

}  // namespace
