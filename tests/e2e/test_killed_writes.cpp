// A run killed while it writes a result: the position file of "find" and
// the photometry file of "xovh" (with six backups), killed at the first
// write to the new file.  The file of that name keeps the last good
// result, every backup stays as it was, and the next good run moves that
// result aside as an ordinary backup (the sixth backup giving way only
// then); no empty or cut file lies under the result's name or a backup
// name.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "support/catstandin.h"
#include "support/fieldfiles.h"
#include "support/lists.h"
#include "support/mosaicfixture.h"
#include "support/outputruns.h"
#include "support/testsupport.h"

namespace {

using xovtest::folder_contents;
using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::XovRun;

// Three stars on a noisy sky, as stars.fits with its list stars.pos.
const std::vector<std::pair<double, double>> kTruth = {{40.3, 30.6}, {100.7, 70.2}, {120.4, 95.5}};

void star_field(const TempDir& dir) {
    xovtest::Picture pict = xovtest::noisy_field(160, 120, 7, {{40.3, 30.6, 60000.0}, {100.7, 70.2, 30000.0}, {120.4, 95.5, 15000.0}});
    xovtest::write_field(dir, "stars", pict, "three stars", std::vector<xovtest::Obj>{{40, 31, 0}, {101, 70, 0}, {120, 96, 0}});
}

// The stars of the truth that an entry of the catalogue stands within
// `tol` pixels of, each star counted once.
int stars_found(const std::vector<xovtest::Listed>& cat, double tol) {
    int n = 0;
    for (const auto& [x, y] : kTruth)
        for (const xovtest::Listed& o : cat)
            if (std::hypot(o.x - x, o.y - y) <= tol) {
                ++n;
                break;
            }
    return n;
}

// The run ended by a signal, not by an exit of its own.
bool killed(const XovRun& r) { return r.status == -1; }

// The name and its backups name.B ... name.BBBBBB.
std::vector<std::string> with_backups(const std::string& name) {
    std::vector<std::string> v{name};
    for (std::string b = name + ".B"; b.size() <= name.size() + 7; b += "B") v.push_back(b);
    return v;
}

TEST(KilledWrites, FindKeepsTheLastPositionFile) {
    TempDir dir;
    star_field(dir);
    const std::string script = "rdis 1 stars\nfind 1 p5 c\n0\nstop\n";
    const XovRun first = run_xov(dir, script);
    ASSERT_EQ(first.status, 0) << first.output;
    const std::string good = dir.read("p5.pos");
    ASSERT_EQ(stars_found(xovtest::pos_listed(dir, "p5.pos"), 2.0), 3) << good;

    const XovRun cut = run_xov(dir, script, xovtest::kill_at_first_write("p5.pos"));
    ASSERT_TRUE(killed(cut)) << cut.output;
    EXPECT_EQ(dir.read("p5.pos"), good);
    EXPECT_FALSE(dir.exists("p5.pos.B"));

    const XovRun again = run_xov(dir, script);
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(dir.read("p5.pos.B"), good);
    EXPECT_EQ(stars_found(xovtest::pos_listed(dir, "p5.pos"), 2.0), 3) << dir.read("p5.pos");
    EXPECT_FALSE(dir.exists("p5.pos.BB"));
}

TEST(KilledWrites, XovhWithSixBackupsKeepsTheLastResult) {
    TempDir dir;
    star_field(dir);
    const std::string script = "rdis 1 stars\nrpof 1 stars\nxovh 1 q4 c 21\nn\n\n\nn\nn\n\n\nstop\n";
    const XovRun first = run_xov(dir, script);
    ASSERT_EQ(first.status, 0) << first.output;
    const std::string good = dir.read("q4.phm");
    ASSERT_EQ(stars_found(xovtest::phm_listed(dir, "q4.phm"), 1.0), 3) << good;
    const std::vector<std::string> names = with_backups("q4.phm");
    for (std::size_t k = 1; k < names.size(); ++k) dir.write(names[k], "older result " + std::to_string(k) + "\n");
    const auto before = folder_contents(dir, "q4.phm");
    ASSERT_EQ(before.size(), 7u);

    const XovRun cut = run_xov(dir, script, xovtest::kill_at_first_write("q4.phm"));
    ASSERT_TRUE(killed(cut)) << cut.output;
    // The last good result and its six backups as they were; nothing else
    // under a backup name.
    for (std::size_t k = 0; k < names.size(); ++k) EXPECT_EQ(dir.read(names[k]), before[k].second) << names[k];
    for (const auto& [n, text] : folder_contents(dir, "q4.phm.BBBBBB")) EXPECT_EQ(n, "q4.phm.BBBBBB");

    const XovRun again = run_xov(dir, script);
    EXPECT_EQ(again.status, 0) << again.output;
    const std::vector<xovtest::Listed> cat = xovtest::phm_listed(dir, "q4.phm");
    EXPECT_EQ(stars_found(cat, 1.0), 3) << dir.read("q4.phm");
    for (const xovtest::Listed& o : cat) EXPECT_LT(o.mag, 90.0);
    // The last good result is now the sixth backup; the former sixth gave
    // way, the other five are untouched.
    EXPECT_EQ(dir.read("q4.phm.BBBBBB"), good);
    for (std::size_t k = 1; k <= 5; ++k) EXPECT_EQ(dir.read(names[k]), "older result " + std::to_string(k) + "\n");
    for (const std::string& n : names) EXPECT_FALSE(dir.read(n).empty()) << n;
}

// The pipeline killed at its first write of a filter's photometry file:
// that file keeps the last good result under its name, and a rerun moves
// it to the first backup.
TEST(KilledWrites, PipelineKeepsTheLastPhotometryFile) {
    TempDir dir;
    xovtest::Mosaic m = xovtest::two_filters("P7", 1, 200, 200, 3.0, -2.0);
    xovtest::add_star_grid(m, 4, 4, 40.0, 40.0);
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
    const std::string host = "http://127.0.0.1:" + std::to_string(xovtest::refused_port());
    const std::vector<std::string> env = {"XOV_CATHOST=" + host, "XOV_CATMIRROR=" + host};
    const std::string script = "pipe 1 1\nP7_g P7_r\nauto\n1 2\nstop\n";
    const XovRun first = run_xov(dir, script, env);
    ASSERT_EQ(first.status, 0) << first.output;
    const std::string good = dir.read("P7^1g.phm");
    ASSERT_GE(xovtest::phm_listed(dir, "P7^1g.phm").size(), 10u) << good;

    std::vector<std::string> killenv = env;
    for (const std::string& e : xovtest::kill_at_first_write("P7^1g.phm")) killenv.push_back(e);
    const XovRun cut = run_xov(dir, script, killenv);
    ASSERT_TRUE(killed(cut)) << cut.output;
    EXPECT_EQ(dir.read("P7^1g.phm"), good);
    EXPECT_FALSE(dir.exists("P7^1g.phm.B"));

    const XovRun again = run_xov(dir, script, env);
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(dir.read("P7^1g.phm.B"), good);
    EXPECT_FALSE(dir.read("P7^1g.phm").empty());
    EXPECT_FALSE(dir.exists("P7^1g.phm.BB"));
}

}  // namespace
