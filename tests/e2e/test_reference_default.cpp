// The reference star offered without PSF sectors: with npsfsec 0 (or -1)
// the crowded-field and the sinc-shifted photometry ask for reference-star
// numbers or a file, and a blank answer takes the brightest candidate, the
// star a single sector takes by default.  Every question answered with
// Enter, the .phm header then names the same reference star and gives the
// same FWHM as with one sector, and the stars are classified as stars.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::run_xov;
using xovtest::split_lines;
using xovtest::TempDir;

constexpr int kSide = 120;
constexpr double kSigma = 1.5;  // every star's Gaussian sigma: a FWHM of 3.53 px

struct Star {
    double x, y, peak;
};

// Sky 1000 with a little fixed ripple and seven unsaturated stars, the
// brightest (20000 above the sky) at (30.3, 30.7).
const std::vector<Star> kSeven = {{30.3, 30.7, 20000.0}, {80.2, 45.4, 15000.0}, {60.5, 90.5, 18000.0}, {95.5, 95.2, 8000.0},
                                  {20.4, 85.6, 12000.0}, {50.2, 60.3, 5000.0},  {100.3, 20.8, 16000.0}};
// One bright star and three faint ones on a sky of 1000 with its photon
// noise: the noise ends the bright star's isolation aperture before the
// last aperture, where a typed reference star would be refused.
const std::vector<Star> kOneBright = {{60.4, 58.7, 15000.0}, {25.6, 30.2, 140.0}, {90.3, 35.5, 140.0}, {40.5, 95.4, 140.0}};

// A lone star on the rippled sky of 1000 without noise: the automatic
// choice of one sector, which the sinc-shifted photometry makes, can take
// no other star.
const std::vector<Star> kLone = {{60.4, 58.7, 15000.0}};

void write_field(const TempDir& dir, const std::vector<Star>& stars, bool noise) {
    std::vector<int> im(static_cast<std::size_t>(kSide * kSide));
    std::mt19937 gen(11);
    std::normal_distribution<double> g(0.0, 1.0);
    for (int j = 1; j <= kSide; ++j)
        for (int i = 1; i <= kSide; ++i) {
            double v = 1000.0 + 3.0 * std::sin(0.7 * i + 1.3 * j);
            for (const Star& s : stars) {
                const double r2 = (i - s.x) * (i - s.x) + (j - s.y) * (j - s.y);
                v += s.peak * std::exp(-r2 / (2 * kSigma * kSigma));
            }
            if (noise) v += g(gen) * std::sqrt(v);
            im[static_cast<std::size_t>((j - 1) * kSide + i - 1)] = static_cast<int>(std::lround(v));
        }
    ASSERT_EQ(xovtest::write_fits(dir.file("field.fits"),
                                  {{kSide, kSide, LONG_IMG, {}, [&](int i, int j) { return im[static_cast<std::size_t>((j - 1) * kSide + i - 1)]; }}}),
              0);
}

// What a .phm file tells: the header's reference stars and FWHM, and each
// object's centre and growth-curve class.
struct Phm {
    std::string refs;  // columns 69-96 of the reference line
    std::string fwhm;  // columns 102-106 of the sky line
    struct Object {
        double x, y;
        int cls;
    };
    std::vector<Object> objects;
};

Phm read_phm(const TempDir& dir, const std::string& name) {
    Phm p;
    const std::vector<std::string> lines = split_lines(dir.read(name));
    if (lines.size() < 2 || lines[0].size() < 96 || lines[1].size() < 106) return p;
    p.refs = lines[0].substr(68, 28);
    p.fwhm = lines[1].substr(101, 5);
    // After the position line, three lines per object (ten apertures:
    // the continuation line is empty), the object line first.
    std::size_t k = 0;
    while (k < lines.size() && lines[k].rfind("#posinfo", 0) != 0) ++k;
    for (k += 1; k < lines.size(); k += 3) {
        const std::string& l = lines[k];
        if (l.size() < 111) continue;
        p.objects.push_back({std::atof(l.substr(5, 7).c_str()), std::atof(l.substr(12, 7).c_str()), std::atoi(l.substr(109, 2).c_str())});
    }
    return p;
}

struct Case {
    const char* what;
    const std::vector<Star>* stars;
    bool noise;
    const char* command;  // the photometry command with its arguments but the file name
    const char* answers;  // the answers after the command line, each the offered one
    int defaults;         // blank answers that take the default reference star
    int star;             // the brightest star's number in the list
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class ReferenceDefault : public ::testing::TestWithParam<Case> {};

TEST_P(ReferenceDefault, BlankAnswerTakesTheStarOfOneSector) {
    const Case& c = GetParam();
    TempDir dir;
    write_field(dir, *c.stars, c.noise);
    std::string script = "set thresky 3\nrdis 1 field\nfind 1 fld c\n0\n";
    // The same answers for both settings: without sectors the star-number
    // question takes the place of the sector's reference-star question
    // (which the sinc-shifted photometry never asks).
    for (const char* npsfsec : {"1", "0"})
        script += std::string("set npsfsec ") + npsfsec + "\n" + c.command + " s" + npsfsec + " c 21\n" + c.answers + "\n";
    const xovtest::XovRun r = run_xov(dir, script + "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(dir.exists("s1.phm")) << r.output;
    ASSERT_TRUE(dir.exists("s0.phm")) << r.output;
    const Phm one = read_phm(dir, "s1.phm"), none = read_phm(dir, "s0.phm");

    // The brightest star, as one sector takes it, first in the header.
    char star[8];
    std::snprintf(star, sizeof star, "%4d", c.star);
    EXPECT_EQ(xovtest::occurrences(r.lines, "  ___ default ref star #  " + std::to_string(c.star) + "  used"), c.defaults) << r.output;
    EXPECT_EQ(none.refs, one.refs) << r.output;
    EXPECT_EQ(none.refs.substr(0, 4), star);
    // The same FWHM from the same star, near the stars' own.
    EXPECT_EQ(none.fwhm, one.fwhm) << r.output;
    EXPECT_NEAR(std::atof(none.fwhm.c_str()), 2.3548 * kSigma, 0.3) << none.fwhm;

    // Every bright star is found and classified as a star, as with one
    // sector.
    int bright = 0;
    for (const Star& s : *c.stars) {
        if (s.peak < 1000.0) continue;
        ++bright;
        int found = 0;
        for (const Phm& p : {one, none})
            for (const Phm::Object& o : p.objects)
                if (std::hypot(o.x - s.x, o.y - s.y) < 1.0) {
                    ++found;
                    EXPECT_EQ(o.cls, 3) << s.x << " " << s.y;
                }
        EXPECT_EQ(found, 2) << s.x << " " << s.y;
    }
    EXPECT_GT(bright, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Npsfsec, ReferenceDefault,
    ::testing::Values(
        // "xovh": no re-centring, proceed, the reference star, no plot, no change.
        Case{"CrowdedSevenStars", &kSeven, false, "xovh 1", "n\n\n\nn\nn\n", 2, 2},
        Case{"CrowdedOneBrightStar", &kOneBright, true, "xovh 1", "n\n\n\nn\nn\n", 2, 3},
        // "psph": no re-centring, and without sectors the reference star.
        Case{"SincLoneStar", &kLone, false, "psph 1", "n\n\n", 1, 1}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
