// Single-aperture photometry: "phot" over a list of simulated stars with
// its line on the terminal and in the file, column by column; diameters
// given and offered again; the inner sky diameter; illegal sizes; no file
// and an empty list; a failed object; "lpho" with its report and its
// a / c / ac loop; a call with every value given; the frame refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "common/apert.h"
#include "common/objcat.h"
#include "common/photdata.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "numeric/aperture.h"
#include "photometry/phot1.h"
#include "support/lists.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/starfield.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::find_end;
using xovtest::in_order;

// The picture is wider (I, 160) than tall (J, 120), so the size checks below can tell the limit
// set by the smaller side from the one set by the larger side.
constexpr int kNi = 160, kNj = 120;
// The sigma check below expects the sky's noise, sqrt(1000 + 25), about 32.0.
constexpr double kSky = 1000.0;

// Three stars on a noisy sky of 1000.
const std::vector<xovtest::Star> kStars = {{40.3, 30.6, 60000.0}, {100.7, 70.2, 30000.0}, {120.4, 95.5, 15000.0}};

// Members are built in declaration order, so p must stay declared after pict, since it is taken
// from it; each test also gets its own temporary directory for the .phm files.
class Phot1 : public ::testing::Test {
protected:
    xovtest::SavedRecords saved;
    xovtest::Picture pict{kNi, kNj, 3};
    Pics p = pict.p();
    xovtest::InTempDir here;

    // The global settings and the list are written again before every test, so nothing one test
    // leaves behind reaches the next. The fixed seed 7 gives the same noisy field on every run.
    void SetUp() override {
        xovarm.iprt = 0;
        xovarm.iskysec = 0;
        xovarm.skcmed = 2.0f;
        xovarm.skcmean = 1.0f;
        objcat.nposfil = 2;
        objcat.nobmax = kNobStore;
        xovtest::Field fd;
        fd.ni = kNi;
        fd.nj = kNj;
        fd.sky = kSky;
        fd.noise = true;
        fd.seed = 7;
        xovtest::draw_field(p, 1, fd, kStars);
        // List 1 holds integer pixels near each star, such as (40, 31) for (40.3, 30.6), so the
        // measured centres must move off the listed pixels.
        xovtest::set_list(1, {{40, 31, 0}, {101, 70, 0}, {120, 96, 0}});
    }

    std::vector<std::string> run(std::array<int, 5> nfra, const std::string& name, const std::string& comment, int mode,
                                 const std::string& input) {
        ConsoleCapture cap(input);
        phodri(nfra, name, comment, mode, p);
        return cap.lines();
    }
};

// The fields of a phot-layout line, by columns.
struct PhotLine {
    // Holds one printed phot line. The counts are above the sky, and the sky and sig are the sky
    // level and its noise measured around the object.
    int k = 0;
    double x = 0, y = 0, counts = 0, mag = 0, sn = 0, ell = 0, ang = 0, rad = 0, sky = 0, sig = 0;
};

::testing::AssertionResult parse(const std::string& l, PhotLine& f) {
    // A blank, k (3), a blank, x (6.2), a blank, y (6.2), a blank, counts
    // (E10.4), a blank, mag (7.3), S/N (8.1), then five 10.3 fields.
    static const std::regex form(
        R"(^ ([ 0-9]{3}) ([-0-9 ]{3}\.[0-9]{2}) ([-0-9 ]{3}\.[0-9]{2}) ([-0]\.[0-9]{4}E[+-][0-9]{2}) ([-0-9 ]{3}\.[0-9]{3})([-0-9 ]{6}\.[0-9])((?:[-0-9 ]{6}\.[0-9]{3}){5})$)");
    // The widths add up to the required length: 1+3+1+6+1+6+1+10+1+7+8+5×10 = 95, so a shifted or
    // widened column fails both tests.
    std::smatch m;
    if (l.size() != 95 || !std::regex_match(l, m, form)) return ::testing::AssertionFailure() << "out of form [" << l << "]";
    f.k = std::stoi(m[1]);
    f.x = std::stod(m[2]);
    f.y = std::stod(m[3]);
    f.counts = std::stod(m[4]);
    f.mag = std::stod(m[5]);
    f.sn = std::stod(m[6]);
    const std::string rest = m[7];
    double* v[] = {&f.ell, &f.ang, &f.rad, &f.sky, &f.sig};
    // The five trailing fields sit at offsets 0, 10, 20, 30 and 40 of the last group, each ten
    // characters wide.
    for (int c = 0; c < 5; ++c) *v[c] = std::stod(rest.substr(static_cast<std::size_t>(10 * c), 10));
    return ::testing::AssertionSuccess();
}

using xovtest::occurrences;

// The phot lines of an output: the lines that start as one, the first
// after the diameter question when that was asked.
std::vector<std::string> phot_lines(const std::vector<std::string>& out) {
    // When the diameters were asked, the input is not echoed with a newline, so the first phot
    // line follows "INTEGERS: " on the prompt's own line. Only the text after the last occurrence
    // of that prompt is tested.
    std::vector<std::string> v;
    static const std::regex start(R"(^ [ 0-9]{3} [-0-9 ]{3}\.[0-9]{2} .*)");
    const std::string asked = "INTEGERS: ";
    for (const std::string& l : out) {
        const std::size_t at = l.rfind(asked);
        const std::string t = at == std::string::npos ? l : l.substr(at + asked.size());
        if (std::regex_match(t, start)) v.push_back(t);
    }
    return v;
}

TEST_F(Phot1, ListLinesOnTheTerminalAndInTheFileColumnByColumn) {
    const auto out = run({1, 0, 0, 10, 30}, "stars", "three stars", kPhotList, "");
    // Nothing asked: the name, the comment and the diameters were given.
    EXPECT_EQ(occurrences(out, "Enter") + occurrences(out, "ENTER"), 0) << xovtest::joined(out);
    const auto lines = phot_lines(out);
    ASSERT_EQ(lines.size(), 3u) << xovtest::joined(out);
    // The file holds exactly the lines shown on the terminal, in the same order and with nothing
    // else.
    EXPECT_EQ(xovtest::split_lines(here.dir().read("stars.phm")), lines);
    const int npix = apert.na(1);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        SCOPED_TRACE(lines[n]);
        PhotLine f;
        ASSERT_TRUE(parse(lines[n], f));
        const xovtest::Star& s = kStars[n];
        EXPECT_EQ(f.k, static_cast<int>(n) + 1);
        // The counts: the pixels of the aperture less the sky printed.
        const int io = objcat.ijoi(static_cast<int>(n) + 1, 1), jo = objcat.ijoj(static_cast<int>(n) + 1, 1);
        double sum = 0.0;
        int area = 0;
        for (int r = 1; r <= 2 * apert.irow1(1) + 1; ++r) {
            const int half = apert.it1(r, 1) / 2;
            for (int i = io - half; i <= io + half; ++i, ++area) sum += pict.at(i, jo - apert.irow1(1) + r - 1);
        }
        // The counted area must equal na(1), which checks that the rebuilt aperture is the one
        // phot summed.
        ASSERT_EQ(area, npix);
        const double counts = sum - f.sky * npix;
        // A relative tolerance of 5e-4 allows for the four significant digits of the E10.4 print.
        EXPECT_NEAR(f.counts, counts, 5e-4 * counts);
        EXPECT_NEAR(f.counts / (0.996 * s.flux), 1.0, 0.08);
        // The zero point is 0. The tolerance covers the 7.3 print's rounding of 0.0005, plus the
        // rounding of the counts.
        EXPECT_NEAR(f.mag, -2.5 * std::log10(counts), 0.0011);
        // The fitted centre lies on the star; sky and sigma are the sky's.
        EXPECT_NEAR(f.x, s.x, 0.35);
        EXPECT_NEAR(f.y, s.y, 0.35);
        EXPECT_NEAR(f.sky, kSky, 15.0);
        EXPECT_NEAR(f.sig, std::sqrt(kSky + 25.0), 4.0);
        // The S/N is the counts over the aperture noise, sqrt(npix) times the printed sigma. The
        // 0.06 tolerance allows for the print's one decimal.
        EXPECT_NEAR(f.sn, counts / (std::sqrt(npix) * f.sig), 0.06);
        // A round star: small ellipticity, radius of the fitted surface.
        EXPECT_LT(std::fabs(f.ell), 0.2);
        EXPECT_GT(f.rad, 0.5);
        EXPECT_LT(std::fabs(f.ang), 1.6);
    }
    // The last centre in photdata, whose counts a list run leaves alone.
    PhotLine last;
    // photdata holds the last object's fitted centre and S/N. Its 0.006 tolerance covers the 0.005
    // rounding of the two printed decimals.
    ASSERT_TRUE(parse(lines.back(), last));
    EXPECT_NEAR(photdata.reali, last.x, 0.006);
    EXPECT_NEAR(photdata.realj, last.y, 0.006);
    EXPECT_NEAR(photdata.terr, last.sn, 0.06);
}

TEST_F(Phot1, DiametersGivenAreTheNextDefaults) {
    // Giving 10 and 30 also derives the inner sky diameter, 24. The next run offers these values
    // as its defaults.
    run({1, 0, 0, 10, 30}, "first", "a comment", kPhotList, "");
    EXPECT_EQ(apert.iap1(1), 10);
    EXPECT_EQ(apert.iap2, 30);
    EXPECT_EQ(apert.iap1(2), 24);
    // All zeros make phodri ask for the diameters. The single newline accepts the defaults, and
    // the name and comment are given, so nothing else is asked.
    const auto out = run({1, 0, 0, 0, 0}, "second", "again", kPhotList, "\n");
    EXPECT_TRUE(in_order(out, {"   Default inner and outer diameter:   10   30"})) << xovtest::joined(out);
    EXPECT_EQ(occurrences(out, "   Enter inner (OBJECT) and outer diameter (SKY), INTEGERS: "), 1);
    EXPECT_EQ(phot_lines(out).size(), 3u);
    EXPECT_TRUE(here.dir().exists("second.phm"));
}

TEST_F(Phot1, InnerSkyDiameter) {
    struct Case {
        int d, s, inner;
    };
    // These are pairs of object and sky diameters with the inner sky diameter each pair gives,
    // including (18, 20), where the inner sky diameter equals the object diameter.
    for (const Case& c : std::vector<Case>{{10, 60, 50}, {10, 20, 14}, {18, 20, 18}, {5, 42, 35}}) {
        SCOPED_TRACE(::testing::Message() << c.d << " " << c.s);
        run({1, 40, 31, c.d, c.s}, "", "", kPhotOne, "");
        EXPECT_EQ(apert.iap1(1), c.d);
        EXPECT_EQ(apert.iap2, c.s);
        EXPECT_EQ(apert.iap1(2), c.inner);
        // Integer halving: 35 gives 17 rows on each side, and 50 gives 25.
        EXPECT_EQ(apert.irow1(2), c.inner / 2);
        // The ring's table is the one of its diameter.
        std::array<int, kMaxApDiam> it{};
        int irow = 0, n = 0;
        float qq = 0, rr = 0, pp = 0;
        // Only the area n is compared; the row count and the float outputs from aparay are
        // discarded.
        aparay(c.inner, it, irow, qq, rr, pp, n, 0);
        EXPECT_EQ(apert.na(2), n);
    }
}

TEST_F(Phot1, IllegalSizesAreAskedAgain) {
    const std::string illegal = "  **** ILLEGAL APERTURE SIZE **** ";
    const std::string prompt = "   Enter inner (OBJECT) and outer diameter (SKY), INTEGERS: ";
    struct Case {
        const char* what;
        int ni, nj;
        std::string typed;
    };
    // Each case breaks one limit by a single step where it can: 121 is above the smaller side 120,
    // 161 is above 160, and 456 is above 455, while D = S and D = 0 are refused outright.
    const std::vector<Case> cases = {
        {"D = S", kNi, kNj, "20 20"},
        {"D = 0", kNi, kNj, "0 30"},
        {"D above the smaller side", kNi, kNj, "121 150"},
        {"S above the larger side", kNi, kNj, "10 161"},
        {"S above 455 on a wide picture", 500, 60, "20 456"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xovtest::Picture wide(c.ni, c.nj, 3);
        wide.noise(kSky, 30.0, 3);
        // One object sits at the picture's centre, so the accepted 12/40 pair gives exactly one
        // phot line.
        xovtest::set_list(1, {{c.ni / 2, c.nj / 2, 0}});
        // apset resets the defaults to 10/30 before each case, so the "Default" line after every
        // refusal reads 10 30 whatever the last case accepted.
        apset(apert, 10.0f, 30, 0);
        // The illegal pair is answered by the legal pair 12 40, so the prompt must be refused once
        // and then accepted.
        ConsoleCapture cap(c.typed + "\n12 40\n");
        std::array<int, 5> nfra{1, 0, 0, 0, 0};
        phodri(nfra, "n", "", kPhotList, wide.p());
        const auto out = cap.lines();
        // The refusal follows the prompt on the same output line, because the typed answer is not
        // echoed.
        const int at = find_end(out, prompt + illegal);
        ASSERT_GE(at, 0) << xovtest::joined(out);
        ASSERT_LT(static_cast<std::size_t>(at + 2), out.size()) << xovtest::joined(out);
        // The refusal says what is wanted, within the picture's limits.
        EXPECT_EQ(out[static_cast<std::size_t>(at + 1)], "   +++ two diameters wanted, inner (OBJECT) below outer (SKY): inner 1 to" +
                                                             fmt::I(std::min(c.ni, c.nj), 5) + ", outer up to" +
                                                             fmt::I(std::min(std::max(c.ni, c.nj), 455), 5) + " +++");
        EXPECT_EQ(out[static_cast<std::size_t>(at + 2)], "   Default inner and outer diameter:   10   30");
        EXPECT_EQ(apert.iap1(1), 12);
        EXPECT_EQ(apert.iap2, 40);
        EXPECT_EQ(phot_lines(out).size(), 1u);
    }
    // 455 itself is a legal sky diameter there.
    xovtest::Picture wide(500, 60, 3);
    wide.noise(kSky, 30.0, 3);
    xovtest::set_list(1, {{250, 30, 0}});
    ConsoleCapture cap("");
    std::array<int, 5> nfra{1, 0, 0, 20, 455};
    phodri(nfra, "n", "", kPhotList, wide.p());
    EXPECT_EQ(apert.iap2, 455);
    EXPECT_EQ(find_end(cap.lines(), illegal), -1);
}

TEST_F(Phot1, NoFileAndAnEmptyList) {
    // The name "n" means no save: the lines still reach the terminal, but the directory stays
    // empty.
    const auto out = run({1, 0, 0, 10, 30}, "n", "", kPhotList, "");
    EXPECT_EQ(phot_lines(out).size(), 3u);
    EXPECT_FALSE(here.dir().exists("n.phm"));
    EXPECT_TRUE(std::filesystem::is_empty(here.dir().path()));
    // With an empty list, the named file is still created, and it is empty.
    xovtest::set_list(1, {});
    run({1, 0, 0, 10, 30}, "empty", "nothing", kPhotList, "");
    ASSERT_TRUE(here.dir().exists("empty.phm"));
    EXPECT_EQ(here.dir().read("empty.phm"), "");
}

TEST_F(Phot1, NameAndCommentAskedWithTheirDefaults) {
    // An empty name and comment make phodri ask for both; the typed answers become the next run's
    // defaults.
    const auto out = run({1, 0, 0, 10, 30}, "", "", kPhotList, "asked\nmy comment\n");
    EXPECT_EQ(occurrences(out, "  Enter output .phm file name, n=no save (dflt: "), 1) << xovtest::joined(out);
    EXPECT_EQ(occurrences(out, "):  ENTER comment, <=60 characters, default:"), 1);
    EXPECT_TRUE(here.dir().exists("asked.phm"));
    const auto again = run({1, 0, 0, 10, 30}, "", "", kPhotList, "\n\n");
    // The default comment is shown padded to 60 characters: "my comment" has 10, plus 50 blanks.
    EXPECT_TRUE(in_order(again, {" (my comment" + std::string(50, ' ') + ")"})) << xovtest::joined(again);
    // Writing asked.phm again leaves asked.phm.B beside it.
    EXPECT_TRUE(here.dir().exists("asked.phm.B"));
    // End of input at the comment: nothing measured, no file.
    const auto ended = run({1, 0, 0, 10, 30}, "late", "", kPhotList, "");
    EXPECT_TRUE(phot_lines(ended).empty());
    EXPECT_FALSE(here.dir().exists("late.phm"));
}

TEST_F(Phot1, AFailedObjectHasMagnitude99AndSignalToNoise0) {
    // I = 200 lies beyond the 160-pixel width, so the second object cannot be measured.
    xovtest::set_list(1, {{40, 31, 0}, {200, 70, 0}});
    const auto out = run({1, 0, 0, 10, 30}, "n", "", kPhotList, "");
    EXPECT_TRUE(in_order(out, {" **out of bound obj : 200 70"})) << xovtest::joined(out);
    const auto lines = phot_lines(out);
    ASSERT_EQ(lines.size(), 2u);
    // The failed line keeps the listed position and prints 99.000 with zeros for the counts, the
    // S/N and all five trailing fields.
    EXPECT_EQ(lines[1], "   2 200.00  70.00 0.0000E+00  99.000     0.0     0.000     0.000     0.000     0.000     0.000")
        << lines[1];
}

// The two lines of a one-object report.
struct Report {
    double xm = 0, ym = 0, cts = 0, mag = 0, sn = 0, e = 0, ang = 0, rad = 0, xf = 0, yf = 0;
    int npix = 0;
};

std::vector<Report> reports(const std::vector<std::string>& out) {
    // The first line may follow a prompt on the same output line, so it is searched for and cut
    // out. The counts field ends in a bare point. A report counts only when the following line
    // matches l2 in full.
    static const std::regex l1(R"(^   centroid:(.{8})(.{8})  cts:(.{8})\.  mag:(.{8})  S/N:(.{7})$)");
    static const std::regex l2(R"(^     No\. of pix\.:(.{6})   e:(.{5})  ang:(.{6})  rad:(.{6}) fc:(.{8})(.{8})$)");
    std::vector<Report> v;
    std::smatch m;
    for (std::size_t k = 0; k + 1 < out.size(); ++k) {
        const std::size_t at = out[k].find("   centroid:");
        if (at == std::string::npos) continue;
        const std::string first = out[k].substr(at);
        if (!std::regex_match(first, m, l1)) continue;
        Report r;
        r.xm = std::stod(m[1]);
        r.ym = std::stod(m[2]);
        r.cts = std::stod(m[3]);
        r.mag = std::stod(m[4]);
        r.sn = std::stod(m[5]);
        if (!std::regex_match(out[k + 1], m, l2)) continue;
        r.npix = std::stoi(m[1]);
        r.e = std::stod(m[2]);
        r.ang = std::stod(m[3]);
        r.rad = std::stod(m[4]);
        r.xf = std::stod(m[5]);
        r.yf = std::stod(m[6]);
        v.push_back(r);
    }
    return v;
}

TEST_F(Phot1, OneObjectGivenAsksNothingAndSetsTheCounts) {
    // Setting −1 first shows that the one-object run writes photdata.counts, unlike a list run.
    photdata.counts = -1.0f;
    const auto out = run({1, 101, 70, 10, 30}, "", "", kPhotOne, "");
    EXPECT_EQ(occurrences(out, "Enter") + occurrences(out, "ENTER"), 0) << xovtest::joined(out);
    const auto r = reports(out);
    ASSERT_EQ(r.size(), 1u) << xovtest::joined(out);
    EXPECT_NEAR(r[0].xm, 100.7, 0.3);
    EXPECT_NEAR(r[0].ym, 70.2, 0.3);
    EXPECT_NEAR(r[0].xf, 100.7, 0.35);
    EXPECT_NEAR(r[0].yf, 70.2, 0.35);
    EXPECT_EQ(r[0].npix, apert.na(1));
    EXPECT_NEAR(photdata.counts, r[0].cts, 0.5);
    EXPECT_NEAR(photdata.counts / (0.996 * 30000.0), 1.0, 0.05);
    EXPECT_NEAR(r[0].mag, -2.5 * std::log10(r[0].cts), 0.001);
    EXPECT_NEAR(photdata.reali, r[0].xf, 0.006);
    EXPECT_NEAR(photdata.terr, r[0].sn, 0.06);
}

TEST_F(Phot1, LphoLoop) {
    const std::string pos = "   Enter pixel co-ord (int) of object (default";
    const std::string diam = "   Enter inner (OBJECT) and outer diameter (SKY), INTEGERS: ";
    const std::string loop = "   ENTER: a=change aper., c=co-ord, ac=both, <cr>=out: ";
    struct Case {
        const char* what;
        std::string input;
        int asked_pos, asked_diam;  // questions after the first report
        std::vector<int> npix;      // aperture areas of the reports
        std::vector<double> xm;     // their centroids' I
    };
    // apset is used here only to learn the areas of diameters 10 and 14. Every run below starts
    // again from the 10/30 given in nfra.
    apset(apert, 10.0f, 30, 0);
    const int a10 = apert.na(1);
    apset(apert, 14.0f, 40, 0);
    const int a14 = apert.na(1);
    const std::vector<Case> cases = {
        {"c keeps the diameters", "c\n40 31\n\n", 1, 0, {a10, a10}, {100.7, 40.3}},
        {"a keeps the position", "a\n14 40\n\n", 0, 1, {a10, a14}, {100.7, 100.7}},
        {"ac asks for both", "ac\n40 31\n14 40\n\n", 1, 1, {a10, a14}, {100.7, 40.3}},
        {"ca is ac", "ca\n40 31\n14 40\nx\n", 1, 1, {a10, a14}, {100.7, 40.3}},
        {"a position 11 beyond the picture is asked again", "c\n171 31\n40 31\n\n", 2, 0, {a10, a10}, {100.7, 40.3}},
        {"end of input at the loop", "", 0, 0, {a10}, {100.7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first report is of the given position (101, 70), which is near the star at 100.7.
        // The typed answers then drive the loop.
        const auto out = run({1, 101, 70, 10, 30}, "", "", kPhotLoop, c.input);
        const auto r = reports(out);
        ASSERT_EQ(r.size(), c.npix.size()) << xovtest::joined(out);
        for (std::size_t k = 0; k < r.size(); ++k) {
            EXPECT_EQ(r[k].npix, c.npix[k]) << k;
            EXPECT_NEAR(r[k].xm, c.xm[k], 0.3) << k;
        }
        EXPECT_EQ(occurrences(out, pos), c.asked_pos);
        EXPECT_EQ(occurrences(out, diam), c.asked_diam);
        // The loop's question after every report.
        EXPECT_EQ(occurrences(out, loop), static_cast<int>(r.size()));
    }
    // One 10 pixels beyond is measured, and auphot reports it outside.
    const auto out = run({1, 0, 0, 10, 30}, "", "", kPhotOne, "170 31\n");
    EXPECT_TRUE(in_order(out, {"   Enter pixel co-ord (int) of object (default  101   70):  **out of bound obj : 170 31"}))
        << xovtest::joined(out);
    const auto r = reports(out);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].cts, 0.0);
    EXPECT_EQ(r[0].mag, 99.0);
    EXPECT_EQ(r[0].sn, 0.0);
}

TEST_F(Phot1, FramesRefused) {
    // The picture has nine frames, so frame 7 exists and is refused only by the photometry rule.
    xovtest::Picture many(20, 20, 9);
    struct Case {
        int nfr, mode;
        std::string line;
    };
    for (const Case& c : std::vector<Case>{{7, kPhotOne, " ***FRAME NUMBER MUST >=6 FOR PHOTOMETRY***"},
                                           {7, kPhotList, " ***FRAME NUMBER MUST >=6 FOR PHOTOMETRY***"},
                                           {3, kPhotList, "  *** FRAME NUMBER MUST <= 2  FOR POSITION FILE"}}) {
        SCOPED_TRACE(c.line);
        ConsoleCapture cap("");
        std::array<int, 5> nfra{c.nfr, 5, 5, 3, 9};
        phodri(nfra, "n", "", c.mode, many.p());
        // Each refusal is the whole output: nothing is asked and nothing is measured.
        EXPECT_EQ(cap.lines(), std::vector<std::string>{c.line});
    }
}

}  // namespace
