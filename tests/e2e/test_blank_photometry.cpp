// Growth-curve photometry of stars beside pixels without a value (blank):
// a made field of Gaussian stars of known flux, with 2 % of its pixels
// scattered blank, a blank column and a blank block, measured from the
// same list as the same field without blanks.  A blank pixel takes no
// light: no star comes out brighter for it, a star that lost light has it
// back from its own profile or is marked on its line of the .phm file,
// and "psph" gives a magnitude to the stars clear of blanks.  The same on
// the real frame with a blank block and column.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/blankframe.h"
#include "support/fieldfiles.h"
#include "support/fitsfixture.h"
#include "support/phmrows.h"
#include "support/testsupport.h"

namespace {

using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::XovRun;

constexpr double kSky = 1000.0, kNoise = 10.0, kSigma = 1.5;

struct Star {
    double x, y, flux;
};

// A made field: its stars and the pixels that are blank in its frame with
// blanks.
struct Field {
    int side = 0;
    double sigma = kSigma;  // of the stars' Gaussian profile
    int diameter = 15;      // the largest aperture the commands are given
    std::vector<Star> stars;
    std::vector<unsigned char> blank;  // row by row
    bool is_blank(int i, int j) const {
        return i >= 1 && j >= 1 && i <= side && j <= side && blank[static_cast<std::size_t>(j - 1) * side + static_cast<std::size_t>(i - 1)] != 0;
    }
    void set_blank(int i, int j) {
        if (i >= 1 && j >= 1 && i <= side && j <= side) blank[static_cast<std::size_t>(j - 1) * side + static_cast<std::size_t>(i - 1)] = 1;
    }
    // Scattered blank pixels, a fraction of the frame, drawn with the seed.
    void scatter(double fraction, std::uint32_t seed) {
        std::mt19937 gen(seed);
        std::uniform_int_distribution<int> at(1, side);
        std::size_t n = 0;
        while (n < static_cast<std::size_t>(fraction * side * side)) {
            const int i = at(gen), j = at(gen);
            if (is_blank(i, j)) continue;
            set_blank(i, j);
            ++n;
        }
    }
    void block(int i1, int j1, int ni, int nj) {
        for (int j = j1; j < j1 + nj; ++j)
            for (int i = i1; i < i1 + ni; ++i) set_blank(i, j);
    }
};

// The small field: 400 x 400 pixels, stars on a loose grid with random
// offsets and fluxes from 3000 to 60,000 ADU, some with neighbours within
// a few pixels; 2 % of the pixels scattered blank, column 97 and a
// 20 x 20 block.
const Field& small_field() {
    static const Field f = [] {
        Field v;
        v.side = 400;
        std::mt19937 gen(143);
        std::uniform_real_distribution<double> off(-12.0, 12.0), lf(std::log10(3000.0), std::log10(60000.0));
        for (int gy = 0; gy < 8; ++gy)
            for (int gx = 0; gx < 8; ++gx) v.stars.push_back({30.0 + 48.0 * gx + off(gen), 30.0 + 48.0 * gy + off(gen), std::pow(10.0, lf(gen))});
        v.blank.assign(static_cast<std::size_t>(v.side) * v.side, 0);
        v.scatter(0.02, 99);
        v.block(97, 1, 1, v.side);
        v.block(250, 200, 20, 20);
        return v;
    }();
    return f;
}

// Pixels from a star's centre pixel to the nearest blank pixel (the larger
// offset of the two axes), up to 9.
int blank_distance(const Field& f, const Star& s) {
    const int ci = static_cast<int>(std::lround(s.x)), cj = static_cast<int>(std::lround(s.y));
    int best = 9;
    for (int dj = -8; dj <= 8; ++dj)
        for (int di = -8; di <= 8; ++di)
            if (f.is_blank(ci + di, cj + dj)) best = std::min(best, std::max(std::abs(di), std::abs(dj)));
    return best;
}

void write_field(const TempDir& dir, const std::string& name, const Field& f, bool with_blanks) {
    const int side = f.side;
    std::mt19937 gen(7);
    std::normal_distribution<double> noise(0.0, kNoise);
    std::vector<double> v(static_cast<std::size_t>(side) * side);
    for (int j = 1; j <= side; ++j)
        for (int i = 1; i <= side; ++i) v[static_cast<std::size_t>((j - 1) * side + i - 1)] = kSky + noise(gen);
    const int reach = static_cast<int>(std::ceil(8.0 * f.sigma)) + 3;
    for (const Star& s : f.stars) {
        const double a = s.flux / (2.0 * M_PI * f.sigma * f.sigma);
        for (int j = std::max(1, static_cast<int>(s.y) - reach); j <= std::min(side, static_cast<int>(s.y) + reach + 1); ++j)
            for (int i = std::max(1, static_cast<int>(s.x) - reach); i <= std::min(side, static_cast<int>(s.x) + reach + 1); ++i)
                v[static_cast<std::size_t>((j - 1) * side + i - 1)] +=
                    a * std::exp(-((i - s.x) * (i - s.x) + (j - s.y) * (j - s.y)) / (2.0 * f.sigma * f.sigma));
    }
    if (with_blanks)
        for (int j = 1; j <= side; ++j)
            for (int i = 1; i <= side; ++i)
                if (f.is_blank(i, j)) v[static_cast<std::size_t>((j - 1) * side + i - 1)] = std::numeric_limits<double>::quiet_NaN();
    xovtest::FitsUnit u;
    u.w = side;
    u.h = side;
    u.bitpix = FLOAT_IMG;
    u.real = [&](int i, int j) { return v[static_cast<std::size_t>((j - 1) * side + i - 1)]; };
    ASSERT_EQ(xovtest::write_fits(dir.file(name + ".fits"), {u}), 0);
}

struct Entry {
    double mag = 99.0;  // extrapolated magnitude
    double sn = 0.0;    // S/N of the error aperture
    double sky = 0.0, sig = 0.0;
    bool marked = false;
};

// The object lines of a .phm file of the growth-curve layouts: object
// number, extrapolated magnitude (columns 27-33), the S/N of the error
// aperture (41-47), the sky and its sigma (77-94) and the mark after
// column 111.
std::map<int, Entry> phm_entries(const std::string& text) {
    std::map<int, Entry> m;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) {
        if (l.size() < 111 || l[0] == '#' || l.find("REF *:") != std::string::npos || l.find("SKY APERT:") != std::string::npos) continue;
        if (l.substr(0, 5).find_first_not_of(' ') == std::string::npos) continue;
        Entry e;
        e.mag = std::stod(l.substr(26, 7));
        e.sn = std::stod(l.substr(40, 7));
        e.sky = std::stod(l.substr(76, 10));
        e.sig = std::stod(l.substr(86, 8));
        e.marked = l.size() > 111 && xovtest::has_mark(l, "+blank");
        m[std::stoi(l.substr(0, 5))] = e;
    }
    return m;
}

struct Case {
    const char* name;
    std::string script;  // on frame 1 with its list, writing out.phm
};

// The four commands, with the largest aperture of diameter d.
std::vector<Case> cases(int d = 15) {
    const std::string c = " 1 out c " + std::to_string(d) + "\n";
    return {
        {"xovh", "xovh" + c + "n\n\nauto\nn\nn\n"},
        {"psph", "psph" + c + "n\n\nn\nn\n"},
        {"auph", "auph" + c + "\nn\nn\n"},
        {"aucp", "aucp" + c + "\nn\nn\n"},
    };
}

// Runs the command of case c on frame "blank" and on frame "plain" of dir
// with the list "stars", and returns the two files' entries.
void measure_both(const TempDir& dir, const Case& c, std::size_t nob, std::map<int, Entry> (&got)[2]) {
    for (int f = 0; f < 2; ++f) {
        const std::string frame = f == 0 ? "blank" : "plain";
        const XovRun r = run_xov(dir, "rdis 1 " + frame + "\nrpof 1 stars\n" + c.script + "stop\n");
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(dir.exists("out.phm")) << r.output;
        got[f] = phm_entries(dir.read("out.phm"));
        std::remove(dir.file("out.phm").c_str());
        ASSERT_EQ(got[f].size(), nob) << r.output;
    }
}

// The judgement of one star: never brighter beside blanks, a loss above
// 0.1 mag marked; none marked on the frame without blanks.  Where the
// star's true magnitude is known (a made field), a magnitude brighter than
// without blanks but not brighter than the truth took in no light the star
// does not have: the growth curve of a faint star (S/N 20 to 40) wanders by
// its noise beyond the error aperture, and a blank beside it that moves the
// isolation aperture a step in, extrapolated from there along the
// reference curve, gives the truth while the frame without blanks gave
// 0.1 mag less.
void judge(const Entry& a, const Entry& b, int& compared, double truth = 99.0) {
    EXPECT_FALSE(b.marked) << "a mark on the frame without blanks";
    if (a.mag > 90.0 || b.mag > 90.0) return;
    ++compared;
    // The magnitudes are written with two decimals.
    if (a.mag - b.mag < -0.0501) {
        EXPECT_GE(a.mag - truth, -0.0501) << "brighter beside blanks: " << a.mag << " (" << b.mag << " without them) and than the truth " << truth;
    }
    if (a.mag - b.mag > 0.1) {
        EXPECT_TRUE(a.marked) << "a loss of " << a.mag - b.mag << " mag written as a good magnitude";
    }
}

// Writes field f with and without its blank pixels and the list of its
// stars' places, measures both frames with every command and hands each
// command's entries (with blanks, without) to judge.
template <typename Judge>
void measure_field(const Field& f, Judge&& judge) {
    TempDir dir;
    write_field(dir, "blank", f, true);
    write_field(dir, "plain", f, false);
    if (::testing::Test::HasFatalFailure()) return;
    std::vector<xovtest::PosEntry> list;
    for (const Star& s : f.stars) list.push_back({static_cast<int>(std::lround(s.x)), static_cast<int>(std::lround(s.y)), 0, 1000});
    dir.write("stars.pos", xovtest::pos_text("stars" + std::string(55, ' '), list));
    for (const Case& c : cases(f.diameter)) {
        SCOPED_TRACE(c.name);
        std::map<int, Entry> got[2];
        measure_both(dir, c, f.stars.size(), got);
        if (::testing::Test::HasFatalFailure()) return;
        judge(got);
    }
}

// Measures field f, written with and without its blank pixels, from the
// list of its stars' places with every command, and judges each star of
// S/N min_sn and more (on the frame without blanks); those with no blank
// pixel within 4 pixels must nearly all have a magnitude.  Stars with a
// companion a few pixels off are judged with the others.  Without
// `against_truth` a star is judged brighter beside blanks by the frame
// without them alone.
void check_field(const Field& f, double min_sn, int min_compared, bool against_truth = true) {
    measure_field(f, [&](std::map<int, Entry> (&got)[2]) {
        int clear = 0, clear_measured = 0, compared = 0;
        for (std::size_t k = 0; k < f.stars.size(); ++k) {
            const int n = static_cast<int>(k) + 1;
            const Star& s = f.stars[k];
            const int d = blank_distance(f, s);
            SCOPED_TRACE("star " + std::to_string(n) + " at " + std::to_string(s.x) + "," + std::to_string(s.y) + ", " + std::to_string(d) +
                         " pixels from a blank one");
            if (d > 4 && got[1][n].sn >= min_sn) {
                ++clear;
                clear_measured += got[0][n].mag < 90.0 ? 1 : 0;
            }
            // Fainter stars differ by their noise alone.
            if (got[1][n].sn >= min_sn) judge(got[0][n], got[1][n], compared, against_truth ? -2.5 * std::log10(s.flux) : 99.0);
        }
        EXPECT_GE(clear_measured, 0.9 * clear) << clear_measured << " of " << clear << " stars clear of blanks have a magnitude";
        EXPECT_GE(compared, min_compared);
    });
}

TEST(BlankPhotometry, StarsBesideBlanksNeverBrighterAndLossesCorrectedOrMarked) { check_field(small_field(), 0.0, 50); }

// A frame as users have them: 1000 x 1000 pixels, 600 stars from the sky's
// noise to 250,000 ADU, every fourth with a companion 6 to 9 pixels off,
// blank blocks, a blank column and 2 % of the pixels scattered blank.  A
// blank pixel stood in for by the mean of its ring took a neighbour's
// light into the far side of a star's apertures, and one held at the sky
// in the centroid window pushed the centre away from it.
const Field& wide_field() {
    static const Field f = [] {
        Field v;
        v.side = 1000;
        std::mt19937 gen(1143);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        const double lo = 2000.0, hi = 250000.0;
        constexpr int kCell = 40;
        int n = 0;
        for (int cj = 0; cj + kCell <= v.side; cj += kCell)
            for (int ci = 0; ci + kCell <= v.side; ci += kCell, ++n) {
                const double x = ci + 12.0 + u(gen) * (kCell - 24.0), y = cj + 12.0 + u(gen) * (kCell - 24.0);
                const double flux = lo * std::pow(hi / lo, u(gen));
                v.stars.push_back({x, y, flux});
                if (n % 4 != 0) continue;
                const double d = 6.0 + 3.0 * u(gen), a = 2.0 * M_PI * u(gen);
                v.stars.push_back({x + d * std::cos(a), y + d * std::sin(a), flux * (0.1 + 0.9 * u(gen))});
            }
        v.blank.assign(static_cast<std::size_t>(v.side) * v.side, 0);
        v.scatter(0.02, 4143);
        v.block(503, 1, 1, v.side);
        v.block(120, 610, 40, 40);
        v.block(700, 200, 60, 25);
        v.block(820, 760, 18, 70);
        return v;
    }();
    return f;
}

// The stars of a pair are judged with the others: a blank pixel on a
// companion's wing, 6 to 9 pixels off, lowered the growth curve where the
// companion's light came in, and the isolation aperture grew over it
// (0.13 mag bright); a blank column across the valley between the two
// moved the disc that masks the companion.
TEST(BlankPhotometry, AWideFrameWithCrowdedPairs) { check_field(wide_field(), 20.0, 300); }

// Bright single stars half a pixel to three pixels from the edges of blank
// blocks (wide bad areas), on every side of them.  Only the star's own
// profile gives the light under a block, and its centre is in doubt there:
// the profile taken around a centre moved toward the block gave the
// block's pixels up to twice their light (0.1 to 0.19 mag bright), and a
// neighbour's disc drawn across the block reached over the star's core.
// Judged against the frame without blanks alone.
const Field& edge_field() {
    static const Field f = [] {
        Field v;
        v.side = 400;
        std::mt19937 gen(2143);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        v.blank.assign(static_cast<std::size_t>(v.side) * v.side, 0);
        for (int by = 0; by < 4; ++by)
            for (int bx = 0; bx < 4; ++bx) {
                // A block of 24 x 24 pixels in a cell of 100, with a star
                // off each of its four sides.
                const int i1 = 38 + 100 * bx, j1 = 38 + 100 * by;
                v.block(i1, j1, 24, 24);
                const double lo = i1 - 0.5, hi = i1 + 23.5, blo = j1 - 0.5, bhi = j1 + 23.5;
                const auto off = [&] { return 0.5 + 2.5 * u(gen); };
                const auto along = [&](double a, double b) { return a + 4.0 + (b - a - 8.0) * u(gen); };
                const auto flux = [&] { return 8000.0 * std::pow(60000.0 / 8000.0, u(gen)); };
                v.stars.push_back({lo - off(), along(blo, bhi), flux()});
                v.stars.push_back({hi + off(), along(blo, bhi), flux()});
                v.stars.push_back({along(lo, hi), blo - off(), flux()});
                v.stars.push_back({along(lo, hi), bhi + off(), flux()});
            }
        return v;
    }();
    return f;
}

TEST(BlankPhotometry, BrightStarsAtTheEdgesOfBlankBlocks) { check_field(edge_field(), 0.0, 60, false); }

// Bright single stars with one or two blank pixels beside their peak (on
// one side, on opposite sides, on a diagonal), between stars without
// blanks, with PSFs of 3.5 and 9.4 pixels FWHM: each command gives back
// their light within 0.05 mag of the frame without the blanks, and marks
// them.  psph's shifted copy blanked all four pixels a blank pixel's
// content reached, so that a star with blanks on both sides of its peak
// had a core of blank pixels and lost a third of its light (0.34 mag).
TEST(BlankPhotometry, BlanksBesideThePeakAreCorrected) {
    const std::vector<std::vector<std::pair<int, int>>> patterns = {
        {{1, 0}}, {{-1, 0}, {1, 0}}, {{0, 1}, {0, -1}}, {{1, 1}}, {{-1, 1}, {1, -1}}, {{0, -1}}, {{1, 0}, {0, 1}}, {{-1, -1}}};
    for (const auto& [sigma, diameter, cell] : std::vector<std::tuple<double, int, int>>{{1.5, 15, 60}, {4.0, 35, 90}}) {
        SCOPED_TRACE("sigma " + std::to_string(sigma));
        Field f;
        f.sigma = sigma;
        f.diameter = diameter;
        f.side = 6 * cell;
        f.blank.assign(static_cast<std::size_t>(f.side) * f.side, 0);
        std::mt19937 gen(3143);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        std::set<int> with_blanks;
        for (int k = 0; k < 36; ++k) {
            const double x = 0.5 * cell + cell * (k % 6) + u(gen), y = 0.5 * cell + cell * (k / 6) + u(gen);
            f.stars.push_back({x, y, 15000.0 * std::pow(6.0, u(gen))});
            if (k % 2 == 1) continue;
            with_blanks.insert(k + 1);
            const int ci = static_cast<int>(std::lround(x)), cj = static_cast<int>(std::lround(y));
            for (const auto& [di, dj] : patterns[static_cast<std::size_t>(k / 2) % patterns.size()]) f.set_blank(ci + di, cj + dj);
        }
        measure_field(f, [&](std::map<int, Entry> (&got)[2]) {
            for (std::size_t k = 0; k < f.stars.size(); ++k) {
                const int n = static_cast<int>(k) + 1;
                SCOPED_TRACE("star " + std::to_string(n));
                ASSERT_LT(got[0][n].mag, 90.0);
                EXPECT_NEAR(got[0][n].mag, got[1][n].mag, 0.0501);
                EXPECT_EQ(got[0][n].marked, with_blanks.count(n) == 1);
            }
        });
    }
}

// The same on the real frame with a blank block and a blank column, over
// the objects "find" lists on it without them (those above S/N 20):
// galaxies, crowding and bright stars beside the blanks.
TEST(BlankPhotometry, TheRealFrameWithBlanks) {
    TempDir dir;
    const xovtest::BlankLayout layout;
    ASSERT_EQ(xovtest::write_pix_with_blanks(dir.file("blank.fits"), layout), 0);
    ASSERT_EQ(xovtest::write_pix_with_blanks(dir.file("plain.fits"), xovtest::BlankLayout::none()), 0);
    const XovRun found = run_xov(dir, "set thresky 0\nrdis 1 plain\nfind 1 stars c 0.2\n0\nstop\n");
    ASSERT_EQ(found.status, 0) << found.output;
    const std::vector<std::pair<int, int>> list = xovtest::pos_places(dir, "stars.pos");
    ASSERT_GT(list.size(), 100u);
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        std::map<int, Entry> got[2];
        measure_both(dir, c, list.size(), got);
        if (HasFatalFailure()) return;
        int compared = 0, clear = 0, clear_measured = 0;
        for (std::size_t k = 0; k < list.size(); ++k) {
            const int n = static_cast<int>(k) + 1;
            const auto [i, j] = list[k];
            SCOPED_TRACE("object " + std::to_string(n) + " at " + std::to_string(i) + "," + std::to_string(j));
            const int dc = std::abs(i - layout.column);
            const int dx = std::max({layout.block_i1 - i, 0, i - (layout.block_i1 + layout.block_n - 1)});
            const int dy = std::max({layout.block_j1 - j, 0, j - (layout.block_j1 + layout.block_n - 1)});
            if (std::min(dc, std::max(dx, dy)) > 4 && got[1][n].mag < 90.0) {
                ++clear;
                clear_measured += got[0][n].mag < 90.0 ? 1 : 0;
            }
            // Fainter objects than S/N 20 differ by their noise alone; and
            // where the ring around an object on the galaxy lost pixels to
            // the blank block, its sky stands on other light than without
            // the block, and the magnitudes differ by their skies.
            const Entry& a = got[0][n];
            const Entry& b = got[1][n];
            if (b.sn >= 20.0 && std::fabs(a.sky - b.sky) <= 0.1 * b.sig) judge(a, b, compared);
        }
        EXPECT_GE(clear_measured, 0.9 * clear) << clear_measured << " of " << clear << " objects clear of blanks have a magnitude";
        EXPECT_GT(compared, 40);
    }
}

}  // namespace

namespace {

// Stars on a sky that rises along I (5 ADU a pixel, as beside a galaxy),
// each with a blank block on the side of its sky ring where the sky is
// highest, beyond its apertures.  Left out together with the pixels
// opposite them through the star, the blank ones take nothing from either
// side of the slope: the ring skies of "auph", "aucp" and "phot" are those
// of the frame without blanks, within their noise, and so are the
// magnitudes.  Taken from what is left, the ring stood on the low side.
constexpr int kSlopeSide = 150;
const std::vector<std::pair<int, int>> kSlopeStars = {{40, 40}, {110, 40}, {40, 110}, {110, 110}, {75, 75}};

void write_slope(const TempDir& dir, const std::string& name, bool with_blanks) {
    std::mt19937 gen(5);
    std::normal_distribution<double> noise(0.0, 5.0);
    std::vector<double> v(static_cast<std::size_t>(kSlopeSide) * kSlopeSide);
    const auto at = [&](int i, int j) -> double& { return v[static_cast<std::size_t>((j - 1) * kSlopeSide + i - 1)]; };
    for (int j = 1; j <= kSlopeSide; ++j)
        for (int i = 1; i <= kSlopeSide; ++i) at(i, j) = 1000.0 + 5.0 * (i - 75) + noise(gen);
    for (const auto& [x, y] : kSlopeStars) {
        const double a = 20000.0 / (2.0 * M_PI * kSigma * kSigma);
        for (int j = y - 12; j <= y + 12; ++j)
            for (int i = x - 12; i <= x + 12; ++i) at(i, j) += a * std::exp(-((i - x) * (i - x) + (j - y) * (j - y)) / (2.0 * kSigma * kSigma));
        if (with_blanks)
            for (int j = y - 6; j <= y + 6; ++j)
                for (int i = x + 9; i <= x + 20; ++i) at(i, j) = std::numeric_limits<double>::quiet_NaN();
    }
    xovtest::FitsUnit u;
    u.w = kSlopeSide;
    u.h = kSlopeSide;
    u.bitpix = FLOAT_IMG;
    u.real = [&](int i, int j) { return at(i, j); };
    ASSERT_EQ(xovtest::write_fits(dir.file(name + ".fits"), {u}), 0);
}

// Sky and magnitude of each object line of a .phm file of "phot", read by
// blanks: number, x, y, counts, magnitude, S/N, ellipticity, angle,
// radius, sky, sigma.
std::map<int, Entry> phot_entries(const std::string& text) {
    std::map<int, Entry> m;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) {
        std::istringstream f(l);
        int n = 0;
        double x = 0, y = 0, counts = 0, ell = 0, ang = 0, rad = 0;
        Entry e;
        if (!(f >> n >> x >> y >> counts >> e.mag >> e.sn >> ell >> ang >> rad >> e.sky >> e.sig)) continue;
        m[n] = e;
    }
    return m;
}

}  // namespace

TEST(BlankPhotometry, RingSkiesOnASlopeBesideBlanks) {
    TempDir dir;
    write_slope(dir, "blank", true);
    write_slope(dir, "plain", false);
    if (HasFatalFailure()) return;
    std::vector<xovtest::PosEntry> list;
    for (const auto& [x, y] : kSlopeStars) list.push_back({x, y, 0, 1000});
    dir.write("stars.pos", xovtest::pos_text("stars" + std::string(55, ' '), list));
    struct Word {
        const char* name;
        std::string script;
        bool growth;  // a growth-curve .phm file, else the lines of "phot"
    };
    const std::vector<Word> words = {
        {"auph", "auph 1 out c 15\n\nn\nn\n", true},
        {"aucp", "aucp 1 out c 15\n\nn\nn\n", true},
        {"phot", "phot 1 out c 10 30\n", false},
    };
    for (const Word& w : words) {
        SCOPED_TRACE(w.name);
        std::map<int, Entry> got[2];
        for (int f = 0; f < 2; ++f) {
            const XovRun r = run_xov(dir, "rdis 1 " + std::string(f == 0 ? "blank" : "plain") + "\nrpof 1 stars\n" + w.script + "stop\n");
            ASSERT_EQ(r.status, 0) << r.output;
            ASSERT_TRUE(dir.exists("out.phm")) << r.output;
            got[f] = w.growth ? phm_entries(dir.read("out.phm")) : phot_entries(dir.read("out.phm"));
            std::remove(dir.file("out.phm").c_str());
            ASSERT_EQ(got[f].size(), kSlopeStars.size()) << r.output;
        }
        for (const auto& [n, b] : got[1]) {
            SCOPED_TRACE("star " + std::to_string(n));
            const Entry& a = got[0][n];
            EXPECT_NEAR(a.sky, b.sky, 1.0);
            EXPECT_NEAR(a.mag, b.mag, 0.02);
            EXPECT_NEAR(b.mag, -2.5 * std::log10(20000.0), 0.05);
        }
    }
}
