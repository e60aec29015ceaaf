// The crowded-field photometry driver in the process: "find" then "xovh"
// on the first 700 rows of the crowded bench frame, against the truth
// list: found fraction, centre error and extrapolated magnitudes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <array>
#include <random>
#include <vector>

#include "common/blankpix.h"
#include "common/apert.h"
#include "common/frames.h"
#include "common/objcat.h"
#include "common/pipeparm.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/workers.h"
#include "common/xovarm.h"
#include "interp/parmtable.h"
#include "interp/setparm.h"
#include "numeric/numlib.h"
#include "objects/finder.h"
#include "objects/finder_cmd.h"
#include "common/header.h"
#include "photometry/crowdphot.h"
#include "photometry/crowdsteps.h"
#include "photometry/phmread.h"
#include "pipeline/photsetups.h"
#include "support/crowdframe.h"
#include "support/lists.h"
#include "support/photrun.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/testsupport.h"

namespace {

using namespace xov;

double median(std::vector<double> v) {
    if (v.empty()) return 1e9;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}


// ------------------------------------------------------------ small fields

struct Source {
    double x = 0, y = 0, flux = 0;
    double scale = 0;  // exponential scale length; 0 for a Gaussian star (sigma 1.5)
};

// Sources drawn on a sky of 1000 with Poisson-like and read noise into
// frame 1 of the store.
void draw_sources(xovtest::Picture& st, const std::vector<Source>& src, double sky = 1000.0) {
    const int ni = st.nu, nj = st.nv;
    std::vector<double> im(static_cast<std::size_t>(ni) * static_cast<std::size_t>(nj), sky);
    const auto at = [&](int i, int j) -> double& { return im[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ni) + static_cast<std::size_t>(i - 1)]; };
    for (const Source& g : src) {
        if (g.scale == 0) {
            const double s = 1.5;
            const auto cdf = [&](double u) { return 0.5 * std::erfc(-u / (s * std::sqrt(2.0))); };
            for (int j = static_cast<int>(g.y) - 12; j <= static_cast<int>(g.y) + 12; ++j)
                for (int i = static_cast<int>(g.x) - 12; i <= static_cast<int>(g.x) + 12; ++i)
                    if (i >= 1 && j >= 1 && i <= ni && j <= nj)
                        at(i, j) += g.flux * (cdf(i + 0.5 - g.x) - cdf(i - 0.5 - g.x)) * (cdf(j + 0.5 - g.y) - cdf(j - 0.5 - g.y));
            continue;
        }
        const double a = g.scale, norm = g.flux / (2.0 * M_PI * a * a);
        const int h = static_cast<int>(14 * a);
        for (int j = static_cast<int>(g.y) - h; j <= static_cast<int>(g.y) + h; ++j)
            for (int i = static_cast<int>(g.x) - h; i <= static_cast<int>(g.x) + h; ++i) {
                if (i < 1 || j < 1 || i > ni || j > nj) continue;
                double sum = 0;
                for (int b = 0; b < 5; ++b)
                    for (int c = 0; c < 5; ++c) {
                        const double dx = i - 0.5 + (c + 0.5) / 5.0 - g.x, dy = j - 0.5 + (b + 0.5) / 5.0 - g.y;
                        sum += std::exp(-std::sqrt(dx * dx + dy * dy) / a);
                    }
                at(i, j) += norm * sum / 25.0;
            }
    }
    std::mt19937 gen(11);
    std::normal_distribution<double> n(0.0, 1.0);
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) st.at(i, j) = static_cast<std::int32_t>(std::lround(at(i, j) + n(gen) * std::sqrt(std::max(at(i, j), 0.0) + 25.0)));
}

// Records and a store for one in-process run, in a temporary directory.
struct CrowdRun : xovtest::PhotRunFixture {
    CrowdRun() {
        xovarm.thresky = 3.0f;
        st.fill(0, 2);
    }
    void find() {
        xovtest::ConsoleCapture cap("0\n");
        int nfr = 1;
        finobd(nfr, "fld", "field", 0.0f, kFindLocal, st.p());
    }
    // Runs the command with the answers; returns its lines.
    std::vector<std::string> run(int ipart, std::array<int, 4> nfra, const std::string& name, const std::string& answers,
                                 const std::string& comment = "a comment") {
        xovtest::ConsoleCapture cap(answers);
        if (in_pipeline)
            pipeline_crowdphot(st.p(), 0, xovarm.iastrom);  // as the pipeline's repair pass runs it
        else
            xovdri(nfra, name, comment, ipart, st.p());
        return cap.lines();
    }
    std::vector<std::string> file(const std::string& name) { return xovtest::split_lines(dir.read(name)); }
    // The run as the survey pipeline makes it, with its output name: the
    // photometry with the setup the pipeline builds from these records.
    bool in_pipeline = false;
    void pipeline_off() {
        in_pipeline = false;
        pipeparm.itqspipe = 0;
    }
    void pipeline_on() {
        in_pipeline = true;
        pipeparm.itqspipe = 1;
        pipeparm.poutname = "pipe";
        pipeparm.poutcomm = "pipeline run";
        pipeparm.iapmaxpipe = 21;
        pipeparm.cdiampipe = 5.0f;
        pipeparm.ishmaxpipe = 1;
    }
};

// Stars of 2e4 .. 3e5 on a 50 px grid around a bright exponential galaxy
// in the middle.
std::vector<Source> galaxy_field(double gflux, double gscale) {
    std::vector<Source> s;
    int k = 0;
    for (int gy = 0; gy < 7; ++gy)
        for (int gx = 0; gx < 7; ++gx, ++k) {
            const double x = 50.3 + 50.0 * gx, y = 49.8 + 50.0 * gy;
            if (std::abs(x - 200) < 120 && std::abs(y - 200) < 120) continue;
            s.push_back({x, y, 2.0e4 * std::pow(15.0, (k % 5) / 4.0), 0.0});
        }
    s.push_back({200.2, 199.7, gflux, gscale});
    return s;
}

int count_with(const std::vector<std::string>& lines, const std::string& text) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

TEST(CrowdPhot, AccuracyOnTheCrowdedFrame) {
    xovtest::SavedRecords saved;
    xovtest::TempDir dir;
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    xovtest::photometry_defaults();
    xovarm.adusat = 60000.0f;
    xovarm.thresky = 1.5f;  // detection at 1.5 sigma, as Source Extractor's default
    const int rows = 700;
    xovtest::Picture store(xovtest::CrowdFrame::kNi, rows, 3);
    const auto t0 = std::chrono::steady_clock::now();
    const xovtest::CrowdFrame fr = xovtest::draw_crowd_frame(store.p(), 1, rows);
    const auto t1 = std::chrono::steady_clock::now();
    std::string out;
    {
        xovtest::ConsoleCapture cap("0\n");
        int nfr = 1;
        finobd(nfr, "acc", "accuracy", 0.0f, kFindLocal, store.p());
    }
    const auto t2 = std::chrono::steady_clock::now();
    {
        xovtest::ConsoleCapture cap("y\n\n\n\n");
        xovdri({1, 0, 0, 21}, "acc", "accuracy", kXovh, store.p());
        out = cap.output();
    }
    const auto t3 = std::chrono::steady_clock::now();
    std::filesystem::current_path(here);
    const CrowdTables& t = crowdtables();
    const int nob = t.nob;
    int want = 0, got = 0;
    std::vector<double> dpos, dmag;
    for (const xovtest::Star& s : fr.truth) {
        const double sn = xovtest::crowd_snr(s.flux);
        if (sn < 5.0) continue;
        ++want;
        double best = 1e9;
        int bk = -1;
        for (int k = 0; k < nob; ++k) {
            const double dx = t.reali[static_cast<std::size_t>(k)] - s.x, dy = t.realj[static_cast<std::size_t>(k)] - s.y;
            const double d = dx * dx + dy * dy;
            if (d < best) {
                best = d;
                bk = k;
            }
        }
        if (best > 1.0) continue;
        ++got;
        dpos.push_back(std::sqrt(best));
        if (sn >= 100.0) dmag.push_back(t.exmag[static_cast<std::size_t>(bk)] + 2.5 * std::log10(s.flux));
    }
    const double frac = static_cast<double>(got) / std::max(want, 1);
    std::printf("crowded frame, %d rows: draw %.0f ms find %.0f ms xovh %.0f ms; objects %d, truth S/N>=5 %d, matched %.3f, median dpos %.3f, median dmag %.4f (%zu)\n",
                rows, std::chrono::duration<double, std::milli>(t1 - t0).count(), std::chrono::duration<double, std::milli>(t2 - t1).count(),
                std::chrono::duration<double, std::milli>(t3 - t2).count(), nob, want, frac, median(dpos), median(dmag), dmag.size());
    EXPECT_GE(frac, 0.84);
    // Source Extractor reaches 0.170 px here with its windowed centres; the
    // centroid of the photometry engine gives 0.21 on this cut (0.10 for
    // S/N 20 to 50, 0.03 above 50), so this bound holds it where it is.
    EXPECT_LE(median(dpos), 0.21);
    EXPECT_NEAR(median(dmag), 0.0, 0.005);
}

}  // namespace

namespace {

using namespace xov;

TEST_F(CrowdRun, TheApertureSeriesFromTheLargestDiameter) {
    struct Case {
        int iapmax, nap;
        std::string sky;
    };
    for (const Case& c : {Case{45, 22, " SKY APERT: 76  1ST APERT:  3  LAST APERT: 45 2"}, Case{80, 30, " SKY APERT:111  1ST APERT:  3  LAST APERT: 61 2"}}) {
        SCOPED_TRACE(c.iapmax);
        draw_sources(st, galaxy_field(3e5, 2.0));
        find();
        const auto lines = run(kApph, {1, 0, 0, c.iapmax}, "s", "n\n");
        EXPECT_EQ(count_with(lines, "Enter MAX obj DIAMETER"), 0);
        EXPECT_EQ(apert.nap, c.nap);
        const auto f = file("s.phm");
        ASSERT_GT(f.size(), 6u);
        EXPECT_EQ(f[1].substr(0, c.sky.size()), c.sky);
        // The growth line holds min(nap, 10) magnitudes, the third line the next ten.
        EXPECT_EQ(f[5].size(), 108u);
        EXPECT_EQ((f[6].size() - 23) / 8, 10u);
        std::filesystem::remove(dir.path() / "s.phm");
    }
}

TEST_F(CrowdRun, AnArgumentOfIapminPlus4IsNotTaken) {
    draw_sources(st, galaxy_field(3e5, 2.0));
    find();
    const auto lines = run(kApph, {1, 0, 0, 7}, "s", "21\nn\n");
    EXPECT_EQ(count_with(lines, "   Enter MAX obj DIAMETER in integer pixels ["), 1);
    EXPECT_EQ(file("s.phm")[1].substr(29, 16), "  LAST APERT: 21");
}

TEST_F(CrowdRun, NameNTakesArgument3AndWritesNothing) {
    draw_sources(st, galaxy_field(3e5, 2.0));
    find();
    const auto lines = run(kApph, {1, 0, 45, 0}, "n", "n\n", "");
    EXPECT_EQ(count_with(lines, "ENTER comment"), 0);
    EXPECT_EQ(count_with(lines, "Enter MAX obj DIAMETER"), 0);
    EXPECT_EQ(apert.nap, 22);
    EXPECT_GT(crowdtables().nob, 20);
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) EXPECT_NE(e.path().extension(), ".phm") << e.path();
}

TEST_F(CrowdRun, OnlyALowerCaseNSkipsTheRecentring) {
    draw_sources(st, galaxy_field(3e5, 2.0));
    find();
    for (const auto& [answer, asked] : std::vector<std::pair<std::string, int>>{{"n", 0}, {"N", 1}, {"", 1}}) {
        SCOPED_TRACE(answer);
        const auto lines = run(kApph, {1, 0, 21, 0}, "n", answer + "\n\n\n");
        EXPECT_EQ(count_with(lines, "  Enter aperture diameter for centroiding,"), asked);
    }
}

TEST_F(CrowdRun, ASectionAddsItsDigitToTheName) {
    draw_sources(st, galaxy_field(3e5, 2.0));
    find();
    pic.nsct(1) = 3;
    run(kApph, {1, 0, 0, 21}, "sec", "n\n");
    EXPECT_TRUE(dir.exists("sec.phm.3"));
    EXPECT_FALSE(dir.exists("sec.phm"));
}

// A star in a patch of low sky (200 against the frame's 1000) keeps the
// sky of its ring, which lies wholly in the patch: a ring sky below half
// the back-up sky is the star's own.  A star whose rings hold next to no
// data (blank pixels from 5 to 30 pixels off its centre but for half a
// row) has too few pixels left in its ring: it takes the smaller ring, as
// bare, then the back-up sky with three times its noise.
TEST_F(CrowdRun, ALowSkyPatchKeepsItsRingSkyAndABareRingTakesTheBackupSky) {
    draw_sources(st, galaxy_field(3e5, 2.0));
    for (int j = 300; j <= 399; ++j)
        for (int i = 300; i <= 399; ++i) st.at(i, j) -= 800;
    const double wx = 50.3, wy = 349.8;  // the star among blank pixels
    for (int j = 320; j <= 380; ++j)
        for (int i = 20; i <= 80; ++i) {
            const double r = std::hypot(i - wx, j - wy);
            if (r >= 5.0 && r <= 30.0 && !(j == 350 && i > 50)) st.at(i, j) = xov::kBlankPixel;
        }
    find();
    const auto lines = run(kApph, {1, 0, 0, 21}, "low", "n\n");
    // The backup sky of the frame, as printed before the objects.
    int b = -1;
    for (std::size_t q = 0; q < lines.size(); ++q)
        if (lines[q].rfind("   Computed Back-up sky value: ", 0) == 0) b = static_cast<int>(q);
    ASSERT_GE(b, 0);
    float backup = 0.0f, bsig = 0.0f;
    std::istringstream(lines[static_cast<std::size_t>(b)].substr(31)) >> backup >> bsig;
    const int k = xovtest::find_line(lines, "  ... sky too low, reduced sky aperture used ");
    ASSERT_GE(k, 0);
    int r = -1;
    for (int q = k; q < static_cast<int>(lines.size()); ++q)
        if (lines[static_cast<std::size_t>(q)].rfind("     +++ sky problem, recomputed: ", 0) == 0) {
            r = q;
            break;
        }
    ASSERT_GT(r, k);
    EXPECT_FLOAT_EQ(std::stof(lines[static_cast<std::size_t>(r)].substr(35)), backup);

    const CrowdTables& t = crowdtables();
    int patch = 0, wild = 0;
    for (int n = 0; n < t.nob; ++n) {
        const auto x = static_cast<std::size_t>(n);
        if (std::hypot(t.reali[x] - wx, t.realj[x] - wy) <= 1.5) {
            ++wild;
            EXPECT_FLOAT_EQ(t.sky[x], backup);
            EXPECT_FLOAT_EQ(t.zsig[x], 3.0f * bsig);
        } else if (std::hypot(t.reali[x] - 350.3, t.realj[x] - 349.8) <= 1.5) {
            ++patch;
            EXPECT_NEAR(t.sky[x], 200.0f, 10.0f);
            EXPECT_LT(t.zsig[x], 1.5f * bsig);
        }
    }
    EXPECT_EQ(patch, 1);
    EXPECT_EQ(wild, 1);
}

// The back-up sky is never the no-value: chip statistics that hold none
// are passed over for the computed sky, and a frame without any pixel
// ends the command before it asks or measures.
TEST_F(CrowdRun, TheBackupSkyIsNeverTheNoValue) {
    draw_sources(st, galaxy_field(3e5, 2.0));
    find();
    pipeline_on();
    imagestats.ich_id = 1;
    imagestats.imstatspar(1) = 1;
    for (const float chsky : {980.0f, -99999.0f}) {
        SCOPED_TRACE(chsky);
        imagestats.ch_sky(1) = chsky;
        imagestats.ch_rms(1) = chsky > 0.0f ? 30.0f : -99999.0f;
        const auto lines = run(kXovh, {0, 0, 0, 0}, "", "");
        EXPECT_EQ(count_with(lines, " Back-up sky value from imagestats:  980.0 30.0"), chsky > 0.0f ? 1 : 0);
        EXPECT_EQ(count_with(lines, "   Computed Back-up sky value: "), chsky > 0.0f ? 0 : 1);
        for (const std::string& l : lines) EXPECT_EQ(l.find("-99999"), std::string::npos) << l;
    }
    pipeline_off();
    imagestats.ich_id = 0;

    pic.nii(1) = 0;
    const auto lines = run(kXovh, {1, 0, 0, 21}, "empty", "n\n\n");
    // A frame without any pixel is refused before anything is asked.
    EXPECT_TRUE(xovtest::in_order(lines, {"     ***** FRAME 1 NOT LOADED ******"}));
    EXPECT_EQ(count_with(lines, "ack-up sky"), 0);  // neither the computed nor the fall-back line
    EXPECT_EQ(count_with(lines, " Obj#"), 0);
    EXPECT_FALSE(dir.exists("empty.phm"));
}

// Inside the pipeline the back-up sky comes from the chip's statistics;
// a chip sky three times the frame's (a chip whose middle is a big
// galaxy) stands in for no ring: every object keeps the sky of its own
// ring, and no ring is taken again.
TEST_F(CrowdRun, TheChipsBackupSkyLeavesEveryGoodRingItsSky) {
    draw_sources(st, galaxy_field(3e5, 2.0));
    find();
    pipeline_on();
    imagestats.ich_id = 1;
    imagestats.imstatspar(1) = 1;
    imagestats.ch_sky(1) = 3000.0f;
    imagestats.ch_rms(1) = 32.0f;
    const auto lines = run(kXovh, {0, 0, 0, 0}, "", "");
    pipeline_off();
    imagestats.ich_id = 0;
    EXPECT_EQ(count_with(lines, " Back-up sky value from imagestats:  3000.0 32.0"), 1);
    EXPECT_EQ(count_with(lines, "sky too low"), 0);
    EXPECT_EQ(count_with(lines, "+++ sky problem"), 0);
    const CrowdTables& t = crowdtables();
    ASSERT_GT(t.nob, 20);
    for (int n = 0; n < t.nob; ++n) EXPECT_NEAR(t.sky[static_cast<std::size_t>(n)], 1000.0f, 30.0f) << "object " << n + 1;
}

TEST_F(CrowdRun, BrightGalaxiesAreMeasuredAgainWithTheWiderSeries) {
    draw_sources(st, galaxy_field(3e6, 6.0));
    find();
    xovarm.bgfac = 2.0f;
    const auto lines = run(kAppg, {1, 0, 0, 40}, "bg", "n\n");  // end of input in the reference-star dialogue
    EXPECT_GE(xovtest::find_line(lines, " Bright galaxy photometry parameters --"), 0);
    EXPECT_GE(xovtest::find_line(lines, "   # of apt: 26  Max diam (pix): 79  Delta D: 3"), 0);
    const auto f = file("bg.phm");
    EXPECT_EQ(count_with(f, "*BG"), 1);
    // The galaxy's total from the wider series.
    const CrowdTables& t = crowdtables();
    int g = -1;
    for (int n = 0; n < t.nob; ++n)
        if (std::abs(t.reali[static_cast<std::size_t>(n)] - 200.2f) < 1.5f && std::abs(t.realj[static_cast<std::size_t>(n)] - 199.7f) < 1.5f) g = n;
    ASSERT_GE(g, 0);
    EXPECT_EQ(t.icls[static_cast<std::size_t>(g)], 1);
    EXPECT_GT(t.rad[static_cast<std::size_t>(g)], 40.0f);
    EXPECT_LT(t.exmag[static_cast<std::size_t>(g)], t.mag(t.ids[static_cast<std::size_t>(g)], g + 1) - 0.05f);
    // "appg" hands back the first-pass series and writes its gap-pixel file.
    for (int k = 1; k <= 19; ++k) EXPECT_EQ(apert.iap1(k), 1 + 2 * k) << k;
    EXPECT_EQ(apert.iap1(31), 42);
    EXPECT_TRUE(dir.exists("bg.gpx"));
}

TEST_F(CrowdRun, IsolatedStarsAndGalaxies) {
    std::vector<Source> src;
    for (int gy = 0; gy < 7; ++gy)
        for (int gx = 0; gx < 7; ++gx) {
            const int k = gy * 7 + gx;
            const bool galaxy = k % 5 == 2;
            src.push_back({50.2 + 50.0 * gx + 0.1 * (k % 3), 49.7 + 50.0 * gy + 0.15 * (k % 4), galaxy ? 5.0e4 * (1 + k % 3) : 2.0e4 * std::pow(10.0, (k % 7) / 6.0),
                           galaxy ? 2.2 : 0.0});
        }
    draw_sources(st, src, 100.0);
    find();
    wcspar.iwcs = 1;
    wcspar.crpix1(1) = 200;
    wcspar.crpix2(1) = 200;
    wcspar.crval1(1) = 150.0;
    wcspar.crval2(1) = 2.0;
    wcspar.cd1_1(1) = -1e-4f;
    wcspar.cd2_2(1) = 1e-4f;
    wcspar.cd1_2(1) = wcspar.cd2_1(1) = 0.0f;
    run(kApph, {1, 0, 0, 31}, "iso", "n\n");
    const CrowdTables& t = crowdtables();
    for (const Source& s : src) {
        int n = -1;
        for (int k = 0; k < t.nob; ++k)
            if (std::hypot(t.reali[static_cast<std::size_t>(k)] - s.x, t.realj[static_cast<std::size_t>(k)] - s.y) < 0.5) n = k;
        ASSERT_GE(n, 0) << s.x << " " << s.y;
        const std::size_t x = static_cast<std::size_t>(n);
        SCOPED_TRACE(n + 1);
        EXPECT_NEAR(t.exmag[x], -2.5 * std::log10(s.flux), 0.02);
        EXPECT_EQ(t.icls[x], s.scale == 0 ? 3 : 1);
    }
    // The file reads back.
    std::ifstream in(dir.file("iso.phm"));
    PhmLoaded l;
    readrad2(in, l, 1000, xov::default_photparm().ideld);
    ASSERT_EQ(l.nob, t.nob);
    for (int k = 0; k < t.nob; ++k) {
        const std::size_t x = static_cast<std::size_t>(k);
        EXPECT_NEAR(l.rmag[x], t.exmag[x], 0.006f);
        EXPECT_EQ(l.icl[x], t.icls[x]);
    }
    EXPECT_TRUE(dir.exists("iso.asm"));
}

TEST_F(CrowdRun, EndOfInputAtThePlotQuestionStillWritesTheFiles) {
    draw_sources(st, galaxy_field(3e5, 2.0));
    find();
    run(kXovh, {1, 0, 0, 21}, "eof", "n\n\n");
    EXPECT_TRUE(dir.exists("eof.phm"));
}

TEST_F(CrowdRun, ThePipelineAsksNothing) {
    draw_sources(st, galaxy_field(3e5, 2.0));
    find();
    pipeline_on();
    const auto lines = run(kXovh, {0, 0, 0, 0}, "", "");
    // None of the driver's own questions, and none of the first pass's
    // object lines; the reference-star question of the sectors stays.
    for (const std::string q : {"Enter output", "ENTER comment", "Enter MAX obj", "Do you want automatic", "Proceed with", "centroiding,", "m(rad):",
                                " NO change", "Do you want PLOT"})
        EXPECT_EQ(count_with(lines, q), 0) << q;
    EXPECT_EQ(count_with(lines, " centroid:"), count_with(lines, " N_neigh:"));  // the bright-galaxy pass alone
    EXPECT_TRUE(dir.exists("pipe.phm"));
}

}  // namespace

namespace {

using namespace xov;

// A star 3 mag fainter than its neighbour 8 px away: its isolation
// aperture is cut back to the valley between the two.
TEST_F(CrowdRun, AMuchBrighterNeighbourShortensTheIsolationAperture) {
    std::vector<Source> src = galaxy_field(3e5, 2.0);
    src.back() = {200.2, 199.7, 4.0e5, 0.0};
    src.push_back({210.1, 200.3, 2.5e4, 0.0});
    draw_sources(st, src);
    find();
    const auto lines = run(kApph, {1, 0, 0, 21}, "nb", "n\n");
    const CrowdTables& t = crowdtables();
    int bright = -1, faint = -1;
    for (int n = 0; n < t.nob; ++n) {
        const std::size_t x = static_cast<std::size_t>(n);
        if (std::hypot(t.reali[x] - 200.2f, t.realj[x] - 199.7f) < 1.0f) bright = n + 1;
        if (std::hypot(t.reali[x] - 210.1f, t.realj[x] - 200.3f) < 1.0f) faint = n + 1;
    }
    ASSERT_GT(bright, 0);
    ASSERT_GT(faint, 0);
    int k = -1;
    for (std::size_t q = 0; q < lines.size(); ++q)
        if (k < 0 && lines[q].rfind(" #" + fmt::I(faint, 5) + "@", 0) == 0) k = static_cast<int>(q);
    ASSERT_GE(k, 0);
    const std::string& l = lines[static_cast<std::size_t>(k)];
    EXPECT_EQ(l.substr(18, 8), " N#" + fmt::I(bright, 5)) << l;
    ASSERT_NE(l.find(" old ids:"), std::string::npos) << l;
    const int old_ids = std::stoi(l.substr(l.find(" old ids:") + 9, 3)), new_ids = std::stoi(l.substr(l.find("  new ids:") + 10, 3));
    EXPECT_LT(new_ids, old_ids);
    EXPECT_EQ(t.ids[static_cast<std::size_t>(faint - 1)], new_ids);
}

}  // namespace

namespace {

using namespace xov;

// What one "find" then "xovh" leaves: its lines, its list file and the
// measured tables.
struct RunOutcome {
    std::string find_lines, xovh_lines, pos;
    CrowdTables t;
};

RunOutcome find_then_xovh(const Pics& p, int threads) {
    std::filesystem::remove("thr.pos");
    objcat.ilpos(1) = 0;  // the whole picture each time
    set_worker_count(threads);
    RunOutcome o;
    {
        xovtest::ConsoleCapture cap("0\n");
        int nfr = 1;
        finobd(nfr, "thr", "threads", 0.0f, kFindLocal, p);
        o.find_lines = cap.output();
    }
    {
        xovtest::ConsoleCapture cap("y\n\n\n\n");
        xovdri({1, 0, 0, 21}, "n", "", kApph, p);
        o.xovh_lines = cap.output();
    }
    set_worker_count(0);
    std::ifstream in("thr.pos", std::ios::binary);
    o.pos.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    o.t = crowdtables();
    return o;
}

void expect_same(const RunOutcome& a, const RunOutcome& b, int threads) {
    EXPECT_EQ(a.find_lines, b.find_lines) << threads << " threads";
    EXPECT_EQ(a.pos, b.pos) << threads << " threads";
    EXPECT_EQ(a.xovh_lines, b.xovh_lines) << threads << " threads";
    ASSERT_EQ(a.t.nob, b.t.nob);
    EXPECT_EQ(a.t.ids, b.t.ids);
    EXPECT_EQ(a.t.icls, b.t.icls);
    EXPECT_EQ(a.t.reali, b.t.reali);
    EXPECT_EQ(a.t.realj, b.t.realj);
    EXPECT_EQ(a.t.sky, b.t.sky);
    EXPECT_EQ(a.t.zsig, b.t.zsig);
    EXPECT_EQ(a.t.exmag, b.t.exmag);
    EXPECT_EQ(a.t.rmag, b.t.rmag);
    EXPECT_EQ(a.t.sp, b.t.sp);
    EXPECT_EQ(std::vector<int>(a.t.nhalo.begin(), a.t.nhalo.begin() + a.t.mh), std::vector<int>(b.t.nhalo.begin(), b.t.nhalo.begin() + b.t.mh));
}

// The search and the first pass run on several threads; lines, files and
// tables are those of one thread, also where objects take the sky
// fall-backs or the halo ring in their turn.
TEST_F(CrowdRun, TheOutcomeDoesNotDependOnTheThreads) {
    // The galaxy field on a larger frame with noise, searched down into the
    // noise: more objects than one block measured ahead.
    xovtest::Picture big(520, 520, 3);
    draw_sources(big, galaxy_field(3e5, 2.0));
    int seed = -4321;
    for (int j = 1; j <= big.nv; ++j)
        for (int i = 1; i <= big.nu; ++i) big.at(i, j) += static_cast<std::int32_t>(std::lround(5.0 * xov::gasdev(seed)));
    xovarm.thresky = 0.1f;
    for (int j = 300; j <= 399; ++j)
        for (int i = 300; i <= 399; ++i) big.at(i, j) -= 800;
    // A star whose rings (out to a radius of 36 for the default largest
    // diameter of 41) hold next to no data: it takes the fall-backs.
    for (int j = 308; j <= 392; ++j)
        for (int i = 8; i <= 92; ++i) {
            const double r = std::hypot(i - 50.3, j - 349.8);
            if (r >= 5.0 && r <= 40.0 && !(j == 350 && i > 50)) big.at(i, j) = xov::kBlankPixel;
        }
    // A star on a plateau wider than its apertures: its growth curve keeps
    // rising, and it is measured again with the halo ring.
    for (int j = 26; j <= 74; ++j)
        for (int i = 326; i <= 374; ++i)
            if ((i - 350) * (i - 350) + (j - 50) * (j - 50) <= 24 * 24) big.at(i, j) += 2000;
    const RunOutcome one = find_then_xovh(big.p(), 1);
    EXPECT_NE(one.xovh_lines.find(" OBJ#"), std::string::npos);  // objects iterated in the re-centring
    EXPECT_NE(one.xovh_lines.find("  ... sky too low, reduced sky aperture used "), std::string::npos);
    EXPECT_GT(one.t.mh, 0);
    EXPECT_GT(one.t.nob, kAheadBlock);  // more than one block measured ahead
    for (const int threads : {3, 8}) expect_same(one, find_then_xovh(big.p(), threads), threads);
}

TEST_F(CrowdRun, TheCrowdedFramesOutcomeDoesNotDependOnTheThreads) {
    xovarm.adusat = 60000.0f;
    xovarm.thresky = 1.5f;
    xovtest::Picture store(xovtest::CrowdFrame::kNi, 400, 3);
    xovtest::draw_crowd_frame(store.p(), 1, 400);
    const RunOutcome one = find_then_xovh(store.p(), 1);
    EXPECT_GT(one.t.nob, 200);
    expect_same(one, find_then_xovh(store.p(), 6), 6);
}

// The finder's side patches are estimated eight or sixteen at a time with
// the machine's vector instructions; its lines, list file and the tables
// measured from it are those of the plain estimate, patch by patch.
TEST_F(CrowdRun, TheCrowdedFramesOutcomeIsThatOfThePlainEstimator) {
    xovarm.adusat = 60000.0f;
    xovarm.thresky = 1.5f;
    xovtest::Picture store(xovtest::CrowdFrame::kNi, 300, 3);
    xovtest::draw_crowd_frame(store.p(), 1, 300);
    set_lane_width(LaneWidth::plain);
    const RunOutcome plain = find_then_xovh(store.p(), 1);
    EXPECT_GT(plain.t.nob, 150);
    for (const LaneWidth w : {LaneWidth::avx2, LaneWidth::avx512}) {
        set_lane_width(w);
        if (lane_width() != w) continue;  // not on this machine
        SCOPED_TRACE(w == LaneWidth::avx2 ? "AVX2" : "AVX-512");
        expect_same(plain, find_then_xovh(store.p(), 1), 1);
    }
    set_lane_width(LaneWidth::avx512);
}

}  // namespace

namespace {

using namespace xov;

// The check asks for a neighbour more than 2 magnitudes brighter: a
// difference of exactly 2.0 leaves the isolation aperture alone.
TEST_F(CrowdRun, OnlyANeighbourMoreThanTwoMagnitudesBrighterShortensTheAperture) {
    draw_sources(st, {{200.0, 200.0, 4.0e5, 0.0}, {210.0, 200.0, 2.5e4, 0.0}});
    xovtest::set_list(1, {{200, 200, 0}, {210, 200, 0}});
    PhotParm parm = default_photparm();
    parm.bgmag = -11.0f;
    struct Case {
        float faint;  // the fainter object's magnitude; the bright one has -14
        bool shortened;
    };
    for (const Case c : {Case{-12.0f, false}, Case{-11.99f, true}, Case{-11.0f, true}}) {
        SCOPED_TRACE(c.faint);
        CrowdTables t;
        t.resize(2);
        t.ids = {12, 12};
        t.sky = {1000.0f, 1000.0f};
        t.rmag[11] = -14.0f;
        t.rmag[30 + 11] = c.faint;
        const Pics pics = st.p();
        xov::CrowdRun r(pics, t, parm);
        r.bind(1, 2);
        const JIndex idx(r.ijoj, 2);
        xovtest::ConsoleCapture cap("");
        bright_neighbours(r, idx, 21, 5);
        const std::string out = cap.output();
        EXPECT_EQ(out.find(" #    2@  210  200 N#    1@  200  200") != std::string::npos, c.shortened) << out;
        EXPECT_EQ(out.find(" old ids: 12") != std::string::npos, c.shortened) << out;
        if (c.shortened)
            EXPECT_LT(t.ids[1], 12);
        else
            EXPECT_EQ(t.ids[1], 12);
        EXPECT_EQ(t.ids[0], 12);  // the bright one has no brighter neighbour
    }
}

// The warning of a list whose numbers outgrow the .phm's number columns
// (5 in the xovh layout, 4 in the psph layout): only then, and naming the
// numbers.
TEST(CrowdListCheck, WarnsWhenTheNumbersOutgrowTheirColumns) {
    xovtest::SavedRecords saved;
    objcat.nposfil = 2;
    struct Case {
        int nob, width;
        bool warned;
    };
    for (const Case c : {Case{9999, 4, false}, Case{10000, 4, true}, Case{99999, 5, false}, Case{100000, 5, true}, Case{100000, 0, false}}) {
        objcat.nobmax = std::max(objcat.nobmax, c.nob);
        objcat.nob(1) = c.nob;
        xovtest::ConsoleCapture cap("");
        EXPECT_TRUE(list_ok(1, c.width));
        const auto lines = cap.lines();
        std::string most(static_cast<std::size_t>(c.width), '9');
        if (!c.warned) {
            EXPECT_TRUE(lines.empty()) << c.nob << " " << cap.output();
            continue;
        }
        ASSERT_EQ(lines.size(), 3u) << cap.output();
        EXPECT_EQ(lines[0], "   *** Warning, number of objects >  " + most);
        EXPECT_EQ(lines[1], "     object numbers above " + most + " do not fit their " + std::to_string(c.width) +
                                " columns of the .phm file: they are written whole and their lines grow;");
    }
}

// Above 99,999 objects the run is warned about the numbers that outgrow
// their columns, and every object is still measured and written: here
// 100,000 objects off the picture and a star as object 100,001, whose
// block reads back in its place.
TEST_F(CrowdRun, AboveAHundredThousandObjectsEveryObjectIsMeasuredAndWritten) {
    draw_sources(st, {{200.3, 199.8, 1.0e5, 0.0}});
    const int n = 100'001;
    objcat.nobmax = std::max(objcat.nobmax, n);
    xovtest::Objs list;
    for (int k = 1; k < n; ++k) list.push_back({-5, 1 + k % 4000, 0});
    list.push_back({200, 200, 0});
    xovtest::set_list(1, list);
    const auto lines = run(kApph, {1, 0, 0, 21}, "big", "n\n");
    // The warning names the numbers past the 5 columns.
    EXPECT_GE(xovtest::find_line(lines, ff("  *** Warning, number of objects > ", 99999)), 0);
    EXPECT_GE(xovtest::find_line(lines, ff("    object numbers above", 99999, "do not fit their", 5,
                                           "columns of the .phm file: they are written whole and their lines grow;")), 0);
    const CrowdTables& t = crowdtables();
    ASSERT_EQ(t.nob, n);
    EXPECT_NEAR(t.reali[n - 1], 200.3f, 0.1f);
    EXPECT_NEAR(t.exmag[n - 1], -2.5 * std::log10(1.0e5), 0.05);
    std::ifstream in(dir.file("big.phm"));
    PhmLoaded l;
    {
        xovtest::ConsoleCapture cap("");
        readrad2(in, l, n, xov::default_photparm().ideld);
        EXPECT_EQ(cap.output().find("read error"), std::string::npos) << cap.output().substr(0, 300);
    }
    ASSERT_EQ(l.nob, n);
    EXPECT_NEAR(l.rmag[static_cast<std::size_t>(n - 1)], t.exmag[n - 1], 0.006f);
}

}  // namespace

namespace {

// A star listed twice, a pixel on either side of it, as the last two
// entries: the re-centring moves both onto the star; the photometry keeps
// both under their numbers, measures the star once, with the magnitudes of
// the list that held it once, and writes the second entry without
// magnitudes, S/N, peak or class.  The command re-centres before the run,
// the pipeline inside it.
TEST_F(CrowdRun, ObjectsTheRecentringMergesKeepTheirNumbers) {
    const std::vector<Source> src = {{100.3, 100.2, 5.0e4, 0.0}, {300.2, 99.7, 8.0e4, 0.0}, {200.0, 300.0, 6.0e4, 0.0}};
    draw_sources(st, src);
    const xovtest::Objs once = {{100, 100, 0}, {300, 100, 0}, {200, 300, 0}};
    const xovtest::Objs twice = {{100, 100, 0}, {300, 100, 0}, {199, 300, 0}, {201, 300, 0}};
    for (const bool pipeline : {false, true}) {
        SCOPED_TRACE(pipeline ? "pipeline" : "command");
        if (pipeline) pipeline_on();
        std::vector<std::vector<float>> mags;
        std::vector<std::string> lines;
        for (const xovtest::Objs& list : {once, twice}) {
            xovtest::set_list(1, list);
            lines = run(kXovh, {1, 0, 0, 21}, "tw", "\n\n\n\n\n");
            const CrowdTables& t = crowdtables();
            ASSERT_EQ(t.nob, static_cast<int>(list.size())) << xovtest::joined(lines);
            EXPECT_EQ(objcat.nob(1), static_cast<int>(list.size()));
            mags.push_back(t.exmag);
        }
        const CrowdTables& t = crowdtables();
        EXPECT_EQ(std::vector<float>(mags[1].begin(), mags[1].begin() + 3), mags[0]);
        // Entry 4: on the star, not measured.
        EXPECT_EQ(t.unmeasured, (std::vector<char>{0, 0, 0, 1}));
        xovtest::expect_unmeasured(t, 3, 200.0f, 300.0f);
        EXPECT_EQ(count_with(lines, "each listed once"), 0) << xovtest::joined(lines);
        EXPECT_EQ(count_with(lines, "   +++ 1 objects measured at the centre of another: kept under their numbers, no magnitudes +++"), 1)
            << xovtest::joined(lines);
    }
}

}  // namespace

namespace {

// A faint star of 4328 counts listed on two pixels, diagonal neighbours or
// two columns apart, with and without the re-centring: the photometry
// measures it once, with the magnitude of the list that holds it once
// (to 0.05, from another pixel without the re-centring),
// and keeps the other entry under its number without magnitudes; two stars
// 4.8 pixels apart, each with a peak of its own, stay two objects with
// the magnitudes they have in that list.
TEST_F(CrowdRun, AStarOnTwoPixelsIsMeasuredOnceAndTwoPeaksTwice) {
    const std::vector<Source> src = {{100.4, 100.6, 4328.0, 0.0}, {300.3, 100.2, 4328.0, 0.0}, {200.2, 300.3, 6000.0, 0.0}, {205.0, 300.1, 6000.0, 0.0}};
    draw_sources(st, src);
    const xovtest::Objs once = {{300, 100, 0}, {100, 101, 0}, {200, 300, 0}, {205, 300, 0}};
    const xovtest::Objs twice = {{100, 100, 0}, {299, 100, 0}, {301, 100, 0}, {101, 101, 0}, {200, 300, 0}, {205, 300, 0}};
    for (const char* answers : {"\n\n\n\n\n", "n\n\n\n"}) {
        SCOPED_TRACE(answers[0] == 'n' ? "without re-centring" : "re-centred");
        xovtest::set_list(1, once);
        run(kXovh, {1, 0, 0, 21}, "on", answers);
        const std::vector<float> one = crowdtables().exmag;
        xovtest::set_list(1, twice);
        const auto lines = run(kXovh, {1, 0, 0, 21}, "tw", answers);
        const CrowdTables& t = crowdtables();
        ASSERT_EQ(t.nob, 6) << xovtest::joined(lines);
        // Per star: its entries in the list held twice, and its entry in
        // the list held once.
        struct Star {
            std::vector<std::size_t> entries;
            std::size_t alone;
        };
        for (const Star& s : {Star{{0, 3}, 1}, Star{{1, 2}, 0}}) {
            int measured = 0;
            for (const std::size_t k : s.entries) {
                if (t.unmeasured[k] != 0) {
                    EXPECT_EQ(t.exmag[k], 99.0f);
                    continue;
                }
                ++measured;
                EXPECT_NEAR(t.exmag[k], one[s.alone], 0.05f) << "entry " << k + 1;
                EXPECT_NEAR(t.exmag[k], -2.5 * std::log10(4328.0), 0.1) << "entry " << k + 1;
            }
            EXPECT_EQ(measured, 1) << "entries " << s.entries[0] + 1 << " and " << s.entries[1] + 1 << "\n" << xovtest::joined(lines);
        }
        for (std::size_t k : {4u, 5u}) {
            EXPECT_EQ(t.unmeasured[k], 0) << "entry " << k + 1;
            EXPECT_NEAR(t.exmag[k], one[k - 2], 0.02f) << "entry " << k + 1;
        }
        EXPECT_EQ(count_with(lines, "   +++ 2 objects measured at the centre of another: kept under their numbers, no magnitudes +++"), 1)
            << xovtest::joined(lines);
    }
}

}  // namespace
