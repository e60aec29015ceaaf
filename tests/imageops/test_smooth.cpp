// N x N smoothing: the window mean ("smoo") with its window clipped at the
// picture's edges and its truncation toward zero, against a brute-force
// reference; the tapered kernel ("tsmo") with its weights, its rounding and
// the border that keeps the picture's own pixels; the size question with
// its refusals; the changed flag; a result left in the scratch frame; and
// the scratch frame as the operand.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/blankpix.h"
#include "common/frames.h"
#include "common/store.h"
#include "imageops/smooth.h"
#include "support/picture.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::Rows;

const char* kind_name(int kind) { return kind == kSmoothMean ? "mean" : "tapered"; }

// The window mean done the slow way: every window's valued pixels summed
// afresh (clipped to the picture), the exact sum as a float over their
// count as a float, truncated toward zero and held within 32 bits.  A
// blank pixel stays blank.
Rows mean_reference(const Rows& in, int n) {
    const int nj = static_cast<int>(in.size()), ni = static_cast<int>(in[0].size()), h = n / 2;
    Rows out = in;
    for (int j = 0; j < nj; ++j)
        for (int i = 0; i < ni; ++i) {
            long long sum = 0;
            int count = 0;
            for (int y = std::max(j - h, 0); y <= std::min(j + h, nj - 1); ++y)
                for (int x = std::max(i - h, 0); x <= std::min(i + h, ni - 1); ++x) {
                    const int v = in[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
                    if (v == kBlankPixel) continue;
                    sum += v;
                    ++count;
                }
            if (in[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] == kBlankPixel) continue;
            const double t = std::trunc(static_cast<double>(static_cast<float>(sum) / static_cast<float>(count)));
            out[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] =
                static_cast<int>(std::clamp(t, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
        }
    return out;
}

// The tapered kernel in single precision: weights 1 / (1 + distance), rows
// outer and columns inner, divided by their float sum; each weighted sum
// accumulated in the same order and rounded half away from zero.  Pixels
// closer than n / 2 to an edge keep their value.  Where the window holds
// blank pixels, the weighted mean of its valued ones (their weights summed
// in the same order); a blank pixel stays blank.
Rows tapered_reference(const Rows& in, int n) {
    const int nj = static_cast<int>(in.size()), ni = static_cast<int>(in[0].size()), h = n / 2;
    std::vector<float> w(static_cast<std::size_t>(n * n));
    float sum = 0.0f;
    for (int b = 0; b < n; ++b)
        for (int a = 0; a < n; ++a) {
            const float da = static_cast<float>(h - a), db = static_cast<float>(h - b);
            const float v = 1.0f / (1.0f + std::sqrt(da * da + db * db));
            w[static_cast<std::size_t>(b * n + a)] = v;
            sum += v;
        }
    for (float& v : w) v /= sum;
    Rows out = in;
    for (int j = h; j < nj - h; ++j)
        for (int i = h; i < ni - h; ++i) {
            if (in[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] == kBlankPixel) continue;
            float acc = 0.0f, valued_acc = 0.0f, wsum = 0.0f;
            bool blank = false;
            for (int b = 0; b < n; ++b)
                for (int a = 0; a < n; ++a) {
                    const int v = in[static_cast<std::size_t>(j - h + b)][static_cast<std::size_t>(i - h + a)];
                    const float wt = w[static_cast<std::size_t>(b * n + a)];
                    acc += wt * static_cast<float>(v);
                    if (v == kBlankPixel) {
                        blank = true;
                    } else {
                        valued_acc += wt * static_cast<float>(v);
                        wsum += wt;
                    }
                }
            out[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] =
                static_cast<int>(std::lround(blank ? valued_acc / wsum : acc));
        }
    return out;
}

Rows reference(int kind, const Rows& in, int n) {
    return kind == kSmoothMean ? mean_reference(in, n) : tapered_reference(in, n);
}

// Frames of 43 x 33 words, frame 3 the scratch frame.  The pictures are
// 40 x 30 in the frame's corner unless a test says otherwise; every word
// starts as kOutside, so that words beyond a picture can be checked.
class Smooth : public ::testing::Test {
protected:
    static constexpr int kNu = 43, kNv = 33, kKf = 3, kNi = 40, kNj = 30, kOutside = -777;
    std::vector<std::int32_t> words = std::vector<std::int32_t>(kNu * kNv * kKf, kOutside);
    Pics p{words.data(), kNu, kNv, kKf};

    void SetUp() override {
        pic = pic_t{};
        picc = picc_t{};
        for (int f = 1; f <= kKf; ++f) size(f, kNi, kNj);
    }
    void TearDown() override {
        pic = pic_t{};
        picc = picc_t{};
    }
    static void size(int f, int ni, int nj) {
        pic.nii(f) = ni;
        pic.njj(f) = nj;
    }
    void set(int f, const Rows& rows) { xovtest::set_rows(p, f, rows); }
    Rows get(int f, int ni = kNi, int nj = kNj) { return xovtest::get_rows(p, f, ni, nj); }
    std::vector<std::int32_t> frame(int f) {
        const auto s = p.frame(f);
        return {s.begin(), s.end()};
    }
    // Pseudo-random pixels in lo..hi, fixed by the seed.
    static Rows random_rows(int ni, int nj, int lo, int hi, unsigned seed) {
        std::mt19937 gen(seed);
        std::uniform_int_distribution<int> d(lo, hi);
        Rows r(static_cast<std::size_t>(nj), std::vector<int>(static_cast<std::size_t>(ni)));
        for (auto& row : r)
            for (int& v : row) v = d(gen);
        return r;
    }
    // The words of frame f outside its ni x nj corner are still kOutside.
    void expect_outside_untouched(int f, int ni = kNi, int nj = kNj) {
        for (int j = 1; j <= kNv; ++j)
            for (int i = 1; i <= kNu; ++i)
                if (i > ni || j > nj) {
                    ASSERT_EQ(p.ix(i, j, f), kOutside) << i << "," << j << " of frame " << f;
                }
    }
    // Smooths with the given answers and returns what was printed.
    std::string run(int nfr, int n, int kind, const std::string& input = "", SmoothTo to = SmoothTo::frame) {
        ConsoleCapture cap(input);
        EXPECT_TRUE(smooth(nfr, n, kind, p, to));
        return cap.output();
    }
    // Answers the size question once with N, on frame 2, so that N is the
    // default the next question offers.
    void prime_default(int n) {
        run(2, 0, kSmoothMean, std::to_string(n) + "\n");
        pic.nfl(6, 2) = 0;
    }
};

TEST_F(Smooth, MeanTruncatesTowardZeroWithTheWindowClippedAtTheEdges) {
    // The corner (1, 1) averages its 2 x 2 neighbourhood (11 / 4 = 2.75),
    // the centre all nine pixels (26 / 9 = 2.9), edges 3 x 2; the negated
    // picture gives the negated means (-2.75 -> -2, not -3).
    const Rows in = {{1, 2, 0}, {4, 4, 6}, {7, 8, -6}};
    const Rows want = {{2, 2, 3}, {4, 2, 2}, {5, 3, 3}};
    for (const int sign : {1, -1}) {
        SCOPED_TRACE(sign);
        SetUp();
        size(1, 3, 3);
        Rows pix = in, neg = want;
        for (std::size_t j = 0; j < 3; ++j)
            for (std::size_t i = 0; i < 3; ++i) {
                pix[j][i] *= sign;
                neg[j][i] *= sign;
            }
        set(1, pix);
        EXPECT_EQ(run(1, 3, kSmoothMean), "");  // a usable size asks nothing
        EXPECT_EQ(get(1, 3, 3), neg);
        EXPECT_EQ(pic.nfl(6, 1), 1);
        EXPECT_EQ(pic.nii(1), 3);
        EXPECT_EQ(pic.njj(1), 3);
        expect_outside_untouched(1, 3, 3);
    }
}

TEST_F(Smooth, MeanMatchesBruteForce) {
    // Window sizes up to beyond the picture, small and large pixel values
    // (window sums beyond 32 bits, and row sums beyond 32 bits where every
    // window sum fits), constant pictures at the 32-bit limits.
    struct Case {
        int n, ni, nj, lo, hi;
    };
    const std::vector<Case> cases = {
        {1, kNi, kNj, -1000, 1000},
        {3, kNi, kNj, -1000, 1000},
        {5, kNi, kNj, 0, 85'000'000},
        {7, kNi, kNj, -85'000'000, 0},
        {3, kNi, kNj, INT_MIN, INT_MAX},
        {31, kNi, kNj, -100'000, 100'000},
        {31, kNi, kNj, 2'000'000, 3'000'000},
        {29, kNi, kNj, -1, 1},
        {31, 5, 7, -50, 50},
        {9, 1, kNj, -50, 50},
        {9, kNi, 1, -50, 50},
        {3, kNi, kNj, INT_MAX, INT_MAX},
        {3, kNi, kNj, INT_MIN, INT_MIN},
    };
    unsigned seed = 11;
    for (const Case& c : cases) {
        SCOPED_TRACE("N " + std::to_string(c.n) + " on " + std::to_string(c.ni) + " x " + std::to_string(c.nj) +
                     " in " + std::to_string(c.lo) + ".." + std::to_string(c.hi));
        words.assign(words.size(), kOutside);
        SetUp();
        size(1, c.ni, c.nj);
        const Rows in = random_rows(c.ni, c.nj, c.lo, c.hi, seed++);
        set(1, in);
        run(1, c.n, kSmoothMean);
        EXPECT_EQ(get(1, c.ni, c.nj), mean_reference(in, c.n));
        EXPECT_EQ(pic.nfl(6, 1), 1);
        EXPECT_EQ(pic.nii(1), c.ni);
        EXPECT_EQ(pic.njj(1), c.nj);
        expect_outside_untouched(1, c.ni, c.nj);
    }
}

TEST_F(Smooth, BlankPixelsStayBlankAndAreLeftOutOfEveryWindow) {
    // A sky with noise holding a blank block, a blank column and scattered
    // blank pixels (a corner one included): blank pixels stay blank, the
    // windows around them take their valued pixels only, and pixels whose
    // windows hold no blank get what the frame without blanks gives.
    struct Case {
        int kind, n;
    };
    const std::vector<Case> cases = {{kSmoothMean, 3}, {kSmoothMean, 5}, {kSmoothMean, 31},
                                     {kSmoothTapered, 3}, {kSmoothTapered, 7}, {kSmoothTapered, 11}};
    Rows in = random_rows(kNi, kNj, 850, 1150, 21);
    const Rows plain = in;
    auto blank = [](int i, int j) {
        return (i >= 12 && i <= 18 && j >= 8 && j <= 13) || i == 30 || (i == 1 && j == 1) || (i == 25 && j == 22);
    };
    for (int j = 1; j <= kNj; ++j)
        for (int i = 1; i <= kNi; ++i)
            if (blank(i, j)) in[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(i - 1)] = kBlankPixel;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(kind_name(c.kind)) + " N " + std::to_string(c.n));
        words.assign(words.size(), kOutside);
        SetUp();
        set(1, in);
        run(1, c.n, c.kind);
        const Rows out = get(1);
        EXPECT_EQ(out, reference(c.kind, in, c.n));
        const Rows without = reference(c.kind, plain, c.n);
        const int h = c.n / 2;
        for (int j = 1; j <= kNj; ++j)
            for (int i = 1; i <= kNi; ++i) {
                const int v = out[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(i - 1)];
                ASSERT_EQ(v == kBlankPixel, blank(i, j)) << i << "," << j;
                bool near = false;
                for (int y = j - h; y <= j + h; ++y)
                    for (int x = i - h; x <= i + h; ++x) near = near || blank(x, y);
                if (!near) {
                    ASSERT_EQ(v, without[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(i - 1)]) << i << "," << j;
                }
                if (v != kBlankPixel) {
                    ASSERT_GE(v, 800) << i << "," << j;  // no blank taken as a value
                }
            }
        expect_outside_untouched(1);
    }
}

TEST_F(Smooth, TaperedWeightsFallOffWithDistance) {
    // A single spike spreads as the kernel itself: centre 1, edge
    // neighbours 1/2, corner neighbours 1/(1 + sqrt 2), over their sum.
    const double sum = 1.0 + 4 * 0.5 + 4 / (1 + std::sqrt(2.0));
    ASSERT_NEAR(sum, 4.657, 0.001);
    const double v = 1'000'000.0;
    Rows in(kNj, std::vector<int>(kNi, 0));
    in[9][19] = static_cast<int>(v);  // pixel (20, 10)
    set(1, in);
    run(1, 3, kSmoothTapered);
    const Rows out = get(1);
    EXPECT_NEAR(out[9][19], v / sum, 1.0);
    const std::vector<std::pair<int, int>> edges = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    const std::vector<std::pair<int, int>> corners = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    for (const auto& [di, dj] : edges)
        EXPECT_NEAR(out[static_cast<std::size_t>(9 + dj)][static_cast<std::size_t>(19 + di)], v * 0.5 / sum, 1.0);
    for (const auto& [di, dj] : corners)
        EXPECT_NEAR(out[static_cast<std::size_t>(9 + dj)][static_cast<std::size_t>(19 + di)],
                    v / (1 + std::sqrt(2.0)) / sum, 1.0);
    EXPECT_EQ(out[9][21], 0);  // beyond the 3 x 3 window nothing arrives
    EXPECT_EQ(out[11][19], 0);
    // Equal pixels stay equal (the weights sum to 1), negative ones too.
    set(1, Rows(kNj, std::vector<int>(kNi, -4321)));
    run(1, 5, kSmoothTapered);
    EXPECT_EQ(get(1), Rows(kNj, std::vector<int>(kNi, -4321)));
}

TEST_F(Smooth, TaperedMatchesReferenceAndKeepsTheBorder) {
    // Pictures too narrow or too low for one whole window keep every pixel.
    struct Case {
        int n, ni, nj;
    };
    const std::vector<Case> cases = {{1, kNi, kNj}, {3, kNi, kNj}, {5, kNi, kNj}, {11, kNi, kNj}, {3, 3, 3},
                                     {11, 10, kNj}, {5, kNi, 4},   {11, 11, 11}};
    unsigned seed = 101;
    for (const Case& c : cases) {
        SCOPED_TRACE("N " + std::to_string(c.n) + " on " + std::to_string(c.ni) + " x " + std::to_string(c.nj));
        words.assign(words.size(), kOutside);
        SetUp();
        size(1, c.ni, c.nj);
        const Rows in = random_rows(c.ni, c.nj, -50'000, 50'000, seed++);
        set(1, in);
        // What the scratch frame held before must not show in the border.
        set(kKf, Rows(kNv, std::vector<int>(kNu, 12345)));
        run(1, c.n, kSmoothTapered);
        const Rows out = get(1, c.ni, c.nj);
        EXPECT_EQ(out, tapered_reference(in, c.n));
        const int h = c.n / 2;
        for (int j = 0; j < c.nj; ++j)
            for (int i = 0; i < c.ni; ++i)
                if (i < h || j < h || i >= c.ni - h || j >= c.nj - h) {
                    ASSERT_EQ(out[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)],
                              in[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)])
                        << "border pixel " << i + 1 << "," << j + 1;
                }
        EXPECT_EQ(pic.nfl(6, 1), 1);
        expect_outside_untouched(1, c.ni, c.nj);
    }
}

TEST_F(Smooth, TaperedRoundsToTheNearestInteger) {
    // The centre of a 3 x 3 picture holding one value c becomes c / 4.657:
    // 1.50 -> 2 and 0.64 -> 1 (truncation would give 1 and 0), their
    // negatives -2 and -1 (not -1 and 0), 0.43 -> 0 and -0.43 -> 0 (not 1
    // or -1).
    struct Case {
        int centre, want;
    };
    const std::vector<Case> cases = {{7, 2}, {-7, -2}, {3, 1}, {-3, -1}, {2, 0}, {-2, 0}};
    size(1, 3, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.centre);
        const Rows in = {{0, 0, 0}, {0, c.centre, 0}, {0, 0, 0}};
        set(1, in);
        run(1, 3, kSmoothTapered);
        EXPECT_EQ(get(1, 3, 3), (Rows{{0, 0, 0}, {0, c.want, 0}, {0, 0, 0}}));
    }
}

TEST_F(Smooth, AsksForAnUnusableSize) {
    struct Case {
        int kind, n;
        std::string input, output;
        int used;  // the size finally used
    };
    const std::string q = "   N X N Pixel smoothing, Enter N (default";
    const std::string odd = "  +++++ Try again, N MUST BE POSITIVE ODD ++++\n \a\n";
    const std::string big = "  +++++ Try again, N MUST BE 11 OR LESS ++++\n \a\n";
    const std::vector<Case> cases = {
        // 0 asks without a word; a refused answer is not offered back, the
        // size last used is.
        {kSmoothMean, 0, "4\n0\n-3\n5\n", q + "  3): " + odd + q + "  3): " + odd + q + "  3): " + odd + q + "  3): ", 5},
        {kSmoothTapered, 0, "2\n5\n", q + "  3): " + odd + q + "  3): ", 5},
        // A size passed but unusable is reported first.
        {kSmoothMean, 4, "7\n", odd + q + "  3): ", 7},
        {kSmoothMean, -1, "1\n", odd + q + "  3): ", 1},
        {kSmoothTapered, 13, "13\n11\n", big + q + "  3): " + big + q + "  3): ", 11},
        {kSmoothTapered, 12, "-5\n1\n", odd + q + "  3): " + odd + q + "  3): ", 1},
        // A blank answer takes the default; an answer that does not read
        // is asked again.
        {kSmoothTapered, 0, "\n", q + "  3): ", 3},
        {kSmoothMean, 0, "q\n9\n", q + "  3):      ++++ input ERROR, try again ++++   \n" + q + "  3): ", 9},
        // Sizes taken at once: the mean above 11, 1, the tapered 11.
        {kSmoothMean, 13, "", "", 13},
        {kSmoothMean, 1, "", "", 1},
        {kSmoothTapered, 11, "", "", 11},
    };
    const Rows in = random_rows(kNi, kNj, -3000, 3000, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(kind_name(c.kind)) + " N " + std::to_string(c.n) + " answers " + c.input);
        prime_default(3);
        set(1, in);
        pic.nfl(6, 1) = 0;
        EXPECT_EQ(run(1, c.n, c.kind, c.input), c.output);
        EXPECT_EQ(get(1), reference(c.kind, in, c.used));
        EXPECT_EQ(pic.nfl(6, 1), 1);
    }
}

TEST_F(Smooth, EndOfInputAtTheSizeQuestionChangesNothing) {
    struct Case {
        int kind, n;
        const char* input;
    };
    const std::vector<Case> cases = {
        {kSmoothMean, 0, ""}, {kSmoothMean, 4, ""}, {kSmoothMean, 0, "6\n"}, {kSmoothTapered, 13, "15\n"}};
    set(1, random_rows(kNi, kNj, -3000, 3000, 8));
    const auto before = frame(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(kind_name(c.kind)) + " N " + std::to_string(c.n) + " answers " + c.input);
        run(1, c.n, c.kind, c.input);
        EXPECT_EQ(frame(1), before);
        EXPECT_EQ(pic.nfl(6, 1), 0);
        EXPECT_EQ(pic.nii(1), kNi);
        EXPECT_EQ(pic.njj(1), kNj);
    }
}

TEST_F(Smooth, ResultLeftInTheScratchFrame) {
    // The result takes the frame's size in the scratch frame; the frame
    // keeps its pixels and its changed flag.
    const Rows in = random_rows(kNi, kNj, -20'000, 20'000, 9);
    for (const int kind : {kSmoothMean, kSmoothTapered}) {
        SCOPED_TRACE(kind_name(kind));
        words.assign(words.size(), kOutside);
        SetUp();
        size(kKf, 7, 2);
        set(1, in);
        pic.nfl(6, 1) = 0;
        const auto before = frame(1);
        EXPECT_EQ(run(1, 5, kind, "", SmoothTo::scratch), "");
        EXPECT_EQ(frame(1), before);
        EXPECT_EQ(pic.nfl(6, 1), 0);
        EXPECT_EQ(pic.nii(kKf), kNi);
        EXPECT_EQ(pic.njj(kKf), kNj);
        EXPECT_EQ(get(kKf), reference(kind, in, 5));
    }
}

TEST_F(Smooth, TheScratchFrameAsOperand) {
    // Frame kf, passed directly (after the scratch question), is smoothed
    // as a user frame is, also when the result is to stay in it.
    const Rows in = random_rows(kNi, kNj, -20'000, 20'000, 10);
    struct Case {
        int kind, n;
        SmoothTo to;
    };
    for (const Case& c : {Case{kSmoothMean, 3, SmoothTo::frame}, Case{kSmoothMean, 9, SmoothTo::scratch},
                          Case{kSmoothTapered, 3, SmoothTo::frame}, Case{kSmoothTapered, 7, SmoothTo::scratch}}) {
        SCOPED_TRACE(std::string(kind_name(c.kind)) + " N " + std::to_string(c.n) +
                     (c.to == SmoothTo::frame ? " frame" : " scratch"));
        words.assign(words.size(), kOutside);
        SetUp();
        set(1, in);
        run(1, c.n, c.kind);
        const Rows on_user_frame = get(1);
        ASSERT_EQ(on_user_frame, reference(c.kind, in, c.n));
        set(kKf, in);
        EXPECT_EQ(run(kKf, c.n, c.kind, "y\n", c.to), "  ++++ Do you really want to operate on SCRATCH frame? y/n ");
        EXPECT_EQ(get(kKf), on_user_frame);
        EXPECT_EQ(pic.nii(kKf), kNi);
        EXPECT_EQ(pic.njj(kKf), kNj);
        expect_outside_untouched(kKf);
    }
}

}  // namespace
