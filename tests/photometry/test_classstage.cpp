// The classification stage of the crowded-field photometry on tables of
// analytic growth curves and ring profiles (Gaussian stars, exponential
// galaxies, saturated stars, an object outside the picture): reference
// stars per sector, for the whole picture and from a .ref file, the header's
// values, the classes and extrapolated magnitudes, the automatic C2
// criterion, the plot and the dialogue, and every end of input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/apert.h"
#include "common/devices.h"
#include "common/plothooks.h"
#include "photometry/classstage.h"
#include "photometry/phottable.h"
#include "support/growthsettings.h"
#include "support/records.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::find_end;
using xovtest::in_order;

constexpr int kNap = 12;  // diameters 3, 5, ... 25: aperture k has radius k + 0.5
constexpr double kPi = 3.14159265358979;

// An object's light: the share inside radius r and the central surface
// brightness, per unit flux.
struct Shape {
    std::function<double(double)> share;
    double centre;
};
Shape gauss(double s) {
    return {[s](double r) { return 1.0 - std::exp(-r * r / (2 * s * s)); }, 1.0 / (2 * kPi * s * s)};
}
Shape disc(double h) {
    return {[h](double r) { return 1.0 - (1.0 + r / h) * std::exp(-r / h); }, 1.0 / (2 * kPi * h * h)};
}
double mag(double f) { return -2.5 * std::log10(f); }

// The per-object tables of a measured list, held by the test.
struct Table {
    std::vector<float> rmag, sp, pk, sky, sn, x, y, exmag, delmag, sumdel, zsig;
    std::vector<int> ii, ij, ids, iclp, icls;

    // An object of flux f at (i, j) with isolation aperture iso; peak: the
    // net peak (the shape's central value when 0); c2: added to the
    // magnitudes beyond aperture 2, which shifts C2 by that much.
    int add(const Shape& s, double f, int i, int j, int iso, float s2n, double peak = 0.0, float c2 = 0.0f) {
        for (int k = 1; k <= kTableApertures; ++k)
            rmag.push_back(k <= kNap ? static_cast<float>(mag(f * s.share(k + 0.5))) + (k > 2 ? c2 : 0.0f) : 99.0f);
        // Ring means: the centre pixel, aperture 1 without it, then rings.
        const double p0 = f * s.centre;
        sp.push_back(static_cast<float>(p0));
        sp.push_back(static_cast<float>((f * s.share(1.5) - p0) / (kPi * 1.5 * 1.5 - 1.0)));
        for (int k = 2; k <= 30; ++k) {
            const double r0 = k - 0.5, r1 = k + 0.5;
            sp.push_back(k <= kNap ? static_cast<float>(f * (s.share(r1) - s.share(r0)) / (kPi * (r1 * r1 - r0 * r0))) : 0.0f);
        }
        pk.push_back(static_cast<float>(peak > 0.0 ? peak : p0));
        sky.push_back(1000.0f);
        zsig.push_back(std::sqrt(1000.0f));  // the noise of a sky of 1000 counts
        sn.push_back(s2n);
        ii.push_back(i);
        ij.push_back(j);
        x.push_back(static_cast<float>(i) + 0.2f);
        y.push_back(static_cast<float>(j) - 0.3f);
        ids.push_back(iso);
        exmag.push_back(-1.0f);
        delmag.push_back(-1.0f);
        sumdel.push_back(-1.0f);
        iclp.push_back(-1);
        icls.push_back(-1);
        return static_cast<int>(pk.size());
    }
    ClassTables tables() {
        return {static_cast<int>(pk.size()), rmag, sp, pk, sky, sn, ii, ij, x, y, ids, exmag, delmag, sumdel, iclp, icls, zsig, {}};
    }
    std::size_t at(int n) const { return static_cast<std::size_t>(n - 1); }
};

// The C2 plots asked for: device, reference-star count and title.
struct Plot {
    std::string dev;
    int nref;
    std::string title;
};
std::vector<Plot> plots;
void record_plot(std::span<const float>, std::span<const float>, std::span<const float>, int, std::span<const int>, int nref,
                 std::span<const float>, std::span<const int>, std::string_view filoutt, std::string_view dev, int) {
    plots.push_back({std::string(dev), nref, std::string(filoutt)});
}

// The numbers of a free-form line.
std::vector<double> numbers(const std::string& line) {
    std::istringstream in(line);
    std::vector<double> v;
    double d = 0.0;
    while (in >> d) v.push_back(d);
    return v;
}

// How often text appears in the output (a question without line end
// shares its line with what follows).
using xovtest::occurrences;

class ClassStage : public ::testing::Test {
protected:
    xovtest::SavedRecords saved;
    xovtest::InTempDir here;
    plotdev_t plotdev_saved = plotdev;
    Pgltc2Hook hook_saved = pgltc2_hook;
    Table t;
    ClassRun run{200, 200, kNap, kNap, 0, 0, "field.phm"};
    int p1 = 0, p2 = 0, p3 = 0, star = 0, gal = 0, sat = 0, outside = 0;

    void SetUp() override {
        apert.iapmin = 3;
        run.parm = xovtest::growth_parm();
        run.parm.rrefmax = 0.5f;
        run.parm.raduclas = 1.0f;
        run.parm.sseqmag = -99.0f;
        run.parm.bgmag = -11.0f;
        run.parm.nvpsf = 1;
        run.parm.npsfsec = 1;
        plotdev.hplot = "/hard";
        plotdev.splot = "/screen";
        plots.clear();
        pgltc2_hook = record_plot;
    }
    void TearDown() override {
        plotdev = plotdev_saved;
        pgltc2_hook = hook_saved;
    }

    // A picture of 200 x 200: three reference-quality stars of one shape
    // (the brightest last), a faint star, a galaxy, a saturated star and an
    // object outside the picture.
    void small_field() {
        const Shape s = gauss(1.5);
        p1 = t.add(s, 1.0e5, 30, 40, 12, 500.0f);
        p2 = t.add(s, 1.1e5, 105, 98, 12, 500.0f);
        p3 = t.add(s, 1.2e5, 150, 160, 12, 500.0f);
        star = t.add(s, 2.0e4, 100, 110, 3, 60.0f);
        gal = t.add(disc(2.5), 5.0e4, 60, 150, 12, 100.0f);
        sat = t.add(s, 6.0e5, 160, 60, 12, 900.0f, 40000.0);
        outside = t.add(s, 1.0e4, 0, 150, 7, 30.0f);
    }

    std::vector<std::string> stage(const std::string& input, int& ipart, ClassOutcome& res, const ClassOptions& opt = {}) {
        ConsoleCapture cap(input);
        ClassTables tab = t.tables();
        res = classstage(tab, run, ipart, opt);
        return cap.lines();
    }

    // The classes every run of the small field must give.
    void expect_classes(const std::string& what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(t.icls[t.at(star)], 3);
        EXPECT_EQ(t.iclp[t.at(star)], 3);
        EXPECT_NEAR(t.exmag[t.at(star)], mag(2.0e4), 0.02);
        // Without extrapolation the faint star would be 0.07 mag too faint.
        EXPECT_LT(t.exmag[t.at(star)] - t.rmag[t.at(star) * 30 + 2], -0.05f);
        EXPECT_EQ(t.icls[t.at(gal)], 1);
        EXPECT_EQ(t.iclp[t.at(gal)], 1);
        EXPECT_EQ(t.icls[t.at(sat)], 4);
        for (const int r : {p1, p2, p3}) EXPECT_EQ(t.icls[t.at(r)], 3) << r;
        expect_outside(outside);
    }
    void expect_outside(int n) {
        EXPECT_EQ(t.icls[t.at(n)], 0);
        EXPECT_EQ(t.iclp[t.at(n)], 0);
        EXPECT_EQ(t.ids[t.at(n)], 0);
        EXPECT_EQ(t.exmag[t.at(n)], 99.0f);
        EXPECT_EQ(t.sumdel[t.at(n)], 9.0f);
        EXPECT_EQ(t.delmag[t.at(n)], 99.0f);
        EXPECT_EQ(t.x[t.at(n)], static_cast<float>(t.ii[t.at(n)]));
        EXPECT_EQ(t.y[t.at(n)], static_cast<float>(t.ij[t.at(n)]));
    }
};

// Sectors: a picture of 300 x 300 cut into 3 x 3; each sector holds three
// stars of its own width (1.40 to 1.56 pixels, the central one 1.48), the
// central sector also a faint star, a galaxy and a saturated star.  The
// three stars stand 24 pixels and more apart, clear of each other's cores
// (the reference stars' isolation is judged by the list's places: stars
// 6 pixels apart, as this table once held them, are a close pair).
class SectorStage : public ClassStage {
protected:
    std::vector<std::vector<int>> stars;  // per sector (rows outer), in list order
    void SetUp() override {
        ClassStage::SetUp();
        run.ni = run.nj = 300;
        run.parm.npsfsec = 3;
        for (int l = 1; l <= 3; ++l)
            for (int m = 1; m <= 3; ++m) {
                const Shape s = gauss(1.4 + 0.02 * ((l - 1) * 3 + (m - 1)));
                const int cx = 50 + 100 * (m - 1), cy = 50 + 100 * (l - 1);
                stars.push_back({t.add(s, 1.0e5, cx - 20, cy - 14, 12, 500.0f), t.add(s, 1.1e5, cx + 18, cy + 10, 12, 500.0f),
                                 t.add(s, 1.2e5, cx - 2, cy + 24, 12, 500.0f)});
                if (m == 2 && l == 2) {
                    star = t.add(s, 2.0e4, cx + 3, cy - 2, 3, 60.0f);
                    gal = t.add(disc(2.5), 5.0e4, cx - 3, cy + 2, 12, 100.0f);
                    // Clear of the reference stars: a star 5.5 times brighter
                    // than a reference star 10 px from it leaves a part of
                    // its light in that star's curve, masked or not.
                    sat = t.add(s, 6.0e5, cx + 35, cy - 35, 12, 900.0f, 40000.0);
                }
            }
        outside = t.add(gauss(1.5), 1.0e4, 301, 150, 7, 30.0f);
        p1 = stars[4][0];
        p2 = stars[4][1];
        p3 = stars[4][2];
    }
};

TEST_F(SectorStage, NineSectorsAndTheCentralHeader) {
    int ipart = 1;
    ClassOutcome res;
    const auto out = stage("", ipart, res);
    EXPECT_FALSE(res.end);
    EXPECT_EQ(ipart, 1);

    std::vector<std::string> headings;
    for (int l = 1; l <= 3; ++l)
        for (int m = 1; m <= 3; ++m) {
            headings.push_back("");
            headings.push_back("  Reference stars for sector (" + std::to_string(m) + "," + std::to_string(l) + ")");
            const auto b = [](int k) { return std::string(k == 0 ? "    0" : "  ") + (k == 0 ? "" : std::to_string(100 * k)); };
            headings.push_back("  Boundry: I:" + b(m - 1) + b(m) + " J:" + b(l - 1) + b(l));
        }
    EXPECT_TRUE(in_order(out, headings));
    EXPECT_EQ(occurrences(out, "  Estimated FWHM from object"), 9);

    // Each sector took its three stars, the brightest first; the header
    // shows the central sector's, the last chosen first.
    ASSERT_EQ(res.sectors.size(), 9u);
    for (std::size_t k = 0; k < 9; ++k) {
        EXPECT_EQ(res.sectors[k].m, static_cast<int>(k % 3) + 1);
        EXPECT_EQ(res.sectors[k].l, static_cast<int>(k / 3) + 1);
        EXPECT_EQ(res.sectors[k].refs, (std::vector<int>{stars[k][2], stars[k][1], stars[k][0]})) << k;
        EXPECT_GT(res.sectors[k].fwhm, 0.0f);
    }
    EXPECT_EQ(res.refs, stars[4]);
    // The FWHM of the central sector, from its last chosen star (of width
    // 1.48: 3.49 pixels), on its line and in the header.
    EXPECT_EQ(res.fwhm, res.sectors[4].fwhm);
    EXPECT_NEAR(res.fwhm, 2.3548 * 1.48, 0.2);
    EXPECT_LT(res.sectors[0].fwhm, res.sectors[4].fwhm);
    EXPECT_LT(res.sectors[4].fwhm, res.sectors[8].fwhm);
    char fl[80];
    std::snprintf(fl, sizeof fl, "  Estimated FWHM from object%5d:%7.3f pix", p1, res.fwhm);
    EXPECT_GE(xovtest::find_line(out, fl), 0) << fl;
    // The zero point from the central sector: its curve at aperture 12
    // (the summed fluxes) and its summed peaks.
    const double f = 3.3e5, peak = f * gauss(1.48).centre;
    EXPECT_NEAR(res.aa, mag(f * gauss(1.48).share(12.5)) + 2.5 * std::log10(peak), 2e-3);
    EXPECT_EQ(res.ibright, 1);  // the galaxy is brighter than -11
    EXPECT_EQ(res.clsct, (std::array<float, 3>{-0.175f, -0.075f, 0.1f}));
    expect_classes("3 x 3");
    // Every star on its sector's curve is a star.
    for (const auto& s : stars)
        for (const int n : s) EXPECT_EQ(t.icls[t.at(n)], 3) << n;
    // apph: the plot on the hard-copy device, no question.
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_EQ(plots[0].dev, "/hard");
    EXPECT_EQ(plots[0].nref, 27);
    EXPECT_EQ(plots[0].title, "field.phm");
    EXPECT_EQ(occurrences(out, "  Do you want PLOT of classifier vs mag?"), 0);
}

TEST_F(SectorStage, AnEmptyCentralSector) {
    // No candidate in the central sector: it gets no stars and no FWHM,
    // and the header comes from the nearest sector with stars, the first
    // in sector order: (2,1).
    for (const int n : {p1, p2, p3, star, gal, sat}) t.sn[t.at(n)] = 5.0f;
    int ipart = 1;
    ClassOutcome res;
    const auto out = stage("", ipart, res);
    EXPECT_EQ(occurrences(out, "  Estimated FWHM from object"), 8);
    ASSERT_EQ(res.sectors.size(), 9u);
    EXPECT_TRUE(res.sectors[4].refs.empty());
    EXPECT_EQ(res.sectors[4].fwhm, 0.0f);
    EXPECT_EQ(res.refs, stars[1]);
    EXPECT_EQ(res.fwhm, res.sectors[1].fwhm);
    EXPECT_EQ(t.icls[t.at(star)], 3);
    EXPECT_EQ(t.icls[t.at(gal)], 1);
}

TEST_F(SectorStage, NoSectorHasStars) {
    for (float& sn : t.sn) sn = 5.0f;
    int ipart = 1;
    ClassOutcome res;
    const auto out = stage("", ipart, res);
    EXPECT_FALSE(res.end);
    EXPECT_EQ(occurrences(out, "   Setting Nref to 0 for this sector"), 9);
    EXPECT_EQ(occurrences(out, "  +++ no reference star: isolation magnitudes kept as extrapolated, no classes +++"), 1);
    EXPECT_EQ(occurrences(out, "  Estimated FWHM from object"), 0);
    EXPECT_EQ(occurrences(out, "error in interpolating psf"), 0);
    EXPECT_TRUE(res.refs.empty());
    EXPECT_EQ(res.fwhm, 0.0f);
    ASSERT_EQ(res.sectors.size(), 9u);
    for (const auto& sec : res.sectors) EXPECT_TRUE(sec.refs.empty());
    for (const int n : {p1, star, gal, sat}) {
        EXPECT_EQ(t.exmag[t.at(n)], t.rmag[t.at(n) * 30 + static_cast<std::size_t>(t.ids[t.at(n)]) - 1]) << n;
        EXPECT_EQ(t.icls[t.at(n)], 0) << n;
        EXPECT_EQ(t.sumdel[t.at(n)], 9.0f) << n;
    }
    expect_outside(outside);
}

TEST_F(SectorStage, TwoAndSevenSectorsPerAxis) {
    struct Case {
        int npsfsec, used;
        bool note;
    };
    for (const Case c : {Case{2, 2, false}, Case{7, 5, true}}) {
        SCOPED_TRACE(c.npsfsec);
        run.parm.npsfsec = c.npsfsec;
        int ipart = 1;
        ClassOutcome res;
        const auto out = stage("", ipart, res);
        EXPECT_EQ(find_end(out, "  +++ npsfsec " + std::to_string(c.npsfsec) + " taken as 5 +++") >= 0, c.note);
        EXPECT_EQ(res.sectors.size(), static_cast<std::size_t>(c.used * c.used));
        EXPECT_EQ(occurrences(out, "  Boundry: I:"), c.used * c.used);
        // The sectors' positions are set from their stars and every object
        // inside the picture gets a curve: the stars are stars.
        EXPECT_EQ(occurrences(out, "  max dist sq 22500.0"), 1);
        for (const auto& s : stars)
            for (const int n : s) EXPECT_EQ(t.icls[t.at(n)], 3) << n;
        EXPECT_EQ(t.icls[t.at(star)], 3);
        EXPECT_EQ(t.icls[t.at(gal)], 1);
        expect_outside(outside);
    }
}

TEST_F(ClassStage, OneSectorForTheWholePicture) {
    small_field();
    int ipart = 1;
    ClassOutcome res;
    const auto out = stage("", ipart, res);
    EXPECT_TRUE(in_order(out, {"", "  Reference stars for sector (1,1)", "  Boundry: I:    0  200 J:    0  200", "   Classification:"}));
    EXPECT_EQ(res.refs, (std::vector<int>{p1, p2, p3}));
    EXPECT_TRUE(res.sectors.empty());
    EXPECT_NEAR(res.fwhm, 2.3548 * 1.5, 0.2);
    expect_classes("1 x 1");
    // The sector's curve is used as it is: no blend, no grid.
    EXPECT_EQ(occurrences(out, " max dist sq"), 0);
    EXPECT_EQ(occurrences(out, "  interpolated from sector"), 0);
    // The classification line of the faint star.
    const std::size_t v = t.at(star);
    char line[120];
    std::snprintf(line, sizeof line, " #%5d@%7.1f%7.1f mag:%6.2f  apert.:%2d  C2:%7.3f   Cl:%2d", star, t.x[v], t.y[v], t.exmag[v], t.ids[v], t.sumdel[v],
                  t.icls[v]);
    EXPECT_GE(xovtest::find_line(out, line), 0) << line;
    // The object outside the picture has no line.
    EXPECT_EQ(occurrences(out, "   Cl: 0"), 0);
}

TEST_F(ClassStage, TheReferenceCurveEndsAtTheExtrapolationAperture) {
    small_field();
    run.iexap1 = 10;
    // One sector (its curve cut at aperture 10), and typed stars with the
    // extended aperture (each given aperture 10).
    struct Case {
        const char* what;
        int npsfsec, ipsfextend;
        std::string input;
    };
    for (const Case& c : {Case{"one sector", 1, 0, ""}, Case{"typed stars, extended", 0, 1, "1 2 3\n"}}) {
        SCOPED_TRACE(c.what);
        run.parm.npsfsec = c.npsfsec;
        run.ipsfextend = c.ipsfextend;
        int ipart = 1;
        ClassOutcome res;
        stage(c.input, ipart, res);
        // The galaxy's C2 over apertures 3 to 10 against a star's curve,
        // relative to apertures 1 and 2 weighted 2:1.
        const Shape s = gauss(1.5);
        const auto d = [&](int k) { return t.rmag[t.at(gal) * 30 + static_cast<std::size_t>(k - 1)] - mag(s.share(k + 0.5)); };
        const double delta = 0.66667 * d(1) + 0.33333 * d(2);
        double sum = 0.0;
        for (int k = 3; k <= 10; ++k) sum += d(k) - delta;
        EXPECT_NEAR(t.sumdel[t.at(gal)], sum / 8.0, 1e-3);
        EXPECT_EQ(t.icls[t.at(gal)], 1);
    }
}

TEST_F(ClassStage, AReferenceFileWithoutSectors) {
    small_field();
    run.parm.npsfsec = 0;
    here.dir().write("field.ref", "  reference stars\n" + std::to_string(p1) + "\n" + std::to_string(p2) + "\n" + std::to_string(p3) + "\n");
    int ipart = 1;
    ClassOutcome res;
    const auto out = stage("field\n", ipart, res);
    EXPECT_FALSE(res.end);
    EXPECT_TRUE(in_order(out, {"   coming out of inrefst, # of ref  3", "   Classification:", "  max dist sq 10000.0"}));
    // Nearest the centre (100, 100) first.
    EXPECT_EQ(res.refs, (std::vector<int>{p2, p3, p1}));
    EXPECT_EQ(occurrences(out, "  Estimated FWHM from object    " + std::to_string(p2) + ":"), 1);
    EXPECT_NEAR(res.fwhm, 2.3548 * 1.5, 0.2);
    // The zero point: the mean over the stars of their magnitude at
    // aperture 12 plus 2.5 log10 of their peak: the same for every star.
    EXPECT_NEAR(res.aa, mag(gauss(1.5).share(12.5)) + 2.5 * std::log10(gauss(1.5).centre), 2e-3);
    expect_classes("file");
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_EQ(plots[0].nref, 3);
}

TEST_F(ClassStage, TheAutomaticCriterion) {
    run.parm.npsfsec = -1;
    const Shape s = gauss(1.5);
    // The flux that gives exmag e (aperture 12) with c2 added beyond 2.
    const auto flux = [&](double e, double c2) { return std::pow(10.0, -0.4 * (e - c2)) / s.share(12.5); };
    const int r1 = t.add(s, 1.0e5, 30, 40, 12, 500.0f);
    const int r2 = t.add(s, 1.1e5, 105, 98, 12, 500.0f);
    const int r3 = t.add(s, 1.2e5, 150, 160, 12, 500.0f);
    const int satn = t.add(s, flux(-14.1, -0.1), 160, 60, 12, 900.0f, 40000.0, -0.1f);
    const int a = t.add(s, flux(-13.0, -0.12), 20, 20, 12, 100.0f, 0.0, -0.12f);   // above the line
    const int b = t.add(s, flux(-11.9, -0.08), 40, 20, 12, 100.0f, 0.0, -0.08f);   // above it, fainter than xs2
    const int c = t.add(s, flux(-12.2, -0.15), 60, 20, 12, 100.0f, 0.0, -0.15f);   // below it
    struct Case {
        const char* what;
        bool saturated;  // the saturated object inside the picture
    };
    for (const Case k : {Case{"from the saturated object", true}, Case{"from the brightest star", false}}) {
        SCOPED_TRACE(k.what);
        t.ii[t.at(satn)] = k.saturated ? 160 : 0;
        int ipart = 1;
        ClassOutcome res;
        const auto out = stage("1 2 3\n", ipart, res);
        EXPECT_EQ(t.icls[t.at(a)], 3);
        EXPECT_EQ(t.icls[t.at(b)], 2);
        EXPECT_EQ(t.icls[t.at(c)], 2);
        // The line as the rules give it from the magnitudes found.
        const double xs1 = k.saturated ? t.exmag[t.at(satn)] : std::min({t.exmag[t.at(r1)], t.exmag[t.at(r2)], t.exmag[t.at(r3)]});
        const double xs2 = std::min(xs1 + 4.0, std::max({t.exmag[t.at(r1)], t.exmag[t.at(r2)], t.exmag[t.at(r3)]}) + 0.5);
        const double slope = 0.1 / (xs2 - xs1), cc = -0.105 - slope * xs2;
        EXPECT_NEAR(xs1, k.saturated ? -14.1 : mag(1.2e5), 0.01);
        const int l = find_end(out, "   ...  1  class 2 obj reclassifed as 3");
        ASSERT_GE(l, 0);
        EXPECT_EQ(out[static_cast<std::size_t>(l) + 1], "   crit eqn: xs1,y1,xs2,y2,slope,c");
        const auto v = numbers(out[static_cast<std::size_t>(l) + 2]);
        ASSERT_EQ(v.size(), 6u);
        const std::vector<double> want{xs1, -0.205, xs2, -0.105, slope, cc};
        for (std::size_t j = 0; j < 6; ++j) EXPECT_NEAR(v[j], want[j], 1e-4) << j;
        // b lies above the line: only its magnitude keeps it at class 2.
        EXPECT_GT(t.sumdel[t.at(b)], slope * t.exmag[t.at(b)] + cc);
        EXPECT_GT(t.exmag[t.at(b)], xs2);
        EXPECT_LT(t.sumdel[t.at(c)], slope * t.exmag[t.at(c)] + cc);
    }
}

TEST_F(ClassStage, TheDialogue) {
    small_field();
    const std::string plotq = "  Do you want PLOT of classifier vs mag? y=dflt/n/p: ";
    const std::string changeq = "  Do you want to change ref. star (s) or class criteria (c)? (n(o)/s/c): ";
    const std::string refq = "    fix-fixed choices....: ";
    const std::string eof = "  +++ end of input: classification kept";
    struct Case {
        const char* what;
        std::string input;
        int plotqs, changeqs, refqs, classifications;
        std::vector<std::string> devices;
        bool eof_note;
        int ipart;
        int star_class;
        std::array<float, 3> clsct;
    };
    const std::array<float, 3> dflt{-0.175f, -0.075f, 0.1f};
    const std::vector<Case> cases = {
        {"c and a blank line: the same limits, classified again", "auto\nn\nc\n\nn\nn\n", 2, 2, 1, 2, {}, false, 0, 3, dflt},
        {"c with new limits", "auto\nn\nc\n0.2 0.05 -0.1\nn\nn\n", 2, 2, 1, 2, {}, false, 0, 2, {-0.1f, 0.05f, 0.2f}},
        {"x asks again", "auto\nn\nx\nn\n", 1, 2, 1, 1, {}, false, 0, 3, dflt},
        {"s chooses the stars again", "auto\nn\ns\nauto\nn\nn\n", 2, 2, 2, 2, {}, false, 0, 3, dflt},
        {"p: the hard copy, no more questions", "auto\np\n", 1, 0, 1, 1, {"/hard"}, false, 0, 3, dflt},
        {"blank: the screen, then the change question", "auto\n\nn\n", 1, 1, 1, 1, {"/screen"}, false, 0, 3, dflt},
        {"end of input at the plot question", "auto\n", 1, 0, 1, 1, {}, true, 0, 3, dflt},
        {"end of input at the change question", "auto\nn\n", 1, 1, 1, 1, {}, true, 0, 3, dflt},
        {"end of input at the class limits", "auto\nn\nc\n", 1, 1, 1, 1, {}, true, 0, 3, dflt},
        {"fix: mode 1, the hard copy without a question", "fix\n1 2 3\n", 0, 0, 1, 1, {"/hard"}, false, 1, 3, dflt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plots.clear();
        int ipart = 0;
        ClassOutcome res;
        const auto out = stage(c.input, ipart, res);
        EXPECT_FALSE(res.end);
        EXPECT_EQ(occurrences(out, plotq), c.plotqs);
        EXPECT_EQ(occurrences(out, changeq), c.changeqs);
        EXPECT_EQ(occurrences(out, refq), c.refqs);
        // Each classification prints the faint star's line.
        int lines = 0;
        for (const auto& l : out)
            if (l.rfind(" #" + std::string(5 - std::to_string(star).size(), ' ') + std::to_string(star) + "@", 0) == 0) ++lines;
        EXPECT_EQ(lines, c.classifications);
        std::vector<std::string> devs;
        for (const Plot& p : plots) devs.push_back(p.dev);
        EXPECT_EQ(devs, c.devices);
        EXPECT_EQ(find_end(out, eof) >= 0, c.eof_note);
        EXPECT_EQ(ipart, c.ipart);
        EXPECT_EQ(res.clsct, c.clsct);
        EXPECT_EQ(t.icls[t.at(star)], c.star_class);
        EXPECT_NEAR(t.exmag[t.at(star)], mag(2.0e4), 0.02);
        EXPECT_EQ(t.icls[t.at(gal)], 1);
        EXPECT_EQ(res.refs.size(), 3u);
    }
}

TEST_F(ClassStage, TheClassLimitsPrompt) {
    small_field();
    int ipart = 0;
    ClassOutcome res;
    // An unreadable answer asks again.
    const auto out = stage("auto\nn\nc\n0.2 x\n0.2 0.05 -0.1\nn\nn\n", ipart, res);
    EXPECT_EQ(occurrences(out, "   C2 default values:  0.100 -0.075 -0.175 for division of class 0,3,2,1"), 2);
    EXPECT_EQ(occurrences(out, "   Enter 3 (temporary) values: "), 2);
    EXPECT_EQ(res.clsct, (std::array<float, 3>{-0.1f, 0.05f, 0.2f}));
}

TEST_F(ClassStage, EndOfInputInTheReferenceStarQuestions) {
    small_field();
    // In the sector's dialogue: chosen automatically; the mode code stays.
    int ipart = 2;
    ClassOutcome res;
    auto out = stage("", ipart, res);
    EXPECT_FALSE(res.end);
    EXPECT_EQ(ipart, 2);
    EXPECT_GE(find_end(out, "  +++ end of input: reference stars of this sector chosen automatically"), 0);
    EXPECT_EQ(res.refs, (std::vector<int>{p1, p2, p3}));
    expect_classes("automatic after the end of input");

    // At the star set's prompt: no reference star at all.
    run.parm.npsfsec = 0;
    ipart = 0;
    out = stage("", ipart, res);
    EXPECT_FALSE(res.end);
    EXPECT_GE(find_end(out, "  +++ end of input: no reference stars, photometry goes on"), 0);
    EXPECT_TRUE(in_order(out, {"   coming out of inrefst, # of ref  0",
                               "  +++ no reference star: isolation magnitudes kept as extrapolated, no classes +++"}));
    EXPECT_TRUE(res.refs.empty());
    EXPECT_EQ(res.fwhm, 0.0f);
    EXPECT_EQ(res.aa, 0.0f);
    for (const int n : {p1, p2, p3, star, gal, sat}) {
        const std::size_t v = t.at(n);
        EXPECT_EQ(t.exmag[v], t.rmag[v * 30 + static_cast<std::size_t>(t.ids[v]) - 1]) << n;
        EXPECT_EQ(t.icls[v], 0);
        EXPECT_EQ(t.iclp[v], 0);
        EXPECT_EQ(t.sumdel[v], 9.0f);
        EXPECT_EQ(t.delmag[v], 99.0f);
    }
    expect_outside(outside);

    // A missing file twice: the command ends.
    out = stage("none\nnone\n", ipart, res);
    EXPECT_TRUE(res.end);
}

// A caller that asks nothing (the pipeline) gives it in the run's setup,
// with no process-wide switch: the stars chosen without a question, no
// object lines, the plot on the hard-copy device and no dialogue.
TEST_F(ClassStage, ThePipelineAsksNothingAfterTheStars) {
    small_field();
    run.caller.ask = false;
    run.caller.lines = false;
    run.caller.saturation = run.parm.adusat;
    int ipart = 0;
    ClassOutcome res;
    // No answer is read: a script line given stays unread.
    const auto out = stage("auto\n", ipart, res);
    EXPECT_EQ(occurrences(out, "  Enter REFERENCE STAR #s"), 0);
    EXPECT_EQ(occurrences(out, "  Do you want PLOT of classifier vs mag?"), 0);
    EXPECT_EQ(occurrences(out, "   Cl:"), 0);
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_EQ(plots[0].dev, "/hard");
    expect_classes("pipeline");
}

TEST_F(ClassStage, TheSincPhotometrysOptions) {
    small_field();
    // The sinc photometry gives an object outside the picture aperture 1
    // and magnitudes of 99; it is classified like the others.
    t.ids[t.at(outside)] = 1;
    for (int k = 0; k < 30; ++k) t.rmag[t.at(outside) * 30 + static_cast<std::size_t>(k)] = 99.0f;
    run.parm.npsfsec = 0;
    int ipart = 0;
    ClassOutcome res;
    const auto out = stage(std::to_string(p1) + " " + std::to_string(p2) + " " + std::to_string(p3) + "\n", ipart, res, ClassOptions::sinc());
    EXPECT_EQ(occurrences(out, "  Enter reference star numbers (max:300) MFO format, or file name:"), 1);
    EXPECT_EQ(occurrences(out, "coming out of inrefst"), 0);
    EXPECT_EQ(occurrences(out, "  Do you want PLOT of classifier vs mag?"), 0);
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_EQ(plots[0].dev, "/hard");
    const std::size_t v = t.at(outside);
    EXPECT_EQ(t.ids[v], 1);
    EXPECT_EQ(t.exmag[v], 99.0f);
    EXPECT_EQ(t.icls[v], 0);
    EXPECT_EQ(t.sumdel[v], 99.0f);
    char line[120];
    std::snprintf(line, sizeof line, " #%4d@%7.1f%7.1f  mag:%6.2f  apert.:%2d  C2:%7.3f   Cl:%2d", outside, t.x[v], t.y[v], 99.0, 1, 99.0, 0);
    EXPECT_GE(xovtest::find_line(out, line), 0) << line;
    EXPECT_EQ(t.icls[t.at(star)], 3);
    EXPECT_EQ(t.icls[t.at(gal)], 1);
}

}  // namespace
