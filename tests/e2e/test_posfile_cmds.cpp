// Position files through the real program: a list built from a text file
// ("frpo"), saved ("save"), changed ("frps"), read back ("rpof") and listed
// ("t", "tp") at the "posf" prompt; the photometry-file words "rpau" and
// "rrpa" there; and "rpof", "rrpo", "rpau" and "rrpa" at the command level,
// where "rrpo" alone belongs.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "photometry/phmfile.h"
#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::run_xov;
using xovtest::TempDir;

// Expected lines that start with the sub-level prompt hold what the word typed after it printed,
// because that output follows the prompt on the same output line.
const std::string kPrompt = " posf> ";

// A 30 x 20 picture whose pixel (i, j) holds i + 100 j.
void write_picture(const std::string& path) {
    // ASSERT_EQ in a void helper only returns from this helper on failure, so the calling test
    // goes on. Pixel (3, 4) holds 3 + 100 * 4 = 403, the value the listings show beside that
    // position.
    ASSERT_EQ(xovtest::write_fits(path, {{30, 20, LONG_IMG, {}, [](int i, int j) { return i + 100 * j; }}}), 0) << path;
}

// An auph photometry file of 20 apertures whose objects stand at the list
// positions given.
void write_phm(const std::string& path, const std::vector<std::pair<int, int>>& pos) {
    // Apertures 2 to 40 in steps of 2 make the 20 given in nap, which matches the 20 magnitudes
    // each object gets below. The 30 x 20 size matches the picture that write_picture makes.
    xov::PhmHeader h;
    h.comment = "photometry run";
    h.date = "Mon Jan  1 00:00:00 2024";
    h.iap2 = 70;
    h.first = 2;
    h.last = 40;
    h.step = 2;
    h.nap = 20;
    h.ni = 30;
    h.nj = 20;
    std::vector<xov::PhmObject> objs;
    for (std::size_t k = 0; k < pos.size(); ++k) {
        xov::PhmObject o;
        // Objects are numbered from 1 in the order of `pos`.
        o.num = static_cast<int>(k) + 1;
        o.x = static_cast<float>(pos[k].first);
        o.y = static_cast<float>(pos[k].second);
        // The float and integer coordinates hold the same point, so the first object shows as "7
        // 8" in the expected read-out.
        o.ii = pos[k].first;
        o.jj = pos[k].second;
        o.mags.assign(20, 17.0f);
        objs.push_back(o);
    }
    // The file is written in binary and closes when `f` leaves scope at the end of the function,
    // before the program runs.
    std::ofstream f(path, std::ios::binary);
    xov::write_auph(f, h, objs);
}

// The output lines with every date replaced by "<date>".
std::vector<std::string> undated(const std::vector<std::string>& lines) {
    // The pattern takes a date such as the header's, whose day may be padded with a space. Dates
    // the program stamps itself become "<date>" too, so the expected lines do not depend on the
    // clock.
    static const std::regex date("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}");
    std::vector<std::string> v;
    for (const std::string& l : lines) v.push_back(std::regex_replace(l, date, "<date>"));
    return v;
}

// Success when each line of `want` ends a line of `lines`, in that order
// (prompts and questions stand in front of what follows them).
::testing::AssertionResult ends_in_order(const std::vector<std::string>& lines, const std::vector<std::string>& want) {
    int at = -1;
    for (const std::string& w : want) {
        const int k = xovtest::find_end(lines, w, at + 1);
        if (k < 0) return ::testing::AssertionFailure() << "missing or out of order: [" << w << "]\n" << xovtest::joined(lines);
        at = k;
    }
    return ::testing::AssertionSuccess();
}

// resize also cuts a longer string down to `n`, so the result is always exactly `n` characters
// wide.
std::string pad(std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
}

TEST(PosfileE2E, SaveReadBackAndListAtThePosfPrompt) {
    TempDir dir;
    write_picture(dir.file("grad.fits"));
    // s3 at I = 31 lies past the 30 columns, which gives the out-of-range warning on save. s4 at
    // 25.5, 18.4 is listed as 26 18.
    dir.write("cat.txt", "s1 3 4\ns2 10 12\ns3 31 5\ns4 25.5 18.4\n");
    write_phm(dir.file("run.phm"), {{7, 8}, {9, 10}});
    // After "frps" with the answer 2, every position is doubled: 25.5, 18.4 becomes 51, 37, and
    // 10, 12 becomes 20, 24. "rrpo" is not a posf word, so at this prompt it draws the
    // invalid-posf-command line.
    auto r = run_xov(dir,
                     "rdis 1 grad\n"
                     "posf\n"
                     "frpo 1\n"
                     "cat.txt\n"
                     "1 1\n"
                     "2 3\n"
                     "save 1 star\n"
                     "e2e list\n"
                     "frps 1\n"  // the list changed: twice the positions
                     "cat.txt\n"
                     "1 1\n"
                     "2 3\n"
                     "2\n"
                     "t 1\n"
                     "rpof 1 star\n"
                     "t 1\n"
                     "tp 1 5 15\n"
                     "rpau 2 run\n"
                     "rrpa 2 run\n"
                     "t 2\n"
                     "rrpo 1 star\n"  // a command-level word only
                     "q\n"
                     "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string head = "   CURRENT POSITION FILE FOR FRAME 1";
    const std::string out_of_bound = "    *** Object out of bound ***";
    // The list read back by "rpof" keeps s3 (31, 5) in third place and marks it out of bound. The
    // doubled list from "frps" is gone.
    const std::vector<std::string> want = {
        // save
        kPrompt + " \a",
        "  ++++ warning, SAOreg file has not been read +",
        "   Enter comment, <60 characters:",
        " (" + pad("  Read from file - cat.txt", 60) + ")",
        head,
        "       4 objects -- e2e list <date>",
        " ** warning ** obj#   3 @    31    5 position outside of range",
        // frps, t
        "]: " + kPrompt + head,
        "       4 objects --   Read from file - cat.txt",
        "     1    0       6    8      806",
        "     2    0         20      24" + out_of_bound,
        "     3    0         62      10" + out_of_bound,
        "     4    0         51      37" + out_of_bound,
        // rpof
        kPrompt + "  posfil name  star.pos",
        "  rpof: file opened ",
        "  Section posfil limits (I,J):      1     1      30    20",
        "     in world co-ordinates   :      1     1      30    20",
        " e2e list <date>",
        "  # of objs     4   first obj:     3    4",
        // t: the saved list with its pixel values
        kPrompt + head,
        "       4 objects -- e2e list <date>",
        "     1    0       3    4      403",
        "     2    0      10   12     1210",
        "     3    0         31       5" + out_of_bound,
        "     4    0      26   18     1826",
        // tp: the file's order is kept, so J 18 ends the listing
        kPrompt + head,
        "       4 objects -- e2e list <date>",
        "     2    0      10   12     1210",
        "     3    0         31       5" + out_of_bound,
        // rpau, rrpa
        kPrompt + "  posfil name  run.phm",
        "  rpof: file opened ",
        " photometry run <date> auph",
        "  # of objs     2   first obj:     7    8",
        kPrompt + "  posfil name  run.phm",
        "  rpof: file opened ",
        "  *** rrpa reads no layout of photometry file, list unchanged ***",
        // t 2: frame 2 holds no picture
        kPrompt + "   CURRENT POSITION FILE FOR FRAME 2",
        "       2 objects -- photometry run <date> auph",
        "     1    0          7       8" + out_of_bound,
        "     2    0          9      10" + out_of_bound,
        kPrompt + " #### Invalid posf command ####",
        kPrompt,
    };
    // Dates are replaced before matching, so the save comment and the phm header both compare as
    // "<date>".
    const auto lines = undated(r.lines);
    EXPECT_TRUE(ends_in_order(lines, want));

    const auto file = undated(xovtest::split_lines(dir.read("star.pos")));
    // The out-of-bound object is stored with pixel value 0 but keeps its place. The last column
    // numbers the objects 1 to 4 in file order.
    const std::vector<std::string> want_file = {
        // The comment's 60 columns, the date shortened to "<date>".
        "     4 " + pad("e2e list <date>", 60 - 24 + 6),
        "#secinfo:sect  0" + std::string(10, ' ') + "     0     0     0     0" + std::string(9, ' ') + "   0",
        "#posinfo     1     1    30    20          1     1    30    20",
        "      3     4    0      403      1",
        "     10    12    0     1210      2",
        "     31     5    0        0      3",
        "     26    18    0     1826      4",
    };
    // The whole file is compared line by line, so any change in a column width or in the header
    // lines fails here.
    EXPECT_EQ(file, want_file);
}

TEST(PosfileE2E, ReadersAtTheCommandLevel) {
    TempDir dir;
    write_picture(dir.file("grad.fits"));
    // The hand-made list has section bounds 2..29 by 2..19. Its second column holds 1 and -1,
    // which the listing of frame 2 repeats.
    dir.write("star.pos",
              "     2 " + pad("hand-made list", 60) + "\n"
              "#secinfo:sect  0             0     0     0     0           0\n"
              "#posinfo     2     2    29    19          2     2    29    19\n"
              "      5     6    1       11      1\n"
              "      7     8   -1       22      2\n");
    // Fractional positions are listed rounded: 4.6, 5.4 becomes 5 5 with pixel value 505, and
    // -0.7, 1.5 becomes 0 2, out of bound.
    dir.write("real.pos", " real positions\n1 4.6 5.4\n2 -0.7 1.5\n");
    write_phm(dir.file("run.phm"), {{7, 8}, {9, 10}, {11, 12}});
    // Each line at the command level takes a number: rdis is 1, rpof 2, rrpo 3, posf 4, rpau 5,
    // rrpa 6, posf 7 and stop 8. The expected "xov  N>>" prefixes rely on this.
    auto r = run_xov(dir,
                     "rdis 1 grad\n"
                     "rpof 2 star\n"
                     "rrpo 1 real\n"
                     "posf\n"
                     "t 1\n"
                     "t 2\n"
                     "q\n"
                     "rpau 1 run\n"
                     "rrpa 2 run\n"
                     "posf\n"
                     "t 1\n"
                     "t 2\n"
                     "q\n"
                     "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string out_of_bound = "    *** Object out of bound ***";
    // "rpau 1" replaces the list that real.pos gave frame 1. Its objects then carry the picture's
    // values, for example 7 + 100 * 8 = 807.
    const std::vector<std::string> want = {
        "xov  2>>   posfil name  star.pos",
        "  rpof: file opened ",
        "  Section posfil limits (I,J):      2     2      29    19",
        "     in world co-ordinates   :      2     2      29    19",
        " hand-made list",
        "  # of objs     2   first obj:     5    6",
        "xov  3>>   posfil name  real.pos",
        "  rpof: file opened ",
        " real positions",
        "  # of objs     2   first obj:     5    5",
        kPrompt + "   CURRENT POSITION FILE FOR FRAME 1",
        "       2 objects -- real positions",
        "     1    3       5    5      505",
        "     2    3          0       2" + out_of_bound,
        kPrompt + "   CURRENT POSITION FILE FOR FRAME 2",
        "       2 objects -- hand-made list",
        "     1    1          5       6" + out_of_bound,
        "     2   -1          7       8" + out_of_bound,
        "xov  5>>   posfil name  run.phm",
        "  rpof: file opened ",
        " photometry run <date> auph",
        "  # of objs     3   first obj:     7    8",
        "xov  6>>   posfil name  run.phm",
        "  rpof: file opened ",
        "  *** rrpa reads no layout of photometry file, list unchanged ***",
        kPrompt + "   CURRENT POSITION FILE FOR FRAME 1",
        "       3 objects -- photometry run <date> auph",
        "     1    0       7    8      807",
        "     2    0       9   10     1009",
        "     3    0      11   12     1211",
        // rrpa left list 2 as it was
        kPrompt + "   CURRENT POSITION FILE FOR FRAME 2",
        "       2 objects -- hand-made list",
        "     1    1          5       6" + out_of_bound,
        "     2   -1          7       8" + out_of_bound,
        kPrompt,
        "xov  8>>   ...Exit xov: <date>",
    };
    const auto lines = undated(r.lines);
    EXPECT_TRUE(ends_in_order(lines, want));
    // "Invalid" covers both the command-level and the posf refusal messages, so no word at either
    // level may be rejected.
    EXPECT_EQ(r.output.find("Invalid"), std::string::npos) << r.output;
}

}  // namespace
