// Pixel tables: the layout, the size checks, the block at the frame's
// edges, the movement words, the reused block, the copy into the print
// file after a directory listing, and the growing blank lines of lskip.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/printfile.h"
#include "display/printz.h"
#include "picfile/picdir.h"
#include "support/picture.h"
#include "support/testsupport.h"

namespace {

using xovtest::ConsoleCapture;
using xovtest::InTempDir;
using xovtest::Picture;

// A 120 x 210 frame whose pixel (I, J) holds 10 I + J.
Picture numbered() {
    // A printed value names its place: 1202 is I 100, J 202.
    Picture p(120, 210);
    for (int j = 1; j <= 210; ++j)
        for (int i = 1; i <= 120; ++i) p.at(i, j) = 10 * i + j;
    return p;
}

// The table lines of the output: the headers (" F") and the rows (" #").
std::vector<std::string> rows_of(const std::vector<std::string>& lines) {
    std::vector<std::string> v;
    for (const std::string& l : lines)
        if (l.rfind(" #", 0) == 0) v.push_back(l);
    return v;
}
int headers_in(const std::vector<std::string>& lines) {
    int n = 0;
    for (const std::string& l : lines)
        if (l.rfind(" F", 0) == 0) ++n;
    return n;
}

TEST(Printz, FiveByFiveTable) {
    Picture pic = numbered();
    ConsoleCapture c("\n");
    EXPECT_TRUE(xov::printz({1, 100, 200, 5, 5}, "", 1, pic.p()));
    const std::vector<std::string> want{
        "",
        " F 1<--J  # 202 # 201 # 200 # 199 # 198",
        "",
        " #  98:    1182  1181  1180  1179  1178",
        " #  99:    1192  1191  1190  1189  1188",
        " # 100:    1202  1201  1200  1199  1198",
        " # 101:    1212  1211  1210  1209  1208",
        " # 102:    1222  1221  1220  1219  1218",
        "  ln,rn,un,dn,in,jn,fn (n=INT) to MOVE window, <cr>=out: ",
    };
    EXPECT_EQ(c.lines(), want);
}

TEST(Printz, BlockSizesAndEdges) {
    struct Case {
        std::array<int, 5> nfra;
        std::string answers;
        int rows;            // table rows printed
        std::string header;  // the header line ("" for no table)
        std::string first;   // the first row ("" for no table)
        std::string last;    // the last row
    };
    const Case cases[] = {
        // J size 30: confirmed, then refused.
        {{1, 100, 200, 5, 30}, "y\n", 0, "", "", ""},
        // 80 by 10: confirmed, 80 rows of 10 values.
        {{1, 60, 100, 80, 10}, "y\n\n", 80, " F 1<--J  # 104 # 103 # 102 # 101 # 100 #  99 #  98 #  97 #  96 #  95",
         " #  20:     304   303   302   301   300   299   298   297   296   295",
         " #  99:    1094  1093  1092  1091  1090  1089  1088  1087  1086  1085"},
        // 5 by 20: confirmed, 12 J columns only.
        {{1, 50, 50, 5, 20}, "y\n\n", 5,
         " F 1<--J  #  51 #  50 #  49 #  48 #  47 #  46 #  45 #  44 #  43 #  42 #  41 #  40",
         " #  48:     531   530   529   528   527   526   525   524   523   522   521   520",
         " #  52:     571   570   569   568   567   566   565   564   563   562   561   560"},
        // Near the lower edges: starts at 1 with the full size.
        {{1, 2, 1, 5, 5}, "\n", 5, " F 1<--J  #   5 #   4 #   3 #   2 #   1", " #   1:      15    14    13    12    11",
         " #   5:      55    54    53    52    51"},
        // Beyond the far edges: blanks, the header keeps its J numbers.
        {{1, 119, 209, 5, 5}, "\n", 5, " F 1<--J  # 211 # 210 # 209 # 208 # 207",
         " # 117:          1380  1379  1378  1377", " # 121:  " + std::string(30, ' ')},
    };
    // Near the low edges, centres 2 and 1 would start at 0 and -1, so the block starts at 1
    // instead. The frame ends at I 120 and J 210, so row 121 and column 211 print blank while the
    // header keeps 211.
    for (const Case& k : cases) {
        Picture pic = numbered();
        ConsoleCapture c(k.answers);
        xov::printz(k.nfra, "", 1, pic.p());
        const std::vector<std::string> lines = c.lines();
        const std::vector<std::string> rows = rows_of(lines);
        ASSERT_EQ(static_cast<int>(rows.size()), k.rows) << c.output();
        // The confirmation prompt must appear exactly for sizes past those limits.
        const bool big = k.nfra[3] > 75 || k.nfra[4] > 19;
        EXPECT_EQ(c.output().find(" ??? Do you really want to print out such a big block? (y/n): ") != std::string::npos, big);
        if (k.rows == 0) {
            EXPECT_NE(c.output().find(" **** BLOCK TOO LARGE, OUTPUT OVERFLOW ****\n"), std::string::npos) << c.output();
            continue;
        }
        EXPECT_NE(std::find(lines.begin(), lines.end(), k.header), lines.end()) << c.output();
        EXPECT_EQ(rows.front(), k.first);
        EXPECT_EQ(rows.back(), k.last);
    }
}

TEST(Printz, MovementWords) {
    Picture pic = numbered();
    ConsoleCapture c("r5 d2\nx3\n\n");
    xov::printz({1, 100, 200, 5, 5}, "", 1, pic.p());
    const std::vector<std::string> lines = c.lines();
    EXPECT_EQ(headers_in(lines), 2) << c.output();
    // J centre 195, I centre 102.
    EXPECT_NE(std::find(lines.begin(), lines.end(), " F 1<--J  # 197 # 196 # 195 # 194 # 193"), lines.end()) << c.output();
    // This is the second table's first row, I 102 − 2 = 100, with 10 · 100 + 197 = 1197.
    EXPECT_EQ(rows_of(lines)[5], " # 100:    1197  1196  1195  1194  1193");
    EXPECT_NE(c.output().find("  *** error in input, re-enter movement 1 and beyond\n"), std::string::npos) << c.output();
}

// With a zero centre and size the call asks for both. "*" as the second argument then reuses the
// last block (centre 100, 200, size 3) without asking, so its first row is I 99: 990 + 201 = 1191.
TEST(Printz, StarReusesTheBlockAndPinpAsks) {
    Picture pic = numbered();
    {
        ConsoleCapture c("100 200\n3 3\n\n");
        xov::printz({1, 0, 0, 0, 0}, "", 1, pic.p());
        EXPECT_NE(c.output().find("  Enter center co-ordinates I,J [    0    0]: "), std::string::npos) << c.output();
        EXPECT_NE(c.output().find("  Enter block size in I and J [  0  0]: "), std::string::npos);
        EXPECT_EQ(rows_of(c.lines()).size(), 3u);
    }
    ConsoleCapture c("\n");
    xov::printz({1, 0, 0, 0, 0}, "*", 1, pic.p());
    EXPECT_EQ(c.output().find("Enter"), std::string::npos) << c.output();
    EXPECT_EQ(rows_of(c.lines()).front(), " #  99:    1191  1190  1189");
}

// fort.8 is the print file. Its earlier contents must be replaced, the listing written by
// wdirec("LP", …) must come first, and the table made with 0 as third argument must follow it.
// printfile_reset before and after keeps the file's state from carrying between tests.
TEST(Printz, CursorTablesFollowADirectoryListingInThePrintFile) {
    InTempDir d;
    xov::printfile_reset();
    d.dir().write("fort.8", "left by an earlier run\n");
    Picture pic = numbered();
    {
        ConsoleCapture c("\n");
        xov::wdirec("LP", 0, 0, 3);
        xov::printz({1, 100, 200, 3, 3}, "", 0, pic.p());
    }
    const std::vector<std::string> f = xovtest::split_lines(d.dir().read("fort.8"));
    xov::printfile_reset();
    ASSERT_GE(f.size(), 8u);
    EXPECT_NE(f.front(), "left by an earlier run");
    const auto head = std::find_if(f.begin(), f.end(),
                                   [](const std::string& l) { return l.rfind(" //// Disk Picture Directory ////", 0) == 0; });
    const auto table = std::find(f.begin(), f.end(), " F 1<--J  # 201 # 200 # 199");
    ASSERT_NE(head, f.end());
    ASSERT_NE(table, f.end());
    EXPECT_LT(head, table);
    EXPECT_EQ(f.back(), " # 101:    1211  1210  1209");
}

// Each call writes ils empty lines and then adds one to ils: 1, 2 and 3 blank lines come before
// the dashes, leaving ils at 4.
TEST(Printz, LskipWritesOneMoreLineEachTime) {
    ConsoleCapture c("");
    int ils = 1;
    for (int k = 0; k < 3; ++k) {
        xov::lskip(ils);
        xov::outln("-");
    }
    EXPECT_EQ(c.output(), "\n-\n\n\n-\n\n\n\n-\n");
    EXPECT_EQ(ils, 4);
}

}  // namespace
