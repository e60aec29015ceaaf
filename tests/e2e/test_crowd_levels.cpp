// One crowded field on skies of -2000, 0, 100, 1000 and 30000 (the same
// pixels plus a constant, the saturation level with them) through the real
// program: "find" lists the same objects, and "xovh", "psph", "apph",
// "auph" and "aucp" give every object the magnitude it has on the sky of
// 1000 within 3 sigma, on the list each level found and on the list of the
// sky of 1000 alike.  The shares of a small aperture's edge pixels came
// from the pixel values as they stand: on the sky of -2000 two stars of
// S/N 120 to 145 moved by 0.13 and 0.20 mag in "xovh" and "apph"; "psph"
// sent objects to its sinc path from half the sky's level: at 30000 six
// entries moved, up to 0.97 mag, at -2000 two by 0.39.  With the
// saturation level close above the brightest star, "find" took 90 % of it
// as the saturated stars' limit, and listed fewer objects on the bright
// sky.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::run_xov_many;
using xovtest::split_lines;
using xovtest::TempDir;
using xovtest::XovJob;
using xovtest::XovRun;

constexpr int kN = 300;            // pixels a side
constexpr double kSky = 1000.0;    // the sky the field is drawn on
constexpr double kSigma = 1.5;     // the stars' Gaussian sigma (FWHM 3.5)
constexpr double kReadNoise = 5.0;
const std::vector<int> kLevels = {1000, -2000, 0, 100, 30000};

// A crowded field on a sky of 1000 (gain 1): 330 stars at random places
// with fluxes from 60 (S/N about 1, down to the noise) to 250,000
// (peak 17,700), evenly spread in their logarithm; 25 pairs 2.5 to 6
// pixels apart and 10 blends 1 to 2 pixels apart, of comparable fluxes;
// Poisson and read noise.  Whole values; the other levels add a constant.
struct CrowdField {
    std::vector<int> v;
    CrowdField() : v(static_cast<std::size_t>(kN) * kN) {
        std::vector<double> im(v.size(), kSky);
        std::mt19937 gen(125);
        std::uniform_real_distribution<double> ux(6.0, kN - 6.0), ul(std::log(60.0), std::log(250000.0)), u(0.0, 1.0);
        const auto cdf = [](double t) { return 0.5 * std::erfc(-t / (kSigma * std::sqrt(2.0))); };
        const auto star = [&](double x, double y, double f) {
            for (int j = std::max(1, static_cast<int>(y) - 12); j <= std::min(kN, static_cast<int>(y) + 12); ++j)
                for (int i = std::max(1, static_cast<int>(x) - 12); i <= std::min(kN, static_cast<int>(x) + 12); ++i)
                    im[static_cast<std::size_t>(j - 1) * kN + static_cast<std::size_t>(i - 1)] +=
                        f * (cdf(i + 0.5 - x) - cdf(i - 0.5 - x)) * (cdf(j + 0.5 - y) - cdf(j - 0.5 - y));
        };
        for (int k = 0; k < 330; ++k) star(ux(gen), ux(gen), std::exp(ul(gen)));
        for (int k = 0; k < 35; ++k) {
            const double x = ux(gen), y = ux(gen), f = std::exp(ul(gen));
            const double d = k < 25 ? 2.5 + 3.5 * u(gen) : 1.0 + u(gen), a = 2.0 * M_PI * u(gen);
            star(x, y, f);
            star(x + d * std::cos(a), y + d * std::sin(a), f * (0.3 + 0.7 * u(gen)));
        }
        std::normal_distribution<double> n(0.0, 1.0);
        for (std::size_t k = 0; k < v.size(); ++k) {
            std::poisson_distribution<long long> ph(im[k]);
            v[k] = static_cast<int>(std::lround(static_cast<double>(ph(gen)) + kReadNoise * n(gen)));
        }
    }
    int at(int i, int j) const { return v[static_cast<std::size_t>(j - 1) * kN + static_cast<std::size_t>(i - 1)]; }
    int brightest() const { return *std::max_element(v.begin(), v.end()); }
    void write(const TempDir& dir, const std::string& name, int by) const {
        ASSERT_EQ(xovtest::write_fits(dir.file(name + ".fits"), {{kN, kN, LONG_IMG, {}, [&](int i, int j) { return at(i, j) + by - 1000; }}}), 0);
    }
};

// One object of a photometry file: its place, magnitude, S/N and class.
struct Entry {
    int n = 0;
    double x = 0, y = 0, mag = 99, sn = 0;
    int cls = -1;
};

// The object lines of a .phm file: every line of 111 columns or more whose
// first word is the next object number.
std::vector<Entry> phm_entries(const std::string& text) {
    std::vector<Entry> v;
    for (const std::string& l : split_lines(text)) {
        if (l.size() < 111) continue;
        std::istringstream in(l.substr(0, 19));
        Entry e;
        if (!(in >> e.n >> e.x >> e.y) || e.n != static_cast<int>(v.size()) + 1) continue;
        e.mag = std::stod(l.substr(26, 7));
        e.sn = std::stod(l.substr(40, 7));
        e.cls = std::stoi(l.substr(109, 2));
        v.push_back(e);
    }
    return v;
}

// The entry of v nearest to (x, y) within 1 pixel, or none.
const Entry* nearest(const std::vector<Entry>& v, double x, double y) {
    const Entry* best = nullptr;
    double d = 1.0;
    for (const Entry& e : v) {
        const double h = std::hypot(e.x - x, e.y - y);
        if (h <= d) {
            d = h;
            best = &e;
        }
    }
    return best;
}

// How a catalogue at one level differs from that at the sky of 1000: the
// measured entries of the reference found at the same place whose
// magnitude moves by more than 3 sigma (sigma 1.0857 / S/N, the larger of
// the two; plus the last digit of the file's two decimals) or that lost
// their magnitude, those whose class changed, and the largest move.
constexpr double kLastDigit = 0.01;
struct Moves {
    int compared = 0, moved = 0, lost = 0, reclassed = 0;
    double worst = 0;
    std::string which;
};

Moves compare(const std::vector<Entry>& ref, const std::vector<Entry>& got) {
    Moves m;
    for (const Entry& a : ref) {
        if (a.mag >= 99.0 || !(a.sn > 0)) continue;
        const Entry* b = nearest(got, a.x, a.y);
        ++m.compared;
        if (b == nullptr || b->mag >= 99.0) {
            ++m.lost;
            m.which += " lost(" + std::to_string(a.n) + ")";
            continue;
        }
        const double sg = 1.0857 / std::min(a.sn, std::max(b->sn, 1e-3));
        const double d = b->mag - a.mag;
        m.worst = std::max(m.worst, std::fabs(d));
        m.reclassed += a.cls != b->cls;
        if (std::fabs(d) > 3.0 * sg + kLastDigit) {
            ++m.moved;
            std::ostringstream s;
            s << " " << a.n << ":" << a.mag << "->" << b->mag << "(sn " << a.sn << ")";
            m.which += s.str();
        }
    }
    return m;
}

// The places of the objects of a position file's text (after its three
// header lines).
std::vector<std::pair<int, int>> places(const std::string& text) {
    std::vector<std::pair<int, int>> v;
    const auto lines = split_lines(text);
    for (std::size_t k = 3; k < lines.size(); ++k) {
        std::istringstream in(lines[k]);
        int i = 0, j = 0;
        if (in >> i >> j) v.emplace_back(i, j);
    }
    return v;
}

struct Word {
    std::string word, answers;
};

const std::vector<Word> kWords = {{"xovh", "n\n\n\nn\nn\n\n\n"}, {"psph", "n\n\n"}, {"apph", "n\n"}, {"auph", "\nn\nn\n"}, {"aucp", "\nn\nn\n"}};

// The settings every run at sky `level` starts with: the saturation level
// 29,000 above the sky (the default on a sky near 0), well above the
// brightest pixel, so that it too moves with the sky.
std::string settings(int level) { return "set adusat " + std::to_string(level + 29000) + "\nset thresky 2\n"; }

TEST(CrowdLevels, FindAndPhotometryAreTheSameOnEverySky) {
    const CrowdField f;
    ASSERT_LT(f.brightest() - 1000, 28000);  // below the saturation level at every sky
    // "find" at each level.
    std::vector<TempDir> finds(kLevels.size());
    std::vector<XovJob> jobs;
    for (std::size_t l = 0; l < kLevels.size(); ++l) {
        f.write(finds[l], "field", kLevels[l]);
        jobs.push_back({&finds[l], settings(kLevels[l]) + "rdis 1 field\nfind 1 fld c\n0\nstop\n"});
    }
    const std::vector<XovRun> found = run_xov_many(jobs, 5);
    std::vector<std::string> lists;
    for (std::size_t l = 0; l < kLevels.size(); ++l) {
        ASSERT_TRUE(finds[l].exists("fld.pos")) << found[l].output.substr(0, 3000);
        lists.push_back(finds[l].read("fld.pos"));
    }
    // The lists: the same places at every level.
    const auto ref_places = places(lists[0]);
    ASSERT_GT(ref_places.size(), 150u);
    for (std::size_t l = 1; l < kLevels.size(); ++l) {
        const auto p = places(lists[l]);
        int differ = 0;
        for (const auto& q : ref_places) differ += std::find(p.begin(), p.end(), q) == p.end();
        for (const auto& q : p) differ += std::find(ref_places.begin(), ref_places.end(), q) == ref_places.end();
        EXPECT_EQ(differ, 0) << "find on a sky of " << kLevels[l] << ": " << p.size() << " objects against " << ref_places.size();
    }

    // Each word on the list found at each level, and on the list found at
    // 1000 ("same").
    std::vector<TempDir> dirs(kLevels.size() * kWords.size() * 2);
    jobs.clear();
    for (std::size_t l = 0; l < kLevels.size(); ++l)
        for (std::size_t w = 0; w < kWords.size(); ++w)
            for (std::size_t s = 0; s < 2; ++s) {
                const TempDir& d = dirs[(l * kWords.size() + w) * 2 + s];
                f.write(d, "field", kLevels[l]);
                d.write("fld.pos", s == 0 ? lists[l] : lists[0]);
                jobs.push_back({&d, settings(kLevels[l]) + "rdis 1 field\nrpof 1 fld\n" + kWords[w].word + " 1 out c 21\n" + kWords[w].answers + "stop\n"});
            }
    const std::vector<XovRun> runs = run_xov_many(jobs, 8);
    for (std::size_t w = 0; w < kWords.size(); ++w)
        for (std::size_t s = 0; s < 2; ++s) {
            std::vector<Entry> ref;
            for (std::size_t l = 0; l < kLevels.size(); ++l) {
                const std::size_t k = (l * kWords.size() + w) * 2 + s;
                SCOPED_TRACE(kWords[w].word + (s == 0 ? " on its own list" : " on the list of the sky of 1000") + ", sky " +
                             std::to_string(kLevels[l]));
                ASSERT_TRUE(dirs[k].exists("out.phm")) << runs[k].output.substr(0, 4000);
                const std::vector<Entry> e = phm_entries(dirs[k].read("out.phm"));
                if (l == 0) {
                    ref = e;
                    ASSERT_GT(ref.size(), 150u);
                    continue;
                }
                const Moves m = compare(ref, e);
                EXPECT_GT(m.compared, 150);
                EXPECT_EQ(m.moved, 0) << m.which << " (largest move " << m.worst << ")";
                EXPECT_EQ(m.lost, 0) << m.which;
                EXPECT_EQ(m.reclassed, 0);
            }
        }
}

TEST(CrowdLevels, FindListsTheSameObjectsWithTheSaturationLevelCloseAbove) {
    // The field on skies of 3000 and 30,000 with the saturation level
    // 17,000 above the sky, 430 above the brightest pixel: "find" lists the
    // same objects on both.  The saturated-star step took 90 % of the
    // level as its limit: on the sky of 30,000 the stars 12,300 above the
    // sky were taken as saturated and their detections merged (two objects
    // fewer), on the sky of 3000 those 15,000 above it.
    const CrowdField f;
    const std::vector<int> levels = {3000, 30000};
    std::vector<TempDir> dirs(levels.size());
    std::vector<XovJob> jobs;
    for (std::size_t l = 0; l < levels.size(); ++l) {
        f.write(dirs[l], "field", levels[l]);
        jobs.push_back({&dirs[l], "set adusat " + std::to_string(levels[l] + 17000) + "\nset thresky 2\nrdis 1 field\nfind 1 fld c\n0\nstop\n"});
    }
    const std::vector<XovRun> runs = run_xov_many(jobs, 2);
    std::vector<std::vector<std::pair<int, int>>> found;
    for (std::size_t l = 0; l < levels.size(); ++l) {
        ASSERT_TRUE(dirs[l].exists("fld.pos")) << runs[l].output.substr(0, 3000);
        found.push_back(places(dirs[l].read("fld.pos")));
        std::sort(found.back().begin(), found.back().end());
    }
    EXPECT_GT(found[0].size(), 150u);
    EXPECT_EQ(found[1], found[0]);
}

}  // namespace
