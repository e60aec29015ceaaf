// The two-level display ("sdis") through the program: the window and its
// sky, the device word, and the keys of its cursor menu read from a cursor
// script, checked in the output and in the drawing log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fieldfiles.h"
#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::find_end;
using xovtest::find_line;
using xovtest::in_order;
using xovtest::run_xov;
using xovtest::split_lines;
using xovtest::TempDir;
using xovtest::XovRun;

constexpr int kNi = 320, kNj = 420;

// Sky 100; the sky box of the window 100 200 300 400 (I 152..182, J
// 252..282) holds 50, so that its sky is 50 with sigma 0 and the band 51
// to 61.  Pixels of 55 lie in that band: three inside the window and three
// just outside it.  A star of 5000 with shoulders of 3000 sits at I 150,
// J 230 (above the band).
int pixel(int i, int j) {
    if (i >= 152 && i <= 182 && j >= 252 && j <= 282) return 50;
    const int in_band[][2] = {{120, 220}, {100, 200}, {300, 400}, {50, 50}, {301, 400}, {120, 199}};
    for (const auto& b : in_band)
        if (i == b[0] && j == b[1]) return 55;
    if (i == 150 && j == 230) return 5000;
    if (i >= 149 && i <= 151 && j >= 229 && j <= 231) return 3000;
    return 100;
}

// The list of frame 1, in J order.
const int kObjects[][2] = {{250, 210}, {200, 300}, {140, 350}, {130, 360}, {120, 380}};

void write_fixture(const TempDir& dir) {
    ASSERT_EQ(xovtest::write_fits(dir.file("field.fits"), {{kNi, kNj, LONG_IMG, {}, pixel}}), 0);
    std::vector<xovtest::PosEntry> entries;
    for (const auto& o : kObjects) entries.push_back({o[0], o[1], 0, pixel(o[0], o[1])});
    dir.write("field.pos", xovtest::pos_text("five objects", entries));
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

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The listing of list 1 at the position-list level: "number code I J".
std::vector<std::string> listed(const XovRun& r, int from) {
    std::vector<std::string> v;
    int at = find_end(r.lines, "    CURRENT POSITION FILE FOR FRAME 1", from);
    if (at < 0) return v;
    for (std::size_t k = static_cast<std::size_t>(at) + 2; k < r.lines.size(); ++k) {
        int n = 0, code = 0, i = 0, j = 0;
        if (std::sscanf(r.lines[k].c_str(), "%d %d %d %d", &n, &code, &i, &j) != 4) break;
        v.push_back(std::to_string(n) + " " + std::to_string(code) + " " + std::to_string(i) + " " + std::to_string(j));
    }
    return v;
}

const std::string kLoad = "rdis 1 field\nrpof 1 field\n";

TEST(SdisCmd, WindowSkyAndTheDotsOfTheBand) {
    TempDir dir;
    write_fixture(dir);
    dir.write("keys.txt", "300 200 s\n300 200 h\n");
    const XovRun r = run_xov(dir, kLoad + "sdis 1 100 200 300 400\n\nsdis 1 /ps\nstop\n", plot_env(dir));
    ASSERT_EQ(r.status, 0) << r.output;
    // The sky of the box one third into the window (50, not the 100 around).
    EXPECT_TRUE(in_order(r.lines, {"  Sky=      50.0  sigma/pix=     0.00"})) << r.output;
    EXPECT_NE(r.output.find("   ENTER plot level in units of sigma (dflt=2.5): "), std::string::npos);
    EXPECT_GE(find_end(r.lines, " *** illegal device for interactive sdis ***"), 0) << r.output;
    // One device opened (the "/ps" word opens nothing), the box over the
    // window with J falling to the right and I upwards.
    EXPECT_EQ(log_of(dir, "pgbeg").size(), 1u);
    EXPECT_EQ(log_of(dir, "pgenv"), std::vector<std::string>{"pgenv 400.0 200.0 300.0 100.0 1 0"});
    EXPECT_EQ(log_of(dir, "pglab"), std::vector<std::string>{"pglab \"J/y Axis\" \"I/x axis\" \"F#\""});
    // Key "s": the three pixels of the band inside the window, and only
    // those, as dots at x = J, y = I.
    EXPECT_EQ(log_of(dir, "pgpt "), (std::vector<std::string>{"pgpt 1 200.0 / 1 100.0 -1", "pgpt 1 220.0 / 1 120.0 -1",
                                                               "pgpt 1 400.0 / 1 300.0 -1"}));
    // "h" keeps the screen open.
    EXPECT_TRUE(log_of(dir, "pgend").empty());
}

TEST(SdisCmd, ListMarksReadingsBoxesAndHelp) {
    TempDir dir;
    write_fixture(dir);
    dir.write("keys.txt", "300 200 n\n300 200 N\n300 200 m\n220 120 c\n220 120 b\n300 200 ?\n220 120 t\n300 200 h\n");
    const XovRun r = run_xov(dir, kLoad + "sdis 1 100 200 300 400\n\n1\n12 5 5\n3 11 21\n\n\ncurp 1\nbox 3\nstop\n", plot_env(dir));
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<std::string> want10, want10n, want7;
    int n = 0;
    for (const auto& o : kObjects) {
        const std::string at = std::to_string(o[1]) + ".0 " + std::to_string(o[0]) + ".0";
        want10.push_back("pgpt1 " + at + " 10");
        want10n.push_back("pgpt1 " + at + " 10");
        // The number 0.019 of the window's I extent (200) above the mark.
        char text[64];
        std::snprintf(text, sizeof text, "pgtext %d.0 %.1f \"%-4d\"", o[1], o[0] - 3.8, ++n);
        want10n.push_back(text);
        want7.push_back("pgpt1 " + at + " 7");
    }
    const std::vector<std::string> lg = split_lines(dir.read("plot.log"));
    const auto has_run = [&lg](std::vector<std::string> run) { return std::search(lg.begin(), lg.end(), run.begin(), run.end()) != lg.end(); };
    want10.insert(want10.begin(), "pgsci 13");
    want10n.insert(want10n.begin(), "pgsci 13");
    want7.insert(want7.begin(), "pgsci 8");
    EXPECT_TRUE(has_run(want10)) << dir.read("plot.log");
    EXPECT_TRUE(has_run(want10n)) << dir.read("plot.log");
    EXPECT_TRUE(has_run(want7)) << dir.read("plot.log");
    EXPECT_NE(r.output.find(" Enter posf number: "), std::string::npos);
    // Keys "c" and "b": position and value; both readings saved for "curp".
    EXPECT_EQ(count_of(r.output, "  120.0 220.0    55\n"), 2u) << r.output;
    EXPECT_EQ(count_of(r.output, "    120     220        55   sdis"), 2u) << r.output;
    // Box 12 asked again; box 3 of 11 x 21 around the cursor pixel.
    EXPECT_EQ(count_of(r.output, " Enter BOX# & extends in I,J:(!3 integers!): "), 2u);
    EXPECT_GE(find_end(r.lines, "  ...Box# 3   I=  115 to  125,   J=  210 to  230"), 0) << r.output;
    // Key "?": the cursor page of the help, then its keyword question.
    EXPECT_GE(find_line(r.lines, "  sdis/cplt CURSOR COMMANDS:"), 0) << r.output;
    EXPECT_NE(r.output.find("  Enter keyword for list: "), std::string::npos);
    // Key "t": a 7 x 7 table around the cursor pixel, also in the print file.
    EXPECT_GE(find_end(r.lines, " F 1<--J  # 223 # 222 # 221 # 220 # 219 # 218 # 217"), 0) << r.output;
    EXPECT_GE(find_line(split_lines(dir.read("fort.8")), " # 120:     100   100   100    55   100   100   100"), 0);
}

TEST(SdisCmd, AddingAndDeletingObjects) {
    TempDir dir;
    write_fixture(dir);
    // "a" beside the star; then in a second display "d", "x" where no
    // object lies within one pixel, and "x" beside an object.
    dir.write("keys.txt", "229 149 a\n300 200 h\n300 200 d\n262 262 x\n299 201 x\n300 200 h\n");
    const XovRun r = run_xov(dir, kLoad + "sdis 1 100 200 300 400\n\nposf\nt 1\nxov\nsdis 1\n\n2 4-5\nposf\nt 1\nxov\nstop\n",
                             plot_env(dir));
    ASSERT_EQ(r.status, 0) << r.output;
    const int second = find_end(r.lines, "    CURRENT POSITION FILE FOR FRAME 1") + 1;
    // The brightest pixel of the 3 x 3 around (149, 229) went in, in J order.
    EXPECT_EQ(listed(r, 0), (std::vector<std::string>{"1 0 250 210", "2 1 150 230", "3 0 200 300", "4 0 140 350", "5 0 130 360",
                                                       "6 0 120 380"}))
        << r.output;
    EXPECT_EQ(log_of(dir, "pgpt1"), (std::vector<std::string>{"pgpt1 230.0 150.0 8", "pgpt1 300.0 200.0 5"}));
    EXPECT_GE(find_end(r.lines, " Enter obj #s to be deleted "), 0) << r.output;
    // Objects 2, 4 and 5 deleted, then the one at (200, 300) by "x".
    EXPECT_EQ(listed(r, second), (std::vector<std::string>{"1 0 250 210", "2 0 120 380"})) << r.output;
    EXPECT_EQ(log_of(dir, "pgsch"), (std::vector<std::string>{"pgsch 2.0", "pgsch 1.0"}));
}

TEST(SdisCmd, KeysOffTheFrameAndOnAFrameWithoutList) {
    TempDir dir;
    write_fixture(dir);
    // Frame 3 has no list; then on frame 1 the keys that read a pixel, with
    // the cursor beyond the picture (J 500 > 420).
    dir.write("keys.txt", "300 200 n\n300 200 a\n300 200 d\n300 200 h\n500 200 c\n500 200 b\n500 250 a\n500 250 x\n300 200 h\n");
    const XovRun r = run_xov(dir, kLoad + "rdis 3 field\nsdis 3\n\nsdis 1\n\ncurp 1\nposf\nt 1\nxov\nstop\n", plot_env(dir));
    ASSERT_EQ(r.status, 0) << r.output;
    const int refused = find_end(r.lines, "  *** OBJECT FILE NUMBER MUST BE <=  2   ****");
    ASSERT_GE(refused, 0) << r.output;
    EXPECT_EQ(r.lines[static_cast<std::size_t>(refused) + 1], "  FRAME #>= 2 , NO POSITION FILE");
    EXPECT_EQ(r.lines[static_cast<std::size_t>(refused) + 2], "  FRAME #>= 2 , NO POSITION FILE");
    EXPECT_EQ(r.output.find("Enter BOX#"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("sdis\n"), std::string::npos) << r.output;
    EXPECT_TRUE(log_of(dir, "pgpt1").empty());
    EXPECT_EQ(listed(r, 0).size(), 5u) << r.output;
}

TEST(SdisCmd, ZoomUnzoomAndTheGivenWindow) {
    TempDir dir;
    write_fixture(dir);
    // "l" "l": cancelled.  "l" "r" less than a pixel apart in J: ignored.
    // "l" "r": zoom to J 220..380, I 120..280.  "z" "z": cancelled.  "v" "z":
    // the corners ordered, beyond the frame clamped.  "u": the whole frame.
    // "y": the window of the command.
    dir.write("keys.txt",
              "300 200 l\n350 250 l\n"
              "300.2 250 l\n300 120 r\n"
              "380 280 l\n220 120 r\n"
              "300 200 z\n300 200 z\n"
              "250 150 v\n500 400 z\n"
              "300 200 u\n"
              "300 200 y\n"
              "300 200 h\n");
    const XovRun r = run_xov(dir, kLoad + "sdis 1 100 200 300 400\n\n\n\n\n\n\nstop\n", plot_env(dir));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(log_of(dir, "pgenv"), (std::vector<std::string>{"pgenv 400.0 200.0 300.0 100.0 1 0", "pgenv 380.0 220.0 280.0 120.0 1 0",
                                                               "pgenv 420.0 250.0 320.0 150.0 1 0", "pgenv 420.0 1.0 320.0 1.0 1 0",
                                                               "pgenv 400.0 200.0 300.0 100.0 1 0"}))
        << r.output;
    // A new sky for each new window: five sky lines and level questions.
    EXPECT_EQ(count_of(r.output, "  Sky="), 5u);
    EXPECT_EQ(count_of(r.output, "   ENTER plot level in units of sigma (dflt=2.5): "), 5u);
}

// The drawing calls of the hard copy m51.map of the fixture's window: its
// box, labels and the dots of the band, then the file closed.
const std::vector<std::string> kHardCopyCalls{"pgbeg \"m51.map/ps\"",
                                              "pgask 0",
                                              "pgenv 400.0 200.0 300.0 100.0 1 0",
                                              "pglab \"J/y Axis\" \"I/x axis\" \"F#\"",
                                              "pgpt 1 200.0 / 1 100.0 -1",
                                              "pgpt 1 220.0 / 1 120.0 -1",
                                              "pgpt 1 400.0 / 1 300.0 -1",
                                              "pgend"};

TEST(SdisCmd, HardCopyAtTheNextRedrawThenTheScreenAgain) {
    TempDir dir;
    write_fixture(dir);
    dir.write("keys.txt", "300 200 p\n300 200 y\n300 200 h\n");
    const XovRun r = run_xov(dir, kLoad + "sdis 1 100 200 300 400\n\nm51 field\n\n\nstop\n", plot_env(dir));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("  Enter title,    20 characters maximum:\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("   Enter plot device name (/xwin,/tek,/sun,\n       default=/ps : "), std::string::npos) << r.output;
    EXPECT_GE(find_end(r.lines, "   --- PG Plot-file named: m51.map         "), 0) << r.output;
    ASSERT_TRUE(dir.exists("m51.map")) << dir.read("plot.log");
    EXPECT_EQ(dir.read("m51.map").substr(0, 4), "%!PS");
    // The screen closed, the file drawn with its box, labels and dots and
    // closed, then the screen opened again with the box alone.
    const std::vector<std::string> lg = split_lines(dir.read("plot.log"));
    std::vector<std::string> want{"pgend"};
    want.insert(want.end(), kHardCopyCalls.begin(), kHardCopyCalls.end());
    want.push_back("pgbeg \"/null\"");
    EXPECT_NE(std::search(lg.begin(), lg.end(), want.begin(), want.end()), lg.end()) << dir.read("plot.log");
    EXPECT_EQ(lg.back(), "pglab \"J/y Axis\" \"I/x axis\" \"F#\"");
}

// Key "p" and then "h": the hard copy chosen is drawn as the display
// ends (box, labels and the dots of the band), so that it is not lost, and
// the next command's keys are read as ever.
TEST(SdisCmd, HardCopyChosenThenHomeIsWrittenAsTheDisplayEnds) {
    TempDir dir;
    write_fixture(dir);
    dir.write("keys.txt", "300 200 p\n300 200 h\n300 200 c\n300 200 h\n");
    const XovRun r =
        run_xov(dir, kLoad + "sdis 1 100 200 300 400\n\nm51 field\n\nsdis 1 100 200 300 400\n\nstop\n", plot_env(dir));
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(dir.exists("m51.map")) << dir.read("plot.log");
    const std::string ps = dir.read("m51.map");
    EXPECT_EQ(ps.substr(0, 4), "%!PS");
    EXPECT_NE(ps.find("%%EOF"), std::string::npos);
    const std::vector<std::string> lg = split_lines(dir.read("plot.log"));
    EXPECT_NE(std::search(lg.begin(), lg.end(), kHardCopyCalls.begin(), kHardCopyCalls.end()), lg.end()) << dir.read("plot.log");
    // The second display reads its keys: "c" at J 300, I 200.
    EXPECT_NE(r.output.find("  200.0 300.0   100\n"), std::string::npos) << r.output;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find("m51.map."), std::string::npos) << e.path();
}

TEST(SdisCmd, NewFrameKeepsTheSkyAndIsClippedToItsPicture) {
    TempDir dir;
    write_fixture(dir);
    // Frame 2 first holds a 320 x 420 picture of 105 everywhere, then a
    // 150 x 150 picture of 100 with two pixels of 105: the store keeps the
    // first picture's values beyond the second's edges.
    ASSERT_EQ(xovtest::write_fits(dir.file("full.fits"), {{kNi, kNj, LONG_IMG, {}, [](int, int) { return 105; }}}), 0);
    ASSERT_EQ(xovtest::write_fits(dir.file("small.fits"), {{150, 150, LONG_IMG, {}, [](int i, int j) {
                                                                return (i == 10 && j == 20) || (i == 150 && j == 150) ? 105 : 100;
                                                            }}}),
              0);
    dir.write("keys.txt", "300 200 f\n300 200 s\n300 200 h\n");
    // The whole of frame 1: sky 100, sigma 0, band 101 to 111.
    const XovRun r = run_xov(dir, "rdis 1 field\nrdis 2 full\nrdis 2 small\nsdis 1\n\n2\n\nstop\n", plot_env(dir));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("  Enter new frame #: "), std::string::npos) << r.output;
    EXPECT_EQ(count_of(r.output, "  Sky=     100.0  sigma/pix=     0.00"), 2u) << r.output;
    EXPECT_EQ(log_of(dir, "pgpt "), (std::vector<std::string>{"pgpt 1 20.0 / 1 10.0 -1", "pgpt 1 150.0 / 1 150.0 -1"}));
    EXPECT_EQ(log_of(dir, "pgenv").size(), 2u);
}

}  // namespace
