// Numeric settings kept to what their users can take: "set" and "pset"
// refuse a value outside a setting's range (or a word that is no number)
// with one line and keep the value they had, and a value outside it in
// xovarm.dat gets a line at start-up and the default.  Each case sets a
// value that made a command abort, hang or write nonsense, then runs that
// command on a small star frame or a one-chip pointing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "support/fitsfixture.h"
#include "support/mosaicfixture.h"
#include "support/phmrows.h"
#include "support/piperun.h"
#include "support/testsupport.h"

namespace {

using xovtest::occurrences;
using xovtest::run_xov;
using xovtest::split_lines;
using xovtest::TempDir;
using xovtest::XovRun;

constexpr int kSide = 120;

// Sky 1000 with a little fixed ripple and seven unsaturated Gaussian stars
// (sigma 1.5, peaks 5000 to 20000 above the sky).
int field_pixel(int i, int j) {
    double v = 1000.0 + 3.0 * std::sin(0.7 * i + 1.3 * j);
    const double stars[7][3] = {{30.3, 30.7, 20000.0}, {80.2, 45.4, 15000.0}, {60.5, 90.5, 18000.0}, {95.5, 95.2, 8000.0},
                                {20.4, 85.6, 12000.0}, {50.2, 60.3, 5000.0},  {100.3, 20.8, 16000.0}};
    for (const auto& s : stars) {
        const double r2 = (i - s[0]) * (i - s[0]) + (j - s[1]) * (j - s[1]);
        v += s[2] * std::exp(-r2 / (2 * 1.5 * 1.5));
    }
    return static_cast<int>(std::lround(v));
}

void write_field(const TempDir& dir) {
    ASSERT_EQ(xovtest::write_fits(dir.file("field.fits"), {{kSide, kSide, LONG_IMG, {}, field_pixel}}), 0);
}

// The commands run after the setting, from the frame and its list.
const std::string kFind = "set thresky 5\nrdis 1 field\nfind 1 fld c\n0\n";
const std::string kXovh = kFind + "xovh 1 out c 21\nn\n\n\nn\nn\n\n\n";
// With npsfsec 0 the reference stars are named at the question.
const std::string kXovhStarsNamed = kFind + "xovh 1 out c 21\nn\n\n1 2 6\nn\nn\n\n\n";
const std::string kAfin = kFind + "afin 1 af c\n\n\n\n\n";

enum class Check { photometry, list, unsaturated };

struct Case {
    const char* what;     // the case's name
    const char* setting;  // "set NAME VALUE"
    const std::string* then;
    Check check;
    const char* refusal;  // the line "set" prints, or null when the value is taken
};

// The number after `label` in `line`, or NaN.
double after(const std::string& line, const std::string& label) {
    const std::size_t at = line.find(label);
    if (at == std::string::npos) return std::nan("");
    return std::strtod(line.c_str() + at + label.size(), nullptr);
}

// A failing case is shown by its name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class SettingRanges : public ::testing::TestWithParam<Case> {};

TEST_P(SettingRanges, CommandRunsWithAUsableValue) {
    const Case& c = GetParam();
    TempDir dir;
    write_field(dir);
    const XovRun r = run_xov(dir, std::string(c.setting) + "\n" + *c.then + "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("  ...Exit xov: "), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("internal error"), std::string::npos) << r.output;
    if (c.refusal)
        EXPECT_EQ(occurrences(r.lines, c.refusal), 1) << r.output;
    else
        EXPECT_EQ(r.output.find(" takes a whole number"), std::string::npos) << r.output;
    switch (c.check) {
        case Check::photometry: {
            ASSERT_TRUE(dir.exists("out.phm")) << r.output;
            const std::vector<std::string> phm = split_lines(dir.read("out.phm"));
            ASSERT_GE(phm.size(), 2u);
            EXPECT_GE(after(phm[1], "1ST APERT:"), 3.0) << phm[1];
            EXPECT_GT(after(phm[1], "FWHM:"), 0.0) << phm[1];
            // A refused value leaves the defaults: the stars' FWHM of 3.5.
            if (c.refusal) {
                EXPECT_EQ(after(phm[1], "1ST APERT:"), 3.0) << phm[1];
                EXPECT_GT(after(phm[1], "FWHM:"), 3.0) << phm[1];
                EXPECT_LT(after(phm[1], "FWHM:"), 4.0) << phm[1];
            }
            break;
        }
        case Check::list:
            ASSERT_TRUE(dir.exists("fld.pos")) << r.output;
            EXPECT_GE(split_lines(dir.read("fld.pos")).size(), 3u + 7u);
            break;
        case Check::unsaturated: {
            ASSERT_TRUE(dir.exists("af.pos")) << r.output;
            EXPECT_EQ(split_lines(dir.read("af.pos")).size(), 3u + 7u) << dir.read("af.pos");
            const int searches = occurrences(r.lines, " saturated stars found initially");
            EXPECT_EQ(searches, 2) << r.output;
            EXPECT_EQ(occurrences(r.lines, "  ....   0 saturated stars found initially "), searches) << r.output;
            break;
        }
    }
}

#define IAPMIN_REFUSED " *** iapmin takes a whole number from 1 to 451: iapmin stays 3 ***"
#define IDELD_REFUSED " *** ideld takes a whole number from 1 to 9: ideld stays 2 ***"
#define NOBMAX_REFUSED " *** nobmax takes a whole number from 1 to 150000: nobmax stays 150000 ***"
#define NAPCEN_REFUSED " *** napcen takes a whole number from 1 to 25: napcen stays 5 ***"
#define ICRADD_REFUSED " *** icradd takes a whole number from 0 to 227: icradd stays 2 ***"
#define IMROBJ_REFUSED " *** imrobj takes a whole number from 0 to 227: imrobj stays 1 ***"
#define MIDSADD_REFUSED " *** midsadd takes a whole number from 0 to 227: midsadd stays 2 ***"
#define IAPIS_REFUSED " *** iapis takes a whole number from 1 to 448: iapis stays 28 ***"

INSTANTIATE_TEST_SUITE_P(
    Set, SettingRanges,
    ::testing::Values(
        // The smallest diameter: an abort, a hang, and first apertures of 0
        // and -1 with a negative FWHM.
        Case{"IapminLowestInteger", "set iapmin -2147483648", &kXovh, Check::photometry, IAPMIN_REFUSED},
        Case{"IapminHighestInteger", "set iapmin 2147483647", &kXovh, Check::photometry, IAPMIN_REFUSED},
        Case{"IapminZero", "set iapmin 0", &kXovh, Check::photometry, IAPMIN_REFUSED},
        Case{"IapminMinusOne", "set iapmin -1", &kXovh, Check::photometry, IAPMIN_REFUSED},
        Case{"IapminNaN", "set iapmin NaN", &kXovh, Check::photometry, IAPMIN_REFUSED},
        Case{"IapminHuge", "set iapmin 1e30", &kXovh, Check::photometry, IAPMIN_REFUSED},
        Case{"IapminFiveTaken", "set iapmin 5", &kXovh, Check::photometry, nullptr},
        // The diameter step: an abort, and a FWHM from a step the apertures
        // did not have.
        Case{"IdeldHighestInteger", "set ideld 2147483647", &kXovh, Check::photometry, IDELD_REFUSED},
        Case{"IdeldZero", "set ideld 0", &kXovh, Check::photometry, IDELD_REFUSED},
        Case{"IdeldMinusOne", "set ideld -1", &kXovh, Check::photometry, IDELD_REFUSED},
        Case{"IdeldLowestInteger", "set ideld -2147483648", &kXovh, Check::photometry, IDELD_REFUSED},
        Case{"IdeldOneTaken", "set ideld 1", &kXovh, Check::photometry, nullptr},
        Case{"IdeldThreeTaken", "set ideld 3", &kXovh, Check::photometry, nullptr},
        // The list's capacity: "find" threw std::length_error.
        Case{"NobmaxMinusOne", "set nobmax -1", &kFind, Check::list, NOBMAX_REFUSED},
        Case{"NobmaxLowestInteger", "set nobmax -2147483648", &kFind, Check::list, NOBMAX_REFUSED},
        // Sectors of the PSF grid: 0 takes the reference stars named.
        Case{"NpsfsecZeroWithStarsNamed", "set npsfsec 0", &kXovhStarsNamed, Check::photometry, nullptr},
        Case{"NpsfsecSix", "set npsfsec 6", &kXovh, Check::photometry,
             " *** npsfsec takes a whole number from -1 to 5: npsfsec stays 1 ***"},
        // The saturation level: "afin" called every object saturated.
        Case{"AdusatLowestInteger", "set adusat -2147483648", &kAfin, Check::unsaturated,
             " *** adusat takes a number from 1.0 to 2.0E+09 (a picture's SATURATE card takes its place for that picture): adusat stays 29000.0 ***"},
        // Undefined behaviour at the 32-bit limits.
        Case{"NapcenLowestInteger", "set napcen -2147483648", &kXovh, Check::photometry, NAPCEN_REFUSED},
        Case{"NapcenHighestInteger", "set napcen 2147483647", &kXovh, Check::photometry, NAPCEN_REFUSED},
        Case{"Napcen11Taken", "set napcen 11", &kXovh, Check::photometry, nullptr},
        Case{"IcraddLowestInteger", "set icradd -2147483648", &kXovh, Check::photometry, ICRADD_REFUSED},
        Case{"IcraddHighestInteger", "set icradd 2147483647", &kXovh, Check::photometry, ICRADD_REFUSED},
        Case{"ImrobjLowestInteger", "set imrobj -2147483648", &kXovh, Check::photometry, IMROBJ_REFUSED},
        Case{"ImrobjHighestInteger", "set imrobj 2147483647", &kXovh, Check::photometry, IMROBJ_REFUSED},
        Case{"Imrobj227Taken", "set imrobj 227", &kXovh, Check::photometry, nullptr},
        Case{"MidsaddLowestInteger", "set midsadd -2147483648", &kXovh, Check::photometry, MIDSADD_REFUSED},
        Case{"MidsaddHighestInteger", "set midsadd 2147483647", &kXovh, Check::photometry, MIDSADD_REFUSED},
        Case{"IapisLowestInteger", "set iapis -2147483648", &kXovh, Check::photometry, IAPIS_REFUSED},
        Case{"IapisHighestInteger", "set iapis 2147483647", &kXovh, Check::photometry, IAPIS_REFUSED},
        Case{"IapisFiveTaken", "set iapis 5", &kXovh, Check::photometry, nullptr}),
    [](const auto& info) { return std::string(info.param.what); });

// The pipeline's settings: a mask frame of the lowest integer crashed the
// cosray search, filter sizes of the highest overflowed its box.  "pset"
// refuses them and the run ends normally with its photometry file.
struct PipeCase {
    const char* what;
    const char* setting;
    const char* refusal;
};

void PrintTo(const PipeCase& c, std::ostream* os) { *os << c.what; }

class PipeSettingRanges : public ::testing::TestWithParam<PipeCase> {};

TEST_P(PipeSettingRanges, PipeEndsNormally) {
    const PipeCase& c = GetParam();
    TempDir dir;
    xovtest::Mosaic m;
    m.nchips = 1;
    m.ni = m.nj = 400;
    xovtest::add_star_grid(m, 4, 4, 55.0, 55.0);
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
    xovtest::PipeRun pr(dir);
    const XovRun r = pr.run(std::string(c.setting) + "\npipe 0\nD3_g\nauto\n1 0\npset list\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(occurrences(r.lines, c.refusal), 1) << r.output;
    EXPECT_NE(r.output.find("  ...Exit xov: "), std::string::npos) << r.output;
    EXPECT_TRUE(dir.exists("D3^1g.phm")) << r.output;
    EXPECT_GE(xovtest::find_line(r.lines, " itqspipe: 0 - photometry pipeline switch (turned on when called"), 0) << r.output;
}

INSTANTIATE_TEST_SUITE_P(
    Pset, PipeSettingRanges,
    ::testing::Values(
        PipeCase{"NcrexcpipeLowestInteger", "pset ncrexcpipe -2147483648",
                 " *** ncrexcpipe takes a whole number from -14 to 14: ncrexcpipe stays 0 ***"},
        PipeCase{"IsbpipeHighestInteger", "pset isbpipe 2147483647",
                 " *** isbpipe takes a whole number from 0 to 1600: isbpipe stays 15 ***"},
        PipeCase{"JsbpipeHighestInteger", "pset jsbpipe 2147483647",
                 " *** jsbpipe takes a whole number from 0 to 1600: jsbpipe stays 15 ***"},
        // Each size in its range, the box too large: refused as "crm1"
        // refuses it.
        PipeCase{"FilterBoxTooLarge", "pset isbpipe 1600", " ** filter too large (max 1600 tot pix) **"}),
    [](const auto& info) { return std::string(info.param.what); });

// Values written into xovarm.dat by hand: each gets a line at start-up and
// its default, and "xovh" measures the frame; the file is left as it was.
TEST(SettingRangesFile, ValuesOutsideTheirRangeGetTheDefault) {
    TempDir dir;
    write_field(dir);
    const std::string written = xovtest::write_parmfile(
        dir, {{1, " -2147483648    /  IAPMIN"}, {2, " 2147483647    /  NAPCEN"}, {29, " -1    /  IAPIS"}, {32, " 0    /  IDELD"},
              {46, " -2147483648.0    /  ADUSAT"}, {86, " -1   /  nobmax"}, {93, " 0   /  npsfsec"}});
    const XovRun r = run_xov(dir, kXovhStarsNamed + "set l\n\n\n\n\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(xovtest::in_order(
        r.lines,
        {" *** xovarm.dat: iapmin -2147483648 refused, iapmin takes a whole number from 1 to 451; default 3 used ***",
         " *** xovarm.dat: napcen 2147483647 refused, napcen takes a whole number from 1 to 25; default 5 used ***",
         " *** xovarm.dat: iapis -1 refused, iapis takes a whole number from 1 to 448; default 28 used ***",
         " *** xovarm.dat: ideld 0 refused, ideld takes a whole number from 1 to 9; default 2 used ***",
         " *** xovarm.dat: adusat -2.147484E+09 refused, adusat takes a number from 1.0 to 2.0E+09 (a picture's SATURATE card takes its place for that picture); default 29000.0 used ***",
         " *** xovarm.dat: nobmax -1 refused, nobmax takes a whole number from 1 to 150000; default 150000 used ***"}));
    // npsfsec 0 is a value the classification takes.
    EXPECT_EQ(r.output.find("npsfsec 0 refused"), std::string::npos) << r.output;
    EXPECT_GE(xovtest::find_out(r.lines, " IAPMIN =   3 -- min growth curve aperture diameterin PIXELS"), 0) << r.output;
    EXPECT_GE(xovtest::find_out(r.lines, " ADUSAT = 29000. -- Saturation ADU value for images"), 0) << r.output;
    ASSERT_TRUE(dir.exists("out.phm")) << r.output;
    const std::vector<std::string> phm = split_lines(dir.read("out.phm"));
    ASSERT_GE(phm.size(), 2u);
    EXPECT_NE(phm[1].find("SKY APERT: 52  1ST APERT:  3  LAST APERT: 21 2"), std::string::npos) << phm[1];
    EXPECT_GT(after(phm[1], "FWHM:"), 3.0) << phm[1];
    EXPECT_LT(after(phm[1], "FWHM:"), 5.0) << phm[1];
    EXPECT_EQ(dir.read("xovarm.dat"), written);
}

}  // namespace

// A first diameter that leaves "xovh" no largest diameter with room for
// a sky ring in the aperture table (451: a largest diameter of 452 and its
// ring pass 455) ends the command with one line before any question, and
// the script's next command runs.  A sky ring that wide (448) no longer
// shuts a diameter out: it is narrowed to the table with one line, the
// question offers its diameter once, and blank answers measure the frame
// as the defaults do.  (Both values were refused at "set" while their
// range was cut down to those that left a diameter: 451 and 448 had been
// taken and left a largest diameter of 4, every star 1 mag faint.)
TEST(DiameterQuestion, NoRoomEndsTheCommandAndAWideRingIsNarrowed) {
    const std::string tail = "xovh 1 out c\n" + std::string(30, '\n') + "%echo NEXT COMMAND\nstop\n";
    {
        TempDir dir;
        write_field(dir);
        const XovRun r = run_xov(dir, "set iapmin 451\n" + kFind + tail);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(occurrences(r.lines, " *** iapmin"), 0) << r.output;
        EXPECT_EQ(occurrences(r.lines, "  **** no MAX obj DIAMETER fits: first diameter 451"), 1) << r.output;
        EXPECT_EQ(occurrences(r.lines, "Enter MAX obj DIAMETER"), 0) << r.output;
        EXPECT_EQ(occurrences(r.lines, "NEXT COMMAND"), 1) << r.output;
        EXPECT_FALSE(dir.exists("out.phm"));
    }
    TempDir base, wide;
    write_field(base);
    write_field(wide);
    const XovRun b = run_xov(base, kFind + tail);
    const XovRun r = run_xov(wide, "set iapis 448\n" + kFind + tail);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(occurrences(r.lines, " *** iapis"), 0) << r.output;
    EXPECT_EQ(occurrences(r.lines, "NEXT COMMAND"), 1) << r.output;
    EXPECT_EQ(occurrences(r.lines, "Enter MAX obj DIAMETER in integer pixels [ 41]"), 1) << r.output;
    EXPECT_EQ(occurrences(r.lines, "  +++ sky ring narrowed to the aperture table: sky diameter 455 for iapis 448 and largest diameter  41 +++"), 1)
        << r.output;
    ASSERT_TRUE(base.exists("out.phm")) << b.output;
    ASSERT_TRUE(wide.exists("out.phm")) << r.output;
    const std::vector<std::string> phm = split_lines(wide.read("out.phm"));
    ASSERT_GE(phm.size(), 2u);
    EXPECT_NE(phm[1].find("SKY APERT:455  1ST APERT:  3  LAST APERT: 41"), std::string::npos) << phm[1];
    // The seven stars: the magnitudes of the defaults within their noise.
    const std::map<int, xovtest::PhmRow> want = xovtest::phm_rows(base.read("out.phm")), got = xovtest::phm_rows(wide.read("out.phm"));
    ASSERT_EQ(got.size(), want.size());
    ASSERT_GE(want.size(), 7u);
    for (const auto& [n, w] : want) EXPECT_NEAR(got.at(n).mag, w.mag, 0.03 + 3.0 * 1.0857 / std::min(w.sn, got.at(n).sn)) << "object " << n;
}
