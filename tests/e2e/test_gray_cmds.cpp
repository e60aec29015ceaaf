// Gray-scale pictures through the program ("pgim", "npgi", "pgsh"): the
// section prompts, the transform lines, the cursor loop read from a
// script, hard copies named from a title, object marks, and labels.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::find_end;
using xovtest::find_out;
using xovtest::in_order;
using xovtest::run_xov;
using xovtest::split_lines;
using xovtest::TempDir;
using xovtest::XovRun;

// 300 x 400 pixels: a sky of 100 with a fixed ripple of +-5 and a star of
// peak 900 at I 200, J 300.
void write_star(const TempDir& dir) {
    const auto pixel = [](int i, int j) {
        const double r2 = (i - 200.0) * (i - 200.0) + (j - 300.0) * (j - 300.0);
        return static_cast<int>(std::lround(95.0 + (i * 7 + j * 13) % 11 + 900.0 * std::exp(-r2 / 18.0)));
    };
    ASSERT_EQ(xovtest::write_fits(dir.file("star.fits"), {{300, 400, LONG_IMG, {}, pixel}}), 0);
}

std::vector<std::string> plot_env(const TempDir& dir) {
    return {"XOV_CURSOR_SCRIPT=" + dir.file("keys.txt"), "XOV_PLOT_LOG=" + dir.file("plot.log")};
}

std::vector<std::string> log_of(const TempDir& dir, const std::string& prefix) {
    std::vector<std::string> v;
    for (const std::string& l : split_lines(dir.read("plot.log")))
        if (l.rfind(prefix, 0) == 0) v.push_back(l);
    return v;
}

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The numbers of a free-format line after its first word.
std::vector<double> numbers_after(const std::string& line) {
    std::istringstream is(line);
    std::string w;
    is >> w;
    std::vector<double> v;
    while (is >> w) {
        try {
            v.push_back(std::stod(w));
        } catch (...) {
        }
    }
    return v;
}

// The line from `from` on that begins with prefix (after a prompt, if any).
std::string line_with(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const std::string& l : lines) {
        const std::size_t at = l.find(prefix);
        if (at != std::string::npos) return l.substr(at);
    }
    return {};
}

// A centred section of 51 x 51 round the star, sky kept, bounds kept.
const std::string kCentred = "0 0\n200 300\n51 51\n\n\n";

TEST(PgimCmd, SectionPromptsAndTheKeptSection) {
    TempDir dir;
    write_star(dir);
    dir.write("keys.txt", "20 10 h\n20 10 h\n390 295 h\n");
    const XovRun r = run_xov(dir,
                             "rdis 1 star\nset iorient 0\npgim 1 5\n0 0\n10 0\n0 10\n700 400\n51 51\n\n\n"
                             "pgim 1 *\n\n"
                             "pgim 1\n300 395\n310 410\n290 380\n310 410\n\n\nstop\n",
                             plot_env(dir));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(in_order(r.lines, {"  ---default device assigned--- ", "    (Enter 0 0 for input of center+extend): "
                                                                         "  Enter center of plot in I,J [    0    0]: "
                                                                         "  **** CO-ORD TOO LARGE OR TOO SMALL ****"}));
    EXPECT_NE(r.output.find("  Enter smallest IJ co-ord [:    0    0]\n    (Enter 0 0 for input of center+extend): "),
              std::string::npos)
        << r.output;
    EXPECT_EQ(count(r.output, "  **** CO-ORD TOO LARGE OR TOO SMALL ****"), 1);
    EXPECT_EQ(count(r.output, " *** can only plot 670x670 maximum ***"), 1);
    EXPECT_EQ(count(r.output, "  Enter extend of plot in I and J direction ["), 2);
    EXPECT_GE(find_end(r.lines, "  pgim subcommands:  h = exit, return to xov;"), 0) << r.output;
    EXPECT_GE(find_out(r.lines, "                   l,r = zoom within L,R limits."), 0) << r.output;

    // Centre (0, 10) with extents 51: I 1..25, J 1..35, cut to the frame.
    // "*": the same section without questions.  Corners 290..300 and
    // 380..400 (cut to the frame) after 300 = 300 was refused.
    const std::vector<std::string> tr = {" TR1-6 35.0 0.0 -1.0 25.0 -1.0 0.0", " TR1-6 35.0 0.0 -1.0 25.0 -1.0 0.0",
                                         " TR1-6 400.0 0.0 -1.0 300.0 -1.0 0.0"};
    std::vector<std::string> got;
    for (const std::string& l : r.lines)
        if (l.find(" TR1-6 ") != std::string::npos) got.push_back(l.substr(l.find(" TR1-6 ")));
    ASSERT_EQ(got.size(), 3u) << r.output;
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(numbers_after(got[k]), numbers_after(tr[k])) << got[k];
    EXPECT_EQ(numbers_after(line_with(r.lines, " xmin/max ")), (std::vector<double>{35, 0, 25, 0}));
    EXPECT_NE(r.output.find("  ymin/max"), std::string::npos);
    EXPECT_EQ(count(r.output, " *** incorrect range input, try again...."), 1);
    EXPECT_NE(r.output.find("  Enter smallest IJ co-ord [:    1    1]"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("  Enter largest IJ co-ord [   25   35]: "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("  Enter smallest IJ co-ord [:  300  395]"), std::string::npos) << r.output;
    // The sky question is left out with "*".
    EXPECT_EQ(count(r.output, "   Current default sky"), 2);

    const std::vector<std::string> imag = log_of(dir, "pgimag ");
    ASSERT_EQ(imag.size(), 3u);
    EXPECT_EQ(imag[0].rfind("pgimag 25 35 1 25 1 35 ", 0), 0u) << imag[0];
    EXPECT_EQ(imag[1].rfind("pgimag 25 35 1 25 1 35 ", 0), 0u) << imag[1];
    EXPECT_EQ(imag[2].rfind("pgimag 11 21 1 11 1 21 ", 0), 0u) << imag[2];
    EXPECT_EQ(log_of(dir, "pgenv "), (std::vector<std::string>{"pgenv 35.0 0.0 25.0 0.0 1 0", "pgenv 35.0 0.0 25.0 0.0 1 0",
                                                               "pgenv 400.0 379.0 300.0 289.0 1 0"}));
    // "h" keeps the window: one start for the three plots.
    EXPECT_EQ(log_of(dir, "pgbeg").size(), 1u);
    EXPECT_TRUE(log_of(dir, "pgend").empty());
}

TEST(PgshCmd, EqualCornersAndTheLargeLimits) {
    TempDir dir;
    write_star(dir);
    dir.write("keys.txt", "");
    // pgsh: the warning answered blank, extents above 1050 x 2100 refused,
    // then corners with equal largest and smallest taken; hard copy on hplot.
    const XovRun r = run_xov(dir,
                             "rdis 1 star\nset iorient 0\npgsh 1 /png\n\n0 0\n100 100\n1100 50\n11 11\n\n\nfirst\n"
                             "pgsh\n\n200 300\n200 300\n\n\nsingle\nstop\n",
                             plot_env(dir));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(in_order(r.lines, {"  ---Warning: pgsh works on frame 1 only",
                                   "    and it overwrites the other frames  Do you want to continue? [y=dflt/n]:"
                                   "  Enter smallest IJ co-ord [:    0    0]"}))
        << r.output;
    EXPECT_GE(find_end(r.lines, " *** can only plot   1050 X  2100 maximum ***"), 0) << r.output;
    EXPECT_EQ(r.output.find("TR1-6"), std::string::npos);
    EXPECT_EQ(r.output.find("incorrect range"), std::string::npos);
    // The second plot drew the single pixel.
    const std::vector<std::string> imag = log_of(dir, "pgimag ");
    ASSERT_EQ(imag.size(), 2u) << r.output;
    EXPECT_EQ(imag[0].rfind("pgimag 11 11 1 11 1 11 ", 0), 0u) << imag[0];
    EXPECT_EQ(imag[1].rfind("pgimag 1 1 1 1 1 1 ", 0), 0u) << imag[1];
    EXPECT_EQ(dir.read("first.gray").substr(0, 4), "%!PS");
    EXPECT_GE(find_end(r.lines, "*** plotfile is named: single.gray       "), 0) << r.output;
    EXPECT_EQ(dir.read("single.gray").substr(0, 4), "%!PS");
}

TEST(PgshCmd, NoStopsTheCommand) {
    TempDir dir;
    write_star(dir);
    const XovRun r = run_xov(dir, "rdis 1 star\npgsh\nn\nstop\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("Enter smallest IJ"), std::string::npos) << r.output;
}

TEST(PgimCmd, HardCopiesNamedFromTheTitle) {
    struct Case {
        std::string cmd, answers, file, named;
    };
    const Case cases[] = {
        {"pgim 1 /ps", "m51\n", "m51.gray", "m51.gray     "},
        {"pgim 1 /vps", "abcdefghij galaxy\n", "abcdefgh.gray", "abcdefgh.gray"},
        {"pgsh 1 /png", "abcdefghij galaxy\n", "abcdefghij.gray", "abcdefghij.gray   "},
        {"pgim 1 print", "/sun\n/ps\nm51\n", "m51.gray", "m51.gray     "},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_star(dir);
        dir.write("keys.txt", "");
        const bool large = c.cmd.rfind("pgsh", 0) == 0;
        const XovRun r =
            run_xov(dir, "rdis 1 star\nset iorient 0\n" + c.cmd + "\n" + (large ? "y\n" : "") + kCentred + c.answers + "stop\n", plot_env(dir));
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_GE(find_end(r.lines, "*** plotfile is named: " + c.named), 0) << c.cmd << "\n" << r.output;
        ASSERT_TRUE(dir.exists(c.file)) << c.cmd << "\n" << r.output;
        EXPECT_EQ(dir.read(c.file).substr(0, 4), "%!PS");
        EXPECT_EQ(r.output.find("pgim subcommands"), std::string::npos);
        // The title above the box, no axis labels; no cursor loop.
        EXPECT_EQ(log_of(dir, "pglab ").size(), 1u);
        EXPECT_EQ(log_of(dir, "pgend").size(), 1u);
        if (c.cmd.find("print") != std::string::npos) {
            EXPECT_EQ(count(r.output, "  Enter printer device name: /(v)ps,/(v)imp,/gplot: "), 2);
        }
    }
}

}  // namespace
