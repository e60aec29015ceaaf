// The tapered sinc kernel: its centre tap, the whole-pixel part of a
// shift, its normalisation and its weights for whole and half shifts; the
// two passes against sums worked directly, edge values included.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/blankpix.h"
#include "numeric/sinckernel.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

struct Built {
    int is2 = 0, ish = 0;
    std::vector<float> w;
};

Built build(float s, int n, int l, bool print = false) {
    Built b;
    b.w.assign(static_cast<std::size_t>(l), 0.0f);
    sinckernel(s, n, l, b.is2, b.ish, b.w, print);
    return b;
}

TEST(SincKernel, CentreWholePartAndNormalisation) {
    struct Case {
        float s;
        int n, l;
        int is2, ish;
    };
    const std::vector<Case> cases = {
        {0.4f, 1, 45, 23, 0},  {0.6f, 1, 45, 23, 1},   {0.5f, 1, 45, 23, 1},  {-0.5f, 1, 45, 23, -1},
        {-2.6f, 1, 45, 23, -3}, {3.1f, 2, 45, 23, 4},  {1.0f, 1, 44, 23, 1},  {0.25f, 1, 151, 76, 0},
        {7.49f, 1, 2, 2, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.s) + " n=" + std::to_string(c.n) + " l=" + std::to_string(c.l));
        const Built b = build(c.s, c.n, c.l);
        EXPECT_EQ(b.is2, c.is2);
        EXPECT_EQ(b.ish, c.ish);
        EXPECT_EQ(sinc_whole(c.s, c.n), c.ish);
        double sum = 0.0;
        for (float v : b.w) sum += v;
        EXPECT_NEAR(sum, 1.0, 2e-6);
    }
}

TEST(SincKernel, WholeShiftIsOneTap) {
    const Built b = build(1.0f, 1, 45);
    ASSERT_EQ(b.is2, 23);
    ASSERT_EQ(b.ish, 1);
    EXPECT_NEAR(b.w[22], 1.0f, 1e-5f);
    for (int k = 0; k < 45; ++k)
        if (k != 22) {
            EXPECT_LT(std::fabs(b.w[static_cast<std::size_t>(k)]), 1e-6f) << k;
        }
}

TEST(SincKernel, HalfShiftIsSymmetricWithAlternatingLobes) {
    // -0.5: ish = -1, the remaining half pixel puts the peak between taps
    // 23 and 24 (centre 23, 1-based).
    const Built b = build(-0.5f, 1, 45);
    EXPECT_EQ(b.ish, -1);
    const auto w = [&](int k) { return b.w[static_cast<std::size_t>(k - 1)]; };
    EXPECT_EQ(w(23), w(24));
    EXPECT_GT(w(23), 0.6f);
    for (int d = 1; d <= 21; ++d) {
        EXPECT_EQ(w(23 - d), w(24 + d)) << d;
        // Side lobes alternate in sign away from the centre.
        EXPECT_LT(w(24 + d) * w(24 + d - 1), 0.0f) << d;
    }
}

TEST(SincKernel, NormalisationLineOnlyWhenAsked) {
    ConsoleCapture cap("");
    build(0.3f, 1, 45, false);
    EXPECT_EQ(cap.output(), "");
    build(0.3f, 1, 45, true);
    const auto lines = cap.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("   Filter normalization: ", 0), 0u) << lines[0];
    const float sum = std::stof(lines[0].substr(25));
    EXPECT_GT(sum, 0.9f);
    EXPECT_LT(sum, 1.2f);
}

TEST(SincKernel, ParametersOutsideTheirRangeAreRefused) {
    struct Case {
        int f, s, t;
        bool ok;
    };
    for (const Case& c : std::vector<Case>{{45, 1, 1, true}, {2, 1, 1, true}, {151, 3, 2, true}, {1, 1, 1, false},
                                           {152, 1, 1, false}, {45, 0, 1, false}, {45, 1, 0, false}, {0, 1, 1, false}}) {
        ConsoleCapture cap("");
        EXPECT_EQ(sincparm_ok(SincParm{c.f, c.s, c.t}), c.ok) << c.f << " " << c.s << " " << c.t;
        if (c.ok)
            EXPECT_EQ(cap.output(), "");
        else
            EXPECT_EQ(cap.output().rfind(" ***", 0), 0u) << cap.output();
    }
}

// The passes against the sums written out: a 40 x 7 picture with a stride
// of 43, a window inside it, edge values beyond its sides.
TEST(SincPasses, AgainstDirectSums) {
    constexpr int ni = 40, nj = 7, stride = 43;
    std::vector<std::int32_t> src(stride * (nj + 1), -777), dst(stride * (nj + 1), -555);
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i) src[static_cast<std::size_t>((j - 1) * stride + i - 1)] = 37 * i - 11 * j + (i * j) % 7;
    const SincPlane a{src.data(), stride}, b{dst.data(), stride};
    const auto at = [&](const std::vector<std::int32_t>& v, int i, int j) {
        return v[static_cast<std::size_t>((j - 1) * stride + i - 1)];
    };
    for (int ish : {-3, 0, 2, 40}) {
        const std::vector<float> w = {0.1f, -0.2f, 0.7f, 0.3f, 0.1f};
        const int is2 = 3;
        const float vnear = 5.5f, vfar = -4.25f;
        // I pass over columns 2..38 and rows 2..5.
        std::fill(dst.begin(), dst.end(), -555);
        sinc_pass_i(a, b, ni, 2, 38, 2, 5, w, is2, ish, vnear, vfar);
        for (int j = 1; j <= nj + 1; ++j)
            for (int i = 1; i <= stride; ++i) {
                if (j < 2 || j > 5 || i < 2 || i > 38) {
                    EXPECT_EQ(dst[static_cast<std::size_t>((j - 1) * stride + i - 1)], -555) << i << "," << j;
                    continue;
                }
                float s = 0.0f;
                for (int k = 1; k <= 5; ++k) {
                    const int q = i - is2 + ish + k;
                    const float v = q < 1 ? vnear : q > ni ? vfar : static_cast<float>(at(src, q, j));
                    s += w[static_cast<std::size_t>(k - 1)] * v;
                }
                EXPECT_EQ(at(dst, i, j), static_cast<std::int32_t>(std::lround(s))) << "I " << ish << " " << i << "," << j;
            }
        // J pass over columns 1..40 and rows 1..7.
        std::fill(dst.begin(), dst.end(), -555);
        sinc_pass_j(a, b, nj, 1, ni, 1, nj, w, is2, ish, vnear, vfar);
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i) {
                float s = 0.0f;
                for (int k = 1; k <= 5; ++k) {
                    const int q = j - is2 + ish + k;
                    const float v = q < 1 ? vnear : q > nj ? vfar : static_cast<float>(at(src, i, q));
                    s += w[static_cast<std::size_t>(k - 1)] * v;
                }
                EXPECT_EQ(at(dst, i, j), static_cast<std::int32_t>(std::lround(s))) << "J " << ish << " " << i << "," << j;
            }
        EXPECT_EQ(at(dst, 41, 1), -555);
        EXPECT_EQ(at(dst, 1, 8), -555);
    }
}

// Blank pixels through both passes: they are no data.  A pixel whose
// main-lobe taps (the run of positive weights around the largest, each of
// 0.05 or more: here the taps of 0.7, 0.3 and 0.1) read a blank one has no
// value to be had and is blank; one whose other taps read blank ones is
// the sum over its taps with a value divided by their weights; every other
// is the sum written out, as without blanks.
TEST(SincPasses, TapsOnBlankPixelsAreLeftOutAndTheWeightsNormalisedAfresh) {
    constexpr int ni = 40, nj = 9, stride = 43;
    auto blank = [](int i, int j) { return (i >= 12 && i <= 14 && j >= 4 && j <= 5) || (i == 1 && j == 1) || (i == 40 && j == 9); };
    std::vector<std::int32_t> src(stride * (nj + 1), -777), dst(stride * (nj + 1), -555);
    for (int j = 1; j <= nj; ++j)
        for (int i = 1; i <= ni; ++i)
            src[static_cast<std::size_t>((j - 1) * stride + i - 1)] = blank(i, j) ? kBlankPixel : 900 + 37 * i - 11 * j + (i * j) % 7;
    const SincPlane a{src.data(), stride}, b{dst.data(), stride};
    const auto at = [&](const std::vector<std::int32_t>& v, int i, int j) {
        return v[static_cast<std::size_t>((j - 1) * stride + i - 1)];
    };
    const std::vector<float> w = {0.1f, -0.2f, 0.7f, 0.3f, 0.1f};
    const int is2 = 3;
    const float vnear = 5.5f, vfar = -4.25f;
    for (const bool along_i : {true, false})
        for (int ish : {-3, 0, 2}) {
            SCOPED_TRACE(std::string(along_i ? "I" : "J") + " pass, whole shift " + std::to_string(ish));
            std::fill(dst.begin(), dst.end(), -555);
            if (along_i)
                sinc_pass_i(a, b, ni, 1, ni, 1, nj, w, is2, ish, vnear, vfar);
            else
                sinc_pass_j(a, b, nj, 1, ni, 1, nj, w, is2, ish, vnear, vfar);
            for (int j = 1; j <= nj; ++j)
                for (int i = 1; i <= ni; ++i) {
                    float s = 0.0f;
                    double acc = 0.0, wsum = 0.0;
                    bool gap = false, lost = false;
                    for (int k = 1; k <= 5; ++k) {
                        const int q = (along_i ? i : j) - is2 + ish + k, n = along_i ? ni : nj;
                        const int qi = along_i ? q : i, qj = along_i ? j : q;
                        const float v = q < 1 ? vnear : q > n ? vfar : static_cast<float>(at(src, qi, qj));
                        const float wk = w[static_cast<std::size_t>(k - 1)];
                        if (q >= 1 && q <= n && blank(qi, qj)) {
                            gap = true;
                            lost = lost || k >= 3;
                            continue;
                        }
                        s += wk * v;
                        acc += static_cast<double>(wk) * v;
                        wsum += wk;
                    }
                    const std::int32_t want = lost  ? kBlankPixel
                                              : gap ? static_cast<std::int32_t>(std::lround(static_cast<float>(acc / wsum)))
                                                    : static_cast<std::int32_t>(std::lround(s));
                    ASSERT_EQ(at(dst, i, j), want) << i << "," << j;
                }
        }
}

}  // namespace
