// "find" (and "fins") on a frame whose brightest stars are clipped at the full well
// (60,000 ADU, "set adusat 60000"), the excess charge bleeding up and down
// their columns: each saturated star is one object at its core, counted as
// saturated, and no object stands on its trail; "xovh" after it measures
// the star at its core.  The ordinary stars of the frame are found once
// each, as on the frame without the saturated stars.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/fieldfiles.h"
#include "support/image.h"
#include "support/testsupport.h"

namespace {

using xovtest::Image;
using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::XovRun;

constexpr int kNi = 600, kNj = 1200;
constexpr double kSky = 1000.0, kSigma = 3.5 / 2.3548200450309493, kFullWell = 60000.0;

struct Truth {
    double x, y, flux;
};

// Ten saturated stars of 0.9 to 25 million ADU, 55 columns apart.
std::vector<Truth> saturated_stars() {
    std::vector<Truth> s;
    for (int k = 0; k < 10; ++k) {
        const double flux = 9.0e5 * std::pow(25.0e6 / 9.0e5, k / 9.0);
        s.push_back({52.3 + 55.0 * k + 0.17 * k, 220.4 + 83.0 * k + 0.31 * (k % 3), flux});
    }
    return s;
}

// Forty ordinary stars of 3,000 to 400,000 ADU (peaks up to 29,000 above
// the sky), at least 20 columns from every saturated star's column.
std::vector<Truth> ordinary_stars() {
    std::vector<Truth> s;
    std::mt19937 gen(77);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const std::vector<Truth> sat = saturated_stars();
    while (s.size() < 40) {
        const double x = 20.0 + (kNi - 40) * u(gen), y = 20.0 + (kNj - 40) * u(gen);
        bool clear = true;
        for (const Truth& t : sat) clear = clear && std::abs(x - t.x) > 20.0;
        for (const Truth& t : s) clear = clear && std::hypot(x - t.x, y - t.y) > 25.0;
        if (!clear) continue;
        s.push_back({x, y, 3000.0 * std::pow(400000.0 / 3000.0, u(gen))});
    }
    return s;
}

// The frame: pixel-integrated Gaussian stars (FWHM 3.5) on a sky of 1000,
// photon and read noise; with `saturated`, the ten bright stars too, their
// charge above the full well running along the column, half each way,
// filling the pixels it meets up to the well.
Image frame(bool saturated) {
    std::vector<double> img(static_cast<std::size_t>(kNi) * kNj, kSky);
    const auto at = [&](int i, int j) -> double& { return img[static_cast<std::size_t>(j - 1) * kNi + static_cast<std::size_t>(i - 1)]; };
    const auto cdf = [](double v) { return 0.5 * std::erfc(-v / (kSigma * std::sqrt(2.0))); };
    std::vector<Truth> stars = ordinary_stars();
    if (saturated)
        for (const Truth& t : saturated_stars()) stars.push_back(t);
    for (const Truth& st : stars) {
        const int h = 16, i0 = static_cast<int>(std::floor(st.x)), j0 = static_cast<int>(std::floor(st.y));
        for (int b = -h; b <= h; ++b)
            for (int c = -h; c <= h; ++c) {
                const int i = i0 + c, j = j0 + b;
                if (i < 1 || i > kNi || j < 1 || j > kNj) continue;
                const double fx = cdf(i + 0.5 - st.x) - cdf(i - 0.5 - st.x), fy = cdf(j + 0.5 - st.y) - cdf(j - 0.5 - st.y);
                at(i, j) += st.flux * fx * fy;
            }
    }
    std::mt19937_64 gen(1200);
    std::normal_distribution<double> unit(0.0, 1.0);
    for (double& v : img) v += std::sqrt(v + 25.0) * unit(gen);
    for (int i = 1; i <= kNi; ++i)
        for (int j = 1; j <= kNj; ++j) {
            const double ex = at(i, j) - kFullWell;
            if (ex <= 0.0) continue;
            at(i, j) = kFullWell;
            double up = 0.5 * ex, down = 0.5 * ex;
            for (int k = j + 1; k <= kNj && up > 0.0; ++k) {
                const double put = std::max(std::min(kFullWell - at(i, k), up), 0.0);
                at(i, k) += put;
                up -= put;
            }
            for (int k = j - 1; k >= 1 && down > 0.0; --k) {
                const double put = std::max(std::min(kFullWell - at(i, k), down), 0.0);
                at(i, k) += put;
                down -= put;
            }
        }
    Image out(kNi, kNj, 0);
    for (int j = 1; j <= kNj; ++j)
        for (int i = 1; i <= kNi; ++i) out.at(i, j) = static_cast<int>(std::lround(at(i, j)));
    return out;
}

// A saturated star's trail: the rows of its column (and the columns beside
// it) at the full well, from the frame.
struct Trail {
    int i1, i2, j1, j2;
};

Trail trail_of(const Image& im, const Truth& t) {
    const int i0 = static_cast<int>(std::lround(t.x)), j0 = static_cast<int>(std::lround(t.y));
    Trail tr{i0, i0, j0, j0};
    for (int i = i0 - 6; i <= i0 + 6; ++i)
        for (int j = 1; j <= kNj; ++j) {
            if (im.at(i, j) < 60000 || std::abs(j - j0) > 400) continue;
            tr.i1 = std::min(tr.i1, i);
            tr.i2 = std::max(tr.i2, i);
            tr.j1 = std::min(tr.j1, j);
            tr.j2 = std::max(tr.j2, j);
        }
    return tr;
}

using xovtest::Listed;
using xovtest::phm_listed;
using xovtest::pos_listed;

// How a list holds the saturated stars: those with exactly one object
// within 3 pixels of the core, and the objects on a trail away from its
// core (more than 4 rows from it, within 2 columns of the trail).
struct Judged {
    int cores = 0, twice = 0, on_trail = 0;
    std::string what;
};

Judged judge(const std::vector<Listed>& got, const Image& im) {
    Judged r;
    for (const Truth& t : saturated_stars()) {
        int near = 0;
        for (const Listed& e : got) near += std::hypot(e.x - t.x, e.y - t.y) <= 3.0;
        r.cores += near == 1;
        r.twice += near > 1;
        if (near != 1) r.what += " core " + std::to_string(t.x) + "," + std::to_string(t.y) + ": " + std::to_string(near);
        const Trail tr = trail_of(im, t);
        for (const Listed& e : got) {
            if (e.x < tr.i1 - 2 || e.x > tr.i2 + 2 || e.y < tr.j1 - 2 || e.y > tr.j2 + 2 || std::abs(e.y - t.y) <= 4.0) continue;
            ++r.on_trail;
            r.what += " trail " + std::to_string(e.x) + "," + std::to_string(e.y);
        }
    }
    return r;
}

TEST(FindSaturated, EachSaturatedStarOnceAtItsCoreThroughXovh) {
    TempDir dir;
    const Image im = frame(true);
    im.write(dir.file("sat.fits"));
    // Re-centring with the offered diameter and shift, then on; no plot.
    // Then the binned search of the same finder.
    const XovRun r = run_xov(dir, "set adusat 60000\nset thresky 5\nrdis 1 sat\nfind 1 sat c\n0\nxovh 1 sat c 23\n\n\n\n\n\nn\nn\n"
                                  "fins 1 satb c\n0\nstop\n");
    ASSERT_TRUE(dir.exists("sat.pos") && dir.exists("satb.pos")) << r.output;
    ASSERT_TRUE(dir.exists("sat.phm")) << r.output;
    const std::size_t nsat = saturated_stars().size();

    for (const char* name : {"sat.pos", "satb.pos"}) {
        SCOPED_TRACE(name);
        const Judged found = judge(pos_listed(dir, name), im);
        EXPECT_EQ(found.cores, static_cast<int>(nsat)) << found.what;
        EXPECT_EQ(found.on_trail, 0) << found.what;
    }
    // The stars are counted as saturated, by both searches.
    const std::regex initially(R"(^  \.\.\.\.\s*(\d+) saturated stars found initially)");
    std::smatch m;
    std::vector<int> counted;
    for (const std::string& line : r.lines)
        if (std::regex_search(line, m, initially)) counted.push_back(std::stoi(m[1]));
    ASSERT_EQ(counted.size(), 2u) << r.output.substr(0, 4000);
    for (const int n : counted) EXPECT_GE(n, static_cast<int>(nsat));

    const std::vector<Listed> phm = phm_listed(dir, "sat.phm");
    const Judged measured = judge(phm, im);
    EXPECT_EQ(measured.cores, static_cast<int>(nsat)) << measured.what;
    EXPECT_EQ(measured.on_trail, 0) << measured.what;
    // The object at each core measures as the star within its largest
    // aperture (23 pixels; the trail beyond it, up to 200 rows long, holds
    // up to a mag of its light), not as a piece of it, and a star whose
    // core is clipped at adusat (the level at which saturation sets in) is
    // classed saturated.
    for (const Truth& t : saturated_stars()) {
        double inside = 0.0;
        for (int j = static_cast<int>(t.y) - 13; j <= static_cast<int>(t.y) + 13; ++j)
            for (int i = static_cast<int>(t.x) - 13; i <= static_cast<int>(t.x) + 13; ++i)
                if (std::hypot(i - t.x, j - t.y) <= 11.5) inside += im.at(i, j) - kSky;
        for (const Listed& e : phm)
            if (std::hypot(e.x - t.x, e.y - t.y) <= 3.0) {
                EXPECT_NEAR(e.mag, -2.5 * std::log10(inside), 0.2) << "star of " << t.flux << " at " << t.x << "," << t.y;
            }
    }
    int classed = 0, clipped = 0;
    for (const Truth& t : saturated_stars()) clipped += im.at(static_cast<int>(std::lround(t.x)), static_cast<int>(std::lround(t.y))) >= 60000;
    for (const std::string& l : xovtest::split_lines(dir.read("sat.phm"))) {
        std::istringstream in(l);
        std::vector<std::string> w;
        for (std::string t; in >> t;) w.push_back(t);
        if (w.size() != 17 || l[0] == '#') continue;
        const double x = std::atof(w[1].c_str()), y = std::atof(w[2].c_str());
        for (const Truth& t : saturated_stars())
            if (std::hypot(x - t.x, y - t.y) <= 3.0 && im.at(static_cast<int>(std::lround(t.x)), static_cast<int>(std::lround(t.y))) >= 60000) {
                EXPECT_EQ(w.back(), "4") << l;
                ++classed;
            }
    }
    EXPECT_EQ(classed, clipped);
    EXPECT_GE(clipped, 8);
}

// The ordinary stars of the frame are listed as on the same frame without
// the saturated stars, and away from the saturated stars' columns the
// lists are the same.
TEST(FindSaturated, OrdinaryStarsAsWithoutTheSaturatedOnes) {
    TempDir dir;
    frame(true).write(dir.file("sat.fits"));
    frame(false).write(dir.file("plain.fits"));
    const XovRun r =
        run_xov(dir, "set adusat 60000\nset thresky 5\nrdis 1 sat\nfind 1 sat c\n0\nrdis 1 plain\nfind 1 plain c\n0\nstop\n");
    ASSERT_TRUE(dir.exists("sat.pos") && dir.exists("plain.pos")) << r.output;
    const std::vector<std::pair<int, int>> withsat = xovtest::pos_places(dir, "sat.pos"), plain = xovtest::pos_places(dir, "plain.pos");
    for (const Truth& t : ordinary_stars()) {
        const auto at = [&](const std::pair<int, int>& o) { return std::abs(o.first - t.x) <= 1.5 && std::abs(o.second - t.y) <= 1.5; };
        const auto n = std::count_if(withsat.begin(), withsat.end(), at);
        EXPECT_EQ(n, 1) << "star of " << t.flux << " at " << t.x << "," << t.y;
        EXPECT_EQ(n, std::count_if(plain.begin(), plain.end(), at)) << "star of " << t.flux << " at " << t.x << "," << t.y;
    }
    const auto away = [](const std::vector<std::pair<int, int>>& v) {
        std::vector<std::pair<int, int>> out;
        for (const auto& o : v) {
            bool far = true;
            for (const Truth& t : saturated_stars()) far = far && std::abs(o.first - t.x) > 12.0;
            if (far) out.push_back(o);
        }
        return out;
    };
    EXPECT_EQ(away(withsat), away(plain));
}

}  // namespace
