// Pixel replacement from a donor frame: "rppi" with each scaling rule
// (single, grid, entered constant, linear in J, automatic and entered
// additive constant), the grid's cells and shared boundaries on pictures of
// either orientation, shifts that move donor positions off the donor, a
// donor smaller than the receiver, shifts too large, letters outside the
// six asked again, empty maps; "rppo" sparing discs around listed objects,
// its refusals and the restore question; "rppr" with its ratio from the
// unflagged neighbours, its box limit and its pass over the map in place;
// end of input at every question.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/frames.h"
#include "common/objcat.h"
#include "common/rounding.h"
#include "common/store.h"
#include "imageops/repix.h"
#include "numeric/aperture.h"
#include "numeric/numlib.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

using Pixel = std::pair<int, int>;  // (I, J)
using Values = std::function<int(int, int)>;

// Success when every part appears in text, each after the one before.
::testing::AssertionResult ordered(const std::string& text, const std::vector<std::string>& parts) {
    std::size_t at = 0;
    for (const std::string& part : parts) {
        const std::size_t k = text.find(part, at);
        if (k == std::string::npos)
            return ::testing::AssertionFailure()
                   << "missing \"" << part << "\" after offset " << at << " in:\n" << text;
        at = k + part.size();
    }
    return ::testing::AssertionSuccess();
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t k = text.find(part); k != std::string::npos; k = text.find(part, k + 1)) ++n;
    return n;
}

// "   --- n pixels in frame f1 replaced from f2".
std::string replaced(long long n, int f1, int f2) {
    char line[80];
    std::snprintf(line, sizeof line, "   --- %8lld pixels in frame %d replaced from %d\n", n, f1, f2);
    return line;
}

// A store of kf frames of nu x nv words, every word kOutside at the start.
// The frame tables and the position lists' counts are put back around
// every test.
class Repix : public ::testing::Test {
protected:
    static constexpr int kOutside = -777;
    int nu = 0, nv = 0, kf = 0;
    std::vector<std::int32_t> words;
    Pics p{nullptr, 0, 0, 0};

    void make(int nu_, int nv_, int kf_ = 5) {
        nu = nu_;
        nv = nv_;
        kf = kf_;
        words.assign(static_cast<std::size_t>(nu) * nv * kf, kOutside);
        p = Pics{words.data(), nu, nv, kf};
        reset();
    }
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        pic = pic_t{};
        for (int l = 1; l <= kListStore; ++l) objcat.nob(l) = 0;
    }
    void picture(int f, int ni, int nj, const Values& value) {
        pic.nii(f) = ni;
        pic.njj(f) = nj;
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i) p.ix(i, j, f) = value(i, j);
    }
    static Values constant(int v) {
        return [v](int, int) { return v; };
    }
    std::vector<std::int32_t> frame_words(int f) {
        const auto s = p.frame(f);
        return {s.begin(), s.end()};
    }
    // Every word of frame f is want(i, j) inside the ni x nj picture and
    // unchanged (kOutside) beyond it.
    ::testing::AssertionResult frame_is(int f, int ni, int nj, const Values& want) {
        std::ostringstream bad;
        int nbad = 0;
        for (int j = 1; j <= nv; ++j)
            for (int i = 1; i <= nu; ++i) {
                const int expect = i <= ni && j <= nj ? want(i, j) : kOutside;
                if (p.ix(i, j, f) != expect && ++nbad <= 8)
                    bad << " (" << i << "," << j << ")=" << p.ix(i, j, f) << " not " << expect;
            }
        if (nbad == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << nbad << " words differ:" << bad.str();
    }
};

// ---------------------------------------------------------------- rppi

// The receiving picture (60 x 50) with its flagged pixels, the donor's
// values at their shifted positions (di, dj) = (2, -1), and flags whose
// donor position is off the donor.
constexpr int kNi = 60, kNj = 50, kDi = 2, kDj = -1;
struct Flag {
    int i, j, map, donor;  // map value (positive) and donor value at (i + di, j + dj)
};
const std::vector<Flag> kFlags = {{10, 10, 1, 37},  {20, 5, 5, -7},     {30, 25, 1, 1001}, {45, 40, 2, 0},
                                  {5, 50, 1, -13},  {58, 2, 1, 250},    {57, 30, 1, 88},   {1, 2, 1, 41}};
// Map values that flag nothing, and flags whose donor position (I + 2 or
// J - 1) lies off the 60 x 50 donor.
const std::vector<Flag> kNotFlags = {{12, 12, 0, 500}, {13, 12, -4, 500}};
const std::vector<Pixel> kOffDonor = {{59, 20}, {60, 20}, {30, 1}};

using Rppi = Repix;

TEST_F(Rppi, SkiesOfTheDonorAreTakenAtTheShift) {
    // The donor shows the receiver's field at the shift (7, -5) and (-3,
    // 11): a sky of 1000 rising by 20 a column and 9 a row, with a noise of
    // 10.  Both skies come from the same piece of the field, so "s" finds
    // the scale 1 and "a" the constant 0, and a flagged pixel takes the
    // donor's value as it is; skies of the same coordinates would differ
    // by 20 di + 9 dj.
    auto field_at = [](int x, int y) { return 1000 + 20 * x + 9 * y + ((x + y) % 2 == 0 ? -10 : 10); };
    struct Case {
        const char* letter;
        int di, dj;
        const char* message;
    };
    for (const Case& c : {Case{"s", 7, -5, "  Scaling constant =  1.0\n"}, Case{"a", 7, -5, " constant correction to 2:  0\n"},
                          Case{"s", -3, 11, "  Scaling constant =  1.0\n"}, Case{"a", -3, 11, " constant correction to 2:  0\n"}}) {
        SCOPED_TRACE(std::string(c.letter) + " " + std::to_string(c.di) + " " + std::to_string(c.dj));
        make(kNi, kNj);
        picture(1, kNi, kNj, [&](int i, int j) { return field_at(i, j) + (i == 30 && j == 25 ? 5000 : 0); });
        picture(2, kNi, kNj, [&](int i, int j) { return field_at(i - c.di, j - c.dj); });
        picture(3, kNi, kNj, [](int i, int j) { return i == 30 && j == 25 ? 1 : 0; });
        ConsoleCapture cap("1\n2\n3\n" + std::string(c.letter) + "\n" + std::to_string(c.di) + " " + std::to_string(c.dj) + "\n");
        EXPECT_TRUE(repix(0, 0, 0, 0, p));
        EXPECT_TRUE(contains(cap.output(), c.message)) << cap.output();
        EXPECT_EQ(p.ix(30, 25, 1), field_at(30, 25));
    }
}

TEST_F(Rppi, EachScalingRuleReplacesExactlyTheFlaggedPixels) {
    struct Case {
        const char* what;
        std::string answers;  // the letter and the answers after the shift
        int f1_level;         // the receiving picture's sky (the donor's is 100)
        std::function<int(int d, int j)> value;
        std::string message;
    };
    auto y_scale = [](int d, int j) {
        // 0.5 at J = 1 of the donor up to 2.5 at its last row, in single
        // precision, truncated.
        const float ys = 0.5f + (2.5f - 0.5f) * static_cast<float>(j + kDj - 1) / static_cast<float>(kNj - 1);
        return trunc_int(static_cast<float>(d) * ys);
    };
    const std::vector<Case> cases = {
        {"s: sky ratio 2.5, truncated", "s\n2 -1\n", 250,
         [](int d, int) { return trunc_int(2.5f * static_cast<float>(d)); }, "  Scaling constant =  2.5\n"},
        {"c: entered scale, truncated", "c\n2 -1\n1.5\n", 200,
         [](int d, int) { return trunc_int(1.5f * static_cast<float>(d)); }, ""},
        {"y: scale linear in J", "y\n2 -1\n0.5 2.5\n", 200, y_scale, ""},
        {"a: sky difference", "a\n2 -1\n", 233, [](int d, int) { return d + 133; },
         " constant correction to 2:  133\n"},
        {"e: entered constant", "e\n2 -1\n-40\n", 200, [](int d, int) { return d - 40; }, ""},
    };
    make(kNi, kNj);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pic.nfl(6, 1) = 0;
        picture(1, kNi, kNj, constant(c.f1_level));
        picture(2, kNi, kNj, constant(100));
        picture(3, kNi, kNj, constant(0));
        std::map<Pixel, int> want;
        for (const Flag& f : kFlags) {
            p.ix(f.i, f.j, 3) = f.map;
            p.ix(f.i + kDi, f.j + kDj, 2) = f.donor;
            want[{f.i, f.j}] = c.value(f.donor, f.j);
        }
        for (const Flag& f : kNotFlags) {
            p.ix(f.i, f.j, 3) = f.map;
            p.ix(f.i + kDi, f.j + kDj, 2) = f.donor;
        }
        for (const auto& [i, j] : kOffDonor) p.ix(i, j, 3) = 1;
        const auto map_before = frame_words(3), donor_before = frame_words(2);
        ConsoleCapture cap("1\n2\n3\n" + c.answers);
        EXPECT_TRUE(repix(0, 0, 0, 0, p));
        const std::string out = cap.output();
        EXPECT_TRUE(frame_is(1, kNi, kNj, [&](int i, int j) {
            const auto k = want.find({i, j});
            return k != want.end() ? k->second : c.f1_level;
        }));
        EXPECT_TRUE(contains(out, c.message + replaced(static_cast<long long>(kFlags.size()), 1, 2))) << out;
        EXPECT_TRUE(ordered(out, {"  ....Enter frame number...:   Enter donating frame number:"
                                  "   Enter cosmic ray/BPFIX  map frame number [",
                                  "]:   Scaling: auto single(s)/grid(g)/entered scaling const(c)\n"}));
        EXPECT_EQ(frame_words(3), map_before);
        EXPECT_EQ(frame_words(2), donor_before);
        EXPECT_EQ(pic.nfl(6, 1), 1);
    }
}

TEST_F(Rppi, AutomaticConstantIsTheRoundedSkyDifference) {
    // Noisy skies near 250 and 100 whose difference has a fraction above
    // one half: rounded, not truncated.
    make(kNi, kNj);
    int s1 = -5, s2 = -105;
    picture(1, kNi, kNj, [&](int, int) { return static_cast<int>(std::lround(250 + 6 * gasdev(s1))); });
    picture(2, kNi, kNj, [&](int, int) { return static_cast<int>(std::lround(100 + 4 * gasdev(s2))); });
    picture(3, kNi, kNj, constant(0));
    for (const Flag& f : kFlags) p.ix(f.i, f.j, 3) = f.map;
    const auto before = frame_words(1), donor = frame_words(2);
    auto earlier = [&](const std::vector<std::int32_t>& words, int i, int j) {
        return words[static_cast<std::size_t>((j - 1) * nu + i - 1)];
    };
    ConsoleCapture cap("1\n2\n3\na\n0 0\n");
    EXPECT_TRUE(repix(0, 0, 0, 0, p));
    const std::string out = cap.output();
    std::vector<double> sky;
    const std::regex summary("Sky from  7 rows: +([0-9.]+)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), summary); it != std::sregex_iterator(); ++it)
        sky.push_back(std::stod((*it)[1].str()));
    ASSERT_EQ(sky.size(), 2u) << out;
    const double diff = sky[0] - sky[1];
    ASSERT_GT(diff - std::floor(diff), 0.6) << diff;
    const int add = static_cast<int>(std::lround(diff));
    EXPECT_TRUE(contains(out, " constant correction to 2:  " + std::to_string(add) + "\n")) << out;
    std::map<Pixel, int> want;
    for (const Flag& f : kFlags) want[{f.i, f.j}] = earlier(donor, f.i, f.j) + add;
    EXPECT_TRUE(frame_is(1, kNi, kNj, [&](int i, int j) {
        const auto k = want.find({i, j});
        return k != want.end() ? k->second : earlier(before, i, j);
    }));
    EXPECT_EQ(frame_words(2), donor);
}

// The integers of a line after its label.
std::vector<int> numbers_after(const std::string& text, const std::string& label) {
    std::vector<int> v;
    const std::size_t k = text.find(label);
    if (k == std::string::npos) return v;
    std::istringstream line(text.substr(k + label.size(), text.find('\n', k) - k - label.size()));
    for (int n; line >> n;) v.push_back(n);
    return v;
}

TEST_F(Rppi, GridCellsAndTheirScales) {
    struct Case {
        int ni, nj;
        std::vector<int> bi, bj;  // cell boundaries along I and J
    };
    const std::vector<Case> cases = {
        {240, 240, {1, 81, 161, 240}, {1, 61, 121, 181, 240}},  // 3 cells along I, 4 along J
        {130, 250, {1, 66, 130}, {1, 126, 250}},                // J the longer axis
        {420, 300, {1, 106, 211, 316, 420}, {1, 101, 201, 300}},  // at most 4 cells
        {150, 60, {1, 76, 150}, {1, 60}},                       // at least 2 along the longer axis
    };
    // The cell of a position: on a shared boundary, the lower cell.
    auto cell = [](const std::vector<int>& b, int x) {
        for (std::size_t k = 1; k < b.size(); ++k)
            if (x <= b[k]) return static_cast<int>(k) - 1;
        return -1;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ni) + " x " + std::to_string(c.nj));
        make(c.ni, c.nj);
        const int per_row = static_cast<int>(c.bi.size()) - 1;
        // Cell (u, v) of the receiving picture at 100 (1 + u + per_row v),
        // the donor at 100: its scale is 1 + u + per_row v.
        auto scale = [&](int i, int j) { return 1 + cell(c.bi, i) + per_row * cell(c.bj, j); };
        picture(1, c.ni, c.nj, [&](int i, int j) { return 100 * scale(i, j); });
        picture(2, c.ni, c.nj, constant(100));
        picture(3, c.ni, c.nj, constant(0));
        // Flags on and next to every boundary, donor value 7 there.
        std::vector<Pixel> flags;
        for (int bi : c.bi)
            for (int bj : c.bj)
                for (const auto& [i, j] : {Pixel{bi, bj}, Pixel{bi + 1, bj + 1}, Pixel{bi, bj + 1}, Pixel{bi + 1, bj}})
                    if (i <= c.ni && j <= c.nj) flags.push_back({i, j});
        for (const auto& [i, j] : flags) {
            p.ix(i, j, 3) = 1;
            p.ix(i, j, 2) = 7;
        }
        ConsoleCapture cap("1\n2\n3\ng\n0 0\n");
        EXPECT_TRUE(repix(0, 0, 0, 0, p));
        const std::string out = cap.output();
        EXPECT_EQ(numbers_after(out, " I boundaries:"), c.bi) << out;
        EXPECT_EQ(numbers_after(out, " J boundaries:"), c.bj) << out;
        // One line of scales per row of cells.
        const std::size_t k = out.find('\n', out.find(" J boundaries:"));
        std::istringstream rows(out.substr(k + 1));
        for (int v = 0; v + 1 < static_cast<int>(c.bj.size()); ++v) {
            std::string line;
            std::getline(rows, line);
            std::istringstream in(line);
            for (int u = 0; u < per_row; ++u) {
                double s = 0;
                in >> s;
                EXPECT_DOUBLE_EQ(s, 1 + u + per_row * v) << line;
            }
        }
        EXPECT_TRUE(frame_is(1, c.ni, c.nj, [&](int i, int j) {
            return p.ix(i, j, 3) > 0 ? 7 * scale(i, j) : 100 * scale(i, j);
        }));
        EXPECT_TRUE(contains(out, replaced(static_cast<long long>(flags.size()), 1, 2)));
    }
}

TEST_F(Rppi, ShiftsAndPictureSizes) {
    struct Case {
        const char* what;
        int di, dj;
        int donor_ni, donor_nj;
        bool ends;  // ends at once, nothing changed and no message
    };
    const std::vector<Case> cases = {
        {"no shift", 0, 0, 30, 20, false},
        {"shift both ways", 3, -2, 30, 20, false},
        {"negative shift", -4, 5, 30, 20, false},
        {"donor smaller than the receiver", 2, 1, 20, 12, false},
        {"shift as large as the picture", -30, -20, 30, 20, false},
        {"I shift of the picture's width", 30, 0, 30, 20, true},
        {"J shift of the picture's height", 0, 20, 30, 20, true},
    };
    make(30, 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pic.nfl(6, 1) = 0;
        picture(1, 30, 20, constant(-5));
        picture(2, c.donor_ni, c.donor_nj, [](int i, int j) { return 1000 * j + i; });
        // Every other pixel flagged.
        picture(3, 30, 20, [](int i, int j) { return (i + j) % 2; });
        ConsoleCapture cap("1\n2\n3\nc\n" + std::to_string(c.di) + " " + std::to_string(c.dj) + "\n1\n");
        EXPECT_TRUE(repix(0, 0, 0, 0, p));
        long long count = 0;
        EXPECT_TRUE(frame_is(1, 30, 20, [&](int i, int j) {
            const int id = i + c.di, jd = j + c.dj;
            if (c.ends || (i + j) % 2 == 0 || id < 1 || id > c.donor_ni || jd < 1 || jd > c.donor_nj) return -5;
            ++count;
            return 1000 * jd + id;
        }));
        const std::string out = cap.output();
        if (c.ends) {
            EXPECT_FALSE(contains(out, "pixels in frame"));
            EXPECT_FALSE(contains(out, "   Enter scaling constant"));
            EXPECT_EQ(pic.nfl(6, 1), 0);
        } else {
            EXPECT_TRUE(contains(out, replaced(count, 1, 2))) << out;
            EXPECT_EQ(pic.nfl(6, 1), 1);
        }
    }
}

TEST_F(Rppi, DialogueWithLettersAskedAgainAndAnEmptyMap) {
    make(30, 20);
    picture(1, 30, 20, constant(5));
    picture(2, 30, 20, constant(9));
    picture(3, 30, 20, [](int i, int) { return -i; });
    // A capital and another letter are asked again.
    ConsoleCapture cap("S\nx\ne\n1 1\n3\n");
    EXPECT_TRUE(repix(1, 2, 3, 0, p));
    const std::string out = cap.output();
    const std::string ask = "  Scaling: auto single(s)/grid(g)/entered scaling const(c)\n"
                            " entered y linear scaling (y)/auto add const(a)\n"
                            " /add entered const(e)/: ";
    EXPECT_EQ(count_of(out, ask), 3) << out;
    EXPECT_TRUE(out.starts_with(ask)) << out;  // frames given on the command line are not asked
    EXPECT_TRUE(ordered(out, {ask + "  Pixel replacement: Frame 1 will be altered.\n",
                              "  Enter INTEGER shift (in I,J) of reference frame 2 from frame 1\n",
                              "   i.e., SHIFT = co-ord of 2 - co-ord of 1 [",
                              "]:   Enter additive constant to donating frame [",
                              "]: " + replaced(0, 1, 2)}));
    EXPECT_TRUE(frame_is(1, 30, 20, constant(5)));
    EXPECT_EQ(pic.nfl(6, 1), 1);
}

// No scaling is offered: a blank answer ends the command with one line,
// before anything is changed, also after an answer that was asked again.
TEST_F(Rppi, BlankScalingEndsWithOneLine) {
    make(30, 20);
    picture(1, 30, 20, constant(5));
    picture(2, 30, 20, constant(9));
    picture(3, 30, 20, constant(1));
    const std::string ask = "  Scaling: auto single(s)/grid(g)/entered scaling const(c)\n"
                            " entered y linear scaling (y)/auto add const(a)\n"
                            " /add entered const(e)/: ";
    const std::string line = "  *** a scaling (s, g, c, y, a or e) is needed, nothing done ***\n";
    for (const char* in : {"\n0 0\n", "x\n\ns\n0 0\n"}) {
        SCOPED_TRACE(in);
        ConsoleCapture cap(in);
        EXPECT_TRUE(repix(1, 2, 3, 0, p));
        const std::string out = cap.output();
        EXPECT_TRUE(out.ends_with(ask + line)) << out;
        EXPECT_EQ(count_of(out, line), 1) << out;
        EXPECT_TRUE(frame_is(1, 30, 20, constant(5)));
        EXPECT_EQ(pic.nfl(6, 1), 0);
    }
}

TEST_F(Rppi, EndOfInputAtEveryQuestion) {
    make(30, 20);
    picture(1, 30, 20, constant(5));
    picture(2, 30, 20, constant(9));
    picture(3, 30, 20, constant(1));
    const auto before = frame_words(1);
    for (const char* in : {"", "1\n", "1\n2\n", "1\n2\n3\n", "1\n2\n3\nx\n", "1\n2\n3\nc\n", "1\n2\n3\nc\n0 0\n",
                           "1\n2\n3\ne\n0 0\n", "1\n2\n3\ny\n0 0\n"}) {
        SCOPED_TRACE(in);
        ConsoleCapture cap(in);
        EXPECT_TRUE(repix(0, 0, 0, 0, p));
        EXPECT_EQ(frame_words(1), before);
        EXPECT_EQ(pic.nfl(6, 1), 0);
        EXPECT_FALSE(contains(cap.output(), "pixels in frame"));
    }
}

// ---------------------------------------------------------------- rppo

using Rppo = Repix;

// The pixels of a disc of diameter d centred on (ic, jc), from the
// aperture table's chord widths.
std::vector<Pixel> disc(int d, int ic, int jc) {
    std::vector<int> chord(455);
    int h = 0, n = 0;
    float qq = 0, rr = 0, pp = 0;
    aparay(d, chord, h, qq, rr, pp, n, 0);
    std::vector<Pixel> s;
    for (int r = 0; r <= 2 * h; ++r) {
        const int w = chord[static_cast<std::size_t>(r)];
        for (int i = ic - w / 2; i <= ic + w / 2; ++i) s.push_back({i, jc - h + r});
    }
    return s;
}

TEST_F(Rppo, DiscsAroundObjectsAreSparedAndTheMapRestored) {
    // Objects at (12, 10) and, cut by the picture's corner, (38, 28);
    // diameter 9.  The map flags a diagonal band of pixels; a -4 inside a
    // disc was negative before and stays so.
    make(40, 30);
    auto map_value = [](int i, int j) { return i == 14 && j == 11 ? -4 : (i - j) % 4 == 0 ? 1 + (i % 3) : 0; };
    objcat.nob(1) = 2;
    objcat.ijoi(1, 1) = 12;
    objcat.ijoj(1, 1) = 10;
    objcat.ijoi(2, 1) = 38;
    objcat.ijoj(2, 1) = 28;
    std::vector<std::vector<bool>> in_disc(41, std::vector<bool>(31));
    for (const auto& o : {Pixel{12, 10}, Pixel{38, 28}})
        for (const auto& [i, j] : disc(9, o.first, o.second))
            if (i >= 1 && i <= 40 && j >= 1 && j <= 30) in_disc[i][j] = true;
    long long spared = 0, done = 0;
    for (int j = 1; j <= 30; ++j)
        for (int i = 1; i <= 40; ++i)
            if (map_value(i, j) > 0) ++(in_disc[i][j] ? spared : done);
    ASSERT_GT(spared, 10);
    ASSERT_GT(done, 100);
    auto replaced_value = [&](int i, int j) { return map_value(i, j) > 0 && !in_disc[i][j] ? 3 * j : 50; };

    struct Case {
        const char* answer;
        bool restored;
    };
    for (const Case& c : {Case{"y\n", true}, Case{"n\n", false}, Case{"x\n", false}, Case{"", false}}) {
        SCOPED_TRACE(c.answer);
        picture(1, 40, 30, constant(50));
        picture(2, 40, 30, [](int, int j) { return 3 * j; });
        picture(3, 40, 30, map_value);
        ConsoleCapture cap(std::string("1\n2\n3\ne\n0 0\n9\n0\n") + c.answer);
        EXPECT_TRUE(repix(0, 0, 0, 1, p));
        EXPECT_TRUE(ordered(cap.output(), {"   Enter DIAMETER (INT) of exclusion from objects",
                                           ":   Enter additive constant to donating frame [", replaced(done, 1, 2),
                                           "  Do you want to restore the cosmic ray map? (y/n): "}));
        EXPECT_TRUE(frame_is(1, 40, 30, replaced_value));
        EXPECT_TRUE(frame_is(3, 40, 30, [&](int i, int j) {
            const int v = map_value(i, j);
            return !c.restored && v > 0 && in_disc[i][j] ? -v : v;
        }));
    }
    // The map left negative in the discs: "rppi" with it leaves the discs
    // alone too.
    picture(1, 40, 30, constant(50));
    ConsoleCapture cap("1\n2\n3\ne\n0 0\n0\n");
    EXPECT_TRUE(repix(0, 0, 0, 0, p));
    EXPECT_TRUE(frame_is(1, 40, 30, replaced_value));
    EXPECT_TRUE(contains(cap.output(), replaced(done, 1, 2)));
}

TEST_F(Rppo, RefusalsAndWarnings) {
    make(20, 20);
    picture(1, 20, 20, constant(5));
    picture(2, 20, 20, constant(9));
    picture(3, 20, 20, constant(1));
    picture(4, 20, 20, constant(5));
    {
        // Frames above 2 have no position list.
        ConsoleCapture cap("3\n");
        EXPECT_TRUE(repix(0, 0, 0, 1, p));
        EXPECT_EQ(cap.output(), "  ....Enter frame number...:    ***** NO POSITION FILE ALLOWED FOR FRAME  3\n");
        ConsoleCapture cap2("");
        EXPECT_TRUE(repix(4, 2, 3, 1, p));
        EXPECT_EQ(cap2.output(), "   ***** NO POSITION FILE ALLOWED FOR FRAME  4\n");
        EXPECT_TRUE(frame_is(4, 20, 20, constant(5)));
    }
    {
        // An empty list is warned of, and every flagged pixel replaced;
        // diameters of 0 or below and above 200 are asked again.
        ConsoleCapture cap("e\n0 0\n0\n201\n-3\n200\n1\nn\n");
        EXPECT_TRUE(repix(1, 2, 3, 1, p));
        const std::string out = cap.output();
        const std::string bad = "  **** ILLEGAL DIAMETER: too large or <=0 ****\n";
        EXPECT_TRUE(out.starts_with("  ??? Warning !!! ZERO object in position file\n")) << out;
        EXPECT_EQ(count_of(out, bad), 3) << out;
        // A refused diameter is not offered when asked again.
        EXPECT_FALSE(contains(out, "[ 201]")) << out;
        EXPECT_FALSE(contains(out, "[  -3]")) << out;
        EXPECT_TRUE(ordered(out, {"objects", bad, "objects", bad, "objects", bad, "objects", replaced(400, 1, 2)}));
        EXPECT_TRUE(frame_is(1, 20, 20, constant(10)));
        EXPECT_TRUE(frame_is(3, 20, 20, constant(1)));
    }
    {
        // A diameter once answered is offered, and a blank answer takes it.
        picture(1, 20, 20, constant(5));
        ConsoleCapture cap("e\n0 0\n7\n1\nn\ne\n0 0\n\n2\nn\n");
        EXPECT_TRUE(repix(1, 2, 3, 1, p));
        EXPECT_TRUE(repix(1, 2, 3, 1, p));
        const std::string out = cap.output();
        EXPECT_TRUE(ordered(out, {replaced(400, 1, 2), "   Enter DIAMETER (INT) of exclusion from objects [   7]: ",
                                  replaced(400, 1, 2)}))
            << out;
        EXPECT_TRUE(frame_is(1, 20, 20, constant(11)));
    }
    {
        // End of input at the diameter question.
        picture(1, 20, 20, constant(5));
        pic.nfl(6, 1) = 0;
        ConsoleCapture cap("e\n0 0\n");
        EXPECT_TRUE(repix(1, 2, 3, 1, p));
        EXPECT_TRUE(frame_is(1, 20, 20, constant(5)));
        EXPECT_EQ(pic.nfl(6, 1), 0);
    }
}

// ---------------------------------------------------------------- rppr

using Rppr = Repix;

TEST_F(Rppr, FlaggedPixelsTakeTheDonorTimesTheLocalRatio) {
    // Ratio frame at 150 (ratio 1.5) with outliers that the clipped median
    // ignores; donor values that round half away from zero.
    make(20, 20);
    picture(1, 20, 20, [](int i, int j) { return (i * 7 + j * 3) % 21 - 10; });
    picture(2, 20, 20, [](int i, int j) { return i == 9 ? 9000 : j == 4 && i < 5 ? -300 : 150; });
    auto map_value = [](int i, int j) {
        if (i == 3 && j == 3) return 7;
        if ((i == 10 || i == 15) && (j == 8 || j == 16)) return 1;
        if (i == 5 && j == 12) return -2;
        return 0;
    };
    picture(3, 20, 20, map_value);
    const auto donor = frame_words(1), ratio = frame_words(2);
    ConsoleCapture cap("1 2\n3\n5 5\n");
    EXPECT_TRUE(ratrepix(0, p));
    EXPECT_TRUE(frame_is(3, 20, 20, [&](int i, int j) {
        return map_value(i, j) > 0 ? nint(1.5 * p.ix(i, j, 1)) : map_value(i, j);
    }));
    // Some flagged donor values are odd, so that halves are rounded.
    int odd = 0;
    for (int j : {3, 8, 16})
        for (int i : {3, 10, 15}) odd += map_value(i, j) > 0 && p.ix(i, j, 1) % 2 != 0;
    EXPECT_GE(odd, 2);
    EXPECT_EQ(frame_words(1), donor);
    EXPECT_EQ(frame_words(2), ratio);
    EXPECT_EQ(pic.nfl(6, 3), 1);
    EXPECT_EQ(pic.nfl(6, 1), 0);
    EXPECT_TRUE(ordered(cap.output(), {"  Enter donating and ratioing frame number [", "]:   Enter mask frame number [",
                                       "]:  +++ mask map will be written over with replacement pixel values +++\n",
                                       "  Enter box size in I and J (must be odd) ["}));
}

TEST_F(Rppr, RatioFromTheBoxOfTheGivenShape) {
    struct Case {
        const char* what;
        int ni, nj;
        Pixel flag;
        std::string box;
        std::map<Pixel, int> ratio;  // ratio frame values, 100 elsewhere
        int want;                    // for a donor value of 50
    };
    // Around (3, 3): 300 along the row, 500 along the column.
    std::map<Pixel, int> cross;
    for (int k = 1; k <= 5; ++k)
        if (k != 3) {
            cross[{k, 3}] = 300;
            cross[{3, k}] = 500;
        }
    const std::vector<Case> cases = {
        // At the edge the 3 x 3 box holds 5 unflagged pixels: their median
        // 120 (the mean would be 146).
        {"median of five", 4, 3, {1, 2}, "3 3",
         {{{1, 1}, 100}, {{2, 1}, 100}, {{2, 2}, 120}, {{1, 3}, 200}, {{2, 3}, 210}}, 60},
        {"box along the row", 5, 5, {3, 3}, "5 1", cross, 150},
        {"box along the column", 5, 5, {3, 3}, "1 5", cross, 250},
        {"box of 3 along the row: too few", 5, 5, {3, 3}, "3 1", cross, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make(c.ni, c.nj);
        picture(1, c.ni, c.nj, constant(50));
        picture(2, c.ni, c.nj, [&](int i, int j) {
            const auto k = c.ratio.find({i, j});
            return k != c.ratio.end() ? k->second : 100;
        });
        picture(3, c.ni, c.nj, [&](int i, int j) { return Pixel{i, j} == c.flag ? 1 : 0; });
        ConsoleCapture cap("1 2\n3\n" + c.box + "\n");
        EXPECT_TRUE(ratrepix(0, p));
        EXPECT_TRUE(frame_is(3, c.ni, c.nj, [&](int i, int j) { return Pixel{i, j} == c.flag ? c.want : 0; }));
    }
}

TEST_F(Rppr, FewUnflaggedNeighboursAndThePassInPlace) {
    // A 3 x 2 picture, the bottom row flagged, a 3 x 3 box, ratio 2.
    // (1,1) has 2 unflagged neighbours: ratio 1.  Its new value decides
    // whether it counts as flagged for (2,1): a negative donor value
    // unflags it, giving (2,1) 4 unflagged neighbours and the ratio 2.
    // (3,1) then sees (2,1) flagged: 2 neighbours, ratio 1.
    struct Case {
        int d11;
        std::vector<int> row1;
    };
    for (const Case& c : {Case{-4, {-4, 20, 30}}, Case{4, {4, 10, 30}}}) {
        SCOPED_TRACE(c.d11);
        make(3, 2);
        picture(1, 3, 2, [&](int i, int j) { return j == 2 ? 99 : i == 1 ? c.d11 : 10 * (i - 1) + (i == 3 ? 10 : 0); });
        picture(2, 3, 2, constant(200));
        picture(3, 3, 2, [](int, int j) { return j == 1 ? 1 : 0; });
        ConsoleCapture cap("1 2\n3\n3 3\n");
        EXPECT_TRUE(ratrepix(0, p));
        EXPECT_TRUE(
            frame_is(3, 3, 2, [&](int i, int j) { return j == 1 ? c.row1[static_cast<std::size_t>(i - 1)] : 0; }));
    }
}

TEST_F(Rppr, BoxLimitAndEndOfInput) {
    make(20, 20);
    picture(1, 20, 20, constant(10));
    picture(2, 20, 20, constant(300));
    picture(3, 20, 20, [](int i, int j) { return i == 10 && j == 10 ? 1 : 0; });
    {
        // 21 x 25 (525 pixels) and 22 x 22 (23 x 23) are refused, 21 x 23
        // (483) is taken.
        ConsoleCapture cap("1 2\n3\n21 25\n22 22\n21 23\n");
        EXPECT_TRUE(ratrepix(0, p));
        const std::string bad = "  Box size too large, must be <500 pixels\n";
        EXPECT_EQ(count_of(cap.output(), bad), 2) << cap.output();
        EXPECT_TRUE(ordered(cap.output(), {"]: " + bad, "]: " + bad, "]: "}));
        // A refused box is not offered when asked again.
        EXPECT_FALSE(contains(cap.output(), "[  21  25]")) << cap.output();
        EXPECT_FALSE(contains(cap.output(), "[  22  22]")) << cap.output();
        EXPECT_EQ(p.ix(10, 10, 3), 30);
    }
    {
        // The box taken last is offered, and a blank answer takes it.
        picture(3, 20, 20, [](int i, int j) { return i == 10 && j == 10 ? 1 : 0; });
        ConsoleCapture cap("1 2\n3\n25 25\n\n");
        EXPECT_TRUE(ratrepix(0, p));
        EXPECT_TRUE(contains(cap.output(), "[  21  23]: ")) << cap.output();
        EXPECT_EQ(p.ix(10, 10, 3), 30);
    }
    picture(3, 20, 20, [](int i, int j) { return i == 10 && j == 10 ? 1 : 0; });
    pic.nfl(6, 3) = 0;
    const auto before = frame_words(3);
    for (const char* in : {"", "1 2\n", "1 2\n3\n", "1 2\n3\n21 25\n"}) {
        SCOPED_TRACE(in);
        ConsoleCapture cap(in);
        EXPECT_TRUE(ratrepix(0, p));
        EXPECT_EQ(frame_words(3), before);
        EXPECT_EQ(pic.nfl(6, 3), 0);
    }
}

}  // namespace
