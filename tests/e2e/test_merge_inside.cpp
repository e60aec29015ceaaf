// Merged objects stay inside their picture: "find" at low thresholds on
// pure noise (about a sky of 1000 and of 0), whose groups of noise peaks
// have next to no net light, and "merp" on a long list of random places.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/fieldfiles.h"
#include "support/image.h"
#include "support/testsupport.h"

namespace {

using xovtest::Image;
using xovtest::pos_places;
using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::XovRun;

using Obj = std::pair<int, int>;

// Gaussian noise of the given sigma about `sky`, seeded.
Image noise_frame(int ni, int nj, double sky, double sig, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> d(sky, sig);
    Image v(ni, nj, 0);
    for (int& x : v.v) x = static_cast<int>(std::lround(d(gen)));
    return v;
}

// The places of a list that lie outside an ni x nj picture, as text.
std::string outside(const std::vector<Obj>& objs, int ni, int nj, int& n) {
    std::ostringstream s;
    n = 0;
    for (const Obj& o : objs)
        if (o.first < 1 || o.first > ni || o.second < 1 || o.second > nj) {
            if (++n <= 10) s << " (" << o.first << "," << o.second << ")";
        }
    return s.str();
}

TEST(MergeInside, FindOnNoiseKeepsEveryObjectInsideItsPicture) {
    struct Case {
        const char* name;
        double sky, sig;
        const char* thresky;
        int imerad;
    };
    // The merging radius 1 (the default) and 3 (groups of many peaks).
    const std::vector<Case> cases = {{"sky1000", 1000.0, 32.0, "0.3", 1}, {"sky1000b", 1000.0, 32.0, "0.5", 3},
                                     {"sky1000c", 1000.0, 32.0, "0.3", 3}, {"sky0", 0.0, 32.0, "0.3", 3},
                                     {"sky0b", 0.0, 32.0, "0.5", 1}};
    constexpr int kNi = 600, kNj = 600;
    TempDir dir;
    std::string script = "";
    unsigned seed = 11;
    for (const Case& c : cases) {
        noise_frame(kNi, kNj, c.sky, c.sig, seed++).write(dir.file(std::string(c.name) + ".fits"));
        script += "set thresky " + std::string(c.thresky) + "\nset imerad " + std::to_string(c.imerad) + "\nrdis 1 " + c.name +
                  "\nfind 1 f" + c.name + " c\n0\n";
    }
    const XovRun r = run_xov(dir, script + "stop\n");
    ASSERT_EQ(r.status, 0) << r.output;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Obj> objs = pos_places(dir, std::string("f") + c.name + ".pos");
        ASSERT_GT(objs.size(), 100u);
        int n = 0;
        const std::string where = outside(objs, kNi, kNj, n);
        EXPECT_EQ(n, 0) << "objects outside the picture of " << objs.size() << ":" << where;
    }
}

// "merp" on 150,000 random places of a noise frame: every merged object
// stays inside the picture.
TEST(MergeInside, MerpOnALongRandomListKeepsEveryObjectInside) {
    constexpr int kNi = 1000, kNj = 1000, kN = 150000;
    TempDir dir;
    noise_frame(kNi, kNj, 1000.0, 32.0, 5).write(dir.file("noise.fits"));
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> ui(1, kNi), uj(1, kNj);
    std::string text;
    char line[96];
    std::snprintf(line, sizeof line, "%6d %-60s\n", kN, "random places");
    text += line;
    for (int k = 1; k <= kN; ++k) {
        std::snprintf(line, sizeof line, " %6d%6d %4d  %7d  %5d\n", ui(gen), uj(gen), 0, 0, k % 100000);
        text += line;
    }
    dir.write("rand.pos", text);
    for (const int rad : {1, 3}) {
        SCOPED_TRACE(rad);
        const std::string out = "m" + std::to_string(rad);
        const XovRun r = run_xov(dir, "rdis 1 noise\nrpof 1 rand\nset imerad " + std::to_string(rad) + "\nposf\nmerp 1\nsave 1 " + out +
                                          "\n\nq\nstop\n");
        ASSERT_EQ(r.status, 0) << r.output.substr(0, 2000);
        const std::vector<Obj> objs = pos_places(dir, out + ".pos");
        ASSERT_GT(objs.size(), 1000u);
        ASSERT_LT(objs.size(), static_cast<std::size_t>(kN));
        int n = 0;
        const std::string where = outside(objs, kNi, kNj, n);
        EXPECT_EQ(n, 0) << "objects outside the picture of " << objs.size() << ":" << where;
    }
}

}  // namespace
