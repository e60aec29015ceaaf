// The "posf" sub-level through the real program: its banner and prompt,
// leaving it with "xov" or "q", the guard against list numbers above 6,
// words it does not know, "objn", "pfli", "copy", "del" and "rec" on the
// lists of a picture read into frame 1, list numbers that name no list,
// the history lines it adds, and the end of input at its prompt.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "support/fieldfiles.h"
#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::run_xov;
using xovtest::TempDir;

const std::string kBanner = "  /// POSITION FILE MANIPULATOR,  \"xov\" to return to xov ///";
const std::string kPrompt = " posf> ";
const std::string kGuard = "   **** Max POSITION buffer NUMBER = 6 ****";
const std::string kInvalidPosf = " #### Invalid posf command ####";
const std::string kInvalid = " **** Invalid command ****";
const std::string kNotAList = "   *** OBJECT FILE NUMBER MUST BE <=  2";

// A 30 x 20 picture whose pixel (i, j) holds i + 100 j.
void write_picture(const std::string& path) {
    ASSERT_EQ(xovtest::write_fits(path, {{30, 20, LONG_IMG, {}, [](int i, int j) { return i + 100 * j; }}}), 0) << path;
}

// The output from the first line that ends with the banner on, with the
// command numbers of history listings replaced by "#" (the sub-level's
// lines take the numbers of the slots they land in).
std::vector<std::string> from_banner(const xovtest::XovRun& r) {
    static const std::regex number("^  < *-?[0-9]+:: ");
    const int b = xovtest::find_end(r.lines, kBanner);
    if (b < 0) return {};
    std::vector<std::string> v;
    for (auto k = static_cast<std::size_t>(b); k < r.lines.size(); ++k)
        v.push_back(std::regex_replace(r.lines[k], number, "  <#:: ", std::regex_constants::format_first_only));
    return v;
}

// A history listing line.
std::string hist(const std::string& text) {
    std::string t = text;
    t.resize(60, ' ');
    return "  <#:: " + t;
}

void expect_lines(const std::vector<std::string>& got, const std::vector<std::string>& want, const std::string& all) {
    ASSERT_GE(got.size(), want.size()) << all;
    for (std::size_t k = 0; k < want.size(); ++k) EXPECT_EQ(got[k], want[k]) << "line " << k << "\n" << all;
}

TEST(PosfE2E, WordsGuardLeavingAndHistory) {
    TempDir dir;
    write_picture(dir.file("grad.fits"));
    auto r = run_xov(dir,
                     "rdis 1 grad\n"
                     "posf\n"
                     "T\n"           // capital: not "t"
                     "t 9\n"         // the guard
                     "zz 7\n"        // the guard comes before the table
                     "zz 6\n"        // 6 passes the guard
                     "objn 1 5 7\n"  // I and J from the line
                     "pfli 1\n"
                     "3 4\n"
                     "25 15\n"
                     "copy 1 2\n"
                     "pfli 2\n"  // the target keeps its own limits
                     "\n"
                     "\n"
                     "xov\n"
                     "hist\n"
                     "posf\n"
                     "q\n"
                     "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> want = {
        "xov  2>> " + kBanner,
        kPrompt + kInvalidPosf,
        kPrompt + kGuard,
        kPrompt + kGuard,
        kPrompt + kInvalidPosf,
        kPrompt + "  Nearest object: xov#    0 @(i,j)      5     7, pix value:     705",
        kPrompt + " Current Section#= 0  IJ bounds: lower     1     1 ; upper:    30    20",
        "  Enter lower I,J or ``auto' (for subsection limits)[    1    1]:   Enter upper I,J [   30   20]: "
        "  posf limits in world co-ord:      3     4      25    15",
        kPrompt + kPrompt + " Current Section#= 0  IJ bounds: lower     0     0 ; upper:     0     0",
        "  Enter lower I,J or ``auto' (for subsection limits)[    0    0]:   Enter upper I,J [    0    0]: "
        "  posf limits in world co-ord:      0     0       0     0",
        kPrompt,
        // "xov" went back to the command prompt, where "hist" ran.
        "xov  3>>   ///// List of previous (<= 41) commands ////",
        hist("rdis 1 grad"),
        hist("posf"),
        hist("posf : T"),
        hist("posf : t 9"),
        hist("posf : zz 7"),
        hist("posf : zz 6"),
        hist("posf : objn 1 5 7"),
        hist("posf : pfli 1"),
        hist("posf : copy 1 2"),
        hist("posf : pfli 2"),
        hist("posf : xov"),
        hist("hist"),
        "",
        "xov  4>> " + kBanner,
        kPrompt,
    };
    const auto got = from_banner(r);
    expect_lines(got, want, r.output);
    // "q" went back too: "stop" ran at the command prompt.
    ASSERT_GT(got.size(), want.size()) << r.output;
    EXPECT_EQ(got[want.size()].rfind("xov  5>>   ...Exit xov: ", 0), 0u) << r.output;
    EXPECT_EQ(r.output.find(kInvalid), std::string::npos) << r.output;
}

TEST(PosfE2E, ListNumbersThatNameNoListAndCountsOutOfRange) {
    TempDir dir;
    write_picture(dir.file("grad.fits"));
    auto r = run_xov(dir,
                     "rdis 1 grad\n"
                     "posf\n"
                     "objn 3 5 7\n"
                     "pfli 3\n"
                     "del 3\n"
                     "y\n"
                     "rec 3\n"
                     "y\n"
                     "copy 1 3\n"
                     "rec 1\n"
                     "150001\n"
                     "-1\n"
                     "2\n"  // two entries of the empty store: both at (0, 0)
                     "objn 1 1 2\n"
                     "del 1\n"
                     "objn 1 1 2\n"
                     "rec 1\n"
                     "\n"  // a blank takes the count set aside
                     "q\n"
                     "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string scratch = "  ++++ Do you really want to operate on SCRATCH frame? y/n ";
    const std::string bad_count = "   *** number of objects must be 0 to 150000 ***";
    const std::vector<std::string> want = {
        "xov  2>> " + kBanner,
        kPrompt + kNotAList,
        kPrompt + kNotAList,
        kPrompt + scratch + kNotAList,
        kPrompt + scratch + kNotAList,
        kPrompt + "   *** OBJECT FILE NUMBER MUST BE <= ***",
        kPrompt + "  Enter NOB (number of objects) (df:    0): " + bad_count,
        "  Enter NOB (number of objects) (df:    0): " + bad_count,
        "  Enter NOB (number of objects) (df:    0): " + kPrompt +
            "  Nearest object: xov#    1 @(i,j)      0     0, pix value:       0",
        kPrompt + "   ... 2 objects of list 1 set aside; \"rec\" brings them back",
        kPrompt + "  Nearest object: xov#    0 @(i,j)      1     2, pix value:     201",
        kPrompt + "  Enter NOB (number of objects) (df:    2): " + kPrompt,
        "xov  3>>   ...Exit xov: ",
    };
    const auto got = from_banner(r);
    ASSERT_EQ(got.size(), want.size()) << r.output;
    for (std::size_t k = 0; k + 1 < want.size(); ++k) EXPECT_EQ(got[k], want[k]) << "line " << k << "\n" << r.output;
    EXPECT_EQ(got.back().rfind(want.back(), 0), 0u) << r.output;
}

TEST(PosfE2E, EndOfInputLeavesTheSubLevel) {
    TempDir dir;
    auto r = run_xov(dir, "posf\nt 9\n");
    const std::vector<std::string> want = {
        "xov  1>> " + kBanner,
        kPrompt + kGuard,
        // Back at the command level, which finds no word of its own.
        kPrompt + kInvalid,
    };
    expect_lines(from_banner(r), want, r.output);
}

// "rot" turns a picture and "rot" at the posf prompt its list the same way
// for the same angle about the same centre, and both questions say so in
// the same words: a positive angle turns counter-clockwise as seen with
// pixel (1,1) at the lower left.  The help shows how to turn a list with
// its picture (the same angle and centre); a list turned so stays on its
// stars, for either sign of the angle.
TEST(PosfE2E, AListTurnedWithItsPictureStaysOnItsStars) {
    struct Star {
        int i, j;
    };
    const Star stars[] = {{48, 25}, {30, 44}, {12, 14}, {40, 8}};
    const auto value = [&](int i, int j) {
        for (const Star& s : stars)
            if ((i - s.i) * (i - s.i) + (j - s.j) * (j - s.j) <= 9) return 9000;
        return 1000;
    };
    const std::string sense = "+ = counter-clockwise seen with (1,1) at lower left";
    for (const char* angle : {"30", "-50", "90"}) {
        SCOPED_TRACE(angle);
        TempDir dir;
        ASSERT_EQ(xovtest::write_fits(dir.file("stars.fits"), {{60, 50, LONG_IMG, {}, value}}), 0);
        std::vector<xovtest::PosEntry> pos;
        for (const Star& s : stars) pos.push_back({s.i, s.j, 0, 9000});
        dir.write("stars.pos", xovtest::pos_text("four stars", pos));
        const auto r = run_xov(dir, std::string("help op\n\nq\nhelp pf\nq\nrdis 1 stars\nrpof 1 stars\nrot 1 30 25 ") + angle +
                                        "\nrot 1 30 25 0\n\nposf\nrot 1\n" + angle + "\n30 25\nsave 1 turned\nturned\nq\nstop\n");
        EXPECT_EQ(r.status, 0) << r.output;
        // The two questions and the two help lines say the same.
        EXPECT_NE(r.output.find("   Enter rotation in degrees (" + sense + "): "), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("  Enter rotation in deg (" + sense + ") ["), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("   rot   <F> <R> <R> <R> - rotate frame F: center I, center J, angle (deg),\n"
                                "                   " + sense + ";\n"
                                "                   its list: posf rot, the same angle and center"),
                  std::string::npos)
            << r.output;
        EXPECT_NE(r.output.find("   rot   <I>     - rotate positions by angle around center, as rot of its\n"
                                "                   picture (" + sense + ")"),
                  std::string::npos)
            << r.output;
        // Every object of the turned list stands on a star of the turned
        // picture (the value column of the saved list).
        ASSERT_TRUE(dir.exists("turned.pos")) << r.output;
        int objects = 0;
        for (const std::string& l : xovtest::split_lines(dir.read("turned.pos"))) {
            int i = 0, j = 0, code = 0, v = 0;
            if (l.empty() || l[0] == '#' || std::sscanf(l.c_str(), "%d %d %d %d", &i, &j, &code, &v) != 4) continue;
            ++objects;
            EXPECT_GT(v, 5000) << "object at " << i << "," << j << " is off its star";
        }
        EXPECT_EQ(objects, 4) << dir.read("turned.pos");
    }
}

}  // namespace
