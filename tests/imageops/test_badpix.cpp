// Bad-pixel masks and their repair: every mask code of "crbp" with its echo
// and its refusals, the size question, "+crb" and "crbd"; trails of either
// sign of thickness, either direction and without slope, clipped to the
// picture; "bpfx", "bpfy" and "bpfi" with their ends, ties and fall-backs,
// single-precision rounding, the not-a-mask question, masks of another size
// and the repair noise; the "scbc" family's factors, offsets, reference
// lines, statistics forms and refusals; "fudg" and "rpbd".
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/frames.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/store.h"
#include "common/xovarm.h"
#include "imageops/badpix.h"
#include "numeric/numlib.h"
#include "support/picture.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::Rows;

// Whether pixel (i, j) is expected to be set.
using Pred = std::function<bool(int, int)>;

// A store of kf frames of nu x nv words, every word kOutside at the start;
// the tests give the frames their picture sizes.  The picture records, the
// parameters and the limits of position list 1 are put back afterwards.
class Badpix : public ::testing::Test {
protected:
    static constexpr int kOutside = -777;
    int nu = 0, nv = 0, kf = 0;
    std::vector<std::int32_t> words;
    Pics p{nullptr, 0, 0, 0};

    void make(int nu_, int nv_, int kf_ = 4) {
        nu = nu_;
        nv = nv_;
        kf = kf_;
        words.assign(static_cast<std::size_t>(nu) * nv * kf, kOutside);
        p = Pics{words.data(), nu, nv, kf};
        reset();
    }
    // Frame f gets a picture of ni x nj, pixel (i, j) = value(i, j).
    void picture(int f, int ni, int nj, const std::function<int(int, int)>& value) {
        pic.nii(f) = ni;
        pic.njj(f) = nj;
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i) p.ix(i, j, f) = value(i, j);
    }
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        pic = pic_t{};
        picc = picc_t{};
        xovarm = xovarm_t{};
        objcat.ilpos(1) = objcat.iupos(1) = objcat.jlpos(1) = objcat.jupos(1) = 0;
    }
    // Every pixel of the ni x nj corner of frame f is 1 where want says so
    // and 0 elsewhere; the frame's words outside the corner hold kOutside.
    ::testing::AssertionResult mask_is(int f, int ni, int nj, const Pred& want) {
        std::ostringstream bad;
        int nbad = 0;
        for (int j = 1; j <= nv; ++j)
            for (int i = 1; i <= nu; ++i) {
                const int expect = i <= ni && j <= nj ? (want(i, j) ? 1 : 0) : kOutside;
                if (p.ix(i, j, f) != expect && ++nbad <= 8)
                    bad << " (" << i << "," << j << ")=" << p.ix(i, j, f) << " not " << expect;
            }
        if (nbad == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << nbad << " pixels differ:" << bad.str();
    }
};

const std::vector<std::string> kCodeList = {
    " CODES: c n1 n2 n3 - column I=n1 from n2th to n3th pix",
    "        r n1 n2 n3 - row J=n1 from n2th to n3th pix",
    "        p n1 n2 n3 - pixel (n1,n2)=(I,J), diameter=n3, dflt: 1 (=point)",
    "        b n1 n2 n3 n4 - Box (n1,n2)=smallest IJ; n3,n4=largest IJ",
    "        m n1 n2 n3 n4 - meteor trail: (n1,n2)=I1,J1; n3,n4=I2,J2, plus thickness",
    "        h        - type CODES again",
    "         <CR>       - end of defining mask",
};
const std::string kAskCode = "  Enter mask data -- format: CODE n1 etc..., h for help";
const std::string kIncorrect = "   ****** INCORRECT INPUT *******";

// ---------------------------------------------------------------- crbp

using Crbp = Badpix;

TEST_F(Crbp, EveryCodeDrawsItsShapeClippedToThePicture) {
    // A 10 x 8 mask in frames of 12 x 10: nothing may reach the words
    // beyond the picture.
    struct Case {
        std::string line;
        const char* echo;  // the rectangle line, "" for none
        Pred want;
    };
    const std::vector<Case> cases = {
        {"c 3 2 5", " 3 2 3 5", [](int i, int j) { return i == 3 && j >= 2 && j <= 5; }},
        {"r 4 1 10", " 1 4 10 4", [](int, int j) { return j == 4; }},
        {"p 5 6", " 5 6 5 6", [](int i, int j) { return i == 5 && j == 6; }},
        {"b 2 3 4 5", " 2 3 4 5", [](int i, int j) { return i >= 2 && i <= 4 && j >= 3 && j <= 5; }},
        {"b 8 6 15 20", " 8 6 15 20", [](int i, int j) { return i >= 8 && j >= 6; }},
        {"c 0 -5 3", " 0 -5 0 3", [](int, int) { return false; }},
        // Only the first character of the code word counts.
        {"col 3 2 5", " 3 2 3 5", [](int i, int j) { return i == 3 && j >= 2 && j <= 5; }},
        // Only the first 30 characters of the line are read.
        {"r 2 1 3" + std::string(23, ' ') + "99", " 1 2 3 2", [](int i, int j) { return j == 2 && i <= 3; }},
        // Disc of diameter 5: chords 3, 5, 5, 5, 3.
        {"p 5 4 5", "",
         [](int i, int j) {
             const int half = j == 2 || j == 6 ? 1 : 2;
             return j >= 2 && j <= 6 && std::abs(i - 5) <= half;
         }},
        // Cut by the picture's corner: rows 1..3 keep the chords of rows
        // 3..5 of the disc (5, 5, 3).
        {"p 1 1 5", "", [](int i, int j) { return (j <= 2 && i <= 3) || (j == 3 && i <= 2); }},
        {"p 10 8 3", "", [](int i, int j) { return i >= 9 && j >= 7; }},
        {"p 5 4 1", "", [](int i, int j) { return i == 5 && j == 4; }},
        {"p 5 4 0", "", [](int i, int j) { return i == 5 && j == 4; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        make(12, 10);
        pic.nii(2) = 10;
        pic.njj(2) = 8;
        ConsoleCapture cap("2\n10 8\n" + c.line + "\n\n");
        EXPECT_TRUE(crbpix(0, p));
        const auto lines = cap.lines();
        EXPECT_TRUE(mask_is(2, 10, 8, c.want));
        // The rectangle line follows the code prompt; a disc prints none.
        if (*c.echo) {
            EXPECT_EQ(lines.at(lines.size() - 3), " : " + std::string(c.echo));
        } else {
            EXPECT_EQ(lines.at(lines.size() - 2), " : " + kAskCode);
        }
        EXPECT_EQ(xovtest::find_end(lines, kIncorrect), -1);
        EXPECT_EQ(pic.nfl(6, 2), 1);
    }
}

TEST_F(Crbp, BadLinesAreReportedAndDrawNothing) {
    for (const char* line : {"x 1 2 3", "c 1 2", "c 1 2 3 4", "c 1 a 3", "c 1.5 2 3", "r 4 1", "p 1", "p 1 2 3 4",
                             "b 1 2 3", "b 1 2 3 4 5", "m 1 2 3", "p 5 4 -1", "p 5 4 456"}) {
        SCOPED_TRACE(line);
        make(12, 10);
        ConsoleCapture cap(std::string("2\n10 8\n") + line + "\n\n");
        EXPECT_TRUE(crbpix(0, p));
        const auto lines = cap.lines();
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[lines.size() - 3], " : " + kIncorrect);
        EXPECT_EQ(lines[lines.size() - 2], kAskCode);
        EXPECT_TRUE(mask_is(2, 10, 8, [](int, int) { return false; }));
    }
}

TEST_F(Crbp, WholeSessionWithSizeRefusalsAndHelp) {
    // The column of a 12 x 100 mask over a frame that held a picture.
    make(12, 100);
    picture(2, 5, 5, [](int, int) { return 7; });
    ConsoleCapture cap("abc\n2\n0 5\n13 100\n12 100\nh\nc 10 1 100\n\n");
    EXPECT_TRUE(crbpix(0, p));
    const std::string ask_size = "   Enter size NI NJ, Ctr d out: ";
    const std::string refused = "  *** size must be 1 to    12 X   100 ***";
    // The code list, again after "h", then the rectangle line.
    std::vector<std::string> want = {"  Enter <F> for storing mask: " + std::string(kInputError),
                                     "  Enter <F> for storing mask:   ++++ WARNING: FRAME  2 WILL BE ERASED ++++",
                                     ask_size + refused, ask_size + refused, ask_size + kCodeList[0]};
    want.insert(want.end(), kCodeList.begin() + 1, kCodeList.end());
    want.push_back(kAskCode);
    want.push_back(" : " + kCodeList[0]);
    want.insert(want.end(), kCodeList.begin() + 1, kCodeList.end());
    want.push_back(kAskCode);
    want.push_back(" :  10 1 10 100");
    want.push_back(kAskCode);
    want.push_back(" : ");
    EXPECT_EQ(cap.lines(), want);
    EXPECT_EQ(pic.nii(2), 12);
    EXPECT_EQ(pic.njj(2), 100);
    EXPECT_TRUE(mask_is(2, 12, 100, [](int i, int) { return i == 10; }));
    EXPECT_EQ(pic.nfl(6, 2), 1);
}

TEST_F(Crbp, SizeDefaultsToTheFrameAndEmptyFramesAreNotWarned) {
    make(12, 10);
    {
        // A blank answer keeps the current size.
        picture(2, 7, 5, [](int, int) { return 4; });
        ConsoleCapture cap("2\n\np 7 5\n\n");
        crbpix(0, p);
        EXPECT_EQ(pic.nii(2), 7);
        EXPECT_EQ(pic.njj(2), 5);
        EXPECT_TRUE(mask_is(2, 7, 5, [](int i, int j) { return i == 7 && j == 5; }));
    }
    {
        make(12, 10);
        ConsoleCapture cap("3\n4 3\n\n");
        crbpix(0, p);
        EXPECT_EQ(cap.lines().at(0),
                  "  Enter <F> for storing mask:    Enter size NI NJ, Ctr d out: " + kCodeList[0]);
        EXPECT_TRUE(mask_is(3, 4, 3, [](int, int) { return false; }));
    }
}

TEST_F(Crbp, EndOfInputEndsWithoutTheEndOfMaskSteps) {
    make(12, 10);
    // At the frame question and at the size question nothing changes.
    for (const char* in : {"", "2\n"}) {
        SCOPED_TRACE(in);
        picture(2, 6, 4, [](int i, int) { return i; });
        ConsoleCapture cap(in);
        EXPECT_TRUE(crbpix(0, p));
        EXPECT_EQ(pic.nii(2), 6);
        EXPECT_EQ(p.ix(3, 2, 2), 3);
        EXPECT_EQ(pic.nfl(6, 2), 0);
    }
    // At the code prompt the pixels drawn stay, but neither the changed
    // flag nor the border of "crbd" follows.
    {
        ConsoleCapture cap("2\n10 8\nb 2 2 6 5\n");
        EXPECT_TRUE(crbpix(1, p));
    }
    EXPECT_TRUE(mask_is(2, 10, 8, [](int i, int j) { return i >= 2 && i <= 6 && j >= 2 && j <= 5; }));
    EXPECT_EQ(pic.nfl(6, 2), 0);
    // At the thickness question: no trail, back to the code prompt.
    {
        ConsoleCapture cap("2\n10 8\nm 1 1 5 5\n");
        EXPECT_TRUE(crbpix(0, p));
        const auto lines = cap.lines();
        ASSERT_GE(lines.size(), 2u);
        const std::string ask = " :    Enter thickness in pixel (-=between 2 pts +=whole picture) [";
        EXPECT_EQ(lines[lines.size() - 2].substr(0, ask.size()), ask);
        EXPECT_TRUE(lines[lines.size() - 2].ends_with("]: " + kAskCode)) << lines[lines.size() - 2];
        EXPECT_EQ(lines.back(), " : ");
    }
    EXPECT_TRUE(mask_is(2, 10, 8, [](int, int) { return false; }));
    EXPECT_EQ(pic.nfl(6, 2), 0);
}

TEST_F(Crbp, BorderFormKeepsTheInnerBorder) {
    make(12, 10);
    ConsoleCapture cap("2\n10 8\nb 2 2 6 5\np 9 7\n\n");
    EXPECT_TRUE(crbpix(1, p));
    for (int j = 1; j <= 8; ++j)
        for (int i = 1; i <= 10; ++i) {
            const bool box = i >= 2 && i <= 6 && j >= 2 && j <= 5;
            const bool inner = i >= 3 && i <= 5 && j >= 3 && j <= 4;
            const bool single = i == 9 && j == 7;
            EXPECT_EQ(p.ix(i, j, 2), (box && !inner) || single ? 10000 : 0) << i << "," << j;
        }
    EXPECT_EQ(pic.nfl(6, 2), 1);
}

TEST_F(Crbp, AddingKeepsThePictureAndItsSize) {
    make(12, 10);
    picture(2, 10, 8, [](int i, int j) { return i + 100 * j; });
    {
        ConsoleCapture cap("2\nc 2 1 8\n\n");
        EXPECT_TRUE(crbpix(-1, p));
        const auto lines = cap.lines();
        ASSERT_FALSE(lines.empty());
        // The message names the frame; no size is asked.
        EXPECT_NE(lines[0].find("   mask map will be added to current frame  2"), std::string::npos) << lines[0];
        EXPECT_EQ(cap.output().find("Enter size"), std::string::npos);
    }
    EXPECT_EQ(pic.nii(2), 10);
    EXPECT_EQ(pic.njj(2), 8);
    for (int j = 1; j <= 8; ++j)
        for (int i = 1; i <= 10; ++i) EXPECT_EQ(p.ix(i, j, 2), i == 2 ? 1 : i + 100 * j) << i << "," << j;
    EXPECT_EQ(p.ix(11, 1, 2), kOutside);
    // Onto a frame without a picture the size is asked and the mask starts
    // empty.
    {
        ConsoleCapture cap("3\n5 4\np 1 1\n\n");
        EXPECT_TRUE(crbpix(-1, p));
        EXPECT_EQ(cap.output().find("mask map will be added"), std::string::npos);
        EXPECT_NE(cap.output().find("   Enter size NI NJ, Ctr d out: "), std::string::npos);
    }
    EXPECT_TRUE(mask_is(3, 5, 4, [](int i, int j) { return i == 1 && j == 1; }));
}

// ---------------------------------------------------------------- trails

using Trails = Badpix;

TEST_F(Trails, ThicknessSignDirectionAndVerticalTrails) {
    // Rows nint(y - h) .. nint(y + h) of every column of the trail, y on the
    // line through the two points.
    auto along = [](double a, double b, double h, int c1, int c2) {
        return [=](int i, int j) {
            const double y = a * i + b;
            return i >= c1 && i <= c2 && j >= std::lround(y - h) && j <= std::lround(y + h);
        };
    };
    struct Case {
        const char* line;
        const char* thickness;
        Pred want;
    };
    const std::vector<Case> cases = {
        {"m 1 1 101 51", "-3", along(0.5, 0.5, 1.5, 1, 101)},
        {"m 1 1 101 51", "3", along(0.5, 0.5, 1.5, 1, 120)},
        {"m 1 1 101 51", "0", along(0.5, 0.5, 0.5, 1, 101)},
        {"m 101 51 1 1", "-3", [](int, int) { return false; }},
        {"m 101 51 1 1", "3", along(0.5, 0.5, 1.5, 1, 120)},
        {"m 10 50 30 40", "-2", along(-0.5, 55.0, 1.0, 10, 30)},
        // Equal columns: the vertical segment, |t|/2 to each side.
        {"m 5 2 5 8", "-3", [](int i, int j) { return i >= 4 && i <= 7 && j >= 2 && j <= 8; }},
        {"m 5 8 5 2", "-2", [](int i, int j) { return i >= 4 && i <= 6 && j >= 2 && j <= 8; }},
        {"m 5 8 5 2", "2", [](int i, int) { return i >= 4 && i <= 6; }},
        {"m 119 8 119 2", "4", [](int i, int) { return i >= 117; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " thickness " + c.thickness);
        make(122, 62);
        ConsoleCapture cap(std::string("2\n120 60\n") + c.line + "\n" + c.thickness + "\n\n");
        EXPECT_TRUE(crbpix(0, p));
        EXPECT_TRUE(mask_is(2, 120, 60, c.want));
        EXPECT_EQ(xovtest::find_end(cap.lines(), kIncorrect), -1);
    }
}

TEST_F(Trails, ExampleTrailHasThreeOrFourRowsPerColumn) {
    make(120, 60);
    ConsoleCapture cap("2\n120 60\nm 1 1 101 51\n-3\n\n");
    crbpix(0, p);
    auto rows_of = [&](int i) {
        std::vector<int> r;
        for (int j = 1; j <= 60; ++j)
            if (p.ix(i, j, 2) == 1) r.push_back(j);
        return r;
    };
    EXPECT_EQ(rows_of(1), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(rows_of(2), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(rows_of(3), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(rows_of(50), (std::vector<int>{24, 25, 26, 27}));
    EXPECT_EQ(rows_of(101), (std::vector<int>{50, 51, 52, 53}));
    EXPECT_TRUE(rows_of(102).empty());
}

TEST_F(Trails, ThicknessQuestionRepeatsAndOffersTheLastAnswer) {
    make(12, 10);
    ConsoleCapture cap("2\n10 8\nm 1 2 10 2\nabc\n-1\nm 1 6 10 6\n\n\n");
    EXPECT_TRUE(crbpix(0, p));
    const std::string ask = "   Enter thickness in pixel (-=between 2 pts +=whole picture) [";
    const std::string out = cap.output();
    // Asked twice for the first trail (an input error), then once with
    // the answer -1 as the default, which a blank line takes.
    std::size_t n = 0;
    for (std::size_t k = out.find(ask); k != std::string::npos; k = out.find(ask, k + 1)) ++n;
    EXPECT_EQ(n, 3u);
    EXPECT_NE(out.find(ask + "  -1]: "), std::string::npos);
    EXPECT_TRUE(mask_is(2, 10, 8, [](int, int j) { return j == 2 || j == 3 || j == 6 || j == 7; }));
}

TEST_F(Trails, MeteorlineNeverWritesBeyondThePicture) {
    make(14, 12);
    for (int f = 1; f <= 3; ++f) picture(f, 10, 8, [](int, int) { return 0; });
    meteorline(-5, 20, -3, 30, -3, 1, p);    // steep, both ends outside
    meteorline(1, 10, 8, 8, 5, 2, p);        // along the top row, thick
    meteorline(11, 11, 1, 8, 3, 3, p);       // vertical, at the right edge
    EXPECT_TRUE(mask_is(1, 10, 8, [](int i, int j) {
        const double y = 33.0 / 25.0 * i + (30.0 - 20.0 * 33.0 / 25.0);
        return j >= std::lround(y - 1.5) && j <= std::lround(y + 1.5);
    }));
    EXPECT_TRUE(mask_is(2, 10, 8, [](int, int j) { return j >= 6; }));
    EXPECT_TRUE(mask_is(3, 10, 8, [](int i, int) { return i == 10; }));
}

// ---------------------------------------------------------------- bpfix

using Bpfix = Badpix;

// Repair along one line: the pixel values, the mask, the result.
struct LineCase {
    const char* name;
    std::vector<int> f, m, want;
};

const std::vector<LineCase> kLineCases = {
    {"between two good values", {100, 7, 200}, {0, 1, 0}, {100, 150, 200}},
    {"run at the start", {9, 9, 40, 50}, {1, 1, 0, 0}, {40, 40, 40, 50}},
    {"run at the end", {30, 20, 9, 9}, {0, 0, 1, 1}, {30, 20, 20, 20}},
    {"long run from its two ends", {100, 0, 0, 0, 200}, {0, 1, 1, 1, 0}, {100, 125, 150, 175, 200}},
    {"thirds rounded", {0, 5, 5, 1}, {0, 1, 1, 0}, {0, 0, 1, 1}},
    {"halves away from zero", {0, 9, -1, 2, 9, 3}, {0, 1, 0, 0, 1, 0}, {0, -1, -1, 2, 3, 3}},
    {"single precision", {16777216, 0, 16777218}, {0, 1, 0}, {16777216, 16777216, 16777218}},
    {"any non-zero code is bad", {10, 0, 30, 0, 50}, {0, -1, 0, 2, 0}, {10, 20, 30, 40, 50}},
    {"bad throughout", {5, 6, 7}, {1, 1, 1}, {5, 6, 7}},
};

TEST_F(Bpfix, AlongRowsAndAlongColumns) {
    // The line is row 2 of a picture of three rows ("bpfx") or column 2 of
    // one of three columns ("bpfy"); the lines beside it are good and hold
    // values far from the line's, so a repair across the line shows.
    for (const int mode : {1, 2}) {
        for (const LineCase& c : kLineCases) {
            SCOPED_TRACE(std::string(mode == 1 ? "bpfx: " : "bpfy: ") + c.name);
            const int n = static_cast<int>(c.f.size());
            make(6, 6);
            auto along = [&](int i, int j) { return mode == 1 ? std::pair{i, j} : std::pair{j, i}; };
            const int ni = mode == 1 ? n : 3, nj = mode == 1 ? 3 : n;
            picture(1, ni, nj, [](int i, int j) { return 1000 * i + 100000 * j; });
            picture(2, ni, nj, [](int, int) { return 0; });
            for (int k = 1; k <= n; ++k) {
                const auto [i, j] = along(k, 2);
                p.ix(i, j, 1) = c.f[static_cast<std::size_t>(k - 1)];
                p.ix(i, j, 2) = c.m[static_cast<std::size_t>(k - 1)];
            }
            pic.nfl(2, 1) = 4;
            {
                ConsoleCapture cap("");
                EXPECT_TRUE(bpfix(1, 2, mode, p));
                EXPECT_EQ(cap.output(), "");
            }
            for (int k = 1; k <= n; ++k) {
                for (int side : {1, 2, 3}) {
                    const auto [i, j] = along(k, side);
                    const int want = side == 2 ? c.want[static_cast<std::size_t>(k - 1)] : 1000 * i + 100000 * j;
                    EXPECT_EQ(p.ix(i, j, 1), want) << i << "," << j;
                }
            }
            EXPECT_EQ(pic.nfl(2, 1), 5);
            EXPECT_EQ(pic.nfl(6, 1), 1);
            EXPECT_EQ(p.ix(6, 6, 1), kOutside);
        }
    }
}

TEST_F(Bpfix, BothDirectionsTakeTheShorterGap) {
    // F(i, j) = i^2 + 100 j^2: the line along a row and the one along a
    // column give different values.
    struct Probe {
        int i, j, want;
    };
    struct Case {
        const char* name;
        int ni, nj;
        Pred bad;
        std::vector<Probe> probes;
    };
    const std::vector<Case> cases = {
        // w = 2, the column gap is longer: along the row, (F(3,j)+F(5,j))/2.
        {"one column wide, five rows high", 9, 9, [](int i, int j) { return i == 4 && j >= 3 && j <= 7; },
         {{4, 3, 917}, {4, 4, 1617}, {4, 5, 2517}, {4, 6, 3617}, {4, 7, 4917}}},
        // w = 8 and a column gap of 2: along the column.
        {"wide run, short column gap", 9, 9, [](int i, int j) { return j == 5 && i >= 2 && i <= 8; },
         {{2, 5, 2604}, {5, 5, 2625}, {8, 5, 2664}}},
        // 2 x 2: both gaps 3, the row wins the tie.
        {"tie", 9, 9, [](int i, int j) { return i >= 4 && i <= 5 && j >= 4 && j <= 5; },
         {{4, 4, 1618}, {5, 4, 1627}, {4, 5, 2518}, {5, 5, 2527}}},
        // 3 wide, 2 high: the column gap 3 is shorter than 4.
        {"wider than high", 9, 9, [](int i, int j) { return i >= 3 && i <= 5 && j >= 4 && j <= 5; },
         {{3, 4, 1809}, {5, 4, 1825}, {3, 5, 2709}, {5, 5, 2725}}},
        // Row chosen with its left end missing: the good right end.
        {"left edge", 9, 9, [](int i, int j) { return i == 1 && j == 5; }, {{1, 5, 2504}}},
        // No good row below: along the row.
        {"bottom edge", 9, 9, [](int i, int j) { return i == 5 && j <= 3; }, {{5, 1, 126}, {5, 3, 926}}},
        // Rows bad throughout: along the column between its good ends.
        {"rows bad throughout", 3, 9, [](int, int j) { return j >= 2 && j <= 7; },
         {{2, 2, 1004}, {2, 5, 3704}, {1, 7, 5501}}},
        // ... or from the one good end there is.
        {"rows bad to the top", 3, 9, [](int, int j) { return j >= 6; },
         {{1, 6, 2501}, {2, 8, 2504}, {3, 9, 2509}}},
        {"everything bad", 3, 4, [](int, int) { return true; }, {{1, 1, 101}, {3, 4, 1609}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(10, 10);
        picture(1, c.ni, c.nj, [](int i, int j) { return i * i + 100 * j * j; });
        picture(2, c.ni, c.nj, [&](int i, int j) { return c.bad(i, j) ? 1 : 0; });
        ConsoleCapture cap("");
        EXPECT_TRUE(bpfix(1, 2, 0, p));
        for (const Probe& q : c.probes) EXPECT_EQ(p.ix(q.i, q.j, 1), q.want) << q.i << "," << q.j;
        for (int j = 1; j <= c.nj; ++j)
            for (int i = 1; i <= c.ni; ++i)
                if (!c.bad(i, j)) {
                    EXPECT_EQ(p.ix(i, j, 1), i * i + 100 * j * j) << i << "," << j;
                }
    }
}

TEST_F(Bpfix, MaskFrameIsAskedWhenNotGiven) {
    make(6, 6);
    picture(1, 3, 1, [](int i, int) { return 10 * i; });
    picture(3, 3, 1, [](int i, int) { return i == 2 ? 1 : 0; });
    p.ix(2, 1, 1) = 0;
    {
        ConsoleCapture cap("3\n");
        EXPECT_TRUE(bpfix(1, 0, 1, p));
        EXPECT_EQ(cap.output(), "   Enter frame number of mask, Ctr d = out: ");
    }
    EXPECT_EQ(p.ix(2, 1, 1), 20);
    // End of input at the question: nothing done, no counter.
    p.ix(2, 1, 1) = 0;
    {
        ConsoleCapture cap("");
        EXPECT_TRUE(bpfix(1, 0, 1, p));
    }
    EXPECT_EQ(p.ix(2, 1, 1), 0);
    EXPECT_EQ(pic.nfl(2, 1), 1);
}

TEST_F(Bpfix, MaskOfAnotherSizeRepairsOnlyInsideThePicture) {
    const std::string warning = " +++++WARNING: MASK SIZE NOT EQUAL PICTURE SIZE +++";
    make(10, 8);
    // Larger mask: its bad pixels beyond F's picture are left alone, and a
    // good end beyond the picture is not used.
    picture(1, 6, 4, [](int i, int j) { return 10 * i + 1000 * j; });
    picture(2, 8, 5, [](int i, int j) { return (i == 6 && j == 2) || (i == 7 && j == 1) || (j == 5) ? 1 : 0; });
    {
        ConsoleCapture cap("");
        EXPECT_TRUE(bpfix(1, 2, 1, p));
        EXPECT_EQ(cap.lines(), std::vector<std::string>{warning});
    }
    EXPECT_EQ(p.ix(6, 2, 1), 2050);  // the left end copied
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(p.ix(i, 5, 1), kOutside) << i;
    EXPECT_EQ(p.ix(7, 1, 1), kOutside);
    // Smaller mask: the column past its edge counts as good.
    picture(1, 6, 4, [](int i, int j) { return 10 * i + 1000 * j; });
    picture(2, 4, 3, [](int i, int j) { return i == 4 && j == 1 ? 1 : 0; });
    {
        ConsoleCapture cap("");
        EXPECT_TRUE(bpfix(1, 2, 1, p));
        EXPECT_EQ(cap.lines(), std::vector<std::string>{warning});
    }
    EXPECT_EQ(p.ix(4, 1, 1), 1040);
}

TEST_F(Bpfix, FramesThatMayNotBeMasksAreQuestioned) {
    // 50 x 50: columns and rows 2, 5, .., 47 are sampled and more than 8
    // sampled pixels of size 10 or more raise the question.
    const std::string ask = "  Frame  2 may not be a mask, do you want to continue (y/n=dflt): ";
    const std::string refused = " ********* FRAME  2 IS NOT A MASK *******";
    struct Case {
        const char* name;
        int value, count, column;  // count sampled pixels of row 2 from this column
        const char* answer;
        bool asked, repaired;
    };
    const std::vector<Case> cases = {
        {"eight codes of 10", 10, 8, 2, "", false, true},
        {"nine codes of 9", 9, 9, 2, "", false, true},
        {"nine codes of 10, y", 10, 9, 2, "y\n", true, true},
        {"nine codes of -10, y", -10, 9, 2, "y\n", true, true},
        {"nine codes of 100, n", 100, 9, 2, "n\n", true, false},
        {"nine codes of 100, blank", 100, 9, 2, "\n", true, false},
        {"nine codes of 100, end of input", 100, 9, 2, "", true, false},
        {"nine codes between the sampled columns", 100, 9, 3, "", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(50, 50);
        picture(1, 50, 50, [](int, int) { return 500; });
        picture(2, 50, 50, [](int, int) { return 0; });
        for (int k = 0; k < c.count; ++k) {
            p.ix(c.column + 3 * k, 2, 2) = c.value;
            p.ix(c.column + 3 * k, 2, 1) = -1;
        }
        ConsoleCapture cap(c.answer);
        EXPECT_TRUE(bpfix(1, 2, 1, p));
        const auto lines = cap.lines();
        if (!c.asked) {
            EXPECT_TRUE(lines.empty());
        } else if (c.repaired) {
            EXPECT_EQ(lines, std::vector<std::string>{ask});
        } else if (*c.answer) {
            EXPECT_EQ(lines, std::vector<std::string>{ask + refused});
        } else {
            EXPECT_EQ(lines, std::vector<std::string>{ask});
        }
        EXPECT_EQ(p.ix(c.column, 2, 1), c.repaired ? 500 : -1);
        EXPECT_EQ(pic.nfl(2, 1), c.repaired ? 1 : 0);
        EXPECT_EQ(pic.nfl(6, 1), c.repaired ? 1 : 0);
    }
}

TEST_F(Bpfix, CountersGrowWithEveryRepair) {
    make(4, 4);
    picture(1, 3, 3, [](int, int) { return 5; });
    picture(2, 3, 3, [](int, int) { return 0; });
    ConsoleCapture cap("");
    for (int mode : {0, 1, 2}) EXPECT_TRUE(bpfix(1, 2, mode, p));
    EXPECT_EQ(pic.nfl(2, 1), 3);
    EXPECT_EQ(pic.nfl(6, 1), 1);
    EXPECT_EQ(pic.nfl(2, 2), 0);
    EXPECT_EQ(pic.nfl(6, 2), 0);
}

TEST_F(Bpfix, NoiseFollowsTheStripSkySigma) {
    // A flat picture of 1000 except the seven rows the strip sky samples
    // (6, 16, .., 66), which carry noise of sigma 20.  Every even column of
    // the other rows is bad, so that without noise every repair gives 1000.
    make(100, 70, 3);
    int seed = -7;
    picture(1, 100, 70, [&](int, int j) {
        return j % 10 == 6 ? static_cast<int>(std::lround(1000 + 20 * gasdev(seed))) : 1000;
    });
    picture(2, 100, 70, [](int i, int j) { return j % 10 != 6 && i % 2 == 0 ? 1 : 0; });
    const std::vector<std::int32_t> before(words.begin(), words.end());
    xovarm.inoise = 1;
    xovarm.skcmed = 2;
    xovarm.skcmean = 1;
    ConsoleCapture cap("");
    EXPECT_TRUE(bpfix(1, 2, 1, p));
    const auto lines = cap.lines();
    // Seven row lines and the summary, from which the sigma is read.
    ASSERT_EQ(lines.size(), 8u);
    const std::string tag = "  sigma/pix: ";
    const auto at = lines[7].find(tag);
    ASSERT_NE(at, std::string::npos) << lines[7];
    const double sigma = std::stod(lines[7].substr(at + tag.size(), 9));
    ASSERT_GT(sigma, 12.0);
    ASSERT_LT(sigma, 30.0);
    double sum = 0.0, sum2 = 0.0;
    int n = 0;
    for (int j = 1; j <= 70; ++j)
        for (int i = 1; i <= 100; ++i) {
            const std::int32_t v = p.ix(i, j, 1);
            if (p.ix(i, j, 2) == 0) {
                EXPECT_EQ(v, before[p.word(i, j, 1)]) << i << "," << j;
                continue;
            }
            sum += v;
            sum2 += static_cast<double>(v) * v;
            ++n;
        }
    ASSERT_EQ(n, 63 * 50);
    const double mean = sum / n, spread = std::sqrt(sum2 / n - mean * mean);
    EXPECT_NEAR(mean, 1000.0, 5.0 * sigma / std::sqrt(n));
    EXPECT_NEAR(spread, sigma, 0.1 * sigma);
}

// ---------------------------------------------------------------- scbc

using Scbc = Badpix;

// Lines of a picture of 510 columns and 50 rows: a line (column or row)
// given by a pattern alternating between two values along it.
struct Pattern {
    int a, b;
    int at(int k) const { return k % 2 ? a : b; }
};

TEST_F(Scbc, RepairingFormsScaleOrOffsetTheRun) {
    struct Case {
        const char* name;
        int mode;
        const char* list;
        std::vector<Pattern> bad;   // the run's lines before
        std::vector<int> refs;      // the six reference lines' values
        std::string listline, result;
        std::vector<Pattern> want;  // the run's lines after
    };
    const std::vector<Case> cases = {
        {"scbc", 1, "500-502", {{40, 60}, {200, 200}, {70, 90}}, {100, 110, 90, 100, 105, 95},
         "  500 501 502 496 497 498 504 505 506", " SCALING FACTORS:   2.000000  0.500000  1.250000",
         {{80, 120}, {100, 100}, {88, 113}}},
        {"scbr", 3, "40-41", {{40, 60}, {0, 0}}, {100, 110, 90, 100, 105, 95}, "   40  41  36  37  38  43  44  45",
         " SCALING FACTORS:   2.000000  1.000000", {{80, 120}, {0, 0}}},
        {"flbc", -1, "500 501", {{70, 90}, {130, 130}}, {100, 100, 101, 100, 100, 102},
         "  500 501 496 497 498 503 504 505", "   FILL VALUES:     21   -30", {{91, 111}, {100, 100}}},
        {"flbr", -3, "40-41", {{70, 90}, {130, 130}}, {100, 100, 101, 100, 100, 102},
         "   40  41  36  37  38  43  44  45", "   FILL VALUES:     21   -30", {{91, 111}, {100, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool rows = c.mode == 3 || c.mode == -3;
        const int b1 = rows ? 40 : 500, n = static_cast<int>(c.bad.size()), bn = b1 + n - 1;
        // Line k's pattern; the lines beside the run (which are no
        // references) hold 5000, all others 7.
        auto pattern = [&](int k) -> Pattern {
            if (k >= b1 && k <= bn) return c.bad[static_cast<std::size_t>(k - b1)];
            const std::vector<int> ref = {b1 - 4, b1 - 3, b1 - 2, bn + 2, bn + 3, bn + 4};
            for (std::size_t r = 0; r < ref.size(); ++r)
                if (k == ref[r]) return {c.refs[r], c.refs[r]};
            if (k == b1 - 1 || k == bn + 1) return {5000, 5000};
            return {7, 7};
        };
        make(512, 52, 3);
        picture(1, 510, 50, [&](int i, int j) { return rows ? pattern(j).at(i) : pattern(i).at(j); });
        const std::vector<std::int32_t> before(words.begin(), words.end());
        pic.nfl(3, 1) = 2;
        float medsig = -1.0f, medmode = -1.0f;
        ConsoleCapture cap("");
        EXPECT_TRUE(scbc(1, {}, c.list, c.mode, medsig, medmode, p));
        const auto lines = cap.lines();
        // The list as read, the list with its references, one statistics
        // line per line, the result.
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(n + 6 + 3));
        EXPECT_EQ(lines[1], c.listline);
        EXPECT_EQ(lines[2].substr(0, 7), rows ? " #  40:" : " # 500:");
        EXPECT_EQ(lines.back(), c.result);
        for (int j = 1; j <= 52; ++j)
            for (int i = 1; i <= 512; ++i) {
                const int k = rows ? j : i, along = rows ? i : j;
                const bool inside = i <= 510 && j <= 50;
                const int want = inside && k >= b1 && k <= bn ? c.want[static_cast<std::size_t>(k - b1)].at(along)
                                                              : before[p.word(i, j, 1)];
                ASSERT_EQ(p.ix(i, j, 1), want) << i << "," << j;
            }
        EXPECT_EQ(pic.nfl(3, 1), 3);
        EXPECT_EQ(pic.nfl(6, 1), 1);
        EXPECT_EQ(medsig, -1.0f);
        EXPECT_EQ(medmode, -1.0f);
    }
}

TEST_F(Scbc, StatisticsFormsReportMediansAndChangeNothing) {
    // Lines 10, 20 and 30: modes 50, 300, 200 and sigmas 10, 0, 20.
    for (const int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        make(40, 40, 3);
        auto value = [](int k, int along) {
            if (k == 10) return along % 2 ? 40 : 60;
            if (k == 20) return 300;
            if (k == 30) return along % 2 ? 180 : 220;
            return 1;
        };
        picture(1, 40, 40, [&](int i, int j) { return mode == 0 ? value(i, j) : value(j, i); });
        const std::vector<std::int32_t> before(words.begin(), words.end());
        float medsig = -1.0f, medmode = -1.0f;
        ConsoleCapture cap("");
        EXPECT_TRUE(scbc(1, {}, "10 20 30", mode, medsig, medmode, p));
        const auto lines = cap.lines();
        ASSERT_EQ(lines.size(), 7u);
        EXPECT_EQ(lines[0], "   10  20  30");
        EXPECT_EQ(lines[1], "   10  20  30");
        EXPECT_EQ(lines[2].substr(0, 7), " #  10:");
        EXPECT_EQ(lines[3].substr(0, 7), " #  20:");
        EXPECT_EQ(lines[4].substr(0, 7), " #  30:");
        EXPECT_EQ(lines[5], "  ... median of MODE:   200.000     ...median of sigma:   10.000");
        EXPECT_EQ(lines[6], "   ...sigma/mode :    0.050000");
        EXPECT_FLOAT_EQ(medmode, 200.0f);
        EXPECT_FLOAT_EQ(medsig, 10.0f);
        EXPECT_EQ(words, before);
        EXPECT_EQ(pic.nfl(3, 1), 0);
        EXPECT_EQ(pic.nfl(6, 1), 0);
    }
}

TEST_F(Scbc, ListsFromTheCallerOrAsked) {
    make(40, 40, 3);
    picture(1, 40, 40, [](int i, int) { return i == 12 ? 50 : 100; });
    float medsig = 0.0f, medmode = 0.0f;
    {
        // A list passed by a caller is neither asked nor read.
        const std::vector<int> list = {11, 12, 13};
        ConsoleCapture cap("");
        EXPECT_TRUE(scbc(1, list, "", 0, medsig, medmode, p));
        EXPECT_EQ(cap.lines().at(0), "   11  12  13");
        EXPECT_FLOAT_EQ(medmode, 100.0f);
    }
    struct Case {
        int mode;
        const char* question;
    };
    for (const Case& c : std::vector<Case>{{0, "   Enter COLUMN numbers (mfo file format): "},
                                           {1, "   Enter bad COLUMN numbers (mfo file format): "},
                                           {-1, "   Enter bad COLUMN numbers (mfo file format): "},
                                           {2, "   Enter ROW numbers (mfo file format): "},
                                           {3, "   Enter bad ROW numbers (mfo file format): "},
                                           {-3, "   Enter bad ROW numbers (mfo file format): "}}) {
        SCOPED_TRACE(c.mode);
        // An empty answer ends the command.
        ConsoleCapture cap("\n");
        EXPECT_TRUE(scbc(1, {}, "", c.mode, medsig, medmode, p));
        EXPECT_EQ(cap.output(), c.question);
    }
    {
        ConsoleCapture cap("12\n");
        EXPECT_TRUE(scbc(1, {}, "   ", 1, medsig, medmode, p));
        EXPECT_EQ(cap.lines().back(), " SCALING FACTORS:   2.000000");
    }
    for (int j = 1; j <= 40; ++j) EXPECT_EQ(p.ix(12, j, 1), 100);
    EXPECT_EQ(pic.nfl(3, 1), 1);
}

TEST_F(Scbc, RefusalsChangeNothing) {
    const std::string run = "  +++ bad columns/rows must be one ascending run, as 500-502 +++";
    const std::string too_many = "   +++ too many columns/rows +++";
    const std::string col_limit = "  ***** COLUMN NUMBER PASS PICTURE LIMIT ***";
    const std::string row_limit = "  ***** ROW NUMBER PASS PICTURE LIMIT ***";
    struct Case {
        int mode;
        const char* list;
        std::vector<std::string> tail;  // the last lines
    };
    const std::vector<Case> cases = {
        {0, "1-21", {too_many}},
        {1, "1-21", {too_many}},
        {1, "10 12", {"   10  12", run}},
        {-1, "12 11", {run}},
        {3, "10 11 11", {run}},
        {-3, "10-11 13", {run}},
        {1, "4-5", {"    4   5   0   1   2   7   8   9", col_limit}},
        {1, "20-26", {col_limit}},  // reference column 30
        {-3, "3-4", {"    3   4  -1   0   1   6   7   8", row_limit}},
        {0, "0 5", {"    0   5", col_limit}},
        {2, "5 25", {row_limit}},
        {3, "22-24", {row_limit}},  // reference row 26
        {-1, "5-x", {"  **** Input string NOT MFO format  ****"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.list);
        make(30, 25, 3);
        picture(1, 29, 24, [](int i, int j) { return i + 100 * j; });
        const std::vector<std::int32_t> before(words.begin(), words.end());
        float medsig = -1.0f, medmode = -1.0f;
        ConsoleCapture cap("");
        EXPECT_TRUE(scbc(1, {}, c.list, c.mode, medsig, medmode, p));
        const auto lines = cap.lines();
        ASSERT_GE(lines.size(), c.tail.size());
        const auto from = lines.end() - static_cast<std::ptrdiff_t>(c.tail.size());
        EXPECT_EQ(std::vector<std::string>(from, lines.end()), c.tail);
        EXPECT_EQ(words, before);
        EXPECT_EQ(pic.nfl(3, 1), 0);
        EXPECT_EQ(pic.nfl(6, 1), 0);
        EXPECT_EQ(medmode, -1.0f);
    }
    // Twenty lines are taken.
    make(30, 25, 3);
    picture(1, 29, 24, [](int, int) { return 3; });
    float medsig = 0.0f, medmode = 0.0f;
    ConsoleCapture cap("");
    EXPECT_TRUE(scbc(1, {}, "1-20", 0, medsig, medmode, p));
    EXPECT_FLOAT_EQ(medmode, 3.0f);
}

// ---------------------------------------------------------------- fudg

using Fudge = Badpix;

TEST_F(Fudge, GivenAskedAndRefusedChanges) {
    const std::string made = "   ....CHANGE MADE";
    const std::string none = "  ....NO CHANGE MADE";
    struct Case {
        const char* name;
        int i, j, value;
        const char* input;
        std::vector<std::string> lines;
        int pixel_i, pixel_j, want;  // the pixel looked at and its value after
    };
    const std::string change = "  ....CHANGE PIXEL (  3,  2), OLD VALUE=    203 TO NEW VALUE=";
    const std::string ask3 = "  Enter pixel number (I,J) and new value. (3 integers): ";
    const std::string ask1 = "  Enter new value for pixel (   3,   2) OLD =   203";
    const std::vector<Case> cases = {
        {"value given", 3, 2, 77, "y\n", {change + "    77", " OK? y/n: " + made}, 3, 2, 77},
        {"negative value given", 3, 2, -5, "y\n", {change + "    -5", " OK? y/n: " + made}, 3, 2, -5},
        {"value asked", 3, 2, 0, "0\ny\n", {ask1, "     .....: " + change + "     0", " OK? y/n: " + made}, 3, 2, 0},
        {"value asked again after an input error", 3, 2, 0, "abc\n66\ny\n", {}, 3, 2, 66},
        {"all asked", 0, 0, 0, "3 2 -40\ny\n", {ask3 + change + "   -40", " OK? y/n: " + made}, 3, 2, -40},
        {"all asked again after an input error", 0, 0, 0, "a b c\n3 2 9\ny\n", {}, 3, 2, 9},
        {"answer n", 3, 2, 77, "n\n", {change + "    77", " OK? y/n: " + none}, 3, 2, 203},
        {"blank answer", 3, 2, 77, "\n", {change + "    77", " OK? y/n: " + none}, 3, 2, 203},
        {"end of input at the confirmation", 3, 2, 77, "", {change + "    77", " OK? y/n: "}, 3, 2, 203},
        {"end of input at the value", 3, 2, 0, "", {ask1, "     .....: " + none}, 3, 2, 203},
        {"end of input at the three values", 0, 0, 0, "", {ask3 + none}, 3, 2, 203},
        {"outside the picture", 5, 2, 9, "", {" *** pixel (5,2) outside the picture ***", none}, 5, 2, kOutside},
        {"column 0", 0, 2, 9, "", {" *** pixel (0,2) outside the picture ***", none}, 1, 2, 201},
        {"asked pixel outside", 0, 0, 0, "4 9 1\n", {ask3 + " *** pixel (4,9) outside the picture ***", none}, 4, 3,
         304},
        // A blank answer keeps the three zeros.
        {"blank answer to the three values", 0, 0, 0, "\n", {ask3 + " *** pixel (0,0) outside the picture ***", none},
         3, 2, 203},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(5, 4);
        picture(1, 4, 3, [](int i, int j) { return i + 100 * j; });
        ConsoleCapture cap(c.input);
        EXPECT_TRUE(fudge(1, c.i, c.j, c.value, p));
        if (!c.lines.empty()) {
            EXPECT_EQ(cap.lines(), c.lines);
        }
        EXPECT_EQ(p.ix(c.pixel_i, c.pixel_j, 1), c.want);
        const bool changed = c.want != 100 * c.pixel_j + c.pixel_i && c.want != kOutside;
        EXPECT_EQ(pic.nfl(6, 1), changed ? 1 : 0);
        // No other pixel moves.
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 4; ++i)
                if (i != c.pixel_i || j != c.pixel_j) {
                    EXPECT_EQ(p.ix(i, j, 1), i + 100 * j) << i << "," << j;
                }
    }
}

// ---------------------------------------------------------------- rpbd

using Repborder = Badpix;

TEST_F(Repborder, FrameOutsideTheListLimits) {
    make(100, 100, 3);
    picture(1, 100, 100, [](int i, int j) { return i + 1000 * j; });
    objcat.ilpos(1) = 11;
    objcat.iupos(1) = 90;
    objcat.jlpos(1) = 11;
    objcat.jupos(1) = 90;
    pic.nfl(6, 1) = 0;
    {
        ConsoleCapture cap("");
        EXPECT_TRUE(repborder(1, -3, "-3", p));
        EXPECT_EQ(cap.output(), "");
    }
    for (int j = 1; j <= 100; ++j)
        for (int i = 1; i <= 100; ++i) {
            const bool inside = i >= 11 && i <= 90 && j >= 11 && j <= 90;
            ASSERT_EQ(p.ix(i, j, 1), inside ? i + 1000 * j : -3) << i << "," << j;
        }
    EXPECT_EQ(pic.nfl(6, 1), 0);
}

TEST_F(Repborder, ValueAskedWithTheLastAnswerAsDefault) {
    make(6, 5, 3);
    picture(1, 6, 5, [](int, int) { return 1; });
    objcat.ilpos(1) = 2;
    objcat.iupos(1) = 5;
    objcat.jlpos(1) = 2;
    objcat.jupos(1) = 4;
    const std::string ask = "  Enter boder replacement ADU value [";
    {
        ConsoleCapture cap("42\n");
        EXPECT_TRUE(repborder(1, 0, "", p));
        EXPECT_EQ(cap.output().substr(0, ask.size()), ask);
    }
    EXPECT_EQ(xovtest::get_rows(p, 1, 6, 5), (Rows{{42, 42, 42, 42, 42, 42},
                                                  {42, 1, 1, 1, 1, 42},
                                                  {42, 1, 1, 1, 1, 42},
                                                  {42, 1, 1, 1, 1, 42},
                                                  {42, 42, 42, 42, 42, 42}}));
    picture(1, 6, 5, [](int, int) { return 1; });
    {
        ConsoleCapture cap("\n");
        EXPECT_TRUE(repborder(1, 0, "", p));
        EXPECT_EQ(cap.output(), ask + "   42]: ");
    }
    EXPECT_EQ(p.ix(1, 1, 1), 42);
    EXPECT_EQ(p.ix(2, 2, 1), 1);
    // End of input: nothing replaced.
    picture(1, 6, 5, [](int, int) { return 1; });
    {
        ConsoleCapture cap("");
        EXPECT_TRUE(repborder(1, 0, "", p));
    }
    EXPECT_EQ(p.ix(1, 1, 1), 1);
}

TEST_F(Repborder, LimitsNotWithinThePictureReplaceNothing) {
    const std::string refused = " *** limits of position list 1 not set within the picture, nothing replaced ***";
    struct Case {
        int il, iu, jl, ju;
        bool refused;
    };
    for (const Case& c : std::vector<Case>{{0, 0, 0, 0, true},
                                           {2, 7, 2, 4, true},
                                           {2, 5, 0, 4, true},
                                           {5, 2, 2, 4, true},
                                           {2, 5, 4, 3, true},
                                           {1, 6, 1, 5, false},
                                           {3, 3, 2, 2, false}}) {
        SCOPED_TRACE(std::to_string(c.il) + ".." + std::to_string(c.iu) + " x " + std::to_string(c.jl) + ".." +
                     std::to_string(c.ju));
        make(6, 5, 3);
        picture(1, 6, 5, [](int i, int j) { return i + 10 * j; });
        objcat.ilpos(1) = c.il;
        objcat.iupos(1) = c.iu;
        objcat.jlpos(1) = c.jl;
        objcat.jupos(1) = c.ju;
        ConsoleCapture cap("");
        EXPECT_TRUE(repborder(1, 0, "0", p));
        EXPECT_EQ(cap.lines(), c.refused ? std::vector<std::string>{refused} : std::vector<std::string>{});
        for (int j = 1; j <= 5; ++j)
            for (int i = 1; i <= 6; ++i) {
                const bool kept = c.refused || (i >= c.il && i <= c.iu && j >= c.jl && j <= c.ju);
                EXPECT_EQ(p.ix(i, j, 1), kept ? i + 10 * j : 0) << i << "," << j;
            }
    }
}

}  // namespace
