// "aref" and "arf" through the real program on the simulated field of
// isolated stars, close pairs, saturated stars and exponential galaxies:
// the questions, the deletion of the galaxies, the .ref file of "aref",
// no file from "arf", and a frame without a position list refused.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fieldfiles.h"
#include "support/fitsfixture.h"
#include "support/reffield.h"
#include "support/testsupport.h"

namespace {

using xovtest::in_order;
using xovtest::run_xov;
using xovtest::split_lines;
using xovtest::TempDir;
using xovtest::XovRun;

// How many lines hold text.
int count(const std::vector<std::string>& lines, const std::string& text) {
    int n = 0;
    for (const std::string& l : lines) n += l.find(text) != std::string::npos ? 1 : 0;
    return n;
}

// Writes the field as name.fits and its list as name.pos.
void write_field(const TempDir& dir, const std::string& name, xovtest::SimField& sf) {
    xovtest::write_field(dir, name, sf.pict, "reference field", sf.list);
}

TEST(ArefE2E, ArefWritesTheStarsAndArfNothing) {
    TempDir dir;
    xovtest::SimField sf;
    xovtest::reset_picture_records();
    write_field(dir, "field", sf);
    const XovRun r = run_xov(dir,
                             "rdis 1 field\n"
                             "rpof 1 field\n"
                             "aref 1\n"
                             "0.1\n"
                             "15\n"
                             "out\n"
                             "arf 1\n"
                             "\n"
                             "\n"
                             "arf 3\n"
                             "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const int ns = static_cast<int>(sf.stars.size());
    char aref_head[96], arf_head[96];
    std::snprintf(aref_head, sizeof aref_head, "  xov#   I   J  // PSF input for out.ref           %5d objs entered", ns);
    std::snprintf(arf_head, sizeof arf_head, "  xov#   I   J  // PSF input for no output file    %5d objs entered", ns);
    EXPECT_TRUE(in_order(r.lines, {"  Initial number of psf candidates:  20", " -- The following objs are set for deletion --",
                                   "  ...interation:  5  objects deleted ...", " ... no fuzzy objects in list ...", aref_head, " ... computing fractional pos, and exit aref "}))
        << r.output;
    // "arf" offers the answers of "aref" and writes nothing.
    EXPECT_EQ(count(r.lines, "      [0.100] (range=  27550   3902):    adulow:  0.1"), 2) << r.output;
    EXPECT_EQ(count(r.lines, "  Enter MAX obj DIAMETER in integer pixels [ 41]: "), 1) << r.output;
    EXPECT_EQ(count(r.lines, "  Enter MAX obj DIAMETER in integer pixels [ 15]: "), 1) << r.output;
    EXPECT_EQ(count(r.lines, "   Enter output file name (.ref appended)[field                   ]:   +++ no .COO file +++"), 1) << r.output;
    EXPECT_TRUE(in_order(r.lines, {aref_head, arf_head})) << r.output;
    EXPECT_GE(xovtest::find_out(r.lines, "   *** OBJECT FILE NUMBER MUST BE <=  2"), 0) << r.output;

    // The file: the header, then every star by number, I and J.
    const auto lines = split_lines(dir.read("out.ref"));
    ASSERT_EQ(static_cast<int>(lines.size()), ns + 1);
    EXPECT_EQ(lines[0], aref_head);
    for (int k = 0; k < ns; ++k) {
        const int n = sf.stars[static_cast<std::size_t>(k)];
        const xovtest::Obj& o = sf.list[static_cast<std::size_t>(n - 1)];
        EXPECT_EQ(lines[static_cast<std::size_t>(k) + 1], " " + std::to_string(n) + " " + std::to_string(o.i) + " " + std::to_string(o.j));
    }
    int refs = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.path().filename().string().find(".ref") != std::string::npos) ++refs;
    EXPECT_EQ(refs, 1);
}

// The file-name question offers the picture's name and a blank answer
// takes it; a frame not read from a file has no name to offer, and a blank
// answer ends the command with a line saying no file was written.  Either
// way the next line of the script runs as a command, never as a name.
TEST(ArefE2E, BlankFileNameTakesThePictureNameOrWritesNothing) {
    TempDir dir;
    xovtest::SimField sf;
    xovtest::reset_picture_records();
    write_field(dir, "field", sf);
    const XovRun r = run_xov(dir,
                             "rdis 1 field\n"
                             "rpof 1 field\n"
                             "aref 1\n"
                             "0.1\n"
                             "15\n"
                             "\n"
                             "set iecho 1\n"
                             "copy 1 2\n"
                             "rpof 2 field\n"
                             "aref 2\n"
                             "\n"
                             "\n"
                             "\n"
                             "set iecho 1\n"
                             "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(count(r.lines, "   Enter output file name (.ref appended)[field                   ]: "), 1) << r.output;
    EXPECT_EQ(count(r.lines, "   Enter output file name (.ref appended)[                        ]:   +++ no file name given, NO .ref file written +++"), 1)
        << r.output;
    // The first selection went to field.ref; the second wrote nothing and
    // did not come back to the question.
    ASSERT_TRUE(dir.exists("field.ref")) << r.output;
    EXPECT_EQ(split_lines(dir.read("field.ref")).size(), sf.stars.size() + 1);
    EXPECT_EQ(count(r.lines, "   Enter output file name (.ref appended)["), 2) << r.output;
    int refs = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.path().filename().string().find(".ref") != std::string::npos) ++refs;
    EXPECT_EQ(refs, 1);
    // The line after each blank name ran as a command: "set" showed the
    // new value both times.
    EXPECT_EQ(count(r.lines, " IECHO  =  1 -- echo input command (1=on)"), 2) << r.output;
}

// A hand-mark file that cannot be read (a link that leads to itself):
// "aref" says so in one line, writes every star to its .ref file as with no
// marks at all, and the next command runs.
TEST(ArefE2E, UnreadableMarkFileIsReportedAndTheRefFileWritten) {
    TempDir dir;
    xovtest::SimField sf;
    xovtest::reset_picture_records();
    write_field(dir, "field", sf);
    std::filesystem::create_symlink("xovtemp1.COO", dir.path() / "xovtemp1.COO");
    const XovRun r = run_xov(dir,
                             "rdis 1 field\n"
                             "rpof 1 field\n"
                             "aref 1\n"
                             "0.1\n"
                             "15\n"
                             "out\n"
                             "set iecho 1\n"
                             "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(count(r.lines, " *** cannot read xovtemp1.COO: too many levels of symbolic links ***"), 1) << r.output;
    EXPECT_TRUE(in_order(r.lines, {" ... computing fractional pos, and exit aref "})) << r.output;
    EXPECT_EQ(count(r.lines, " IECHO  =  1 -- echo input command (1=on)"), 1) << r.output;
    const auto lines = split_lines(dir.read("out.ref"));
    ASSERT_EQ(lines.size(), sf.stars.size() + 1) << r.output;
    for (std::size_t k = 0; k < sf.stars.size(); ++k) {
        const int n = sf.stars[k];
        const xovtest::Obj& o = sf.list[static_cast<std::size_t>(n - 1)];
        EXPECT_EQ(lines[k + 1], " " + std::to_string(n) + " " + std::to_string(o.i) + " " + std::to_string(o.j));
    }
}

}  // namespace
