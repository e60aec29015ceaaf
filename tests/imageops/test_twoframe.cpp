// Two exposures of one field.  "clcr": the level matching, the printed
// ratio limits and bands, hits present in one frame only replaced from the
// other frame (above and below the sky, on a star, in either frame), stars
// and everything common to both left alone, partners outside the second
// picture skipped, identical exposures, a background level of 0 refused
// with the first frame put back, shifts as large as the picture, input
// errors and end of input at every question (the first frame's pixels and
// changed mark put back), a background window from column 0 on a narrow
// picture cut at the first column, the windows of both frames the same
// piece of the field at the shift; the same pair of exposures with hits in
// both on skies of 1000, 0 and -2000 cleaned alike.  "wtav": the weighted mean against
// values worked by hand, the sky and noise of each frame from its sky rows,
// saturated pairs, the skies of both frames from the same rows and columns
// of the field, shifts (typed, from the last match, inside the pipeline,
// a failed match), a result frame that is one of the two, frames of
// different sizes with their sky rows cut to the picture, a noise of 0, the
// result frame's records, the questions and end of input at each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/boxes.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/pipeparm.h"
#include "common/store.h"
#include "common/textfmt.h"
#include "common/transf.h"
#include "common/xovarm.h"
#include "imageops/frameops.h"
#include "imageops/twoframe.h"
#include "numeric/pstat.h"
#include "support/hitpair.h"
#include "support/noise.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

// Rounds half away from zero, as pixel values are rounded.
int round_away(float x) {
    const double v = x;
    return static_cast<int>(v >= 0.0 ? std::floor(v + 0.5) : std::ceil(v - 0.5));
}

using xovtest::Noise;

// `got` is `pattern`, where each "<any>" in the pattern stands for any text.
bool like(const std::string& got, const std::string& pattern) {
    const std::string any = "<any>";
    std::size_t at = 0, from = 0;
    bool first = true;
    for (;;) {
        const std::size_t k = pattern.find(any, from);
        const std::string chunk = pattern.substr(from, k == std::string::npos ? std::string::npos : k - from);
        if (first) {
            if (got.compare(0, chunk.size(), chunk) != 0) return false;
            at = chunk.size();
            first = false;
        } else if (k == std::string::npos) {
            return got.size() >= at + chunk.size() && got.compare(got.size() - chunk.size(), chunk.size(), chunk) == 0;
        } else {
            const std::size_t f = got.find(chunk, at);
            if (f == std::string::npos) return false;
            at = f + chunk.size();
        }
        if (k == std::string::npos) return at == got.size();
        from = k + any.size();
    }
}

// Every line of `got` is like the line of `want` at its place, and there
// are as many.
::testing::AssertionResult lines_like(const std::vector<std::string>& got, const std::vector<std::string>& want) {
    std::string all;
    for (const auto& l : got) all += "\n  |" + l;
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << got.size() << " lines, " << want.size() << " wanted:" << all;
    for (std::size_t k = 0; k < got.size(); ++k)
        if (!like(got[k], want[k]))
            return ::testing::AssertionFailure() << "line " << k << " is not like\n  |" << want[k] << "\nlines:" << all;
    return ::testing::AssertionSuccess();
}

// Frames of 70 x 66 words holding 64 x 60 pictures (frame 4 the scratch
// frame); every word beyond the pictures holds kOutside, a bright value
// that a read beyond a picture would take for a hit.  The records are put
// back around every test.
class TwoFrame : public ::testing::Test {
protected:
    static constexpr int kNu = 70, kNv = 66, kKf = 4, kNi = 64, kNj = 60;
    static constexpr std::int32_t kOutside = 30000;
    std::vector<std::int32_t> words;
    Pics p{nullptr, 0, 0, 0};

    void SetUp() override {
        reset();
        words.assign(static_cast<std::size_t>(kNu) * kNv * kKf, kOutside);
        p = Pics{words.data(), kNu, kNv, kKf};
        for (int f = 1; f <= kKf; ++f) size(f, kNi, kNj);
    }
    void TearDown() override { reset(); }
    static void reset() {
        pic = pic_t{};
        picc = picc_t{};
        xovarm = xovarm_t{};
        box = box_t{};
        transf = transf_t{};
        pipeparm = pipeparm_t{};
        xovarm.adusat = 29000.0f;
    }
    static void size(int f, int ni, int nj) {
        pic.nii(f) = ni;
        pic.njj(f) = nj;
    }
    void fill(int f, const std::function<int(int, int)>& value) const {
        for (int j = 1; j <= pic.njj(f); ++j)
            for (int i = 1; i <= pic.nii(f); ++i) p.ix(i, j, f) = value(i, j);
    }
    std::int32_t& at(int i, int j, int f) const { return p.ix(i, j, f); }
    // The words of frame f (all of them, beyond the picture too).
    std::vector<std::int32_t> frame(int f) const {
        const auto s = p.frame(f);
        return {s.begin(), s.end()};
    }
};

// ---------------------------------------------------------------- clcr

// The field both exposures show: a sky of 1000 with two stars, one of them
// far brighter than the sky's noise reaches.
double field(double x, double y) {
    struct Star {
        double x, y, peak, sigma;
    };
    const Star stars[] = {{30, 45, 4000, 1.5}, {55, 20, 2500, 2.0}};
    double v = 1000.0;
    for (const Star& s : stars) {
        const double r2 = (x - s.x) * (x - s.x) + (y - s.y) * (y - s.y);
        v += s.peak * std::exp(-r2 / (2.0 * s.sigma * s.sigma));
    }
    return v;
}

// The background window "clcr" measures on a 64 x 60 picture: columns
// 32 - 15 .. +30, rows 20 - 15 .. +30.
constexpr int kWi = 17, kWj = 5;

struct Level {
    float level = 0.0f, sigma = 0.0f;
    std::string line;  // the statistics line printed for it
};

// The window i1..i2 x j1..j2 of frame f in store q, measured and printed
// as the statistics print it.
Level window_level(const Pics& q, int f, int i1, int j1, int i2, int j2) {
    Level m;
    ConsoleCapture cap("");
    int npix = 0;
    pstat(f, i1, j1, i2, j2, m.level, m.sigma, npix, 1, q);
    m.line = cap.lines().at(0);
    return m;
}

class Clcr : public TwoFrame {
protected:
    static constexpr int kDi = 3, kDj = -2;  // F2 position minus F1 position

    // Frame 1: the field with noise of 10; frame 2: the field 200 brighter,
    // at the shift, with noise of its own.
    void exposures() const {
        Noise n1(11), n2(12);
        fill(1, [&](int i, int j) { return static_cast<int>(std::lround(field(i, j) + 10.0 * n1())); });
        fill(2, [&](int i, int j) { return static_cast<int>(std::lround(field(i - kDi, j - kDj) + 200.0 + 10.0 * n2())); });
    }
};

// What "clcr" derives from the two exposures: the constant that matches
// the first to the second, the levels after it and the limits.
struct Limits {
    int add = 0;
    Level a1, a2;  // before the matching
    Level b1, b2;  // after it
    float ratio = 0, ru = 0, rl = 0;
    int u1 = 0, l1 = 0, u2 = 0, l2 = 0;
    std::vector<std::string> printed;  // the lines from the matching on
};

// wi, wj: the first corner of frame 1's window (31 x 31, or up to the
// corner wi2, wj2); frame 2's is the same window shifted by (di, dj).
Limits limits(const Pics& p, float t, int di = 0, int dj = 0, int wi = kWi, int wj = kWj, int wi2 = kWi + 30,
              int wj2 = kWj + 30) {
    Limits x;
    x.a1 = window_level(p, 1, wi, wj, wi2, wj2);
    x.a2 = window_level(p, 2, wi + di, wj + dj, wi2 + di, wj2 + dj);
    const float diff = x.a2.level - x.a1.level;
    x.add = round_away(diff);
    // The first frame after the matching, in a copy of the store.
    std::vector<std::int32_t> copy(p.ixb, p.ixb + p.frame_words() * static_cast<std::size_t>(p.kf));
    const Pics c{copy.data(), p.nu, p.nv, p.kf};
    for (int j = 1; j <= pic.njj(1); ++j)
        for (int i = 1; i <= pic.nii(1); ++i) c.ix(i, j, 1) += x.add;
    x.b1 = window_level(c, 1, wi, wj, wi2, wj2);
    x.b2 = window_level(c, 2, wi + di, wj + dj, wi2 + di, wj2 + dj);
    x.ratio = x.b1.level / x.b2.level;
    const float f1 = x.b1.sigma / x.b1.level, f2 = x.b2.sigma / x.b2.level;
    const float s = std::sqrt(f1 * f1 + f2 * f2);
    x.ru = x.ratio + s * t;
    x.rl = 1.0f / x.ru;
    x.u1 = static_cast<int>(x.b1.level + t * x.b1.sigma);
    x.l1 = static_cast<int>(x.b1.level - t * x.b1.sigma);
    x.u2 = static_cast<int>(x.b2.level + t * x.b2.sigma);
    x.l2 = static_cast<int>(x.b2.level - t * x.b2.sigma);
    x.printed = {"  ...FRAME 1 IS MATCHED TO FRAME 2", "  ...FRAME 1 +" + fmt::F(diff, 11, 4), x.b1.line, x.b2.line};
    return x;
}

TEST_F(Clcr, HitsInOneFrameAreReplacedStarsStay) {
    exposures();
    // Places in frame 1 and their partners in frame 2.
    struct Hit {
        const char* what;
        int i, j;         // place in frame 1
        int frame;        // the frame the hit is in
        int add;          // added to the pixel (or, with set, its value)
        bool set;         // the pixel becomes `add`
        bool replaced;    // the hit is cleaned
    };
    const std::vector<Hit> hits = {
        {"bright hit on the sky of frame 1", 10, 50, 1, 3000, false, true},
        {"faint hit on the sky of frame 1", 58, 45, 1, 800, false, true},
        {"dead pixel in frame 1", 40, 55, 1, 0, true, true},
        {"hit on the star's core in frame 2", 31, 45, 2, 6000, false, true},
        {"bright hit on the sky of frame 2", 12, 40, 2, 2500, false, true},
        {"hit near the corner in frame 2", 60, 57, 2, 1500, false, true},
        {"hit in frame 1 whose partner lies beyond frame 2's picture", 63, 30, 1, 3000, false, false},
        {"hit in frame 1 whose partner row lies before frame 2's picture", 20, 1, 1, 3000, false, false},
        {"hit in frame 2 that has no partner in frame 1", -1, 32, 2, 3000, false, false},
    };
    for (const Hit& h : hits) {
        std::int32_t& v = h.frame == 1 ? at(h.i, h.j, 1) : at(h.i + kDi, h.j + kDj, 2);
        v = h.set ? h.add : v + h.add;
    }
    const std::vector<std::int32_t> f1 = frame(1), f2 = frame(2);
    const float t = 5.0f;
    const Limits x = limits(p, t, kDi, kDj);
    ASSERT_NEAR(x.add, 200, 5);

    pic.nfl(6, 1) = pic.nfl(6, 2) = 0;
    ConsoleCapture cap("3 -2\n5\n");
    EXPECT_TRUE(clcos(1, 2, 0, p));

    // Every pixel of frame 1 is raised by the matching constant; the hits
    // in one frame only take the other frame's value times the level ratio
    // (frame 2's values divided by it), nothing else changes.
    std::vector<std::int32_t> w1 = f1, w2 = f2;
    for (int j = 1; j <= kNj; ++j)
        for (int i = 1; i <= kNi; ++i) w1[p.word(i, j, 1)] += x.add;
    for (const Hit& h : hits) {
        if (!h.replaced) continue;
        const std::size_t k1 = p.word(h.i, h.j, 1), k2 = p.word(h.i + kDi, h.j + kDj, 1);
        if (h.frame == 1) {
            w1[k1] = round_away(static_cast<float>(w2[k2]) * x.ratio);
        } else {
            w2[k2] = round_away(static_cast<float>(w1[k1]) / x.ratio);
        }
    }
    EXPECT_TRUE(frame(1) == w1);
    EXPECT_TRUE(frame(2) == w2);
    for (const Hit& h : hits) {
        SCOPED_TRACE(h.what);
        const int i2 = h.i + kDi, j2 = h.j + kDj;
        const int clean = static_cast<int>(std::lround(field(h.i, h.j)));
        if (h.frame == 1) {
            const int now = at(h.i, h.j, 1);
            if (h.replaced) {
                // Near the field's value at the level of frame 2 (about 200
                // higher than frame 1 started).
                EXPECT_NEAR(now, clean + 200, 60);
            } else {
                EXPECT_EQ(now, f1[p.word(h.i, h.j, 1)] + x.add);
            }
        } else {
            const int now = at(i2, j2, 2);
            if (h.replaced) {
                EXPECT_NEAR(now, clean + 200, 60 + clean / 50);
            } else {
                EXPECT_EQ(now, f2[p.word(i2, j2, 1)]);
            }
        }
    }
    // The stars are untouched in both frames (frame 1 only raised).
    for (int j = 40; j <= 50; ++j)
        for (int i = 25; i <= 35; ++i) {
            if (i == 31 && j == 45) continue;
            ASSERT_EQ(at(i, j, 1), f1[p.word(i, j, 1)] + x.add) << i << "," << j;
            ASSERT_EQ(at(i + kDi, j + kDj, 2), f2[p.word(i + kDi, j + kDj, 1)]) << i << "," << j;
        }

    // One star and the hits give no shift that several stars agree on:
    // none is offered (the shift is typed).
    std::vector<std::string> want = {
        "  Enter INT shift (IN I,J) of frame 1 from frame 2",
        "    i.e., SHIFT = co-ord of F 2 - co-ord of F 1 : " + x.a1.line,
        x.a2.line,
    };
    want.insert(want.end(), x.printed.begin(), x.printed.end());
    want.push_back("   Enter threshold in units of sigma [<any>]: " + ff(x.ru, x.rl));
    want.push_back(ff(x.u1, x.l1));
    want.push_back(ff(x.u2, x.l2));
    want.push_back(" 3 PIXELS CLEANED FOR FRAME 1");
    want.push_back(" 3 PIXELS CLEANED FOR FRAME 2");
    EXPECT_TRUE(lines_like(cap.lines(), want));
    // The limits are those of two noisy skies of about 1200.
    EXPECT_NEAR(x.ratio, 1.0f, 0.01f);
    EXPECT_NEAR(x.ru, 1.0f + 5.0f * std::sqrt(2.0f) * 10.0f / 1200.0f, 0.02f);
    EXPECT_NEAR(x.u1, 1250, 10);
    EXPECT_NEAR(x.l2, 1150, 10);
    EXPECT_EQ(pic.nfl(6, 1), 1);
    EXPECT_EQ(pic.nfl(6, 2), 1);
}

TEST_F(Clcr, BackgroundWindowsAreTheSamePieceOfTheField) {
    // Frame 2 shows frame 1's field at the shift: a sky of 1000 rising by
    // 20 a column and 7 a row, with a noise of 10 (alternate pixels 10 up
    // and down).  The windows measured are the same pixels of the field:
    // the constant is 0 and nothing changes, where windows at the same
    // coordinates would add 20 di + 7 dj to every pixel of frame 1 and
    // clean half of both frames.
    auto field_at = [](int x, int y) { return 1000 + 20 * x + 7 * y + ((x + y) % 2 == 0 ? -10 : 10); };
    struct Case {
        int di, dj;
    };
    for (const Case& c : {Case{3, -2}, Case{-5, 4}, Case{9, 7}, Case{0, 0}}) {
        SCOPED_TRACE(std::to_string(c.di) + " " + std::to_string(c.dj));
        SetUp();
        fill(1, field_at);
        fill(2, [&](int i, int j) { return field_at(i - c.di, j - c.dj); });
        const auto f1 = frame(1), f2 = frame(2);
        ConsoleCapture cap(std::to_string(c.di) + " " + std::to_string(c.dj) + "\n5\n");
        EXPECT_TRUE(clcos(1, 2, 0, p));
        EXPECT_TRUE(frame(1) == f1);
        EXPECT_TRUE(frame(2) == f2);
        const auto lines = cap.lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "  ...FRAME 1 +     0.0000"), lines.end()) << cap.output();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines.at(lines.size() - 2), " 0 PIXELS CLEANED FOR FRAME 1");
        EXPECT_EQ(lines.at(lines.size() - 1), " 0 PIXELS CLEANED FOR FRAME 2");
    }
}

TEST_F(Clcr, IdenticalExposuresChangeNothing) {
    // Frame 2 a copy of frame 1 with its bright single pixels: what both
    // frames show is never a hit, the background difference is 0.
    Noise n(5);
    fill(1, [&](int i, int j) {
        const int hot = (i * 7 + j * 3) % 61 == 0 ? 5000 : 0;
        return static_cast<int>(std::lround(field(i, j) + 10.0 * n())) + hot;
    });
    fill(2, [&](int i, int j) { return at(i, j, 1); });
    const auto f1 = frame(1), f2 = frame(2);
    const Limits x = limits(p, 3.0f);
    ConsoleCapture cap("0 0\n3\n");
    EXPECT_TRUE(clcos(1, 2, 0, p));
    EXPECT_TRUE(frame(1) == f1);
    EXPECT_TRUE(frame(2) == f2);
    const auto lines = cap.lines();
    EXPECT_EQ(x.printed.at(1), "  ...FRAME 1 +     0.0000");
    EXPECT_NE(std::find(lines.begin(), lines.end(), x.printed.at(1)), lines.end());
    EXPECT_EQ(lines.at(lines.size() - 2), " 0 PIXELS CLEANED FOR FRAME 1");
    EXPECT_EQ(lines.at(lines.size() - 1), " 0 PIXELS CLEANED FOR FRAME 2");
}

TEST_F(Clcr, FramesAskedWhenNotGiven) {
    // Frames 2 and 3 asked for; the first frame question takes an answer
    // that does not read, and the frame numbers show in the questions.
    Noise n1(21), n2(22);
    fill(2, [&](int i, int j) { return static_cast<int>(std::lround(field(i, j) + 10.0 * n1())); });
    fill(3, [&](int i, int j) { return static_cast<int>(std::lround(field(i, j) + 10.0 * n2())); });
    at(10, 50, 3) += 4000;
    const int before = at(10, 50, 2);
    ConsoleCapture cap("1x\n2\n3\n0 0\n5\n");
    EXPECT_TRUE(clcos(0, 0, 0, p));
    const auto lines = cap.lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "  ....Enter FIRST frame number...: " + std::string(kInputError));
    EXPECT_TRUE(like(lines[1], "  ....Enter FIRST frame number...:   ....Enter SECOND frame number...:   Enter INT "
                               "shift (IN I,J) of frame 2 from frame 3 (deflt:<any>)"));
    EXPECT_TRUE(lines[2].starts_with("    i.e., SHIFT = co-ord of F 3 - co-ord of F 2 : "));
    EXPECT_EQ(lines.at(lines.size() - 2), " 0 PIXELS CLEANED FOR FRAME 2");
    EXPECT_EQ(lines.at(lines.size() - 1), " 1 PIXELS CLEANED FOR FRAME 3");
    EXPECT_NEAR(at(10, 50, 3), before, 1);
}

TEST_F(Clcr, BackgroundLevelOfZeroIsRefused) {
    // A level of 0 in either window after the matching leaves no ratio:
    // refused with the message, the first frame put back as it was.
    struct Case {
        const char* name;
        int sky1, sky2;
    };
    const std::vector<Case> cases = {
        {"both skies 0", 0, 0},
        {"second sky 0: the first is brought down to it", 150, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        fill(1, [&](int i, int j) { return c.sky1 + ((i + j) % 2 == 0 ? 0 : 0) + (i == 5 && j == 50 ? 3000 : 0); });
        fill(2, [&](int, int) { return c.sky2; });
        const auto f1 = frame(1), f2 = frame(2);
        pic.nfl(6, 1) = pic.nfl(6, 2) = 0;
        ConsoleCapture cap("0 0\n5\n");
        EXPECT_TRUE(clcos(1, 2, 0, p));
        EXPECT_TRUE(frame(1) == f1);
        EXPECT_TRUE(frame(2) == f2);
        // The matching marked the first frame changed: the mark goes with
        // the pixels put back.
        EXPECT_EQ(pic.nfl(6, 1), 0);
        EXPECT_EQ(pic.nfl(6, 2), 0);
        const auto lines = cap.lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), " *** background level 0: the frames cannot be compared, nothing cleaned ***");
        EXPECT_EQ(cap.output().find("Enter threshold"), std::string::npos);
        EXPECT_NE(cap.output().find("  ...FRAME 1 IS MATCHED TO FRAME 2"), std::string::npos);
    }
}

TEST_F(Clcr, BackgroundWindowFromColumnZeroIsCutAtTheFirstColumn) {
    // On a picture 30 or 31 columns wide the background window starts at
    // column 0: it is cut to columns 1..30 (rows 15..45 of 90), not taken
    // for the current statistics box.  Frame 1 is 100 up to row 45 and 300
    // above it, frame 2 is 100 throughout: the window gives 100 in both
    // and a matching constant of 0, while the box set here (rows 60..90)
    // would give 300 and -200.
    for (const int width : {30, 31}) {
        SCOPED_TRACE(std::to_string(width) + " columns");
        SetUp();
        constexpr int kRows = 90;
        words.assign(static_cast<std::size_t>(31) * kRows * kKf, kOutside);
        p = Pics{words.data(), 31, kRows, kKf};
        for (int f = 1; f <= kKf; ++f) size(f, width, kRows);
        fill(1, [](int, int j) { return j <= 45 ? 100 : 300; });
        fill(2, [](int, int) { return 100; });
        // The current box (put back by the fixture's reset).
        box.nbox = 2;
        box.ibox(1, 2) = 1;
        box.ibox(2, 2) = width;
        box.ibox(3, 2) = 60;
        box.ibox(4, 2) = kRows;
        const auto f1 = frame(1), f2 = frame(2);
        const Level w1 = window_level(p, 1, 1, 15, 30, 45), w2 = window_level(p, 2, 1, 15, 30, 45);
        ASSERT_EQ(w1.level, 100.0f);
        ASSERT_EQ(w2.level, 100.0f);
        ConsoleCapture cap("0 0\n5\n");
        EXPECT_TRUE(clcos(1, 2, 0, p));
        const auto lines = cap.lines();
        ASSERT_GE(lines.size(), 7u);
        EXPECT_TRUE(lines_like(std::vector<std::string>(lines.begin(), lines.begin() + 7),
                               {"  Enter INT shift (IN I,J) of frame 1 from frame 2 (deflt:<any>)",
                                "    i.e., SHIFT = co-ord of F 2 - co-ord of F 1 : " + w1.line, w2.line,
                                "  ...FRAME 1 IS MATCHED TO FRAME 2", "  ...FRAME 1 +     0.0000", w1.line, w2.line}));
        // Rows 1..45 of frame 1 keep their level; frame 2 is the same.
        for (int j = 1; j <= 45; ++j)
            for (int i = 1; i <= width; ++i) ASSERT_EQ(at(i, j, 1), f1[p.word(i, j, 1)]) << i << "," << j;
        EXPECT_TRUE(frame(2) == f2);
    }
}

TEST_F(Clcr, ShiftsAsLargeAsThePictureEndSilently) {
    struct Case {
        const char* shift;
    };
    const std::vector<Case> cases = {{"64 0"}, {"0 60"}, {"100 -5"}, {"-3 75"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shift);
        SetUp();
        exposures();
        const auto f1 = frame(1), f2 = frame(2);
        ConsoleCapture cap(std::string(c.shift) + "\n5\n");
        EXPECT_TRUE(clcos(1, 2, 0, p));
        EXPECT_TRUE(frame(1) == f1);
        EXPECT_TRUE(frame(2) == f2);
        EXPECT_TRUE(lines_like(cap.lines(), {"  Enter INT shift (IN I,J) of frame 1 from frame 2 (deflt:<any>)",
                                             "    i.e., SHIFT = co-ord of F 2 - co-ord of F 1 : "}));
    }
}

TEST_F(Clcr, PartnersOutsideTheSecondPictureAreSkipped) {
    // Shifts that carry partners outside frame 2's picture: a hit in frame
    // 1 whose partner lies there is not cleaned, nor is anything beyond
    // the picture read (its words hold sky, or kOutside beyond the frame's
    // picture area).  Only the first frame's level is matched, from the
    // background window moved inside the pixels with partners where it
    // reaches beyond them, and its partner in frame 2.  Shifts that leave
    // no pixel a partner end the command as one as large as the picture.
    struct Case {
        int di, dj, ni2, nj2;
        int wi1, wj1, wi2, wj2;  // frame 1's background window; none: no overlap
    };
    const std::vector<Case> cases = {
        {-64, 0, kNi, kNj, 0, 0, 0, 0}, {0, -60, kNi, kNj, 0, 0, 0, 0}, {-70, -70, kNi, kNj, 0, 0, 0, 0},
        // partner of column 40 is column 60 of a picture of 50: columns 1..30 have partners
        {20, 0, 50, kNj, 1, kWj, 30, kWj + 30},
        // partner of row 50 is row 65, beyond the frame's rows: rows 1..30 have partners
        {0, 15, kNi, 45, kWi, 1, kWi + 30, 30},
        // partner of row 50 is row 55 of a picture of 52
        {0, 5, kNi, 52, kWi, kWj, kWi + 30, kWj + 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.di) + " " + std::to_string(c.dj) + ", second picture " + std::to_string(c.ni2) +
                     " x " + std::to_string(c.nj2));
        SetUp();
        Noise n1(31), n2(32);
        fill(1, [&](int i, int j) { return static_cast<int>(std::lround(1000.0 + 10.0 * n1())) + (i == 40 && j == 50 ? 4000 : 0); });
        fill(2, [&](int, int) { return static_cast<int>(std::lround(1000.0 + 10.0 * n2())); });
        size(2, c.ni2, c.nj2);
        const auto f1 = frame(1), f2 = frame(2);
        if (c.wi1 == 0) {
            ConsoleCapture cap(std::to_string(c.di) + " " + std::to_string(c.dj) + "\n5\n");
            EXPECT_TRUE(clcos(1, 2, 0, p));
            EXPECT_TRUE(frame(1) == f1);
            EXPECT_TRUE(frame(2) == f2);
            EXPECT_TRUE(lines_like(cap.lines(), {"  Enter INT shift (IN I,J) of frame 1 from frame 2 (deflt:<any>)",
                                                 "    i.e., SHIFT = co-ord of F 2 - co-ord of F 1 : "}));
            continue;
        }
        const Limits x = limits(p, 5.0f, c.di, c.dj, c.wi1, c.wj1, c.wi2, c.wj2);
        ConsoleCapture cap(std::to_string(c.di) + " " + std::to_string(c.dj) + "\n5\n");
        EXPECT_TRUE(clcos(1, 2, 0, p));
        // The statistics lines of both windows as printed.
        EXPECT_TRUE(xovtest::in_order(cap.lines(), {x.a2.line, x.b1.line, x.b2.line}));
        EXPECT_TRUE(like(cap.lines().at(1), "<any>" + x.a1.line));
        std::vector<std::int32_t> w1 = f1;
        for (int j = 1; j <= kNj; ++j)
            for (int i = 1; i <= kNi; ++i) w1[p.word(i, j, 1)] += x.add;
        EXPECT_TRUE(frame(1) == w1);
        EXPECT_TRUE(frame(2) == f2);
        const auto lines = cap.lines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], " 0 PIXELS CLEANED FOR FRAME 1");
        EXPECT_EQ(lines[lines.size() - 1], " 0 PIXELS CLEANED FOR FRAME 2");
    }
}

TEST_F(Clcr, InputErrorsAskAgainAndAnswersAreOffered) {
    exposures();
    at(10, 50, 1) += 3000;
    {
        // One number is not a shift; a threshold that does not read.
        ConsoleCapture cap("3\n3 -2\nabc\n5\n");
        EXPECT_TRUE(clcos(1, 2, 0, p));
        const std::string out = cap.output();
        EXPECT_NE(out.find("    i.e., SHIFT = co-ord of F 2 - co-ord of F 1 : " + std::string(kInputError) + "\n" +
                           "    i.e., SHIFT = co-ord of F 2 - co-ord of F 1 : "),
                  std::string::npos);
        const auto lines = cap.lines();
        EXPECT_EQ(lines.at(lines.size() - 2), " 1 PIXELS CLEANED FOR FRAME 1");
        std::size_t n = 0;
        for (const auto& l : lines)
            if (l.find("   Enter threshold in units of sigma [") != std::string::npos) ++n;
        EXPECT_EQ(n, 2u);
    }
    {
        // Blank answers take the answers just given.
        ConsoleCapture cap("\n\n");
        EXPECT_TRUE(clcos(1, 2, 0, p));
        const std::string out = cap.output();
        EXPECT_NE(out.find("  Enter INT shift (IN I,J) of frame 1 from frame 2 (deflt:  3 -2)\n"), std::string::npos);
        EXPECT_NE(out.find("   Enter threshold in units of sigma [ 5.00]: "), std::string::npos);
        EXPECT_TRUE(out.ends_with(" 0 PIXELS CLEANED FOR FRAME 1\n 0 PIXELS CLEANED FOR FRAME 2\n"));
    }
}

TEST_F(Clcr, EndOfInputAtEveryQuestionLeavesBothFrames) {
    struct Case {
        int f1, f2;
        const char* input;
        const char* last;  // the end of the output: the question not answered
    };
    const std::vector<Case> cases = {
        {0, 0, "", "  ....Enter FIRST frame number...: "},
        {0, 0, "1\n", "  ....Enter SECOND frame number...: "},
        {1, 2, "", "    i.e., SHIFT = co-ord of F 2 - co-ord of F 1 : "},
        {1, 2, "3 -2\n", "]: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("after \"") + c.input + "\"");
        SetUp();
        exposures();
        at(10, 50, 1) += 3000;
        const auto f1 = frame(1), f2 = frame(2);
        pic.nfl(6, 1) = pic.nfl(6, 2) = 0;
        ConsoleCapture cap(c.input);
        EXPECT_TRUE(clcos(c.f1, c.f2, 0, p));
        // The matching already done is undone when the threshold is not
        // answered, the frames' changed marks with it.
        EXPECT_TRUE(frame(1) == f1);
        EXPECT_TRUE(frame(2) == f2);
        EXPECT_EQ(pic.nfl(6, 1), 0);
        EXPECT_EQ(pic.nfl(6, 2), 0);
        EXPECT_TRUE(cap.output().ends_with(c.last));
        EXPECT_EQ(cap.output().find("PIXELS CLEANED"), std::string::npos);
    }
}

TEST_F(Clcr, ScratchFrameIsAskedAboutOnce) {
    // Either exposure in the scratch frame (4): the question comes once,
    // with the frame question, and the answers that follow go to the
    // shift and the threshold.
    struct Case {
        int f1, f2;
    };
    for (const Case& c : {Case{4, 2}, Case{2, 4}}) {
        SCOPED_TRACE(std::to_string(c.f1) + " with " + std::to_string(c.f2));
        SetUp();
        Noise n1(41), n2(42);
        fill(c.f1, [&](int i, int j) { return static_cast<int>(std::lround(field(i, j) + 10.0 * n1())); });
        fill(c.f2, [&](int i, int j) { return static_cast<int>(std::lround(field(i, j) + 10.0 * n2())); });
        at(12, 50, c.f2) += 3000;
        ConsoleCapture cap("y\n0 0\n5\n");
        EXPECT_TRUE(clcos(c.f1, c.f2, 0, p));
        const std::string out = cap.output();
        const std::string q = "  ++++ Do you really want to operate on SCRATCH frame? y/n ";
        ASSERT_NE(out.find(q), std::string::npos);
        EXPECT_EQ(out.find(q, out.find(q) + 1), std::string::npos);
        EXPECT_TRUE(out.ends_with(" 0 PIXELS CLEANED FOR FRAME" + ff(c.f1) + "\n 1 PIXELS CLEANED FOR FRAME" + ff(c.f2) + "\n"));
        EXPECT_NEAR(at(12, 50, c.f2), std::lround(field(12, 50)), 50);
    }
}

// The same pair of exposures, hits in both, on a sky of 1000, of 0 and of
// -2000 (and of 100 and 160, about 3 and 5 times the sky's noise): a hit is a difference in units of the sky's noise, whatever
// constant the sky carries.  At threshold 5 the hits of both frames are
// cleaned (put near the field's value), no star pixel changes but for the
// first frame's matching constant, and hardly any sky pixel.
TEST(ClcrHits, BothFramesCleanedOnEverySky) {
    const xovtest::HitPair pair;
    const int hits = xovtest::HitPair::kHits;
    const double noise = xovtest::HitPair::sky_noise();
    constexpr int n = xovtest::HitPair::kN;
    for (const int sky : {1000, 0, -2000, 100, 160}) {
        SCOPED_TRACE("sky " + std::to_string(sky));
        pic = pic_t{};
        picc = picc_t{};
        std::vector<std::int32_t> words(static_cast<std::size_t>(n) * n * 3, 0);
        const Pics p{words.data(), n, n, 3};
        pair.put(p, 1, 2, sky);
        // The matching constant: the change of a corner pixel far from
        // every hit and star.
        const int before_corner = p.ix(1, n, 1);
        ConsoleCapture cap("0 0\n5\n");
        EXPECT_TRUE(clcos(1, 2, 0, p));
        const int add = p.ix(1, n, 1) - before_corner;
        EXPECT_NEAR(add, 0, 5);
        int cleaned1 = 0, cleaned2 = 0, stars = 0, other = 0;
        for (int j = 1; j <= n; ++j)
            for (int i = 1; i <= n; ++i) {
                const int a = p.ix(i, j, 1) - add, b = p.ix(i, j, 2);
                const double want = pair.clean(i, j, sky);
                if (pair.hits1().count({i, j}) != 0) cleaned1 += std::fabs(a - want) < 5.0 * noise ? 1 : 0;
                if (pair.hits2().count({i, j}) != 0) cleaned2 += std::fabs(b - want) < 5.0 * noise ? 1 : 0;
                if (pair.hit(i, j)) continue;
                const int changed = (a != pair.first(i, j, sky)) + (b != pair.second(i, j, sky));
                (pair.star_pixel(i, j) ? stars : other) += changed;
            }
        EXPECT_GE(cleaned1, hits * 95 / 100) << cap.output();
        EXPECT_GE(cleaned2, hits * 95 / 100) << cap.output();
        EXPECT_EQ(stars, 0) << cap.output();
        EXPECT_LE(other, hits / 20) << cap.output();
    }
    pic = pic_t{};
    picc = picc_t{};
}

// ---------------------------------------------------------------- wtav


// Skies whose row statistics are exact: every row alternates between
// level - noise and level + noise (an even number of columns), which gives
// the mode `level` and the sigma `noise`.
int checker(int i, int j, int level, int noise) { return (i + j) % 2 == 0 ? level - noise : level + noise; }

// The weighted mean of a and b over skies b1, b2 with noises s1, s2, in
// single precision; sat the saturation limit.
struct Averaged {
    int value;
    bool counted;
};
// Each value weighs (z / s + 1)^2 by its own signal where the pair shows a
// signal together (the mean of z1 and z2 weighed by the inverse squares of
// the noises, above 3 times its own noise); a pair with z1 or z2 above 0 is
// counted either way, and below that signal averaged plainly.
Averaged weighted(int a, int b, float b1, float s1, float b2, float s2, int sat) {
    if (a >= sat || b >= sat) return {std::max(a, b), false};
    const float z1 = static_cast<float>(a) - b1, z2 = static_cast<float>(b) - b2;
    const float v1 = s1 * s1, v2 = s2 * s2;
    if (z1 > 0.0f || z2 > 0.0f) {
        if ((z1 * v2 + z2 * v1) / (v1 + v2) > 3.0f * std::sqrt(v1 * v2 / (v1 + v2))) {
            const float w1 = (z1 / s1 + 1.0f) * (z1 / s1 + 1.0f), w2 = (z2 / s2 + 1.0f) * (z2 / s2 + 1.0f);
            return {round_away(b1 + (z1 * w1 + z2 * w2) / (w1 + w2)), true};
        }
        return {round_away(b1 + 0.5f * (z1 + z2)), true};
    }
    return {round_away(b1 + 0.5f * (z1 + z2)), false};
}

// The sky rows of a picture of 60 rows: from row 12 on, 2 apart.
std::vector<int> sky_rows_of_60(int last) {
    std::vector<int> r;
    for (int k = 0; k < 20; ++k)
        if (12 + 2 * k <= last) r.push_back(12 + 2 * k);
    return r;
}

// The skies and noises "wtav" printed, frame 1's and then frame 2's.
struct Skies {
    float b1 = 0, s1 = 0, b2 = 0, s2 = 0;
};
Skies printed_skies(const std::string& out) {
    const std::string mode = "  ... median of MODE:", sigma = "     ...median of sigma: ";
    Skies k;
    std::size_t at = 0;
    for (float* level : {&k.b1, &k.b2}) {
        at = out.find(mode, at);
        if (at == std::string::npos) return k;
        at += mode.size();
        *level = std::stof(out.substr(at, 10));
        float& noise = level == &k.b1 ? k.s1 : k.s2;
        noise = std::stof(out.substr(at + 10 + sigma.size(), 8));
        if (!(noise > 0.0f)) noise = 1.0f;
    }
    return k;
}

class Wtav : public TwoFrame {
protected:
    static constexpr std::int32_t kMark = -4444;  // result frame words before the command

    // Frame 1 over a sky of 100 with noise 10, frame 2 over 200 with noise
    // 20; frame 3 (the result) all kMark.
    void skies() {
        fill(1, [](int i, int j) { return checker(i, j, 100, 10); });
        fill(2, [](int i, int j) { return checker(i, j, 200, 20); });
        std::fill(words.begin() + static_cast<long>(p.word(1, 1, 3)), words.begin() + static_cast<long>(p.word(1, 1, 4)), kMark);
    }
    // The result frame the rules give for shift (di, dj), skies and noises
    // as given and saturation limit sat; the count of pixels weighted.
    std::pair<std::vector<std::int32_t>, int> expected(int di, int dj, float b1, float s1, float b2, float s2, int sat,
                                                      int res = 3, int f1 = 1, int f2 = 2) const {
        std::vector<std::int32_t> r = frame(res);
        int count = 0;
        const int ni2 = pic.nii(f2), nj2 = pic.njj(f2);
        for (int j = std::max(1 - dj, 1); j <= std::min(nj2 - dj, pic.njj(f1)); ++j)
            for (int i = std::max(1 - di, 1); i <= std::min(ni2 - di, pic.nii(f1)); ++i) {
                const Averaged v = weighted(at(i, j, f1), at(i + di, j + dj, f2), b1, s1, b2, s2, sat);
                r[p.word(i, j, 1)] = v.value;
                count += v.counted ? 1 : 0;
            }
        return {r, count};
    }
};

TEST_F(Wtav, WeightedMeanOfAConstructedPair) {
    // Pairs on rows the sky is not measured on (odd rows), worked by hand
    // with sky 100, noise 10 in frame 1 and sky 200, noise 20 in frame 2:
    // the pair's signal z = 0.8 z1 + 0.2 z2 with a noise of 8.94; above 3
    // times that, w = (z / s + 1)^2 of each value's own z and the mean
    // 100 + (z1 w1 + z2 w2) / (w1 + w2), below it the plain mean.
    struct Case {
        int i, j, a, b, want;
        bool counted;
    };
    xovarm.adusat = 5050.0f;  // saturation at 5000
    const std::vector<Case> cases = {
        {5, 5, 140, 220, 137, true},     // z 36, w1 25, w2 4: 100 + 1080 / 29 = 137.24
        {7, 5, 100, 260, 130, true},     // z 12: too little signal, the plain mean 100 + 30
        {9, 5, 140, 240, 140, true},     // z 40, w1 25, w2 9: 100 + 1360 / 34 = 140
        {11, 5, 95, 210, 103, true},     // z -2: the plain mean 100 + 2.5, counted (z2 above 0)
        {13, 5, 95, 190, 93, false},     // neither above its sky: 100 - 7.5
        {15, 5, 60, 120, 40, false},     // 100 - 60
        {17, 5, 5000, 300, 5000, false}, // saturated: the larger
        {19, 5, 4000, 5200, 5200, false},
        {21, 5, 6000, 7000, 7000, false},
        {23, 5, 4999, 150, 4999, true},  // just below the limit: weighted (the first dominates)
        {25, 5, 300, 200, 300, true},    // w1 441, w2 1: 100 + 88200 / 442 = 299.55
    };
    skies();
    for (const Case& c : cases) {
        at(c.i, c.j, 1) = c.a;
        at(c.i, c.j, 2) = c.b;
    }
    ConsoleCapture cap("0 0\n");
    EXPECT_TRUE(combine2(1, 2, 3, p));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " with " + std::to_string(c.b));
        const Averaged v = weighted(c.a, c.b, 100.0f, 10.0f, 200.0f, 20.0f, 5000);
        EXPECT_EQ(v.value, c.want);
        EXPECT_EQ(v.counted, c.counted);
        EXPECT_EQ(at(c.i, c.j, 3), c.want);
    }
    // The sky pairs: (90, 180) averages 85, (110, 220), signal 12, too:
    // 115.
    EXPECT_EQ(at(2, 2, 3), 85);
    EXPECT_EQ(at(3, 2, 3), 115);
    const auto [want, count] = expected(0, 0, 100.0f, 10.0f, 200.0f, 20.0f, 5000);
    EXPECT_TRUE(frame(3) == want);
    const auto lines = cap.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "   # of pixels wt averaged: " + ff(count));
    // Half of the sky pixels and the pairs above.
    EXPECT_EQ(count, kNi * kNj / 2 + 6);
}

TEST_F(Wtav, SkyAndNoiseFromTheSkyRowsOfEachFrame) {
    // The 20 rows from row 12, 2 apart, are measured in each frame: the
    // row list, a statistics line per row and the two medians.
    skies();
    ConsoleCapture cap("0 0\n");
    EXPECT_TRUE(combine2(1, 2, 3, p));
    const auto lines = cap.lines();
    std::string rows;
    for (int r : sky_rows_of_60(60)) rows += fmt::I(r, 4);
    std::vector<std::string> want = {"  Enter shift in IJ (2nd image - 1st image)",
                                     "(enter -999 -999 for using smat/p resut):[<any>]:  " + rows};
    for (const int f : {1, 2}) {
        if (f == 2) want.push_back(" " + rows);
        const int level = f == 1 ? 100 : 200, noise = f == 1 ? 10 : 20;
        for (int r : sky_rows_of_60(60))
            want.push_back(" #" + fmt::I(r, 4) + ": MODE:" + fmt::F(level, 10, 3) + "  MED:" + fmt::F(level, 10, 3) +
                           "  MEAN:" + fmt::F(level, 10, 3) + "  SIG:" + fmt::F(noise, 9, 3) + fmt::I(kNi, 6));
        want.push_back("  ... median of MODE:" + fmt::F(level, 10, 3) + "     ...median of sigma: " + fmt::F(noise, 8, 3));
        want.push_back("   ...sigma/mode :" + fmt::F(0.1, 12, 6));
    }
    const auto [frame3, count] = expected(0, 0, 100.0f, 10.0f, 200.0f, 20.0f, 28950);
    want.push_back("   # of pixels wt averaged: " + ff(count));
    EXPECT_TRUE(lines_like(lines, want));
    EXPECT_TRUE(frame(3) == frame3);
}

TEST_F(Wtav, ShiftsLimitTheOverlap) {
    // Outside the overlap the result keeps its words; inside it every pixel
    // is the weighted mean of its pair.  Frame 2 holds a star the result
    // must show where frame 1 holds it.
    struct Case {
        int di, dj;
        int ia, ib, ja, jb;  // the overlap in frame 1's picture
    };
    const std::vector<Case> cases = {
        {5, 0, 1, 59, 1, 60},
        {0, 0, 1, 64, 1, 60},
        {-3, 2, 4, 64, 1, 58},
        {2, -7, 1, 62, 8, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.di) + " " + std::to_string(c.dj));
        SetUp();
        skies();
        at(30, 31, 1) = 900;
        at(30 + c.di, 31 + c.dj, 2) = 1000;
        ConsoleCapture cap(std::to_string(c.di) + " " + std::to_string(c.dj) + "\n");
        EXPECT_TRUE(combine2(1, 2, 3, p));
        // The skies come from the overlap's columns: rows of an odd number
        // of them hold one more pixel of one side of the sky's alternation.
        const Skies k = printed_skies(cap.output());
        EXPECT_NEAR(k.b1, 100.0f, 10.0f);
        EXPECT_NEAR(k.b2, 200.0f, 20.0f);
        const auto [want, count] = expected(c.di, c.dj, k.b1, k.s1, k.b2, k.s2, 28950);
        EXPECT_TRUE(frame(3) == want);
        for (int j = 1; j <= kNj; ++j)
            for (int i = 1; i <= kNi; ++i) {
                const bool inside = i >= c.ia && i <= c.ib && j >= c.ja && j <= c.jb;
                ASSERT_EQ(at(i, j, 3) == kMark, !inside) << i << "," << j;
            }
        // 900 over about 100 and 1000 over about 200: frame 1's star shows
        // at about 900.
        EXPECT_EQ(at(30, 31, 3), weighted(900, 1000, k.b1, k.s1, k.b2, k.s2, 28950).value);
        EXPECT_NEAR(at(30, 31, 3), 900, 10);
        EXPECT_EQ(cap.lines().back(), "   # of pixels wt averaged: " + ff(count));
    }
}

TEST_F(Wtav, SkyRowsAreTheSamePieceOfTheField) {
    // Frame 2 shows frame 1's field at the shift: a sky of 1000 rising by
    // 6 a row and 2 a column, with a noise of 10 (alternate pixels 10 up and
    // down).  Both skies come from the same rows and columns of the field,
    // so every pair is two equal values over equal skies and the average
    // is frame 1's pixel; skies from the same coordinates would differ by
    // 6 dj + 2 di and move every pixel by half of it.
    auto field_at = [](int x, int y) { return 1000 + 2 * x + 6 * y + ((x + y) % 2 == 0 ? -10 : 10); };
    struct Case {
        int di, dj;
    };
    for (const Case& c : {Case{7, -5}, Case{-3, 11}, Case{0, 4}}) {
        SCOPED_TRACE(std::to_string(c.di) + " " + std::to_string(c.dj));
        SetUp();
        fill(1, field_at);
        fill(2, [&](int i, int j) { return field_at(i - c.di, j - c.dj); });
        std::fill(words.begin() + static_cast<long>(p.word(1, 1, 3)), words.begin() + static_cast<long>(p.word(1, 1, 4)), kMark);
        ConsoleCapture cap(std::to_string(c.di) + " " + std::to_string(c.dj) + "\n");
        EXPECT_TRUE(combine2(1, 2, 3, p));
        const Skies k = printed_skies(cap.output());
        EXPECT_EQ(k.b1, k.b2) << cap.output();
        const Region ov = overlap_of(Region{1, kNi, 1, kNj}, Region{1, kNi, 1, kNj}, c.di, c.dj);
        for (int j = ov.j1; j <= ov.j2; ++j)
            for (int i = ov.i1; i <= ov.i2; ++i) ASSERT_EQ(at(i, j, 3), at(i, j, 1)) << i << "," << j << "\n" << cap.output();
    }
}

TEST_F(Wtav, ResultMayOverwriteEitherFrame) {
    // The result is built aside: frame 1 or frame 2 as the result frame
    // gives the same pixels as a third frame, read from the unchanged pair.
    Noise n(3);
    auto make = [&] {
        skies();
        for (int k = 0; k < 200; ++k) {
            const int i = 1 + static_cast<int>(n.uniform() * kNi), j = 1 + static_cast<int>(n.uniform() * kNj);
            at(i, j, 1) += static_cast<int>(n.uniform() * 3000);
            at(i, j, 2) += static_cast<int>(n.uniform() * 3000);
        }
    };
    make();
    const auto f1 = frame(1), f2 = frame(2);
    {
        ConsoleCapture cap("4 -3\n");
        EXPECT_TRUE(combine2(1, 2, 3, p));
    }
    const auto in3 = frame(3);
    EXPECT_TRUE(frame(1) == f1);
    EXPECT_TRUE(frame(2) == f2);
    for (const int res : {1, 2}) {
        SCOPED_TRACE(res);
        std::copy(f1.begin(), f1.end(), words.begin() + static_cast<long>(p.word(1, 1, 1)));
        std::copy(f2.begin(), f2.end(), words.begin() + static_cast<long>(p.word(1, 1, 2)));
        ConsoleCapture cap("4 -3\n");
        EXPECT_TRUE(combine2(1, 2, res, p));
        // Inside the overlap the result frame equals frame 3's; outside it
        // keeps its own pixels.
        const auto got = frame(res);
        const auto& own = res == 1 ? f1 : f2;
        for (int j = 1; j <= kNv; ++j)
            for (int i = 1; i <= kNu; ++i) {
                const std::size_t k = p.word(i, j, 1);
                const bool inside = i <= kNi - 4 && j >= 4 && j <= kNj;
                ASSERT_EQ(got[k], inside ? in3[k] : own[k]) << i << "," << j;
            }
    }
}

TEST_F(Wtav, ResultFrameRecords) {
    skies();
    size(3, 10, 10);
    picc.ncomc(1) = "NGC 1234 R band 300s, night two, second half";
    picc.ncomc(3) = "old";
    pic.nfl(6, 3) = 0;
    ConsoleCapture cap("0 0\n");
    EXPECT_TRUE(combine2(1, 2, 3, p));
    EXPECT_EQ(pic.nii(3), kNi);
    EXPECT_EQ(pic.njj(3), kNj);
    EXPECT_EQ(pic.nfl(6, 3), 1);
    EXPECT_EQ(picc.ncomc(3), "NGC 1234 R band 300s, night twwt-av ");
}

TEST_F(Wtav, ShiftFromTheLastMatch) {
    // -999 -999 takes the last match's shift, rounded; a rotation is
    // reported and ignored; a failed match (999) is refused.  Inside the
    // pipeline the shift is not asked.
    struct Case {
        const char* name;
        float dx, dy, dth;
        int pipeline;
        std::vector<std::string> lines;  // printed before the sky rows
        int di, dj;                      // the shift used; 999 when refused
    };
    const std::vector<Case> cases = {
        {"a pure shift", 2.4f, -1.6f, 0.0f, 0,
         {"  Enter shift in IJ (2nd image - 1st image)", "(enter -999 -999 for using smat/p resut):[<any>]:  0.0 2.4 -1.6",
          "  Shift (fr 2- fr 1) from smat/p result [dx,dy]:     2   -2"},
         2, -2},
        {"a rotation", -3.5f, 0.5f, 0.01f, 0,
         {"  Enter shift in IJ (2nd image - 1st image)", "(enter -999 -999 for using smat/p resut):[<any>]:  0.01 -3.5 0.5",
          "  *** warning, the transformation is not a pure shift", "", "    rotation    0.57 is ignored **",
          "  Shift (fr 2- fr 1) from smat/p result [dx,dy]:    -4    1"},
         -4, 1},
        {"inside the pipeline, a rotation too small to apply", 1.0f, 3.49f, 0.0001f, 1,
         {" 0.0001 1.0 3.49", "  Shift (fr 2- fr 1) from smat/p result [dx,dy]:     1    3"}, 1, 3},
        {"a failed match", 999.0f, 999.0f, 0.0f, 0,
         {"  Enter shift in IJ (2nd image - 1st image)",
          "(enter -999 -999 for using smat/p resut):[<any>]:   *** the last match failed: no shift known, nothing averaged"},
         999, 999},
        {"a failed match inside the pipeline", 999.0f, 999.0f, 0.0f, 1,
         {"  *** the last match failed: no shift known, nothing averaged"}, 999, 999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        skies();
        transf.dxmean = c.dx;
        transf.dymean = c.dy;
        transf.deltath = c.dth;
        transf.matched = true;  // every case follows a match
        const auto before = frame(3);
        ConsoleCapture cap("-999 -999\n");
        EXPECT_TRUE(combine2(1, 2, 3, p, c.pipeline != 0 ? MatchPlacing::whole_transform : MatchPlacing::shift_only));
        const auto lines = cap.lines();
        ASSERT_GE(lines.size(), c.lines.size());
        if (c.di == 999) {
            EXPECT_TRUE(lines_like(lines, c.lines));
            EXPECT_TRUE(frame(3) == before);
            continue;
        }
        // The last printed line before the sky rows carries their list.
        std::vector<std::string> head(lines.begin(), lines.begin() + static_cast<long>(c.lines.size()));
        std::vector<std::string> want = c.lines;
        want.back() += "<any>";
        EXPECT_TRUE(lines_like(head, want));
        const Skies k = printed_skies(cap.output());
        EXPECT_TRUE(frame(3) == expected(c.di, c.dj, k.b1, k.s1, k.b2, k.s2, 28950).first);
    }
}

TEST_F(Wtav, InsideThePipelineAPixelOfOneFilterAloneHasTheAveragesNoise) {
    // The pipeline averages two filters into frame 1 to find objects on.
    // Two exposures of one sky (1000, noise 10), frame 2 shifted by (3, 2)
    // and blank in its rows 30 to 44: where frame 1's pixel has no partner
    // (the blank band, the columns and rows beyond the overlap) it stands
    // alone, noisier than an average of two by the square root of two, and
    // a search judged by the average's noise would take its noise peaks for
    // objects.  Its departure from the sky is scaled to the average's noise
    // instead; a saturated pixel stays as it is, and typed "wtav" into
    // another frame keeps the pixel as it was.
    std::mt19937 gen(7);
    std::normal_distribution<double> noise(0.0, 10.0);
    fill(1, [&](int, int) { return static_cast<int>(std::lround(1000.0 + noise(gen))); });
    fill(2, [&](int, int j) { return j >= 30 && j <= 44 ? INT32_MIN : static_cast<int>(std::lround(1000.0 + noise(gen))); });
    at(10, 20, 1) = 29500;  // saturated (adusat 29000), its partner blank
    fill(2, [&](int i, int j) { return i == 13 && j == 22 ? INT32_MIN : at(i, j, 2); });
    const std::vector<std::int32_t> first = frame(1);
    for (const bool pipeline : {true, false}) {
        SCOPED_TRACE(pipeline ? "pipeline" : "typed");
        std::copy(first.begin(), first.end(), words.begin() + static_cast<long>(p.word(1, 1, 1)));
        transf.dxmean = 3.0f;
        transf.dymean = 2.0f;
        transf.deltath = 0.0f;
        ConsoleCapture cap(pipeline ? "" : "3 2\n");
        ASSERT_TRUE(combine2(1, 2, 1, p, pipeline ? MatchPlacing::whole_transform : MatchPlacing::shift_only));
        // Frame 1's pixels by whether frame 2 gave a partner.
        std::vector<double> paired, alone;
        for (int j = 1; j <= kNj; ++j)
            for (int i = 1; i <= kNi; ++i) {
                if (i == 10 && j == 20) continue;
                const bool partner = i + 3 <= kNi && j + 2 <= kNj && !(j + 2 >= 30 && j + 2 <= 44);
                (partner ? paired : alone).push_back(at(i, j, 1));
            }
        auto spread = [](const std::vector<double>& v) {
            double m = 0, ss = 0;
            for (const double x : v) m += x;
            m /= static_cast<double>(v.size());
            for (const double x : v) ss += (x - m) * (x - m);
            return std::pair{m, std::sqrt(ss / static_cast<double>(v.size() - 1))};
        };
        const auto [pm, ps] = spread(paired);
        const auto [am, as] = spread(alone);
        ASSERT_GT(alone.size(), 1000u);
        // The skies come from rows of 64 pixels: a few tenths of the noise.
        EXPECT_NEAR(pm, 1000.0, 2.0) << cap.output();
        EXPECT_NEAR(am, 1000.0, 2.0);
        EXPECT_NEAR(ps, 10.0 / std::sqrt(2.0), 0.6);
        if (pipeline) {
            EXPECT_NEAR(as / ps, 1.0, 0.1) << cap.output();
        } else {
            EXPECT_NEAR(as / ps, std::sqrt(2.0), 0.15);
        }
        EXPECT_EQ(at(10, 20, 1), 29500);
    }
}

TEST_F(Wtav, InsideThePipelineTheRotationOfTheMatchIsApplied) {
    // 0.02 radians (1.15 degrees): pixel (i, j) of frame 1 pairs with
    // (i + [2.4 - 0.02 j], j + [-1.6 + 0.02 i]) of frame 2; a pixel whose
    // partner lies outside frame 2's picture keeps the result's word.  A
    // star of frame 2 shows at its turned place.
    skies();
    const float dx = 2.4f, dy = -1.6f, th = 0.02f;
    transf.dxmean = dx;
    transf.dymean = dy;
    transf.deltath = th;
    // Frame 1's (50, 40) pairs with frame 2's (50 + [1.6], 40 + [-0.6]) = (52, 39).
    at(50, 40, 1) = 900;
    at(52, 39, 2) = 1000;
    const std::vector<std::int32_t> before = frame(3);
    ConsoleCapture cap("");
    EXPECT_TRUE(combine2(1, 2, 3, p, MatchPlacing::whole_transform));
    std::vector<std::int32_t> want = before;
    int count = 0, written = 0;
    for (int j = 1; j <= kNj; ++j)
        for (int i = 1; i <= kNi; ++i) {
            const int i2 = i + round_away(dx - th * static_cast<float>(j)), j2 = j + round_away(dy + th * static_cast<float>(i));
            if (i2 < 1 || i2 > kNi || j2 < 1 || j2 > kNj) continue;
            const Averaged v = weighted(at(i, j, 1), at(i2, j2, 2), 100.0f, 10.0f, 200.0f, 20.0f, 28950);
            want[p.word(i, j, 1)] = v.value;
            count += v.counted ? 1 : 0;
            ++written;
        }
    EXPECT_TRUE(frame(3) == want);
    EXPECT_EQ(at(50, 40, 3), round_away(100.0f + (800.0f * 81.0f + 800.0f * 1681.0f) / 1762.0f));
    // The first rows of the left columns and the last columns take
    // partners beyond frame 2's picture: they keep the result's word.
    EXPECT_LT(written, kNi * kNj);
    EXPECT_EQ(at(1, 1, 3), kMark);
    EXPECT_EQ(at(kNi, 30, 3), kMark);
    EXPECT_NE(at(1, kNj, 3), kMark);
    const auto lines = cap.lines();
    // The sky rows' list follows on the last line before them.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_TRUE(lines_like(std::vector<std::string>(lines.begin(), lines.begin() + 3),
                           {" 0.02 2.4 -1.6", "  Shift (fr 2- fr 1) from smat/p result [dx,dy]:     2   -2",
                            "  -- shifting include small angle rotation 2.4 -1.6" + ff(th * 57.296f) + "<any>"}));
    for (const std::string& l : lines) EXPECT_EQ(l.find("is ignored"), std::string::npos) << l;
    EXPECT_EQ(lines.back(), "   # of pixels wt averaged: " + ff(count));

    // Typed at the prompt the rotation is reported and left out.
    SetUp();
    skies();
    transf.dxmean = dx;
    transf.dymean = dy;
    transf.deltath = th;
    ConsoleCapture typed("-999 -999\n");
    EXPECT_TRUE(combine2(1, 2, 3, p));
    EXPECT_TRUE(xovtest::in_order(typed.lines(), {"    rotation    1.15 is ignored **"}));
    EXPECT_TRUE(frame(3) == expected(2, -2, 100.0f, 10.0f, 200.0f, 20.0f, 28950).first);
}

TEST_F(Wtav, FramesOfDifferentSizes) {
    // Frame 2 holds 64 x 30: the warning and the question; "y" goes on,
    // both frames' sky rows beyond row 30 are left out, the result covers rows
    // 1..30 and takes frame 1's size.  Anything else ends the command.
    struct Case {
        const char* answer;
        bool goes_on;
    };
    const std::vector<Case> cases = {{"y", true}, {"n", false}, {"", false}, {"yes", true}, {"Y", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("answer \"") + c.answer + "\"");
        SetUp();
        skies();
        size(2, kNi, 30);
        const auto before = frame(3);
        ConsoleCapture cap(std::string("0 0\n") + c.answer + (c.answer[0] != '\0' ? "\n" : ""));
        EXPECT_TRUE(combine2(1, 2, 3, p));
        const auto lines = cap.lines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_TRUE(like(lines[1], "(enter -999 -999 for using smat/p resut):[<any>]:  +++ warning, image sizes not "
                                   "equal (   64   60):(   64   30)"));
        if (!c.goes_on) {
            ASSERT_EQ(lines.size(), 3u);
            EXPECT_EQ(lines[2], " .... Do you want to continue (y/n=dflt): ");
            EXPECT_TRUE(frame(3) == before);
            continue;
        }
        // Both frames' skies from the rows that have partners: rows 12 to
        // 30 of frame 1 and the same rows of frame 2.
        std::string rows2;
        for (int r : sky_rows_of_60(30)) rows2 += fmt::I(r, 4);
        EXPECT_EQ(lines[2], " .... Do you want to continue (y/n=dflt):  " + rows2);
        EXPECT_NE(std::find(lines.begin(), lines.end(), " " + rows2), lines.end());
        // No statistics line for a row beyond the picture.
        EXPECT_EQ(cap.output().find("partial window"), std::string::npos);
        const auto [want, count] = expected(0, 0, 100.0f, 10.0f, 200.0f, 20.0f, 28950);
        EXPECT_TRUE(frame(3) == want);
        EXPECT_EQ(at(5, 31, 3), kMark);
        EXPECT_EQ(pic.njj(3), kNj);
        EXPECT_EQ(lines.back(), "   # of pixels wt averaged: " + ff(count));
    }
}

TEST_F(Wtav, NoiseOfZeroWeighsAsOne) {
    // Frame 2 a constant 200: its noise 0 is taken as 1.  A pixel of 203
    // there weighs (3 + 1)^2 against 1 for frame 1's 100 at its sky.
    skies();
    fill(2, [](int, int) { return 200; });
    at(7, 7, 1) = 100;
    at(7, 7, 2) = 203;
    ConsoleCapture cap("0 0\n");
    EXPECT_TRUE(combine2(1, 2, 3, p));
    EXPECT_NE(cap.output().find("  ... median of MODE:   200.000     ...median of sigma:    0.000"), std::string::npos);
    EXPECT_EQ(at(7, 7, 3), 102);  // signal 2.97, below 3 times its noise of 0.995: 100 + 1.5
    const auto [want, count] = expected(0, 0, 100.0f, 10.0f, 200.0f, 1.0f, 28950);
    EXPECT_TRUE(frame(3) == want);
    EXPECT_EQ(cap.lines().back(), "   # of pixels wt averaged: " + ff(count));
}

TEST_F(Wtav, ResultFrameQuestion) {
    // A result frame outside 1 .. kf - 1 is asked for, and asked again
    // until one inside is given; the question offers again what it
    // offered first, never the number it refused.
    skies();
    ConsoleCapture cap("4\n1x\n3\n0 0\n");
    EXPECT_TRUE(combine2(1, 2, 9, p));
    const std::string q = "  Enter frame# for result (can overwrite 1 of 2 images)";
    const auto lines = cap.lines();
    ASSERT_GE(lines.size(), 2u);
    const std::size_t offer_end = lines[0].find(": ");
    ASSERT_NE(offer_end, std::string::npos);
    const std::string asked = lines[0].substr(0, offer_end + 2);
    EXPECT_TRUE(asked.starts_with(q)) << lines[0];
    EXPECT_EQ(asked.find("[4]"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0], asked + asked + std::string(kInputError));
    EXPECT_EQ(lines[1], asked + "  Enter shift in IJ (2nd image - 1st image)");
    EXPECT_TRUE(frame(3) == expected(0, 0, 100.0f, 10.0f, 200.0f, 20.0f, 28950).first);
}

TEST_F(Wtav, EndOfInputAtEveryQuestion) {
    struct Case {
        int f1, f2, res;
        const char* input;
        const char* last;  // the end of the output
        bool sizes_differ;
    };
    const std::vector<Case> cases = {
        {0, 0, 3, "", "  ....Enter frame number...: ", false},
        {0, 0, 3, "1\n", "  ....Enter frame number...: ", false},
        {1, 2, 0, "", ": ", false},
        {1, 2, 3, "", "(enter -999 -999 for using smat/p resut):[", false},
        {1, 2, 3, "0 0\n", " .... Do you want to continue (y/n=dflt): ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("after \"") + c.input + "\"");
        SetUp();
        skies();
        if (c.sizes_differ) size(2, 30, kNj);
        const auto f1 = frame(1), f2 = frame(2), f3 = frame(3);
        ConsoleCapture cap(c.input);
        EXPECT_TRUE(combine2(c.f1, c.f2, c.res, p));
        EXPECT_TRUE(frame(1) == f1);
        EXPECT_TRUE(frame(2) == f2);
        EXPECT_TRUE(frame(3) == f3);
        const std::string out = cap.output();
        if (std::string(c.last).ends_with("[")) {
            EXPECT_NE(out.rfind(c.last), std::string::npos);
            EXPECT_TRUE(out.ends_with("]: "));
        } else {
            EXPECT_TRUE(out.ends_with(c.last));
        }
        EXPECT_EQ(out.find("wt averaged"), std::string::npos);
    }
}

TEST_F(Wtav, ScratchFrameIsAskedAboutOnce) {
    // Either frame of the pair in the scratch frame (4): the question
    // comes once, and the sky of that frame is measured like any other.
    struct Case {
        int f1, f2;
    };
    for (const Case& c : {Case{4, 2}, Case{1, 4}}) {
        SCOPED_TRACE(std::to_string(c.f1) + " with " + std::to_string(c.f2));
        SetUp();
        skies();
        fill(4, [&](int i, int j) { return c.f1 == 4 ? checker(i, j, 100, 10) : checker(i, j, 200, 20); });
        at(9, 9, c.f1) = 140;
        at(9, 9, c.f2) = 220;
        ConsoleCapture cap("y\n0 0\n");
        EXPECT_TRUE(combine2(c.f1, c.f2, 3, p));
        const std::string out = cap.output();
        const std::string q = "  ++++ Do you really want to operate on SCRATCH frame? y/n ";
        ASSERT_NE(out.find(q), std::string::npos);
        EXPECT_EQ(out.find(q, out.find(q) + 1), std::string::npos);
        EXPECT_NE(out.find("  ... median of MODE:   100.000     ...median of sigma:   10.000"), std::string::npos);
        EXPECT_EQ(at(9, 9, 3), 137);
        EXPECT_TRUE(frame(3) == expected(0, 0, 100.0f, 10.0f, 200.0f, 20.0f, 28950, 3, c.f1, c.f2).first);
    }
}

}  // namespace
