// Plots read from their pages as a person reads them: each plot written to
// PostScript, its axis numbers taken from the page's text and its marks
// from the rendered page.  A bright pixel must stand at the numbers of its
// I and J, and the cursor put where the pixel is drawn must read it.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "support/pageread.h"
#include "support/plotrun.h"
#include "support/testsupport.h"

namespace {

using xovtest::mark_near;
using xovtest::PageReading;
using xovtest::plot_env;
using xovtest::read_page;
using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::XovRun;

struct Pixel {
    int i, j;
};
// 40 x 30 pixels: a sky of 100 with a ripple of +-2 and two bright pixels
// of 120, far from the centre and from each other.
constexpr Pixel kStars[] = {{8, 22}, {31, 6}};
constexpr int kStarValue = 120;

void write_stars(const TempDir& dir) {
    xovtest::write_picture(dir, "stars.fits", 40, 30, [](int i, int j) {
        for (const Pixel& s : kStars)
            if (s.i == i && s.j == j) return kStarValue;
        return 98 + (i * 7 + j * 13) % 5;
    });
    dir.write("stars.txt", "a 8 22\nb 31 6\n");
}

const std::string kStart = "rdis 1 stars\nset ipgdate 0\n";
// The two stars into list 1.
const std::string kList = "posf\nfrpo 1\nstars.txt\n1 1\n2 3\nq\n";
// The section of the whole picture by its corners, sky and bounds kept.
const std::string kGraySection = "1 1\n40 30\n\n\n";
// Three levels between the ripple and the bright pixels, confirmed.
const std::string kLevels = "\n3\nu\n105\n110\n115\n\n";

// A plot command with the file it writes and the orientation of the page:
// j_across when J runs along the horizontal axis.
struct PagePlot {
    std::string name, script, file;
    bool j_across;
};

const PagePlot kPlots[] = {
    {"cplt", "cplt 1 /ps\n20 15\n40 30\n" + kLevels, "pgplot.ps", true},
    {"pgim orientation 0", "set iorient 0\npgim 1 /ps\n" + kGraySection + "stars\n", "stars.gray", true},
    {"pgim orientation 1", "set iorient 1\npgim 1 /ps\n" + kGraySection + "stars\n", "stars.gray", false},
    {"nhar", kList + "nhar 1 stars 2.5\n/ps\n", "stars.map", true},
};

// Runs a plot and reads its page; the page's error is empty when read.
PageReading plot_page(const TempDir& dir, const PagePlot& p) {
    write_stars(dir);
    dir.write("keys.txt", "");
    const XovRun r = run_xov(dir, kStart + p.script + "stop\n", plot_env(dir));
    EXPECT_EQ(r.status, 0) << r.output;
    if (!dir.exists(p.file)) {
        PageReading none;
        none.error = p.file + " not written:\n" + r.output;
        return none;
    }
    return read_page(dir.file(p.file));
}

TEST(PlotPages, BrightPixelsStandAtTheirPrintedNumbers) {
    for (const PagePlot& p : kPlots) {
        SCOPED_TRACE(p.name);
        TempDir dir;
        const PageReading page = plot_page(dir, p);
        ASSERT_TRUE(page.error.empty()) << page.error;
        for (const Pixel& s : kStars) {
            const double h = p.j_across ? s.j : s.i, v = p.j_across ? s.i : s.j;
            const xovtest::MarkReading m = mark_near(page, h, v);
            ASSERT_TRUE(m.found);
            EXPECT_NEAR(m.h, h, 0.25) << "pixel " << s.i << "," << s.j;
            EXPECT_NEAR(m.v, v, 0.25) << "pixel " << s.i << "," << s.j;
        }
    }
}

// The readouts of key "c": with_ij, a blank, y and x (8 columns with 2
// decimals), three blanks, I and J (5 columns) and the pixel (6 columns),
// as the section plots print them; else a blank, y and x (6 columns with 1
// decimal) and the pixel, as "sdis" prints them.  A readout may follow the
// question answered before the cursor was read, on the same line.
struct Readout {
    int i = 0, j = 0, value = 0;
};
std::vector<Readout> readouts(const std::vector<std::string>& lines, bool with_ij) {
    static const std::regex long_re(R"(^ [ \-\d]{4}\d\.\d\d[ \-\d]{4}\d\.\d\d   ([ \-\d]{4}\d)([ \-\d]{4}\d)([ \-\d]{5}\d)$)");
    static const std::regex short_re(R"(^ [ \-\d]{3}\d\.\d[ \-\d]{3}\d\.\d([ \-\d]{5}\d)$)");
    const std::size_t width = with_ij ? 36 : 19;
    std::vector<Readout> v;
    for (const std::string& l : lines) {
        if (l.size() < width) continue;
        const std::string tail = l.substr(l.size() - width);
        std::smatch m;
        if (with_ij && std::regex_match(tail, m, long_re))
            v.push_back({std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3])});
        else if (!with_ij && std::regex_match(tail, m, short_re))
            v.push_back({0, 0, std::stoi(m[1])});
    }
    return v;
}

// The cursor keys "c" at the drawn centres of the bright pixels, as the
// page shows them, and "h".
std::string keys_at_drawn_centres(const PageReading& page, bool j_across) {
    std::string keys;
    for (const Pixel& s : kStars) {
        const xovtest::MarkReading m = mark_near(page, j_across ? s.j : s.i, j_across ? s.i : s.j);
        EXPECT_TRUE(m.found);
        keys += std::to_string(m.h) + " " + std::to_string(m.v) + " c\n";
    }
    return keys + "1 1 h\n";
}

TEST(PlotPages, CursorAtTheDrawnCentreReadsThatPixel) {
    // The same plots on the screen (the cursor read from a script).
    struct Screen {
        std::size_t plot;
        std::string script;
    };
    const Screen screens[] = {
        {0, "cplt 1\n20 15\n40 30\n" + kLevels},
        {1, "set iorient 0\npgim 1\n" + kGraySection},
        {2, "set iorient 1\npgim 1\n" + kGraySection},
    };
    for (const Screen& s : screens) {
        const PagePlot& p = kPlots[s.plot];
        SCOPED_TRACE(p.name);
        TempDir dir;
        const PageReading page = plot_page(dir, p);
        ASSERT_TRUE(page.error.empty()) << page.error;
        dir.write("keys.txt", keys_at_drawn_centres(page, p.j_across));
        const XovRun r = run_xov(dir, kStart + s.script + "stop\n", plot_env(dir));
        ASSERT_EQ(r.status, 0) << r.output;
        const std::vector<Readout> got = readouts(r.lines, true);
        ASSERT_EQ(got.size(), 2u) << r.output;
        for (std::size_t k = 0; k < 2; ++k) {
            EXPECT_EQ(got[k].i, kStars[k].i) << r.output;
            EXPECT_EQ(got[k].j, kStars[k].j) << r.output;
            EXPECT_EQ(got[k].value, kStarValue) << r.output;
        }
    }
}

TEST(PlotPages, SdisCursorAtTheDrawnCentreReadsThatPixel) {
    // The display's hard copy (key "p", drawn at the next page, key "e"),
    // then the cursor on the screen where that page shows the pixels.
    TempDir dir;
    write_stars(dir);
    dir.write("keys.txt", "15 20 p\n15 20 e\n15 20 h\n");
    const XovRun first = run_xov(dir, kStart + "sdis 1\n2.5\nstars\n\n2.5\nstop\n", plot_env(dir));
    ASSERT_EQ(first.status, 0) << first.output;
    ASSERT_TRUE(dir.exists("stars.map")) << first.output;
    const PageReading page = read_page(dir.file("stars.map"), 250);
    ASSERT_TRUE(page.error.empty()) << page.error;
    for (const Pixel& s : kStars) {
        const xovtest::MarkReading m = mark_near(page, s.j, s.i);
        ASSERT_TRUE(m.found);
        EXPECT_NEAR(m.h, s.j, 0.25);
        EXPECT_NEAR(m.v, s.i, 0.25);
    }
    dir.write("keys.txt", keys_at_drawn_centres(page, true));
    const XovRun r = run_xov(dir, kStart + "sdis 1\n2.5\nstop\n", plot_env(dir));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<Readout> got = readouts(r.lines, false);
    ASSERT_EQ(got.size(), 2u) << r.output;
    for (const Readout& g : got) EXPECT_EQ(g.value, kStarValue) << r.output;
}

}  // namespace

namespace {

TEST(PlotPages, LabelledGrayPlotKeepsItsNumberedBox) {
    // With labels on, a blank answer to the thickness and size question
    // (the defaults offered) and an answer of 0 draw the box at 1 and 1.0.
    for (const std::string answer : {"", "0 0"}) {
        SCOPED_TRACE("answer '" + answer + "'");
        TempDir dir;
        write_stars(dir);
        dir.write("keys.txt", "");
        const XovRun r = run_xov(dir,
                                 kStart + "set ilabel 1\nset iorient 0\npgim 1 /ps\n" + kGraySection + "stars\n" + answer +
                                     "\nt\n\n\n\nend\nstop\n",
                                 plot_env(dir));
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("  Enter label plot thickness and char. siz:(dflt:  1.  1.00): "), std::string::npos)
            << r.output;
        const std::vector<std::string> log = xovtest::plot_log(dir);
        const auto env = std::find_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("pgenv", 0) == 0; });
        ASSERT_NE(env, log.end());
        ASSERT_GE(env - log.begin(), 2);
        EXPECT_EQ(*(env - 2), "pgslw 1");
        EXPECT_EQ(*(env - 1), "pgsch 1.0");
        const PageReading page = read_page(dir.file("stars.gray"));
        ASSERT_TRUE(page.error.empty()) << page.error;
        EXPECT_GE(page.across.numbers, 3);
        EXPECT_GE(page.up.numbers, 3);
    }
}

TEST(PlotPages, HardCopyOfTheMenuAtTheWidthAsked) {
    // A map on the screen, then key "p" of its menu with "/ps" and a
    // thickness: the hard copy is drawn at that width; on the page its
    // frame holds several times the ink of a hard copy at width 1.
    struct Case {
        std::string cmd;
        int width;
    };
    const Case cases[] = {{"hard 1 stars 2.5\n", 1}, {"hard 1 stars 2.5\n", 5}, {"nhar 1 stars 2.5\n", 5}, {"nplt 1 stars\n", 5}};
    int frame_at_1 = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cmd + std::to_string(c.width));
        TempDir dir;
        write_stars(dir);
        dir.write("keys.txt", "15 20 p\n");
        const XovRun r = run_xov(dir, kStart + kList + c.cmd + "/xwin\n/ps\n" + std::to_string(c.width) + "\nstop\n",
                                 plot_env(dir));
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(dir.exists("stars.map")) << r.output;
        const std::vector<std::string> log = xovtest::plot_log(dir);
        const auto open = std::find(log.begin(), log.end(), "pgbeg \"stars.map/ps\"");
        ASSERT_NE(open, log.end()) << dir.read("plot.log");
        const auto env = std::find_if(open, log.end(), [](const std::string& l) { return l.rfind("pgenv", 0) == 0; });
        ASSERT_NE(env, log.end());
        EXPECT_EQ(std::find(open, env, "pgslw 5") != env, c.width == 5) << dir.read("plot.log");
        if (c.cmd.rfind("hard", 0) != 0) continue;
        const PageReading page = read_page(dir.file("stars.map"));
        ASSERT_TRUE(page.error.empty()) << page.error;
        if (c.width == 1)
            frame_at_1 = page.frame_pixels;
        else
            EXPECT_GT(page.frame_pixels, 2 * frame_at_1) << frame_at_1;
    }
}

}  // namespace
