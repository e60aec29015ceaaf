// "smat" and "smap" through the real program without reference stars:
// the match fails, "smap" leaves its log under the picture's name with
// ".FAILED", and the picture shift by the last match then refuses.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <string>

#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::run_xov;
using xovtest::TempDir;

TEST(SmatE2E, AMatchWithoutReferenceStarsFails) {
    TempDir dir;
    ASSERT_EQ(xovtest::write_fits(dir.file("grad.fits"), {{30, 20, LONG_IMG, {}, [](int i, int j) { return i + 100 * j; }}}), 0);
    auto r = run_xov(dir,
                     "rdis 1 grad\n"
                     "smat 1\n"
                     "0 0\n"
                     "smap 1\n"
                     "\n"
                     "shtr 1\n"
                     "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(xovtest::in_order(r.lines, {"  **** no good object to compute y shift", "   **** no matching objects, failed *** 0",
                                            "  **** no good object to compute y shift", "  *** the last match failed: no shift known"}));
    EXPECT_TRUE(dir.exists("grad0.mat.FAILED"));
    const auto log = xovtest::split_lines(dir.read("grad0.mat.FAILED"));
    EXPECT_TRUE(xovtest::in_order(log, {"  ... Verification: ", "   **** no matching objects, failed *** 0"}));
}

}  // namespace
