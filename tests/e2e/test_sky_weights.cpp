// The weights of the sky formula (skcmed median - skcmean mean) through
// the real program: every pair one apart from the plain mean (0, -1) to
// the mode (3, 2) is taken by "set" in either order and from xovarm.dat,
// and the plain mean's pair gives the mean of the ring as the sky ("sky",
// "phot", "xovh").  The halo sky of "xovh" (the wider ring of an object
// whose growth curve still climbs) is the plain median of its ring, with
// the ring judged whole or in sectors (iskysec 0 or 1).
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

using xovtest::find_out;
using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::XovRun;

// A picture of ni x nj values, (i, j) 1-based.
struct Frame {
    int ni, nj;
    std::vector<int> v;
    Frame(int a, int b) : ni(a), nj(b), v(static_cast<std::size_t>(a) * static_cast<std::size_t>(b), 0) {}
    int& at(int i, int j) { return v[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ni) + static_cast<std::size_t>(i - 1)]; }
    int at(int i, int j) const { return v[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ni) + static_cast<std::size_t>(i - 1)]; }
    void write(const TempDir& dir, const std::string& name) const {
        ASSERT_EQ(xovtest::write_values(dir.file(name + ".fits"), ni, nj, v), 0);
    }
};

// A sky of 1000 + k with k = 0..9 drawn with weights 10 - k: skewed (mean
// 3, median near 2.5) but without a tail that the estimator's clipping
// would cut, so that its mean is the plain mean of the pixels.
Frame skewed_sky(int ni, int nj, unsigned seed) {
    Frame f(ni, nj);
    std::mt19937 gen(seed);
    std::discrete_distribution<int> d({10, 9, 8, 7, 6, 5, 4, 3, 2, 1});
    for (int& x : f.v) x = 1000 + d(gen);
    return f;
}

// A pixel-integrated Gaussian star of sigma s and the given flux, added.
void add_star(Frame& f, double x, double y, double flux, double s) {
    const auto cdf = [&](double u) { return 0.5 * std::erfc(-u / (s * std::sqrt(2.0))); };
    const int h = static_cast<int>(6 * s) + 2;
    for (int j = static_cast<int>(y) - h; j <= static_cast<int>(y) + h; ++j)
        for (int i = static_cast<int>(x) - h; i <= static_cast<int>(x) + h; ++i) {
            if (i < 1 || j < 1 || i > f.ni || j > f.nj) continue;
            f.at(i, j) += static_cast<int>(std::lround(flux * (cdf(i + 0.5 - x) - cdf(i - 0.5 - x)) * (cdf(j + 0.5 - y) - cdf(j - 0.5 - y))));
        }
}

// Whether (i, j) lies in the circular aperture of diameter d centred on
// (io, jo): a row dj from the centre holds 2 trunc(sqrt(d^2 + 1 - 4 dj^2) / 2)
// + 1 pixels about the centre column.
bool in_circle(int d, int io, int jo, int i, int j) {
    const int dj = j - jo;
    if (std::abs(dj) > d / 2) return false;
    const float root = std::sqrt(static_cast<float>(d * d + 1) - static_cast<float>(4 * dj * dj));
    const int half = static_cast<int>(0.5f * root);
    return std::abs(i - io) <= half;
}

// The plain mean of the ring between the diameters d1 and d2 around (io, jo).
double ring_mean(const Frame& f, int d1, int d2, int io, int jo) {
    double s = 0;
    int n = 0;
    for (int j = 1; j <= f.nj; ++j)
        for (int i = 1; i <= f.ni; ++i)
            if (in_circle(d2, io, jo, i, j) && !in_circle(d1, io, jo, i, j)) {
                s += f.at(i, j);
                ++n;
            }
    return s / n;
}

// The values of the ring line " N_pix  n mean,med,mod,sky: ... sig ...":
// mean, median, mode, sky; empty when the line is missing.
std::vector<double> ring_line(const std::string& line) {
    const std::size_t at = line.find("mean,med,mod,sky:");
    if (line.find(" N_pix") == std::string::npos || at == std::string::npos) return {};
    std::istringstream in(line.substr(at + 17));
    std::vector<double> v(4);
    for (double& x : v) in >> x;
    return v;
}

// The sky column of the phot layout (the last word but one) for object 1.
double phot_sky(const TempDir& dir, const std::string& name) {
    for (const std::string& l : xovtest::split_lines(dir.read(name))) {
        std::istringstream in(l);
        std::vector<std::string> w;
        for (std::string t; in >> t;) w.push_back(t);
        if (w.size() >= 11 && w[0] == "1") return std::stod(w[w.size() - 2]);
    }
    return -1;
}

// The sky column (77-86) of object k of an "xovh" file: the line of 111
// columns or more that begins with k and a position.
double phm_sky(const TempDir& dir, const std::string& name, int k) {
    for (const std::string& l : xovtest::split_lines(dir.read(name))) {
        if (l.size() < 111 || l[0] == '#') continue;
        std::istringstream in(l);
        int n = 0;
        std::string x;
        if (in >> n >> x && n == k && x.find('.') != std::string::npos) return std::stod(l.substr(76, 10));
    }
    return -1;
}

// An 80 x 80 frame of the skewed sky with one star at (40, 40), and its list.
struct RingFrame {
    Frame f = skewed_sky(80, 80, 7);
    RingFrame() { add_star(f, 40.0, 40.0, 20000.0, 1.5); }
    void write(const TempDir& dir) const {
        f.write(dir, "ring");
        dir.write("ring.pos", xovtest::pos_text("one star" + std::string(52, ' '), {{40, 40, 0, f.at(40, 40)}}));
    }
};

const char* const kMedianLine = " SKCMED =   0.00 -- median multiplier for sky determination";
const char* const kMeanLine = " SKCMEAN =  -1.00 -- mean multiplier for sky determination";

// The plain mean's pair, typed in either order or one alone, is taken
// without a refusal, shown, saved and read back from xovarm.dat.
TEST(SkyWeights, PlainMeanPairIsTakenBySetAndFromTheFile) {
    const char* const orders[] = {"set skcmed 0\nset skcmean -1\n", "set skcmean -1\nset skcmed 0\n", "set skcmean -1\n", "set skcmed 0\n"};
    for (const char* order : orders) {
        SCOPED_TRACE(order);
        TempDir dir;
        const XovRun r = run_xov(dir, std::string(order) + "set save\nstop\n");
        EXPECT_EQ(r.output.find("***"), std::string::npos) << r.output;
        EXPECT_GE(find_out(r.lines, kMedianLine), 0) << r.output;
        EXPECT_GE(find_out(r.lines, kMeanLine), 0) << r.output;
        // Read back at the next start.
        const XovRun back = run_xov(dir, "set skcmed\n\nset skcmean\n\nstop\n");
        EXPECT_EQ(back.output.find("***"), std::string::npos) << back.output;
        EXPECT_GE(find_out(back.lines, kMedianLine), 0) << back.output;
        EXPECT_GE(xovtest::find_end(back.lines, kMeanLine), 0) << back.output;
    }
    // A file written by hand with the pair.
    TempDir dir;
    xovtest::write_parmfile(dir, {{34, " 0.0    /  SKCMED"}, {35, " -1.0    /  SKCMEAN"}});
    const XovRun r = run_xov(dir, "set skcmed\n\nstop\n");
    EXPECT_EQ(r.output.find("***"), std::string::npos) << r.output;
    EXPECT_GE(find_out(r.lines, kMedianLine), 0) << r.output;
}

// With the plain mean's pair the sky of a ring is the plain mean of its
// pixels; with the defaults it is 2 median - mean, below it on this sky.
// "phot" with diameters 10 and 30 takes the ring from 24 to 30, "sky" the
// ring typed (14 to 36); "xovh" shows its ring's statistics (iprt 1).
TEST(SkyWeights, PlainMeanPairGivesTheRingsMean) {
    const RingFrame rf;
    const double phot_mean = ring_mean(rf.f, 24, 30, 40, 40), sky_mean = ring_mean(rf.f, 14, 36, 40, 40);
    const std::string measure = "rdis 1 ring\nrpof 1 ring\nphot 1 ph c 10 30\n\n\nsky 1 40 40\nr\n14 36\n"
                                "set iprt 1\nrpof 1 ring\nxovh 1 xo c 21\nn\n\n\nn\nn\n\n\n";
    for (const bool mean : {false, true}) {
        SCOPED_TRACE(mean ? "plain mean's pair" : "defaults");
        TempDir dir;
        rf.write(dir);
        const std::string pair = mean ? "set skcmed 0\nset skcmean -1\n" : "";
        const XovRun r = run_xov(dir, pair + measure + "stop\n");
        std::vector<std::vector<double>> rings;  // the "sky" command's, then "xovh"'s
        for (const std::string& l : r.lines)
            if (std::vector<double> v = ring_line(l); !v.empty()) rings.push_back(v);
        ASSERT_EQ(rings.size(), 2u) << r.output;
        const double ph = phot_sky(dir, "ph.phm"), sky = rings[0][3], xo = phm_sky(dir, "xo.phm", 1), xo_mean = rings[1][0];
        if (mean) {
            EXPECT_NEAR(ph, phot_mean, 0.002) << r.output;
            EXPECT_NEAR(sky, sky_mean, 0.006) << r.output;
            EXPECT_NEAR(xo, xo_mean, 0.006) << r.output;
        } else {
            // The formula's sky lies half a count and more below the mean
            // on this sky.
            EXPECT_LT(ph, phot_mean - 0.5) << r.output;
            EXPECT_LT(sky, sky_mean - 0.5) << r.output;
            EXPECT_LT(xo, xo_mean - 0.5) << r.output;
        }
    }
}

// A 200 x 200 frame on a sky of 1000 with a noise of 10: three stars
// (objects 1, 2 and 4 of its list) and, as object 3, a bright disc of
// radius 11 with wings falling off over 3 pixels, whose growth curve still
// climbs at the last apertures: its sky is taken again from a wider ring
// that holds much of the wings' light.
struct HaloFrame {
    Frame f{200, 200};
    HaloFrame() {
        std::mt19937 gen(11);
        std::normal_distribution<double> n(0.0, 10.0);
        for (int j = 1; j <= f.nj; ++j)
            for (int i = 1; i <= f.ni; ++i) {
                const double r = std::hypot(i - 100.3, j - 99.8);
                f.at(i, j) = static_cast<int>(std::lround(1000 + n(gen) + (r < 11 ? 300 : 300 * std::exp(-(r - 11) / 3))));
            }
        add_star(f, 40.2, 40.7, 20000.0, 1.5);
        add_star(f, 160.6, 50.3, 20000.0, 1.5);
        add_star(f, 50.4, 160.1, 20000.0, 1.5);
    }
    void write(const TempDir& dir) const {
        f.write(dir, "halo");
        dir.write("halo.pos", xovtest::pos_text("halo" + std::string(56, ' '), {{40, 41, 0, f.at(40, 41)}, {160, 50, 0, f.at(160, 50)},
                                                                               {100, 100, 0, f.at(100, 100)}, {50, 160, 0, f.at(50, 160)}}));
    }
};

// One sector sky of the output: the sectors' mean and median and the sky
// taken, and whether it is the halo's (after the slope's line).
struct SectorSky {
    double ave = 0, med = 0, sky = 0;
    bool halo = false;
};

std::vector<SectorSky> sector_skies(const XovRun& r) {
    std::vector<SectorSky> v;
    bool halo = false;
    for (std::size_t k = 0; k + 1 < r.lines.size(); ++k) {
        const std::string& l = r.lines[k];
        if (l.find("recompute sky") != std::string::npos) halo = true;
        const std::size_t at = l.find("Sector ave,med,mode");
        const std::size_t sky = r.lines[k + 1].find("sky=");
        if (at == std::string::npos || sky == std::string::npos) continue;
        SectorSky s;
        std::istringstream in(l.substr(at + 19));
        in >> s.ave >> s.med;
        s.sky = std::stod(r.lines[k + 1].substr(sky + 4));
        s.halo = halo;
        halo = false;
        v.push_back(s);
    }
    return v;
}

// The halo's sky is the plain median of its ring: with the ring in sectors
// the sectors' median (not 2 median - mean of the sectors, the settings'
// formula), with the whole ring its median.  The other objects keep the
// formula.
TEST(SkyWeights, HaloSkyIsThePlainMedianOfItsRing) {
    const HaloFrame hf;
    for (const int iskysec : {1, 0}) {
        SCOPED_TRACE("iskysec " + std::to_string(iskysec));
        TempDir dir;
        hf.write(dir);
        const XovRun r = run_xov(dir, "set iskysec " + std::to_string(iskysec) + "\nrdis 1 halo\nrpof 1 halo\nxovh 1 xo c 21\nn\n\n\nn\nn\n\n\nstop\n");
        ASSERT_EQ(xovtest::occurrences(r.lines, "  log slope > 1.9:"), 1) << r.output;
        double median = 0, mean = 0;
        if (iskysec == 1) {
            const std::vector<SectorSky> v = sector_skies(r);
            ASSERT_EQ(v.size(), 5u) << r.output;
            for (const SectorSky& s : v) {
                if (s.halo) {
                    median = s.med;
                    mean = s.ave;
                    EXPECT_NEAR(s.sky, s.med, 0.002) << r.output;
                } else {
                    EXPECT_NEAR(s.sky, 2 * s.med - s.ave, 0.002) << r.output;
                }
            }
        } else {
            // The halo ring's line follows the slope's.
            std::size_t at = 0;
            while (at + 1 < r.lines.size() && r.lines[at].find("recompute sky") == std::string::npos) ++at;
            const std::vector<double> ring = ring_line(r.lines[at + 1]);
            ASSERT_EQ(ring.size(), 4u) << r.output;
            mean = ring[0];
            median = ring[1];
        }
        // The wings make the ring's mean lie well above its median, so that
        // the formula's sky would stand far below it.
        EXPECT_GT(mean - median, 20.0) << r.output;
        EXPECT_NEAR(phm_sky(dir, "xo.phm", 3), median, 0.002) << r.output;
    }
}

}  // namespace
