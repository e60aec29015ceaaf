// Interactive re-centring ("ccen") through the program, on a frame of
// Gaussian stars whose list positions are offset by known amounts.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/fieldfiles.h"
#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::find_end;
using xovtest::in_order;
using xovtest::run_xov;
using xovtest::split_lines;
using xovtest::TempDir;
using xovtest::XovRun;

constexpr int kSize = 250;

struct Star {
    double i, j, peak;
    bool point;  // all its light in one pixel
};

// A sky of 100 with the stars (Gaussian of sigma 1.5 pixels).
void write_frame(const TempDir& dir, const std::vector<Star>& stars) {
    const auto pixel = [&stars](int i, int j) {
        double v = 100.0;
        for (const Star& s : stars) {
            if (s.point) {
                if (i == static_cast<int>(s.i) && j == static_cast<int>(s.j)) v += s.peak;
                continue;
            }
            const double r2 = (i - s.i) * (i - s.i) + (j - s.j) * (j - s.j);
            v += s.peak * std::exp(-r2 / (2.0 * 1.5 * 1.5));
        }
        return static_cast<int>(std::lround(v));
    };
    ASSERT_EQ(xovtest::write_fits(dir.file("stars.fits"), {{kSize, kSize, LONG_IMG, {}, pixel}}), 0);
}

// The list: positions and codes, in the order given.
void write_list(const TempDir& dir, const std::vector<std::array<int, 3>>& objs) {
    std::vector<xovtest::PosEntry> entries;
    for (const auto& o : objs) entries.push_back({o[0], o[1], o[2], 100});
    dir.write("stars.pos", xovtest::pos_text("offset stars", entries));
}

const std::string kLoad = "rdis 1 stars\nrpof 1 stars\n";

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The lines from `from` on that begin with `prefix`.
std::vector<std::string> starting(const std::vector<std::string>& lines, const std::string& prefix, std::size_t from = 0) {
    std::vector<std::string> v;
    for (std::size_t k = from; k < lines.size(); ++k)
        if (lines[k].rfind(prefix, 0) == 0) v.push_back(lines[k]);
    return v;
}

// The object lines of a .pos file: "I J code".
std::vector<std::string> pos_objects(const std::string& text) {
    std::vector<std::string> v;
    for (const std::string& l : split_lines(text)) {
        int i = 0, j = 0, code = 0, value = 0, n = 0;
        char extra = 0;
        if (std::sscanf(l.c_str(), "%d %d %d %d %d %c", &i, &j, &code, &value, &n, &extra) != 5) continue;
        if (n != static_cast<int>(v.size()) + 1) continue;
        v.push_back(std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(code));
    }
    return v;
}

// Five stars: 1 and 4 one pixel off their list positions (4 a single
// bright pixel exactly 2 pixels off in J), 2 three pixels off, 3 half a
// pixel off in both directions and 5 five pixels off.
const std::vector<Star> kStars{{30, 30, 5000, false}, {170, 40, 5000, false}, {60.5, 60.5, 5000, false}, {90, 92, 5000, true},
                               {130, 135, 5000, false}};
const std::vector<std::array<int, 3>> kList{{29, 29, 0}, {170, 37, 0}, {60, 60, 0}, {90, 90, 0}, {130, 130, 0}};

TEST(CcenCmd, ListingAutomaticDecisionsAndTheSavedList) {
    TempDir dir;
    write_frame(dir, kStars);
    write_list(dir, kList);
    // The prompts of objects 2 and 5 answered "n"; the list saved as moved.
    const XovRun r = run_xov(dir, kLoad + "ccen 1\ny\nn\nn\nmoved\n\nstop\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_GE(find_end(r.lines, "  OBJECTS WITH CENTROID > 2 PIXEL FROM INT POSITON"), 0) << r.output;
    // Listed: offsets of 3 and 5 pixels, not the one of exactly 2.00.
    const std::vector<std::string> listed = starting(r.lines, " **");
    ASSERT_EQ(listed.size(), 2u) << r.output;
    EXPECT_EQ(listed[0].rfind(" **   2**    170  37   170.00  40.00      0.00   3.00    0", 0), 0u) << listed[0];
    EXPECT_EQ(listed[1].rfind(" **   5**    130 130   130.00 ", 0), 0u) << listed[1];
    EXPECT_NE(r.output.find("  Do you want to improve the bad positions  by iterative centroiding? y/n"), std::string::npos);
    // Object 3 (0.50 off in both directions) passed over without a word.
    EXPECT_TRUE(starting(r.lines, " OBJ#   3").empty()) << r.output;
    // Object 1: one step onto the star, accepted by itself.
    EXPECT_TRUE(in_order(r.lines, {" OBJ#   1    29  29    30.00  30.00     1.00   1.00 -12.117  0   3306",
                                   " ITN# 1    30  30      30.00    30.00      0.00    0.00  -12.122   5100",
                                   "   ----- NEW CO-ORDINATED ACCEPTED ---- ",
                                   " OBJ#  1  OLD   29  29    3306   SAVED NEW J= 1     30  30    5100"}))
        << r.output;
    // Object 4: converged 2 pixels out, nothing good around it, so the
    // converged start is taken.
    EXPECT_TRUE(in_order(r.lines, {" OBJ#   4    90  90    90.00  92.00     0.00   2.00  -9.247  0    100", "   ////PREVIOUS BEST VALUE ACCEPTED",
                                   " OBJ#  4  OLD   90  90     100   SAVED NEW J= 1     90  92    5100"}))
        << r.output;
    // Object 5: the steps stop where the next start would lie 5 pixels
    // out, with no centroid from there.
    const int obj5 = xovtest::find_line(r.lines, " OBJ#   5   130 130   130.00 134.99     0.00   4.99 -11.578  0    119");
    ASSERT_GE(obj5, 0) << r.output;
    const int nonconv = xovtest::find_line(r.lines, "  ****NON-CONVERGING****");
    EXPECT_GT(nonconv, obj5) << r.output;
    const std::vector<std::string> steps(r.lines.begin() + obj5, r.lines.begin() + nonconv);
    EXPECT_EQ(starting(steps, " ITN#").size(), 3u) << r.output;
    EXPECT_TRUE(starting(steps, " ITN# 4").empty()) << r.output;
    EXPECT_EQ(count_of(r.output, "     --- NO CHANGE MADE ----"), 2u) << r.output;
    // The closing question and the position-list writer.
    EXPECT_GE(find_end(r.lines, "  DONE!! Do you want to save? "), 0) << r.output;
    ASSERT_TRUE(dir.exists("moved.pos")) << r.output;
    EXPECT_EQ(pos_objects(dir.read("moved.pos")),
              (std::vector<std::string>{"30 30 4", "170 37 0", "60 60 0", "90 92 4", "130 130 0"}))
        << dir.read("moved.pos");
}

TEST(CcenCmd, ThePromptAndItsAnswers) {
    TempDir dir;
    // Object 1 five pixels off (no convergence), object 2 three pixels off.
    write_frame(dir, {{100, 155, 5000, false}, {101, 203, 5000, false}});
    write_list(dir, {{100, 150, 0}, {101, 200, 0}});
    dir.write("keys.txt", "150 100 h\n");
    // Object 1: help, 36 and 11 (not tried) asked again; a trial; -1 asked
    // again; an iteration from (100, 154); the display; "n".  Object 2: 11
    // (object 1's trial) and N asked again; "0".  No file saved.  (Three
    // refusals in a row would end the command.)
    const XovRun r = run_xov(dir, kLoad + "ccen 1\ny\nh\n36\n11\nt 101 151\n-1\ng 100 154\nd\n1\n\nn\n11\nN\n0\nn\nposf\nt 1\nxov\nstop\n",
                             {"XOV_CURSOR_SCRIPT=" + dir.file("keys.txt"), "XOV_PLOT_LOG=" + dir.file("plot.log")});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(count_of(r.output, "  Inconclusive result, enter h(elp),1-25,n(o): "), 11u) << r.output;
    EXPECT_TRUE(in_order(r.lines, {"                    n - no change, retain orignial position",
                                   "                    d - dispaly frame around obj using sdis",
                                   "                    Integer 1-35 - save the Jth co-ord",
                                   "                    t i j - TRY the co-ord (i,j)",
                                   "                    r - ROUND: go around the oringal co-ord",
                                   "                    g i j - GO: iterate starting from (i,j)"}))
        << r.output;
    EXPECT_GE(find_end(r.lines, "   Various options: y - save latest co-ord"), 0) << r.output;
    // "t 101 151": one trial line with start number 11.
    EXPECT_EQ(count_of(r.output, " ITN#11"), 1u) << r.output;
    EXPECT_GE(find_end(r.lines, " ITN#11   101 151     100.00   154.99     -1.00    3.99  -11.877    214"), 0) << r.output;
    // "g 100 154": one pixel off the star, whose own pixel lies 5 pixels
    // from the list position: no convergence, the result line.
    const int g = find_end(r.lines, " ITN#20   100 154     100.00   155.00      0.00    1.00  -12.120   4104");
    ASSERT_GE(g, 0) << r.output;
    EXPECT_EQ(r.lines[static_cast<std::size_t>(g) + 1], "  ****NON-CONVERGING****");
    EXPECT_EQ(r.lines[static_cast<std::size_t>(g) + 2], " OBJ#  1  OLD  100 150     119   NEW  100 154    4104");
    // "d": the display asks for the frame and shows the region around the
    // object (I 30..130, J 80..180).
    EXPECT_NE(r.output.find("  ....Enter frame number...: "), std::string::npos) << r.output;
    EXPECT_EQ(split_lines(dir.read("plot.log")).size() >= 6, true);
    EXPECT_NE(dir.read("plot.log").find("pgenv 180.0 80.0 130.0 30.0 1 0\n"), std::string::npos) << dir.read("plot.log");
    EXPECT_EQ(count_of(r.output, "     --- NO CHANGE MADE ----"), 1u) << r.output;
    // "0": the list position kept, its code raised by 4.
    EXPECT_GE(find_end(r.lines, " OBJ#  2  OLD  101 200     777   SAVED NEW J= 0    101 200     777"), 0) << r.output;
    EXPECT_NE(r.output.find("     1    0     100  150"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("     2    4     101  200"), std::string::npos) << r.output;
}

TEST(CcenCmd, EndsWithoutTheSaveQuestion) {
    struct Case {
        std::string script;
        bool prompted;
    };
    const Case cases[] = {
        {"ccen 1\nn\nstop\n", false},  // any answer but "y" to the start question
        {"ccen 1\n", false},           // end of input at the start question
        {"ccen 1\ny\n", true},         // end of input at the prompt
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_frame(dir, {{100, 155, 5000, false}});
        write_list(dir, {{100, 150, 0}});
        const XovRun r = run_xov(dir, kLoad + c.script);
        EXPECT_EQ(r.output.find("  OBJECTS WITH CENTROID > 2 PIXEL FROM INT POSITON") != std::string::npos, true) << r.output;
        EXPECT_EQ(r.output.find("Inconclusive result") != std::string::npos, c.prompted) << r.output;
        EXPECT_EQ(r.output.find("DONE!!"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("Enter output .pos file name"), std::string::npos) << r.output;
    }
}

TEST(CcenCmd, ObjectOnTheEdgeAndAFrameWithoutList) {
    TempDir dir;
    // Half a star on the edge I = 1, three pixels from the list position.
    write_frame(dir, {{1, 103, 5000, false}});
    write_list(dir, {{1, 100, 0}});
    const XovRun r = run_xov(dir, kLoad + "ccen 1\ny\nn\nn\nccen 3\nstop\n");
    ASSERT_EQ(r.status, 0) << r.output;
    const int first = xovtest::find_line(r.lines, "  ----Going around the original position---");
    const int outer = xovtest::find_line(r.lines, "     --- going around 2 pixels out ----");
    ASSERT_GE(first, 0) << r.output;
    ASSERT_GT(outer, first) << r.output;
    // The first ring cut to the frame: five starts, 12 to 16.
    const std::vector<std::string> ring(r.lines.begin() + first + 1, r.lines.begin() + outer);
    ASSERT_EQ(ring.size(), 5u) << r.output;
    for (std::size_t k = 0; k < ring.size(); ++k) EXPECT_EQ(ring[k].substr(0, 7), " ITN#" + std::to_string(12 + k)) << ring[k];
    EXPECT_EQ(ring[0].substr(0, 17), " ITN#12     1  99");
    // The outer box cut to I 1..3: its border runs from start 20 to 31 and
    // holds (1, 101), next to the list position.
    const std::vector<std::string> shown = starting(r.lines, " ITN#", static_cast<std::size_t>(outer));
    ASSERT_FALSE(shown.empty()) << r.output;
    EXPECT_EQ(shown.front().substr(0, 17), " ITN#23     1 101") << r.output;
    for (const std::string& l : shown) EXPECT_LE(std::stoi(l.substr(5, 2)), 31) << l;
    EXPECT_GE(find_end(r.lines, "  *** OBJECT FILE NUMBER MUST BE <=  2   ****"), 0) << r.output;
}

}  // namespace
