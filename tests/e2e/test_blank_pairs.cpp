// Close pairs beside blank pixels through the real program: a made field
// of pairs of pixel-integrated Gaussian stars (FWHM 3.5 px) 3.5 and 4 px
// apart, flux ratios 0.5, 1 and 2, 5e3 to 1e5 ADU on a sky of 1000 ADU,
// written as a 32-bit real picture twice: once whole and once with blank
// (NaN) pixels beside every pair (a block of 1 to 3 px a side a few
// pixels from the pair's middle, on any side, and three pixels scattered
// around it).  "find" lists the whole frame; "xovh", "aucp" and "phot"
// measure both frames from that same list.  A blank pixel takes no light:
// no star comes out brighter beside blanks than on the whole frame, but
// for a few entries that the program marks as blends (the pair's light is
// shared by a profile that the blanks leave less well defined); and
// blanks bias no star.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/pairfield.h"
#include "support/testsupport.h"

namespace {

using xovtest::PairStar;

constexpr int kCells = 14;             // cells per side
constexpr double kCell = 40.0;         // px between cell centres
constexpr int kSide = 600;             // 14 cells with 40 px margins
constexpr double kSky = 1000.0, kRead = 10.0, kFwhm = 3.5;
constexpr double kSigma = kFwhm / 2.35482;
constexpr double kSeps[] = {3.5, 4.0};
constexpr double kRatios[] = {0.5, 1.0, 2.0};

struct Field {
    std::vector<PairStar> stars;             // two to a cell
    std::vector<std::pair<int, int>> blank;  // blank pixels (i, j)
};

// Each cell: the pair's middle within half a pixel of the cell's centre,
// the separation and ratio in turn, the first star 1e4 to 5e4 ADU
// (log-uniform), the second that times the ratio, at a random angle; the
// blank block's corner 2 to 5 px from the middle at a random angle,
// reaching away from the middle; three blank pixels within 8 px.
Field make_field() {
    Field f;
    xovtest::Noise u(3141);
    for (int c = 0; c < kCells * kCells; ++c) {
        const double mx = kCell * (1 + c % kCells) + u.uniform() - 0.5, my = kCell * (1 + c / kCells) + u.uniform() - 0.5;
        const double s = kSeps[c % 2], q = kRatios[(c / 2) % 3];
        const double a = 2.0 * M_PI * u.uniform(), f1 = 1e4 * std::pow(5.0, u.uniform());
        const double dx = 0.5 * s * std::cos(a), dy = 0.5 * s * std::sin(a);
        f.stars.push_back({mx - dx, my - dy, f1});
        f.stars.push_back({mx + dx, my + dy, f1 * q});
        const double b = 2.0 * M_PI * u.uniform(), d = 2.0 + 3.0 * u.uniform();
        const int ci = static_cast<int>(std::lround(mx + d * std::cos(b))), cj = static_cast<int>(std::lround(my + d * std::sin(b)));
        const int w = 1 + static_cast<int>(3.0 * u.uniform()), h = 1 + static_cast<int>(3.0 * u.uniform());
        const int si = std::cos(b) >= 0.0 ? 1 : -1, sj = std::sin(b) >= 0.0 ? 1 : -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) f.blank.emplace_back(ci + si * x, cj + sj * y);
        for (int k = 0; k < 3; ++k) {
            const double r = 8.0 * std::sqrt(u.uniform()), t = 2.0 * M_PI * u.uniform();
            f.blank.emplace_back(static_cast<int>(std::lround(mx + r * std::cos(t))), static_cast<int>(std::lround(my + r * std::sin(t))));
        }
    }
    return f;
}

struct Measured {
    double mag = 99.0;
    bool blend = false;
};

// One draw of the noise: the list "find" made of the whole frame and each
// command's entries on the whole frame (output names ending in "w") and
// on the frame with blanks ("b"), by object number.
struct Draw {
    std::vector<std::pair<int, int>> listed;  // the list's I, J by object number - 1
    std::map<std::string, std::map<int, Measured>> got;
    std::string output;
};

// The field measured with two draws of the noise: which of two close
// stars takes the larger share of their light turns on the noise.
struct BlankPairRun {
    Field field;
    std::vector<Draw> draws;
};

Draw measure(const Field& field, unsigned seed) {
    Draw v;
    xovtest::PairFrame frame = xovtest::draw_pairs(kSide, kSide, kSky, kRead, kSigma, field.stars, seed);
    xovtest::TempDir dir;
    xovtest::write_pair_frame(dir.file("whole.fits"), frame, true);
    for (const auto& [i, j] : field.blank)
        if (frame.inside(i, j)) frame.at(i, j) = std::numeric_limits<double>::quiet_NaN();
    xovtest::write_pair_frame(dir.file("blank.fits"), frame, true);
    const std::string enter12(12, '\n');
    std::string script = "set splot /null\nset hplot /null\nrdis 1 whole\nfind 1 pf c\n\n\n\n";
    for (const std::string f : {"whole", "blank"}) {
        const std::string t = f.substr(0, 1);
        script += "rdis 1 " + f + "\nrpof 1 pf\nxovh 1 x" + t + " c\n" + enter12;
        script += "rdis 1 " + f + "\nrpof 1 pf\naucp 1 a" + t + " c\n" + enter12;
        script += "rdis 1 " + f + "\nrpof 1 pf\nphot 1 p" + t + " c 10 40\n" + std::string(6, '\n');
    }
    const xovtest::XovRun x = xovtest::run_xov(dir, script + "stop\n");
    v.output = x.output;
    if (dir.exists("pf.pos")) {
        const std::vector<std::string> l = xovtest::split_lines(dir.read("pf.pos"));
        for (std::size_t k = 3; k < l.size(); ++k) {
            std::istringstream in(l[k]);
            int i = 0, j = 0;
            if (in >> i >> j) v.listed.emplace_back(i, j);
        }
    }
    for (const char* name : {"xw", "xb", "aw", "ab"}) {
        const std::string file = std::string(name) + ".phm";
        if (!dir.exists(file)) continue;
        for (const auto& [n, e] : xovtest::phm_entries(dir.read(file))) v.got[name][n] = {e.mag, e.blend};
    }
    for (const char* name : {"pw", "pb"}) {
        const std::string file = std::string(name) + ".phm";
        if (!dir.exists(file)) continue;
        for (const xovtest::PhotEntry& e : xovtest::phot_entries(dir.read(file))) v.got[name][e.n] = {e.mag, false};
    }
    return v;
}

const BlankPairRun& the_run() {
    static const BlankPairRun r = [] {
        BlankPairRun v;
        v.field = make_field();
        for (const unsigned seed : {2718u, 3150u}) v.draws.push_back(measure(v.field, seed));
        return v;
    }();
    return r;
}

struct Command {
    const char* word;
    const char* whole;  // output on the whole frame
    const char* blank;  // and on the frame with blanks
    double radius;        // of the aperture whose noise judges a difference
    int percent;          // of the entries at most brighter beside blanks than their noise allows
    double max_brighter;  // no entry brighter by more (0: entries brighter by 0.15 are blends)
};

void PrintTo(const Command& c, std::ostream* os) { *os << c.word; }

class BlankPairs : public ::testing::TestWithParam<Command> {};

// The entries that "find" listed within 2.5 px of a true star and that
// the command measured on both frames: their totals on the frame with
// blanks less those on the whole frame.  A blank pixel takes no light:
// no more than a few per cent of them come out brighter beside blanks
// than the star's noise allows (3 sigma of the aperture, at least 0.05
// mag), none of the plain aperture sums by more than 0.08 mag, and an
// entry of the growth-curve photometry that is brighter by more than 0.15
// mag is one the program marks as a blend (the pair's light is shared by
// a fit that the blanks leave less well defined): a blank beside a pair
// once gave one of its stars up to 0.73 mag of its neighbour's light.
// Blanks bias no star: the median difference is within 0.02 mag.
TEST_P(BlankPairs, NoStarBrighterBesideBlanks) {
    const BlankPairRun& r = the_run();
    const Command& c = GetParam();
    std::vector<double> diffs;
    int brighter = 0;
    double worst = 0.0;
    for (std::size_t k = 0; k < r.draws.size(); ++k) {
        const Draw& v = r.draws[k];
        SCOPED_TRACE("draw " + std::to_string(k + 1));
        ASSERT_EQ(v.got.count(c.whole), 1u) << v.output;
        ASSERT_EQ(v.got.count(c.blank), 1u) << v.output;
        const std::map<int, Measured>&w = v.got.at(c.whole), &b = v.got.at(c.blank);
        for (std::size_t e = 0; e < v.listed.size(); ++e) {
            const int n = static_cast<int>(e) + 1;
            double dist = 0.0;
            const int star = xovtest::nearest_star(r.field.stars, v.listed[e].first, v.listed[e].second, &dist);
            if (dist > 2.5 || w.count(n) == 0 || b.count(n) == 0 || w.at(n).mag > 90.0 || b.at(n).mag > 90.0) continue;
            const PairStar& s = r.field.stars[static_cast<std::size_t>(star)];
            const double d = b.at(n).mag - w.at(n).mag;
            diffs.push_back(d);
            worst = std::min(worst, d);
            const double sigma = 1.0857 * std::sqrt(s.flux + M_PI * c.radius * c.radius * kRead * kRead) / s.flux;
            brighter += d < -std::max(0.05, 3.0 * sigma);
            std::ostringstream where;
            where << "entry " << n << " listed at " << v.listed[e].first << ", " << v.listed[e].second << ": " << w.at(n).mag << " on the whole frame, "
                  << b.at(n).mag << " beside blanks; the star at " << s.x << ", " << s.y << " of " << s.flux << " ADU";
            if (c.max_brighter > 0.0) {
                EXPECT_GE(d, -c.max_brighter) << where.str();
            } else if (d < -0.15) {
                EXPECT_TRUE(b.at(n).blend) << where.str() << ", not marked +blend";
            }
        }
    }
    ASSERT_GE(diffs.size(), 400u);
    std::sort(diffs.begin(), diffs.end());
    const double median = diffs[diffs.size() / 2];
    SCOPED_TRACE(std::string(c.word) + ": " + std::to_string(brighter) + " of " + std::to_string(diffs.size()) + " entries brighter beside blanks, worst " +
                 std::to_string(worst) + ", median difference " + std::to_string(median));
    EXPECT_LE(brighter * 100, static_cast<int>(diffs.size()) * c.percent);
    EXPECT_NEAR(median, 0.0, 0.02);
}

INSTANTIATE_TEST_SUITE_P(Commands, BlankPairs,
                         ::testing::Values(Command{"xovh", "xw", "xb", 3.5, 4, 0.0}, Command{"aucp", "aw", "ab", 3.5, 3, 0.0},
                                           Command{"phot", "pw", "pb", 5.0, 3, 0.08}),
                         xovtest::PrintedCaseName());

}  // namespace
