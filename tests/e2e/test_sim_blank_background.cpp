// A simulation built on a background frame file whose picture has a block
// without values (NaN), as a real background with a gap has it: the
// objects, noise and cosmic rays added onto it leave the block without a
// value, so the picture in frame 1 holds it blank and writes it blank; the
// pixels around it keep the background and receive their objects.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "support/blankframe.h"
#include "support/testsupport.h"

namespace {

// A pixel the written file holds without a value: NaN, or the lowest
// 32-bit value that a writer without a BLANK card leaves there.
bool no_value(double v) { return std::isnan(v) || v == -2147483648.0; }

using xovtest::run_xov;
using xovtest::TempDir;

constexpr int kNi = 120, kNj = 100;
constexpr float kBack = 500.0f;

bool in_block(int i, int j) { return i >= 41 && i <= 70 && j >= 31 && j <= 55; }

// The background file: rows of kNi little-endian reals, a flat 500 with
// a gentle gradient, NaN in the block.
void write_tbk(const TempDir& dir, const std::string& name) {
    std::ofstream out(dir.file(name), std::ios::binary);
    for (int j = 1; j <= kNj; ++j)
        for (int i = 1; i <= kNi; ++i) {
            const float v = in_block(i, j) ? std::numeric_limits<float>::quiet_NaN() : kBack + 0.5f * static_cast<float>(i);
            unsigned char b[4];
            std::memcpy(b, &v, 4);
            if constexpr (std::endian::native != std::endian::little) {
                std::swap(b[0], b[3]);
                std::swap(b[1], b[2]);
            }
            out.write(reinterpret_cast<const char*>(b), 4);
        }
}

TEST(SimBlankBackground, ObjectsAddedOntoABackgroundWithAGapLeaveItBlank) {
    TempDir dir;
    write_tbk(dir, "gapped.tbk");
    // Telescope and filter offered, the background file, the picture size,
    // scale, seeing, exposure and list name, the counts kept.
    const auto r = run_xov(dir,
                           "set ireadbk 1\ngend\n\n\ngapped\n" + std::to_string(kNi) + " " + std::to_string(kNj) +
                               "\n0.3\n1.0\n300\nsimgap\n\nwdis 1 simgap\n\nstop\n",
                           {"XOV_SEED_SECOND=17"});
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(dir.exists("simgap.fits")) << r.output;
    const xovtest::RealPicture f = xovtest::read_fits_real(dir.file("simgap.fits"));
    ASSERT_EQ(f.status, 0);
    ASSERT_EQ(f.n1, kNi);
    ASSERT_EQ(f.n2, kNj);
    int above = 0;
    for (int j = 1; j <= kNj; ++j)
        for (int i = 1; i <= kNi; ++i) {
            const double v = f.at(i, j);
            if (in_block(i, j)) {
                ASSERT_TRUE(no_value(v)) << i << "," << j << " holds " << v;
                continue;
            }
            ASSERT_FALSE(no_value(v)) << i << "," << j;
            // The background at least (objects only add light); noise may
            // take a pixel a little below it.
            ASSERT_GT(v, kBack - 200.0) << i << "," << j;
            above += v > kBack + 0.5 * i + 100.0;
        }
    EXPECT_GT(above, 0) << "no object added";
}

}  // namespace
