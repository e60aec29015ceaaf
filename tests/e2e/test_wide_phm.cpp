// Very bright stars (1e7 to 2.5e9 counts, peaks of 4e5 to 1e8 ADU) measured
// by "auph", "aucp", "xovh" and "psph" through the real program: every
// object line and growth line of the .phm file reads as blank-separated
// numbers (a value too wide for its field grows the line instead of
// running into its neighbour), each against its truth, and the program's
// own reader takes the same values back; the terminal shows the numbers
// whole, never asterisks.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/fieldfiles.h"
#include "support/picture.h"
#include "support/brightfield.h"
#include "support/starfield.h"
#include "support/testsupport.h"

namespace {

using xovtest::bright_stars;
using xovtest::numbers;
using xovtest::run_xov;
using xovtest::split_lines;
using xovtest::TempDir;

struct Word {
    const char* name;
    std::string script;
    std::size_t object_words;  // numbers of an object line
    int header_lines;          // lines before the first object
};

TEST(WidePhmE2E, BrightStarsReadBackColumnByColumn) {
    TempDir dir;
    xovtest::Picture pict = xovtest::noisy_field(170, 210, 11, bright_stars(), 2.0);
    ASSERT_EQ(xovtest::write_fits(dir.file("br.fits"), {{pict.nu, pict.nv, LONG_IMG, {}, [&](int i, int j) { return pict.at(i, j); }}}), 0);
    std::vector<xovtest::PosEntry> entries;
    for (const auto& s : bright_stars()) {
        const int i = static_cast<int>(std::lround(s.x)), j = static_cast<int>(std::lround(s.y));
        entries.push_back({i, j, 0, pict.at(i, j)});
    }
    dir.write("br.pos", xovtest::pos_text(std::string(60, ' '), entries));

    const std::vector<Word> words = {
        {"xh", "xovh 1 xh c 21\nn\n\n\nn\nn\n", 17, 4},
        {"ps", "rdis 2 br\npsph 1 ps c 21\nn\n", 17, 4},
        {"au", "auph 1 au c 21\n\nn\nn\n", 16, 2},
        {"ac", "aucp 1 ac c 21\n\nn\nn\n", 17, 2},
    };
    std::string script = "set adusat 2000000000\nrdis 1 br\n";
    for (const Word& w : words) script += "rpof 1 br\n" + w.script;
    const auto r = run_xov(dir, script + "stop\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("****"), std::string::npos) << r.output;

    for (const Word& w : words) {
        SCOPED_TRACE(w.name);
        const std::string file = std::string(w.name) + ".phm";
        ASSERT_TRUE(dir.exists(file)) << r.output;
        const auto lines = split_lines(dir.read(file));
        // Object lines follow the header; each opens a block whose growth
        // line gives the list position and the magnitudes.
        std::size_t k = static_cast<std::size_t>(w.header_lines);
        const xov::PhmLoaded back = xovtest::load_phm(dir, file);
        ASSERT_EQ(back.nob, static_cast<int>(bright_stars().size())) << dir.read(file);
        for (std::size_t n = 0; n < bright_stars().size(); ++n) {
            const xovtest::Star& s = bright_stars()[n];
            while (k < lines.size() && lines[k].rfind('#', 0) == 0) ++k;
            ASSERT_LT(k + 1, lines.size());
            std::vector<double> v;
            ASSERT_TRUE(numbers(lines[k], v)) << "[" << lines[k] << "]";
            ASSERT_EQ(v.size(), w.object_words) << "[" << lines[k] << "]";
            EXPECT_EQ(v[0], static_cast<double>(n + 1));
            EXPECT_NEAR(v[1], s.x, 0.5) << "[" << lines[k] << "]";
            EXPECT_NEAR(v[2], s.y, 0.5) << "[" << lines[k] << "]";
            const double m = -2.5 * std::log10(s.flux);
            EXPECT_NEAR(v[4], m, 0.05) << "[" << lines[k] << "]";  // extrapolated magnitude
            EXPECT_LE(v[5], 999.9);
            EXPECT_LE(v[6], 999.9);
            // The peak above the sky: the pixel at the rounded centre.
            const double peak = pict.at(static_cast<int>(std::lround(v[1])), static_cast<int>(std::lround(v[2]))) - 1000.0;
            EXPECT_NEAR(v[7], peak, 0.01 * peak + 30.0) << "[" << lines[k] << "]";
            // Sky, sigma and the class from the end of the line.
            const std::size_t e = v.size();
            EXPECT_NEAR(v[e - 6], 1000.0, 10.0) << "[" << lines[k] << "]";
            EXPECT_GT(v[e - 5], 10.0);
            EXPECT_LE(v[e - 5], 999.99);
            // The program's own reader: the same position, magnitude, S/N,
            // sky, sigma and class.
            EXPECT_NEAR(back.ri[n], v[1], 0.051);
            EXPECT_NEAR(back.rj[n], v[2], 0.051);
            EXPECT_NEAR(back.rmag[n], v[4], 0.006);
            EXPECT_NEAR(back.err[n], v[6], 0.051);
            EXPECT_NEAR(back.sky[n], v[e - 6], 0.001);
            EXPECT_NEAR(back.zsig[n], v[e - 5], 0.001);
            EXPECT_EQ(back.icl[n], static_cast<int>(v[e - 1]));
            // The growth line: list position, code, magnitudes and the
            // isolation aperture.
            std::vector<double> g;
            ASSERT_TRUE(numbers(lines[k + 1], g)) << "[" << lines[k + 1] << "]";
            ASSERT_GE(g.size(), 5u);
            EXPECT_EQ(g[0], entries[n].i);
            EXPECT_EQ(g[1], entries[n].j);
            EXPECT_NEAR(g[g.size() - 2], m, 0.1) << "[" << lines[k + 1] << "]";
            // The next object line follows the continuation line(s).
            k += 2;
            std::vector<double> next;
            while (k < lines.size() && !(numbers(lines[k], next) && next.size() == w.object_words && next[0] == static_cast<double>(n + 2)))
                ++k;
        }
    }
}

}  // namespace
