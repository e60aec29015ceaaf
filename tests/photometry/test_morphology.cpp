// Morphology of the objects of a photometry file ("morp"): the CAS-style
// measure on small stamps worked by hand, constructed galaxies (exponential
// discs, de Vaucouleurs bulges, a symmetric star, a lopsided galaxy)
// against their analytic concentrations, the selection of objects, the
// stamp sizes, the .mph file column by column, the stamp dumps of ipgdate,
// and the names and comments the command makes.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/frames.h"
#include "common/objcat.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "photometry/morphology.h"
#include "photometry/phmfile.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

// ---------------------------------------------------------------- the measure

struct Stamp {
    // Side lengths of the stamp; pix and mask are both row-major, so pixel (a, b) sits at index b
    // * nx + a.
    int nx, ny;
    std::vector<double> pix, mask;
};

// Every pixel starts at the sky level. The mask is 1 where the squared distance from (nx / 2, ny /
// 2) is strictly below rad * rad, with integer halves, so a 5 x 5 stamp is centred on pixel (2,
// 2).
Stamp stamp(int nx, int ny, double sky, double rad) {
    // The mask vector is value-initialised to zeros, so only pixels inside the radius become 1.
    Stamp s{nx, ny, std::vector<double>(static_cast<std::size_t>(nx * ny), sky), std::vector<double>(static_cast<std::size_t>(nx * ny))};
    for (int b = 0; b < ny; ++b)
        for (int a = 0; a < nx; ++a)
            s.mask[static_cast<std::size_t>(b * nx + a)] = (a - nx / 2) * (a - nx / 2) + (b - ny / 2) * (b - ny / 2) < rad * rad ? 1.0 : 0.0;
    return s;
}

// Values are absolute and include the sky, so 110 on a sky of 100 puts 10 counts above it.
void put(Stamp& s, int a, int b, double v) { s.pix[static_cast<std::size_t>(b * s.nx + a)] = v; }

TEST(MorphMeasure, HandWorkedStamps) {
    // A 5 x 5 stamp, sky 100, mask radius 2 (13 pixels about (2, 2)).
    struct Case {
        const char* what;
        std::vector<std::array<int, 3>> set;  // pixel (a, b) to value
        // Multiplier of the sigma (2 in the call below) that a pixel must exceed above the sky
        // before it counts.
        double rnsigma;
        // sbr is -2.5 log10(cts / area): 80 counts over 5 pixels gives 16, and 40 over 2 gives 20.
        // For one pixel holding all of the light, r20 = 0.2 and r80 = 0.8 by interpolation from r
        // = 0, so cntr = 5 log10(4).
        double cts, area, sbr, cntr, asym;
    };
    // kNoMorph marks a concentration or asymmetry that could not be measured; sbr uses 99 instead,
    // as the negative and empty cases show.
    const double no = kNoMorph;
    const std::vector<Case> cases = {
        // Centre 40 and its four neighbours 10 each: 80 counts; 20 % (16)
        // lies between r = 0 (40) ... the centre alone holds 50 %: r20 = 0.
        {"centre holds a fifth", {{2, 2, 140}, {1, 2, 110}, {3, 2, 110}, {2, 1, 110}, {2, 3, 110}}, 1.0, 80, 5,
         -2.5 * std::log10(16.0), no, 0.0},
        // Four neighbours of 10 and four diagonals of 10: at r = 1 the sum
        // is 40, at sqrt 2 it is 80; r20 = 16/40 * 1 = 0.4, r80 = 1 +
        // (64 - 40)/40 * (sqrt2 - 1).
        {"ring of eight", {{1, 2, 110}, {3, 2, 110}, {2, 1, 110}, {2, 3, 110}, {1, 1, 110}, {3, 3, 110}, {1, 3, 110}, {3, 1, 110}},
         1.0, 80, 8, -2.5 * std::log10(10.0), 5 * std::log10((1 + 0.6 * (std::sqrt(2.0) - 1)) / 0.4), 0.0},
        // One neighbour only: all counts at r = 1, r20 = 0.2, r80 = 0.8;
        // its reflection is empty: asymmetry (10 + 10) / (2 * 10).
        {"one pixel off centre", {{3, 2, 110}}, 1.0, 10, 1, -2.5, 5 * std::log10(4.0), 1.0},
        // Below the threshold (3 * 2 = 6 with sigma 2) a value counts as 0.
        {"below threshold", {{3, 2, 105}, {1, 2, 110}}, 3.0, 10, 1, -2.5, 5 * std::log10(4.0), 1.0},
        // Two opposite pixels of 10 and 30: |10 - 30| twice over 2 * 40.
        {"opposite pair", {{3, 2, 110}, {1, 2, 130}}, 1.0, 40, 2, -2.5 * std::log10(20.0), 5 * std::log10(4.0), 0.5},
        // A negative pixel: counts 10 - 30 below 0, no concentration.
        {"negative counts", {{3, 2, 110}, {1, 2, 70}}, 1.0, -20, 1, 99.0, no, no},
        // Outside the mask (corner (0, 0)) nothing counts.
        {"outside the mask", {{0, 0, 1000}}, 1.0, 0, 0, 99.0, no, no},
    };
    // Each case gets a fresh stamp, so pixels set by one case never reach the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stamp s = stamp(5, 5, 100.0, 2.0);
        for (const auto& v : c.set) put(s, v[0], v[1], v[2]);
        // Besides the stamp and its 5 x 5 size, the call passes (2.0, 2.0), the pixel stamp()
        // centres the mask on, then the sky of 100, a sigma of 2 and the case's multiplier. With
        // rnsigma 3 the cut is 6, so a 105 pixel (5 above the sky) is dropped and only the 110
        // neighbour counts.
        const Morphology m = morphology(s.pix, s.mask, 5, 5, 2.0, 2.0, 100.0, 2.0, c.rnsigma);
        EXPECT_DOUBLE_EQ(m.cts, c.cts);
        EXPECT_DOUBLE_EQ(m.area, c.area);
        EXPECT_NEAR(m.sbr, c.sbr, 1e-12);
        EXPECT_NEAR(m.cntr, c.cntr, 1e-12);
        // The asymmetry is compared only where a concentration exists; otherwise it must carry
        // kNoMorph as well.
        if (c.cntr != no) {
            EXPECT_NEAR(m.asym, c.asym, 1e-12);
        } else {
            EXPECT_EQ(m.asym, no);
        }
    }
}

TEST(MorphMeasure, EmptyStampGivesNoValues) {
    // A zero-sized stamp with empty vectors must still return, with both indices missing and sbr
    // at 99.
    const Morphology m = morphology({}, {}, 0, 0, 0.0, 0.0, 0.0, 1.0, 1.0);
    EXPECT_EQ(m.cntr, kNoMorph);
    EXPECT_EQ(m.asym, kNoMorph);
    EXPECT_EQ(m.sbr, 99.0);
}

// ---------------------------------------------------------------- the command

constexpr int kNi = 500, kNj = 300;
// The same level fills the picture and goes into every object's sky field, so the command
// subtracts exactly what the picture holds.
constexpr double kSky = 1000.0;

// An object of the photometry file: the isolation aperture number is its
// radius (first diameter 2, step 2).
struct Obj {
    float x, y;
    // The isolation aperture number; with first diameter 2 and step 2, aperture n has diameter 2n,
    // so the number equals the radius in pixels.
    int rad;
    // The defaults (S/N 500, class 1) pass the selection tests below, so an object is measured
    // unless a case overrides them.
    float sn = 500.0f;
    int icl = 1;
    float mag = -10.0f;
    float sig = 5.0f;
};

// Writes a photometry file whose header covers the whole kNi x kNj picture as both window and
// position limits. Its fixed comment and date text are what the default-comment checks read back.
// Objects are numbered 1, 2, ... in list order.
void write_phm(const std::string& name, const std::vector<Obj>& objs, const std::string& comment = "galaxies") {
    PhmHeader h;
    h.comment = comment;
    h.date = "Tue Mar  3 14:05:09 2026";
    h.refs = {1};
    h.clsc = {0.5f, 1.25f, 2.75f};
    h.iap2 = 81;
    h.first = 2;
    h.step = 2;
    // Thirty apertures, matching the 30 magnitudes each object is given below.
    h.nap = 30;
    h.last = 60;
    h.ni = kNi;
    h.nj = kNj;
    h.ilpos = h.wi1 = 1;
    h.jlpos = h.wj1 = 1;
    h.iupos = h.wi2 = kNi;
    h.jupos = h.wj2 = kNj;
    std::vector<PhmObject> out;
    int n = 0;
    for (const Obj& o : objs) {
        PhmObject p;
        p.num = ++n;
        p.x = o.x;
        p.y = o.y;
        p.magids = p.exmag = o.mag;
        p.snids = p.snerr = o.sn;
        p.sky = static_cast<float>(kSky);
        p.sig = o.sig;
        p.icls = o.icl;
        p.ids = o.rad;
        // The integer pixel is the truncated position (250.0 gives 250); the tests use
        // whole-number positions, so the two agree.
        p.ii = static_cast<int>(o.x);
        p.jj = static_cast<int>(o.y);
        p.mags.assign(30, -9.0f);
        out.push_back(p);
    }
    std::ofstream f(name);
    write_xovh(f, h, out, 0);
}

// Columns a..b (1-based) of a line as a number.
double col(const std::string& l, int a, int b) { return std::stod(l.substr(static_cast<std::size_t>(a - 1), static_cast<std::size_t>(b - a + 1))); }

// Each test writes a .phm file into the temporary directory, draws on the picture, and runs the
// command with scripted console input. It then reads the .mph rows or the console lines back.
class MorpCommand : public ::testing::Test {
protected:
    xovtest::SavedRecords saved;
    xovtest::Picture pict{kNi, kNj, 4};
    // Members initialise in declaration order, so pict is already built when its p() is taken
    // here.
    Pics p = pict.p();
    xovtest::InTempDir here;
    // The command reads global settings, so each test starts from the same cplx, ipgdate and sky
    // clipping values and from a flat sky picture; cases within one test must reset anything they
    // change.
    void SetUp() override {
        objcat.nposfil = 2;
        objcat.nobmax = kNobStore;
        xovarm.cplx = 1.0f;
        xovarm.ipgdate = 0;
        xovarm.icflag = 0;
        xovarm.skcmed = 3.0f;
        xovarm.skcmean = 2.0f;
        pict.fill(static_cast<int>(kSky));
    }
    // Adds a profile f(dx, dy) about (x0, y0), each pixel the mean of
    // sub-samples (finer near the centre, where a bulge's cusp is).
    void draw(double x0, double y0, const std::function<double(double, double)>& f, double reach = 60.0) {
        // Loops over 1-based pixels within reach of the centre, clipped to the picture's 1..kNi
        // and 1..kNj.
        for (int j = std::max(1, static_cast<int>(y0 - reach)); j <= std::min(kNj, static_cast<int>(y0 + reach)); ++j)
            for (int i = std::max(1, static_cast<int>(x0 - reach)); i <= std::min(kNi, static_cast<int>(x0 + reach)); ++i) {
                const double dx = i - x0, dy = j - y0;
                // Within 4 px of the centre (squared distance under 16) a pixel is sampled 41 x 41
                // times, elsewhere 5 x 5.
                const int s = dx * dx + dy * dy < 16.0 ? 41 : 5;
                double sum = 0.0;
                for (int u = 0; u < s; ++u)
                    for (int v = 0; v < s; ++v) sum += f(dx + (u + 0.5) / s - 0.5, dy + (v + 0.5) / s - 0.5);
                // The mean is rounded and added, not assigned, so several draws on one picture
                // superpose.
                pict.at(i, j) += static_cast<int>(std::lround(sum / (s * s)));
            }
    }
    // The input text is served as console input, in the order: file name, comment (an empty line
    // keeps the default), then rnsigma.
    std::vector<std::string> run(const std::string& input, int nfr = 1) {
        ConsoleCapture cap(input);
        morphdri(nfr, p);
        return cap.lines();
    }
    // The rows of the .mph file after its four header lines.
    std::vector<std::string> rows(const std::string& name) {
        const auto l = xovtest::split_lines(here.dir().read(name));
        // The header is four lines, so a file holding only those yields no rows.
        return l.size() > 4 ? std::vector<std::string>(l.begin() + 4, l.end()) : std::vector<std::string>{};
    }
    // Lines " #" of the measured objects, by number.
    static std::vector<int> measured(const std::vector<std::string>& out) {
        std::vector<int> n;
        // A line may follow the rnsigma question on its line.
        static const std::regex line(R"( #([ 0-9]{5}) [ 0-9]{6})");
        for (const auto& l : out) {
            std::smatch m;
            if (std::regex_search(l, m, line)) n.push_back(std::stoi(m[1].str()));
        }
        return n;
    }
};

// The fraction of an axially symmetric profile's light within r, by
// numerical integration; the radius holding f of the light within rmax.
double radius_of(const std::function<double(double)>& prof, double rmax, double f) {
    // A midpoint sum of prof(r) * r over 200000 steps of rmax / n. The constant 2 pi is dropped
    // because only fractions of the total are used.
    const int n = 200000;
    const double h = rmax / n;
    std::vector<double> cum(n + 1, 0.0);
    for (int k = 1; k <= n; ++k) {
        const double r = (k - 0.5) * h;
        cum[static_cast<std::size_t>(k)] = cum[static_cast<std::size_t>(k - 1)] + prof(r) * r * h;
    }
    // The target is f of the light within rmax, so the profile is truncated at the object's listed
    // radius, like the measurement.
    const double t = f * cum.back();
    for (int k = 1; k <= n; ++k)
        if (cum[static_cast<std::size_t>(k)] >= t) return (k - 1) * h + h * (t - cum[static_cast<std::size_t>(k - 1)]) / (cum[static_cast<std::size_t>(k)] - cum[static_cast<std::size_t>(k - 1)]);
    return rmax;
}

TEST_F(MorpCommand, GalaxiesConcentrationAndAsymmetry) {
    auto disc = [](double h) { return [h](double r) { return 20000.0 * std::exp(-r / h); }; };
    // A de Vaucouleurs r^1/4 law with the usual 7.669 coefficient; it equals 300 at r = re.
    auto bulge = [](double re) { return [re](double r) { return 300.0 * std::exp(-7.669 * (std::pow(r / re, 0.25) - 1.0)); }; };
    struct Gal {
        const char* what;
        float x, y;
        int rad;
        std::function<double(double)> prof;
        bool bulge;
    };
    // All four sit on row 70, 120 px apart, each listed with radius 30.
    const std::vector<Gal> gals = {
        {"disc h 5", 70, 70, 30, disc(5.0), false},
        {"disc h 7", 190, 70, 30, disc(7.0), false},
        {"bulge re 10", 310, 70, 30, bulge(10.0), true},
        {"bulge re 14", 430, 70, 30, bulge(14.0), true},
    };
    std::vector<Obj> objs;
    for (const Gal& g : gals) {
        draw(g.x, g.y, [&](double dx, double dy) { return g.prof(std::hypot(dx, dy)); });
        objs.push_back({g.x, g.y, g.rad});
    }
    // A symmetric star, and a disc with a bright knot on one side.
    draw(70, 220, [](double dx, double dy) { return 30000.0 * std::exp(-(dx * dx + dy * dy) / (2 * 2.0 * 2.0)); }, 30);
    objs.push_back({70, 220, 10});
    // An exponential disc plus a Gaussian knot 6 px toward +I, which breaks the 180-degree
    // symmetry.
    draw(250, 220, [](double dx, double dy) {
        return 20000.0 * std::exp(-std::hypot(dx, dy) / 5.0) + 16000.0 * std::exp(-((dx - 6) * (dx - 6) + dy * dy) / (2 * 2.5 * 2.5));
    });
    objs.push_back({250, 220, 30});
    write_phm("gal.phm", objs);
    const auto out = run("gal\n\n1\n");
    const auto r = rows("gal.mph");
    // Every listed object gets a row, measured or not, in the order of the .phm file.
    ASSERT_EQ(r.size(), objs.size()) << xovtest::joined(out);
    std::vector<double> c, a;
    for (const auto& l : r) {
        // Concentration is read from columns 36-44 and asymmetry from 53-61, after the 35 columns
        // of identification.
        c.push_back(col(l, 36, 44));
        a.push_back(col(l, 53, 61));
    }
    for (std::size_t k = 0; k < gals.size(); ++k) {
        SCOPED_TRACE(gals[k].what);
        // The expected concentration is 5 log10(r80 / r20) of the drawn profile. The 0.15
        // tolerance covers pixel sampling and the rounding of drawn values.
        const double want = 5.0 * std::log10(radius_of(gals[k].prof, gals[k].rad, 0.8) / radius_of(gals[k].prof, gals[k].rad, 0.2));
        EXPECT_NEAR(c[k], want, 0.15);
        EXPECT_LT(a[k], 0.01);
    }
    // Bulges are more concentrated than discs.
    EXPECT_GT(std::min(c[2], c[3]), std::max(c[0], c[1]) + 0.5);
    EXPECT_LT(a[4], 0.01);  // the star
    EXPECT_GT(a[5], 0.1);   // the lopsided galaxy
    // The knot must raise the asymmetry at least tenfold over every symmetric object.
    EXPECT_GT(a[5], 10 * std::max({a[0], a[1], a[2], a[3], a[4]}));
}

TEST_F(MorpCommand, SelectionOfObjects) {
    struct Case {
        const char* what;
        float cplx;
        Obj o;
        bool measured;
    };
    // The edge cases show an object measured only when rad <= iob <= ni - rad. Rows fail at nj -
    // rad + 1, e.g. 300 - 20 + 1 = 281. The S/N floor is 25 at cplx 1 and 1.0005, and 3 at cplx 3.
    const std::vector<Case> cases = {
        {"iob = rad", 1.0f, {10, 150, 10}, true},
        {"iob = rad - 1", 1.0f, {9, 150, 10}, false},
        {"iob = ni - rad", 1.0f, {490, 150, 10}, true},
        {"iob = ni - rad + 1", 1.0f, {491, 150, 10}, false},
        {"job = rad", 1.0f, {250, 20, 20}, true},
        {"job = rad - 1", 1.0f, {250, 19, 20}, false},
        {"job = nj - rad + 1", 1.0f, {250, 281, 20}, false},
        {"cplx 1: S/N 25", 1.0f, {250, 150, 10, 25.0f}, true},
        {"cplx 1: S/N 24.9", 1.0f, {250, 150, 10, 24.9f}, false},
        {"cplx 1.0005: S/N 25", 1.0005f, {250, 150, 10, 25.0f}, true},
        {"cplx 1.0005: S/N 24.9", 1.0005f, {250, 150, 10, 24.9f}, false},
        {"cplx 3: S/N 3", 3.0f, {250, 150, 10, 3.0f}, true},
        {"cplx 3: S/N 2.9", 3.0f, {250, 150, 10, 2.9f}, false},
        {"class 3", 1.0f, {250, 150, 10, 500.0f, 3}, true},
        {"class 4 (saturated)", 1.0f, {250, 150, 10, 500.0f, 4}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once per test, so each case sets cplx itself.
        xovarm.cplx = c.cplx;
        write_phm("sel.phm", {c.o});
        const auto out = run("sel\n\n1\n");
        EXPECT_EQ(measured(out), c.measured ? std::vector<int>{1} : std::vector<int>{}) << xovtest::joined(out);
        const auto r = rows("sel.mph");
        // An object that is not measured still gets a row, filled with -99 values and zero errors
        // from column 36 on.
        ASSERT_EQ(r.size(), 1u);
        if (!c.measured) {
            EXPECT_EQ(r[0].substr(35), " -99.0000  0.0000 -99.0000  0.0000 -99.0000  0.0000");
        }
    }
}

TEST_F(MorpCommand, StampSizes) {
    struct Case {
        Obj o;
        int nx, ny;
    };
    // The side is 3 rad but never below 51; near an edge it is cut to 2 iob - 2 or 2 (ni - iob),
    // even below 51 (480 gives 40). Rows follow the same rule with job and nj.
    const std::vector<Case> cases = {
        {{250, 150, 10}, 51, 51},   // 3 rad = 30: the smallest side
        {{250, 150, 20}, 60, 60},   // 3 rad
        {{250, 150, 30}, 90, 90},
        {{30, 150, 20}, 58, 58},    // 2 iob - 2
        {{480, 150, 10}, 40, 40},   // 2 (ni - iob)
        {{250, 25, 20}, 60, 48},    // rows: 2 job - 2
        {{250, 290, 10}, 51, 20},   // rows: 2 (nj - job)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.o.x) + " " + std::to_string(c.o.y) + " rad " + std::to_string(c.o.rad));
        write_phm("st.phm", {c.o});
        const auto out = run("st\n\n1\n");
        std::string line;
        for (const auto& l : out)
            if (const auto at = l.find(" #    1 "); at != std::string::npos) line = l.substr(at);
        ASSERT_FALSE(line.empty()) << xovtest::joined(out);
        // " #", i, blank, iob, job, mag, 3 rad, nx, ny, blank, x0, y0, sky, sigma.
        EXPECT_EQ(static_cast<int>(col(line, 9, 14)), static_cast<int>(c.o.x));
        EXPECT_EQ(static_cast<int>(col(line, 15, 20)), static_cast<int>(c.o.y));
        EXPECT_DOUBLE_EQ(col(line, 29, 35), 3.0 * c.o.rad);
        EXPECT_EQ(static_cast<int>(col(line, 36, 39)), c.nx);
        EXPECT_EQ(static_cast<int>(col(line, 40, 43)), c.ny);
        // The stamp centre is the integer half of the side, e.g. 51 / 2 = 25.
        EXPECT_DOUBLE_EQ(col(line, 45, 49), c.nx / 2);
        EXPECT_DOUBLE_EQ(col(line, 50, 54), c.ny / 2);
    }
}

TEST_F(MorpCommand, FileColumnByColumn) {
    // These per-frame values are meant to reappear in the #secinfo and #posinfo header lines
    // below.
    objcat.nsecpos(1) = 0;
    objcat.isecpos1(1) = 3;
    objcat.jsecpos1(1) = 4;
    objcat.isecpos2(1) = 5;
    objcat.jsecpos2(1) = 6;
    objcat.nedgepos(1) = 7;
    objcat.ilpos(1) = 11;
    objcat.jlpos(1) = 12;
    objcat.iupos(1) = 490;
    objcat.jupos(1) = 290;
    draw(100, 100, [](double dx, double dy) { return 20000.0 * std::exp(-std::hypot(dx, dy) / 4.0); });
    // Object 2 has S/N 4, below the floor of 25 at cplx 1, so only object 1 is measured.
    write_phm("cols.phm", {{100, 100, 12, 500.0f, 2, -12.34f}, {300, 150, 10, 4.0f, 1, -8.5f}});
    const auto out = run("cols\n\n1\n");
    const auto l = xovtest::split_lines(here.dir().read("cols.mph"));
    ASSERT_EQ(l.size(), 6u);
    // The photometry file's comment (" galaxies " and the date) made into
    // the default comment, then ":: ", the date and ":morp".
    ASSERT_EQ(l[0].size(), 61u);
    EXPECT_EQ(l[0].substr(0, 38), "  galaxies (.phm file: Mar  3 2026):: ");
    // The second date is matched by shape only, as it changes from run to run.
    EXPECT_TRUE(std::regex_match(l[0].substr(38), std::regex("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{3}")));
    EXPECT_EQ(l[1], "#secinfo 0" + std::string(10, ' ') + "     3     4     5     6" + std::string(9, ' ') + "   7");
    EXPECT_EQ(l[2], "#posinfo    11    12   490   290     " + std::string("    11    12   490   290"));
    EXPECT_EQ(l[3], " xov#     I     J     mag  PCl rad(pix)   cntr   +/-      asymm   +/-");
    // Object 1 measured, object 2 (S/N 4) not.
    const std::string& a = l[4];
    EXPECT_EQ(a.substr(0, 35), "    1   100   100  -12.340  2   12.");
    const auto m = measured(out);
    ASSERT_EQ(m, std::vector<int>{1});
    // The values the command printed, in the file with 4 decimals.
    std::string res;
    for (const auto& o : out)
        if (o.compare(0, 22, " cntr,asym,sb,cts,area") == 0) res = o;
    ASSERT_FALSE(res.empty());
    EXPECT_NEAR(col(a, 36, 44), col(res, 23, 31), 0.005);
    EXPECT_EQ(a.substr(44, 8), "  0.0000");
    EXPECT_NEAR(col(a, 53, 61), col(res, 32, 38), 0.005);
    EXPECT_EQ(a.substr(61, 8), "  0.0000");
    EXPECT_NEAR(col(a, 70, 78), col(res, 40, 49), 0.0005);
    EXPECT_EQ(a.substr(78), "  0.0000");
    // 35 identification columns plus three pairs of 9 + 8 characters make 86.
    EXPECT_EQ(a.size(), 86u);
    EXPECT_EQ(l[5], "    2   300   150   -8.500  1   10. -99.0000  0.0000 -99.0000  0.0000 -99.0000  0.0000");
}

TEST_F(MorpCommand, IpgdateDumpsOrLeavesOut) {
    // Six measurable stars in a row; object 5 at (350, 150) with radius 10.
    std::vector<Obj> objs;
    for (int k = 0; k < 6; ++k) {
        // Six stars 75 px apart at x = 50 to 425, each measurable with radius 10.
        const float x = 50.0f + 75.0f * static_cast<float>(k);
        draw(x, 150, [](double dx, double dy) { return 20000.0 * std::exp(-(dx * dx + dy * dy) / 8.0); }, 20);
        objs.push_back({x, 150, 10});
    }
    write_phm("six.phm", objs);
    // Object 5's 51 x 51 stamp is copied from the picture before any run, spanning 325..375 by
    // 125..175.
    const xovtest::Rows want_stamp = [&] {
        xovtest::Rows r;
        for (int j = 150 - 25; j < 150 - 25 + 51; ++j) {
            r.emplace_back();
            for (int i = 350 - 25; i < 350 - 25 + 51; ++i) r.back().push_back(pict.at(i, j));
        }
        return r;
    }();
    {
        SCOPED_TRACE("ipgdate 5");
        // With ipgdate 5 the run stops after object 5. It writes no .mph but leaves that object's
        // stamp in frame 1 and its mask in frame 2.
        xovarm.ipgdate = 5;
        const auto out = run("six\n\n1\n");
        EXPECT_EQ(measured(out), (std::vector<int>{1, 2, 3, 4, 5}));
        EXPECT_FALSE(here.dir().exists("six.mph"));
        EXPECT_EQ(pic.nii(1), 51);
        EXPECT_EQ(pic.njj(1), 51);
        EXPECT_EQ(pic.nii(2), 51);
        EXPECT_EQ(pic.njj(2), 51);
        EXPECT_EQ(pic.nfl(6, 1), 1);
        EXPECT_EQ(pic.nfl(6, 2), 1);
        for (int j = 1; j <= 51; ++j)
            for (int i = 1; i <= 51; ++i) {
                ASSERT_EQ(p.ix(i, j, 1), want_stamp[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(i - 1)]) << i << " " << j;
                const int d2 = (i - 26) * (i - 26) + (j - 26) * (j - 26);
                // The mask is 1 within radius 10 of stamp pixel (26, 26), the 1-based form of the
                // centre 25.
                ASSERT_EQ(p.ix(i, j, 2), d2 < 100 ? 1 : 0) << i << " " << j;
            }
    }
    for (int f = 1; f <= 2; ++f) {
        // The dump resized frames 1 and 2, so they are set back to the full picture before the
        // next run.
        pic.nii(f) = kNi;
        pic.njj(f) = kNj;
    }
    pict.fill(static_cast<int>(kSky), 2);
    {
        SCOPED_TRACE("ipgdate -5");
        // A negative ipgdate skips that one object: row 5 carries -99 values while object 6 is
        // still measured.
        xovarm.ipgdate = -5;
        const auto out = run("six\n\n1\n");
        EXPECT_EQ(measured(out), (std::vector<int>{1, 2, 3, 4, 6}));
        const auto r = rows("six.mph");
        ASSERT_EQ(r.size(), 6u);
        EXPECT_EQ(r[4].substr(35), " -99.0000  0.0000 -99.0000  0.0000 -99.0000  0.0000");
        EXPECT_NE(r[5].substr(35, 9), " -99.0000");
    }
    {
        SCOPED_TRACE("ipgdate 1, the default: every object, and the file");
        xovarm.ipgdate = 1;
        const auto out = run("six\n\n1\n");
        EXPECT_EQ(measured(out), (std::vector<int>{1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(rows("six.mph").size(), 6u);
        // Rerunning moves the previous six.mph aside, and ipgdate 1 leaves frame 1 at its full
        // size.
        EXPECT_TRUE(here.dir().exists("six.mph.B"));  // the file before, moved aside
        EXPECT_EQ(pic.nii(1), kNi);
    }
}

TEST_F(MorpCommand, NamesCommentsAndEndOfInput) {
    write_phm("nm.phm", {{250, 150, 10}});
    // The backup file holds two objects, so the loaded count tells which file was read.
    write_phm("nm.phm.B", {{250, 150, 10}, {200, 150, 10}});
    struct Case {
        const char* what;
        std::string input;
        int nob;                  // objects loaded
        std::string file;         // written, "" none
        std::string first_line;   // its first 40 characters
    };
    const std::vector<Case> cases = {
        {"root", "nm\n\n1\n", 1, "nm.mph", "  galaxies (.phm file: Mar  3 2026):: "},
        {"with .phm", "nm.phm\n\n1\n", 1, "nm.mph", ""},
        {"backup .B", "nm.phm.B\n\n1\n", 2, "nm.mph", ""},
        {"missing, then asked again", "none\nnm\nnew comment\n1\n", 1, "nm.mph", " new comment:: "},
        {"end of input at the name", "", 0, "", ""},
        {"end of input at the comment", "nm\n", 1, "", ""},
        {"end of input at rnsigma", "nm\n\n", 1, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The output and the object count are cleared per case, so each check reflects only that
        // case's run.
        std::filesystem::remove("nm.mph");
        // The counts 1 and 2 tell which file was read, and the end-of-input cases show that the
        // file is loaded before the comment prompt.
        objcat.nob(1) = 0;
        const auto out = run(c.input);
        EXPECT_EQ(objcat.nob(1), c.nob);
        EXPECT_EQ(here.dir().exists("nm.mph"), !c.file.empty()) << xovtest::joined(out);
        if (!c.first_line.empty()) {
            EXPECT_EQ(xovtest::split_lines(here.dir().read(c.file))[0].substr(0, c.first_line.size()), c.first_line);
        }
    }
    const auto out = run("none\nnm\n\n1\n");
    // A missing file is reported and the name asked again; the remaining input then completes the
    // run.
    EXPECT_GE(xovtest::find_end(out, "  +++ none.phm             does not exist ++++"), 0) << xovtest::joined(out);
}

TEST(MorphNames, PhmInputName) {
    struct Case {
        std::string typed;
        int nsct;
        std::string name;
    };
    // Surrounding blanks are trimmed and ".phm" is appended when absent, plus ".nsct" when nsct is
    // nonzero. A name already ending in .phm, .phm.<n> or .phm.B... is kept unchanged.
    const std::vector<Case> cases = {
        {"gal", 0, "gal.phm"},          {"  gal  ", 0, "gal.phm"},     {"gal", 3, "gal.phm.3"},
        {"gal.phm", 0, "gal.phm"},      {"gal.phm", 3, "gal.phm"},     {"gal.phm.3", 3, "gal.phm.3"},
        {"gal.phm.B", 0, "gal.phm.B"},  {"gal.phm.BB", 0, "gal.phm.BB"}, {"gal.old", 0, "gal.old.phm"},
    };
    for (const Case& c : cases) EXPECT_EQ(phm_input_name(c.typed, c.nsct), c.name) << c.typed;
}

TEST(MorphNames, DefaultComment) {
    struct Case {
        std::string comment;
        std::string want;
    };
    // When the comment has a ":" at position 15 or later, the trailing date and tag become "(.phm
    // file: <month> <day> <year>) ".
    const std::vector<Case> cases = {
        // The xovh writer's comment: text, date, ":xovh".
        {" field 12 Tue Mar  3 14:05:09 2026:xovh", " field 12 (.phm file: Mar  3 2026) "},
        {" a Wed Dec 25 01:02:03 2024:xovh", " a (.phm file: Dec 25 2024) "},
        // No ":" at position 15 or later: offered as it is.
        {" short: text", " short: text"},
        {" no colon at all", " no colon at all"},
    };
    for (const Case& c : cases) EXPECT_EQ(mph_default_comment(c.comment), c.want) << c.comment;
}

}  // namespace
