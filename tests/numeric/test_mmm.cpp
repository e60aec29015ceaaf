// The sky estimator mmm and its sorts quik1 and slow1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <utility>
#include <climits>
#include <cstdint>
#include <vector>

#include "numeric/mmm.h"
#include "numeric/numlib.h"

namespace {

using namespace xov;

struct Sky {
    int nz3 = -7;
    float mean = -1, med = -1, mode = -1, sig = -1, skew = -1, rej = -1;
    int niter = -7;
    float one = -1;
};

Sky run_mmm(std::vector<float>& z, float rkluge, int n = -1) {
    Sky s;
    mmm(z, n < 0 ? static_cast<int>(z.size()) : n, s.nz3, s.mean, s.med, s.mode, s.sig, s.skew, s.rej, s.niter,
        rkluge, s.one);
    return s;
}

std::vector<float> range(int lo, int hi) {
    std::vector<float> v;
    for (int k = lo; k <= hi; ++k) v.push_back(static_cast<float>(k));
    return v;
}

void expect_close(float got, double want, const char* what, std::size_t c) {
    EXPECT_NEAR(got, want, 2e-6 * std::max(1.0, std::fabs(want))) << what << " (case " << c << ")";
}

// Worked out pass by pass from the rules.  The median interpolates inside
// the run of equal values around the middle place; the mode is
// 3 median - 2 mean; the automatic clip factor 0.8895 + L (1.1695 - 0.1042 L),
// L = log10(n rkluge), is never below 2.
TEST(Mmm, SmallSamplesWorkedOut) {
    struct Case {
        const char* what;
        std::vector<float> z;
        float rkluge;
        int nz3;
        double mean, med, mode, sig, skew, rej;
        int niter;
        double one;
    };
    const std::vector<Case> cases = {
        // One value: sigma 0, so the skew is the marker.
        {"one value", {7}, 1, 1, 7, 7, 7, 0, 1e9, 2, 1, 7},
        // Two equal values: a run of 2 around an even middle, 4 - 0.5 + 1/2.
        {"two equal", {4, 4}, 1, 2, 4, 4, 4, 0, 1e9, 2, 1, 4},
        // Middle values 2 and 2: run of 2s at places 2..3, rjjm 1, rktot 2.
        // var = 18/4 - 4 = 0.5; cuts 2 -+ 2 sqrt(0.5) keep everything.
        {"1 2 2 3", {3, 2, 1, 2}, 1, 4, 2, 2, 2, std::sqrt(0.5), 0, 2, 1, 2},
        // Middle values differ and their runs are as long: their mean.
        {"1 2 3 4", {4, 3, 2, 1}, 1, 4, 2.5, 2.5, 2.5, std::sqrt(1.25), 0, 2, 1, 2.5},
        // Pass 1: mean 5.25, median 5 - 0.5 + 2/3, mode 5.0, sigma
        // sqrt(0.1875), cut 2 sigma + 0.125 = 0.991 around 5: the 6 goes.
        // Pass 2 on 5 5 5: median 5 - 0.5 + 1.5/3 = 5.0, nothing moves.
        {"5 5 5 6", {5, 5, 6, 5}, 1, 3, 5, 5, 5, 0, 1e9, 2, 2, 5.25},
        // Ten values of 100 and one of 1000: pass 1 mean 181.82, sigma
        // 258.7, mode 3 (100 - 0.5 + 5.5/10) - 2 mean = -63.49, high cut at
        // 576.6 drops the 1000; pass 2 is flat and keeps its ten values.
        {"flat with one outlier", {100, 100, 100, 100, 100, 1000, 100, 100, 100, 100, 100}, 1, 10, 100, 100, 100,
         0, 1e9, 2, 2, 2000.0 / 11},
        // Two bright values cut in the first two passes.
        {"two bright values", {98, 99, 100, 100, 100, 101, 102, 103, 500, 900}, 1, 8, 100.375, 100.0 - 0.5 + 2.0 / 3,
         99.75, std::sqrt(2.234375), 0.41812100500, 2, 3, 220.3},
        // A low outlier and negative values.
        {"low outlier", {10, 10, 11, 12, 12, 12, 13, 20, -40}, 1, 7, 80.0 / 7, 12.0 - 0.5 + 0.5 / 3,
         12.142857142857, 1.0497813183, -0.6804138174, 2, 3, 60.0 / 9},
        // 10..19 and 25: the automatic factor (1.994, raised to 2) cuts the
        // 25 at 22.92; a fixed factor 3 puts the cut at 27.0 and keeps it.
        {"automatic factor", {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 25}, 1, 10, 14.5, 14.5, 14.5,
         std::sqrt(8.25), 0, 2, 2, 170.0 / 11},
        {"fixed factor 3", {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 25}, 3, 11, 170.0 / 11, 15, 45 - 340.0 / 11,
         std::sqrt(2810.0 / 11 - (170.0 / 11) * (170.0 / 11)), 0.33457480256, 3, 1, 170.0 / 11},
        // No clipping: the factor for 100 values is 2.8117, for 1,000 values
        // 3.4602, and rkluge 0.1 scales 1,000 values down to the factor of 100.
        {"factor of 100 values", range(1, 100), 1, 100, 50.5, 50.5, 50.5, std::sqrt(9999.0 / 12), 0, 2.8117, 1,
         50.5},
        {"factor of 1000 values", range(1, 1000), 1, 1000, 500.5, 500.5, 500.5, std::sqrt(999999.0 / 12), 0,
         3.4602, 1, 500.5},
        {"rkluge scales the size", range(1, 1000), 0.1f, 1000, 500.5, 500.5, 500.5, std::sqrt(999999.0 / 12), 0,
         2.8117, 1, 500.5},
        // rkluge 0 or negative: the logarithm is undefined, factor 2.
        {"rkluge 0", range(1, 1000), 0, 1000, 500.5, 500.5, 500.5, std::sqrt(999999.0 / 12), 0, 2, 1, 500.5},
        {"rkluge negative", range(1, 100), -1, 100, 50.5, 50.5, 50.5, std::sqrt(9999.0 / 12), 0, 2, 1, 50.5},
        // A value cut at the low end in pass 1 is taken back in pass 2; the
        // set settles on 10 10 12 14 14 after four passes.
        {"re-admission", {3, 14, 12, 18, 10, 10, 14}, 1, 5, 12, 12, 12, std::sqrt(3.2), 0, 2, 4, 81.0 / 7},
        // The cuts swing back and forth and never settle: ten clipping
        // steps, then an eleventh pass that only computes the statistics
        // (of 0 8 11 11 14 15).
        {"ten clipping steps", {14, 11, 11, 19, 8, 15, 0}, 1, 6, 59.0 / 6, 11, 33 - 59.0 / 3,
         std::sqrt(727.0 / 6 - (59.0 / 6) * (59.0 / 6)), -0.70750797656, 2, 11, 78.0 / 7},
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const Case& k = cases[c];
        std::vector<float> z = k.z;
        const Sky s = run_mmm(z, k.rkluge);
        EXPECT_EQ(s.nz3, k.nz3) << k.what;
        EXPECT_EQ(s.niter, k.niter) << k.what;
        expect_close(s.mean, k.mean, "mean", c);
        expect_close(s.med, k.med, "median", c);
        expect_close(s.mode, k.mode, "mode", c);
        EXPECT_NEAR(s.sig, k.sig, 1e-5 * std::max(1.0, k.sig)) << k.what;
        if (k.skew == 1e9)
            EXPECT_EQ(s.skew, kNoSkew) << k.what;
        else
            EXPECT_NEAR(s.skew, k.skew, 1e-5) << k.what;
        EXPECT_NEAR(s.rej, k.rej, 1e-5) << k.what;
        expect_close(s.one, k.one, "onemean", c);
        // The sample is left sorted.
        std::vector<float> sorted = k.z;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(z, sorted) << k.what;
    }
}

TEST(Mmm, NoSampleGivesTheMarker) {
    for (const int n : {0, -3}) {
        std::vector<float> z = {1, 2, 3};
        Sky s;
        s.one = 42;
        mmm(z, n, s.nz3, s.mean, s.med, s.mode, s.sig, s.skew, s.rej, s.niter, 1.0f, s.one);
        EXPECT_EQ(s.nz3, 0);
        EXPECT_EQ(s.niter, 0);
        for (const float v : {s.mean, s.med, s.mode, s.sig, s.skew, s.rej}) EXPECT_EQ(v, -99999.0f) << n;
        EXPECT_EQ(s.one, 42.0f);  // not touched
        EXPECT_EQ(z, (std::vector<float>{1, 2, 3}));
    }
}

TEST(Mmm, UsesOnlyTheFirstNz1Values) {
    std::vector<float> z = {9, 3, 6, -5, 100, 2};
    const Sky s = run_mmm(z, 1.0f, 3);
    EXPECT_EQ(s.nz3, 3);
    EXPECT_FLOAT_EQ(s.mean, 6.0f);
    EXPECT_EQ(z, (std::vector<float>{3, 6, 9, -5, 100, 2}));
}

// The one-pass variance of the running sums can come out slightly negative
// for a nearly flat sample of large values: it counts as 0, and every output
// is set (here the first pass meets it).
TEST(Mmm, NegativeVarianceFromRoundingCountsAsZero) {
    const float c = 77777.7f;
    const float d = std::nextafter(c, 1e9f);
    std::vector<float> z;
    for (int k = 0; k < 1000; ++k) z.push_back(k % 3 ? c : d);
    // The condition the sample is built for: the double sums of the first
    // pass give a negative variance.
    double s = 0, ss = 0;
    for (const float v : z) {
        s += v;
        ss += static_cast<double>(v) * v;
    }
    ASSERT_LT(ss / 1000 - (s / 1000) * (s / 1000), 0.0);

    const Sky r = run_mmm(z, 1.0f);
    EXPECT_GE(r.niter, 1);
    EXPECT_GE(r.nz3, 1);
    EXPECT_LE(r.nz3, 1000);
    EXPECT_NEAR(r.mean, c, 0.01);
    // The run of 667 equal values around the middle spreads over a unit
    // interval: median c - 0.5 + 500/667.
    EXPECT_NEAR(r.med, c - 0.5 + 500.0 / 667.0, 0.01);
    EXPECT_NEAR(r.mode, 3.0 * r.med - 2.0 * r.mean, 0.01);
    EXPECT_GE(r.sig, 0.0f);
    EXPECT_LT(r.sig, 0.01f);
    EXPECT_NEAR(r.one, c, 0.01);
}

// A bright sky with noise and stars: the sigma must come out of the double
// sums right although the mean squared is a billion times the variance.
TEST(Mmm, BrightSkyWithStars) {
    int seed = -17;
    std::vector<float> z;
    for (int k = 0; k < 100000; ++k) {
        float v = 30000.0f + 5.0f * gasdev(seed);
        if (k % 97 == 0) v += 500.0f + 20.0f * static_cast<float>(k % 200);  // stars
        z.push_back(std::round(v));
    }
    const Sky s = run_mmm(z, 1.0f);
    EXPECT_NEAR(s.mode, 30000.0f, 0.2f);
    EXPECT_NEAR(s.med, 30000.0f, 0.1f);
    EXPECT_NEAR(s.sig, 5.0f, 0.2f);
    EXPECT_LE(s.niter, 11);
    EXPECT_LT(s.nz3, 100000 - 1000);  // the stars are gone
    EXPECT_GT(s.nz3, 97000);
    EXPECT_GT(s.one, 30000.0f + 900.0f / 97.0f);  // the first mean has them
}

// A sample a tenth or more saturated: its first mode, 3 median - 2 mean,
// lies far below the data and a clip around it keeps everything.  The
// passes start again from the median and find the sky; its sigma is that
// of the sky, and nothing saturated is kept.  A few saturated values are
// cut by the first clip as before.
TEST(Mmm, PartlySaturatedSampleGivesTheSky) {
    for (const double part : {0.005, 0.05, 0.10, 0.125, 0.18, 0.30, 0.38}) {
        SCOPED_TRACE(part);
        int seed = -23;
        std::vector<float> z;
        const int n = 2000;
        for (int k = 0; k < n; ++k)
            z.push_back(k < static_cast<int>(part * n) ? 65535.0f : std::round(1000.0f + 30.0f * gasdev(seed)));
        const Sky s = run_mmm(z, 1.0f);
        EXPECT_NEAR(s.mode, 1000.0f, 10.0f);
        EXPECT_NEAR(s.med, 1000.0f, 5.0f);
        EXPECT_NEAR(s.sig, 30.0f, 3.0f);
        EXPECT_LT(s.mean, 1010.0f);
        EXPECT_LE(s.nz3, n - static_cast<int>(part * n));
        EXPECT_LE(s.niter, 11);
        // The sky formula of the region skies, 2 median - mean.
        EXPECT_NEAR(2.0f * s.med - s.mean, 1000.0f, 10.0f);
    }
}

// A sample split between two levels (a ring on a checkerboard of wild
// pixels) has no sky to start again from: it keeps a sigma of the split,
// so that its callers see a ring too wild to use.
TEST(Mmm, SampleSplitBetweenTwoLevelsKeepsItsSpread) {
    int seed = -41;
    std::vector<float> z;
    for (int k = 0; k < 600; ++k) z.push_back(std::round((k % 2 ? 1600.0f : 400.0f) + 3.0f * gasdev(seed)));
    const Sky s = run_mmm(z, 1.0f);
    EXPECT_GT(s.sig, 300.0f);
}

// The same at a sky of 0 and below: a constant added to every value moves
// every result by that constant.
TEST(Mmm, PartlySaturatedSampleAtAnySkyLevel) {
    std::vector<Sky> got;
    for (const float level : {1000.0f, 0.0f, -2000.0f}) {
        int seed = -31;
        std::vector<float> z;
        for (int k = 0; k < 800; ++k)
            z.push_back(k % 7 == 0 ? level + 60000.0f : std::round(level + 25.0f * gasdev(seed)));
        got.push_back(run_mmm(z, 1.0f));
        EXPECT_NEAR(got.back().mode, level, 10.0f) << level;
    }
    for (std::size_t k = 1; k < got.size(); ++k) {
        EXPECT_EQ(got[k].nz3, got[0].nz3);
        EXPECT_NEAR(got[k].sig, got[0].sig, 0.01f);
    }
}

// ---------------------------------------------------------------- sorts

std::vector<std::vector<float>> sort_inputs() {
    std::vector<std::vector<float>> in = {
        {}, {5}, {2, 1}, {1, 2}, {3, 1, 2}, {9, 8, 7, 6, 5, 4, 3, 2, 1}, {10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, {-1.5f, 2.25f, -1.5f, 0.0f},
    };
    int seed = -5;
    std::vector<float> rnd, dup, asc, desc, organ;
    for (int k = 0; k < 1000; ++k) {
        rnd.push_back(ran1(seed) * 1000.0f - 500.0f);
        dup.push_back(static_cast<float>(static_cast<int>(ran1(seed) * 7.0f)));  // many equal keys
        asc.push_back(static_cast<float>(k));
        desc.push_back(static_cast<float>(-k));
        organ.push_back(static_cast<float>(k < 500 ? k : 1000 - k));
    }
    for (auto* v : {&rnd, &dup, &asc, &desc, &organ}) in.push_back(*v);
    return in;
}

TEST(Quik1, SortsKeysAndMovesTheCompanionRows) {
    for (const auto& keys0 : sort_inputs()) {
        const int n = static_cast<int>(keys0.size());
        // Two columns, leading dimension n + 3; the places beyond n in each
        // column and beyond the keys must stay as they were.
        const int ld = n + 3;
        std::vector<float> keys = keys0;
        keys.push_back(-1e9f);
        std::vector<float> table(static_cast<std::size_t>(2 * ld), 777.0f);
        for (int k = 0; k < n; ++k) {
            table[static_cast<std::size_t>(k)] = static_cast<float>(k);       // original place
            table[static_cast<std::size_t>(ld + k)] = keys0[static_cast<std::size_t>(k)] * 2;  // a function of the key
        }
        quik1(n, keys, table, ld, 2);
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.begin() + n)) << n;
        EXPECT_EQ(keys.back(), -1e9f);
        std::vector<int> seen(static_cast<std::size_t>(n), 0);
        for (int k = 0; k < n; ++k) {
            const int from = static_cast<int>(table[static_cast<std::size_t>(k)]);
            ASSERT_GE(from, 0);
            ASSERT_LT(from, n);
            ++seen[static_cast<std::size_t>(from)];
            EXPECT_EQ(keys[static_cast<std::size_t>(k)], keys0[static_cast<std::size_t>(from)]) << n << " " << k;
            EXPECT_EQ(table[static_cast<std::size_t>(ld + k)], keys[static_cast<std::size_t>(k)] * 2) << n << " " << k;
        }
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int s) { return s == 1; })) << n;
        for (int k = n; k < ld; ++k) {
            EXPECT_EQ(table[static_cast<std::size_t>(k)], 777.0f);
            EXPECT_EQ(table[static_cast<std::size_t>(ld + k)], 777.0f);
        }
    }
}

TEST(Quik1, KeysAloneAndKeysAsTheirOwnTable) {
    for (const auto& keys0 : sort_inputs()) {
        const int n = static_cast<int>(keys0.size());
        std::vector<float> want = keys0;
        std::sort(want.begin(), want.end());

        std::vector<float> a = keys0;
        quik1(n, a, {}, 0, 0);
        EXPECT_EQ(a, want);

        std::vector<float> b = keys0;
        quik1(n, b, b, n, 1);  // the way mmm's sample would pass itself
        EXPECT_EQ(b, want);
    }
}

TEST(Slow1, SortsAscendingInPlace) {
    for (const auto& keys0 : sort_inputs()) {
        if (keys0.size() > 100) continue;
        std::vector<float> a = keys0;
        a.push_back(-1e9f);
        slow1(static_cast<int>(keys0.size()), a);
        std::vector<float> want = keys0;
        std::sort(want.begin(), want.end());
        want.push_back(-1e9f);
        EXPECT_EQ(a, want);
    }
}

}  // namespace

namespace {

// Integer samples of many kinds: a sky with stars (a wide range), long runs
// of ties, negative values, a flat patch, and values beyond 2^24 whose reals
// round (the plain path); the widest sky of 1500 values has sums of squares
// beyond 2^53 (the plain path too).
std::vector<std::vector<std::int32_t>> integer_samples() {
    std::mt19937 rng(4711);
    std::normal_distribution<double> sky(1000.0, 32.0);
    std::vector<std::vector<std::int32_t>> out;
    for (const int n : {1, 2, 7, 25, 31, 32, 200, 1500}) {
        std::vector<std::int32_t> wide, ties, neg, flat(static_cast<std::size_t>(n), 977), huge;
        for (int k = 0; k < n; ++k) {
            wide.push_back(rng() % 13 == 0 ? static_cast<std::int32_t>(rng() % 3000000) : static_cast<std::int32_t>(sky(rng)));
            ties.push_back(static_cast<std::int32_t>(rng() % 4) * 5 - 3);
            neg.push_back(static_cast<std::int32_t>(sky(rng)) - 1100 - (rng() % 9 == 0 ? 40000 : 0));
            huge.push_back(static_cast<std::int32_t>(rng() % 2 ? 16777217 + (rng() % 1000) : -(20000000 + static_cast<std::int32_t>(rng() % 5))));
        }
        for (auto* v : {&wide, &ties, &neg, &flat, &huge}) out.push_back(*v);
    }
    return out;
}

void expect_same(const Sky& a, const Sky& b, std::size_t c) {
    EXPECT_EQ(a.nz3, b.nz3) << c;
    EXPECT_EQ(a.niter, b.niter) << c;
    for (const auto& [x, y] : {std::pair{a.mean, b.mean}, {a.med, b.med}, {a.mode, b.mode}, {a.sig, b.sig}, {a.skew, b.skew},
                              {a.rej, b.rej}, {a.one, b.one}})
        EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << x << " vs " << y << " (case " << c << ")";
}

}  // namespace

TEST(MmmPixels, SameResultsAndOrderAsMmmOnTheReals) {
    const auto samples = integer_samples();
    for (std::size_t c = 0; c < samples.size(); ++c) {
        std::vector<std::int32_t> v = samples[c];
        const int n = static_cast<int>(v.size());
        std::vector<float> plain(v.begin(), v.end());
        const Sky want = run_mmm(plain, 1.0f);
        std::vector<float> z(v.size(), -1.0f);
        Sky got;
        mmm_pixels(v, n, z, got.nz3, got.mean, got.med, got.mode, got.sig, got.skew, got.rej, got.niter, 1.0f, got.one);
        expect_same(got, want, c);
        EXPECT_EQ(z, plain) << c;  // the sample left sorted, as mmm leaves it
    }
}

TEST(MmmPixels, PresortedSampleOrRefusedOutsideTheExactBounds) {
    const auto samples = integer_samples();
    for (std::size_t c = 0; c < samples.size(); ++c) {
        std::vector<std::int32_t> v = samples[c];
        std::vector<float> plain(v.begin(), v.end());
        const Sky want = run_mmm(plain, 1.0f);
        std::sort(v.begin(), v.end());
        std::vector<float> z(v.size(), -1.0f);
        Sky got;
        const bool took = mmm_sorted_pixels(v, static_cast<int>(v.size()), z, got.nz3, got.mean, got.med, got.mode, got.sig,
                                            got.skew, got.rej, got.niter, 1.0f, got.one);
        // Values beyond 2^24, or sums of squares reaching 2^53, would round.
        const double big = std::max(std::fabs(static_cast<double>(v.front())), std::fabs(static_cast<double>(v.back())));
        const bool rounds = big > 16777216.0 || big * big * static_cast<double>(v.size()) >= 9007199254740992.0;
        EXPECT_EQ(took, !rounds) << c;
        if (!took) continue;
        expect_same(got, want, c);
        EXPECT_EQ(z, plain) << c;
    }
}

TEST(MmmPixels, LaneSortEqualsStdSort) {
    std::mt19937 rng(99);
    std::uniform_int_distribution<std::int32_t> any(INT32_MIN, INT32_MAX);
    for (const int n : {0, 1, 2, 5, 24, 25, 31, 32}) {
        PixelLanes lanes{};
        std::vector<std::vector<std::int32_t>> want(kPixelLanes);
        for (int l = 0; l < kPixelLanes; ++l)
            for (int q = 0; q < n; ++q) {
                // Lane kinds: the whole 32-bit range, ties, negative sky, the limits.
                const std::int32_t x = l % 4 == 0   ? any(rng)
                                       : l % 4 == 1 ? static_cast<std::int32_t>(rng() % 3) - 1
                                       : l % 4 == 2 ? -static_cast<std::int32_t>(rng() % 70000)
                                                    : (rng() % 2 ? INT32_MAX : INT32_MIN);
                lanes.v[q][l] = x;
                want[static_cast<std::size_t>(l)].push_back(x);
            }
        for (int q = n; q < kPixelLaneDepth; ++q)
            for (int l = 0; l < kPixelLanes; ++l) lanes.v[q][l] = -5;  // beyond n: left alone
        sort_pixel_lanes(lanes, n);
        for (int l = 0; l < kPixelLanes; ++l) {
            std::vector<std::int32_t>& w = want[static_cast<std::size_t>(l)];
            std::sort(w.begin(), w.end());
            std::vector<std::int32_t> got;
            for (int q = 0; q < n; ++q) got.push_back(lanes.v[q][l]);
            EXPECT_EQ(got, w) << "n " << n << " lane " << l;
            for (int q = n; q < kPixelLaneDepth; ++q) EXPECT_EQ(lanes.v[q][l], -5);
        }
    }
}

namespace {

// Samples of n whole numbers: the kinds of integer_samples
// cut to n, small random integers, a few values with long runs of ties, a
// sky with one star, negative values, a flat patch, and one beyond 2^24.
std::vector<std::vector<std::int32_t>> lane_samples(int n, std::mt19937& rng) {
    std::normal_distribution<double> sky(1000.0, 32.0);
    std::vector<std::vector<std::int32_t>> out;
    for (int kind = 0; kind < 9; ++kind) {
        std::vector<std::int32_t> v;
        for (int k = 0; k < n; ++k) {
            std::int32_t x = 0;
            switch (kind) {
                case 0: x = static_cast<std::int32_t>(rng() % 20); break;
                case 1: x = static_cast<std::int32_t>(rng() % 3) * 7 - 5; break;
                case 2: x = static_cast<std::int32_t>(sky(rng)) + (k == 3 ? 30000 : 0); break;
                case 3: x = static_cast<std::int32_t>(sky(rng)) - 1100 - (rng() % 7 == 0 ? 40000 : 0); break;
                case 4: x = 977; break;
                case 5: x = static_cast<std::int32_t>(sky(rng)); break;
                case 6: x = k == 0 ? 16777217 : 5; break;
                case 7: x = static_cast<std::int32_t>(rng() % 2) + 1000; break;
                default: x = static_cast<std::int32_t>(rng() % 16777216) - (rng() % 2 ? 16777216 : 0); break;
            }
            v.push_back(x);
        }
        out.push_back(v);
    }
    return out;
}

}  // namespace

TEST(MmmPixels, WholeNumberPassesGiveTheResultsOfMmmOnTheReals) {
    std::mt19937 rng(2024);
    int compared = 0, refused = 0;
    for (const float rkluge : {1.0f, 0.5f, 3.0f})
        for (const int n : {1, 2, 3, 4, 5, 9, 24, 25, 31, 32, 101})
            for (int round = 0; round < 40; ++round)
                for (const std::vector<std::int32_t>& v : lane_samples(n, rng)) {
                    std::vector<std::int32_t> sorted = v;
                    std::sort(sorted.begin(), sorted.end());
                    Sky got;
                    const bool took = mmm_sorted_whole(sorted, n, got.nz3, got.mean, got.med, got.mode, got.sig, got.skew,
                                                       got.rej, got.niter, rkluge, got.one);
                    // Refused exactly when a value lies beyond 2^24 or the
                    // sums of squares could reach 2^53.
                    const double m = std::max(std::fabs(static_cast<double>(sorted.front())), std::fabs(static_cast<double>(sorted.back())));
                    const bool rounds = m > 16777216.0 || m * m * static_cast<double>(n) >= 9007199254740992.0;
                    EXPECT_EQ(took, !rounds) << "n " << n;
                    if (!took) {
                        ++refused;
                        continue;
                    }
                    std::vector<float> plain(v.begin(), v.end());
                    const Sky want = run_mmm(plain, rkluge);
                    expect_same(got, want, static_cast<std::size_t>(n));
                    ++compared;
                }
    // Both the samples taken and the samples refused were met.
    EXPECT_GT(compared, 1000);
    EXPECT_GT(refused, 10);
}
