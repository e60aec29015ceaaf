// Surface photometry ("spho", "ssph") through the program: the profile file
// is written only once the profile is measured, so an end of input at any
// question after the file name leaves an older file of that name as it was;
// a whole run moves it aside and writes the profile.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::run_xov;
using xovtest::split_lines;
using xovtest::TempDir;
using xovtest::XovRun;

const std::string kOlder = " an older profile\n   1    0.25  -10.000    0.001\n";

// 60 x 50 pixels: a sky of 1000 and a star of peak 20000 at (30.3, 25.6).
void write_star(const TempDir& dir) {
    const auto pixel = [](int i, int j) {
        const double r2 = (i - 30.3) * (i - 30.3) + (j - 25.6) * (j - 25.6);
        return static_cast<int>(std::lround(1000.0 + 20000.0 * std::exp(-r2 / 4.5)));
    };
    ASSERT_EQ(xovtest::write_fits(dir.file("star.fits"), {{60, 50, LONG_IMG, {}, pixel}}), 0);
}

TEST(SurfPhotCmds, TheProfileFileIsWrittenOnlyWhenMeasured) {
    // The answers after the name, in the order asked: comment, centre,
    // largest diameter, series and its end, sky code, sky uncertainty and,
    // for "ssph", the sector.
    const std::vector<std::string> answers = {"a comment", "30 25", "9", "1 2", "0 0", "", ""};
    for (const std::string word : {"spho", "ssph"}) {
        const std::size_t n = answers.size() + (word == "ssph" ? 1 : 0);
        // End of input at the centre, at the last question, and none.
        for (const std::size_t given : {std::size_t{1}, n - 1, n}) {
            SCOPED_TRACE(word + " with " + std::to_string(given) + " answers");
            TempDir dir;
            write_star(dir);
            dir.write("prof.sfp", kOlder);
            std::string script = "rdis 1 star\n" + word + " 1 prof\n";
            for (std::size_t k = 0; k < given; ++k) script += (k < answers.size() ? answers[k] : "0 180") + "\n";
            const XovRun r = run_xov(dir, script);
            EXPECT_EQ(r.status, 0) << r.output;
            EXPECT_NE(r.output.find("  ...Exit xov: "), std::string::npos) << r.output;
            if (given < n) {
                EXPECT_EQ(dir.read("prof.sfp"), kOlder) << r.output;
                EXPECT_FALSE(dir.exists("prof.sfp.B"));
                continue;
            }
            EXPECT_EQ(dir.read("prof.sfp.B"), kOlder) << r.output;
            const std::vector<std::string> sfp = split_lines(dir.read("prof.sfp"));
            ASSERT_EQ(sfp.size(), 7u) << dir.read("prof.sfp");
            EXPECT_EQ(sfp[0].substr(0, 10), " a comment");
            EXPECT_EQ(sfp[2].substr(0, 4), "   1") << sfp[2];
        }
    }
}

}  // namespace
