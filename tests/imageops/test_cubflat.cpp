// Row smoothing and flattening: the running median against a sliding
// median sorted afresh; "lmed" with the alternating pads at the row ends,
// a hot pixel, and its result frame; "lflt" against a single-precision
// reference (the median level of the middle quarter), on constant rows, a linear
// gradient and rows whose smoothed value is 0; "pflt" on constant rows and
// on gradients of first and second order; the range, length, degree and
// result-frame questions with their refusals and defaults (the length
// offered from the picture's objects, or none for a galaxy too wide; no
// result frame offered); end of input at every question; the changed
// flags.  "lflt" and "pflt" with saturated
// columns (a bleed trail) and blank pixels, which keep their values and
// stay out of the row's level, and a fit that comes near 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/frames.h"
#include "common/header.h"
#include "common/store.h"
#include "common/xovarm.h"
#include "imageops/cubflat.h"
#include "support/picture.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::Rows;

constexpr int kPflt = 0, kLflt = 1, kLmed = 2;

const char* mode_name(int mode) { return mode == kPflt ? "pflt" : mode == kLflt ? "lflt" : "lmed"; }

// The median of every n consecutive values of v (n odd), each window
// sorted afresh.
std::vector<int> sliding_median(const std::vector<int>& v, int n) {
    std::vector<int> out;
    for (std::size_t i = 0; i + static_cast<std::size_t>(n) <= v.size(); ++i) {
        std::vector<int> w(v.begin() + static_cast<std::ptrdiff_t>(i), v.begin() + static_cast<std::ptrdiff_t>(i) + n);
        std::sort(w.begin(), w.end());
        out.push_back(w[w.size() / 2]);
    }
    return out;
}

// The row smoothed as the commands do: n / 2 pad values on each side,
// each pad running -500, 30000, -500, ... from its first place, then the
// median of the n values centred on every pixel.
std::vector<int> smoothed(const std::vector<int>& row, int n) {
    std::vector<int> pad;
    for (int k = 1; k <= n / 2; ++k) pad.push_back(k % 2 == 1 ? -500 : 30000);
    std::vector<int> buf = pad;
    buf.insert(buf.end(), row.begin(), row.end());
    buf.insert(buf.end(), pad.begin(), pad.end());
    return sliding_median(buf, n);
}

// The noise of a row's pixels: 1.4826 times the median absolute difference
// of neighbours, over the root of 2.
double row_noise(const std::vector<int>& row) {
    std::vector<long long> d;
    for (std::size_t i = 0; i + 1 < row.size(); ++i) d.push_back(std::llabs(static_cast<long long>(row[i + 1]) - row[i]));
    if (d.empty()) return 0.0;
    std::nth_element(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(d.size() / 2), d.end());
    return 1.4826 * static_cast<double>(d[d.size() / 2]) / std::sqrt(2.0);
}

// "lflt" in single precision: the median of the smoothed row over places
// 3 ni / 8 .. 5 ni / 8 (from 1, at least 1; the mean of the two middle
// values for an even count), each pixel times that level over its
// smoothed value, rounded half away from zero.  A row whose level or
// smallest smoothed value is not clearly above 0 (five times the noise of
// its pixels) is left as it is.
std::vector<int> flattened(const std::vector<int>& row, int n) {
    const std::vector<int> s = smoothed(row, n);
    const int ni = static_cast<int>(row.size());
    const int a = std::max(3 * ni / 8, 1), b = std::max(5 * ni / 8, a);
    std::vector<float> mid;
    for (int i = a; i <= b; ++i) mid.push_back(static_cast<float>(s[static_cast<std::size_t>(i - 1)]));
    std::sort(mid.begin(), mid.end());
    const std::size_t k = mid.size() / 2;
    const float m = mid.size() % 2 == 1 ? mid[k] : 0.5f * (mid[k - 1] + mid[k]);
    std::vector<int> out = row;
    const double clear = 5.0 * row_noise(row);
    if (!(m > 0.0f && m > clear && *std::min_element(s.begin(), s.end()) > clear)) return out;
    for (std::size_t i = 0; i < row.size(); ++i)
        out[i] = static_cast<int>(std::lround(static_cast<double>(static_cast<float>(row[i]) * m / static_cast<float>(s[i]))));
    return out;
}

std::vector<int> random_row(int ni, int lo, int hi, std::mt19937& gen) {
    std::uniform_int_distribution<int> d(lo, hi);
    std::vector<int> r(static_cast<std::size_t>(ni));
    for (int& v : r) v = d(gen);
    return r;
}

TEST(CubflatRunningMedian, MatchesASlidingMedian) {
    // Narrow ranges (many equal values), short and long moves of the
    // median, 16-bit data with the longest window, a range too wide for
    // the histogram, and a single window.
    struct Case {
        int n, count, lo, hi;
    };
    const std::vector<Case> cases = {
        {1, 50, -100, 100},
        {3, 300, 0, 3},
        {5, 300, -70000, 70000},
        {9, 400, 0, 200},
        {31, 500, 95, 105},
        {499, 800, 0, 65535},
        {7, 200, -2'000'000'000, 2'000'000'000},
        {3, 1, 0, 10},
        {101, 300, -500, 30000},
        {499, 1, -9, 9},
    };
    constexpr std::int32_t kUnset = 987654321;
    std::mt19937 gen(3);
    for (const Case& c : cases) {
        SCOPED_TRACE("n " + std::to_string(c.n) + ", " + std::to_string(c.count) + " values in " +
                     std::to_string(c.lo) + ".." + std::to_string(c.hi));
        const std::vector<int> row = random_row(c.count + c.n - 1, c.lo, c.hi, gen);
        std::vector<std::int32_t> out(static_cast<std::size_t>(c.count) + 2, kUnset);
        running_median(row.data(), c.n, c.count, out.data());
        EXPECT_EQ(std::vector<int>(out.begin(), out.begin() + c.count), sliding_median(row, c.n));
        EXPECT_EQ(out[static_cast<std::size_t>(c.count)], kUnset);  // nothing beyond the count
    }
    // A row of steps: the median jumps far, both ways, many times.
    std::vector<int> steps;
    for (int k = 0; k < 600; ++k) steps.push_back(((k / 7) % 2 == 0 ? 100 : 90000) + k % 3);
    std::vector<std::int32_t> out(600 - 12);
    running_median(steps.data(), 13, 588, out.data());
    EXPECT_EQ(std::vector<int>(out.begin(), out.end()), sliding_median(steps, 13));
}

// Frames of 100 x 9 words, frame 3 the scratch frame, every word kOutside
// at the start.  Frame 1 holds the picture (100 x 9 unless a test says
// otherwise), frame 2 a 40 x 5 picture.
class Cubflat : public ::testing::Test {
protected:
    static constexpr int kNu = 100, kNv = 9, kKf = 3, kOutside = -777;
    std::vector<std::int32_t> words;
    Pics p{nullptr, 0, 0, 0};

    void SetUp() override {
        pic = pic_t{};
        picc = picc_t{};
        words.assign(static_cast<std::size_t>(kNu) * kNv * kKf, kOutside);
        p = Pics{words.data(), kNu, kNv, kKf};
        size(1, kNu, kNv);
        size(2, 40, 5);
        size(3, kNu, kNv);
    }
    void TearDown() override {
        pic = pic_t{};
        picc = picc_t{};
    }
    static void size(int f, int ni, int nj) {
        pic.nii(f) = ni;
        pic.njj(f) = nj;
    }
    // Frame 1 becomes an ni x nj picture of the given rows.
    void picture(const Rows& rows) {
        size(1, static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
        xovtest::set_rows(p, 1, rows);
    }
    Rows get(int f, int ni, int nj) { return xovtest::get_rows(p, f, ni, nj); }
    std::string run(int nfr, int j1, int j2, int n, int mode, const std::string& input) {
        ConsoleCapture cap(input);
        EXPECT_TRUE(cubflat(nfr, j1, j2, n, mode, p));
        return cap.output();
    }
    // Sets the answers the next questions offer: rows 1..1 and degree 2
    // (the length is offered from the picture, a result frame never).
    void prime() {
        run(1, 0, 0, 0, kLmed, "1 1\n9\n2\n");
        run(1, 1, 1, 0, kPflt, "9\n2\n");
        SetUp();
    }
    static Rows random_rows(int ni, int nj, int lo, int hi, unsigned seed) {
        std::mt19937 gen(seed);
        Rows r;
        for (int j = 0; j < nj; ++j) r.push_back(random_row(ni, lo, hi, gen));
        return r;
    }
    // Every row gets `f` of its column (1-based).
    static Rows rows_of(int ni, int nj, const std::function<int(int)>& f) {
        Rows r(static_cast<std::size_t>(nj), std::vector<int>(static_cast<std::size_t>(ni)));
        for (auto& row : r)
            for (int i = 1; i <= ni; ++i) row[static_cast<std::size_t>(i - 1)] = f(i);
        return r;
    }
    // Rows j1..j2 of `in` passed through `each`, the others as they are.
    static Rows expect_rows(const Rows& in, int j1, int j2,
                            const std::function<std::vector<int>(const std::vector<int>&)>& each) {
        Rows out = in;
        for (int j = j1; j <= j2; ++j) out[static_cast<std::size_t>(j - 1)] = each(in[static_cast<std::size_t>(j - 1)]);
        return out;
    }
};

TEST_F(Cubflat, LmedPadsTheRowEnds) {
    // Near the ends the window takes pads of -500, 30000, -500, ... from
    // the outside in, which pull the median neither way much.  By hand:
    // n = 5 at column 1 takes -500 30000 10 20 30, at column 7 50 60 70
    // -500 30000.
    struct Case {
        int n;
        std::vector<int> want;
    };
    const std::vector<int> row = {10, 20, 30, 40, 50, 60, 70};
    const std::vector<Case> cases = {
        {3, {10, 20, 30, 40, 50, 60, 60}},
        {5, {20, 30, 30, 40, 50, 50, 60}},
        {7, {20, 30, 30, 40, 40, 50, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        SetUp();
        picture({row, row});
        run(1, 1, 2, c.n, kLmed, "2\n");
        EXPECT_EQ(get(2, 7, 2), (Rows{c.want, c.want}));
        EXPECT_EQ(smoothed(row, c.n), c.want);  // the reference pads alike
    }
}

TEST_F(Cubflat, LmedMatchesAPaddedSlidingMedian) {
    // Values on both sides of the pads' values; lengths up to 499 on a row
    // of 100 (mostly pads then).  The result frame takes the picture's
    // size; its rows outside the range keep their words.
    const Rows in = random_rows(kNu, kNv, -3000, 40000, 17);
    for (const int n : {3, 5, 9, 51, 499}) {
        SCOPED_TRACE(n);
        SetUp();
        picture(in);
        const auto source = words;
        run(1, 2, 8, 0, kLmed, std::to_string(n) + "\n2\n");
        EXPECT_EQ(pic.nii(2), kNu);
        EXPECT_EQ(pic.njj(2), kNv);
        EXPECT_EQ(pic.nfl(6, 2), 1);
        EXPECT_EQ(pic.nfl(6, 1), 0);
        const Rows got = get(2, kNu, kNv);
        for (int j = 1; j <= kNv; ++j) {
            SCOPED_TRACE("row " + std::to_string(j));
            if (j >= 2 && j <= 8)
                EXPECT_EQ(got[static_cast<std::size_t>(j - 1)], smoothed(in[static_cast<std::size_t>(j - 1)], n));
            else
                EXPECT_EQ(got[static_cast<std::size_t>(j - 1)], std::vector<int>(kNu, kOutside));
        }
        // The picture itself is not touched.
        EXPECT_TRUE(std::equal(words.begin(), words.begin() + kNu * kNv, source.begin()));
    }
}

TEST_F(Cubflat, LmedTurnsAHotPixelIntoTheRowLevel) {
    // Hot pixels of 9000 in rows of 200, also at both ends of a row.
    Rows in(3, std::vector<int>(kNu, 200));
    in[0][49] = 9000;
    in[1][0] = 9000;
    in[2][kNu - 1] = 9000;
    picture(in);
    run(1, 1, 3, 3, kLmed, "2\n");
    EXPECT_EQ(get(2, kNu, 3), Rows(3, std::vector<int>(kNu, 200)));
}

TEST_F(Cubflat, ConstantRowsStayUnchanged) {
    // Each row its own level, within and beyond the pads' values: the
    // smoothed row is the level everywhere, also at the ends.  The row the
    // fit's weights come from has no spread (the row statistics then give
    // their smallest sigma).
    const Rows in = {std::vector<int>(kNu, 100),   std::vector<int>(kNu, 1),     std::vector<int>(kNu, 40000),
                     std::vector<int>(kNu, -3000), std::vector<int>(kNu, 29999), std::vector<int>(kNu, 7)};
    for (const int mode : {kLflt, kPflt})
        for (const int n : {3, 5, 11}) {
            SCOPED_TRACE(std::string(mode_name(mode)) + " n " + std::to_string(n));
            SetUp();
            picture(in);
            run(1, 1, 6, n, mode, mode == kPflt ? "2\n" : "");
            EXPECT_EQ(get(1, kNu, 6), in);
            EXPECT_EQ(pic.nfl(6, 1), 1);
        }
}

// Every degree keeps a constant row constant, on narrow and wide rows: the
// fit must not lose its constant term to the size of the higher powers.
TEST(CubflatFit, ConstantRowsStayConstantAtEveryDegree) {
    for (const int width : {100, 400, 2000}) {
        std::vector<std::int32_t> words(static_cast<std::size_t>(width) * 3 * 3, 5000);
        const Pics p{words.data(), width, 3, 3};
        pic = pic_t{};
        pic.nii(1) = width;
        pic.njj(1) = 3;
        for (int degree = 1; degree <= 5; ++degree) {
            SCOPED_TRACE("width " + std::to_string(width) + " degree " + std::to_string(degree));
            std::fill(words.begin(), words.end(), 5000);
            ConsoleCapture cap(std::to_string(degree) + "\n");
            EXPECT_TRUE(cubflat(1, 1, 3, 5, 0, p));
            for (int j = 1; j <= 3; ++j)
                for (int i = 1; i <= width; ++i) ASSERT_EQ(p.ix(i, j, 1), 5000) << i << "," << j;
        }
    }
    pic = pic_t{};
}

TEST_F(Cubflat, GradientsComeOutFlat) {
    // 1000 + 10 I over 100 columns, n = 5: the middle quarter (columns
    // 37..62) has the level 1495.  "lflt" gives it exactly where the
    // window holds no pad; at the ends the smoothed value is a neighbour's
    // (columns 1, 2: 1020, 1030; 99, 100: 1980, 1990).  "pflt" fits the
    // line through every column.
    const Rows line = rows_of(kNu, 4, [](int i) { return 1000 + 10 * i; });
    picture(line);
    run(1, 1, 4, 5, kLflt, "");
    std::vector<int> want(kNu, 1495);
    want[0] = 1480;   // 1010 * 1495 / 1020
    want[1] = 1480;   // 1020 * 1495 / 1030
    want[98] = 1503;  // 1990 * 1495 / 1980
    want[99] = 1503;  // 2000 * 1495 / 1990
    EXPECT_EQ(get(1, kNu, 4), Rows(4, want));

    SetUp();
    picture(line);
    run(1, 1, 4, 5, kPflt, "1\n");
    for (const auto& row : get(1, kNu, 4))
        for (int i = 0; i < kNu; ++i) ASSERT_NEAR(row[static_cast<std::size_t>(i)], 1495, 1) << "column " << i + 1;

    // 2000 + I^2 / 10: flat with a parabola, not with a line.
    const Rows curve = rows_of(kNu, 4, [](int i) { return 2000 + i * i / 10; });
    for (const int degree : {2, 1}) {
        SCOPED_TRACE(degree);
        SetUp();
        picture(curve);
        run(1, 1, 4, 5, kPflt, std::to_string(degree) + "\n");
        int spread = 0;
        for (const auto& row : get(1, kNu, 4))
            spread =
                std::max(spread, *std::max_element(row.begin(), row.end()) - *std::min_element(row.begin(), row.end()));
        if (degree == 1) {
            EXPECT_GT(spread, 20);
        } else {
            EXPECT_LE(spread, 1);
        }
    }
}

TEST_F(Cubflat, LfltMatchesASinglePrecisionReference) {
    // Noise on a gradient, on pictures of several widths (the middle
    // quarter of 100 columns is 37..62, of 13 is 4..8, of 3 is 1..1); rows
    // outside the range keep their pixels.
    struct Case {
        int ni, n, j1, j2;
    };
    const std::vector<Case> cases = {{100, 7, 3, 7}, {100, 3, 1, 9}, {13, 5, 2, 9}, {3, 3, 1, 9}, {1, 3, 4, 4}};
    unsigned seed = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ni) + " columns, n " + std::to_string(c.n));
        SetUp();
        std::mt19937 gen(seed++);
        std::uniform_int_distribution<int> noise(-300, 300);
        Rows in = rows_of(c.ni, kNv, [&](int i) { return 3000 + 20 * i + noise(gen); });
        picture(in);
        run(1, c.j1, c.j2, c.n, kLflt, "");
        EXPECT_EQ(get(1, c.ni, kNv),
                  expect_rows(in, c.j1, c.j2, [&](const std::vector<int>& r) { return flattened(r, c.n); }));
        EXPECT_EQ(pic.nfl(6, 1), 1);
    }
}

TEST_F(Cubflat, ASmoothedValueNearZeroLeavesTheRow) {
    // Zeros with a 9 at column 20 up to column 30, then 100 up to column
    // 60 and 200 beyond: the smoothed row (n = 3) is 0 up to column 30,
    // 100 on 31..60 and 200 from 61.  A divisor of 0 is no level to divide
    // by: the whole row stays as it is (dividing the rest alone would leave
    // a step at column 30), with a line.  A row of the same picture with a
    // level clearly above 0 is flattened.
    std::vector<int> row(kNu, 0);
    row[19] = 9;
    std::fill(row.begin() + 30, row.begin() + 60, 100);
    std::fill(row.begin() + 60, row.end(), 200);
    std::vector<int> good(kNu, 100);
    std::fill(good.begin() + 60, good.end(), 200);
    picture({row, good});
    const std::string out = run(1, 1, 2, 3, kLflt, "");
    EXPECT_EQ(get(1, kNu, 2), (Rows{row, std::vector<int>(kNu, 100)}));
    EXPECT_EQ(flattened(row, 3), row);
    EXPECT_EQ(out, "   +++ 1 rows left as they were: no level to flatten by (saturated, or near 0) +++\n");
    // Zeros with a 7: the smoothed row and the fit are 0 everywhere.
    std::vector<int> zeros(kNu, 0);
    zeros[49] = 7;
    for (const int mode : {kLflt, kPflt}) {
        SCOPED_TRACE(mode_name(mode));
        SetUp();
        picture({zeros, zeros, zeros});
        run(1, 1, 3, 3, mode, mode == kPflt ? "1\n" : "");
        EXPECT_EQ(get(1, kNu, 3), Rows(3, zeros));
    }
}

TEST_F(Cubflat, LengthQuestion) {
    // The longest length (499) is offered where the picture's objects allow
    // it (these rows hold none).  Above 499 and 2 or less are refused and
    // asked again with the same offer; an even length is taken as the next
    // odd one with a message.  A length passed is checked alike.
    const std::string q = "  Enter smoothing length in pixels (ODD, dflt: 499 ): ";
    const std::string large = "  ** filter too large, must be less than 500 ** \n";
    const std::string small = " *** filter  too small..\n";
    const std::string res = "  Enter frame # for result: ";
    struct Case {
        int n;
        std::string input, output;
        int used;
    };
    const std::vector<Case> cases = {
        {0, "4\n", q + " .. Filter size increased by 1 to  5\n", 5},
        {0, "500\n499\n", q + large + q, 499},
        {0, "2\n-3\n0\n3\n", q + small + q + small + q + small + q, 3},
        {0, "498\n", q + " .. Filter size increased by 1 to  499\n", 499},
        {0, "\n", q, 499},
        {0, "q\n7\n", q + "     ++++ input ERROR, try again ++++   \n" + q, 7},
        {4, "", " .. Filter size increased by 1 to  5\n", 5},
        {500, "7\n", large + q, 7},
        {1, "5\n", small + q, 5},
        {499, "", "", 499},
    };
    const Rows in = random_rows(kNu, 2, 0, 2000, 23);
    for (const Case& c : cases) {
        SCOPED_TRACE("n " + std::to_string(c.n) + " answers " + c.input);
        SetUp();
        picture(in);
        EXPECT_EQ(run(1, 1, 2, c.n, kLmed, c.input + "2\n"), c.output + res);
        EXPECT_EQ(get(2, kNu, 2), (Rows{smoothed(in[0], c.used), smoothed(in[1], c.used)}));
    }
}

// Rows of a sky of 1000 with noise that cross a galaxy of the given width
// (its light 3000 at the middle, falling to 0 at its edges), on a picture
// of ni columns.
xovtest::Picture galaxy_rows(int ni, int width) {
    xovtest::Picture pict(ni, 6, 3);
    std::mt19937 gen(11);
    std::normal_distribution<double> noise(0.0, 30.0);
    for (int j = 1; j <= 6; ++j)
        for (int i = 1; i <= ni; ++i) {
            const double u = (i - (ni + 1) / 2.0) / (width / 2.0);
            pict.at(i, j) = static_cast<int>(std::lround(1000.0 + (std::fabs(u) < 1.0 ? 3000.0 * (1.0 - u * u) : 0.0) + noise(gen)));
        }
    return pict;
}

TEST(CubflatOffer, NoLengthIsOfferedForObjectsTooWideForTheLongest) {
    // A galaxy 200 pixels wide on rows of 600: a running median of 499
    // would follow it (5 x 200 is above 499), so no length is offered; a
    // blank answer ends the command with a line and no pixel moves, in
    // every mode.  A length typed is used as typed.  A galaxy 60 pixels
    // wide leaves the longest length to offer.
    for (const int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode_name(mode));
        xovtest::Picture wide = galaxy_rows(600, 200);
        const auto before = wide.w;
        {
            ConsoleCapture cap("\n");
            EXPECT_TRUE(cubflat(1, 1, 6, 0, mode, wide.p()));
            EXPECT_EQ(cap.output(), "  Enter smoothing length in pixels (ODD):   *** objects too wide for the longest smoothing: "
                                    "a length is needed, nothing done ***\n");
        }
        EXPECT_EQ(wide.w, before);
        EXPECT_EQ(pic.nfl(6, 1), 0);
        EXPECT_EQ(pic.nfl(6, 2), 0);
    }
    xovtest::Picture wide = galaxy_rows(600, 200);
    const std::vector<int> row2(wide.w.begin() + 600, wide.w.begin() + 1200);
    {
        ConsoleCapture cap("51\n2\n");
        EXPECT_TRUE(cubflat(1, 1, 6, 0, kLmed, wide.p()));
        EXPECT_EQ(cap.output(), "  Enter smoothing length in pixels (ODD):   Enter frame # for result: ");
    }
    EXPECT_EQ(std::vector<int>(wide.w.begin() + 600 * 6 + 600, wide.w.begin() + 600 * 6 + 1200), smoothed(row2, 51));
    xovtest::Picture narrow = galaxy_rows(600, 60);
    ConsoleCapture cap("\n2\n");
    EXPECT_TRUE(cubflat(1, 1, 6, 0, kLmed, narrow.p()));
    EXPECT_EQ(cap.output(), "  Enter smoothing length in pixels (ODD, dflt: 499 ):   Enter frame # for result: ");
    pic = pic_t{};
}

TEST_F(Cubflat, DegreeQuestion) {
    // 1 to 5, as the question says; others refused with a line and asked
    // again with the degree last used offered.  Then the row statistics of
    // row J2 / 3 (at least 1) are printed.  The degree finally taken is the
    // one used: the picture comes out as with that degree answered at once
    // (the fits of degrees 2 to 5 differ on it).
    const std::string q = "  Enter fitting polynominal degree: (1-5) [";
    const std::string no = "  +++ a degree of 1 to 5 wanted +++\n";
    const Rows curve = rows_of(kNu, kNv, [](int i) { return 2000 + i * i / 10 + i % 7; });
    struct Case {
        std::string input, output;
        int j2, row, degree;
    };
    const std::vector<Case> cases = {
        {"0\n6\n-1\n4\n", q + " 2]:" + no + q + " 2]:" + no + q + " 2]:" + no + q + " 2]:", 9, 3, 4},
        {"\n", q + " 2]:", 5, 1, 2},
        {"5\n", q + " 2]:", 2, 1, 5},
        {"qq\n3\n", q + " 2]:     ++++ input ERROR, try again ++++   \n" + q + " 2]:", 8, 2, 3},
    };
    // The pictures the degrees give, rows 1..j2.
    const auto with_degree = [&](int degree, int j2) {
        SetUp();
        picture(curve);
        run(1, 1, j2, 5, kPflt, std::to_string(degree) + "\n");
        return get(1, kNu, kNv);
    };
    for (int d = 2; d <= 5; ++d) ASSERT_NE(with_degree(d, kNv), with_degree(d == 5 ? 2 : d + 1, kNv)) << d;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const Rows want = with_degree(c.degree, c.j2);
        prime();
        picture(curve);
        const std::string out = run(1, 1, c.j2, 5, kPflt, c.input);
        const std::string stats = " " + std::string(c.row < 10 ? "   " : "  ") + std::to_string(c.row) + "# AVERAGE:";
        EXPECT_EQ(out.substr(0, c.output.size() + stats.size()), c.output + stats) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), std::count(c.output.begin(), c.output.end(), '\n') + 1)
            << out;
        EXPECT_EQ(get(1, kNu, kNv), want);
    }
}

TEST_F(Cubflat, RangeQuestion) {
    // "0 0" is the whole picture; the range is clipped to it, also when
    // passed; rows outside it keep their pixels.
    struct Case {
        int j1, j2;
        std::string input;
        int from, to;
    };
    const std::vector<Case> cases = {
        {0, 0, "0 0\n", 1, kNv}, {0, 0, "3 5\n", 3, 5}, {0, 0, "-4 99\n", 1, kNv}, {0, 5, "6 6\n", 6, 6},
        {7, 0, "2 2\n", 2, 2},   {2, 99, "", 2, kNv},   {-3, 4, "", 1, 4},         {0, 0, "0 4\n", 1, 4},
    };
    // A level of 2000 with noise that leaves it clearly above 0.
    const Rows in = random_rows(kNu, kNv, 1800, 2200, 29);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.j1) + " " + std::to_string(c.j2) + " answers " + c.input);
        SetUp();
        picture(in);
        const std::string out = run(1, c.j1, c.j2, 5, kLflt, c.input);
        EXPECT_EQ(out.find("  Enter J range to be smoothed,\n") == 0, !c.input.empty()) << out;
        EXPECT_EQ(get(1, kNu, kNv),
                  expect_rows(in, c.from, c.to, [](const std::vector<int>& r) { return flattened(r, 5); }));
    }
}

TEST_F(Cubflat, AsksWithTheLastAnswers) {
    // Frame, range, length and result frame, then again with blank
    // answers: the range the first run gave, the length offered from the
    // picture (the longest, these rows holding no object); no result frame
    // is offered, so it is typed again.
    const std::string range = "  Enter J range to be smoothed,\n   (0 0 = whole image) (dflt:";
    const Rows in = random_rows(kNu, kNv, 0, 5000, 31);
    picture(in);
    const auto first = xovtest::split_lines(run(0, 0, 0, 0, kLmed, "1\n2 4\n3\n2\n"));
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0], "  ....Enter frame number...:   Enter J range to be smoothed,");
    SetUp();
    picture(in);
    EXPECT_EQ(run(1, 0, 0, 0, kLmed, "\n\n2\n"),
              range + "    2    4): " + "  Enter smoothing length in pixels (ODD, dflt: 499 ): " +
                  "  Enter frame # for result: ");
    const Rows got = get(2, kNu, kNv);
    for (int j = 2; j <= 4; ++j)
        EXPECT_EQ(got[static_cast<std::size_t>(j - 1)], smoothed(in[static_cast<std::size_t>(j - 1)], 499));
    EXPECT_EQ(got[0], std::vector<int>(kNu, kOutside));
    EXPECT_EQ(got[4], std::vector<int>(kNu, kOutside));

    // An answer that does not read asks the range's second line again.
    const Rows level = random_rows(kNu, kNv, 1800, 2200, 31);
    SetUp();
    picture(level);
    EXPECT_EQ(
        run(1, 0, 0, 3, kLflt, "a\n0 0\n"),
        range + "    2    4):      ++++ input ERROR, try again ++++   \n   (0 0 = whole image) (dflt:    2    4): ");
    EXPECT_EQ(get(1, kNu, kNv), expect_rows(level, 1, kNv, [](const std::vector<int>& r) { return flattened(r, 3); }));
}

TEST_F(Cubflat, ResultFrameQuestion) {
    // No result frame is offered (any frame may hold a picture the rows
    // would overwrite): a blank answer ends the command with a line and no
    // frame changes.  Answers below 1 ask again; a frame above kf is
    // refused by the frame question, the scratch frame needs a yes; the
    // picture itself may take the result.  The result frame takes the
    // picture's size.
    const std::string q = "  Enter frame # for result: ";
    const std::string again = "  Enter frame number for storing result...: ";
    const std::string scratch = "  ++++ Do you really want to operate on SCRATCH frame? y/n ";
    struct Case {
        std::string input, output;
        int r;  // 0: none
    };
    const std::vector<Case> cases = {
        {"0\n-1\n2\n", q + q + q, 2},
        {"4\n2\n", q + "   **** FRAME NUMBER MUST <= 3 *******\n" + again, 2},
        {"3\nn\n2\n", q + scratch + again, 2},
        {"3\ny\n", q + scratch, 3},
        {"1\n", q, 1},
        {"\n", q + "  *** a frame for the result is needed, nothing done ***\n", 0},
        {"0\n\n", q + q + "  *** a frame for the result is needed, nothing done ***\n", 0},
    };
    const Rows in = random_rows(60, 7, -1000, 1000, 37);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        SetUp();
        picture(in);
        const auto before = words;
        EXPECT_EQ(run(1, 1, 7, 5, kLmed, c.input), c.output);
        if (c.r == 0) {
            EXPECT_EQ(words, before);
            for (int f = 1; f <= kKf; ++f) EXPECT_EQ(pic.nfl(6, f), 0) << f;
            EXPECT_EQ(pic.nii(2), 40);
            continue;
        }
        EXPECT_EQ(pic.nii(c.r), 60);
        EXPECT_EQ(pic.njj(c.r), 7);
        EXPECT_EQ(pic.nfl(6, c.r), 1);
        EXPECT_EQ(get(c.r, 60, 7), expect_rows(in, 1, 7, [](const std::vector<int>& r) { return smoothed(r, 5); }));
        if (c.r != 2) {
            EXPECT_EQ(pic.nii(2), 40);
            EXPECT_EQ(pic.nfl(6, 2), 0);
        }
    }
}

TEST_F(Cubflat, EndOfInputChangesNothing) {
    // At every question, also after a refusal: no pixel, size or flag of
    // any frame moves.
    struct Case {
        int mode, nfr, n;
        std::string input;
    };
    const std::vector<Case> cases = {
        {kLflt, 0, 0, ""},             // frame
        {kLflt, 1, 0, ""},             // range
        {kLflt, 1, 0, "x\n"},          // range, after an input error
        {kLflt, 1, 0, "1 9\n"},        // length
        {kLflt, 1, 0, "1 9\n500\n"},   // length, after a refusal
        {kLflt, 1, 600, "1 9\n"},      // length passed and refused
        {kPflt, 1, 0, "1 9\n5\n"},     // degree
        {kPflt, 1, 0, "1 9\n5\n0\n"},  // degree, asked again
        {kLmed, 1, 0, "1 9\n5\n"},     // result frame
        {kLmed, 1, 0, "1 9\n5\n0\n"},  // result frame, asked again
        {kLmed, 1, 0, "1 9\n5\n4\n"},  // frame question after a refusal
        {kLmed, 1, 0, "1 9\n5\n3\n"},  // scratch question
    };
    const Rows in = random_rows(kNu, kNv, 1000, 3000, 41);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(mode_name(c.mode)) + " answers " + c.input);
        SetUp();
        picture(in);
        const auto before = words;
        run(c.nfr, 0, 0, c.n, c.mode, c.input);
        EXPECT_EQ(words, before);
        for (int f = 1; f <= kKf; ++f) EXPECT_EQ(pic.nfl(6, f), 0) << f;
        EXPECT_EQ(pic.nii(2), 40);
        EXPECT_EQ(pic.njj(2), 5);
    }
}

TEST_F(Cubflat, SaturatedAndBlankPixelsKeepTheirValuesAndStayOutOfTheLevel) {
    // A ramp 1000 + 2 I with a bleed trail of four saturated columns (a
    // trail of 60000 against adusat 29000) or a blank pixel: the trail's
    // pixels keep their values, and every other pixel comes out as from
    // the ramp without them (across the trail the row's level runs straight
    // from one side to the other, and the fit leaves the point on it out).
    // With a SATURATE of 100000 in the frame's header the trail is data
    // and is flattened with the rest.
    constexpr int kBlank = std::numeric_limits<std::int32_t>::min();
    const std::vector<int> ramp = rows_of(kNu, 1, [](int i) { return 1000 + 2 * i; })[0];
    struct Case {
        const char* what;
        int mode;
        int from, to, value;  // columns set to value
        float saturate;       // the frame's SATURATE card (0: none)
        bool kept;            // those columns keep the value
    };
    const std::vector<Case> cases = {
        {"lflt, trail in the middle quarter", kLflt, 48, 51, 60000, 0.0f, true},
        {"lflt, trail at the row's end", kLflt, 97, 100, 60000, 0.0f, true},
        {"lflt, blank pixel", kLflt, 20, 20, kBlank, 0.0f, true},
        {"pflt, trail over the fit point 55", kPflt, 54, 57, 60000, 0.0f, true},
        {"pflt, blank pixel on the fit point 5", kPflt, 5, 5, kBlank, 0.0f, true},
        {"lflt, trail below the header's SATURATE", kLflt, 48, 51, 60000, 100000.0f, false},
    };
    const float adusat = xovarm.adusat;
    xovarm.adusat = 29000.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        picture({ramp, ramp});
        run(1, 1, 2, 5, c.mode, c.mode == kPflt ? "1\n" : "");
        const Rows clean = get(1, kNu, 2);
        SetUp();
        fitspar.saturate(1) = c.saturate;
        std::vector<int> row = ramp;
        for (int i = c.from; i <= c.to; ++i) row[static_cast<std::size_t>(i - 1)] = c.value;
        picture({row, row});
        run(1, 1, 2, 5, c.mode, c.mode == kPflt ? "1\n" : "");
        const Rows got = get(1, kNu, 2);
        for (int j = 0; j < 2; ++j)
            for (int i = 1; i <= kNu; ++i) {
                const bool on = i >= c.from && i <= c.to;
                const int now = got[static_cast<std::size_t>(j)][static_cast<std::size_t>(i - 1)];
                if (on && c.kept) {
                    EXPECT_EQ(now, c.value) << "column " << i;
                } else if (on) {
                    EXPECT_NE(now, c.value) << "column " << i;
                } else if (c.kept) {
                    EXPECT_EQ(now, clean[static_cast<std::size_t>(j)][static_cast<std::size_t>(i - 1)]) << "column " << i;
                }
            }
        fitspar.saturate(1) = 0.0f;
    }
    xovarm.adusat = adusat;
}

TEST_F(Cubflat, AFitThatComesNearZeroLeavesTheRow) {
    // Rows of 1000 whose last eleven columns are 20000 (no saturation
    // known): a line through the fit points 5 .. 95 runs below 0 at the
    // row's start.  Those rows are left as they are and a line says so;
    // a row of the same picture that the line fits is flattened.
    const float adusat = xovarm.adusat;
    xovarm.adusat = 0.0f;
    std::vector<int> step(kNu, 1000);
    std::fill(step.end() - 11, step.end(), 20000);
    const std::vector<int> ramp = rows_of(kNu, 1, [](int i) { return 1000 + 2 * i; })[0];
    picture({step, ramp, step});
    const std::string out = run(1, 1, 3, 5, kPflt, "1\n");
    const Rows got = get(1, kNu, 3);
    EXPECT_EQ(got[0], step);
    EXPECT_EQ(got[2], step);
    for (int i = 1; i <= kNu; ++i) EXPECT_NEAR(got[1][static_cast<std::size_t>(i - 1)], 1099, 1) << "column " << i;
    EXPECT_NE(out.find("   +++ 2 rows left as they were: no level to flatten by (saturated, or near 0) +++\n"), std::string::npos)
        << out;
    xovarm.adusat = adusat;
}

}  // namespace
