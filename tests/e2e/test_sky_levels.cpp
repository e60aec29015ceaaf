// The same stars on skies of many levels, through the real program: the
// tests against the sky follow its noise, not its size.  The quick finder
// "qfnd" finds as many objects on skies of -2000, 0, 1000 and 30000, and a
// two-filter pointing's chip shift is matched on skies of 1000 and 30000;
// "rejh" rejects the same stars in bright stars' halos on every sky;
// "auph" and "aucp" choose reference stars and class stars and galaxies
// alike on skies of 1000, 30000 and 60000; "psph" classes faint stars as
// stars; "afin" and "find" list no object beside blank pixels; "find"
// finds the same faint stars in a bright star's halo on skies of 24 to 100,
// on both sides of the sky at which its threshold changes form; "find"
// then "xovh" on a field of 1500 stars measures each star once, every
// entry of the list kept under its number; "find",
// "afin" and "rejp" reject the same cosmic-ray hits on skies of 0, 1000
// and 30000.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/disc.h"
#include "support/fieldfiles.h"
#include "support/fitsfixture.h"
#include "support/image.h"
#include "support/mosaicfixture.h"
#include "support/picture.h"
#include "support/starfield.h"
#include "support/testsupport.h"

namespace {

using xovtest::pos_places;
using xovtest::run_xov;
using xovtest::split_lines;
using xovtest::TempDir;
using xovtest::XovRun;

using xovtest::Image;

struct FieldStar {
    double x, y, peak;
};

// A picture of ni x nj on a sky of 0 with noise of sigma 5, drawn from gen.
Image noisy_sky(int ni, int nj, std::mt19937& gen) {
    Image im(ni, nj, 0);
    std::normal_distribution<double> noise(0.0, 5.0);
    for (int& v : im.v) v = static_cast<int>(std::lround(noise(gen)));
    return im;
}

// Adds a broad Gaussian halo of the given height at (x0, y0) and sigma
// over the whole picture.
void add_halo(Image& im, double x0, double y0, double height, double sg) {
    for (int j = 1; j <= im.nj; ++j)
        for (int i = 1; i <= im.ni; ++i) {
            const double r2 = (i - x0) * (i - x0) + (j - y0) * (j - y0);
            im.at(i, j) += static_cast<int>(std::lround(height * std::exp(-r2 / (2 * sg * sg))));
        }
}

// A field of 330 x 150 pixels on a sky of 0 with noise of sigma 5: 120
// stars (sigma 1.5 pixels) at random places, peaks from 20 to 20000 above
// the sky, evenly spread in their logarithm.  The other levels are the
// same pixels shifted.
Image star_field(std::vector<FieldStar>& stars) {
    constexpr int kNi = 330, kNj = 150;
    std::mt19937 gen(17);
    Image im = noisy_sky(kNi, kNj, gen);
    std::uniform_real_distribution<double> ux(15.0, kNi - 15.0), uy(15.0, kNj - 15.0), ul(std::log(20.0), std::log(20000.0));
    stars.clear();
    while (stars.size() < 120) {
        const FieldStar s{ux(gen), uy(gen), std::exp(ul(gen))};
        if (std::any_of(stars.begin(), stars.end(), [&](const FieldStar& o) { return std::hypot(o.x - s.x, o.y - s.y) < 12.0; })) continue;
        stars.push_back(s);
        im.star(s.x, s.y, s.peak, 1.5);
    }
    return im;
}

// The count of the last "Total of N OBJECTS detected" line, -1 when none.
int total_detected(const XovRun& r) {
    static const std::regex total(R"(^(xov +[0-9]+>> )?  \.\.\. Total of ([ 0-9]{5}) OBJECTS detected \.\.\.$)");
    int n = -1;
    std::smatch m;
    for (const std::string& l : r.lines)
        if (std::regex_match(l, m, total)) n = std::stoi(m[2]);
    return n;
}

// The stars among `want` that have an object within 1.5 pixels.
std::vector<int> stars_found(const std::vector<std::pair<int, int>>& objs, const std::vector<FieldStar>& want) {
    std::vector<int> found;
    for (std::size_t k = 0; k < want.size(); ++k)
        if (std::any_of(objs.begin(), objs.end(), [&](const std::pair<int, int>& o) {
                return std::hypot(o.first - want[k].x, o.second - want[k].y) <= 1.5;
            }))
            found.push_back(static_cast<int>(k));
    return found;
}

TEST(SkyLevels, QuickFinderFindsAsManyObjectsOnEverySky) {
    // "qfnd" (the levels of the quick matching, 2.5 and 1 x the sky below
    // and above on a sky of 1000) on the same stars on skies of -2000, 0,
    // 1000 and 30000, with the saturation level above them all: the
    // counts lie within a factor 1.5 of each other, and the bright stars
    // are found on each.  A sky of 0 or below let every noise peak in; a
    // sky of 30000 asked for peaks 14000 above it.
    std::vector<FieldStar> stars;
    const Image base = star_field(stars);
    std::vector<int> counts;
    for (const int level : {-2000, 0, 1000, 30000}) {
        SCOPED_TRACE("sky " + std::to_string(level));
        TempDir dir;
        base.shifted(level).write(dir.file("field.fits"));
        const XovRun r = run_xov(dir, "set adusat 65000\nrdis 1 field\nqfnd 1\nstop\n");
        EXPECT_EQ(r.status, 0) << r.output;
        const int n = total_detected(r);
        EXPECT_GT(n, 20) << r.output;
        counts.push_back(n);
    }
    const auto [lo, hi] = std::minmax_element(counts.begin(), counts.end());
    EXPECT_LE(*hi, 1.5 * *lo) << ::testing::PrintToString(counts);
}

TEST(SkyLevels, TwoFilterPointingIsMatchedOnABrightSky) {
    // One 400 x 400 chip in g and r, r shifted by (12.4, -7.3) pixels: 25
    // isolated stars with peaks from 400 to 25000 above the sky, drawn on a
    // sky of 100 and moved to skies of 1000 and 30000 (saturation 60000).
    // "cshi" finds the reference stars with the quick finder and matches
    // them in r: the match is good and gives the shift on both skies.  On
    // the sky of 30000 the quick levels and the match's peak test (2.5 and
    // 1.5 times the sky) left no star.
    constexpr double kDx = 12.4, kDy = -7.3;
    for (const double level : {1000.0, 30000.0}) {
        SCOPED_TRACE("sky " + std::to_string(level));
        TempDir dir;
        xovtest::Mosaic m;
        m.filters = {xovtest::MosaicFilter{}, xovtest::MosaicFilter{}};
        m.filters[1].name = "r";
        m.filters[1].dx = kDx;
        m.filters[1].dy = kDy;
        m.nchips = 1;
        m.ni = m.nj = 400;
        m.sky = 100.0;
        m.offset = level - m.sky;
        m.saturate = 60000.0;
        const xovtest::ChipWcs w = m.wcs(1, 1);
        for (int a = 0; a < 5; ++a)
            for (int b = 0; b < 5; ++b) {
                double ra = 0, dec = 0;
                w.sky(60.0 + 70.0 * a + 0.3 * b, 60.0 + 70.0 * b + 0.2 * a, ra, dec);
                const double peak = 400.0 * std::pow(25000.0 / 400.0, ((a * 7 + b * 3) % 25) / 24.0);
                m.stars.push_back({ra, dec, peak * 2.0 * std::numbers::pi * m.sigma * m.sigma});
            }
        ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
        const XovRun r = run_xov(dir, "cshi 0\nD3_g D3_r\nstop\n");
        EXPECT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(dir.exists("D3.shf")) << r.output;
        const auto shf = split_lines(dir.read("D3.shf"));
        ASSERT_GE(shf.size(), 5u) << dir.read("D3.shf");
        const std::string& l = shf[4];
        ASSERT_EQ(l.size(), 52u) << l;
        EXPECT_EQ(std::stoi(l.substr(10, 3)), 1) << r.output;
        EXPECT_NEAR(std::stod(l.substr(29, 7)), kDx, 0.5) << l;
        EXPECT_NEAR(std::stod(l.substr(36, 7)), kDy, 0.5) << l;
    }
}

TEST(SkyLevels, HaloRejectionIsTheSameOnEverySky) {
    // Two bright stars with broad halos (300 ADU at the centre, sigma 25
    // pixels), three faint stars in each halo, and four places in the
    // halos where nothing is but the halo (bumps of its noise), with noise
    // of sigma 5, listed and shifted to skies of -2000, 0, 1000 and 30000:
    // "rejh" rejects the same entries on every sky, never a bright star,
    // and at most the halo places and the faintest stars.  On a sky below
    // 0 the halo test's ratio to the sky turned round and rejected every
    // star in a halo, the bright ones too.
    constexpr int kNi = 220, kNj = 200;
    std::mt19937 gen(41);
    Image base = noisy_sky(kNi, kNj, gen);
    const std::vector<FieldStar> bright = {{70, 100, 20000}, {150, 100, 15000}};
    for (const FieldStar& b : bright) {
        add_halo(base, b.x, b.y, 300.0, 25.0);
        base.star(b.x, b.y, b.peak, 1.5);
    }
    const std::vector<FieldStar> faint = {{78, 108, 300}, {60, 94, 120}, {74, 86, 60}, {160, 104, 250}, {142, 112, 100}, {152, 88, 50}};
    for (const FieldStar& s : faint) base.star(s.x, s.y, s.peak, 1.5);
    const std::vector<std::pair<int, int>> bumps = {{64, 110}, {82, 96}, {146, 94}, {158, 112}};
    std::vector<std::pair<int, int>> listed;
    for (const auto& v : {bright, faint})
        for (const FieldStar& s : v) listed.push_back({static_cast<int>(s.x), static_cast<int>(s.y)});
    for (const auto& b : bumps) listed.push_back(b);
    std::sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.second < b.second; });

    std::vector<std::vector<std::pair<int, int>>> rejected;
    const std::vector<int> levels = {1000, -2000, 0, 30000};
    for (const int level : levels) {
        SCOPED_TRACE("sky " + std::to_string(level));
        TempDir dir;
        Image im = base.shifted(level);
        im.write(dir.file("halo.fits"));
        std::vector<xovtest::PosEntry> entries;
        for (const auto& [i, j] : listed) entries.push_back({i, j, 0, im.at(i, j)});
        dir.write("halo.pos", xovtest::pos_text("halo stars" + std::string(50, ' '), entries));
        const XovRun r = run_xov(dir, "set thresky 3\nrdis 1 halo\nrpof 1 halo\nrejh 1 2\nstop\n");
        EXPECT_EQ(r.status, 0) << r.output;
        std::vector<std::pair<int, int>> rej;
        for (const std::string& l : r.lines) {
            const std::size_t at = l.find("++rejected :");
            if (at == std::string::npos) continue;
            std::istringstream in(l.substr(at + 12));
            int k = 0, i = 0, j = 0;
            in >> k >> i >> j;
            rej.push_back({i, j});
        }
        std::sort(rej.begin(), rej.end());
        for (const FieldStar& b : bright)
            EXPECT_EQ(std::count(rej.begin(), rej.end(), std::make_pair(static_cast<int>(b.x), static_cast<int>(b.y))), 0) << b.x;
        for (std::size_t k = 0; k < 4; ++k) {
            const std::pair<int, int> star{static_cast<int>(faint[k].x), static_cast<int>(faint[k].y)};
            if (k != 2) {
                EXPECT_EQ(std::count(rej.begin(), rej.end(), star), 0) << star.first << "," << star.second;
            }
        }
        rejected.push_back(rej);
    }
    for (std::size_t k = 1; k < rejected.size(); ++k)
        EXPECT_EQ(rejected[k], rejected.front()) << "sky " << levels[k] << " against sky " << levels.front();
    EXPECT_GE(rejected.front().size(), 2u) << ::testing::PrintToString(rejected.front());
}

// The C2 and class columns of the object lines of a .phm file.
struct Classed {
    double c2 = 0.0;
    int cls = -1;
};
std::vector<Classed> phm_classes(const TempDir& dir, const std::string& name, int nob) {
    std::vector<Classed> v;
    const auto file = split_lines(dir.read(name));
    for (int n = 1; n <= nob; ++n) {
        const std::size_t k = static_cast<std::size_t>(3 * n - 1);
        if (k >= file.size() || file[k].size() < 111) break;
        v.push_back({std::stod(file[k].substr(103, 6)), std::stoi(file[k].substr(109, 2))});
    }
    return v;
}

TEST(SkyLevels, ReferenceStarsAndClassesAreTheSameOnEverySky) {
    // Five stars and two galaxies (the field of the auph test) with noise
    // of a sky of 1000, the same pixels on skies of 1000, 30000 and 60000
    // (saturation 70000): "auph" and "aucp" choose the reference star
    // (the blank answer: the brightest candidate) and class the five
    // stars as stars and the galaxies as galaxies on every sky, with the
    // same C2.  A candidate's net peak had to exceed 3 (at last 0.95) times
    // its sky: none did on the bright skies, and every object got C2 9.00
    // and class 0.
    std::vector<xovtest::Star> stars;
    struct Obj {
        int i, j;
    };
    std::vector<Obj> list;
    for (int k = 0; k < 7; ++k) {
        const double x = 30.0 + 50.0 * (k % 4), y = 40.0 + 60.0 * (k / 4);
        list.push_back({static_cast<int>(x), static_cast<int>(y)});
        if (k != 1 && k != 5) stars.push_back({x, y, 80000.0 + 10000.0 * k});
    }
    xovtest::Picture base = xovtest::noisy_field(200, 140, 3, stars);
    xovtest::add_disc(base, 80.0, 40.0, 150000.0, 3.0);
    xovtest::add_disc(base, 80.0, 100.0, 150000.0, 3.0);
    struct Run {
        const char* word;
        const char* script;
    };
    const std::vector<Run> runs = {{"auph", "auph 1 gal \"stars and galaxies\" 23\n\n"}, {"aucp", "aucp 1 gal \"stars and galaxies\" 23\n\n"}};
    for (const Run& run : runs) {
        std::vector<std::vector<Classed>> got;
        for (const int level : {1000, 30000, 60000}) {
            SCOPED_TRACE(std::string(run.word) + " on a sky of " + std::to_string(level));
            TempDir dir;
            xovtest::Picture pict = base;
            for (auto& v : pict.w) v += level - 1000;
            xovtest::write_field(dir, "field", pict, "test list", list);
            const XovRun r = run_xov(dir, std::string("set adusat 70000\nrdis 1 field\nrpof 1 field\n") + run.script);
            ASSERT_TRUE(dir.exists("gal.phm")) << r.output;
            EXPECT_EQ(r.output.find("NO SUITABLE REFERENCE CANDIDATE"), std::string::npos) << r.output;
            const std::vector<Classed> c = phm_classes(dir, "gal.phm", 7);
            ASSERT_EQ(c.size(), 7u) << dir.read("gal.phm");
            for (int n = 1; n <= 7; ++n) EXPECT_EQ(c[static_cast<std::size_t>(n - 1)].cls, n == 2 || n == 6 ? 1 : 3) << "object " << n;
            got.push_back(c);
        }
        for (std::size_t k = 1; k < got.size(); ++k)
            for (std::size_t n = 0; n < 7; ++n) EXPECT_NEAR(got[k][n].c2, got[0][n].c2, 0.02) << run.word << " object " << n + 1 << " sky " << k;
    }
}

TEST(SkyLevels, PsphClassesFaintStarsAsStars) {
    // 36 isolated stars (sigma 1.5 pixels) on a sky of 1000 with its
    // noise: a third bright enough for the sinc path (peaks above 285),
    // the others fainter (peaks of 150 to 255, S/N of 15 and more).  "find",
    // then "psph" with the brightest candidate as reference star: at most
    // 5 % of the stars are called galaxies (class 1).  The faint stars,
    // measured with partial pixels against a reference curve of whole
    // pixels from the sinc path, had C2 near -0.18, the galaxies' class.
    constexpr int kN = 330;
    std::vector<double> im(static_cast<std::size_t>(kN * kN), 1000.0);
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> off(-0.5, 0.5);
    const double sg = 1.5;
    const auto cdf = [&](double u) { return 0.5 * std::erfc(-u / (sg * std::sqrt(2.0))); };
    std::vector<std::pair<double, double>> at;
    for (int gy = 0; gy < 6; ++gy)
        for (int gx = 0; gx < 6; ++gx) {
            const int k = gy * 6 + gx;
            const double x = 45.0 + 48.0 * gx + off(gen), y = 45.0 + 48.0 * gy + off(gen);
            const double peak = k % 3 == 0 ? 2000.0 + 300.0 * k : 150.0 + 3.0 * k;
            const double flux = peak * 2.0 * std::numbers::pi * sg * sg;
            at.push_back({x, y});
            for (int j = static_cast<int>(y) - 12; j <= static_cast<int>(y) + 12; ++j)
                for (int i = static_cast<int>(x) - 12; i <= static_cast<int>(x) + 12; ++i)
                    im[static_cast<std::size_t>((j - 1) * kN + i - 1)] +=
                        flux * (cdf(i + 0.5 - x) - cdf(i - 0.5 - x)) * (cdf(j + 0.5 - y) - cdf(j - 0.5 - y));
        }
    std::normal_distribution<double> g(0.0, 1.0);
    for (double& v : im) v += g(gen) * std::sqrt(v + 25.0);
    TempDir dir;
    ASSERT_EQ(xovtest::write_fits(dir.file("field.fits"), {{kN, kN, LONG_IMG, {}, [&](int i, int j) {
                                                               return static_cast<int>(std::lround(im[static_cast<std::size_t>((j - 1) * kN + i - 1)]));
                                                           }}}),
              0);
    const XovRun r = run_xov(dir, "set thresky 3\nrdis 1 field\nfind 1 fld c\n0\npsph 1 stars c 21\nn\n\n");
    ASSERT_TRUE(dir.exists("stars.phm")) << r.output;
    const auto file = split_lines(dir.read("stars.phm"));
    int stars = 0, galaxies = 0;
    std::vector<double> c2;
    std::vector<char> found(at.size(), 0);
    for (std::size_t k = 2; k + 1 < file.size(); ++k) {
        const std::string& a = file[k];
        const std::string& b = file[k + 1];
        if (a.size() < 111 || b.size() < 15 || a.compare(0, 1, " ") != 0) continue;
        const int i = std::stoi(b.substr(4, 4)), j = std::stoi(b.substr(11, 4));
        const auto star = std::find_if(at.begin(), at.end(), [&](const auto& s) { return std::hypot(s.first - i, s.second - j) <= 1.5; });
        // An entry kept without a magnitude (a second entry of one star)
        // is no star of its own.
        if (star == at.end() || std::stod(a.substr(19, 7)) == 99.0) continue;
        found[static_cast<std::size_t>(star - at.begin())] = 1;
        ++stars;
        galaxies += std::stoi(a.substr(109, 2)) == 1;
        c2.push_back(std::stod(a.substr(103, 6)));
        ++k;
    }
    // Each star once: the finder lists 33 of the 36 drawn.
    EXPECT_EQ(stars, std::count(found.begin(), found.end(), 1)) << dir.read("stars.phm");
    EXPECT_GE(stars, 33) << dir.read("stars.phm");
    EXPECT_LE(galaxies, stars / 20) << ::testing::PrintToString(c2);
}

TEST(SkyLevels, RingFinderListsNothingBesideBlankPixels) {
    // A picture of reals: sky 1000 with noise of sigma 10, four stars, and
    // 13 blank (NaN) pixels away from them, a block of 3 x 3 and four single
    // ones; the same picture without the blanks.  "afin" (and "find") list
    // the four stars, and beside the blank pixels (within 8 pixels) only
    // objects that the picture without them has too: a blank pixel is no
    // part of an object or of its ring sky.
    constexpr int kNi = 330, kNj = 120;
    std::vector<double> im(static_cast<std::size_t>(kNi * kNj));
    std::mt19937 gen(29);
    std::normal_distribution<double> noise(0.0, 10.0);
    for (double& v : im) v = 1000.0 + noise(gen);
    const std::vector<FieldStar> stars = {{60, 40, 3000}, {140, 80, 1500}, {220, 40, 6000}, {290, 90, 800}};
    for (const FieldStar& st : stars)
        for (int j = 1; j <= kNj; ++j)
            for (int i = 1; i <= kNi; ++i) {
                const double r2 = (i - st.x) * (i - st.x) + (j - st.y) * (j - st.y);
                if (r2 < 400) im[static_cast<std::size_t>((j - 1) * kNi + i - 1)] += st.peak * std::exp(-r2 / 4.5);
            }
    std::vector<std::pair<int, int>> blank;
    for (int j = 60; j <= 62; ++j)
        for (int i = 100; i <= 102; ++i) blank.push_back({i, j});
    for (const auto& b : {std::pair{30, 90}, std::pair{180, 20}, std::pair{250, 70}, std::pair{181, 100}}) blank.push_back(b);
    ASSERT_EQ(blank.size(), 13u);
    TempDir dir;
    const auto write = [&](const std::string& name, bool blanks) {
        ASSERT_EQ(xovtest::write_fits(dir.file(name), {{kNi, kNj, FLOAT_IMG, {}, {}, false, [&](int i, int j) {
                                                            if (blanks && std::find(blank.begin(), blank.end(), std::pair{i, j}) != blank.end())
                                                                return std::nan("");
                                                            return im[static_cast<std::size_t>((j - 1) * kNi + i - 1)];
                                                        }}}),
                  0);
    };
    write("blank.fits", true);
    write("clean.fits", false);
    const XovRun r = run_xov(dir,
                             "rdis 1 blank\nafin 1 a blank\n\n\n0\nrdis 1 blank\nfind 1 f blank\n0\n"
                             "rdis 1 clean\nafin 1 ac clean\n\n\n0\nrdis 1 clean\nfind 1 fc clean\n0\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    for (const auto& [name, clean] : {std::pair{"a.pos", "ac.pos"}, std::pair{"f.pos", "fc.pos"}}) {
        SCOPED_TRACE(name);
        const auto objs = pos_places(dir, name), without = pos_places(dir, clean);
        for (const auto& o : objs) {
            const bool beside = std::any_of(blank.begin(), blank.end(), [&](const std::pair<int, int>& b) {
                return std::max(std::abs(o.first - b.first), std::abs(o.second - b.second)) <= 8;
            });
            if (beside) {
                EXPECT_EQ(std::count(without.begin(), without.end(), o), 1) << "false object at " << o.first << "," << o.second;
            }
        }
        EXPECT_EQ(stars_found(objs, stars).size(), stars.size()) << ::testing::PrintToString(objs);
    }
}

TEST(SkyLevels, FindFindsTheSameHaloStarsOnBothSidesOfTheFormSwitch) {
    // A bright star with a broad halo (300 ADU at its centre, sigma 12
    // pixels) and six faint stars in it, noise of sigma 5, thresky 1: the
    // threshold is a fraction of a sky above 5 sigma (25 ADU) and ADU above
    // the background below it.  The same stars are found on skies of 24,
    // 26, 28, 30 and 100 (the fraction of a sky of 28 asked for ten times
    // the excess on the halo).
    constexpr int kNi = 330, kNj = 120;
    std::mt19937 gen(23);
    Image base = noisy_sky(kNi, kNj, gen);
    const double cx = 165, cy = 60;
    add_halo(base, cx, cy, 300.0, 12.0);
    base.star(cx, cy, 20000, 1.5);
    const std::vector<FieldStar> faint = {{cx + 9, cy + 2, 60},   {cx - 3, cy + 11, 45}, {cx - 12, cy - 6, 35},
                                          {cx + 6, cy - 14, 30}, {cx + 18, cy + 8, 25}, {cx - 20, cy + 9, 22}};
    for (const FieldStar& s : faint) base.star(s.x, s.y, s.peak, 1.5);
    std::vector<std::vector<int>> found;
    const std::vector<int> levels = {24, 26, 28, 30, 100};
    for (const int level : levels) {
        SCOPED_TRACE("sky " + std::to_string(level));
        TempDir dir;
        base.shifted(level).write(dir.file("halo.fits"));
        const XovRun r = run_xov(dir, "rdis 1 halo\nfind 1 h halo\n0\nstop\n");
        EXPECT_EQ(r.status, 0) << r.output;
        found.push_back(stars_found(pos_places(dir, "h.pos"), faint));
    }
    for (std::size_t k = 1; k < found.size(); ++k)
        EXPECT_EQ(found[k], found.front()) << "sky " << levels[k] << " against sky " << levels.front();
    EXPECT_GE(found.front().size(), 4u) << ::testing::PrintToString(found.front());
}

TEST(SkyLevels, EachStarOfACrowdedFieldIsMeasuredOnce) {
    // 1500 stars (sigma 1.5 pixels, 350 to 200,000 counts, evenly spread
    // in their logarithm) on 1000 x 1000 pixels, sky 1000 with its noise;
    // "find" with thresky 1.5, then "xovh" with the offered answers
    // (re-centring on) and without re-centring: the .phm file holds every
    // entry of the list under its number, and no two entries with
    // magnitudes lie within 0.5 pixel of each other (0.49 in the file's
    // two decimals).  The finder lists two peaks 2 to 4 pixels apart on
    // many faint stars, and the re-centring moves both onto the star, onto
    // one pixel or two neighbouring ones: one is kept under its number
    // without magnitudes.  Against the truth: no isolated star (no other
    // within 7 pixels, two FWHM) has two entries with magnitudes within 2
    // pixels of it (15 had, 34 without the re-centring), and as many stars
    // as before have an entry with magnitudes within 1.5 pixels (1209 and
    // 1201; 1208 and 1202 before).
    constexpr int kN = 1000;
    std::mt19937 gen(53);
    std::uniform_real_distribution<double> ux(15.0, kN - 15.0), ul(std::log(350.0), std::log(200000.0));
    std::vector<xovtest::Star> stars(1500);
    for (xovtest::Star& st : stars) {
        st.x = ux(gen);
        st.y = ux(gen);
        st.flux = std::exp(ul(gen));
    }
    xovtest::Picture pict(kN, kN, 1);
    xovtest::Field fd;
    fd.ni = fd.nj = kN;
    fd.noise = true;
    fd.seed = 61;
    xovtest::draw_field(pict.p(), 1, fd, stars);
    xovtest::reset_picture_records();
    TempDir dir;
    ASSERT_EQ(xovtest::write_fits(dir.file("field.fits"), {{kN, kN, LONG_IMG, {}, [&](int i, int j) { return pict.at(i, j); }}}), 0);
    // With the re-centring (the offered answers) and without it.
    for (const auto& [name, answers] : {std::pair{"ph", "\n\n\n\n\n"}, std::pair{"pn", "n\n\n\n"}}) {
        SCOPED_TRACE(name);
        const XovRun r = run_xov(dir, "set thresky 1.5\nrdis 1 field\nfind 1 f stars\n0\nxovh 1 " + std::string(name) + " stars 15\n" + answers);
        ASSERT_TRUE(dir.exists(std::string(name) + ".phm")) << r.output.substr(0, 3000);
        int listed = 0;
        std::istringstream(dir.read("f.pos")) >> listed;
        const auto file = split_lines(dir.read(std::string(name) + ".phm"));
        std::vector<std::pair<double, double>> at;
        int entries = 0, unmeasured = 0;
        for (std::size_t k = 4; k < file.size(); ++k) {
            std::istringstream in(file[k]);
            int n = 0;
            double x = 0, y = 0, mids = 0, mex = 0;
            if (file[k].size() <= 100 || !(in >> n >> x >> y >> mids >> mex) || n != entries + 1) continue;
            ++entries;
            if (mex < 99.0)
                at.push_back({x, y});
            else
                ++unmeasured;
        }
        EXPECT_EQ(entries, listed);
        ASSERT_GT(at.size(), 900u) << file.size();
        std::sort(at.begin(), at.end(), [](const auto& p, const auto& q) { return p.second < q.second; });
        int close = 0;
        for (std::size_t p = 0; p + 1 < at.size(); ++p)
            for (std::size_t q = p + 1; q < at.size() && at[q].second - at[p].second <= 0.49; ++q)
                close += std::hypot(at[q].first - at[p].first, at[q].second - at[p].second) <= 0.49;
        EXPECT_EQ(close, 0) << entries << " entries, " << unmeasured << " without magnitudes";
        int twice = 0, found = 0;
        std::string which;
        for (const xovtest::Star& st : stars) {
            const auto within = [&](double r) {
                return std::count_if(at.begin(), at.end(), [&](const auto& e) { return std::hypot(e.first - st.x, e.second - st.y) <= r; });
            };
            found += within(1.5) > 0;
            const bool isolated = std::none_of(stars.begin(), stars.end(), [&](const xovtest::Star& o) {
                return &o != &st && std::hypot(o.x - st.x, o.y - st.y) <= 7.0;
            });
            if (isolated && within(2.0) >= 2) {
                ++twice;
                which += " " + std::to_string(st.x) + "," + std::to_string(st.y);
            }
        }
        // Without the re-centring an entry whose centre does not converge
        // is measured at its own pixel, beside the star (one such here).
        EXPECT_LE(twice, std::string(name) == "ph" ? 0 : 2) << "isolated stars with two magnitudes:" << which;
        EXPECT_GE(found, 1195);
        if (std::string(name) == "ph") {
            EXPECT_GE(xovtest::find_end(r.lines, "objects measured at the centre of another: kept under their numbers, no magnitudes +++"), 0);
        }
    }
}

TEST(SkyLevels, FindersRejectTheSameHitsOnEverySky) {
    // 29 single-pixel hits of 20 sigma (sigma 5) and four stars on
    // skies of 0, 1000 and 30000: "find" and "afin" (thresky 3) list the
    // four stars and no hit on every sky, and "rejp" on a list of the stars
    // and the hits rejects the hits and only they; their sharpness tests'
    // base lies the sky's noise below the background (its square root
    // lifted every neighbour of a hit on a sky of 30000, so that no hit
    // looked sharp).
    constexpr int kNi = 330, kNj = 120;
    std::mt19937 gen(71);
    Image base = noisy_sky(kNi, kNj, gen);
    const std::vector<FieldStar> stars = {{60, 40, 3000}, {140, 80, 1500}, {220, 40, 6000}, {290, 90, 800}};
    for (const FieldStar& st : stars) base.star(st.x, st.y, st.peak, 1.5);
    std::vector<std::pair<int, int>> hits;
    for (int k = 0; k < 30; ++k) {
        const int i = 20 + (k % 10) * 30, j = 15 + (k / 10) * 40 + (k % 3) * 7;
        if (std::any_of(stars.begin(), stars.end(), [&](const FieldStar& st) { return std::hypot(st.x - i, st.y - j) < 12; })) continue;
        hits.push_back({i, j});
        base.at(i, j) += 100;
    }
    for (const int level : {0, 1000, 30000}) {
        SCOPED_TRACE("sky " + std::to_string(level));
        TempDir dir;
        const Image im = base.shifted(level);
        im.write(dir.file("hits.fits"));
        std::vector<std::pair<int, int>> listed(hits);
        for (const FieldStar& st : stars) listed.push_back({static_cast<int>(st.x), static_cast<int>(st.y)});
        std::sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        std::vector<xovtest::PosEntry> entries;
        for (const auto& [i, j] : listed) entries.push_back({i, j, 0, im.at(i, j)});
        dir.write("hl.pos", xovtest::pos_text("stars and hits" + std::string(46, ' '), entries));
        const XovRun r = run_xov(dir,
                                 "set thresky 3\nset adusat 65000\nrdis 1 hits\nfind 1 f hits\n0\nrdis 1 hits\nafin 1 a hits\n\n\n0\n"
                                 "rpof 1 hl\nrejp 1\nstop\n");
        EXPECT_EQ(r.status, 0) << r.output;
        for (const char* name : {"f.pos", "a.pos"}) {
            SCOPED_TRACE(name);
            const auto objs = pos_places(dir, name);
            int listed = 0;
            for (const auto& h : hits) listed += std::count(objs.begin(), objs.end(), h) > 0;
            EXPECT_EQ(listed, 0);
            EXPECT_EQ(stars_found(objs, stars).size(), stars.size());
        }
        // The reject file: its count line, then one line a reject.
        using Places = std::set<std::pair<int, int>>;
        Places rejected;
        const auto rej = split_lines(dir.read("reject1.pos"));
        for (std::size_t k = 1; k < rej.size(); ++k) {
            std::istringstream in(rej[k]);
            int i = 0, j = 0;
            if (in >> i >> j) rejected.insert({i, j});
        }
        EXPECT_EQ(rejected, Places(hits.begin(), hits.end()));
    }
}

}  // namespace
