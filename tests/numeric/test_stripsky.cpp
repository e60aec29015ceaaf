// Skies from sampled rows ("gsky", rowskyval) and the bright-star list
// entered by hand ("rbst").
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/frames.h"
#include "common/marks.h"
#include "common/textfmt.h"
#include "numeric/numlib.h"
#include "numeric/stripsky.h"
#include "support/picture.h"
#include "support/testsupport.h"

namespace {

using namespace xov;

using xovtest::Picture;

// The rows named by the statistics lines " #  row: MODE: ...".
std::vector<int> sampled_rows(const std::vector<std::string>& lines) {
    std::vector<int> rows;
    static const std::regex re("^ #([ 0-9]{4}): MODE:");
    std::smatch m;
    for (const std::string& l : lines)
        if (std::regex_search(l, m, re)) rows.push_back(std::stoi(m[1].str()));
    return rows;
}

float mode_of_row(const std::vector<std::string>& lines, int row) {
    static const std::regex re("^ #([ 0-9]{4}): MODE: *([-0-9.]+)");
    std::smatch m;
    for (const std::string& l : lines)
        if (std::regex_search(l, m, re) && std::stoi(m[1].str()) == row) return std::stof(m[2].str());
    return -1e30f;
}

// The summary line "  Sky from nn rows: sky  sigma/pix: sig  total ...".
struct Summary {
    int rows = -1;
    float sky = 0, sig = 0;
    int total = -1;
};
Summary summary(const std::vector<std::string>& lines) {
    Summary s;
    static const std::regex re(
        "^  Sky from([ 0-9]{3}) rows: (.{10})  sigma/pix: (.{9})  total pixels used:(.{5,})$");
    std::smatch m;
    for (const std::string& l : lines)
        if (std::regex_search(l, m, re)) {
            s.rows = std::stoi(m[1].str());
            s.sky = std::stof(m[2].str());
            s.sig = std::stof(m[3].str());
            s.total = std::stoi(m[4].str());
        }
    return s;
}

class StripSky : public ::testing::Test {
protected:
    void SetUp() override {
        bstarxy.nbstar = 0;
    }
};

// "gsky" on a frame with a gradient along the rows: 20 rows 11, 31, ...,
// 391 (400 rows: 20 rows, spacing 20); the sky is the median of the row
// modes, the mean of rows 191 and 211.  A bright star entered with "rbst"
// sits on row 191; its pixels are cut from that row's mode.
TEST_F(StripSky, GradientWithABrightStar) {
    Picture pc(200, 400);
    pc.gradient(1000, 0.5, 5, -77);
    struct Run {
        std::array<int, 5> args;
        std::vector<std::string> lines;
    };
    auto gsky = [&]() {
        Run r{{1, 0, 0, 0, 0}, {}};
        xovtest::ConsoleCapture cap("");
        EXPECT_TRUE(stripmode(r.args, pc.p()));
        r.lines = cap.lines();
        return r;
    };
    const Run plain = gsky();
    {
        xovtest::ConsoleCapture cap("1\n100 191 12\n");
        bstarlis();
    }
    ASSERT_EQ(bstarxy.nbstar, 1);
    pc.star(bstarxy.bstx(1), bstarxy.bsty(1), 40000, 2.0);
    const Run starred = gsky();

    for (const Run* r : {&plain, &starred}) {
        // The whole picture's limits are written back.
        EXPECT_EQ(r->args, (std::array<int, 5>{1, 1, 200, 1, 400}));
        std::vector<int> want;
        for (int k = 1; k <= 20; ++k) want.push_back(1 - 10 + 20 * k);
        EXPECT_EQ(sampled_rows(r->lines), want);
        const Summary s = summary(r->lines);
        EXPECT_EQ(s.rows, 20);
        EXPECT_NEAR(s.sky, 1000 + 0.5 * 201, 1.5);
        EXPECT_NEAR(s.sig, 5.0, 0.5);
        EXPECT_EQ(r->lines.back(), "    sig/mode = " + std::string(xov::fmt::F(s.sig / s.sky, 7, 4)));
    }
    // The star's row keeps the sky of the gradient there.
    EXPECT_NEAR(mode_of_row(starred.lines, 191), 1000 + 0.5 * 191, 1.5);
    EXPECT_NEAR(mode_of_row(starred.lines, 191), mode_of_row(plain.lines, 191), 1.0);
    EXPECT_NEAR(summary(starred.lines).sky, summary(plain.lines).sky, 0.5);
    // Its bright pixels are not among those used.
    EXPECT_LT(summary(starred.lines).total, summary(plain.lines).total);
}

// The rows sampled for a region: (J2 - J1 + 1) div 20 rows, at least 20
// and at most 40, spread by (J2 - J1 + 1) div nst from J1 - isep div 2.
TEST_F(StripSky, SampledRows) {
    Picture pc(250, 4650, 2);
    for (auto& v : pc.w) v = 100;
    struct Case {
        std::array<int, 5> args;
        int nst, sep, first;
    };
    const std::vector<Case> cases = {
        // Whole 4650-row picture: 232 rows lowered to 40, spacing 116.
        {{1, 0, 0, 0, 0}, 40, 116, 59},
        // A region of 100 rows: 5 raised to 20, spacing 5.
        {{1, 10, 60, 101, 200}, 20, 5, 104},
        // 600 rows: 30 rows of 20.
        {{1, 1, 250, 1001, 1600}, 30, 20, 1011},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nst);
        std::array<int, 5> args = c.args;
        xovtest::ConsoleCapture cap("");
        stripmode(args, pc.p());
        std::vector<int> want;
        for (int k = 0; k < c.nst; ++k) want.push_back(c.first + k * c.sep);
        EXPECT_EQ(sampled_rows(cap.lines()), want);
        const Summary s = summary(cap.lines());
        EXPECT_EQ(s.sky, 100.0f);
        const int width = args[2] - args[1] + 1;
        EXPECT_EQ(s.total, c.nst * width);
    }
}

// On the scratch frame the question comes once, not once per row.
TEST_F(StripSky, ScratchFrameIsConfirmedOnce) {
    Picture pc(50, 300, 2);
    for (auto& v : pc.w) v = 3;
    const std::string question = "  ++++ Do you really want to operate on SCRATCH frame? y/n ";
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way);
        xovtest::ConsoleCapture cap("y\n");
        std::array<int, 5> args{2, 0, 0, 0, 0};
        float sky = 0, sig = 0;
        if (way == 0)
            stripmode(args, pc.p());
        else
            stripsky(2, 1, 1, 50, 300, 20, sky, sig, 1, pc.p());
        const std::string out = cap.output();
        EXPECT_EQ(out.find(question), 0u);
        EXPECT_EQ(out.find(question, 1), std::string::npos) << out;
        // The first row's line follows the question on its line.
        EXPECT_EQ(sampled_rows(cap.lines()).size(), 19u);
        EXPECT_EQ(summary(cap.lines()).rows, 20);
        EXPECT_EQ(summary(cap.lines()).sky, 3.0f);
    }
}

TEST_F(StripSky, RowCountLimits) {
    Picture pc(50, 300);
    for (auto& v : pc.w) v = 7;
    struct Case {
        int nst;
        const char* note;
    };
    for (const Case& c : {Case{0, "  +++ rows=0, set to 40 +++"}, Case{-3, "  +++ rows=0, set to 40 +++"},
                          Case{41, "  +++ Too many rows, reset to 40 +++"}}) {
        SCOPED_TRACE(c.nst);
        xovtest::ConsoleCapture cap("");
        float sky = 0, sig = -1;
        stripsky(1, 1, 1, 50, 280, c.nst, sky, sig, 0, pc.p());
        const auto lines = cap.lines();
        ASSERT_EQ(lines.size(), 2u);  // silent rows
        EXPECT_EQ(lines[0], c.note);
        EXPECT_EQ(lines[1], "  Sky from 40 rows:      7.000  sigma/pix:     0.000  total pixels used: 2000");
        EXPECT_EQ(sky, 7.0f);
        EXPECT_EQ(sig, 0.0f);
    }
}

// rowskyval's lines "j iy npt,mode,sig: npt mode sig kept".
struct RowLine {
    int j, iy, npt, kept;
    float mode, sig;
};
std::vector<RowLine> row_lines(const std::vector<std::string>& lines) {
    std::vector<RowLine> out;
    for (const std::string& l : lines) {
        const auto at = l.find("  npt,mode,sig: ");
        if (at == std::string::npos || l.find("last row") != std::string::npos) continue;
        std::istringstream a(l.substr(0, at)), b(l.substr(at + 16));
        RowLine r{};
        a >> r.j >> r.iy;
        b >> r.npt >> r.mode >> r.sig >> r.kept;
        out.push_back(r);
    }
    return out;
}

struct RowSky {
    float sky = -1, sig = -1;
    int kept = -1;  // row results kept
    std::vector<std::string> lines;
};
RowSky run_rowsky(Picture& pc, int nfrw, int nfmt, int nrow, int ni1, int ni2) {
    RowSky r;
    xovtest::ConsoleCapture cap("");
    r.kept = rowskyval(nfrw, nfmt, nrow, ni1, ni2, r.sky, r.sig, pc.p());
    r.lines = cap.lines();
    return r;
}

// nrow 50 on a 4650-row picture: first row offset 233 (232.5 away from
// zero), spacing 84 (83.7): rows 275, 359, ...
TEST_F(StripSky, RowSkyRowsAndResult) {
    Picture pc(250, 4650, 2);
    pc.gradient(300, 0.0, 6, -5);
    // Frame 2 is the scratch frame here: not a mask.
    const RowSky r = run_rowsky(pc, -1, 2, 50, 1, 250);
    const auto rows = row_lines(r.lines);
    ASSERT_EQ(rows.size(), 50u);
    for (int j = 1; j <= 50; ++j) {
        EXPECT_EQ(rows[static_cast<std::size_t>(j - 1)].j, j);
        EXPECT_EQ(rows[static_cast<std::size_t>(j - 1)].iy, 233 + static_cast<int>(std::lround((j - 0.5) * 84)));
        EXPECT_EQ(rows[static_cast<std::size_t>(j - 1)].npt, 250);
    }
    EXPECT_EQ(rows[0].iy, 275);
    EXPECT_EQ(rows[1].iy, 359);
    EXPECT_EQ(r.lines[0], "delta y  84 mask frame  2 mask?  0");
    EXPECT_NEAR(r.sky, 300.0f, 1.0f);
    EXPECT_NEAR(r.sig, 6.0f, 0.6f);
    EXPECT_EQ(r.lines.back().substr(0, 65),
              "  average sky (mode) and sigma from   50 rows: " + fmt::F(r.sky, 9, 3) + fmt::F(r.sig, 9, 3));

    // A positive frame number keeps the row lines back.
    const RowSky q = run_rowsky(pc, 1, 2, 50, 1, 250);
    EXPECT_EQ(q.lines[0], "   ++ running rowskyval, no output --");
    EXPECT_TRUE(row_lines(q.lines).empty());
    EXPECT_EQ(q.sky, r.sky);
}

// Listed bright stars and masked pixels are left out of the rows.
TEST_F(StripSky, RowSkyLeavesOutStarsAndMask) {
    Picture pc(250, 1000, 3);
    pc.gradient(300, 0.0, 6, -9);
    // nrow 10: first row 50, spacing 90: rows 95, 185, ...
    bstarxy.nbstar = 1;
    bstarxy.bstx(1) = 100;
    bstarxy.bsty(1) = 95;
    bstarxy.bsrad(1) = 10;
    pc.star(100, 95, 50000, 2.0);
    // Mask frame 2: 30 columns of row 185 masked.
    for (int i = 1; i <= 30; ++i) pc.at(i, 185, 2) = 1;

    struct Case {
        const char* what;
        int nfrw, nfmt, ni1, ni2;
        int npt95, npt185;
    };
    const std::vector<Case> cases = {
        // Stars (nfmt 0): every column 1..250, the star's 19 columns out
        // (distance^2 below 100: dx -9..9); rows printed even for nfrw > 0.
        {"stars", 1, 0, 50, 150, 250 - 19, 250},
        // Stars and mask frame 2 (nfmt -2).
        {"stars and mask", 1, -2, 1, 250, 250 - 19, 250 - 30},
        // Mask only (nfmt 2): columns ni1..ni2, no stars.
        {"mask", -1, 2, 1, 250, 250, 250 - 30},
        {"mask, columns 21..250", -1, 2, 21, 250, 230, 230 - 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RowSky r = run_rowsky(pc, c.nfrw, c.nfmt, 10, c.ni1, c.ni2);
        const auto rows = row_lines(r.lines);
        ASSERT_EQ(rows.size(), 10u);
        EXPECT_EQ(rows[0].iy, 95);
        EXPECT_EQ(rows[0].npt, c.npt95);
        EXPECT_EQ(rows[1].iy, 185);
        EXPECT_EQ(rows[1].npt, c.npt185);
        EXPECT_NEAR(rows[0].mode, 300.0f, 2.0f);
        EXPECT_NEAR(r.sky, 300.0f, 1.5f);
    }
}

// Out-of-range columns are corrected with a note.
TEST_F(StripSky, RowSkyColumnLimits) {
    Picture pc(250, 500, 3);
    pc.gradient(50, 0.0, 3, -2);  // frame 2 stays 0: a mask that masks nothing
    struct Case {
        int ni1, ni2;
        std::vector<std::string> notes;
        int npt;
    };
    const std::vector<Case> cases = {
        {0, 250, {" ++boundry not reasonable 0 changed to 1"}, 250},
        {241, 250, {" ++boundry not reasonable 241 changed to 1"}, 250},
        {1, 9, {" ++boundry not reasonable 9 changed to 250"}, 250},
        {1, 251, {" ++boundry not reasonable 251 changed to 250"}, 250},
        {100, 110, {" ++region too small 1 250 changed to full"}, 250},
        {100, 111, {}, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ni1 * 1000 + c.ni2);
        const RowSky r = run_rowsky(pc, -1, 2, 5, c.ni1, c.ni2);
        std::vector<std::string> notes(r.lines.begin(), r.lines.begin() + static_cast<long>(c.notes.size()));
        EXPECT_EQ(notes, c.notes);
        EXPECT_EQ(r.lines[c.notes.size()], "delta y  90 mask frame  2 mask?  1");
        const auto rows = row_lines(r.lines);
        if (c.npt > 199) {
            ASSERT_EQ(rows.size(), 5u);
            EXPECT_EQ(rows[0].npt, c.npt);
            EXPECT_EQ(r.kept, 5);
        } else {
            // Rows of 199 pixels or fewer are skipped silently: no result,
            // the no-value returned but not printed.
            EXPECT_TRUE(rows.empty());
            EXPECT_EQ(r.kept, 0);
            EXPECT_EQ(r.sky, -99999.0f);
            EXPECT_EQ(r.sig, -99999.0f);
            EXPECT_EQ(r.lines.back(), " ++ no row kept, no sky from rows");
            for (const std::string& l : r.lines) EXPECT_EQ(l.find("99999"), std::string::npos) << l;
        }
    }
}

// The tables hold 200 row results and 20,000 pixels of a row, whatever
// nrow or the frame width.
TEST_F(StripSky, RowSkyNeverOverrunsItsTables) {
    {
        Picture pc(250, 1000, 2);
        pc.gradient(80, 0.0, 4, -12);
        const RowSky r = run_rowsky(pc, -1, 0, 500, 1, 250);
        EXPECT_EQ(row_lines(r.lines).size(), 200u);
        EXPECT_NE(std::find(r.lines.begin(), r.lines.end(),
                            " ++ row table full, 200 rows kept, later rows not sampled"),
                  r.lines.end());
        // More than 100 modes kept: mmm is given up for the median.
        EXPECT_NE(std::find(r.lines.begin(), r.lines.end(), " ++++ give up on mmm, using slomed for avmode"),
                  r.lines.end());
        EXPECT_EQ(r.lines.back().substr(0, 45), "  average sky (mode) and sigma from  200 rows");
        EXPECT_EQ(r.lines.back().substr(r.lines.back().size() - 10), "  200  200");
        EXPECT_NEAR(r.sky, 80.0f, 1.0f);
    }
    {
        // 30,000 columns: every second pixel, 15,000.
        Picture pc(30000, 20, 2);
        pc.gradient(60, 0.0, 4, -13);
        const RowSky r = run_rowsky(pc, -1, 0, 3, 1, 30000);
        const auto rows = row_lines(r.lines);
        ASSERT_EQ(rows.size(), 3u);
        for (const RowLine& l : rows) EXPECT_EQ(l.npt, 15000);
        EXPECT_NEAR(r.sky, 60.0f, 1.0f);
    }
    {
        // 45,000 columns: every third, 15,000.
        Picture pc(45000, 12, 2);
        pc.gradient(60, 0.0, 4, -14);
        const RowSky r = run_rowsky(pc, -1, 0, 1, 1, 45000);
        const auto rows = row_lines(r.lines);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].npt, 15000);
    }
}

// The sky of whole rows pooled: rows spread over the picture, at most
// 20,000 pixels, the mode and sigma of mmm; nothing for an empty frame.
TEST_F(StripSky, WholeRowSky) {
    struct Case {
        const char* what;
        int ni, nj;
        int pooled;  // pixels pooled
    };
    const std::vector<Case> cases = {
        {"200 x 200: every second row", 200, 200, 100 * 200},
        {"150 x 2000: every 16th row from row 8", 150, 2000, 125 * 150},
        {"100 x 60: every row", 100, 60, 6000},
        {"one row", 250, 1, 250},
        {"one column", 1, 300, 300},
        {"30,000 x 3: every second pixel of one row", 30000, 3, 15000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Picture pc(c.ni, c.nj, 2);
        pc.noise(700, 9, -21);
        // A dark patch and a star: the mode stays with the sky.
        for (int j = 1; j <= c.nj / 5; ++j)
            for (int i = 1; i <= c.ni / 5; ++i) pc.at(i, j) -= 500;
        pc.star(c.ni / 2.0, c.nj / 2.0, 20000, 1.5);
        float sky = -1, sig = -1;
        xovtest::ConsoleCapture cap("");
        EXPECT_EQ(wholerowsky(1, sky, sig, pc.p()), c.pooled);
        EXPECT_TRUE(cap.lines().empty());
        EXPECT_NEAR(sky, 700.0f, 3.0f);
        EXPECT_NEAR(sig, 9.0f, 2.0f);
    }
    // A frame without a picture, or outside the store.
    Picture pc(50, 50, 2);
    pic.nii(1) = 0;
    float sky = -1, sig = -2;
    EXPECT_EQ(wholerowsky(1, sky, sig, pc.p()), 0);
    EXPECT_EQ(wholerowsky(3, sky, sig, pc.p()), 0);
    EXPECT_EQ(sky, -1.0f);
    EXPECT_EQ(sig, -2.0f);
}

// With a mask frame the masked pixels stay out of the pooled sample: a
// masked half at another level leaves the sky of the free half; a mask
// over every pixel leaves no sample.
TEST_F(StripSky, WholeRowSkyLeavesMaskedPixelsOut) {
    Picture pc(200, 200, 3);
    pc.noise(700, 9, -22);
    for (int j = 1; j <= 200; ++j)
        for (int i = 1; i <= 200; ++i) {
            if (i > 100) pc.at(i, j) += 3000;
            pc.at(i, j, 2) = i > 100 ? 1 : 0;
        }
    float sky = -1, sig = -1;
    EXPECT_EQ(wholerowsky(1, sky, sig, pc.p(), 2), 100 * 100);
    EXPECT_NEAR(sky, 700.0f, 3.0f);
    EXPECT_NEAR(sig, 9.0f, 2.0f);
    // Without the mask the other half pulls the sky far off.
    EXPECT_EQ(wholerowsky(1, sky, sig, pc.p()), 100 * 200);
    EXPECT_GT(sky, 1000.0f);
    pc.fill(1, 2);
    sky = -1;
    sig = -2;
    EXPECT_EQ(wholerowsky(1, sky, sig, pc.p(), 2), 0);
    EXPECT_EQ(sky, -1.0f);
    EXPECT_EQ(sig, -2.0f);
}

// The global sky: the row sky where its rows qualify, the whole rows where
// they do not (too narrow between the column limits, or masked), nothing
// where every pixel is masked; the no-value of the row sky never comes
// back as a sky.
TEST_F(StripSky, GlobalSkyTakesWholeRowsWhereTheRowSkyHasNone) {
    struct Case {
        const char* what;
        int ni;
        int masked;  // 0 none, 1 the middle columns 50..ni-50, 2 all
        SkyFrom from;
    };
    const std::vector<Case> cases = {
        {"wide", 400, 0, SkyFrom::rows},
        {"280 columns", 280, 0, SkyFrom::whole},
        {"the rows' columns masked", 400, 1, SkyFrom::whole},
        {"all masked", 400, 2, SkyFrom::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Picture pc(c.ni, 300, 3);
        pc.noise(500, 8, -23);
        for (int j = 1; j <= 300; ++j)
            for (int i = 1; i <= c.ni; ++i) pc.at(i, j, 2) = c.masked == 2 || (c.masked == 1 && i >= 50 && i <= c.ni - 50);
        float sky = -1, sig = -2;
        xovtest::ConsoleCapture cap("");
        EXPECT_EQ(globalsky(1, 2, 100, 50, c.ni - 50, sky, sig, pc.p()), c.from);
        if (c.from == SkyFrom::none) {
            EXPECT_EQ(sky, -1.0f);
            EXPECT_EQ(sig, -2.0f);
        } else {
            EXPECT_NEAR(sky, 500.0f, 3.0f);
            EXPECT_NEAR(sig, 8.0f, 2.0f);
        }
    }
}

// "rbst": the count (at most 5), then x, y, radius per star read in free
// form; an end of input keeps only the stars entered.
TEST_F(StripSky, BrightStarList) {
    struct Case {
        const char* what;
        std::string input;
        int nbstar;
        std::vector<std::array<float, 3>> stars;
        int prompts;  // star prompts shown
    };
    const std::vector<Case> cases = {
        {"two", "2\n10 20 5\n30 40 6\n", 2, {{10, 20, 5}, {30, 40, 6}}, 2},
        {"seven asked keeps five", "7\n1 1 1\n2 2 2\n3 3 3\n4 4 4\n5 5 5\n6 6 6\n", 5,
         {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}}, 5},
        {"zero flushes", "0\n", 0, {}, 0},
        {"negative flushes", "-2\n", 0, {}, 0},
        {"end of input at the count", "", 0, {}, 0},
        {"end of input at the second star", "3\n10 20 5\n", 1, {{10, 20, 5}}, 2},
        {"end of input at the first star", "3\n", 0, {}, 1},
        {"values over two lines and commas", "2\n10\n20 5\n30,40,6\n", 2, {{10, 20, 5}, {30, 40, 6}}, 2},
        {"a word that does not read asks again", "1\nabc 2 3\n7 8 9\n", 1, {{7, 8, 9}}, 2},
        {"a slash keeps the rest", "1\n7 8 /\n", 1, {{7, 8, 99}}, 1},
        {"an empty value keeps", "1\n7,,3\n", 1, {{7, 99, 3}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bstarxy.nbstar = 4;
        for (int k = 1; k <= 20; ++k) bstarxy.bstx(k) = bstarxy.bsty(k) = bstarxy.bsrad(k) = 99;
        xovtest::ConsoleCapture cap(c.input);
        EXPECT_TRUE(bstarlis());
        const std::string out = cap.output();
        EXPECT_EQ(out.substr(0, 46), "  Enter number of bright star (0=flush) [ 0]: ");
        EXPECT_EQ(bstarxy.nbstar, c.nbstar);
        for (std::size_t k = 0; k < c.stars.size(); ++k) {
            const int n = static_cast<int>(k) + 1;
            EXPECT_EQ(bstarxy.bstx(n), c.stars[k][0]);
            EXPECT_EQ(bstarxy.bsty(n), c.stars[k][1]);
            EXPECT_EQ(bstarxy.bsrad(n), c.stars[k][2]);
        }
        int prompts = 0;
        for (std::size_t at = out.find(" Enter x,y,radius for star"); at != std::string::npos;
             at = out.find(" Enter x,y,radius for star", at + 1))
            ++prompts;
        EXPECT_EQ(prompts, c.prompts);
        if (c.prompts > 0) {
            EXPECT_NE(out.find(" Enter x,y,radius for star 1: "), std::string::npos);
        }
    }
}

}  // namespace
