// Cluster members from .cls files: placing, K-correction and evolution,
// the quasar, and files that end early or do not read.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/textfmt.h"
#include "simulation/cluster.h"
#include "simulation/galsize.h"
#include "support/records.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::InTempDir;

constexpr float kHn = 50.0f, kQn = 0.02f, kScale = 0.5f, kZ = 0.1f;
constexpr int kN = 20;

struct Outcome {
    int outcome = -1, ngc = -1;
    std::vector<float> x = std::vector<float>(kN), y = x, sm = x, bd = x, ab = x, rot = x, arcsec = x;
    SimQuasar qso;
    float zcl = 0, xc = 0, yc = 0;
    std::vector<std::string> lines;
};

const std::string kHead = "VRT cluster\n  made for the tests\n  id x y M B/T b/a PA\n";

// The file cls.cls with the member lines given, and the answers typed.
Outcome run(const std::string& members, const std::string& answers, int nmax = kN, float sigmag = 30.0f) {
    std::FILE* f = std::fopen("cls.cls", "w");
    std::fputs((kHead + members).c_str(), f);
    std::fclose(f);
    Outcome r;
    ConsoleCapture cap(answers);
    r.outcome = mkcluster(r.ngc, r.x, r.y, r.sm, r.bd, r.ab, r.rot, r.arcsec, r.zcl, kHn, kQn, r.xc, r.yc, sigmag, r.qso, 2.0f,
                          1000, 800, kScale, nmax);
    r.lines = cap.lines();
    return r;
}

TEST(Mkcluster, MembersLandAroundTheCentreAndSkippedOnesTakeNoEntry) {
    xovtest::SavedRecords saved;
    InTempDir d;
    // The centre, one far to the left (skipped), one 0.1 Mpc along +x and
    // -y, one beyond the picture's top in J (skipped).
    const Outcome r = run("1 0 0 -21 0.2 0.6 30\n2 -10 0 -21 0.2 0.6 30\n3 0.1,-0.1,-21,0.2,0.6,30\n4 0 5 -21 0.2 0.6 30\n",
                      "cls\n0.1 0\n500 400\n\n");
    ASSERT_EQ(r.outcome, 0);
    ASSERT_EQ(r.ngc, 2);
    EXPECT_EQ(r.x[0], 500.0f);
    EXPECT_EQ(r.y[0], 400.0f);
    const float d100 = angdm(100.0f, kZ, kHn, kQn) / kScale;
    EXPECT_FLOAT_EQ(r.x[1], 500.0f + d100);
    EXPECT_FLOAT_EQ(r.y[1], 400.0f - d100);
    EXPECT_GT(d100, 10.0f);
    EXPECT_EQ(r.zcl, 0.1f);
    EXPECT_EQ(r.xc, 500.0f);
    EXPECT_EQ(r.yc, 400.0f);
    EXPECT_FALSE(r.qso.on);
    EXPECT_EQ(r.lines.front(), " ...Cluster to be created from .cls file (from \"vrt\")..");
    EXPECT_GE(xovtest::find_end(r.lines, "[dflt:    0.0    0.0]:    If you want to put a quasar in the brightest galaxy,"), 0);
    // A blank answer at the quasar prompt: no quasar.
    EXPECT_GE(xovtest::find_end(r.lines, "     Enter its ABSOULTE MAG, else enter n:    No quasar added..."), 0);
    // Bright members keep the file's axis ratio and angle; the size is that
    // of the metric diameter at the cluster redshift.
    EXPECT_EQ(r.ab[0], 0.6f);
    EXPECT_EQ(r.rot[0], 30.0f);
    EXPECT_FLOAT_EQ(r.arcsec[0], angdm(diammet(0.2f, -21.0f), kZ, kHn, kQn));
}

TEST(Mkcluster, EvolutionBrightensByTypeAndKCorrectionsByType) {
    xovtest::SavedRecords saved;
    InTempDir d;
    xovarm.ck = 0.5f;
    const std::string members = "1 0 0 -21 0.7 1 0\n2 0 0 -21 0.05 1 0\n3 0 0 -21 0.4 1 0\n4 0 0 -21 0.2 1 0\n";
    const Outcome r0 = run(members, "cls\n0.1 0\n500 400\n\n");
    const Outcome r1 = run(members, "cls\n0.1 1.0\n500 400\n\n");
    ASSERT_EQ(r0.ngc, 4);
    ASSERT_EQ(r1.ngc, 4);
    const float share[] = {1.0f, 0.0f, 0.8f, 0.6f};
    const int type[] = {1, 4, 2, 3};
    const float dm = apmag(-21.0f, kZ, kHn, kQn);
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(r0.sm[static_cast<std::size_t>(k)], dm + rkcor(kZ, type[k], kTypeWeights, 0.0f)) << k;
        EXPECT_NEAR(r0.sm[static_cast<std::size_t>(k)] - r1.sm[static_cast<std::size_t>(k)], share[k], 1e-5) << k;
    }
    // Bulge fractions between 0.001 and 0.9 are corrected for the bulge's
    // steeper K-correction.
    const float k0 = rkcor(kZ, 0, kTypeWeights, 0.0f), k1 = rkcor(kZ, 1, kTypeWeights, 0.0f);
    const float rr = std::pow(10.0f, -(k0 - k1) * 0.4f * 0.5f);
    EXPECT_FLOAT_EQ(r0.bd[0], 1.0f / ((1.0f / 0.7f - 1.0f) * rr + 1.0f));
    EXPECT_NE(r0.bd[0], 0.7f);
}

TEST(Mkcluster, FaintMembersRoundOrDroppedAndRoomLimitsTheCount) {
    xovtest::SavedRecords saved;
    InTempDir d;
    const std::string members = "1 0 0 -21 0.2 0.5 40\n2 0 0 -18 0.2 0.5 40\n3 0 0 -15 0.2 0.5 40\n";
    const float m2 = apmag(-18.0f, kZ, kHn, kQn) + rkcor(kZ, 3, kTypeWeights, 0.0f);
    ASSERT_GT(m2, 21.0f);
    ASSERT_LT(m2, 22.0f);
    // Generation limit just above the second: the third is dropped, and the
    // second, fainter than max(limit - 2, 21) = 21, is made round.
    const Outcome r = run(members, "cls\n0.1 0\n500 400\n\n", kN, m2 + 0.01f);
    ASSERT_EQ(r.ngc, 2);
    EXPECT_EQ(r.ab[0], 0.5f);
    EXPECT_EQ(r.rot[0], 40.0f);
    EXPECT_EQ(r.ab[1], 1.0f);
    EXPECT_EQ(r.rot[1], 0.0f);
    // A limit of 40 makes every member bright enough, and round below 38.
    const Outcome all = run(members, "cls\n0.1 0\n500 400\n\n", kN, 40.0f);
    ASSERT_EQ(all.ngc, 3);
    EXPECT_EQ(all.ab[2], 0.5f);
    // Room for nmax - 1 members.
    const Outcome room = run(members, "cls\n0.1 0\n500 400\n\n", 3, 40.0f);
    EXPECT_EQ(room.ngc, 2);
}

TEST(Mkcluster, QuasarAtTheBrightestMemberOrNone) {
    xovtest::SavedRecords saved;
    InTempDir d;
    const std::string members = "1 0 0 -20 0.2 1 0\n2 0.1 0.1 -22 0.2 1 0\n3 0.2 0.2 -22 0.2 1 0\n";
    const Outcome q = run(members, "cls\n0.1 0\n500 400\n-25\n");
    ASSERT_EQ(q.ngc, 3);
    ASSERT_TRUE(q.qso.on);
    EXPECT_EQ(q.qso.x, q.x[1]);  // the first of the two brightest
    EXPECT_EQ(q.qso.y, q.y[1]);
    EXPECT_FLOAT_EQ(q.qso.mag, apmag(-25.0f, kZ, kHn, kQn));
    EXPECT_GE(xovtest::find_end(q.lines, "   ...QSO apparent mag:  " + fmt::ffreal(apmag(-25.0f, kZ, kHn, kQn))), 0);
    EXPECT_EQ(xovtest::find_end(q.lines, "   No quasar added..."), -1);

    // "n": the input-error line, then no quasar.
    const Outcome n = run(members, "cls\n0.1 0\n500 400\nn\n");
    EXPECT_FALSE(n.qso.on);
    EXPECT_EQ(n.ngc, 3);
    const int e = xovtest::find_end(n.lines, "     ++++ input ERROR, try again ++++   ");
    ASSERT_GE(e, 0);
    EXPECT_EQ(n.lines[static_cast<std::size_t>(e) + 1], "   No quasar added...");

    // A quasar asked for in a cluster of no members.
    const Outcome none = run("", "cls\n0.1 0\n500 400\n-25\n");
    EXPECT_EQ(none.outcome, 0);
    EXPECT_EQ(none.ngc, 0);
    EXPECT_FALSE(none.qso.on);
    EXPECT_EQ(none.lines.back(), "   No quasar added...");
}

TEST(Mkcluster, RedshiftZeroAskedAgainAndFailures) {
    xovtest::SavedRecords saved;
    InTempDir d;
    const Outcome z = run("1 0 0 -21 0.2 1 0\n", "cls\n0 1\n-0.1 1\n0.2 1\n500 400\n\n");
    EXPECT_EQ(z.outcome, 0);
    EXPECT_EQ(z.zcl, 0.2f);
    EXPECT_EQ(z.ngc, 1);
    // Asked three times, offering the answers refused.
    const std::string all = xovtest::joined(z.lines);
    EXPECT_NE(all.find("   Enter cluster z and E/S0 evolution in -mag [dflt: 0.0000   1.00]:    Enter cluster z and E/S0 evolution in -mag [dflt:-0.1000   1.00]:    Enter central"),
              std::string::npos)
        << all;

    // A member line that does not read: its message and outcome 1.
    const Outcome bad = run("1 0 0 -21 0.2 1 0\n2 0 0 abc 0.2 1 0\n", "cls\n0.1 0\n500 400\n\n");
    EXPECT_EQ(bad.outcome, 1);
    EXPECT_EQ(bad.lines.back(), "  **** READ ERROR IN .cls FILE ****");

    // End of input at a question.
    const Outcome eof = run("1 0 0 -21 0.2 1 0\n", "cls\n0.1 0\n");
    EXPECT_EQ(eof.outcome, 1);

    // A file that does not open: asked again from the start.
    const Outcome again = run("1 0 0 -21 0.2 1 0\n", "nosuch\n0.1 0\n500 400\n\ncls\n0.1 0\n500 400\n\n");
    EXPECT_EQ(again.outcome, 0);
    EXPECT_EQ(again.ngc, 1);
}

}  // namespace
