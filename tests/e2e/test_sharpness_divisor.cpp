// The sharpness divisor rwd through the real program, on frames made as a
// detector makes them.
//
// Faint stars (3000 to 4900 counts, FWHM 3.5) with cosmic-ray hits between
// them, the same pixels on skies of 0, 1000 and 30000: "find" and "afin"
// list the faint stars at rwd 2 as at 3 and 4 (users saw rwd 2 lose 8 to
// 16 % of them: the noise of a faint star's neighbours, and the brightest
// pixel wandering off its centre with the noise, made it as sharp as a
// hit), list no hit at any divisor from 2 to 20, and give the same list on
// every sky.
//
// A divisor of 1 or below in size means no sharpness test: "find", "afin"
// and "qfin" search (rwd 0 too) and list the hits with the stars; "afin"
// keeps its smoothed check for a divisor above 0, and a negative one drops
// that check and lists the noise its threshold reaches.  "rejp", "rejc" and
// "zapc" reject nothing then, and "crm1" flags every pixel that passes its
// other steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/faintfield.h"
#include "support/fitsfixture.h"
#include "support/ordinaryframe.h"
#include "support/testsupport.h"

namespace {

using xovtest::FaintField;
using xovtest::OrdinaryFrame;
using xovtest::TempDir;
using xovtest::XovRun;
using Places = std::vector<std::pair<int, int>>;

const FaintField& faint() {
    static const FaintField f;
    return f;
}

const OrdinaryFrame& ordinary() {
    static const OrdinaryFrame f;
    return f;
}

// Enter at every question of a finder.
const std::string kEnter(40, '\n');

// The object places of a position file (after its three header lines).
Places places(const TempDir& dir, const std::string& name) {
    Places v;
    if (!dir.exists(name)) return v;
    const std::vector<std::string> lines = xovtest::split_lines(dir.read(name));
    for (std::size_t k = 3; k < lines.size(); ++k) {
        std::istringstream in(lines[k]);
        int i = 0, j = 0;
        if (in >> i >> j) v.emplace_back(i, j);
    }
    return v;
}

bool listed_near(const Places& list, double x, double y, double d) {
    return std::any_of(list.begin(), list.end(), [&](const auto& p) { return std::fabs(p.first - x) <= d && std::fabs(p.second - y) <= d; });
}

int stars_found(const Places& list) {
    int n = 0;
    for (const FaintField::Place& s : faint().stars) n += listed_near(list, s.x, s.y, 2) ? 1 : 0;
    return n;
}

// Hits listed: an entry on a hit's pixel or beside it.
int hits_listed(const Places& list, const std::vector<std::pair<int, int>>& hits) {
    int n = 0;
    for (const auto& [i, j] : hits) n += listed_near(list, i, j, 1) ? 1 : 0;
    return n;
}

struct FaintRun {
    int sky;
    float rwd;
    Places find, afin;
    std::string output;
};

std::string rwd_text(float rwd) {
    std::ostringstream s;
    s << rwd;
    return s.str();
}

TEST(SharpnessDivisor, FaintStarsKeptAndHitsRejectedAtEveryDivisorAndSky) {
    std::vector<FaintRun> runs;
    for (int sky : {0, 1000, 30000})
        for (float rwd : {2.0f, 3.0f, 4.0f}) runs.push_back({sky, rwd, {}, {}, {}});
    for (float rwd : {6.0f, 10.0f, 20.0f}) runs.push_back({1000, rwd, {}, {}, {}});
    std::vector<std::unique_ptr<TempDir>> dirs;
    std::vector<xovtest::XovJob> jobs;
    for (const FaintRun& r : runs) {
        dirs.push_back(std::make_unique<TempDir>());
        faint().write(*dirs.back(), "field", r.sky);
        jobs.push_back({dirs.back().get(), "set rwd " + rwd_text(r.rwd) + "\nrdis 1 field\nfind 1 fld c\n" + kEnter + "afin 1 af c\n" + kEnter + "stop\n"});
    }
    const std::vector<XovRun> out = xovtest::run_xov_many(jobs, 3);
    for (std::size_t k = 0; k < runs.size(); ++k) {
        runs[k].find = places(*dirs[k], "fld.pos");
        runs[k].afin = places(*dirs[k], "af.pos");
        runs[k].output = out[k].output;
    }
    const int nstars = static_cast<int>(faint().stars.size());
    for (const FaintRun& r : runs) {
        SCOPED_TRACE("sky " + std::to_string(r.sky) + ", rwd " + rwd_text(r.rwd));
        ASSERT_FALSE(r.find.empty()) << r.output;
        ASSERT_FALSE(r.afin.empty()) << r.output;
        // Before, rwd 2 found 70 (find) and 78 (afin) of the 100 stars that
        // rwd 4 finds, rwd 3 96 (find).
        EXPECT_GE(stars_found(r.find), nstars * 97 / 100);
        EXPECT_GE(stars_found(r.afin), nstars * 97 / 100);
        // At rwd 20 the cut of the faintest hits (800 ADU, 25 sky sigmas)
        // lies within the noise of find's background: one may pass, as it
        // did before.
        EXPECT_LE(hits_listed(r.find, faint().hits), r.rwd > 10.0f ? 1 : 0);
        EXPECT_EQ(hits_listed(r.afin, faint().hits), 0);
    }
    // The same pixels on every sky: the same lists.
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE("rwd " + rwd_text(runs[k].rwd));
        EXPECT_EQ(runs[k + 3].find, runs[k].find);
        EXPECT_EQ(runs[k + 6].find, runs[k].find);
        EXPECT_EQ(runs[k + 3].afin, runs[k].afin);
        EXPECT_EQ(runs[k + 6].afin, runs[k].afin);
    }
}

// The ordinary frame (64 stars and galaxies, 40 hits) through the three
// finders at divisors of 1 or below and at -4 and 4.
struct FinderLists {
    std::string rwd;
    Places find, afin, qfin;
    std::string output;
};

std::vector<FinderLists> finder_runs(const std::vector<std::string>& divisors) {
    std::vector<std::unique_ptr<TempDir>> dirs;
    std::vector<xovtest::XovJob> jobs;
    for (const std::string& r : divisors) {
        dirs.push_back(std::make_unique<TempDir>());
        ordinary().write(*dirs.back(), "field");
        jobs.push_back({dirs.back().get(), "set rwd " + r + "\nrdis 1 field\nfind 1 fld c\n" + kEnter + "afin 1 af c\n" + kEnter + "qfin 1 qf c\n" +
                                               kEnter + "stop\n"});
    }
    const std::vector<XovRun> out = xovtest::run_xov_many(jobs, 3);
    std::vector<FinderLists> v;
    for (std::size_t k = 0; k < divisors.size(); ++k)
        v.push_back({divisors[k], places(*dirs[k], "fld.pos"), places(*dirs[k], "af.pos"), places(*dirs[k], "qf.pos"), out[k].output});
    return v;
}

int objects_found(const Places& list) {
    int n = 0;
    for (const xovtest::FrameObject& o : ordinary().objects) n += listed_near(list, o.x, o.y, 2) ? 1 : 0;
    return n;
}

// Every place of `small` has one of `big` within d pixels.
bool holds_all(const Places& big, const Places& small, int d = 0) {
    return std::all_of(small.begin(), small.end(), [&](const auto& p) { return listed_near(big, p.first, p.second, d); });
}

TEST(SharpnessDivisor, NoTestAtOneOrBelowInEveryFinder) {
    const std::vector<FinderLists> runs = finder_runs({"1", "0.5", "0", "-4", "4"});
    const FinderLists &one = runs[0], &half = runs[1], &zero = runs[2], &minus4 = runs[3], &four = runs[4];
    const int nobj = static_cast<int>(ordinary().objects.size()), nhits = static_cast<int>(ordinary().hits.size());
    for (const FinderLists& r : runs) {
        SCOPED_TRACE("rwd " + r.rwd);
        // Every finder searches (rwd 0 refused before) and lists every star
        // and galaxy.
        EXPECT_EQ(r.output.find("RWD ("), std::string::npos) << r.output;
        EXPECT_EQ(objects_found(r.find), nobj) << r.output;
        EXPECT_EQ(objects_found(r.afin), nobj) << r.output;
        EXPECT_EQ(objects_found(r.qfin), nobj) << r.output;
        // afin's smoothed check asks its questions for a divisor above 0.
        const bool check = r.rwd != "0" && r.rwd != "-4";
        EXPECT_EQ(r.output.find("  Enter diameter for connectivity") != std::string::npos, check);
    }
    // Without a test every hit is listed; with one none.
    for (const FinderLists* r : {&one, &half, &zero}) {
        SCOPED_TRACE("rwd " + r->rwd);
        EXPECT_EQ(hits_listed(r->find, ordinary().hits), nhits);
        EXPECT_EQ(hits_listed(r->qfin, ordinary().hits), nhits);
    }
    EXPECT_EQ(hits_listed(four.find, ordinary().hits), 0);
    EXPECT_EQ(hits_listed(four.qfin, ordinary().hits), 0);
    EXPECT_EQ(hits_listed(four.afin, ordinary().hits), 0);
    // find divides by the size of a negative divisor: -4 is 4.  qfin keeps
    // its sign, whose step lies below every pixel: -4 tests nothing.
    EXPECT_EQ(minus4.find, four.find);
    EXPECT_EQ(hits_listed(minus4.qfin, ordinary().hits), nhits);
    // afin at 1 and 0.5: no sharpness test, the smoothed check alone, the
    // same at both, and every object the test let through at 4 still there.
    EXPECT_EQ(half.afin, one.afin);
    EXPECT_TRUE(holds_all(one.afin, four.afin));
    // afin at -4: the sharpness test with divisor 4 and no smoothed check:
    // everything the threshold reaches but the hits, the noise included
    // (more than the check lets through at 4, whose places it may have
    // moved by a pixel or two).  At 0 neither: the hits too.
    EXPECT_EQ(hits_listed(minus4.afin, ordinary().hits), 0);
    EXPECT_TRUE(holds_all(minus4.afin, four.afin, 2));
    EXPECT_GT(minus4.afin.size(), four.afin.size() + 50);
    EXPECT_EQ(hits_listed(zero.afin, ordinary().hits), nhits);
    EXPECT_TRUE(holds_all(zero.afin, minus4.afin));
}

// "rejp", "rejc" and "zapc" on a list that holds the hits: nothing rejected
// at a divisor of 1 or below; at 4 the hits go.
TEST(SharpnessDivisor, ListCleaningRejectsNothingAtOneOrBelow) {
    TempDir dir;
    ordinary().write(dir, "field");
    std::string script = "set rwd 0\nrdis 1 field\nfind 1 all c\n" + kEnter;
    for (const char* r : {"1", "0.5", "0", "-1"}) {
        script += std::string("set rwd ") + r + "\nrpof 1 all\nrejp 1\n";
        script += std::string("rpof 1 all\nrejc 1\n");
        script += "rpof 1 all\nposf\nzapc 1\nq\n";
    }
    script += "set rwd 4\nrpof 1 all\nrejp 1\nrpof 1 all\nposf\nzapc 1\nq\nstop\n";
    const XovRun r = xovtest::run_xov(dir, script);
    const Places all = places(dir, "all.pos");
    const int n = static_cast<int>(all.size());
    ASSERT_EQ(hits_listed(all, ordinary().hits), static_cast<int>(ordinary().hits.size())) << r.output;
    char none[80];
    std::snprintf(none, sizeof none, " ....original # of obj:%6d, rejected:%5d, current: %5d", n, 0, n);
    EXPECT_EQ(xovtest::occurrences(r.lines, none), 8) << r.output;
    EXPECT_EQ(xovtest::occurrences(r.lines, "   total number zapped:  0"), 4) << r.output;
    EXPECT_EQ(r.output.find("RWD ("), std::string::npos);
    // At 4 every hit is rejected, and zapped.
    const std::vector<std::string> rejected = xovtest::split_lines(dir.read("reject1.pos"));
    ASSERT_FALSE(rejected.empty());
    const int nrej = std::atoi(rejected[0].c_str());
    Places gone;
    for (std::size_t k = 1; k < rejected.size(); ++k) {
        std::istringstream in(rejected[k]);
        int i = 0, j = 0;
        if (in >> i >> j) gone.emplace_back(i, j);
    }
    EXPECT_EQ(static_cast<int>(gone.size()), nrej);
    EXPECT_EQ(hits_listed(gone, ordinary().hits), static_cast<int>(ordinary().hits.size()));
    EXPECT_EQ(objects_found(gone), 0);
    EXPECT_GE(xovtest::find_end(r.lines, "   total number zapped:  " + std::to_string(nrej)), 0) << r.output;
}

// The median and sigma of the values as "crm1" takes them: sorted, the
// middle value or the mean of the two, and the sample's sigma (at least
// 0.00001 under the root).
void median_sigma(std::vector<double> v, double& med, double& sig) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    med = n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
    double s = 0.0, q = 0.0;
    for (double x : v) {
        s += x;
        q += x * x;
    }
    sig = std::sqrt(std::max((q - s * s / static_cast<double>(n)) / static_cast<double>(n - 1), 0.00001));
}

double number_after(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(label);
    return at == std::string::npos ? -1.0 : std::atof(text.c_str() + at + label.size());
}

// "crm1" at a divisor of 1 or below flags every pixel that passes its
// other steps: farther from the sky than critmin, and from the median of
// its 5 x 5 box (without itself; again without the largest value when the
// box's sigma exceeds five times critmin) than 2 of the box's sigmas.  The
// steps are read here from the sky and critmin the command prints, with a
// margin of a hundredth for the rounding of single-precision sums: star
// cores are flagged with the hits.  At 4 the hits alone.
TEST(SharpnessDivisor, CosmicRayMapWithoutTestFlagsEveryPixelPastTheOtherSteps) {
    std::vector<std::unique_ptr<TempDir>> dirs;
    std::vector<xovtest::XovJob> jobs;
    const std::vector<std::string> divisors = {"1", "0.5", "-4", "4"};
    for (const std::string& d : divisors) {
        dirs.push_back(std::make_unique<TempDir>());
        ordinary().write(*dirs.back(), "field");
        jobs.push_back({dirs.back().get(), "set rwd " + d + "\nrdis 1 field\ncrm1 1 2\n5 5\np\n2\n0\nwdis 2 map\nmap\n\n\nstop\n"});
    }
    const std::vector<XovRun> out = xovtest::run_xov_many(jobs, 3);
    std::vector<std::vector<int>> maps;
    for (std::size_t k = 0; k < dirs.size(); ++k) {
        const xovtest::FitsRead m = xovtest::read_fits(dirs[k]->file("map.fits"));
        ASSERT_EQ(m.status, 0) << out[k].output;
        ASSERT_EQ(m.pix.size(), static_cast<std::size_t>(OrdinaryFrame::kSide * OrdinaryFrame::kSide));
        maps.push_back(m.pix);
    }
    // No test at 1, 0.5 and -4 (crm1 tests only above 1).
    EXPECT_EQ(maps[1], maps[0]);
    EXPECT_EQ(maps[2], maps[0]);
    const double sky = number_after(out[0].output, "  Sky from  7 rows: ");
    const double critmin = number_after(out[0].output, " Critical ADU above sky (N sigma): ");
    ASSERT_GT(critmin, 0.0) << out[0].output;
    const int n = OrdinaryFrame::kSide;
    int surely = 0, stars = 0;
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) {
            const double v = ordinary().at(i, j);
            std::vector<double> box;
            for (int y = std::max(j - 2, 1); y <= std::min(j + 2, n); ++y)
                for (int x = std::max(i - 2, 1); x <= std::min(i + 2, n); ++x)
                    if (x != i || y != j) box.push_back(ordinary().at(x, y));
            double med = 0.0, sig = 0.0;
            median_sigma(box, med, sig);
            if (sig > 5.0 * critmin) {
                box.erase(std::max_element(box.begin(), box.end()));
                median_sigma(box, med, sig);
            }
            const double far = std::fabs(v - sky) / critmin, out_of_box = std::fabs(v - med) / (2.0 * sig);
            const int flagged = maps[0][static_cast<std::size_t>((j - 1) * n + i - 1)];
            if (far > 1.01 && out_of_box > 1.01) {
                EXPECT_EQ(flagged, 1) << i << "," << j;
                ++surely;
                const bool hit = listed_near(ordinary().hits, i, j, 1);
                stars += hit ? 0 : 1;
                // At 4 only the hits.
                EXPECT_EQ(maps[3][static_cast<std::size_t>((j - 1) * n + i - 1)], hit ? 1 : 0) << i << "," << j;
            }
            if (far < 0.99 || out_of_box < 0.99) {
                EXPECT_EQ(flagged, 0) << i << "," << j;
            }
        }
    EXPECT_GT(surely, 60);
    EXPECT_GT(stars, 20);
}

}  // namespace
