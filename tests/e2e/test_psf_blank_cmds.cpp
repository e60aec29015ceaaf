// "psfs", "mpsf" and "psfa" on pictures of reals with blocks of pixels
// without a value (NaN), through the real program: a blank pixel of the
// frame worked on stays blank, a pixel whose PSF pixel is blank becomes
// blank (its result has no value), and no blank turns into a number; the
// star is still removed (or added) where both have values, and nothing
// beyond the circle changes.
#include <gtest/gtest.h>

#include <fitsio.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "support/blankframe.h"
#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

// A pixel the written file holds without a value: NaN, or the lowest
// 32-bit value that a writer without a BLANK card leaves there.
bool no_value(double v) { return std::isnan(v) || v == -2147483648.0; }

using xovtest::run_xov;
using xovtest::TempDir;

constexpr int kN = 128;
constexpr double kSky = 200.0, kPeak = 15000.0;
constexpr double kObjI = 100.3, kObjJ = 30.8;  // the target star
constexpr double kPsfI = 60.3, kPsfJ = 64.6;   // the PSF star

// A sky with noise of about 4 ADU, the same for every run.
double noise(int i, int j) {
    std::uint32_t s = static_cast<std::uint32_t>(i * 7919 + j * 104729);
    double g = 0;
    for (int k = 0; k < 12; ++k) {
        s = s * 1664525u + 1013904223u;
        g += static_cast<double>(s >> 8) / 16777216.0;
    }
    return 4.0 * (g - 6.0);
}

double star(int i, int j, double ci, double cj) {
    const double r2 = (i - ci) * (i - ci) + (j - cj) * (j - cj);
    return kPeak * std::exp(-r2 / 8.0);
}

struct Block {
    int i1, i2, j1, j2;
    bool in(int i, int j) const { return i >= i1 && i <= i2 && j >= j1 && j <= j2; }
};

// Beside the target star, inside every circle of diameter 21 round it.
constexpr Block kTargetBlock{104, 109, 27, 34};
// Beside the PSF star; its pixels fall on I 92..95, J 26..35 of the target.
constexpr Block kPsfBlock{52, 55, 60, 69};
constexpr Block kNoBlock{0, -1, 0, -1};

void write_real(const TempDir& dir, const std::string& name, double ci, double cj, const Block& b) {
    xovtest::FitsUnit u;
    u.w = kN;
    u.h = kN;
    u.bitpix = FLOAT_IMG;
    u.real = [=](int i, int j) {
        if (b.in(i, j)) return std::numeric_limits<double>::quiet_NaN();
        return std::round(kSky + noise(i, j) + star(i, j, ci, cj));
    };
    ASSERT_EQ(xovtest::write_fits(dir.file(name), {u}), 0);
}

TEST(PsfBlankCmds, BlankPixelsStayBlankAndTakeNoValue) {
    struct Case {
        const char* what;
        const char* commands;  // after frames 1 (PSF) and 3 (target) are read
        Block psf_block;
        int sign;    // -1 the star removed, +1 a second one added
        int ci, cj;  // the pixel of the target the PSF's pixel (60, 65) falls on
    };
    const std::vector<Case> cases{
        {"psfs, PSF from frame 1", "psfs 3\n1\n100 31\n5 21\n60 65\n21\n21\n1\n", kNoBlock, -1, 100, 31},
        {"psfs, PSF with a blank block", "psfs 3\n1\n100 31\n5 21\n60 65\n21\n21\n1\n", kPsfBlock, -1, 100, 31},
        {"mpsf, one object", "mpsf 3\n1 2\n5 21\n60 65\n21\n1\n100 31\n0.001 0.2 1\n21\n", kNoBlock, -1, 100, 31},
        // The integer part of the position given.
        {"psfa at the target", "psfa 3 1\n100.3 30.8\n60 65\n21\n21\n1\n", kNoBlock, +1, 100, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_real(dir, "psf.fits", kPsfI, kPsfJ, c.psf_block);
        write_real(dir, "tgt.fits", kObjI, kObjJ, kTargetBlock);
        const auto r = run_xov(dir, std::string("rdis 1 psf\nrdis 3 tgt\n") + c.commands + "wdis 3 out\nout\nstop\n");
        ASSERT_EQ(r.status, 0) << r.output;
        const xovtest::RealPicture in = xovtest::read_fits_real(dir.file("tgt.fits"));
        const xovtest::RealPicture out = xovtest::read_fits_real(dir.file("out.fits"));
        ASSERT_EQ(out.status, 0) << r.output;
        ASSERT_EQ(out.n1, kN);
        ASSERT_EQ(out.n2, kN);
        int changed = 0;
        for (int j = 1; j <= kN; ++j)
            for (int i = 1; i <= kN; ++i) {
                const double d2 = (i - c.ci) * (i - c.ci) + (j - c.cj) * (j - c.cj);
                const bool from_psf_blank = c.psf_block.in(i - c.ci + 60, j - c.cj + 65) && d2 <= 110.0;
                const double v = out.at(i, j);
                if (kTargetBlock.in(i, j) || from_psf_blank) {
                    ASSERT_TRUE(no_value(v)) << i << "," << j << " holds " << v;
                    continue;
                }
                ASSERT_FALSE(no_value(v)) << i << "," << j;
                ASSERT_GT(v, -1e6) << i << "," << j;
                ASSERT_LT(v, 1e6) << i << "," << j;
                if (d2 > 110.0) {
                    ASSERT_EQ(v, in.at(i, j)) << i << "," << j;
                    continue;
                }
                // Inside the circle: the star removed to within a tenth of
                // its peak, or a second one added.
                const double s = star(i, j, kObjI, kObjJ);
                if (c.sign < 0) {
                    EXPECT_NEAR(v, kSky + noise(i, j), 0.1 * kPeak + 20.0) << i << "," << j;
                } else if (s > 1000.0) {
                    EXPECT_GT(v, in.at(i, j) + 0.5 * s) << i << "," << j;
                }
                changed += v != in.at(i, j);
            }
        EXPECT_GT(changed, 100) << r.output;
    }
}

}  // namespace
