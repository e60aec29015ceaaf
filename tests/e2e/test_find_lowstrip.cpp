// The finders beside a strip of lower, noisy level: the edge of an average
// of two shifted nights, where only part of the data reaches (columns at
// 250 +- 29 beside a sky of 1000 +- 21).  "find", "fins" and "qfin" at
// thresky 5 must not take the sky's noise next to the strip, or the
// strip's own noise, for objects; the stars near it are still found, and
// away from it the lists are those of the same field without the strip.
#include <gtest/gtest.h>

#include <cmath>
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

constexpr int kNi = 300, kNj = 400;
constexpr int kStrip = 289;  // first column of the low strip (to the right edge)

using Obj = std::pair<int, int>;  // I and J of a listed object

struct StarAt {
    double x, y, flux;
};

// Stars of Gaussian sigma 1.5, peaks from about 17 to 60 sky sigmas, some
// of them within 15 columns of the strip.
const std::vector<StarAt>& stars() {
    static const std::vector<StarAt> s = {{60.3, 50.2, 5000},  {120.6, 110.4, 6000}, {200.2, 170.7, 12000}, {150.5, 300.3, 5500},
                                          {276.4, 80.6, 5000}, {281.3, 220.2, 6500}, {278.7, 340.5, 9000}};
    return s;
}

// The field: sky 1000 +- 21 with the stars; with the strip, columns from
// kStrip on hold 250 +- 29 instead (the stars keep their light there).
Image field(bool strip) {
    std::mt19937 gen(108);
    std::normal_distribution<double> sky(1000.0, 21.0), low(250.0, 29.0);
    Image v(kNi, kNj, 0);
    for (int j = 1; j <= kNj; ++j)
        for (int i = 1; i <= kNi; ++i) {
            // Both draws are made for every pixel, so the field outside the
            // strip is the same with and without it.
            const double a = sky(gen), b = low(gen);
            double val = strip && i >= kStrip ? b : a;
            for (const StarAt& st : stars()) {
                const double d2 = (i - st.x) * (i - st.x) + (j - st.y) * (j - st.y);
                if (d2 < 144.0) val += st.flux / (2.0 * M_PI * 2.25) * std::exp(-d2 / 4.5);
            }
            v.at(i, j) = static_cast<int>(std::lround(val));
        }
    return v;
}

bool is_star(const Obj& o) {
    for (const StarAt& st : stars())
        if (std::abs(o.first - st.x) <= 2.0 && std::abs(o.second - st.y) <= 2.0) return true;
    return false;
}

TEST(FindLowStrip, NoiseBesideAndInsideTheStripIsNoObject) {
    TempDir dir;
    field(true).write(dir.file("strip.fits"));
    field(false).write(dir.file("plain.fits"));
    struct Finder {
        const char* word;
        const char* file;
        int box;  // how near a found object must lie to its star
    };
    // fins reports the brightest pixel of the 2 x 2 block it found.
    const std::vector<Finder> finders = {{"find", "f", 1}, {"fins", "fs", 2}, {"qfin", "q", 1}};
    std::string script = "set thresky 5\n";
    for (const char* pic : {"strip", "plain"})
        for (const Finder& f : finders) script += "rdis 1 " + std::string(pic) + "\n" + f.word + " 1 " + pic[0] + f.file + " c\n0\n";
    const XovRun r = run_xov(dir, script + "stop\n");
    ASSERT_EQ(r.status, 0) << r.output;
    for (const Finder& f : finders) {
        SCOPED_TRACE(f.word);
        const std::vector<Obj> withstrip = pos_places(dir, std::string("s") + f.file + ".pos");
        const std::vector<Obj> plain = pos_places(dir, std::string("p") + f.file + ".pos");
        int falsenear = 0;
        std::ostringstream where;
        for (const Obj& o : withstrip)
            if (o.first >= kStrip - 15 && !is_star(o)) {
                ++falsenear;
                where << " (" << o.first << "," << o.second << ")";
            }
        EXPECT_LE(falsenear, 5) << "false objects within 15 px of the strip:" << where.str();
        // Every star is found, those beside the strip too.
        for (const StarAt& st : stars()) {
            int n = 0;
            for (const Obj& o : withstrip) n += std::abs(o.first - st.x) <= f.box && std::abs(o.second - st.y) <= f.box;
            EXPECT_GE(n, 1) << "star at " << st.x << "," << st.y;
        }
        // Away from the strip (beyond the side patches of the binned search)
        // the list is the one of the field without it.
        std::vector<Obj> a, b;
        for (const Obj& o : withstrip)
            if (o.first < kStrip - 20) a.push_back(o);
        for (const Obj& o : plain)
            if (o.first < kStrip - 20) b.push_back(o);
        EXPECT_EQ(a, b);
    }
}

// A low strip along any edge of the picture (12 columns or rows at 250
// +- 29 on a sky of 1000 +- 32, the part of a shifted average that one
// exposure reaches): at thresky 5 none of the finders lists its noise, nor
// the sky's beside it.
TEST(FindLowStrip, NoObjectInAStripAlongAnyEdge) {
    constexpr int ni = 240, nj = 900, kWidth = 12;
    enum Edge { right, left, top, bottom };
    const std::vector<std::pair<const char*, Edge>> edges = {{"right", right}, {"left", left}, {"top", top}, {"bottom", bottom}};
    const auto in_strip = [&](Edge e, int i, int j) {
        return e == right ? i > ni - kWidth : e == left ? i <= kWidth : e == top ? j > nj - kWidth : j <= kWidth;
    };
    TempDir dir;
    std::mt19937 gen(117);
    std::normal_distribution<double> sky(1000.0, 32.0), low(250.0, 29.0);
    std::string script = "set thresky 5\n";
    for (const auto& [name, e] : edges) {
        Image v(ni, nj, 0);
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i) v.at(i, j) = static_cast<int>(std::lround(in_strip(e, i, j) ? low(gen) : sky(gen)));
        v.write(dir.file(std::string(name) + ".fits"));
        for (const char* w : {"find", "fins", "qfin"}) script += std::string("rdis 1 ") + name + "\n" + w + " 1 " + name + w + " c\n0\n";
    }
    const XovRun r = run_xov(dir, script + "stop\n");
    ASSERT_EQ(r.status, 0) << r.output;
    for (const auto& [name, e] : edges)
        for (const char* w : {"find", "fins", "qfin"}) {
            SCOPED_TRACE(std::string(name) + " " + w);
            ASSERT_TRUE(dir.exists(std::string(name) + w + ".pos"));
            int inside = 0, near = 0;
            for (const Obj& o : pos_places(dir, std::string(name) + w + ".pos")) {
                inside += in_strip(e, o.first, o.second);
                near += !in_strip(e, o.first, o.second);
            }
            EXPECT_EQ(inside, 0) << "objects inside the strip";
            EXPECT_EQ(near, 0) << "objects on the pure sky beside it";
        }
}

}  // namespace
