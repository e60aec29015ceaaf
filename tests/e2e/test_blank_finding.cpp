// Finding beside pixels without a value (blank), the sinc shift of a
// picture with blank pixels and the strip sky of one, on made star fields
// whose truth the test knows: the same field is written once with blank
// pixels (NaN in a real picture: a block, a column, 2 % scattered and one
// or two beside many stars) and once without.  A blank pixel takes no
// light and adds none: the finders judge a peak from its pixels with a
// value, so a star beside a blank pixel is found as on the frame without
// blanks; the sinc shift takes each new pixel from the old pixels with a
// value, and only pixels whose shift needs blank ones stay blank, with a
// line that says how many.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/blankframe.h"
#include "support/fieldfiles.h"
#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::pos_places;
using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::XovRun;

using Obj = std::pair<int, int>;

constexpr double kSky = 1000.0, kReadNoise = 5.0, kSigma = 1.5;

struct TrueStar {
    double x, y, flux;
};

// A field of stars on a sky with the noise of its counts, as reals.
struct MadeField {
    int ni = 0, nj = 0;
    std::vector<TrueStar> stars;
    std::vector<double> v;        // without blanks, row by row
    std::vector<unsigned char> blank;  // the blank pixels of the other frame
    double at(int i, int j) const { return v[static_cast<std::size_t>(j - 1) * ni + static_cast<std::size_t>(i - 1)]; }
    bool is_blank(int i, int j) const {
        return i >= 1 && j >= 1 && i <= ni && j <= nj && blank[static_cast<std::size_t>(j - 1) * ni + static_cast<std::size_t>(i - 1)] != 0;
    }
    void set_blank(int i, int j) {
        if (i >= 1 && j >= 1 && i <= ni && j <= nj) blank[static_cast<std::size_t>(j - 1) * ni + static_cast<std::size_t>(i - 1)] = 1;
    }
};

// Stars on a grid of cells (one star a cell, kept off the cell's edges, so
// that no two share a neighbourhood), fluxes log-uniform from lo to hi
// (peaks below 29000 above the sky), Gaussian of sigma 1.5 integrated over
// each pixel, with Poisson-like noise.
MadeField make_field(int ni, int nj, int cell, double lo, double hi, std::uint32_t seed) {
    MadeField f;
    f.ni = ni;
    f.nj = nj;
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int cj = 0; cj + cell <= nj; cj += cell)
        for (int ci = 0; ci + cell <= ni; ci += cell) {
            const double x = ci + 8.0 + u(gen) * (cell - 16.0), y = cj + 8.0 + u(gen) * (cell - 16.0);
            if (x < 12 || y < 12 || x > ni - 12 || y > nj - 12) continue;
            f.stars.push_back({x, y, lo * std::pow(hi / lo, u(gen))});
        }
    f.v.assign(static_cast<std::size_t>(ni) * nj, kSky);
    const auto erfpix = [](double a, double c) {
        const double s = std::sqrt(2.0) * kSigma;
        return 0.5 * (std::erf((a + 0.5 - c) / s) - std::erf((a - 0.5 - c) / s));
    };
    for (const TrueStar& s : f.stars) {
        const int i0 = static_cast<int>(std::lround(s.x)), j0 = static_cast<int>(std::lround(s.y));
        for (int j = j0 - 10; j <= j0 + 10; ++j)
            for (int i = i0 - 10; i <= i0 + 10; ++i)
                if (i >= 1 && j >= 1 && i <= ni && j <= nj)
                    f.v[static_cast<std::size_t>(j - 1) * ni + static_cast<std::size_t>(i - 1)] += s.flux * erfpix(i, s.x) * erfpix(j, s.y);
    }
    std::normal_distribution<double> g(0.0, 1.0);
    for (double& x : f.v) x += g(gen) * std::sqrt(x + kReadNoise * kReadNoise);
    f.blank.assign(f.v.size(), 0);
    return f;
}

Obj peak_of(const TrueStar& s) { return {static_cast<int>(std::lround(s.x)), static_cast<int>(std::lround(s.y))}; }

// Whether a blank pixel lies within d pixels of the star's peak pixel (the
// peak itself left aside), and whether the peak is blank.
bool blank_within(const MadeField& f, const TrueStar& s, int d) {
    const Obj c = peak_of(s);
    for (int j = c.second - d; j <= c.second + d; ++j)
        for (int i = c.first - d; i <= c.first + d; ++i)
            if ((i != c.first || j != c.second) && f.is_blank(i, j)) return true;
    return false;
}

// The signal-to-noise ratio of a star in an aperture of radius 3 sigma.
double snr(const TrueStar& s) {
    const double npix = M_PI * 9.0 * kSigma * kSigma;
    return s.flux / std::sqrt(s.flux + npix * (kSky + kReadNoise * kReadNoise));
}

void write_field(const TempDir& dir, const std::string& name, const MadeField& f, bool blanks) {
    xovtest::FitsUnit u;
    u.w = f.ni;
    u.h = f.nj;
    u.bitpix = FLOAT_IMG;
    u.real = [&](int i, int j) { return blanks && f.is_blank(i, j) ? std::numeric_limits<double>::quiet_NaN() : f.at(i, j); };
    ASSERT_EQ(xovtest::write_fits(dir.file(name + ".fits"), {u}), 0);
}

// The first line that holds `text`, or -1.
int line_with(const std::vector<std::string>& lines, const std::string& text) {
    for (std::size_t k = 0; k < lines.size(); ++k)
        if (lines[k].find(text) != std::string::npos) return static_cast<int>(k);
    return -1;
}

bool listed(const std::vector<Obj>& list, const TrueStar& s) {
    return std::any_of(list.begin(), list.end(), [&](const Obj& o) { return std::abs(o.first - s.x) <= 2.0 && std::abs(o.second - s.y) <= 2.0; });
}

std::string where(const std::vector<TrueStar>& v) {
    std::ostringstream s;
    for (const TrueStar& t : v) s << " (" << t.x << "," << t.y << " F " << t.flux << ")";
    return s.str();
}

// The field of the finder cases: 400 x 400 pixels, 256 stars of S/N 20 and
// more, a blank block, a blank column, 2 % scattered blank pixels and, for
// every other star, one or two blank pixels 1 or 2 pixels from its peak
// (never on it).
MadeField finder_field() {
    MadeField f = make_field(400, 400, 25, 7000.0, 300000.0, 143);
    std::mt19937 gen(1431);
    std::uniform_int_distribution<int> off(-2, 2), pick(1, 400);
    for (int j = 201; j <= 230; ++j)
        for (int i = 61; i <= 90; ++i) f.set_blank(i, j);
    for (int j = 1; j <= f.nj; ++j) f.set_blank(137, j);
    for (int k = 0; k < 400 * 400 / 50; ++k) f.set_blank(pick(gen), pick(gen));
    for (std::size_t k = 0; k < f.stars.size(); k += 2) {
        const Obj c = peak_of(f.stars[k]);
        for (int n = 0; n < 1 + static_cast<int>(k % 4 == 0); ++n) {
            int di = 0, dj = 0;
            while (di == 0 && dj == 0) {
                di = off(gen);
                dj = off(gen);
            }
            f.set_blank(c.first + di, c.second + dj);
        }
    }
    // The peaks themselves keep their values: a star whose peak is blank
    // is another case.
    for (const TrueStar& s : f.stars) {
        const Obj c = peak_of(s);
        f.blank[static_cast<std::size_t>(c.second - 1) * f.ni + static_cast<std::size_t>(c.first - 1)] = 0;
    }
    return f;
}

struct FinderCase {
    const char* name;
    std::string script;  // on frame 1, writing list.pos
};

// Each finder on the field with blank pixels and on the same field
// without: of the stars of S/N 20 and more with a blank pixel within 2
// pixels of their peak, the frame with blanks lists at least 85 % of those
// the frame without blanks lists; the stars with none that near are
// listed alike; and nothing is listed on a blank pixel.
TEST(BlankFinding, FindersListStarsBesideBlankPixelsAsWithoutThem) {
    TempDir dir;
    const MadeField f = finder_field();
    write_field(dir, "withblanks", f, true);
    write_field(dir, "plain", f, false);
    const std::vector<FinderCase> cases = {
        {"find", "find 1 list c\n0\n"},
        {"qfin", "qfin 1 list c\n0\n"},
        {"afin", "afin 1 list c\n\n\n0\n"},
    };
    for (const FinderCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Obj> lists[2];
        for (int k = 0; k < 2; ++k) {
            const XovRun r = run_xov(dir, std::string("rdis 1 ") + (k == 0 ? "withblanks" : "plain") + "\n" + c.script + "stop\n");
            ASSERT_EQ(r.status, 0) << r.output;
            ASSERT_TRUE(dir.exists("list.pos")) << r.output;
            lists[k] = pos_places(dir, "list.pos");
            std::remove(dir.file("list.pos").c_str());
        }
        int near_plain = 0, near_both = 0, clear_plain = 0, clear_both = 0;
        std::vector<TrueStar> near_missed, clear_missed;
        for (const TrueStar& s : f.stars) {
            if (snr(s) < 20.0) continue;
            const bool in_plain = listed(lists[1], s), in_blank = listed(lists[0], s);
            if (blank_within(f, s, 2)) {
                near_plain += in_plain;
                near_both += in_plain && in_blank;
                if (in_plain && !in_blank) near_missed.push_back(s);
            } else {
                clear_plain += in_plain;
                clear_both += in_plain && in_blank;
                if (in_plain && !in_blank) clear_missed.push_back(s);
            }
        }
        ASSERT_GT(near_plain, 80) << "stars with a blank pixel within 2 pixels found without blanks";
        EXPECT_GE(near_both, 0.85 * near_plain) << near_both << " of " << near_plain << " stars beside blank pixels listed; missed:" << where(near_missed);
        ASSERT_GT(clear_plain, 10);
        EXPECT_GE(clear_both, 0.95 * clear_plain) << clear_both << " of " << clear_plain << " stars without a blank pixel within 2 pixels listed; missed:" << where(clear_missed);
        for (const Obj& o : lists[0]) EXPECT_FALSE(f.is_blank(o.first, o.second)) << "an object on a blank pixel at " << o.first << "," << o.second;
    }
}

// ------------------------------------------------------------ the sinc shift

// A picture written by xov read back: NaN where it has no value.
struct Back {
    int ni = 0, nj = 0;
    std::vector<double> v;
    double at(int i, int j) const { return v[static_cast<std::size_t>(j - 1) * ni + static_cast<std::size_t>(i - 1)]; }
};
Back read_back(const std::string& path) {
    const xovtest::RealPicture r = xovtest::read_fits_real(path);
    Back b{static_cast<int>(r.n1), static_cast<int>(r.n2), r.v};
    for (double& x : b.v)
        if (x == -2147483648.0) x = std::numeric_limits<double>::quiet_NaN();
    return b;
}

// The net flux of the star at (x, y) in a square of half-size 7 on the sky
// of 1000; NaN when a pixel of it is blank.
double net_flux(const Back& b, double x, double y) {
    const int i0 = static_cast<int>(std::lround(x)), j0 = static_cast<int>(std::lround(y));
    double s = 0.0;
    for (int j = j0 - 7; j <= j0 + 7; ++j)
        for (int i = i0 - 7; i <= i0 + 7; ++i) s += b.at(i, j) - kSky;
    return s;
}

// "sshi" with 0.5 and 0.3 on a field with 40 scattered blank pixels: at
// most 3 % of the result is blank (only pixels whose shift needs a blank
// one), a line says how many, and every star clear of the blanks (none
// within 10 pixels) keeps its flux within 2 % of the same shift of the
// field without blanks, and of its true flux, at its shifted place.
TEST(BlankFinding, SincShiftTakesTheValuedPixelsAndLeavesOnlyTheBlanksItNeeds) {
    TempDir dir;
    MadeField f = make_field(200, 200, 40, 80000.0, 300000.0, 1432);
    std::mt19937 gen(14320);
    std::uniform_int_distribution<int> pick(1, 200);
    int nblank = 0;
    while (nblank < 40) {
        const int i = pick(gen), j = pick(gen);
        if (f.is_blank(i, j)) continue;
        f.set_blank(i, j);
        ++nblank;
    }
    write_field(dir, "withblanks", f, true);
    write_field(dir, "plain", f, false);
    Back out[2];
    for (int k = 0; k < 2; ++k) {
        const std::string name = k == 0 ? "withblanks" : "plain";
        const XovRun r = run_xov(dir, "rdis 1 " + name + "\nsshi 1 0.5 0.3\nwdis 1 sh" + name + "\nshifted\nstop\n");
        ASSERT_EQ(r.status, 0) << r.output;
        out[k] = read_back(dir.file("sh" + name + ".fits"));
        ASSERT_EQ(out[k].ni, 200) << r.output;
        const int said = line_with(r.lines, "pixels blank after the shift");
        long long blank = 0;
        for (double x : out[k].v) blank += std::isnan(x);
        if (k == 1) {
            EXPECT_EQ(blank, 0);
            EXPECT_LT(said, 0) << r.output;
            continue;
        }
        EXPECT_GT(blank, 0);
        EXPECT_LE(blank, 0.03 * 200 * 200) << blank << " blank pixels after the shift";
        ASSERT_GE(said, 0) << r.output;
        EXPECT_NE(r.lines[static_cast<std::size_t>(said)].find(" " + std::to_string(blank) + " of 40000 "), std::string::npos)
            << r.lines[static_cast<std::size_t>(said)];
        // Each blank pixel leaves at most the 2 x 2 pixels it lies among.
        EXPECT_LE(blank, 4 * 40);
    }
    int clear = 0;
    for (const TrueStar& s : f.stars) {
        if (blank_within(f, s, 10)) continue;
        ++clear;
        const double x = s.x + 0.5, y = s.y + 0.3;
        const double a = net_flux(out[0], x, y), b = net_flux(out[1], x, y);
        ASSERT_FALSE(std::isnan(a)) << s.x << "," << s.y;
        EXPECT_NEAR(a / b, 1.0, 0.02) << "star at " << s.x << "," << s.y;
        EXPECT_NEAR(a / s.flux, 1.0, 0.02) << "star at " << s.x << "," << s.y;
    }
    EXPECT_GE(clear, 5);
}

// "sshi" on a picture whose first column is blank and with a blank block:
// beyond that edge there is no value either; the shift is taken from the
// pixels with a value, and the pixels far from the blanks are those of the
// same shift without them.
TEST(BlankFinding, SincShiftBesideABlankEdgeColumnAndBlock) {
    TempDir dir;
    MadeField f = make_field(120, 100, 40, 30000.0, 60000.0, 1433);
    for (int j = 1; j <= f.nj; ++j) f.set_blank(1, j);
    for (int j = 40; j <= 49; ++j)
        for (int i = 60; i <= 69; ++i) f.set_blank(i, j);
    write_field(dir, "withblanks", f, true);
    write_field(dir, "plain", f, false);
    Back out[2];
    for (int k = 0; k < 2; ++k) {
        const std::string name = k == 0 ? "withblanks" : "plain";
        const XovRun r = run_xov(dir, "rdis 1 " + name + "\nsshi 1 -0.4 0.6\nwdis 1 sh" + name + "\nshifted\nstop\n");
        ASSERT_EQ(r.status, 0) << r.output;
        out[k] = read_back(dir.file("sh" + name + ".fits"));
        ASSERT_EQ(out[k].ni, 120) << r.output;
    }
    long long blank = 0;
    for (double x : out[0].v) blank += std::isnan(x);
    // The column (two wide after a fractional shift) and the block (11 x 11).
    EXPECT_LE(blank, 2 * 100 + 11 * 11);
    EXPECT_GE(blank, 100 + 10 * 10);
    // Far from the blanks (the kernel reaches 22 pixels) the two agree,
    // away from the edges: beyond the blank column the picture has no
    // value, and the edge rows' modes differ by its blank pixels.
    for (int j = 24; j <= 79; ++j)
        for (int i = 30; i <= 120; ++i) {
            if (i >= 60 - 24 && i <= 69 + 24 && j >= 40 - 24 && j <= 49 + 24) continue;
            ASSERT_EQ(out[0].at(i, j), out[1].at(i, j)) << i << "," << j;
        }
    // Beside them, the pixels with a value stay near the frame without:
    // within 5 % of a star's light and three noises of the sky (a pixel
    // beside the blank column takes its value from the kernel's taps on
    // one side).
    const double noise = std::sqrt(kSky + kReadNoise * kReadNoise);
    for (int j = 1; j <= 100; ++j)
        for (int i = 1; i <= 120; ++i) {
            const double a = out[0].at(i, j), b = out[1].at(i, j);
            if (std::isnan(a)) continue;
            ASSERT_NEAR(a, b, 0.05 * std::max(b - kSky, 0.0) + 3.0 * noise) << i << "," << j;
        }
}

// ------------------------------------------------------------- the strip sky

// "gsky" on pictures with blank pixels prints figures, never NaN: a field
// with scattered blanks, one whose sky lies at 0 (bias-subtracted), and one
// whose every sampled row is blank.
TEST(BlankFinding, StripSkyOfPicturesWithBlanksPrintsNoNaN) {
    TempDir dir;
    MadeField f = make_field(200, 200, 40, 20000.0, 200000.0, 1434);
    for (int k = 0; k < 800; ++k) f.set_blank(1 + (k * 37) % 200, 1 + (k * 91) % 200);
    write_field(dir, "scattered", f, true);
    MadeField z = f;
    for (double& x : z.v) x = std::round(x - kSky);
    write_field(dir, "zero", z, true);
    MadeField e = f;
    std::fill(e.blank.begin(), e.blank.end(), 1);
    write_field(dir, "empty", e, true);
    const XovRun r = run_xov(dir, "rdis 1 scattered\ngsky 1\nrdis 2 zero\ngsky 2\nrdis 3 empty\ngsky 3\nstop\n");
    ASSERT_EQ(r.status, 0) << r.output;
    for (const std::string& l : r.lines) {
        if (l.find("pixels without a value (NaN) read as") != std::string::npos) continue;
        EXPECT_EQ(l.find("NaN"), std::string::npos) << l;
        EXPECT_EQ(l.find("nan"), std::string::npos) << l;
        EXPECT_EQ(l.find("Inf"), std::string::npos) << l;
    }
    const int first = line_with(r.lines, "    sig/mode = ");
    ASSERT_GE(first, 0) << r.output;
    const double ratio = std::stod(r.lines[static_cast<std::size_t>(first)].substr(15));
    EXPECT_NEAR(ratio, std::sqrt(kSky + kReadNoise * kReadNoise) / kSky, 0.006) << r.lines[static_cast<std::size_t>(first)];
}

}  // namespace
