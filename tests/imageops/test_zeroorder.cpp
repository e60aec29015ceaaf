// "fixz": zero orders filled row by row with the mean of a clean box's
// columns, from typed boxes (corners in either order, with or without the
// "b", boxes cut to the picture, bad lines asked again, at most 50) and
// from box files (comment lines, pairs, viewer box entries, an odd number
// of lines, a bad line, a missing file); the rounding of the means, an
// immediate blank line and end of input at each question.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/frames.h"
#include "common/store.h"
#include "common/xovarm.h"
#include "common/console.h"
#include "imageops/zeroorder.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::InTempDir;

// Rounds half away from zero, as pixel values are rounded.
std::int32_t round_away(double x) { return static_cast<std::int32_t>(x >= 0.0 ? std::floor(x + 0.5) : std::ceil(x - 0.5)); }

// Number of times `what` occurs in `text`.
int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

const std::string kHeader =
    "  Spectral Zero order interpolation: Enter 2 bpfi boxes (b n1 n2 n3 n4)\n"
    "  for each zero order, or file name\n";
const std::string kZeroPrompt = "  Enter zero order corner co-ords(<cr>=end): ";
const std::string kCleanPrompt = "  Enter clean area corner co-ords:      ";
const std::string kReadError = "     *** read error ***\n";

std::string fixed_line(int n) {
    std::string s = std::to_string(n);
    return " ..." + std::string(3 - s.size(), ' ') + s + " zero orders fixed..\n";
}

// n comment lines of a box file.
std::string comment_lines(int n) {
    std::string s;
    for (int k = 1; k <= n; ++k) s += "# comment " + std::to_string(k) + "\n";
    return s;
}

// A box as I1, I2, J1, J2 (inclusive, ordered).
struct Box {
    int i1, i2, j1, j2;
};

// Frames of 160 x 230 words holding a 150 x 220 picture in frame 1 (frame
// 3 the scratch frame); every word beyond the picture holds kOutside, so
// that a read beyond the picture would show in a mean and a write beyond
// it in the words.  The records are put back around every test.
class FixZero : public ::testing::Test {
protected:
    static constexpr int kNu = 160, kNv = 230, kKf = 3, kNi = 150, kNj = 220;
    static constexpr std::int32_t kOutside = 500000;
    std::vector<std::int32_t> words;
    Pics p{nullptr, 0, 0, 0};
    int saved_iorient = 0;

    void SetUp() override {
        saved_iorient = xovarm.iorient;
        pic = pic_t{};
        picc = picc_t{};
        words.assign(static_cast<std::size_t>(kNu) * kNv * kKf, kOutside);
        p = Pics{words.data(), kNu, kNv, kKf};
        pic.nii(1) = kNi;
        pic.njj(1) = kNj;
        // Values of both signs that vary along rows and columns.
        for (int j = 1; j <= kNj; ++j)
            for (int i = 1; i <= kNi; ++i) p.ix(i, j, 1) = (i * 37 + j * 11) % 101 - 20 + (i % 7) * 1000 - j;
    }
    void TearDown() override {
        xovarm.iorient = saved_iorient;
        pic = pic_t{};
        picc = picc_t{};
    }

    // The words of the store after fixing each zero order with its clean
    // box in turn, both cut to the picture, from the words `w`.
    static std::vector<std::int32_t> fixed(std::vector<std::int32_t> w, const std::vector<std::pair<Box, Box>>& list) {
        const Pics q{w.data(), kNu, kNv, kKf};
        for (const auto& [z, c] : list) {
            const int ca = std::max(c.i1, 1), cb = std::min(c.i2, kNi);
            if (cb < ca) continue;
            for (int j = std::max(z.j1, 1); j <= std::min(z.j2, kNj); ++j) {
                double sum = 0.0;
                for (int i = ca; i <= cb; ++i) sum += q.ix(i, j, 1);
                const std::int32_t m = round_away(sum / (cb - ca + 1));
                for (int i = std::max(z.i1, 1); i <= std::min(z.i2, kNi); ++i) q.ix(i, j, 1) = m;
            }
        }
        return w;
    }

    // Runs "fixz" on frame 1 with the answers `input`; the output.
    std::string run(const std::string& input, int nfr = 1) {
        ConsoleCapture cap(input);
        fixzerord(nfr, p);
        return cap.output();
    }
};

TEST_F(FixZero, TypedBoxesFillEachRowWithTheMeanOfTheCleanColumns) {
    const auto before = words;
    const std::string out = run("1\nb 100 200 110 210\nb 120 200 140 210\n\n", 0);
    EXPECT_EQ(out, "  ....Enter frame number...: " + kHeader + kZeroPrompt + kCleanPrompt + kZeroPrompt + fixed_line(1));
    EXPECT_EQ(words, fixed(before, {{{100, 110, 200, 210}, {120, 140, 200, 210}}}));
    // Worked for one row: the mean of columns 120..140 of row 205.
    double sum = 0.0;
    for (int i = 120; i <= 140; ++i) sum += before[p.word(i, 205, 1)];
    for (int i = 100; i <= 110; ++i) EXPECT_EQ(p.ix(i, 205, 1), round_away(sum / 21.0)) << i;
    EXPECT_NE(p.ix(100, 205, 1), before[p.word(100, 205, 1)]);
    EXPECT_EQ(p.ix(99, 205, 1), before[p.word(99, 205, 1)]);
    EXPECT_EQ(p.ix(100, 211, 1), before[p.word(100, 211, 1)]);
    EXPECT_EQ(pic.nfl(6, 1), 1);
}

TEST_F(FixZero, TypedBoxesOfEveryShape) {
    struct Case {
        const char* name;
        std::string input;  // the box lines, ending with the blank line
        std::vector<std::pair<Box, Box>> list;
    } cases[] = {
        {"corners in either order", "b 110 210 100 200\n140 210 120 200\n\n",
         {{{100, 110, 200, 210}, {120, 140, 200, 210}}}},
        {"without the b", "100 200 110 210\n120 200 140 210\n\n", {{{100, 110, 200, 210}, {120, 140, 200, 210}}}},
        // The clean box's rows play no part: the zero order's own rows are used.
        {"clean area in other rows", "b 10 10 20 15\nb 30 40 35 50\n\n", {{{10, 20, 10, 15}, {30, 35, 10, 15}}}},
        // The second clean area covers part of the first zero order, fixed before.
        {"two zero orders in turn", "b 10 10 20 15\nb 30 90 40 95\nb 50 10 60 15\nb 15 10 25 15\n\n",
         {{{10, 20, 10, 15}, {30, 40, 10, 15}}, {{50, 60, 10, 15}, {15, 25, 10, 15}}}},
        {"zero order and clean area cut at the right and top", "b 140 210 170 240\nb 100 1 160 5\n\n",
         {{{140, 150, 210, 220}, {100, 150, 210, 220}}}},
        {"cut at the left and bottom", "b -3 -5 4 3\nb -10 1 2 1\n\n", {{{1, 4, 1, 3}, {1, 2, 1, 3}}}},
        {"clean area wholly right of the picture", "b 10 10 20 15\nb 151 10 200 15\n\n", {}},
        {"clean area wholly left of the picture", "b 10 10 20 15\nb -10 10 0 15\n\n", {}},
        {"zero order wholly outside", "b 200 10 210 15\nb 30 10 40 15\n\n", {}},
        {"zero order above the picture", "b 10 221 20 300\nb 30 10 40 15\n\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const auto before = words;
        const std::string out = run(c.input);
        const int n = count(c.input, "\n") / 2;
        EXPECT_EQ(out.substr(out.size() - fixed_line(n).size()), fixed_line(n));
        EXPECT_EQ(words, fixed(before, c.list));
        EXPECT_EQ(count(out, "read error"), 0);
    }
}

TEST_F(FixZero, MeansRoundHalfAwayFromZero) {
    // Clean columns 30 and 31, rows 10..14; zero order columns 10..12.
    const int pairs[5][3] = {{3, 4, 4}, {-3, -4, -4}, {2, -5, -2}, {1, 2, 2}, {-1, 0, -1}};
    for (int r = 0; r < 5; ++r) {
        p.ix(30, 10 + r, 1) = pairs[r][0];
        p.ix(31, 10 + r, 1) = pairs[r][1];
    }
    run("b 10 10 12 14\nb 30 10 31 14\n\n");
    for (int r = 0; r < 5; ++r)
        for (int i = 10; i <= 12; ++i) EXPECT_EQ(p.ix(i, 10 + r, 1), pairs[r][2]) << "row " << 10 + r;
}

TEST_F(FixZero, MeansOfALongRowOnAHighLevelAreExact) {
    // A clean area of the whole row width at about 200000: the row's sum
    // lies beyond 2^24, where single-precision sums lose counts.
    for (int j = 1; j <= kNj; ++j)
        for (int i = 1; i <= kNi; ++i) p.ix(i, j, 1) = 200000 + (i * 37 + j * 11) % 101 + (i % 3) * 7;
    const auto before = words;
    run("b 40 10 60 40\nb 1 10 150 40\n\n");
    EXPECT_EQ(words, fixed(before, {{{40, 60, 10, 40}, {1, 150, 10, 40}}}));
}

TEST_F(FixZero, ImmediateBlankLineFixesNothing) {
    const auto before = words;
    EXPECT_EQ(run("\n"), kHeader + kZeroPrompt + fixed_line(0));
    EXPECT_EQ(words, before);
}

TEST_F(FixZero, EndOfInputLeavesTheFrameAsItWas) {
    const std::string inputs[] = {
        "",                                                         // at the first zero order
        "b 100 200 110 210\n",                                      // at its clean area
        "b 100 200 110 210\nb 1 2\n",                               // after a bad clean line
        "b 100 200 110 210\nb 120 200 140 210\n",                   // at the second zero order
        "b 100 200 110 210\nb 120 200 140 210\nb 10 10 20 15\n",   // at the second clean area
    };
    for (const std::string& input : inputs) {
        SetUp();
        const auto before = words;
        const std::string out = run(input);
        EXPECT_EQ(words, before) << input;
        EXPECT_EQ(pic.nfl(6, 1), 0) << input;
        EXPECT_EQ(count(out, "zero orders fixed"), 0) << input;
    }
}

TEST_F(FixZero, BadLinesAreAskedAgain) {
    InTempDir tmp;
    // A file of that name would be read if the word were taken as a file name.
    tmp.dir().write("zo.txt", "b 1 1 150 220\nb 1 1 1 1\n");
    const auto before = words;
    const std::string out = run(
        "b\n"                    // "b" alone is no file name: a bad box
        "12\n"                   // nor is a number
        "b 1 2 3\n"              // three corners
        "b 100 200 110 210\n"
        "x y\n"                  // a bad clean line asks again
        "b 120 200 140 210\n"
        "zo.txt\n"               // after the first zero order a word is a box line
        "\n");
    EXPECT_EQ(out, kHeader + kZeroPrompt + kReadError + kZeroPrompt + kReadError + kZeroPrompt + kReadError +
                       kZeroPrompt + kCleanPrompt + kReadError + kCleanPrompt + kZeroPrompt + kReadError +
                       kZeroPrompt + fixed_line(1));
    EXPECT_EQ(words, fixed(before, {{{100, 110, 200, 210}, {120, 140, 200, 210}}}));
}

TEST_F(FixZero, ABlankCleanLineEndsTheCommandAndLeavesTheScriptsNextLine) {
    const auto before = words;
    // The clean area offers nothing: a blank answer ends the command at
    // once (its line stands where the question would be shown again), and
    // the line after it is not read as a box.
    const std::string out = run("b 100 200 110 210\n\nb 120 200 140 210\n\n");
    EXPECT_EQ(out, kHeader + kZeroPrompt + kCleanPrompt + std::string(xov::kNoUsableAnswer) + "\n");
    EXPECT_EQ(words, before);
    EXPECT_EQ(pic.nfl(6, 1), 0);
}

TEST_F(FixZero, BoxFileWithCommentsAndAViewerEntry) {
    InTempDir tmp;
    xovarm.iorient = 1;
    tmp.dir().write("zero.reg",
                    "# Region file format: zero orders of field 3\n"
                    "# image\n"
                    "b 100 200 110 210\n"
                    "b 120 200 140 210\n"
                    "10 10 20 15\n"
                    "30 40 35 50\n"
                    " BOX(105,50,11,21)\n"    // columns 99..110, rows 39..60
                    " BOX(130,150,21,5)\n");  // columns 119..140
    const auto before = words;
    const std::string out = run("zero.reg\n");
    EXPECT_EQ(out, kHeader + kZeroPrompt + fixed_line(3));
    EXPECT_EQ(words, fixed(before, {{{100, 110, 200, 210}, {120, 140, 200, 210}},
                                    {{10, 20, 10, 15}, {30, 35, 10, 15}},
                                    {{99, 110, 39, 60}, {119, 140, 1, 1}}}));
}

TEST_F(FixZero, ViewerEntryFollowsTheOrientation) {
    InTempDir tmp;
    xovarm.iorient = 0;  // height before width: columns 94..115, rows 44..55
    tmp.dir().write("zero.reg", " BOX(105,50,11,21)\n BOX(130,150,5,21)\n");
    const auto before = words;
    run("zero.reg\n");
    EXPECT_EQ(words, fixed(before, {{{94, 115, 44, 55}, {119, 140, 1, 1}}}));
}

TEST_F(FixZero, BoxFilesThatEndTheCommand) {
    struct Case {
        const char* name;
        std::string text;  // the file's text; none: no file
        std::string message;
    } cases[] = {
        {"odd number of lines",
         "# two comments\n#\nb 100 200 110 210\nb 120 200 140 210\nb 10 10 20 15\nb 30 40 35 50\nb 60 60 70 70\n",
         "   input error, odd number of boxes, aborted\n"},
        {"bad zero-order line", "b 100 200 110 210\nb 120 200 140 210\nb 10 10 20\nb 30 40 35 50\n",
         "     *** read error ***\n   *** input format error ***\n"},
        {"bad clean line", "b 100 200 110 210\nb 120 200 140 210\nb 10 10 20 15\nclean\n",
         "     *** read error ***\n   *** input format error ***\n"},
        // Ten comment lines are passed over; the eleventh is read as a box.
        {"eleven comment lines", comment_lines(11) + "b 100 200 110 210\nb 120 200 140 210\n",
         "     *** read error ***\n   *** input format error ***\n"},
        {"no file", "", "   *** No such file ** \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InTempDir tmp;
        SetUp();
        if (!c.text.empty()) tmp.dir().write("boxes.dat", c.text);
        const auto before = words;
        const std::string out = run("boxes.dat\n");
        EXPECT_EQ(out, kHeader + kZeroPrompt + c.message);
        EXPECT_EQ(words, before);
        EXPECT_EQ(pic.nfl(6, 1), 0);
    }
}

TEST_F(FixZero, TenCommentLinesAndAFileOfCommentsOnly) {
    InTempDir tmp;
    tmp.dir().write("ten.reg", comment_lines(10) + "b 10 10 20 15\nb 30 10 40 15\n");
    tmp.dir().write("none.reg", "# nothing here\n");
    const auto before = words;
    EXPECT_EQ(run("none.reg\n"), kHeader + kZeroPrompt + fixed_line(0));
    EXPECT_EQ(words, before);
    EXPECT_EQ(run("ten.reg\n"), kHeader + kZeroPrompt + fixed_line(1));
    EXPECT_EQ(words, fixed(before, {{{10, 20, 10, 15}, {30, 40, 10, 15}}}));
}

TEST_F(FixZero, AtMostFiftyZeroOrders) {
    // Zero order k is the pixel (k, 150); its clean area columns 120..121.
    std::string lines;
    std::vector<std::pair<Box, Box>> list;
    for (int k = 1; k <= 51; ++k) {
        lines += "b " + std::to_string(k) + " 150 " + std::to_string(k) + " 150\nb 120 1 121 1\n";
        if (k <= 50) list.push_back({{k, k, 150, 150}, {120, 121, 150, 150}});
    }
    for (const bool from_file : {false, true}) {
        SCOPED_TRACE(from_file ? "file" : "typed");
        InTempDir tmp;
        SetUp();
        tmp.dir().write("many.reg", lines);
        const auto before = words;
        const std::string out = run(from_file ? "many.reg\n" : lines + "\n");
        EXPECT_EQ(out.substr(out.size() - fixed_line(50).size()), fixed_line(50));
        EXPECT_EQ(count(out, kZeroPrompt), from_file ? 1 : 50);
        EXPECT_EQ(words, fixed(before, list));
        EXPECT_EQ(p.ix(51, 150, 1), before[p.word(51, 150, 1)]);
    }
}

}  // namespace
