// Pixel statistics through the real program: "psta" and "pmod" on the
// central 31 x 31 pixels and on a box, "csta", "rsta", "cmod" with the
// column or row on the command line and asked, an empty frame and a
// picture smaller than the central box.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::run_xov;
using xovtest::TempDir;

// A 60 x 50 picture whose pixel (i, j) holds i + 100 j.
void write_picture(const std::string& path) {
    ASSERT_EQ(xovtest::write_fits(path, {{60, 50, LONG_IMG, {}, [](int i, int j) { return i + 100 * j; }}}), 0) << path;
}

// The output lines with a leading command prompt ("xov  n>> ") removed.
std::vector<std::string> unprompted(const std::vector<std::string>& lines) {
    static const std::regex prompt("^xov +[0-9]+>> ");
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(std::regex_replace(l, prompt, "", std::regex_constants::format_first_only));
    return out;
}

TEST(PstatE2E, WindowsBoxesRowsAndColumns) {
    TempDir dir;
    write_picture(dir.file("grad.fits"));
    auto r = run_xov(dir,
                     "rdis 1 grad\n"
                     "psta 1\n"              // central: I 15..45, J 10..40
                     "pmod 1\n"
                     "psta 2\n"              // nothing in frame 2
                     "size 2\n30 20\n"       // zeros, smaller than the central box
                     "psta 2\n"
                     "boxe 1 2 4 1 2\n"      // I 2..4, J 1..2
                     "psta 1\n"
                     "pmod 1\n"
                     "csta 1 25\n"           // column 25 without asking
                     "csta 1\n25\n"          // asked
                     "rsta 1 12\n"
                     "rsta 1 0\n12\n"        // 0: asked
                     "cmod 1 25\n"
                     "rmod 1 99\n"           // beyond the picture: row 50
                     "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> lines = unprompted(r.lines);
    const std::string col25 = "   25# AVERAGE:   2575.00  SIGMA: 1457.738   MAX:   5025  MIN:    125";
    const std::string row12 = "   12# AVERAGE:   1230.50  SIGMA:   17.464   MAX:   1260  MIN:   1201";
    const std::vector<std::string> in_order = {
        "     AVERAGE:   2530.00  SIGMA:  894.938   MAX:   4045 MIN:   1015",
        "   MODE:  2530.000  MED:  2530.000  MEAN:  2530.000  SIG:  894.472   961",
        "     ***** FRAME 2 NOT LOADED ******",
        "   ///// limits out of bound, partial window used...",
        "     AVERAGE:      0.00  SIGMA:    0.003   MAX:      0 MIN:      0",
        "     AVERAGE:    153.00  SIGMA:   54.780   MAX:    204 MIN:    102",
        "   MODE:   153.000  MED:   153.000  MEAN:   153.000  SIG:   50.007     6",
        col25,
        "   Enter column number (I): " + col25,
        row12,
        "   Enter row number (J): " + row12,
        " #  25: MODE:  2575.000  MED:  2575.000  MEAN:  2575.000  SIG: 1443.087    50",
        "   ///// limits out of bound, partial window used...",
        " #  50: MODE:  5030.500  MED:  5030.500  MEAN:  5030.500  SIG:   17.318    60",
    };
    int at = -1;
    for (const auto& l : in_order) {
        int k = -1;
        for (auto n = static_cast<std::size_t>(at + 1); n < lines.size(); ++n)
            if (lines[n] == l) {
                k = static_cast<int>(n);
                break;
            }
        EXPECT_GE(k, 0) << "missing or out of order: [" << l << "]\n" << r.output;
        if (k >= 0) at = k;
    }
    // "csta 1 25" and "rsta 1 12" do not ask: each question appears once.
    int asked = 0;
    for (const auto& l : lines)
        if (l.find("Enter column number") != std::string::npos || l.find("Enter row number") != std::string::npos)
            ++asked;
    EXPECT_EQ(asked, 2) << r.output;
}

}  // namespace
