// "ftra" and "ftrs" between a star field and a copy of it moved by a known
// sub-pixel shift (and turned by a known angle): the rotation they report
// is the true one, and "tran" then carries the quick finder's objects of
// the first frame onto their true places in the copy.  The field is small
// (400 pixels): many trial angles of the coarse search bring every object
// within its reach, and the first of them lies far from the true one.
// On IRAF's M51 frame and copies of it: a search that finds nothing
// (a copy turned beyond the search's reach) says so, and "tran" then
// changes nothing; shifts and turns within the reach are found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/fieldfiles.h"
#include "support/fitsfixture.h"
#include "support/starfield.h"
#include "support/testsupport.h"

namespace {

using xovtest::run_xov;
using xovtest::Star;
using xovtest::TempDir;
using xovtest::XovRun;

constexpr int kSide = 400;
constexpr double kDegree = 57.29578;

// The copy's geometry: a position (I, J) of the field stands at
// (I cos + J sin + di, -I sin + J cos + dj) in the copy, the angle in degrees.
struct Motion {
    double deg, di, dj;
    std::pair<double, double> at(double i, double j) const {
        const double c = std::cos(deg / kDegree), s = std::sin(deg / kDegree);
        return {i * c + j * s + di, -i * s + j * c + dj};
    }
};

// Thirty stars of peaks from about 3,000 to 14,000 ADU over a sky of 1000,
// spread over the picture.
std::vector<Star> field_stars() { return xovtest::random_stars(30, kSide, kSide, 25, 45000.0, 200000.0, 117); }

// The field as "field.fits" and its copy moved by `m` as "copy.fits", each
// with noise of its own.
void write_pair(const TempDir& dir, const Motion& m) {
    std::vector<Star> moved;
    for (const Star& s : field_stars()) {
        const auto [i, j] = m.at(s.x, s.y);
        moved.push_back({i, j, s.flux});
    }
    for (const auto& [name, stars, seed] : {std::tuple{"field", field_stars(), 11u}, std::tuple{"copy", moved, 12u}}) {
        xovtest::Picture pict = xovtest::noisy_field(kSide, kSide, seed, stars);
        ASSERT_EQ(xovtest::write_fits(dir.file(std::string(name) + ".fits"), {{kSide, kSide, LONG_IMG, {}, [&](int i, int j) { return pict.at(i, j); }}}),
                  0);
    }
}

// The numbers that follow `key` on the first output line that holds it.
std::vector<double> numbers_after(const std::vector<std::string>& lines, const std::string& key) {
    std::vector<double> v;
    for (const std::string& l : lines) {
        const auto at = l.find(key);
        if (at == std::string::npos) continue;
        std::istringstream in(l.substr(at + key.size()));
        for (double x = 0; in >> x;) v.push_back(x);
        break;
    }
    return v;
}

// The k-th number after `key` (from 0; NaN when there is none).
double number_after(const std::vector<std::string>& lines, const std::string& key, std::size_t k = 0) {
    const std::vector<double> v = numbers_after(lines, key);
    return k < v.size() ? v[k] : std::nan("");
}

// The I, J of a list file saved at the posf level.
std::vector<std::pair<int, int>> saved_list(const TempDir& dir, const std::string& name) {
    std::vector<std::pair<int, int>> v;
    for (const std::string& l : xovtest::split_lines(dir.read(name))) {
        int i = 0, j = 0, code = 0, value = 0;
        if (l.empty() || l[0] == '#' || std::sscanf(l.c_str(), "%d %d %d %d", &i, &j, &code, &value) != 4) continue;
        v.emplace_back(i, j);
    }
    return v;
}

struct Case {
    const char* what;
    Motion motion;
};

const Case kCases[] = {
    {"a sub-pixel shift", {0.0, 7.4, -4.6}},
    {"a shift the other way", {0.0, -5.3, 6.7}},
    {"a shift and a turn of 0.3 degree", {0.3, 6.6, -3.2}},
    {"a shift and a turn of -0.4 degree", {-0.4, -4.2, 5.7}},
};

// "ftra": the rotation reported and the one "tran" uses are the true one,
// and every object of frame 1 lands within 0.5 px of its true place in the
// copy beyond the rounding of the list to whole pixels.
TEST(TransformSearch, FtraFindsTheTrueRotationAndTranPutsObjectsOnTheirPlaces) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_pair(dir, c.motion);
        const XovRun r = run_xov(dir,
                                 "set adusat 60000\nrdis 1 field\nrdis 2 copy\nftra 1 2\n"
                                 "posf\nsave 1 found\nfound\nq\n"
                                 "tran 1\n"
                                 "posf\nsave 1 carried\ncarried\nq\nstop\n");
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_NEAR(number_after(r.lines, "Rotation in deg:"), c.motion.deg, 0.05) << r.output;
        // The angle "tran" uses, in radians: the third number of its line.
        EXPECT_NEAR(number_after(r.lines, " transformation coeff. used xn1 xn2 nx3: ", 2) * kDegree, c.motion.deg, 0.05) << r.output;
        ASSERT_TRUE(dir.exists("found.pos") && dir.exists("carried.pos")) << r.output;
        const auto found = saved_list(dir, "found.pos"), carried = saved_list(dir, "carried.pos");
        ASSERT_EQ(found.size(), carried.size());
        EXPECT_GE(found.size(), 6u) << dir.read("found.pos");
        double worst = 0.0;
        std::ostringstream where;
        for (std::size_t k = 0; k < found.size(); ++k) {
            const auto [ti, tj] = c.motion.at(found[k].first, found[k].second);
            const double off = std::max(std::fabs(carried[k].first - ti), std::fabs(carried[k].second - tj)) - 0.5;
            worst = std::max(worst, off);
            where << " (" << found[k].first << "," << found[k].second << ")->(" << carried[k].first << "," << carried[k].second << ") true ("
                  << ti << "," << tj << ")";
        }
        EXPECT_LE(worst, 0.5) << "worst offset beyond the rounding " << worst << ":" << where.str();
    }
}

// "ftrs": the rotation reported, and the one its sine and cosine
// coefficients give, are the true one.
TEST(TransformSearch, FtrsFindsTheTrueRotation) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_pair(dir, c.motion);
        const XovRun r = run_xov(dir, "set adusat 60000\nrdis 1 field\nrdis 2 copy\nftrs 1 2\nstop\n");
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_NEAR(number_after(r.lines, "Rotation in deg:"), c.motion.deg, 0.05) << r.output;
        // "After fitting, XN1,2,3,chi: " I, J, sine, cosine, chi.
        const std::vector<double> fit = numbers_after(r.lines, "After fitting, XN1,2,3,chi: ");
        ASSERT_EQ(fit.size(), 5u) << r.output;
        EXPECT_NEAR(std::atan2(fit[2], fit[3]) * kDegree, c.motion.deg, 0.05) << r.output;
    }
}

}  // namespace

namespace {

// IRAF's M51 frame and copies of it turned or moved as a telescope would:
// exact turns by 90 and 180 degrees (a pier flip), a turn by 10 degrees
// (resampled), beyond the coarse search's reach of 0.1 radian, and within
// it a shift and a turn by 3 degrees.  A copy's geometry: a position
// (I, J) of the frame stands at map(I, J) in the copy.
constexpr int kPix = 512;
constexpr double kMid = (kPix + 1) / 2.0;

struct Turned {
    const char* name;
    double deg;          // the turn about the frame's middle
    double di = 0, dj = 0;  // then this shift
    std::pair<double, double> map(double i, double j) const {
        const double c = std::cos(deg / kDegree), s = std::sin(deg / kDegree);
        return {kMid + (i - kMid) * c + (j - kMid) * s + di, kMid - (i - kMid) * s + (j - kMid) * c + dj};
    }
};

const xovtest::FitsRead& pix_frame() {
    static const xovtest::FitsRead f = xovtest::read_fits(std::string(XOV_TESTS_DIR) + "/e2e/data/pix.fits");
    return f;
}

// The copy's pixel (i, j): the frame's value at the place that lands on
// it, exact for whole turns by 90 degrees and whole shifts, bilinear
// otherwise; beyond the frame the frame's median.
void write_turned(const TempDir& dir, const Turned& t) {
    const xovtest::FitsRead& f = pix_frame();
    ASSERT_EQ(f.status, 0);
    ASSERT_EQ(f.n1, kPix);
    std::vector<int> sorted = f.pix;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    const int median = sorted[sorted.size() / 2];
    const auto at = [&](int i, int j) { return f.pix[static_cast<std::size_t>(j - 1) * kPix + static_cast<std::size_t>(i - 1)]; };
    const double c = std::cos(t.deg / kDegree), s = std::sin(t.deg / kDegree);
    const auto value = [&](int i, int j) {
        // The place (x, y) of the frame that lands on (i, j).
        const double u = i - t.di - kMid, v = j - t.dj - kMid;
        const double x = kMid + u * c - v * s, y = kMid + u * s + v * c;
        const double xr = std::round(x), yr = std::round(y);
        if (std::fabs(x - xr) < 1e-9 && std::fabs(y - yr) < 1e-9) {
            const int a = static_cast<int>(xr), b = static_cast<int>(yr);
            return a >= 1 && a <= kPix && b >= 1 && b <= kPix ? at(a, b) : median;
        }
        const int a = static_cast<int>(std::floor(x)), b = static_cast<int>(std::floor(y));
        if (a < 1 || b < 1 || a + 1 > kPix || b + 1 > kPix) return median;
        const double fx = x - a, fy = y - b;
        return static_cast<int>(std::lround((1 - fx) * (1 - fy) * at(a, b) + fx * (1 - fy) * at(a + 1, b) + (1 - fx) * fy * at(a, b + 1) +
                                            fx * fy * at(a + 1, b + 1)));
    };
    ASSERT_EQ(xovtest::write_fits(dir.file(std::string(t.name) + ".fits"), {{kPix, kPix, LONG_IMG, {}, value}}), 0);
}

void write_pix(const TempDir& dir) {
    ASSERT_EQ(xovtest::write_fits(dir.file("pix.fits"), {{kPix, kPix, SHORT_IMG, {}, [](int i, int j) {
                                                              return pix_frame().pix[static_cast<std::size_t>(j - 1) * kPix + static_cast<std::size_t>(i - 1)];
                                                          }}}),
              0);
}

const Turned kShift{"shift", 0.0, 12.0, -7.0};
const Turned kTurn3{"turn3", 3.0};
const Turned kBeyond[] = {{"turn10", 10.0}, {"turn90", 90.0}, {"turn180", 180.0}};

const std::string kNoTransform = " *** no transform found";

// Beyond the search's reach: "ftra" and "ftrs" say that no transform was
// found and claim no fit; "tran" then refuses, even after an earlier
// search that found one, and list 1 stays where the finder put it.
TEST(TransformSearchPix, BeyondTheSearchRangeNoTransformIsFoundAndTranChangesNothing) {
    for (const Turned& t : kBeyond) {
        SCOPED_TRACE(t.name);
        TempDir dir;
        write_pix(dir);
        write_turned(dir, kShift);
        write_turned(dir, t);
        const XovRun r = run_xov(dir, "rdis 1 pix\nrdis 2 shift\nftra 1 2\nrdis 2 " + std::string(t.name) +
                                          "\nftra 1 2\nposf\nsave 1 found\nfound\nq\ntran 1\nposf\nsave 1 after\nafter\nq\n"
                                          "ftrs 1 2\nstop\n");
        ASSERT_EQ(r.status, 0) << r.output;
        // The first search (the shift) found its transform; both searches
        // of the turned copy found none and said so in one line each.
        std::vector<std::size_t> fits, nones;
        for (std::size_t k = 0; k < r.lines.size(); ++k) {
            if (r.lines[k].find("After fitting") != std::string::npos) fits.push_back(k);
            if (r.lines[k].rfind(kNoTransform, 0) == 0) nones.push_back(k);
        }
        ASSERT_EQ(fits.size(), 1u) << r.output;
        ASSERT_EQ(nones.size(), 2u) << r.output;
        EXPECT_LT(fits[0], nones[0]);
        EXPECT_NE(r.output.find(" *** transform not done: coefficents have not been computed ***"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find(" transformation coeff. used"), std::string::npos) << r.output;
        const auto found = saved_list(dir, "found.pos"), after = saved_list(dir, "after.pos");
        EXPECT_GE(found.size(), 3u);
        EXPECT_EQ(after, found);
    }
}

// Within it: the shift and the turn found as they are, and "tran" carries
// list 1 onto the copy, each object within 2 px of its true place there.
TEST(TransformSearchPix, WithinTheSearchRangeTheTransformIsFoundAndApplied) {
    for (const Turned& t : {kShift, kTurn3}) {
        SCOPED_TRACE(t.name);
        TempDir dir;
        write_pix(dir);
        write_turned(dir, t);
        const XovRun r = run_xov(dir, "rdis 1 pix\nrdis 2 " + std::string(t.name) +
                                          "\nftra 1 2\nposf\nsave 1 found\nfound\nq\ntran 1\nposf\nsave 1 after\nafter\nq\n"
                                          "ftrs 1 2\nstop\n");
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output.find(kNoTransform), std::string::npos) << r.output;
        EXPECT_NEAR(number_after(r.lines, "Rotation in deg:"), t.deg, 0.3) << r.output;
        const std::vector<double> fit = numbers_after(r.lines, "After fitting, XN1,2,3,chi: ");
        ASSERT_EQ(fit.size(), 5u) << r.output;
        EXPECT_NEAR(std::atan2(fit[2], fit[3]) * kDegree, t.deg, 0.3) << r.output;
        const auto found = saved_list(dir, "found.pos"), after = saved_list(dir, "after.pos");
        ASSERT_EQ(after.size(), found.size());
        EXPECT_GE(found.size(), 3u);
        for (std::size_t k = 0; k < found.size(); ++k) {
            const auto [ti, tj] = t.map(found[k].first, found[k].second);
            EXPECT_LE(std::max(std::fabs(after[k].first - ti), std::fabs(after[k].second - tj)), 2.0)
                << "(" << found[k].first << "," << found[k].second << ") -> (" << after[k].first << "," << after[k].second << ") true (" << ti << ","
                << tj << ")\n"
                << r.output;
        }
    }
}

}  // namespace
