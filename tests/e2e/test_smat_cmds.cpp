// "smat" and "smap" through the real program without reference stars:
// the match fails, "smap" leaves its log under the picture's name with
// ".FAILED", and the picture shift by the last match then refuses.  With
// no match made in the run, every word that moves by the last match
// refuses in the same way and reports no shift.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// "shtr", "isht", "wtav" with -999 -999 and "shtr" at the posf level
// before any match: a line that no shift is known, and no shift reported
// or made.
TEST(SmatE2E, BeforeAnyMatchTheWordsThatMoveByItRefuse) {
    struct Case {
        const char* what;
        std::string script;
        std::string refusal;
        std::vector<std::string> never;  // texts of a shift reported or done
    };
    const std::vector<Case> cases = {
        {"shtr", "shtr 1\n", "  *** no match made yet: no shift known", {"Shift from smat/p", "SHIFTED BY"}},
        {"isht", "isht 1\n", "  *** no match made yet: no shift known", {"Shift from smat/p", "SHIFTED BY"}},
        {"wtav", "wtav 1 2 3\n-999 -999\n", "no match made yet: no shift known, nothing averaged", {"from smat/p result", "999.0"}},
        {"posf shtr", "posf\nshtr 1\nq\n", " *** no match made yet: no shift known, list not shifted ***", {"posf shifting from smat/p"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_EQ(xovtest::write_fits(dir.file("grad.fits"), {{30, 20, LONG_IMG, {}, [](int i, int j) { return i + 100 * j; }}}), 0);
        dir.write("grad.pos", "     2 two objects\n     10    12    0        0      1\n     20     8    0        0      2\n");
        const auto r = run_xov(dir, "rdis 1 grad\nrdis 2 grad\nrpof 1 grad\n" + c.script + "stop\n");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find(c.refusal), std::string::npos) << r.output;
        for (const std::string& t : c.never) EXPECT_EQ(r.output.find(t), std::string::npos) << t << "\n" << r.output;
    }
}

}  // namespace
