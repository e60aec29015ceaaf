// Very bright stars (1e7 to 2.5e9 counts, peaks of 4e5 to 1e8 ADU) measured
// by "auph", "aucp", "xovh" and "psph" through the real program: every
// object line and growth line of the .phm file reads as blank-separated
// numbers (a value too wide for its field is written whole instead of
// running into its neighbour), each against its truth, every field after
// a widened peak stands in its own columns again (the blanks of the
// neighbours' field leave room), and the program's own reader takes the
// same values back; the terminal shows the numbers whole, never
// asterisks.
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
    std::vector<std::size_t> ends;  // the last column of each number of an object line
    std::size_t mag_width, growth_end;  // the growth line's magnitude fields and its last column
};

// The last column (from 1) of each blank-separated word of a line.
std::vector<std::size_t> word_ends(const std::string& l) {
    std::vector<std::size_t> e;
    for (std::size_t k = 0; k < l.size();) {
        while (k < l.size() && l[k] == ' ') ++k;
        const std::size_t b = k;
        while (k < l.size() && l[k] != ' ') ++k;
        if (k > b) e.push_back(k);
    }
    return e;
}

constexpr std::size_t kPeakWord = 7;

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

    const std::vector<std::size_t> tail = {62, 69, 76, 86, 94, 101, 103, 109, 111};
    const auto ends = [&](std::vector<std::size_t> head, bool neighbours) {
        for (std::size_t k = neighbours ? 0 : 1; k < tail.size(); ++k) head.push_back(tail[k]);
        return head;
    };
    const std::vector<Word> words = {
        {"xh", "xovh 1 xh c 21\nn\n\n\nn\nn\n", 17, 4, ends({5, 12, 19, 26, 33, 40, 47, 55}, true), 8, 108},
        {"ps", "rdis 2 br\npsph 1 ps c 21\nn\n", 17, 4, ends({4, 11, 18, 26, 33, 40, 47, 55}, true), 9, 118},
        {"au", "auph 1 au c 21\n\nn\nn\n", 16, 2, ends({4, 11, 18, 26, 33, 40, 47, 55}, false), 8, 108},
        {"ac", "aucp 1 ac c 21\n\nn\nn\n", 17, 2, ends({4, 11, 18, 26, 33, 40, 47, 55}, true), 8, 108},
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
            // Every number in its own columns, the peak (widened from 1e7
            // ADU on) ending in its own or further on; the line as long as
            // its layout.
            const std::vector<std::size_t> we = word_ends(lines[k]);
            ASSERT_EQ(we.size(), w.ends.size()) << "[" << lines[k] << "]";
            for (std::size_t m = 0; m < we.size(); ++m) {
                if (m == kPeakWord)
                    EXPECT_GE(we[m], w.ends[m]) << "[" << lines[k] << "]";
                else
                    EXPECT_EQ(we[m], w.ends[m]) << "word " << m << " [" << lines[k] << "]";
            }
            // The brightest star's peak (1e8 ADU) is wider than its field.
            if (n + 1 == bright_stars().size()) {
                EXPECT_GT(we[kPeakWord], w.ends[kPeakWord]) << "[" << lines[k] << "]";
            }
            EXPECT_EQ(lines[k].size(), 111u) << "[" << lines[k] << "]";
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
            // Its numbers in their columns: list position, code, the
            // magnitude fields and the isolation aperture at the end.
            const std::vector<std::size_t> ge = word_ends(lines[k + 1]);
            ASSERT_GE(ge.size(), 5u);
            EXPECT_EQ(ge[0], 8u);
            EXPECT_EQ(ge[1], 15u);
            EXPECT_EQ(ge[2], 20u);
            for (std::size_t m = 3; m + 1 < ge.size(); ++m) EXPECT_EQ(ge[m], 23 + (m - 2) * w.mag_width) << "[" << lines[k + 1] << "]";
            EXPECT_EQ(ge.back(), w.growth_end) << "[" << lines[k + 1] << "]";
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
