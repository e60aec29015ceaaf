// Growth-curve aperture photometry: the aperture series for Dmax 21, 22
// and 23 and the Dmax questions; "see" on Gaussian stars; "auph" on a
// simulated field of stars and exponential galaxies, with its classes and
// its file column by column; the plot and change dialogue; end of input
// after the measurement; a list without any reference star; the "laup"
// loop; the frame refusals; the crowding correction idscor.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/apert.h"
#include "common/devices.h"
#include "common/objcat.h"
#include "common/pipeparm.h"
#include "common/plothooks.h"
#include "common/xovarm.h"
#include "photometry/autophot.h"
#include "growthfixture.h"
#include "support/growthsettings.h"
#include "support/lists.h"
#include "support/disc.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/starfield.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::find_end;
using xovtest::in_order;
using xovtest::joined;
using xovtest::occurrences;
using namespace growthtest;

using xovtest::add_disc;

// Fixture for the tests below: it runs GrowthTest's own setup first and then sets xovarm.idcor to
// 1, so the setting is not lost to the base setup. The field test expects the crowding-correction
// lines in apdri's output with this setting.
class AutoPhot : public GrowthTest {
protected:
    void SetUp() override {
        GrowthTest::SetUp();
        xovarm.idcor = 1;
    }
};

// Hands `input` to ConsoleCapture as the console's input and calls apdri with the arguments
// unchanged. It returns every line printed during that one call, since the capture lives only in
// this scope. An empty `input` means end of input at the first question.
std::vector<std::string> run(std::array<int, 5> nfra, const std::string& name, const std::string& comment, int mode, const Pics& p,
                             const std::string& input) {
    ConsoleCapture cap(input);
    apdri(nfra, name, comment, mode, p);
    return cap.lines();
}

// Each case pairs a largest diameter with the expected count of apertures. Apertures start at 3
// and step by 2 while they stay at or below Dmax: 21 and 22 both stop at 21 (10 apertures), 23
// reaches 23 (11), and 25 reaches 25 (12). The sky diameter iap2 is Dmax + 28 + 3.
TEST_F(AutoPhot, ApertureSeriesFromTheLargestDiameter) {
    StarPicture sp(100, 100, {{50.2, 49.7, 50000.0}});
    struct Case {
        int dmax, nap;
    };
    for (const Case& c : std::vector<Case>{{21, 10}, {22, 10}, {23, 11}, {25, 12}}) {
        SCOPED_TRACE(c.dmax);
        // Dmax comes from the fourth entry of nfra and the input is empty, so the run must finish
        // without asking anything.
        const auto out = run({1, 50, 50, c.dmax, 0}, "", "", kAuphOne, sp.pict.p(), "");
        EXPECT_EQ(occurrences(out, "Enter"), 0) << joined(out);
        EXPECT_EQ(apert.nap, c.nap);
        EXPECT_EQ(apert.iap2, 28 + c.dmax + 3);
        for (int k = 1; k <= c.nap; ++k) EXPECT_EQ(apert.iap1(k), 3 + 2 * (k - 1)) << k;
        EXPECT_LE(apert.iap1(c.nap), c.dmax);
        // The magnitudes by aperture: ten on the first line, the rest on a
        // continuation line.
        std::size_t at = 0;
        while (at < out.size() && out[at].rfind("   m(rad):", 0) != 0) ++at;
        ASSERT_LT(at, out.size()) << joined(out);
        // The magnitude line is a 10-character label plus 7 characters per aperture, with at most
        // ten apertures on it.
        EXPECT_EQ(out[at].size(), 10u + 7u * static_cast<std::size_t>(std::min(c.nap, 10)));
        if (c.nap > 10) {
            ASSERT_LT(at + 1, out.size());
            // A continuation line carries no label: its first ten characters must be blanks.
            EXPECT_EQ(out[at + 1], std::string(10, ' ') + out[at + 1].substr(10));
            EXPECT_EQ(out[at + 1].size(), 10u + 7u * static_cast<std::size_t>(c.nap - 10));
        }
        // The magnitudes on the line, read in 7-wide fields from column 11 (only those on the
        // first line).
        const auto mags = fields(out[at], 11, 7, static_cast<std::size_t>(std::min(c.nap, 10)));
        // A growth curve: brighter with every aperture, towards the star's
        // magnitude.
        for (std::size_t k = 1; k < mags.size(); ++k) EXPECT_LE(mags[k], mags[k - 1] + 0.02) << k;
        // With no zero point, the total magnitude is -2.5 log10(flux): for 50000 counts that is
        // about -11.75.
        EXPECT_NEAR(mags.back(), -2.5 * std::log10(50000.0), 0.05);
    }
    // After the loop, iap2 still holds the last case's value, 25 + 31 = 56. A new run with 21
    // recomputes it as 52.
    EXPECT_EQ(apert.iap2, 56);
    run({1, 50, 50, 21, 0}, "", "", kAuphOne, sp.pict.p(), "");
    EXPECT_EQ(apert.iap2, 52);
}

TEST_F(AutoPhot, LargestDiameterAsked) {
    StarPicture sp(100, 100, {{50.2, 49.7, 50000.0}});
    // Leaves 25 as the remembered largest diameter, which the first question below shows as its
    // default.
    run({1, 50, 50, 25, 0}, "", "", kAuphOne, sp.pict.p(), "");
    // iapmin + 4 on the line is not taken; iapmin or less is asked again
    // without a message; 452 leaves no sky ring in the 455-pixel table
    // (452 + 3 and a ring of one pixel), so it is too large.  (430 was
    // refused too, for a sky of 461: a ring that wide is now narrowed to
    // the table instead, test_wide_rings.cpp.)
    const auto out = run({1, 50, 50, 7, 0}, "", "", kAuphOne, sp.pict.p(), "3\n452\n21\n");
    const std::string ask = " Initial obj diameter: 3, Max sky diam=(max obj diam)+28 dflt max obj diam= 25";
    const std::string enter = "   Enter MAX obj DIAMETER in integer pixels: ";
    ASSERT_GE(out.size(), 5u);
    EXPECT_EQ(out[0], ask);
    // The prompt and the repeated question share a line because the prompt ends without a newline.
    EXPECT_EQ(out[1], enter + ask);
    EXPECT_EQ(out[2], enter + "   **** Diameter too large ******");
    EXPECT_EQ(out[3], ask);
    EXPECT_EQ(out[4].rfind(enter, 0), 0u);
    EXPECT_EQ(occurrences(out, enter), 3);
    // 21 is accepted, so the apertures run 3, 5, …, 21: ten in all.
    EXPECT_EQ(apert.nap, 10);
    // The next default is the diameter used.
    const auto again = run({1, 50, 50, 0, 0}, "", "", kAuphOne, sp.pict.p(), "\n");
    EXPECT_TRUE(in_order(again, {" Initial obj diameter: 3, Max sky diam=(max obj diam)+28 dflt max obj diam= 21"})) << joined(again);
    EXPECT_EQ(apert.nap, 10);
    // A step of 1 is raised to 2, and stays.
    xovarm.ideld = 1;
    const auto step = run({1, 50, 50, 21, 0}, "", "", kAuphOne, sp.pict.p(), "");
    EXPECT_TRUE(in_order(step, {" +++ Can't do auph with IDELD=1, changing to 2"})) << joined(step);
    EXPECT_EQ(xovarm.ideld, 2);
    EXPECT_EQ(apert.nap, 10);
    // End of input at the question ends the command.
    const auto ended = run({1, 50, 50, 0, 0}, "", "", kAuphOne, sp.pict.p(), "");
    EXPECT_EQ(occurrences(ended, "centroid:"), 0);
}

// The FWHM that "see" prints.
double fwhm_of(const std::vector<std::string>& out) {
    static const std::regex line(R"(^  Estimated FWHM from object    1:([ 0-9.]{7}) pix$)");
    std::smatch m;
    for (const std::string& l : out)
        if (std::regex_match(l, m, line)) return std::stod(m[1]);
    return -1.0;
}

// For a Gaussian, FWHM = 2 sqrt(2 ln 2) sigma ≈ 2.3548 sigma: 3.53, 4.71 and 5.89 pixels for the
// three sigmas. The printed value must lie within 10% of that.
TEST_F(AutoPhot, SeeGivesTheFwhmOfAGaussianStar) {
    for (const double sigma : {1.5, 2.0, 2.5}) {
        SCOPED_TRACE(sigma);
        StarPicture sp(120, 120, {{60.0, 60.0, 200000.0}}, 11, sigma);
        const auto out = run({1, 60, 60, 21, 0}, "", "", kAuphSeeing, sp.pict.p(), "");
        const double fwhm = fwhm_of(out);
        EXPECT_NEAR(fwhm / (2.3548 * sigma), 1.0, 0.10) << joined(out);
        // The test also checks the layout around the FWHM line: a blank line before it and the
        // "Classification:" heading right after it.
        const int at = find_end(out, " pix");
        ASSERT_GE(at, 1);
        EXPECT_EQ(out[static_cast<std::size_t>(at - 1)], "");
        ASSERT_LT(at + 1, static_cast<int>(out.size()));
        EXPECT_EQ(out[static_cast<std::size_t>(at + 1)], "  Classification:");
    }
}

// ---------------------------------------------------------------- a list

// A simulated field: 16 objects on a 4 x 4 grid, 60 pixels apart: twelve
// Gaussian stars (sigma 1.5) and four exponential galaxies (scale length
// 3 pixels), on a sky of 1000 with noise.
struct FieldPicture {
    // 260 pixels holds the grid positions 40, 100, 160 and 220 with 40 pixels of margin on each
    // side.
    static constexpr int kN = 260;
    // Exponential scale length of the galaxy discs, in pixels. The disc fit on each galaxy must
    // recover it.
    static constexpr double kH = 3.0;
    xovtest::Picture pict{kN, kN, 3};
    std::vector<xovtest::Star> objs;
    std::vector<bool> galaxy;
    FieldPicture() {
        std::vector<xovtest::Star> stars;
        for (int k = 0; k < 16; ++k) {
            // The small offsets (0.1 per k % 3, -0.2 for odd k) move the true centres off whole
            // pixels, so the centroid checks test sub-pixel positions. The list below still gives
            // rounded integers.
            const double x = 40.0 + 60.0 * (k % 4) + 0.1 * (k % 3), y = 40.0 + 60.0 * (k / 4) - 0.2 * (k % 2);
            // Objects 3, 8, 10 and 15 (one-based) are the galaxies.
            const bool g = k == 2 || k == 7 || k == 9 || k == 14;
            // Star fluxes grow with k, from 60000 at object 1 to 180000 at object 16, so object 16
            // is the brightest star. Every galaxy has 150000.
            const double flux = g ? 150000.0 : 60000.0 + 8000.0 * k;
            objs.push_back({x, y, flux});
            galaxy.push_back(g);
            if (!g) stars.push_back({x, y, flux});
        }
        xovtest::Field fd;
        fd.ni = kN;
        fd.nj = kN;
        fd.sky = kSky;
        fd.noise = true;
        fd.seed = 5;
        // The stars are drawn first, on the noisy sky with a fixed seed. The galaxies are then
        // added on top as discs, so the picture is the same on every run.
        xovtest::draw_field(pict.p(), 1, fd, stars);
        for (std::size_t k = 0; k < objs.size(); ++k)
            if (galaxy[k]) add_disc(pict, objs[k].x, objs[k].y, objs[k].flux, kH);
        xovtest::Objs list;
        // The object list holds the rounded positions in the same order as objs, so list entry n
        // is object n.
        for (const auto& o : objs) list.push_back({static_cast<int>(std::lround(o.x)), static_cast<int>(std::lround(o.y)), 0});
        xovtest::set_list(1, list);
    }
};

// What the terminal shows of object n.
struct Shown {
    // Values read back from the terminal for one object: the centroid line's fields, the magnitude
    // per aperture, and the last classification's extrapolated magnitude, C2, isolation aperture
    // (ids) and class (-1 until one is seen).
    double x = 0, y = 0, cts = 0, mag = 0, sn = 0, npk = 0;
    std::vector<double> mags;
    double exmag = 0, c2 = 0;
    int ids = 0, cls = -1;
};

// Walks the output once and keeps the number from the latest "  Object #" line. A centroid line is
// stored under that number, and the next one or two lines give its magnitudes. A classification
// line carries its own object number, so it is matched anywhere on a line and overwrites earlier
// ones. After new class limits, the last classification seen is the one kept.
std::vector<Shown> shown(const std::vector<std::string>& out, int nob, int nap) {
    std::vector<Shown> v(static_cast<std::size_t>(nob));
    static const std::regex l1(R"(^   centroid:(.{7})(.{7})  cts:(.{7})\.  mag:(.{8})  S/N:(.{7})  Npk:(.{8})$)");
    // A classification line may follow a question on its line.
    static const std::regex cl(R"(  #(.{4})  mag:(.{6})  apert\.:(.{2})  C2:(.{7})   Cl:(.{2})$)");
    std::smatch m;
    int n = 0;
    for (std::size_t k = 0; k < out.size(); ++k) {
        if (out[k].rfind("  Object #", 0) == 0) n = std::stoi(out[k].substr(10));
        if (std::regex_match(out[k], m, l1) && n >= 1 && n <= nob) {
            Shown& s = v[static_cast<std::size_t>(n - 1)];
            s.x = std::stod(m[1]);
            s.y = std::stod(m[2]);
            s.cts = std::stod(m[3]);
            s.mag = std::stod(m[4]);
            s.sn = std::stod(m[5]);
            s.npk = std::stod(m[6]);
            s.mags = fields(out[k + 1], 11, 7, static_cast<std::size_t>(std::min(nap, 10)));
            if (nap > 10) {
                const auto more = fields(out[k + 2], 11, 7, static_cast<std::size_t>(nap - 10));
                s.mags.insert(s.mags.end(), more.begin(), more.end());
            }
        }
        // The last classification of each object counts.
        if (std::regex_search(out[k], m, cl)) {
            // `at` throws on an object number outside 1..nob, so a stray classification line fails
            // the test instead of writing out of range.
            Shown& s = v.at(static_cast<std::size_t>(std::stoi(m[1]) - 1));
            s.exmag = std::stod(m[2]);
            s.ids = std::stoi(m[3]);
            s.c2 = std::stod(m[4]);
            s.cls = std::stoi(m[5]);
        }
    }
    return v;
}

// f must be declared before p: p is initialised from f's picture, and members are built in
// declaration order.
class AutoPhotField : public AutoPhot {
protected:
    FieldPicture f;
    Pics p = f.pict.p();
};

// The input is a blank answer in the reference-star dialogue (the automatic choice: the brightest
// star alone), then "n" and "n" to the later questions. Dmax 25 gives 12 apertures, two of them on
// a continuation line.
TEST_F(AutoPhotField, StarsClass3GalaxiesClass1AndTheFileColumnByColumn) {
    // The brightest star alone as the reference.
    const auto out = run({1, 0, 0, 25, 0}, "field", "simulated field", kAuphList, p, "\nn\nn\n");
    const int nap = 12;
    ASSERT_EQ(apert.nap, nap);
    const auto s = shown(out, 16, nap);
    for (std::size_t k = 0; k < f.objs.size(); ++k) {
        SCOPED_TRACE(k + 1);
        EXPECT_EQ(s[k].cls, f.galaxy[k] ? 1 : 3);
        EXPECT_NEAR(s[k].x, f.objs[k].x, 0.3);
        EXPECT_NEAR(s[k].y, f.objs[k].y, 0.3);
        EXPECT_EQ(s[k].mags.size(), static_cast<std::size_t>(nap));
        // A star's magnitude in its isolation aperture is its total.
        if (!f.galaxy[k]) {
            // ids is one-based. For a star, the magnitude in that aperture must already be within
            // 0.05 of its total flux's magnitude.
            EXPECT_NEAR(s[k].mags[static_cast<std::size_t>(s[k].ids - 1)], -2.5 * std::log10(f.objs[k].flux), 0.05);
        }
    }
    // With idcor set, the crowding correction prints its heading, column titles and both passes,
    // in this order.
    EXPECT_TRUE(in_order(out, {"  Crowded photometry correction:", "  Obj Neigh  Pk(obj) Pk(neig)  Iold Inew Kobj Kneig       SBobj   SBneig",
                               "    First run, correcting objects to right...", "   Second run, correcting objects to left..."}));
    // The reference stars' FWHM line.
    static const std::regex fw(R"(^  Estimated FWHM from object([ 0-9]{5}):([ 0-9.]{7}) pix$)");
    std::smatch m;
    int last = 0;
    double fwhm = 0.0;
    for (const std::string& l : out)
        if (std::regex_match(l, m, fw)) {
            last = std::stoi(m[1]);
            fwhm = std::stod(m[2]);
        }
    ASSERT_GT(last, 0) << joined(out);
    EXPECT_FALSE(f.galaxy[static_cast<std::size_t>(last - 1)]);
    EXPECT_NEAR(fwhm, 3.53, 0.5);
    EXPECT_EQ(occurrences(out, "   ___ default ref star #  " + std::to_string(last) + "  used"), 1);
    // The reference curve printed: the star's own magnitudes.
    std::vector<double> refst;
    for (std::size_t k = 0; k < out.size(); ++k)
        if (out[k].rfind("  Aperture # ", 0) == 0) refst.push_back(std::stod(out[k].substr(out[k].find_last_of(' ') + 1)));
    ASSERT_GE(refst.size(), 3u) << joined(out);

    ASSERT_TRUE(here.dir().exists("field.phm")) << joined(out);
    const auto file = xovtest::split_lines(here.dir().read("field.phm"));
    // Two header lines, then three lines per object: 2 + 3 × 16 = 50.
    ASSERT_EQ(file.size(), 2u + 3u * 16u);
    // Header: comment, date and tag; the reference stars (the last chosen
    // first); the limits clsc(3), clsc(2), clsc(1).
    static const std::regex ref(R"(^ simulated field [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4} auph {16}REF \*:((?:[ 0-9]{4})+) * C2 0\.100-0\.075-0\.175$)");
    ASSERT_TRUE(std::regex_match(file[0], m, ref)) << file[0];
    EXPECT_EQ(file[0].size(), 118u);
    EXPECT_EQ(file[0].substr(97, 3), " C2");
    std::istringstream refs(m[1].str());
    int first = 0;
    refs >> first;
    EXPECT_EQ(first, last);
    // The first number listed is the last star chosen. None of the others may be a galaxy either.
    for (int r = first; refs >> r;) EXPECT_FALSE(f.galaxy[static_cast<std::size_t>(r - 1)]) << r;
    // Second header line: sky aperture 56 (25 + 31), apertures 3 to 25 in steps of 2, the 260 ×
    // 260 size, the error aperture, the extrapolation aperture (idsref) and the FWHM, which must
    // agree with the terminal's to the file's two decimals.
    static const std::regex sky(R"(^ SKY APERT: 56  1ST APERT:  3  LAST APERT: 25 2 SIZE:  260  260   ERR APER  3   EXTRP APER ([ 0-9]{2})   FWHM:([ 0-9.]{5}) PIX$)");
    ASSERT_TRUE(std::regex_match(file[1], m, sky)) << file[1];
    const int idsref = std::stoi(m[1]);
    EXPECT_GE(idsref, 3);
    EXPECT_LE(idsref, std::min(nap - 1, static_cast<int>(refst.size())));
    EXPECT_NEAR(std::stod(m[2]), fwhm, 0.006);

    for (int n = 1; n <= 16; ++n) {
        SCOPED_TRACE(n);
        const Shown& t = s[static_cast<std::size_t>(n - 1)];
        const std::string& a = file[static_cast<std::size_t>(3 * n - 1)];
        const std::string& b = file[static_cast<std::size_t>(3 * n)];
        const std::string& c = file[static_cast<std::size_t>(3 * n + 1)];
        // Object line.
        ASSERT_EQ(a.size(), 111u) << a;
        EXPECT_EQ(col(a, 1, 4), n);
        EXPECT_EQ(a[4], ' ');
        EXPECT_EQ(a[11], ' ');
        EXPECT_EQ(a[18], ' ');
        EXPECT_NEAR(col(a, 6, 11), t.x, 0.006);
        EXPECT_NEAR(col(a, 13, 18), t.y, 0.006);
        EXPECT_NEAR(col(a, 20, 26), t.mag, 0.0051);
        EXPECT_NEAR(col(a, 27, 33), t.exmag, 0.006);
        // Extrapolated along the reference curve from the isolation
        // aperture to the reference's.
        const double ext = t.ids >= idsref ? 0.0 : refst[static_cast<std::size_t>(idsref - 1)] - refst[static_cast<std::size_t>(t.ids - 1)];
        EXPECT_NEAR(t.exmag, t.mags[static_cast<std::size_t>(t.ids - 1)] + ext, 0.012);
        // S/N of the isolation aperture: from its magnitude, area and sigma.
        const int area = apert.na(t.ids);
        const double sig = col(a, 87, 94);
        // S/N = flux / (sqrt(area) × sigma), with flux = 10^(-mag/2.5) from the file's own
        // magnitude and capped at 999.9. The 2% + 0.1 allowance covers the rounding of the printed
        // magnitude and sigma.
        EXPECT_NEAR(col(a, 34, 40), std::min(999.9, std::pow(10.0, -col(a, 20, 26) / 2.5) / (std::sqrt(area) * sig)), 0.02 * col(a, 34, 40) + 0.1);
        EXPECT_NEAR(col(a, 41, 47), std::min(999.9, t.sn), 0.051);
        EXPECT_NEAR(col(a, 48, 55), t.npk, 0.051);
        EXPECT_EQ(a.substr(55, 7), std::string(7, ' '));
        EXPECT_LT(std::fabs(col(a, 63, 69)), 0.3);   // ellipticity
        EXPECT_LT(std::fabs(col(a, 70, 76)), 1.6);   // angle
        // The sky level must be near 1000. Its sigma must be near 32, close to the square root of
        // 1000 (about 31.6).
        EXPECT_NEAR(col(a, 77, 86), kSky, 15.0);
        EXPECT_NEAR(sig, 32.0, 4.0);
        EXPECT_EQ(a[94], ' ');
        EXPECT_NEAR(col(a, 104, 109), t.c2, 0.0051);
        EXPECT_EQ(col(a, 110, 111), t.cls);
        const int iclp = static_cast<int>(col(a, 102, 103));
        // Only the range of this field is checked, 0 to 3.
        EXPECT_TRUE(iclp >= 0 && iclp <= 3) << a;
        // Growth line.
        ASSERT_EQ(b.size(), 108u) << b;
        // Growth line: the object's list position from objcat, a zero, the first ten magnitudes in
        // 8-wide fields from column 24, and the isolation aperture at the end.
        EXPECT_EQ(col(b, 5, 8), objcat.ijoi(n, 1));
        EXPECT_EQ(col(b, 12, 15), objcat.ijoj(n, 1));
        EXPECT_EQ(col(b, 19, 20), 0);
        const auto m10 = fields(b, 24, 8, 10);
        for (std::size_t k = 0; k < 10; ++k) EXPECT_NEAR(m10[k], t.mags[k], 0.0051) << k;
        EXPECT_EQ(b.substr(103, 3), "   ");
        EXPECT_EQ(col(b, 107, 108), t.ids);
        // Third line: rz, sz, rsq, then apertures 11 and 12, each a number
        // of its own (a value that fills its columns right after another
        // takes a blank first, and the line grows).
        std::vector<double> third;
        {
            // Split on whitespace, not by column, because a value that fills its columns is pushed
            // right by a blank and the line grows.
            std::istringstream in(c);
            for (double x = 0; in >> x;) third.push_back(x);
        }
        ASSERT_EQ(third.size(), 5u) << c;
        ASSERT_GE(c.size(), 39u) << c;
        EXPECT_EQ(c[0], ' ');
        EXPECT_NEAR(third[3], t.mags[10], 0.0051);
        EXPECT_NEAR(third[4], t.mags[11], 0.0051);
        const double rz = third[0], sz = third[1], rsq = third[2];
        // A galaxy's disc fit must give the scale length, a good fit (rsq above 0.95) and the
        // central surface brightness. That brightness is I0 = F / (2π h²): 150000 / (2π × 9) ≈
        // 2653, about -8.56 mag.
        if (f.galaxy[static_cast<std::size_t>(n - 1)]) {
            // The disc's scale length and central surface brightness.
            EXPECT_NEAR(rz, FieldPicture::kH, 0.6);
            EXPECT_GT(rsq, 0.95);
            const double i0 = f.objs[static_cast<std::size_t>(n - 1)].flux / (2.0 * std::numbers::pi * FieldPicture::kH * FieldPicture::kH);
            EXPECT_NEAR(sz, -2.5 * std::log10(i0), 0.3);
        } else {
            // A star's profile falls much faster; with three usable rings
            // or fewer there is no fit.
            EXPECT_GE(rz, 0.0);
            EXPECT_LT(rz, 2.0);
            if (rz == 0.0) {
                EXPECT_EQ(sz, 0.0);
                EXPECT_EQ(rsq, 0.0);
            }
        }
    }
}

TEST_F(AutoPhotField, ChangedLimitsClassifyAgainAndGoToTheFile) {
    // "y" plots (nothing, no display yet), "x" asks again, "c" takes new
    // limits that make every star a galaxy, then no more plots.
    const auto out = run({1, 0, 0, 21, 0}, "field", "limits", kAuphList, p, "\ny\nx\nc\n0.2 0.1 0.05\nn\nn\n");
    const std::string change = "  Do you want to change ref. star (s) or class criteria (c)? (n(o)/s/c): ";
    EXPECT_EQ(occurrences(out, change), 2);
    EXPECT_EQ(occurrences(out, change + "   C2 default values:  0.100 -0.075 -0.175 for division of class 0,3,2,1"), 1) << joined(out);
    EXPECT_EQ(occurrences(out, "  Do you want PLOT of classifier vs mag? y=dflt/n/p: "), 2);
    const auto s = shown(out, 16, 10);
    // The classes of the new limits: C2 up to 0.05 a galaxy (with more than
    // three apertures), above 0.2 none, above 0.1 a star, else undecided.
    for (std::size_t k = 0; k < s.size(); ++k) {
        // Examples of the class rule under the limits 0.2, 0.1, 0.05: C2 0.03 with ids 5 gives 1,
        // and with ids 3 gives 2; 0.25 gives 0; 0.15 gives 3; 0.08 gives 2.
        const int want = s[k].c2 <= 0.05 ? (s[k].ids > 3 ? 1 : 2) : s[k].c2 > 0.2 ? 0 : s[k].c2 > 0.1 ? 3 : 2;
        EXPECT_EQ(s[k].cls, want) << k;
    }
    // With these limits, object 1, a star, must come out as class 1.
    EXPECT_EQ(s[0].cls, 1);
    const auto file = xovtest::split_lines(here.dir().read("field.phm"));
    ASSERT_GE(file.size(), 1u);
    // The new limits are the ones written to the file's header.
    EXPECT_EQ(file[0].substr(97), " C2 0.200 0.100 0.050");
}

TEST_F(AutoPhotField, ReferenceStarsChosenAgain) {
    // "s" chooses again: by hand now, star 1 alone.
    const auto out = run({1, 0, 0, 21, 0}, "field", "again", kAuphList, p, "\n\ns\n1\nn\nn\n");
    EXPECT_EQ(occurrences(out, "  Estimated FWHM from object"), 2) << joined(out);
    int last = 0;
    for (const std::string& l : out)
        if (l.rfind("  Estimated FWHM from object", 0) == 0) last = std::stoi(l.substr(28, 5));
    EXPECT_EQ(last, 1);
    const auto file = xovtest::split_lines(here.dir().read("field.phm"));
    // The header's reference field lists only star 1, in the first 4-wide slot, with the rest
    // blank.
    EXPECT_EQ(file[0].substr(68, 29), "   1" + std::string(25, ' '));
}

TEST_F(AutoPhotField, EndOfInputAfterTheMeasurementKeepsTheRun) {
    struct Case {
        const char* what;
        std::string input;
        std::string note;
    };
    // Each case ends the input at a later question. In every case the results must survive: the
    // file is written with all 50 lines, references are chosen, and the galaxies get class 1. Each
    // note must be printed exactly once. End of input at the printer plot has no note to check.
    const std::vector<Case> cases = {
        {"in the reference-star dialogue", "", "  +++ end of input: reference stars chosen automatically +++"},
        {"at the plot question", "\n", "  +++ end of input: no more questions, the results are kept +++"},
        {"at the change question", "\ny\n", "  +++ end of input: no more questions, the results are kept +++"},
        {"at the class limits", "\ny\nc\n", "  +++ end of input: no more questions, the results are kept +++"},
        {"at the printer plot", "\nn\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old file is removed first, so that the existence check shows this run wrote it.
        std::filesystem::remove("eof.phm");
        const auto out = run({1, 0, 0, 21, 0}, "eof", "end of input", kAuphList, p, c.input);
        if (!c.note.empty()) {
            EXPECT_EQ(occurrences(out, c.note), 1) << joined(out);
        }
        ASSERT_TRUE(here.dir().exists("eof.phm"));
        const auto file = xovtest::split_lines(here.dir().read("eof.phm"));
        ASSERT_EQ(file.size(), 2u + 3u * 16u);
        // Reference stars and classes as chosen: the galaxies found.
        EXPECT_NE(file[0].substr(68, 4), "    ");
        const auto s = shown(out, 16, 10);
        for (std::size_t k = 0; k < s.size(); ++k) {
            if (f.galaxy[k]) {
                EXPECT_EQ(s[k].cls, 1) << k;
            }
            // file[3k + 2] is the object line of object k + 1 (3n - 1 with n = k + 1). Its class
            // must match the one shown.
            EXPECT_EQ(col(file[3 * k + 2], 110, 111), s[k].cls) << k;
        }
    }
}

TEST_F(AutoPhotField, NoFileAndAFrameWithoutAList) {
    // "n": Dmax from word 4 (entry 3), nothing written.
    const auto out = run({1, 0, 21, 0, 0}, "n", "", kAuphList, p, "\nn\nn\n");
    EXPECT_EQ(occurrences(out, "Enter MAX obj"), 0) << joined(out);
    EXPECT_EQ(apert.nap, 10);
    EXPECT_EQ(occurrences(out, "  Object #"), 16);
    EXPECT_TRUE(std::filesystem::is_empty(here.dir().path()));
    xovtest::Picture many(20, 20, 9);
    for (const auto& [nfr, line] : std::vector<std::pair<int, std::string>>{{7, " ***FRAME NUMBER MUST >=6 FOR PHOTOMETRY***"},
                                                                            {3, "  *** FRAME NUMBER MUST <= 2  FOR POSITION FILE"}}) {
        // Each refusal must be the whole output, one line: frame 7 is refused for photometry, and
        // frame 3 for the position file in list mode.
        EXPECT_EQ(run({nfr, 0, 0, 21, 0}, "x", "y", kAuphList, many.p(), ""), std::vector<std::string>{line});
    }
    // The seeing mode refuses frame 7 with the same single line.
    EXPECT_EQ(run({7, 5, 5, 21, 0}, "", "", kAuphSeeing, many.p(), ""), std::vector<std::string>{" ***FRAME NUMBER MUST >=6 FOR PHOTOMETRY***"});
}

TEST_F(AutoPhot, NoReferenceStarAtAll) {
    // Faint stars only: no candidate; a blank answer leaves none.
    StarPicture sp(160, 160, {{40.0, 40.0, 3000.0}, {120.0, 40.0, 2500.0}, {40.0, 120.0, 2000.0}, {120.0, 120.0, 3500.0}});
    xovtest::set_list(1, {{40, 40, 0}, {120, 40, 0}, {40, 120, 0}, {120, 120, 0}});
    const auto out = run({1, 0, 0, 21, 0}, "faint", "faint", kAuphList, sp.pict.p(), "\nn\nn\n");
    // The lines after the message must be a blank line, the no-reference note, and the
    // Classification heading, in that order.
    const int at = find_end(out, "   Setting Nref to 0 for this sector");
    ASSERT_GE(at, 0) << joined(out);
    ASSERT_LT(at + 3, static_cast<int>(out.size()));
    EXPECT_EQ(out[static_cast<std::size_t>(at + 1)], "");
    EXPECT_EQ(out[static_cast<std::size_t>(at + 2)], "  +++ no reference star: magnitudes not extrapolated, objects not classified +++");
    EXPECT_EQ(out[static_cast<std::size_t>(at + 3)], "  Classification:");
    const auto s = shown(out, 4, 10);
    for (const Shown& t : s) {
        EXPECT_EQ(t.cls, 0);
        EXPECT_EQ(t.c2, 9.0);
        // Without a reference, every object is class 0 with C2 9.0, and its extrapolated magnitude
        // equals the magnitude in its isolation aperture.
        EXPECT_NEAR(t.exmag, t.mags[static_cast<std::size_t>(t.ids - 1)], 0.006);
    }
    const auto file = xovtest::split_lines(here.dir().read("faint.phm"));
    ASSERT_EQ(file.size(), 2u + 3u * 4u);
    // The header's reference field is blank, while the C2 defaults are still written.
    EXPECT_EQ(file[0].substr(61, 57), " REF *:" + std::string(29, ' ') + " C2 0.100-0.075-0.175");
    // Extrapolation aperture and FWHM are both zero without a reference.
    EXPECT_EQ(file[1].substr(80), "EXTRP APER  0   FWHM: 0.00 PIX");
    for (int n = 1; n <= 4; ++n) {
        const std::string& a = file[static_cast<std::size_t>(3 * n - 1)];
        EXPECT_EQ(a.substr(26, 7), a.substr(19, 7)) << a;  // exmag = the isolation magnitude
        // Each object line ends with the same fixed fields when there is no reference: 99.00, 0,
        // 9.00 and 0.
        EXPECT_EQ(a.substr(95), " 99.00 0  9.00 0") << a;
    }
}

TEST_F(AutoPhot, LaupLoop) {
    // Two stars on a 120-pixel picture. The first measurement is at 40, 40 with Dmax 21, so every
    // case starts with a centroid near 40.2 and 10 apertures.
    StarPicture sp(120, 120, {{40.2, 40.3, 50000.0}, {80.1, 80.4, 40000.0}});
    const std::string pos = "   Enter pixel co-ordinate of object (INTEGERS): ";
    const std::string dmax = "   Enter MAX obj DIAMETER in integer pixels: ";
    const std::string loop = " ENTER: a - change aper., c - co-ord, cr - OUT";
    struct Case {
        const char* what;
        std::string input;
        int npos, ndmax;
        std::vector<double> x;  // centroids shown
        std::vector<int> nap;
    };
    // Each case gives the expected count of position and diameter prompts, and one loop prompt per
    // centroid shown. "a" asks only the diameter (25 gives 12 apertures at the same place). "c"
    // asks a position and then the diameter, and the blank answer keeps 21. A position 11 beyond
    // the 120-pixel edge ends the command without a diameter question.
    const std::vector<Case> cases = {
        {"a: a new diameter, the same position", "a\n25\n\n", 0, 1, {40.2, 40.2}, {10, 12}},
        {"c: a new position, then the diameter", "c\n80 80\n\nq\n", 1, 1, {40.2, 80.1}, {10, 10}},
        {"a position 11 beyond the picture ends the command", "c\n131 80\n", 1, 0, {40.2}, {10}},
        {"end of input at the loop", "", 0, 0, {40.2}, {10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto out = run({1, 40, 40, 21, 0}, "", "", kAuphLoop, sp.pict.p(), c.input);
        EXPECT_EQ(occurrences(out, pos), c.npos) << joined(out);
        EXPECT_EQ(occurrences(out, dmax), c.ndmax);
        EXPECT_EQ(occurrences(out, loop), static_cast<int>(c.x.size()));
        std::vector<double> x;
        std::vector<int> nap;
        for (std::size_t k = 0; k < out.size(); ++k) {
            const std::size_t at = out[k].find("   centroid:");
            if (at == std::string::npos) continue;
            x.push_back(std::stod(out[k].substr(at + 12, 7)));
            // The aperture count is found from line widths: (width - 10) / 7 on the first line,
            // plus the same on a continuation line that starts with ten blanks. Example: 80 and 24
            // characters give 10 + 2 = 12.
            nap.push_back(static_cast<int>((out[k + 1].size() - 10) / 7) + (k + 2 < out.size() && out[k + 2].rfind(std::string(10, ' '), 0) == 0 ? static_cast<int>((out[k + 2].size() - 10) / 7) : 0));
        }
        ASSERT_EQ(x.size(), c.x.size());
        for (std::size_t k = 0; k < x.size(); ++k) EXPECT_NEAR(x[k], c.x[k], 0.3) << k;
        EXPECT_EQ(nap, c.nap);
    }
}

// ---------------------------------------------------------------- idscor

struct Crowd {
    // ids defaults to 8 for every object. sp holds kProfileSlots rings per object, all 99 at the
    // start, a value above 30 that the correction treats as having no value.
    std::vector<int> ids;
    std::vector<float> x, y, sp;
    explicit Crowd(int n) : ids(static_cast<std::size_t>(n), 8), x(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n)),
                            sp(static_cast<std::size_t>(n) * kProfileSlots, 99.0f) {}
    // Ring k (from 0) of object n (from 1), in the flat profile array.
    float& s(int k, int n) { return sp[static_cast<std::size_t>(n - 1) * kProfileSlots + static_cast<std::size_t>(k)]; }
    // An object's surface brightness: peak level plus slope per ring.
    void profile(int n, float centre, float slope) {
        // Only rings 0 to 12 are set. A positive slope makes the outer rings fainter, since the
        // values are magnitudes.
        for (int k = 0; k <= 12; ++k) s(k, n) = centre + slope * static_cast<float>(k);
    }
};

// Worked first case: d = lround(8 - 0.25) = 8. For object 2 against 1, m runs down from ids1 + 1 =
// 9, and ring l = 8 - m must be 2 or more. At m = 6, l = 2: 22 > 20, so object 2 is cut to 2,
// which is raised to 3. In pass 2, object 1 finds no ring of its own fainter than object 2's and
// reaches l = 8, so it is "No change".
TEST(IdsCor, CorrectionsAndTheirLines) {
    struct Case {
        const char* what;
        float dx;
        int ids1, ids2;
        float sb1, sb2;           // centre surface brightness of objects 1 and 2
        std::vector<int> after;   // ids after
        std::vector<std::string> lines;
    };
    // Object 2 faint, object 1 bright, 8 pixels apart: at d = 8 (8 - 0.25
    // rounded), ring l = 8 - m of object 2 against ring m of object 1.
    const std::vector<Case> cases = {
        {"a bright neighbour cuts the isolation aperture", 8.0f, 8, 8, 14.0f, 20.0f, {8, 3},
         {" #  2    1   20.00   14.00      8     3     2     6       22.00   20.00",
          " #  1    2   14.00   20.00      8                 3       No change"}},
        {"ids of 2 or less never changes", 8.0f, 8, 2, 14.0f, 20.0f, {8, 2},
         {" #  1    2   14.00   20.00      8                 2       No change"}},
        {"too far", 15.0f, 8, 8, 14.0f, 20.0f, {8, 8}, {}},
        {"equal objects cut each other past the midpoint", 8.0f, 8, 8, 14.0f, 14.0f, {5, 5},
         {" #  2    1   14.00   14.00      8     5     5     3       19.00   17.00",
          " #  1    2   14.00   14.00      8     5     5     3       19.00   17.00"}},
    };
    // Each case sets two objects on one row, dx apart, both with slope 1. The run must leave the
    // listed apertures and print exactly the listed " #" lines.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Crowd w(2);
        w.x = {50.0f, 50.0f + c.dx};
        w.y = {60.0f, 60.0f};
        w.ids = {c.ids1, c.ids2};
        w.profile(1, c.sb1, 1.0f);
        w.profile(2, c.sb2, 1.0f);
        ConsoleCapture cap("");
        idscor(2, 10, w.ids, w.x, w.y, w.sp);
        EXPECT_EQ(w.ids, c.after);
        auto want = std::vector<std::string>{"  Crowded photometry correction:",
                                             "  Obj Neigh  Pk(obj) Pk(neig)  Iold Inew Kobj Kneig       SBobj   SBneig",
                                             "    First run, correcting objects to right..."};
        const auto out = cap.lines();
        std::vector<std::string> work;
        for (const std::string& l : out)
            if (l.rfind(" #", 0) == 0) work.push_back(l);
        EXPECT_EQ(work, c.lines) << joined(out);
        EXPECT_TRUE(in_order(out, want));
        EXPECT_TRUE(in_order(out, {"   Second run, correcting objects to left..."}));
    }
}

// Object 1's profile rises 10 + k and object 2's is flat at 20. With d = lround(4.75) = 5, m = 3
// meets l = 2 first: 20 > 13. From 6 the cut gives 2 and so 3. From 3 the result equals the old
// value, so the line reads "No change" with the neighbour's 8.
TEST(IdsCor, ACutToTwoBecomesThree) {
    // Object 2 at d = 5 from a bright object 1: its ring 2 (m = 3) is the
    // first that the neighbour outshines, and 2 becomes 3; from 3 that is
    // no change.
    for (const int start : {6, 3}) {
        SCOPED_TRACE(start);
        Crowd w(2);
        w.x = {50.0f, 55.0f};
        w.y = {60.0f, 60.0f};
        w.ids = {8, start};
        w.profile(1, 10.0f, 1.0f);
        w.profile(2, 20.0f, 0.0f);
        ConsoleCapture cap("");
        idscor(2, 10, w.ids, w.x, w.y, w.sp);
        EXPECT_EQ(w.ids[1], 3);
        const auto out = cap.lines();
        const std::string line = start == 6 ? " #  2    1   20.00   10.00      6     3     2     3       20.00   13.00"
                                            : " #  2    1   20.00   10.00      3                 8       No change";
        EXPECT_TRUE(in_order(out, {line})) << joined(out);
    }
}

TEST(IdsCor, RingsWithoutValueAreSkipped) {
    // Three objects in a row 6 pixels apart, the first bright with no
    // value beyond its fourth ring.  Pass 1: object 2 is cut to 2, so 3,
    // by object 1; object 3 is cut by object 1 only at ring 8 (its rings
    // 2 to 7 meet rings of object 1 without value), then by object 2 to 4.
    // Pass 2 changes nothing.
    Crowd w(3);
    w.x = {50.0f, 56.0f, 62.0f};
    w.y = {60.0f, 60.0f, 60.0f};
    w.ids = {9, 9, 9};
    w.profile(1, 10.0f, 1.0f);
    w.profile(2, 15.0f, 1.0f);
    w.profile(3, 15.0f, 1.0f);
    // Object 1's rings 5 and beyond are set back to 99, so they have no value.
    for (int k = 5; k < kProfileSlots; ++k) w.s(k, 1) = 99.0f;
    ConsoleCapture cap("");
    // Worked first line: object 2 lies 6 from object 1, d = lround(5.75) = 6, and m = 4 gives l =
    // 2 with 17 > 14, so 9 becomes 3. For object 3 (d = 12), rings m of 5 or more of object 1 have
    // no value, so the cut comes only at m = 4, l = 8.
    idscor(3, 10, w.ids, w.x, w.y, w.sp);
    EXPECT_EQ(w.ids, (std::vector<int>{9, 3, 4}));
    std::vector<std::string> work;
    for (const std::string& l : cap.lines())
        if (l.rfind(" #", 0) == 0) work.push_back(l);
    EXPECT_EQ(work, (std::vector<std::string>{
                        " #  2    1   15.00   10.00      9     3     2     4       17.00   14.00",
                        " #  3    1   15.00   10.00      9     8     8     4       23.00   14.00",
                        " #  3    2   15.00   15.00      8     4     4     2       19.00   17.00",
                        " #  2    3   15.00   15.00      3                 4       No change",
                        " #  1    2   10.00   15.00      9                 3       No change",
                        " #  1    3   10.00   15.00      9                 4       No change",
                    }));
}

// The correction as described, every pair in turn: the lines it prints and
// the apertures it leaves, for comparison.
std::vector<std::string> plain_idscor(int noj, int nap, std::vector<int>& ids, const std::vector<float>& x, const std::vector<float>& y,
                                      const std::vector<float>& sp) {
    // a = 1.5 × nap is the search radius: 15 for nap 10. A neighbour counts only when |dx| and
    // |dy| are both strictly below a and the distance is at most a, so the "too far" case at dx =
    // 15 is skipped.
    std::vector<std::string> lines;
    const float a = 1.5f * static_cast<float>(nap);
    const auto s = [&](int k, int n) { return sp[static_cast<std::size_t>(n - 1) * kProfileSlots + static_cast<std::size_t>(k)]; };
    const auto f = [](double v, int w, int d) {
        char b[32];
        std::snprintf(b, sizeof b, "%*.*f", w, d, v);
        return std::string(b);
    };
    const auto i = [](int v, int w) {
        char b[32];
        std::snprintf(b, sizeof b, "%*d", w, v);
        return std::string(b);
    };
    // One object j against one neighbour k. Objects with ids 2 or less are left alone. Rings are
    // paired so that l + m = d: m counts down from the neighbour's ids + 1 (at most 30), and l
    // counts up. The scan skips l < 2 and rings above 30, and it stops once l reaches j's old
    // aperture. The first ring where j is fainter than the neighbour cuts j to l, and a cut to 2
    // becomes 3.
    const auto one = [&](int j, int k) {
        int& idj = ids[static_cast<std::size_t>(j - 1)];
        if (idj <= 2) return;
        const float dx = x[static_cast<std::size_t>(k - 1)] - x[static_cast<std::size_t>(j - 1)];
        const float dy = y[static_cast<std::size_t>(k - 1)] - y[static_cast<std::size_t>(j - 1)];
        if (!(std::fabs(dx) < a && std::fabs(dy) < a) || dx * dx + dy * dy > a * a) return;
        const int d = static_cast<int>(std::lround(std::sqrt(dx * dx + dy * dy) - 0.25f));
        const int iold = idj;
        for (int m = std::min(ids[static_cast<std::size_t>(k - 1)] + 1, 30); m >= 0; --m) {
            const int l = d - m;
            if (l < 2) continue;
            if (l >= iold) break;
            if (s(m, k) > 30.0f || s(l, j) > 30.0f) continue;
            if (s(l, j) > s(m, k)) {
                idj = std::min(idj, l) == 2 ? 3 : std::min(idj, l);
                // A cut that changes nothing breaks out and falls through to the "No change" line,
                // which shows the neighbour's aperture instead.
                if (idj != iold) {
                    lines.push_back(" #" + i(j, 3) + i(k, 5) + f(s(0, j), 8, 2) + f(s(0, k), 8, 2) + "   " + i(iold, 4) + "  " + i(idj, 4) + "  " +
                                    i(l, 4) + "  " + i(m, 4) + "    " + f(s(l, j), 8, 2) + f(s(m, k), 8, 2));
                    return;
                }
                break;
            }
        }
        lines.push_back(" #" + i(j, 3) + i(k, 5) + f(s(0, j), 8, 2) + f(s(0, k), 8, 2) + "   " + i(idj, 4) + std::string(14, ' ') +
                        i(ids[static_cast<std::size_t>(k - 1)], 4) + "       No change");
    };
    // Pass 1 takes each object against every earlier one. Pass 2 goes from the next-to-last object
    // down, against every later one. The order matters because a cut in pass 1 shortens the m
    // range used in pass 2.
    for (int j = 2; j <= noj; ++j)
        for (int k = 1; k < j; ++k) one(j, k);
    for (int j = noj - 1; j >= 1; --j)
        for (int k = j + 1; k <= noj; ++k) one(j, k);
    return lines;
}

TEST(IdsCor, RandomFieldsAgainstEveryPairInTurn) {
    // The fixed seed makes the 20 random fields the same on every run.
    std::mt19937 gen(12);
    std::uniform_real_distribution<float> pos(0.0f, 200.0f), sb(12.0f, 24.0f), slope(0.2f, 1.5f), gap(0.0f, 1.0f);
    std::uniform_int_distribution<int> iso(1, 12);
    // 150 objects in a 200 × 200 square, with a search radius of 15, give many close pairs. About
    // one ring in ten is set to 99, so the comparison also exercises the skipping of rings without
    // value.
    for (int trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE(trial);
        const int n = 150;
        Crowd w(n);
        for (int k = 1; k <= n; ++k) {
            w.x[static_cast<std::size_t>(k - 1)] = pos(gen);
            w.y[static_cast<std::size_t>(k - 1)] = pos(gen);
            w.ids[static_cast<std::size_t>(k - 1)] = iso(gen);
            w.profile(k, sb(gen), slope(gen));
            // Now and then a ring without value.
            for (int r = 1; r <= 12; ++r)
                if (gap(gen) < 0.1f) w.s(r, k) = 99.0f;
        }
        std::vector<int> want = w.ids;
        const auto lines = plain_idscor(n, 10, want, w.x, w.y, w.sp);
        ConsoleCapture cap("");
        idscor(n, 10, w.ids, w.x, w.y, w.sp);
        std::vector<std::string> work;
        for (const std::string& l : cap.lines())
            if (l.rfind(" #", 0) == 0) work.push_back(l);
        EXPECT_EQ(w.ids, want);
        EXPECT_EQ(work, lines);
        // More than 50 printed lines shows that the field is crowded enough for the comparison to
        // test something.
        EXPECT_GT(lines.size(), 50u);
    }
}

}  // namespace
