// Gray-scale pictures through the program ("pgim", "npgi", "pgsh"): the
// section prompts, the transform lines, the cursor loop read from a
// script, hard copies named from a title, object marks, and labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/fitsfixture.h"
#include "support/plotrun.h"
#include "support/testsupport.h"

namespace {

using xovtest::find_end;
using xovtest::find_out;
using xovtest::in_order;
using xovtest::plot_env;
using xovtest::plot_log;
using xovtest::plot_log_of;
using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::XovRun;

// 300 x 400 pixels: a sky of 100 with a fixed ripple of +-5 and a star of
// peak 900 at I 200, J 300.
void write_star(const TempDir& dir) {
    const auto pixel = [](int i, int j) {
        const double r2 = (i - 200.0) * (i - 200.0) + (j - 300.0) * (j - 300.0);
        return static_cast<int>(std::lround(95.0 + (i * 7 + j * 13) % 11 + 900.0 * std::exp(-r2 / 18.0)));
    };
    xovtest::write_picture(dir, "star.fits", 300, 400, pixel);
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

// Runs the script (after the star is read into frame 1) with the cursor
// keys given; the orientation parameter is set first (a setting line).
XovRun run_star(const TempDir& dir, const std::string& keys, const std::string& script,
                const std::string& orient = "set iorient 0\n") {
    write_star(dir);
    dir.write("keys.txt", keys);
    return run_xov(dir, "rdis 1 star\n" + orient + script + "stop\n", plot_env(dir));
}

TEST(PgimCmd, SectionPromptsAndTheKeptSection) {
    TempDir dir;
    const XovRun r = run_star(dir, "20 10 h\n20 10 h\n390 295 h\n",
                              "pgim 1 5\n0 0\n10 0\n0 10\n700 400\n51 51\n\n\n"
                              "pgim 1 *\n\n"
                              "pgim 1\n300 395\n310 410\n290 380\n310 410\n\n\n");
    ASSERT_EQ(r.status, 0) << r.output;
    // Before any answer the picture's centre and its whole extent are
    // offered; a refused centre says what is wanted.
    EXPECT_TRUE(in_order(r.lines, {"  ---default device assigned--- ", "    (Enter 0 0 for input of center+extend): "
                                                                         "  Enter center of plot in I,J [  150  200]: "
                                                                         "  **** CO-ORD TOO LARGE OR TOO SMALL ****",
                                   "  *** a section within I 1 to 300, J 1 to 400 wanted",
                                   "  Enter center of plot in I,J [  150  200]: "
                                   "  Enter extend of plot in I and J direction [  300  400]: "
                                   " *** can only plot 670x670 maximum ***"}))
        << r.output;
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
    // The refused corners are not offered back: the section accepted last.
    EXPECT_EQ(count(r.output, "  Enter smallest IJ co-ord [:    1    1]"), 2) << r.output;
    EXPECT_EQ(r.output.find("  Enter smallest IJ co-ord [:  300  395]"), std::string::npos) << r.output;
    // The sky question is left out with "*".
    EXPECT_EQ(count(r.output, "   Current default sky"), 2);

    const std::vector<std::string> imag = plot_log_of(dir, "pgimag ");
    ASSERT_EQ(imag.size(), 3u);
    EXPECT_EQ(imag[0].rfind("pgimag 25 35 1 25 1 35 ", 0), 0u) << imag[0];
    EXPECT_EQ(imag[1].rfind("pgimag 25 35 1 25 1 35 ", 0), 0u) << imag[1];
    EXPECT_EQ(imag[2].rfind("pgimag 11 21 1 11 1 21 ", 0), 0u) << imag[2];
    EXPECT_EQ(plot_log_of(dir, "pgenv "), (std::vector<std::string>{"pgenv 35.0 0.0 25.0 0.0 1 0", "pgenv 35.0 0.0 25.0 0.0 1 0",
                                                               "pgenv 400.0 379.0 300.0 289.0 1 0"}));
    // "h" keeps the window: one start for the three plots.
    EXPECT_EQ(plot_log_of(dir, "pgbeg").size(), 1u);
    EXPECT_TRUE(plot_log_of(dir, "pgend").empty());
}

TEST(PgshCmd, EqualCornersAndTheLargeLimits) {
    TempDir dir;
    // pgsh: the warning answered blank, extents above 1050 x 2100 refused,
    // then corners with equal largest and smallest taken; hard copy on hplot.
    const XovRun r = run_star(dir, "",
                              "pgsh 1 /png\n\n0 0\n100 100\n1100 50\n11 11\n\n\nfirst\n"
                              "pgsh\n\n200 300\n200 300\n\n\nsingle\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(in_order(r.lines, {"  ---Warning: pgsh works on frame 1 only",
                                   "    and draws it as a hard copy  Do you want to continue? [y=dflt/n]:"
                                   "  Enter smallest IJ co-ord [:    0    0]"}))
        << r.output;
    EXPECT_GE(find_end(r.lines, " *** can only plot   1050 X  2100 maximum ***"), 0) << r.output;
    EXPECT_EQ(r.output.find("TR1-6"), std::string::npos);
    EXPECT_EQ(r.output.find("incorrect range"), std::string::npos);
    // The second plot drew the single pixel.
    const std::vector<std::string> imag = plot_log_of(dir, "pgimag ");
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
        const bool large = c.cmd.rfind("pgsh", 0) == 0;
        const XovRun r = run_star(dir, "", c.cmd + "\n" + (large ? "y\n" : "") + kCentred + c.answers);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_GE(find_end(r.lines, "*** plotfile is named: " + c.named), 0) << c.cmd << "\n" << r.output;
        ASSERT_TRUE(dir.exists(c.file)) << c.cmd << "\n" << r.output;
        EXPECT_EQ(dir.read(c.file).substr(0, 4), "%!PS");
        EXPECT_EQ(r.output.find("pgim subcommands"), std::string::npos);
        // The title above the box, no axis labels; no cursor loop.
        EXPECT_EQ(plot_log_of(dir, "pglab ").size(), 1u);
        EXPECT_EQ(plot_log_of(dir, "pgend").size(), 1u);
        if (c.cmd.find("print") != std::string::npos) {
            EXPECT_EQ(count(r.output, "  Enter printer device name: /(v)ps,/(v)imp,/gplot: "), 2);
        }
    }
}

// The readout of key "c" at the star's pixel (I 200, J 300), value 1004.
const std::string kReadout = "   200.00  300.00     200  300  1004";

// The index of the line ending with text from `from` on, checking the
// empty lines in front of it: exactly n.
::testing::AssertionResult readout_after(const std::vector<std::string>& lines, const std::string& text, int& from, int n) {
    const int k = find_end(lines, text, from);
    if (k < 0) return ::testing::AssertionFailure() << "no readout after line " << from;
    int empty = 0;
    while (k - empty - 1 >= 0 && lines[static_cast<std::size_t>(k - empty - 1)].empty()) ++empty;
    from = k + 1;
    if (empty != n) return ::testing::AssertionFailure() << empty << " empty lines before line " << k << ", not " << n;
    return ::testing::AssertionSuccess();
}

// a1 and a2 of an image call.
std::pair<double, double> limits_of(const std::string& imag) {
    std::istringstream is(imag);
    std::string w;
    for (int k = 0; k < 7; ++k) is >> w;
    double a1 = 0, a2 = 0;
    is >> a1 >> a2;
    return {a1, a2};
}

// Sky and sigma as the limits line prints them.
std::pair<double, double> sky_of(const std::vector<std::string>& lines) {
    const std::string l = line_with(lines, " sky=");
    std::istringstream is(l.substr(5));
    double rm = 0, sig = 0;
    std::string w;
    is >> rm >> w >> sig;
    return {rm, sig};
}

TEST(PgimCmd, CursorLoopReadoutsContrastAndZoom) {
    TempDir dir;
    const XovRun r = run_star(dir,
                              "300 200 c\n300 200 c\n300 200 c\n300 200 g\n300 200 c\n300 200 g\n290 190 l\n310 210 x\n"
                              "310 210 r\n300 200 c\n0 0 c\n300 200 h\n",
                              "pgim 1\n" + kCentred + "-1 5\n\n");
    ASSERT_EQ(r.status, 0) << r.output;
    int from = 0;
    // 1, 2 and 3 empty lines; after "g" 1 again; after the zoom 1 and 2.
    for (int n : {1, 2, 3, 1, 1}) EXPECT_TRUE(readout_after(r.lines, kReadout, from, n)) << r.output;
    // Off the frame: the position, I and J, and a blank pixel field.
    EXPECT_TRUE(readout_after(r.lines, "     0.00    0.00       0    0      ", from, 2)) << r.output;
    EXPECT_EQ(count(r.output, "  Enter lower and upper bound in sig (dflt=-2,+8 sig): "), 3);

    const auto [rm, sig] = sky_of(r.lines);
    const std::vector<std::string> imag = plot_log_of(dir, "pgimag ");
    ASSERT_EQ(imag.size(), 4u);
    // -2 and +8; -1 and +5 at the first "g", kept by the blank answer at
    // the second and by the zoom, which draws the same work array.
    const double want[4][2] = {{-2, 8}, {-1, 5}, {-1, 5}, {-1, 5}};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(imag[k].rfind("pgimag 51 51 1 51 1 51 ", 0), 0u) << imag[k];
        EXPECT_NEAR(limits_of(imag[k]).first, rm + want[k][0] * sig, 0.01) << imag[k];
        EXPECT_NEAR(limits_of(imag[k]).second, rm + want[k][1] * sig, 0.02) << imag[k];
    }
    EXPECT_EQ(imag[3].substr(imag[3].find('/')), imag[0].substr(imag[0].find('/')));
    const std::vector<std::string> env = plot_log_of(dir, "pgenv ");
    ASSERT_EQ(env.size(), 4u);
    EXPECT_EQ(env[3], "pgenv 290.0 310.0 190.0 210.0 1 0");
    // "h" leaves the window open.
    EXPECT_EQ(plot_log_of(dir, "pgbeg").size(), 1u);
    EXPECT_TRUE(plot_log_of(dir, "pgend").empty());
}

TEST(PgimCmd, OrientationOneReadout) {
    TempDir dir;
    // Pixel (I, J) at x = I, y = J; the window from ibeg - 1 to iend and
    // from jbeg - 1 to jend.
    const XovRun r = run_star(dir, "200 300 c\n300 200 h\n", "pgim 1\n" + kCentred, "set iorient 1\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_GE(find_out(r.lines, "   300.00  200.00     200  300  1004"), 0) << r.output;
    EXPECT_NE(r.output.find(" TR1-6 174.0 1.0 0.0 274.0 0.0 1.0\n"), std::string::npos) << r.output;
    EXPECT_EQ(plot_log_of(dir, "pgenv "), (std::vector<std::string>{"pgenv 174.0 225.0 274.0 325.0 1 0"}));
}

TEST(PgimCmd, HardCopyFromTheCursorLoop) {
    TempDir dir;
    // "/sun" draws the plot again on the screen; "/ps" opens the hard copy
    // beside the window, and its close ends both.
    const XovRun r = run_star(dir, "300 200 p\n300 200 p\n300 200 h\n", "pgim 1\n" + kCentred + "/sun\n/ps\nm51\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(count(r.output, "  Enter new plot device: /ps,/sun,/tek,/xwin: "), 2);
    EXPECT_EQ(count(r.output, "  pgim subcommands:  h = exit, return to xov;"), 2);
    EXPECT_GE(find_end(r.lines, "*** plotfile is named: m51.gray     "), 0) << r.output;
    EXPECT_EQ(dir.read("m51.gray").substr(0, 4), "%!PS");
    const std::vector<std::string> log = plot_log(dir);
    const auto at = std::find(log.begin(), log.end(), "pgbeg \"m51.gray/ps\"");
    ASSERT_NE(at, log.end()) << dir.read("plot.log");
    // No close between the screen plots and the hard copy.
    EXPECT_EQ(std::count(log.begin(), at, "pgend"), 0);
    EXPECT_EQ(plot_log_of(dir, "pgimag ").size(), 3u);
    EXPECT_NE(std::find(at, log.end(), "pglab \"\" \"\" \"m51\""), log.end());
    EXPECT_EQ(log.back(), "pgend");
    EXPECT_EQ(plot_log_of(dir, "pgend").size(), 1u);
}

TEST(PgimCmd, DevicesThatDoNotOpen) {
    struct Case {
        std::string device, answers;
        bool warned, illegal;
    };
    const Case cases[] = {
        {"/tek", "y\n", true, true},
        {"/tek", "n\n", true, false},
        {"/imp", "m51\n", false, true},
        {"print", "/gplot\nm51\n", false, true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const XovRun r = run_star(dir, "", "pgim 1 " + c.device + "\n" + kCentred + c.answers);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(find_out(r.lines, " +++Warning, pgim on /tek is VERY slow") >= 0, c.warned) << r.output;
        if (c.warned) {
            EXPECT_NE(r.output.find("    Do you want to continue? (y=dflt/n): "), std::string::npos);
        }
        EXPECT_EQ(r.output.find(" **Illegal device name, cannot open plot file **") != std::string::npos, c.illegal)
            << c.device << c.answers << r.output;
        EXPECT_TRUE(plot_log_of(dir, "pgimag").empty());
    }
}

TEST(PgimCmd, PngHardCopyWithTheLimitsOfTheSky) {
    TempDir dir;
    const XovRun r = run_star(dir, "", "pgim 1 print\n" + kCentred + "/png\nstar\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_GE(find_end(r.lines, "*** plotfile is named: pgplot.gray  "), 0) << r.output;
    const std::string png = dir.read("pgplot.gray");
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    const auto be32 = [&](std::size_t at) {
        return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
               (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
    };
    EXPECT_EQ(be32(16), 800u);
    EXPECT_EQ(be32(20), 600u);
    const auto [rm, sig] = sky_of(r.lines);
    EXPECT_GT(sig, 1.0);
    const std::vector<std::string> imag = plot_log_of(dir, "pgimag ");
    ASSERT_EQ(imag.size(), 1u);
    EXPECT_NEAR(limits_of(imag[0]).first, rm - 2 * sig, 0.01);
    EXPECT_NEAR(limits_of(imag[0]).second, rm + 8 * sig, 0.02);
    // The ramp runs from the background colour to the foreground colour.
    const std::vector<std::string> ctab = plot_log_of(dir, "pgctab ");
    ASSERT_EQ(ctab.size(), 1u);
    EXPECT_EQ(ctab[0], "pgctab 2 0.0 1.0 1.0 1.0 1.0 0.0 0.0 0.0 / 1.0 0.5");
}

// 40 objects on a picture of 300 x 400 in list 2, and frames enough for
// frame 7.
void write_objects(const TempDir& dir) {
    std::string cat;
    for (int k = 1; k <= 40; ++k) cat += "s" + std::to_string(k) + " " + std::to_string(180 + k) + " " + std::to_string(280 + k) + "\n";
    dir.write("cat.txt", cat);
    xovtest::write_parmfile(dir, {{78, " 500    /  nu"}, {79, " 500    /  nv"}});
}

TEST(NpgiCmd, MarksOfTheFramesList) {
    struct Case {
        int frame;
        std::size_t marks;
        bool refused;
    };
    const Case cases[] = {{2, 40, false}, {3, 0, false}, {7, 0, true}};
    for (const Case& c : cases) {
        TempDir dir;
        write_star(dir);
        write_objects(dir);
        dir.write("keys.txt", "300 200 c\n300 200 h\n");
        const std::string f = std::to_string(c.frame);
        const XovRun r = run_xov(dir,
                                 "rdis " + f + " star\nset iorient 0\nposf\nfrpo 2\ncat.txt\n1 1\n2 3\nq\nnpgi " + f + "\n" +
                                     kCentred + "stop\n",
                                 plot_env(dir));
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_EQ(plot_log_of(dir, "pgimag ").size(), 1u) << r.output;
        const std::vector<std::string> marks = plot_log_of(dir, "pgpt1 ");
        EXPECT_EQ(marks.size(), c.marks) << c.frame;
        for (std::size_t k = 0; k < marks.size(); ++k) {
            // Object k + 1 at I 181 + k, J 281 + k: x = J, y = I.
            const int i = 181 + static_cast<int>(k), j = 281 + static_cast<int>(k);
            EXPECT_EQ(marks[k], "pgpt1 " + std::to_string(j) + ".0 " + std::to_string(i) + ".0 10");
        }
        EXPECT_EQ(find_out(r.lines, " *** OBJECT FILE NUMBER MUST BE <=6 ****") >= 0, c.refused) << r.output;
        // Frame 7: no cursor loop (no readout).
        EXPECT_EQ(r.output.find("  1004") != std::string::npos, !c.refused) << r.output;
    }
}

TEST(PgimCmd, LabelsAndTheDirectionBar) {
    TempDir dir;
    dir.write("m51.lab", " 2  1.20  10\n3 4 0 0.5\nM51\n");
    const XovRun r =
        run_star(dir, "", "set ilabel 2\npgim 1 /ps\n" + kCentred + "m51\n2 1.5\nm51.lab\n0\n10\n50 50\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("  Enter label plot thickness and char. siz:(dflt:  1.  1.00): "), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find(" Labelling: enter filename or t for terminal input: "), std::string::npos);
    const std::vector<std::string> t = plot_log_of(dir, "pgptxt ");
    ASSERT_EQ(t.size(), 3u) << r.output;
    EXPECT_EQ(t[0], "pgptxt 30.0 40.0 0.0 0.5 \"M51\"");
    EXPECT_EQ(plot_log_of(dir, "pgline ").size(), 2u);
    // The frame drawn at the thickness and size entered, then 1 and 1.0.
    const std::vector<std::string> log = plot_log(dir);
    const auto env = std::find_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("pgenv", 0) == 0; });
    ASSERT_NE(env, log.end());
    EXPECT_EQ(*(env - 2), "pgslw 2");
    EXPECT_EQ(*(env - 1), "pgsch 1.5");
    EXPECT_EQ(dir.read("m51.gray").substr(0, 4), "%!PS");
}

// `ilabel` 3, from "set" and from xovarm.dat: the scale bar in kiloparsecs
// is asked for and drawn, one line from the bar's origin as long as the
// angle (in arc seconds) that the size spans at the redshift.
TEST(PgimCmd, KiloparsecScaleBar) {
    // The truth for H0 70, q0 0.5, z 0.5 and 10 kpc: Mattig's relation.
    const double h0 = 70.0, q0 = 0.5, z = 0.5, kpc = 10.0;
    const double mattig = (q0 * z + (q0 - 1.0) * (std::sqrt(1.0 + 2.0 * q0 * z) - 1.0)) / (q0 * q0 * (1.0 + z));
    const double length = kpc * h0 * 206265.0 * (1.0 + z) / (mattig * 2.997925e8);
    for (const bool from_file : {false, true}) {
        TempDir dir;
        std::string set = "set ilabel 3\n";
        if (from_file) {
            xovtest::run_xov(dir, "stop\n");
            std::vector<std::string> lines = xovtest::split_lines(dir.read("xovarm.dat"));
            int n = -1;
            for (std::size_t k = 0; k < lines.size(); ++k)
                if (lines[k].find("/  ILABEL") != std::string::npos) n = static_cast<int>(k) + 1;
            ASSERT_GT(n, 0);
            xovtest::write_parmfile(dir, {{n, " 3    /  ILABEL"}});
            set.clear();
        }
        dir.write("m51.lab", " 2  1.20  10\n3 4 0 0.5\nM51\n");
        const XovRun r = run_star(dir, "", set + "pgim 1 /ps\n" + kCentred + "m51\n2 1.5\nm51.lab\n0\n70 0.5\n0.5 10\n50 50\n");
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output.find("ilabel takes"), std::string::npos) << r.output;
        if (!from_file) {
            EXPECT_NE(r.output.find(" ILABEL = 3 -- "), std::string::npos) << r.output;
        }
        EXPECT_NE(r.output.find("  Enter Hubble constant and q_0 ["), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("  Enter z and size of bar in kpc ["), std::string::npos) << r.output;
        const std::vector<std::string> bars = plot_log_of(dir, "pgline ");
        ASSERT_EQ(bars.size(), 1u) << r.output;
        // "pgline 2 x0 x1 / 2 y0 y1"
        std::istringstream is(bars[0].substr(7));
        int n1 = 0, n2 = 0;
        double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        std::string slash;
        ASSERT_TRUE(static_cast<bool>(is >> n1 >> x0 >> x1 >> slash >> n2 >> y0 >> y1)) << bars[0];
        EXPECT_NEAR(x1 - x0, length, 1e-3 * length) << bars[0];
        EXPECT_NEAR(y1, y0, 1e-4) << bars[0];
        EXPECT_EQ(dir.read("m51.gray").substr(0, 4), "%!PS");
    }
}

TEST(PgimCmd, SectionWithNoPixelOnTheFrameAskedAgain) {
    TempDir dir;
    // Centre I 0 with extents 1: no row of the frame; then 3 x 3.
    const XovRun r = run_star(dir, "1 10 h\n", "pgim 1\n0 0\n0 10\n1 1\n3 3\n\n\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_GE(find_end(r.lines, " *** incorrect range input, try again...."), 0) << r.output;
    const std::vector<std::string> imag = plot_log_of(dir, "pgimag ");
    ASSERT_EQ(imag.size(), 1u);
    EXPECT_EQ(imag[0].rfind("pgimag 1 3 1 1 1 3 ", 0), 0u) << imag[0];
}

TEST(PgshCmd, OtherFramesKept) {
    TempDir dir;
    // Frame 2 holds the picture too; a large section of frame 1 leaves it,
    // also where a work array laid after frame 1 would have begun.
    const XovRun r = run_star(dir, "",
                              "rdis 2 star\ntty 2 150 20 3 3\n\npgsh\ny\n1 1\n300 400\n\n\nbig\n"
                              "tty 2 150 20 3 3\n\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(plot_log_of(dir, "pgimag ").size(), 1u) << r.output;
    std::vector<std::string> rows;
    for (const std::string& l : r.lines)
        if (l.find(" # 150:") != std::string::npos) rows.push_back(l.substr(l.find(" # 150:")));
    ASSERT_EQ(rows.size(), 2u) << r.output;
    EXPECT_EQ(rows[0], rows[1]);
    EXPECT_EQ(rows[0].find("     0     0     0"), std::string::npos) << rows[0];
}

}  // namespace
