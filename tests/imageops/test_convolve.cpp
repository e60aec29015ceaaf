// "conv": the result against a zero-padded correlation worked in the test
// with whole-number sums and an exactly rounded quotient, on random
// pictures and kernels of odd, even and non-square sizes and kernels larger
// than the picture; the copy by a 1 x 1 kernel; the flat picture's edges
// and corners; the result frame equal to the picture or the kernel frame;
// kernels whose products reach beyond what a double holds; zero kernels;
// the result frame's records; end of input at the frame questions.
// "addn": the noise added against the raw noise asked for, bright pixels
// kept exactly, the sigma floor of 3, the threshold, a gain of 0 or less
// asked again, end of input at every question.  Both command words with
// the frames of their command lines.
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
#include "common/inputs.h"
#include "common/store.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "imageops/convolve.h"
#include "interp/cmdtable.h"
#include "interp/command.h"
#include "interp/mainstate.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

using Grid = std::vector<std::vector<std::int64_t>>;  // [row j - 1][column i - 1]

// n / d rounded half away from zero, exactly, saturated to 32 bits one
// above the lowest value, which marks a blank pixel.
std::int32_t round_quotient(std::int64_t n, std::int64_t d) {
    std::int64_t q = n / d;
    const std::int64_t r = n % d;
    const std::uint64_t ar = r < 0 ? static_cast<std::uint64_t>(-r) : static_cast<std::uint64_t>(r);
    const std::uint64_t ad = d < 0 ? static_cast<std::uint64_t>(-d) : static_cast<std::uint64_t>(d);
    if (2 * ar >= ad) q += ((n < 0) == (d < 0)) ? 1 : -1;
    q = std::clamp<std::int64_t>(q, INT32_MIN + 1, INT32_MAX);
    return static_cast<std::int32_t>(q);
}

// The correlation of picture pp with kernel kk as the command defines it:
// the window is square, of side 2c + 1 with c = (kernel width) / 2, its
// corner on kernel pixel (1, 1); kernel places beyond the kernel and
// picture places beyond the picture count as 0; the sum is divided by the
// sum of all the kernel's pixels.  A blank pixel (the lowest 32-bit value)
// stays blank; blank pixels in the window are left out, with their kernel
// values taken from the divisor.
Grid correlate(const Grid& pp, const Grid& kk) {
    const int nj = static_cast<int>(pp.size()), ni = static_cast<int>(pp[0].size());
    const int knj = static_cast<int>(kk.size()), kni = static_cast<int>(kk[0].size());
    const int c = kni / 2;
    std::int64_t norm = 0;
    for (const auto& row : kk)
        for (std::int64_t v : row) norm += v;
    Grid out(static_cast<std::size_t>(nj), std::vector<std::int64_t>(static_cast<std::size_t>(ni)));
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) {
            std::int64_t sum = 0, missing = 0;
            for (int b = 0; b <= 2 * c; ++b)
                for (int a = 0; a <= 2 * c; ++a) {
                    const int ii = i + a - c, jj = j + b - c;
                    if (a >= kni || b >= knj || ii < 1 || ii > ni || jj < 1 || jj > nj) continue;
                    const std::int64_t k = kk[static_cast<std::size_t>(b)][static_cast<std::size_t>(a)];
                    const std::int64_t v = pp[static_cast<std::size_t>(jj - 1)][static_cast<std::size_t>(ii - 1)];
                    if (v == INT32_MIN)
                        missing += k;
                    else
                        sum += k * v;
                }
            const bool blank = pp[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(i - 1)] == INT32_MIN ||
                               norm == missing;
            out[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(i - 1)] =
                blank ? INT32_MIN : round_quotient(sum, norm - missing);
        }
    return out;
}

// Values lo..hi from a fixed generator.
Grid random_grid(std::mt19937_64& gen, int ni, int nj, std::int64_t lo, std::int64_t hi) {
    Grid g(static_cast<std::size_t>(nj), std::vector<std::int64_t>(static_cast<std::size_t>(ni)));
    const std::uint64_t span = static_cast<std::uint64_t>(hi - lo) + 1;
    for (auto& row : g)
        for (auto& v : row) v = lo + static_cast<std::int64_t>(gen() % span);
    return g;
}

Grid flat(int ni, int nj, std::int64_t v) {
    return Grid(static_cast<std::size_t>(nj), std::vector<std::int64_t>(static_cast<std::size_t>(ni), v));
}

// Frames of 26 x 22 words (frame 5 the scratch frame).  Every word beyond a
// picture holds kOutside, which a read beyond a picture or a kernel would
// take into a sum.  The records are put back around every test.
class Store : public ::testing::Test {
protected:
    static constexpr int kNu = 26, kNv = 22, kKf = 5;
    static constexpr std::int32_t kOutside = 7777;
    std::vector<std::int32_t> words;
    Pics p{nullptr, 0, 0, 0};

    void SetUp() override {
        reset();
        words.assign(static_cast<std::size_t>(kNu) * kNv * kKf, kOutside);
        p = Pics{words.data(), kNu, kNv, kKf};
    }
    void TearDown() override { reset(); }
    static void reset() {
        pic = pic_t{};
        picc = picc_t{};
        xovarm = xovarm_t{};
    }
    // Frame f gets g as its picture (and g's size).
    void put(int f, const Grid& g) const {
        pic.nii(f) = static_cast<int>(g[0].size());
        pic.njj(f) = static_cast<int>(g.size());
        for (std::size_t j = 0; j < g.size(); ++j)
            for (std::size_t i = 0; i < g[j].size(); ++i)
                p.ix(static_cast<int>(i) + 1, static_cast<int>(j) + 1, f) = static_cast<std::int32_t>(g[j][i]);
    }
    // The ni x nj corner of frame f.
    Grid get(int f, int ni, int nj) const {
        Grid g(static_cast<std::size_t>(nj), std::vector<std::int64_t>(static_cast<std::size_t>(ni)));
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i) g[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(i - 1)] = p.ix(i, j, f);
        return g;
    }
    std::vector<std::int32_t> frame(int f) const {
        const auto s = p.frame(f);
        return {s.begin(), s.end()};
    }
    // Frame f holds g in its corner and kOutside in every other word.
    ::testing::AssertionResult holds(int f, const Grid& g) const {
        const int nj = static_cast<int>(g.size()), ni = static_cast<int>(g[0].size());
        for (int j = 1; j <= kNv; ++j)
            for (int i = 1; i <= kNu; ++i) {
                const bool inside = i <= ni && j <= nj;
                const std::int64_t want =
                    inside ? g[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(i - 1)] : kOutside;
                if (p.ix(i, j, f) != want)
                    return ::testing::AssertionFailure()
                           << "frame " << f << " (" << i << "," << j << ") is " << p.ix(i, j, f) << ", wanted " << want;
            }
        return ::testing::AssertionSuccess();
    }
};

// ---------------------------------------------------------------- conv

using Conv = Store;

struct Shape {
    const char* name;
    int ni, nj;                  // picture
    int kni, knj;                // kernel
    std::int64_t plo, phi;       // picture values
    std::int64_t klo, khi;       // kernel values
};

// Odd, even and non-square kernels, kernels as large as or larger than the
// picture, kernels with negative values, and kernels whose products run
// beyond 2^53 (summed in 128 bits).
const std::vector<Shape> kShapes = {
    {"3x3 kernel", 17, 13, 3, 3, -200, 30000, -5, 20},
    {"5x5 kernel", 20, 15, 5, 5, 0, 65535, 0, 9},
    {"7x7 kernel on a picture of one row", 19, 1, 7, 7, -1000, 1000, 1, 4},
    {"2x2 kernel", 13, 11, 2, 2, -300, 5000, 1, 7},
    {"4x4 kernel", 16, 17, 4, 4, 0, 20000, -3, 12},
    {"6x6 kernel", 11, 9, 6, 6, -50, 50, 1, 5},
    {"3 wide 5 high kernel: rows 4 and 5 only in the sum", 12, 10, 3, 5, 0, 1000, 1, 9},
    {"5 wide 2 high kernel: window rows 3 to 5 empty", 14, 12, 5, 2, -400, 400, 1, 9},
    {"4 wide 1 high kernel", 15, 7, 4, 1, 0, 3000, 1, 5},
    {"1 wide 3 high kernel: only its first pixel in the window", 9, 8, 1, 3, -9000, 9000, 1, 6},
    {"9x9 kernel on a 6x5 picture", 6, 5, 9, 9, 0, 500, 0, 3},
    {"kernel of negative values", 10, 10, 3, 3, 0, 10000, -9, -1},
    {"picture of the widest values", 12, 9, 3, 3, INT32_MIN / 9, INT32_MAX / 9, 0, 2},
    {"kernel of huge values", 14, 12, 3, 3, -20'000'000, 20'000'000, 100'000'000, 1'000'000'000},
    {"huge even kernel with negative values", 13, 10, 4, 3, -30'000'000, 30'000'000, -400'000'000, 2'000'000'000},
    {"picture of huge values", 11, 9, 5, 5, -2'000'000'000, 2'000'000'000, 1'000'000, 9'000'000},
};

// One random case: picture in frame 1, kernel in frame 2 (its sum made
// nonzero).
struct Case {
    Grid pic, ker, want;
};

Case random_case(const Shape& s, unsigned seed) {
    std::mt19937_64 gen(seed);
    Case c;
    c.pic = random_grid(gen, s.ni, s.nj, s.plo, s.phi);
    c.ker = random_grid(gen, s.kni, s.knj, s.klo, s.khi);
    std::int64_t sum = 0;
    for (const auto& row : c.ker)
        for (std::int64_t v : row) sum += v;
    if (sum == 0) c.ker[0][0] += 1;
    c.want = correlate(c.pic, c.ker);
    return c;
}

TEST_F(Conv, EqualsZeroPaddedCorrelationForEveryKernelShape) {
    unsigned seed = 1;
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(s.name);
        SetUp();
        const Case c = random_case(s, seed++);
        put(1, c.pic);
        put(2, c.ker);
        pic.nii(3) = 3;  // a size of its own, replaced by the picture's
        pic.njj(3) = 2;
        pic.nfl(6, 3) = 0;
        ConsoleCapture cap("");
        EXPECT_TRUE(convolve(1, 2, 3, p));
        EXPECT_TRUE(holds(3, c.want));
        EXPECT_TRUE(holds(1, c.pic));
        EXPECT_TRUE(holds(2, c.ker));
        EXPECT_EQ(pic.nii(3), s.ni);
        EXPECT_EQ(pic.njj(3), s.nj);
        EXPECT_EQ(pic.nfl(6, 3), 1);
        std::int64_t norm = 0;
        for (const auto& row : c.ker)
            for (std::int64_t v : row) norm += v;
        EXPECT_EQ(cap.lines(), std::vector<std::string>{"Normalization " + ff(static_cast<double>(norm))});
    }
}

TEST_F(Conv, ResultMayBeThePictureOrTheKernelFrame) {
    // The same result in the picture's frame, in the kernel's frame and in
    // a frame of its own, for kernels summed in doubles and in 128 bits.
    const std::vector<const Shape*> shapes = {&kShapes[0], &kShapes[4], &kShapes[6], &kShapes[10], &kShapes[13],
                                              &kShapes[14]};
    struct Target {
        const char* name;
        int frame;
    };
    const std::vector<Target> targets = {{"separate frame", 3}, {"picture frame", 1}, {"kernel frame", 2}};
    unsigned seed = 100;
    for (const Shape* s : shapes) {
        const Case c = random_case(*s, seed++);
        for (const Target& t : targets) {
            SCOPED_TRACE(std::string(s->name) + ", " + t.name);
            SetUp();
            put(1, c.pic);
            put(2, c.ker);
            ConsoleCapture cap("");
            EXPECT_TRUE(convolve(1, 2, t.frame, p));
            // The result's words beyond the picture: those of the frame it
            // was written into, which only the kernel frame may have filled.
            const Grid in = get(t.frame, kNu, kNv);
            const Grid src = t.frame == 2 ? c.ker : (t.frame == 1 ? c.pic : Grid{});
            for (int j = 1; j <= kNv; ++j)
                for (int i = 1; i <= kNu; ++i) {
                    std::int64_t want = kOutside;
                    if (j <= s->nj && i <= s->ni)
                        want = c.want[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(i - 1)];
                    else if (!src.empty() && j <= static_cast<int>(src.size()) && i <= static_cast<int>(src[0].size()))
                        want = src[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(i - 1)];
                    ASSERT_EQ(in[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(i - 1)], want)
                        << "(" << i << "," << j << ")";
                }
            EXPECT_EQ(pic.nii(t.frame), s->ni);
            EXPECT_EQ(pic.njj(t.frame), s->nj);
            if (t.frame != 1) {
                EXPECT_TRUE(holds(1, c.pic));
            }
            if (t.frame != 2) {
                EXPECT_TRUE(holds(2, c.ker));
            }
        }
    }
}

TEST_F(Conv, KnownResults) {
    struct Known {
        const char* name;
        Grid pic, ker, want;
        std::string norm;  // the printed line
    };
    const Grid wide = {{0, 1, -1, INT32_MAX, INT32_MIN, 12345},
                       {-7, 429496729, -429496730, 5, 2147483646, -2147483647}};
    const std::vector<Known> cases = {
        {"1x1 kernel of 5 copies the picture", wide, {{5}}, wide, "Normalization  5.0"},
        {"3x3 ones on a flat 100: 100 inside, 67 on the edges, 44 in the corners", flat(6, 5, 100), flat(3, 3, 1),
         {{44, 67, 67, 67, 67, 44},
          {67, 100, 100, 100, 100, 67},
          {67, 100, 100, 100, 100, 67},
          {67, 100, 100, 100, 100, 67},
          {44, 67, 67, 67, 67, 44}},
         "Normalization  9.0"},
        // Window 5 x 5 with c = 2, its corner on the kernel's first pixel:
        // result (i, j) sums P(i-2 .. i+1, j-2); window column 5 and rows
        // 2 to 5 are beyond the kernel and count as 0.  Rows 1 and 2 reach
        // above the picture.
        {"4 wide 1 high kernel: window places past the kernel count as 0",
         {{1, 2, 3, 4, 5, 6}, {10, 20, 30, 40, 50, 60}, {100, 200, 300, 400, 500, 600}},
         {{1, 1, 1, 1}},
         {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 4}},  // 3/4, 6/4, 10/4, 14/4, 18/4, 15/4
         "Normalization  4.0"},
        // Products of 2^62 that cancel: the middle result is 7 exactly,
        // which sums carried in doubles would lose; the others are beyond
        // 32 bits and saturate.  Row 1 takes picture row 0: nothing.
        {"3 wide 1 high kernel, products cancelling beyond 2^53",
         {{INT32_MAX, 7, INT32_MAX}, {1, 2, 3}},
         {{INT32_MAX, 1, -INT32_MAX}},
         {{0, 0, 0}, {INT32_MIN + 1, 7, INT32_MAX}},
         "Normalization  1.0"},
        // Window 1 x 1 (c = 0): only the kernel's first pixel multiplies;
        // the second enters only the sum: P * 1 / 2.
        {"1 wide 2 high kernel: halves, rounded away from zero", {{1, -1, 3, -3, 4}}, {{1}, {1}}, {{1, -1, 2, -2, 2}},
         "Normalization  2.0"},
        // Quotients just below a half, which a division in floating point
        // rounds onto the half: 1077411069.49999988 (a sum below 2^53) and
        // 1610612735.2 (a sum beyond it), either sign.
        {"a quotient just below a half stays below", {{1077412097, -1077412097}}, {{4194301}, {4}},
         {{1077411069, -1077411069}}, "Normalization  4194305.0"},
        {"a quotient of a sum beyond 2^53", {{1610612737, -1610612737}}, {{2147483647}, {2}}, {{1610612735, -1610612735}},
         "Normalization  2.147484E+09"},
    };
    for (const Known& k : cases) {
        SCOPED_TRACE(k.name);
        SetUp();
        put(1, k.pic);
        put(2, k.ker);
        ConsoleCapture cap("");
        EXPECT_TRUE(convolve(1, 2, 3, p));
        EXPECT_TRUE(holds(3, k.want));
        EXPECT_TRUE(correlate(k.pic, k.ker) == k.want);  // the test's own correlation agrees
        EXPECT_EQ(cap.lines(), std::vector<std::string>{k.norm});
    }
}

TEST_F(Conv, ZeroKernelLeavesTheResultAlone) {
    struct Zero {
        const char* name;
        Grid ker;
    };
    const std::vector<Zero> cases = {
        {"all zero", flat(3, 3, 0)},
        {"values that cancel", {{1, -2, 1}, {3, 0, -3}, {-1, 2, -1}}},
        {"window nonzero, cancelled by a row beyond the window", {{5, 5, 5}, {0, 0, 0}, {0, 0, 0}, {-15, 0, 0}}},
    };
    for (const Zero& z : cases) {
        SCOPED_TRACE(z.name);
        SetUp();
        const Grid picture = flat(8, 6, 300);
        put(1, picture);
        put(2, z.ker);
        pic.nii(3) = 4;
        pic.njj(3) = 3;
        pic.nfl(6, 3) = 0;
        const auto before = frame(3);
        ConsoleCapture cap("");
        EXPECT_TRUE(convolve(1, 2, 3, p));
        EXPECT_EQ(frame(3), before);
        EXPECT_EQ(pic.nii(3), 4);
        EXPECT_EQ(pic.njj(3), 3);
        EXPECT_EQ(pic.nfl(6, 3), 0);
        EXPECT_EQ(cap.lines(),
                  (std::vector<std::string>{"Normalization  0.0", " **** Convolution kernel is a zero array **** "}));
    }
}

TEST_F(Conv, FramesAskedAndEndOfInputAtEachQuestion) {
    const Case c = random_case(kShapes[3], 7);
    struct Ask {
        const char* name;
        std::string input;
        bool done;
    };
    const std::vector<Ask> cases = {
        {"end of input at the first frame", "", false},
        {"end of input at the second frame", "1\n", false},
        {"end of input at the third frame", "1\n2\n", false},
        {"a frame beyond the store asked again, then all given", "1\n9\n2\n4\n", true},
    };
    for (const Ask& a : cases) {
        SCOPED_TRACE(a.name);
        SetUp();
        put(1, c.pic);
        put(2, c.ker);
        const auto f1 = frame(1), f2 = frame(2), f4 = frame(4);
        pic.nfl(6, 4) = 0;
        ConsoleCapture cap(a.input);
        EXPECT_TRUE(convolve(0, 0, 0, p));
        EXPECT_EQ(frame(1), f1);
        EXPECT_EQ(frame(2), f2);
        const std::string out = cap.output();
        if (a.done) {
            EXPECT_TRUE(holds(4, c.want));
            EXPECT_EQ(pic.nfl(6, 4), 1);
            EXPECT_NE(out.find("  ....Enter FIRST frame number...: "), std::string::npos);
            EXPECT_NE(out.find("  ....Enter SECOND frame number...: "), std::string::npos);
            EXPECT_NE(out.find("   **** FRAME NUMBER MUST <= 5 *******"), std::string::npos);
            EXPECT_NE(out.find("  ....Enter THIRD frame number...: "), std::string::npos);
        } else {
            EXPECT_EQ(frame(4), f4);
            EXPECT_EQ(pic.nfl(6, 4), 0);
            EXPECT_EQ(out.find("Normalization"), std::string::npos);
        }
    }
}

// ---------------------------------------------------------------- addn

// Pictures of 100 x 100 in frames of exactly that size.
class Addn : public ::testing::Test {
protected:
    static constexpr int kN = 100, kKf = 3;
    std::vector<std::int32_t> words;
    Pics p{nullptr, 0, 0, 0};

    void SetUp() override {
        reset();
        words.assign(static_cast<std::size_t>(kN) * kN * kKf, 0);
        p = Pics{words.data(), kN, kN, kKf};
        for (int f = 1; f <= kKf; ++f) {
            pic.nii(f) = kN;
            pic.njj(f) = kN;
        }
    }
    void TearDown() override { reset(); }
    static void reset() {
        pic = pic_t{};
        picc = picc_t{};
        xovarm = xovarm_t{};
    }
    void fill(int f, const std::function<int(int, int)>& value) const {
        for (int j = 1; j <= kN; ++j)
            for (int i = 1; i <= kN; ++i) p.ix(i, j, f) = value(i, j);
    }
    std::vector<std::int32_t> frame(int f) const {
        const auto s = p.frame(f);
        return {s.begin(), s.end()};
    }
};

// A deterministic Gaussian deviate (Box-Muller over the Mersenne twister).
struct Gauss {
    std::mt19937 gen;
    explicit Gauss(unsigned seed) : gen(seed) {}
    double operator()() {
        const double a = (static_cast<double>(gen()) + 0.5) / 4294967296.0;
        const double b = (static_cast<double>(gen()) + 0.5) / 4294967296.0;
        return std::sqrt(-2.0 * std::log(a)) * std::cos(6.283185307179586 * b);
    }
};

// The threshold and sigma of the printed line "  noise added --
// threshold: T sigma: s".
struct Printed {
    int t = 0;
    double sigma = 0.0;
    bool found = false;
};

Printed noise_line(const std::vector<std::string>& lines) {
    Printed pr;
    const std::string head = "  noise added -- threshold: ";
    for (const std::string& l : lines) {
        const std::size_t k = l.find(head);
        if (k == std::string::npos) continue;
        const std::string rest = l.substr(k + head.size());
        const std::size_t s = rest.find(" sigma:");
        if (s != 5) break;  // the threshold takes 5 columns
        pr.t = std::stoi(rest.substr(0, 5));
        pr.sigma = std::stod(rest.substr(s + 7));
        pr.found = rest.size() == s + 7 + 9;  // the sigma takes 9 columns
        break;
    }
    return pr;
}

// Mean and standard deviation of the changes of the pixels at or below t,
// and whether every pixel above t kept its value.
struct Changes {
    double mean = 0.0, sd = 0.0, within1 = 0.0;  // within1: fraction within one sd
    long n = 0;
    bool bright_kept = true;
    long bright = 0;
};

Changes changes(const std::vector<std::int32_t>& before, const std::vector<std::int32_t>& after, int t) {
    Changes c;
    double s = 0.0, ss = 0.0;
    std::vector<double> d;
    for (std::size_t k = 0; k < before.size(); ++k) {
        if (before[k] > t) {
            ++c.bright;
            if (after[k] != before[k]) c.bright_kept = false;
            continue;
        }
        const double x = static_cast<double>(after[k]) - before[k];
        d.push_back(x);
        s += x;
        ss += x * x;
    }
    c.n = static_cast<long>(d.size());
    if (c.n == 0) return c;
    c.mean = s / c.n;
    c.sd = std::sqrt(ss / c.n - c.mean * c.mean);
    long in = 0;
    for (double x : d)
        if (std::fabs(x - c.mean) <= c.sd) ++in;
    c.within1 = static_cast<double>(in) / c.n;
    return c;
}

TEST_F(Addn, NoiseOfTheMissingAmountBelowTheThreshold) {
    // Skies with noise already in them (fixed seeds), stars and single
    // bright pixels above the threshold.  The added sigma is the raw
    // exposure's noise at the sky level less the noise already there, in
    // quadrature, at least 3; a sigma of 3 also where the picture's own
    // noise is larger than the raw noise.
    struct Sky {
        const char* name;
        double level, noise;  // the picture's sky
        double fraction;      // the threshold answered
        const char* answers;  // threshold, then gain and read noise
        double sigma;         // the sigma that should be added
    };
    const std::vector<Sky> cases = {
        {"raw noise well above the picture's", 1000, 2.0, 0.02, "0.02\n2 5\n", std::sqrt(1000.0 / 2 + 25 - 4)},
        {"gain of 0.5, no read noise", 400, 1.0, 0.05, "0.05\n0.5 0\n", std::sqrt(400.0 / 0.5 - 1)},
        {"picture's noise above the raw noise: sigma 3", 1000, 40.0, 0.02, "0.02\n2 5\n", 3.0},
        {"raw noise just above the picture's, root below 3", 100, 3.0, 0.02, "0.02\n10 1\n", 3.0},
    };
    unsigned seed = 40;
    for (const Sky& s : cases) {
        SCOPED_TRACE(s.name);
        SetUp();
        Gauss g(seed++);
        fill(1, [&](int i, int j) {
            double v = s.level + s.noise * g();
            // A star of peak 5000 and bright single pixels.
            const double r2 = (i - 30.0) * (i - 30.0) + (j - 70.0) * (j - 70.0);
            v += 5000.0 * std::exp(-r2 / 8.0);
            if ((i * 13 + j * 7) % 97 == 0) v += 3000.0;
            return static_cast<int>(std::lround(v));
        });
        const auto before = frame(1);
        pic.nfl(6, 1) = 0;
        ConsoleCapture cap(s.answers);
        EXPECT_TRUE(addnoise(1, p));
        const Printed pr = noise_line(cap.lines());
        ASSERT_TRUE(pr.found) << cap.output();
        EXPECT_NEAR(pr.sigma, s.sigma, 0.05 + 0.01 * s.sigma);
        // The threshold: the sky raised by the fraction, or by 3 when that
        // is more, the sky being measured to a fraction of its noise.
        EXPECT_NEAR(pr.t, std::max((1 + s.fraction) * s.level, s.level + 3), 1 + 0.3 * s.noise);
        const Changes c = changes(before, frame(1), pr.t);
        EXPECT_TRUE(c.bright_kept);
        EXPECT_GT(c.bright, 50);
        EXPECT_GT(c.n, 5000);
        // Truncation towards zero of positive values takes 0.5 off on
        // average; the spread is the sigma (and the truncation's 1/12).
        const double sd = std::sqrt(pr.sigma * pr.sigma + 1.0 / 12.0);
        EXPECT_NEAR(c.mean, -0.5, 0.06 * sd + 0.1);
        EXPECT_NEAR(c.sd, sd, 0.05 * sd);
        EXPECT_NEAR(c.within1, 0.683, 0.03);
        EXPECT_EQ(pic.nfl(6, 1), 1);
    }
}

TEST_F(Addn, PrintedThreshold) {
    // T = NINT((1 + x) * sky), raised to NINT(sky + 3); on a flat sky both
    // the level and its noise (0) are exact.  The sigma printed is then
    // the raw noise itself.
    struct Flat {
        const char* name;
        int level;
        const char* answers;
        std::string line;
    };
    const std::vector<Flat> cases = {
        {"fraction wins", 1000, "0.02\n2 5\n", "  noise added -- threshold:  1020 sigma:  22.9129"},
        {"fraction of 0.1", 1000, "0.1\n1 0\n", "  noise added -- threshold:  1100 sigma:  31.6228"},
        {"sky + 3 wins on a faint sky", 50, "0.02\n1 4\n", "  noise added -- threshold:    53 sigma:   8.1240"},
        {"raw noise below 3 on a faint sky", 4, "0.5\n4 1\n", "  noise added -- threshold:     7 sigma:   3.0000"},
    };
    for (const Flat& f : cases) {
        SCOPED_TRACE(f.name);
        SetUp();
        // Rows 1 and 2 (not sky rows) hold the threshold and one above it.
        const int t = std::stoi(f.line.substr(28, 5));
        fill(1, [&](int, int j) { return j == 1 ? t : (j == 2 ? t + 1 : f.level); });
        ConsoleCapture cap(f.answers);
        EXPECT_TRUE(addnoise(1, p));
        const auto lines = cap.lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(lines.back().ends_with(f.line)) << lines.back();
        // Pixels at the threshold take noise (a sigma of 3 or more leaves
        // few unchanged); those above it keep their values.
        int changed = 0;
        for (int i = 1; i <= kN; ++i) {
            changed += p.ix(i, 1, 1) != t;
            EXPECT_EQ(p.ix(i, 2, 1), t + 1);
        }
        EXPECT_GE(changed, 60);
    }
}

TEST_F(Addn, QuestionsGainAskedAgainAndEndOfInput) {
    struct Ask {
        const char* name;
        int frame;  // given (0: asked)
        std::string input;
        bool done;
        int errors;  // input error messages
    };
    const std::vector<Ask> cases = {
        {"end of input at the frame", 0, "", false, 0},
        {"end of input at the threshold", 0, "1\n", false, 0},
        {"end of input at the gain", 1, "0.02\n", false, 0},
        {"gains of 0 and below asked again, end of input then", 1, "0.02\n0 5\n-2 5\n", false, 2},
        {"gains of 0 and below asked again, then a good one", 1, "0.02\n0 5\n-2 5\n2 5\n", true, 2},
        {"frame asked", 0, "1\n0.02\n2 5\n", true, 0},
    };
    for (const Ask& a : cases) {
        SCOPED_TRACE(a.name);
        SetUp();
        fill(1, [](int i, int j) { return 1000 + (i * 7 + j * 3) % 11; });
        const auto before = frame(1);
        pic.nfl(6, 1) = 0;
        ConsoleCapture cap(a.input);
        EXPECT_TRUE(addnoise(a.frame, p));
        const std::string out = cap.output();
        int errors = 0;
        for (std::size_t k = out.find(kInputError); k != std::string::npos; k = out.find(kInputError, k + 1)) ++errors;
        EXPECT_EQ(errors, a.errors);
        if (a.done) {
            EXPECT_NE(frame(1), before);
            EXPECT_EQ(pic.nfl(6, 1), 1);
            EXPECT_NE(out.find("  noise added -- threshold: "), std::string::npos);
            EXPECT_NE(out.find("  Enter gain and readnoise (ADU) ["), std::string::npos);
        } else {
            EXPECT_EQ(frame(1), before);
            EXPECT_EQ(pic.nfl(6, 1), 0);
            EXPECT_EQ(out.find("noise added"), std::string::npos);
        }
        if (a.frame == 0) {
            EXPECT_TRUE(out.starts_with("  ....Enter frame number...: "));
        }
    }
}

TEST_F(Addn, PromptsShowTheAnswersLastGiven) {
    fill(1, [](int, int) { return 500; });
    {
        ConsoleCapture cap("0.125\n3.5 7.25\n");
        EXPECT_TRUE(addnoise(1, p));
    }
    ConsoleCapture cap("\n\n");
    EXPECT_TRUE(addnoise(1, p));
    const std::string out = cap.output();
    EXPECT_NE(out.find("  Enter threshold for adding noise (fraction of sky) [ 0.125]: "), std::string::npos) << out;
    EXPECT_NE(out.find("  Enter gain and readnoise (ADU) [ 3.500  7.25]: "), std::string::npos) << out;
}

TEST_F(Addn, RefusedAnswerIsNotOfferedAgain) {
    // After a refused gain the prompt offers the last accepted pair again,
    // and a blank answer takes it.
    fill(1, [](int, int) { return 500; });
    {
        ConsoleCapture cap("0.125\n3.5 7.25\n");
        EXPECT_TRUE(addnoise(1, p));
    }
    fill(1, [](int i, int j) { return 1000 + (i * 7 + j * 3) % 11; });
    const auto before = frame(1);
    ConsoleCapture cap("\n0 5\n\n");
    EXPECT_TRUE(addnoise(1, p));
    const std::string out = cap.output();
    const std::string ask = "  Enter gain and readnoise (ADU) [ 3.500  7.25]: ";
    const std::size_t first = out.find(ask);
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_NE(out.find(kInputError, first), std::string::npos) << out;
    EXPECT_NE(out.find(ask, first + ask.size()), std::string::npos) << out;
    EXPECT_EQ(out.find("[ 0.000  5.00]"), std::string::npos) << out;
    EXPECT_NE(out.find("  noise added -- threshold: "), std::string::npos) << out;
    EXPECT_NE(frame(1), before);
    // The accepted pair stays the default of the next run.
    ConsoleCapture next("\n\n");
    EXPECT_TRUE(addnoise(1, p));
    EXPECT_NE(next.output().find(ask), std::string::npos) << next.output();
}

// ---------------------------------------------------------------- words

// The program's own store with a small frame geometry for the life of the
// object; the words used are cleared and the geometry and frame records
// put back afterwards.
struct ProgramStore {
    buffsize_t kept = buffsize;
    Pics p;
    ProgramStore(int nu, int nv, int kf) : p{nullptr, nu, nv, kf} {
        pic = pic_t{};
        buffsize.nu = nu;
        buffsize.nv = nv;
        p = pics(kf);
    }
    ~ProgramStore() {
        std::fill_n(p.ixb, p.frame_words() * static_cast<std::size_t>(p.kf), 0);
        buffsize = kept;
        pic = pic_t{};
    }
    ProgramStore(const ProgramStore&) = delete;
    ProgramStore& operator=(const ProgramStore&) = delete;
};

TEST(ConvolveWords, CommandLinesGiveTheFrames) {
    // "conv 2 3 1" and "addn 2" through the command table on the store of
    // the program: no frame question, the frames of the command line used.
    MainState m;
    m.kf = 5;
    const ProgramStore store(12, 10, m.kf);
    const Pics& g = store.p;
    for (int f = 1; f <= 4; ++f) {
        pic.nii(f) = 12;
        pic.njj(f) = 10;
    }
    for (int j = 1; j <= 10; ++j)
        for (int i = 1; i <= 12; ++i) {
            g.ix(i, j, 1) = -1;
            g.ix(i, j, 2) = 1000 + i * j;
            g.ix(i, j, 3) = i == 1 && j == 1 ? 4 : 0;  // the kernel: 4 at its first pixel
        }
    pic.nii(3) = 1;
    pic.njj(3) = 1;
    {
        // A 1 x 1 kernel: the picture copied into frame 1.
        parse_command("conv 2 3 1", m.cmd);
        ConsoleCapture cap("");
        EXPECT_TRUE(dispatch(m, cmdtable()));
        EXPECT_EQ(cap.output(), "Normalization  4.0\n");
        for (int j = 1; j <= 10; ++j)
            for (int i = 1; i <= 12; ++i) ASSERT_EQ(g.ix(i, j, 1), 1000 + i * j) << i << "," << j;
    }
    {
        // Pixels 1001..1120, threshold 0.5: all take noise of sigma 3 or more.
        parse_command("addn 2", m.cmd);
        ConsoleCapture cap("0.5\n1 1\n");
        EXPECT_TRUE(dispatch(m, cmdtable()));
        const std::string out = cap.output();
        EXPECT_TRUE(out.starts_with("  Enter threshold for adding noise (fraction of sky) [")) << out;
        EXPECT_NE(out.find("  noise added -- threshold: "), std::string::npos) << out;
        int changed = 0;
        for (int j = 1; j <= 10; ++j)
            for (int i = 1; i <= 12; ++i) changed += g.ix(i, j, 2) != 1000 + i * j;
        EXPECT_GE(changed, 80);
    }
}

}  // namespace
