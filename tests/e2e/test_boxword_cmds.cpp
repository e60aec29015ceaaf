// Box words through the real program: every command that takes a box word
// ("rple", "rpge", "nega", "posi", "car", "par", "sfla") takes it in any
// case and works inside the box only, with its box line; a word in the
// box's place that names no box ("box0", "BOXA", "box12", a bare "2", a
// typo "bo2") is refused and nothing changes.  The change is counted afterwards with "posi" over the
// whole picture of 25000.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>

#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::find_end;
using xovtest::run_xov;
using xovtest::TempDir;

const std::string kRefused = " names no box (BOX1 ... BOX9), nothing done ***";
const std::string kSearchBox = "  .. search in box i=   145  155 j=   145  155";
const std::string kOperatingBox = "  ...operating on I=  145 to  155, J=  145 to  155";

// The number of the last "pixels located" line of a run.
int last_located(const std::vector<std::string>& lines) {
    static const std::regex located(R"(\.\.\.\s+(\d+)\s+pixels located)");
    int n = -1;
    for (const std::string& l : lines) {
        std::smatch m;
        if (std::regex_search(l, m, located)) n = std::stoi(m[1]);
    }
    return n;
}

struct Case {
    const char* what;
    const char* command;  // with its answers
    std::string line;     // a line the command prints (at a line's end), "" for none
    int changed;          // pixels above 25000 afterwards
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class BoxWordCmds : public ::testing::TestWithParam<Case> {};

TEST_P(BoxWordCmds, TakenInAnyCaseOrRefused) {
    const Case& c = GetParam();
    TempDir dir;
    ASSERT_EQ(xovtest::write_fits(dir.file("flat.fits"), {{300, 300, LONG_IMG, {}, [](int, int) { return 25000; }}}), 0);
    const auto r = run_xov(dir, std::string("rdis 1 flat\nboxc 2 150 150 11 11\n") + c.command + "posi 1 25000\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(last_located(r.lines), c.changed) << r.output;
    if (!c.line.empty()) {
        EXPECT_GE(find_end(r.lines, c.line), 0) << c.line << "\n" << r.output;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoxWordCmds,
    ::testing::Values(
        // The box word as the third argument, in capitals: only the 121
        // pixels of the 11 x 11 box are replaced.
        Case{"RpgeCapitals", "rpge 1 20000 BOX2\n\n", kSearchBox, 121},
        Case{"RpleMixedCase", "rple 1 30000 Box2\n\n", kSearchBox, 121},
        Case{"NegaCounts", "nega 1 30000 bOX2\nrple 1 30000 BOX2\n\n", "   ...  121  pixels located", 121},
        Case{"PosiBoxAsSecondWord", "posi 1 BOX2\n20000\nrpge 1 20000 box2\n\n", kSearchBox, 121},
        Case{"CarCapitals", "car 1 +100 BOX2\n", kOperatingBox, 121},
        Case{"ParCapitals", "par \"p1=2*p1\" BOX2\n", kOperatingBox, 121},
        // Words that look like box words but name none: refused, nothing
        // changed, not the whole picture.
        Case{"RpgeBoxA", "rpge 1 20000 BOXA\n", ("  *** BOXA" + kRefused), 0},
        Case{"RpgeBoxZero", "rpge 1 20000 box0\n", ("  *** box0" + kRefused), 0},
        Case{"RpleBoxTwelve", "rple 1 30000 box12\n", ("  *** box12" + kRefused), 0},
        Case{"CarBoxZero", "car 1 +100 box0\n", ("  *** box0" + kRefused), 0},
        Case{"CarOtherWord", "car 1 +100 xyz2\n", ("  *** xyz2" + kRefused), 0},
        Case{"ParBoxA", "par \"p1=2*p1\" BOXA\n", "  *** ERROR *** illegal box number", 0},
        Case{"SflaBoxA", "sfla 1 BOXA\n", ("  *** BOXA" + kRefused), 0},
        // A third word that is no box word at all (a bare box number, a
        // typo) is refused as well, before anything is asked or changed.
        Case{"RpgeBareDigit", "rpge 1 20000 2\n", ("  *** 2" + kRefused), 0},
        Case{"RpleBareDigit", "rple 1 30000 2\n", ("  *** 2" + kRefused), 0},
        Case{"NegaBareDigit", "nega 1 30000 2\n", ("  *** 2" + kRefused), 0},
        Case{"PosiBareDigit", "posi 1 20000 2\n", ("  *** 2" + kRefused), 0},
        Case{"RpgeTypo", "rpge 1 20000 bo2\n", ("  *** bo2" + kRefused), 0}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
