// The local sky of an object through the real program: a ring sky with
// enough pixels and a small noise is the object's sky, whatever its level
// against a frame-wide back-up sky.  Corner stars of a frame whose middle
// is a big galaxy keep their ring skies in "xovh", "psph" and "aref"; the
// same noise field on skies of 1000, 0 and -2000 gives the same catalogue
// in "xovh", "psph", "apph" and "appg".
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/fieldfiles.h"
#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::run_xov;
using xovtest::split_lines;
using xovtest::TempDir;
using xovtest::XovRun;

struct Source {
    double x = 0, y = 0, flux = 0;
    bool galaxy = false;
};

// A picture of ni x nj values, (i, j) 1-based.
struct Sky {
    int ni = 0, nj = 0;
    std::vector<double> v;
    Sky(int a, int b, double level) : ni(a), nj(b), v(static_cast<std::size_t>(a) * static_cast<std::size_t>(b), level) {}
    double& at(int i, int j) { return v[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ni) + static_cast<std::size_t>(i - 1)]; }
    // A pixel-integrated Gaussian star of sigma s.
    void star(const Source& st, double s) {
        const auto cdf = [&](double u) { return 0.5 * std::erfc(-u / (s * std::sqrt(2.0))); };
        const int h = static_cast<int>(7 * s) + 2;
        for (int j = static_cast<int>(st.y) - h; j <= static_cast<int>(st.y) + h; ++j)
            for (int i = static_cast<int>(st.x) - h; i <= static_cast<int>(st.x) + h; ++i) {
                if (i < 1 || j < 1 || i > ni || j > nj) continue;
                at(i, j) += st.flux * (cdf(i + 0.5 - st.x) - cdf(i - 0.5 - st.x)) * (cdf(j + 0.5 - st.y) - cdf(j - 0.5 - st.y));
            }
    }
    // A big galaxy of Gaussian light, height h and sigma s (pixels),
    // centred on (x0, y0).
    void galaxy(double x0, double y0, double h, double s) {
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i) at(i, j) += h * std::exp(-((i - x0) * (i - x0) + (j - y0) * (j - y0)) / (2 * s * s));
    }
    // An exponential disc of scale a, integrated over 5 x 5 points per
    // pixel, out to 12 scale lengths.
    void disc(const Source& g, double a) {
        const int h = static_cast<int>(12 * a);
        const double norm = g.flux / (2.0 * M_PI * a * a);
        for (int j = std::max(1, static_cast<int>(g.y) - h); j <= std::min(nj, static_cast<int>(g.y) + h); ++j)
            for (int i = std::max(1, static_cast<int>(g.x) - h); i <= std::min(ni, static_cast<int>(g.x) + h); ++i) {
                double sum = 0;
                for (int b = 0; b < 5; ++b)
                    for (int c = 0; c < 5; ++c) {
                        const double dx = i - 0.5 + (c + 0.5) / 5.0 - g.x, dy = j - 0.5 + (b + 0.5) / 5.0 - g.y;
                        sum += std::exp(-std::sqrt(dx * dx + dy * dy) / a);
                    }
                at(i, j) += norm * sum / 25.0;
            }
    }
    // Photon noise (gain 1) and read noise rn.
    void noise(double rn, unsigned seed) {
        std::mt19937 gen(seed);
        std::normal_distribution<double> n(0.0, 1.0);
        for (double& x : v) x += n(gen) * std::sqrt(std::max(x, 0.0) + rn * rn);
    }
    // Written as whole numbers, `by` added.
    void write(const std::string& path, double by = 0.0) {
        ASSERT_EQ(xovtest::write_fits(path, {{ni, nj, LONG_IMG, {}, [&](int i, int j) { return static_cast<int>(std::lround(at(i, j) + by)); }}}), 0);
    }
};

// One object of a photometry file: its place, extrapolated magnitude, S/N,
// sky and class (columns 20-111 are the same in both layouts).
struct Measured {
    int n = 0;
    double x = 0, y = 0, mag = 99, sn = 0, sky = 0;
    int cls = -1;
};

// The object lines of a .phm file written with 20 apertures or fewer:
// every line of 111 columns or more whose first word is the next object
// number.
std::vector<Measured> phm_objects(const TempDir& dir, const std::string& name) {
    std::vector<Measured> v;
    for (const std::string& l : split_lines(dir.read(name))) {
        if (l.size() < 111) continue;
        std::istringstream in(l.substr(0, 19));
        Measured m;
        if (!(in >> m.n >> m.x >> m.y) || m.n != static_cast<int>(v.size()) + 1) continue;
        m.mag = std::stod(l.substr(26, 7));
        m.sn = std::stod(l.substr(40, 7));
        m.sky = std::stod(l.substr(76, 10));
        m.cls = std::stoi(l.substr(109, 2));
        v.push_back(m);
    }
    return v;
}

// The measurement of the source at (x, y), or none (n = 0).
Measured at_source(const std::vector<Measured>& v, const Source& s) {
    for (const Measured& m : v)
        if (std::hypot(m.x - s.x, m.y - s.y) <= 1.5) return m;
    return {};
}

// "aref"'s lines of the candidates, " #k@ x y  mag: m  apert.: a  C2: c
// Cl: l", of its first pass.
std::vector<Measured> aref_candidates(const XovRun& r) {
    std::vector<Measured> v;
    for (const std::string& l : r.lines) {
        const std::size_t at = l.find(" #");
        if (at == std::string::npos || l.find("  mag:", at) == std::string::npos || l.find("   Cl:", at) == std::string::npos) continue;
        Measured m;
        std::string rest = l.substr(at + 2);
        std::replace(rest.begin(), rest.end(), '@', ' ');
        std::istringstream in(rest);
        in >> m.n >> m.x >> m.y;
        m.mag = std::stod(l.substr(l.find("  mag:", at) + 6, 6));
        m.cls = std::stoi(l.substr(l.find("   Cl:") + 6));
        if (m.n != static_cast<int>(v.size()) + 1) break;
        v.push_back(m);
    }
    return v;
}

double true_mag(const Source& s) { return -2.5 * std::log10(s.flux); }

// A 512 x 512 frame on a sky of 40 with its noise: eight isolated stars in
// its clean corners and, with `galaxy`, a big exponential galaxy in the
// middle whose light lifts the row skies to twice the sky and more.
struct CornerFrame {
    std::vector<Source> stars;
    Sky im{512, 512, 40.0};
    explicit CornerFrame(bool galaxy) {
        const double fl[] = {6000, 9000, 14000, 20000, 7000, 11000, 16000, 25000};
        const double at[][2] = {{45.3, 44.6}, {98.7, 40.2}, {466.4, 45.8}, {420.2, 39.7}, {44.8, 466.3}, {40.6, 414.9}, {467.2, 467.7}, {471.5, 418.3}};
        for (int k = 0; k < 8; ++k) stars.push_back({at[k][0], at[k][1], fl[k], false});
        for (const Source& s : stars) im.star(s, 1.5);
        if (galaxy) im.galaxy(256.3, 255.8, 800.0, 85.0);
        im.noise(5.0, 19);
    }
    void write(const TempDir& dir, const std::string& name) {
        im.write(dir.file(name + ".fits"));
        std::vector<xovtest::PosEntry> entries;
        std::vector<Source> byj = stars;
        std::stable_sort(byj.begin(), byj.end(), [](const Source& a, const Source& b) { return std::lround(a.y) < std::lround(b.y); });
        for (const Source& s : byj) {
            const int i = static_cast<int>(std::lround(s.x)), j = static_cast<int>(std::lround(s.y));
            entries.push_back({i, j, 0, static_cast<int>(std::lround(im.at(i, j)))});
        }
        dir.write(name + ".pos", xovtest::pos_text("corner stars" + std::string(48, ' '), entries));
    }
};

// The value of the first line that begins with `head`, -1 when none.
double value_after(const XovRun& r, const std::string& head) {
    for (const std::string& l : r.lines)
        if (l.rfind(head, 0) == 0) return std::stod(l.substr(head.size()));
    return -1.0;
}

TEST(LocalSky, CornerStarsBesideABigGalaxyKeepTheirRingSky) {
    // Eight isolated stars in the clean corners of a 512 x 512 frame on a
    // sky of 40, a big galaxy in the middle that lifts the row skies to
    // 2.8 times the sky (the back-up sky of "xovh" and "aref"; "psph"'s,
    // from three rings inside the galaxy, to 8 times).  Each star's ring
    // holds the true sky and a little of the galaxy's light, below half
    // the back-up sky.  "xovh", "psph" and "aref" give every star its
    // true magnitude (within 0.1) and class 3, "xovh" an S/N at least half
    // that on the frame without the galaxy.  The back-up sky took the
    // rings' place with three times its noise: stars 0.2 to 0.7 mag faint,
    // class 0, S/N 3 % to 5 % of that without the galaxy.
    std::vector<double> alone;  // "xovh"'s S/N of each star without the galaxy
    for (const bool galaxy : {false, true}) {
        SCOPED_TRACE(galaxy ? "with the galaxy" : "without the galaxy");
        TempDir dir;
        CornerFrame f(galaxy);
        f.write(dir, "corner");
        const std::string read = "rdis 1 corner\nrpof 1 corner\n";
        const XovRun x = run_xov(dir, read + "xovh 1 xo c 21\nn\n\n\nn\nn\n\n\nstop\n");
        if (galaxy) {
            EXPECT_GT(value_after(x, "   Computed Back-up sky value: "), 2.5 * 40.0) << x.output;
        }
        const std::vector<Measured> xo = phm_objects(dir, "xo.phm");
        ASSERT_EQ(xo.size(), f.stars.size()) << dir.read("xo.phm");
        for (std::size_t k = 0; k < f.stars.size(); ++k) {
            const Source& s = f.stars[k];
            SCOPED_TRACE("xovh, star at " + std::to_string(s.x) + ", " + std::to_string(s.y));
            const Measured m = at_source(xo, s);
            ASSERT_GT(m.n, 0);
            EXPECT_NEAR(m.mag, true_mag(s), 0.1);
            EXPECT_EQ(m.cls, 3);
            EXPECT_LT(m.sky, 50.0);
            if (!galaxy)
                alone.push_back(m.sn);
            else
                EXPECT_GE(m.sn, 0.5 * alone[k]);
        }
        if (!galaxy) continue;

        const XovRun p = run_xov(dir, read + "psph 1 ps c 21\nn\n\nstop\n");
        const std::vector<Measured> ps = phm_objects(dir, "ps.phm");
        ASSERT_EQ(ps.size(), f.stars.size()) << p.output;
        for (const Source& s : f.stars) {
            SCOPED_TRACE("psph, star at " + std::to_string(s.x) + ", " + std::to_string(s.y));
            const Measured m = at_source(ps, s);
            ASSERT_GT(m.n, 0);
            EXPECT_NEAR(m.mag, true_mag(s), 0.1);
            EXPECT_EQ(m.cls, 3);
            EXPECT_LT(m.sky, 50.0);
        }

        // "aref": every candidate passes with its true magnitude, and all
        // eight are written as reference stars.
        const XovRun a = run_xov(dir, read + "aref 1\n0.01\n21\nref\nstop\n");
        const std::vector<Measured> cand = aref_candidates(a);
        ASSERT_EQ(cand.size(), f.stars.size()) << a.output;
        for (const Source& s : f.stars) {
            SCOPED_TRACE("aref, star at " + std::to_string(s.x) + ", " + std::to_string(s.y));
            const Measured m = at_source(cand, s);
            ASSERT_GT(m.n, 0);
            EXPECT_NEAR(m.mag, true_mag(s), 0.1);
            EXPECT_EQ(m.cls, 3);
        }
        EXPECT_EQ(split_lines(dir.read("ref.ref")).size(), f.stars.size() + 1) << a.output;
    }
}

// Isolated stars (sigma 1.5) and galaxies (scale 2.5) on a 50 px grid of
// a 400 x 400 picture, on a sky of 1000 with its noise.
struct GridField {
    std::vector<Source> src;
    Sky im{400, 400, 1000.0};
    GridField() {
        std::mt19937 gen(4);
        std::uniform_real_distribution<double> jit(-0.5, 0.5);
        int k = 0;
        for (int gy = 0; gy < 7; ++gy)
            for (int gx = 0; gx < 7; ++gx, ++k) {
                Source s{50.0 + 50.0 * gx + jit(gen), 50.0 + 50.0 * gy + jit(gen), 0.0, k % 5 == 2};
                s.flux = s.galaxy ? 2.0e5 * (1 + k % 3) : k % 4 == 1 ? 2500.0 + 100.0 * (k % 9) : 2.0e4 * std::pow(10.0, (k % 7) / 6.0);
                src.push_back(s);
                if (s.galaxy)
                    im.disc(s, 2.5);
                else
                    im.star(s, 1.5);
            }
        // The sky rises by 40 ADU from left to right.
        for (int j = 1; j <= im.nj; ++j)
            for (int i = 1; i <= im.ni; ++i) im.at(i, j) += 0.1 * (i - 200);
        im.noise(5.0, 7);
    }
    // The picture `by` higher as name.fits and its sources as name.pos.
    void write(const TempDir& dir, const std::string& name, double by) {
        im.write(dir.file(name + ".fits"), by);
        std::vector<xovtest::PosEntry> entries;
        std::vector<Source> byj = src;
        std::stable_sort(byj.begin(), byj.end(), [](const Source& a, const Source& b) { return std::lround(a.y) < std::lround(b.y); });
        for (const Source& s : byj) {
            const int i = static_cast<int>(std::lround(s.x)), j = static_cast<int>(std::lround(s.y));
            entries.push_back({i, j, 0, static_cast<int>(std::lround(im.at(i, j) + by))});
        }
        dir.write(name + ".pos", xovtest::pos_text("grid" + std::string(56, ' '), entries));
    }
};

TEST(LocalSky, TheSameFieldOnAnySkyGivesTheSameCatalogue) {
    // One noise field on skies of 1000, 0 and -2000 (the same pixels, a
    // constant added): 39 stars, 10 of them too faint for "psph"'s sinc
    // path, and 10 galaxies, the sky rising by 40 ADU across the picture.
    // "xovh", "psph", "apph" and "appg" give nearly every object (all but
    // one at most) the same magnitude within 0.03 and every object the same
    // S/N within 5 %; on the sky of 1000 "xovh", "psph" and "appg" give the
    // stars of S/N 50 and more their true magnitudes (within 0.1) and class
    // 3, and the galaxies class 1, as before.  Below half the back-up sky
    // every ring was replaced by the back-up sky with three times its
    // noise: at -2000 every S/N a third to a quarter of its value, 7 to 38
    // stars 0.1 mag or more off, 7 to 35 classes changed; at 0 the same for
    // the rings whose sky the noise took below half of 1.8.
    GridField f;
    struct Word {
        std::string word, answers;
        bool classes;  // stars and galaxies classed as they are on the sky of 1000
    };
    const std::vector<Word> words = {
        {"xovh", "n\n\n\nn\nn\n\n\n", true}, {"psph", "n\n\n", true}, {"apph", "n\n", false}, {"appg", "n\n\n", true}};
    for (const Word& w : words) {
        std::vector<Measured> base;
        for (const int level : {1000, 0, -2000}) {
            SCOPED_TRACE(w.word + " on a sky of " + std::to_string(level));
            TempDir dir;
            f.write(dir, "grid", level - 1000);
            const XovRun r = run_xov(dir, "rdis 1 grid\nrpof 1 grid\n" + w.word + " 1 out c 21\n" + w.answers + "stop\n");
            const std::vector<Measured> v = phm_objects(dir, "out.phm");
            ASSERT_EQ(v.size(), f.src.size()) << r.output;
            if (level == 1000) {
                base = v;
                if (!w.classes) continue;
                for (const Source& s : f.src) {
                    const Measured m = at_source(v, s);
                    ASSERT_GT(m.n, 0) << s.x << ", " << s.y;
                    if (s.galaxy) {
                        EXPECT_EQ(m.cls, 1) << "galaxy at " << s.x << ", " << s.y;
                    } else if (m.sn >= 50.0) {
                        EXPECT_NEAR(m.mag, true_mag(s), 0.1) << "star at " << s.x << ", " << s.y;
                        EXPECT_EQ(m.cls, 3) << "star at " << s.x << ", " << s.y;
                    }
                }
                continue;
            }
            int moved = 0;
            for (std::size_t k = 0; k < v.size(); ++k) {
                const Measured& a = base[k];
                const Measured& b = v[k];
                EXPECT_NEAR(b.sn, a.sn, 0.05 * a.sn) << "object " << a.n;
                moved += std::abs(b.mag - a.mag) > 0.03;
            }
            EXPECT_LE(moved, 1);
        }
    }
}

}  // namespace
