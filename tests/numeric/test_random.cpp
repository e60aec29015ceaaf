// Uniform and Gaussian deviates, the clock and processor-time seeds, and the
// "rand" command.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "numeric/numlib.h"
#include "numeric/randfront.h"
#include "support/testsupport.h"

namespace {

using namespace xov;

// Expected deviates: computed once with a short Python script written from
// the published description of the minimal-standard generator with its
// 32-entry shuffle and of the polar Box-Muller method, with every
// single-precision operation rounded to float (struct.pack('f', ...)).
// The first ran1 value of seed -1 is also the one usually quoted for the
// published routine (0.4159994).
struct Ran1Case {
    int seed;
    std::vector<float> values;
    int idum_after;
};

TEST(Ran1, SequencesFromAFixedSeed) {
    const std::vector<Ran1Case> cases = {
        {-7, {0.1228365f, 0.428469986f, 0.643754244f, 0.467895657f, 0.688501418f}, 1203943807},
        {-1, {0.415999353f, 0.091964893f, 0.75641048f}, 1551901393},
    };
    for (const Ran1Case& c : cases) {
        int idum = c.seed;
        for (std::size_t k = 0; k < c.values.size(); ++k) EXPECT_FLOAT_EQ(ran1(idum), c.values[k]) << c.seed << " " << k;
        EXPECT_EQ(idum, c.idum_after) << c.seed;
    }
}

TEST(Ran1, ZeroSeedStartsLikeSeedMinusOne) {
    int a = 0, b = -1;
    const float x = ran1(a);
    const float y = ran1(b);
    EXPECT_EQ(x, y);
    EXPECT_EQ(a, b);
}

TEST(Ran1, PositiveSeedContinuesTheSequence) {
    int idum = -7;
    ran1(idum);
    // idum is now positive: passing it back continues the sequence.
    EXPECT_GT(idum, 0);
    EXPECT_FLOAT_EQ(ran1(idum), 0.428469986f);
}

TEST(Ran1, NeverZeroOrOne) {
    int idum = -12345;
    double sum = 0.0;
    const int n = 200000;
    for (int k = 0; k < n; ++k) {
        const float u = ran1(idum);
        ASSERT_GT(u, 0.0f);
        ASSERT_LT(u, 1.0f);
        ASSERT_LE(u, 1.0f - 1.2e-7f);
        sum += u;
    }
    EXPECT_NEAR(sum / n, 0.5, 0.005);
}

TEST(Gasdev, SequenceFromAFixedSeed) {
    int idum = -7;
    const std::vector<float> want = {-0.19157204f, -1.01012123f, -0.481914014f, 2.15787578f};
    for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(gasdev(idum), want[k], 2e-6f) << k;
    EXPECT_EQ(idum, 587317117);
}

TEST(Gasdev, SecondDeviateOfAPairDrawsNothing) {
    int idum = -7;
    const float first = gasdev(idum);
    const int state = idum;
    const float second = gasdev(idum);
    EXPECT_EQ(idum, state);  // no uniform drawn for the kept deviate
    EXPECT_NE(first, second);
    // With seed -7 the first pair is accepted: the two deviates come from
    // the first two uniforms.
    int u = -7;
    const float v1 = 2.0f * ran1(u) - 1.0f;
    const float v2 = 2.0f * ran1(u) - 1.0f;
    const float rsq = v1 * v1 + v2 * v2;
    ASSERT_LT(rsq, 1.0f);
    const float fac = std::sqrt(-2.0f * std::log(rsq) / rsq);
    EXPECT_FLOAT_EQ(first, v2 * fac);
    EXPECT_FLOAT_EQ(second, v1 * fac);
    EXPECT_EQ(state, u);
}

TEST(Gasdev, FreshSeedDropsAKeptDeviate) {
    int idum = -3;
    gasdev(idum);  // a second deviate is now kept
    idum = -7;
    EXPECT_NEAR(gasdev(idum), -0.19157204f, 2e-6f);
}

TEST(Gasdev, UnitNormalStatistics) {
    int idum = -4242;
    const int n = 100000;
    double s = 0.0, s2 = 0.0;
    int beyond2 = 0;
    for (int k = 0; k < n; ++k) {
        const double g = gasdev(idum);
        s += g;
        s2 += g * g;
        if (std::fabs(g) > 2.0) ++beyond2;
    }
    const double mean = s / n;
    EXPECT_NEAR(mean, 0.0, 0.015);
    EXPECT_NEAR(std::sqrt(s2 / n - mean * mean), 1.0, 0.015);
    EXPECT_NEAR(static_cast<double>(beyond2) / n, 0.0455, 0.004);
}

TEST(Timeseed, SecondsToSeeds) {
    // -5 - 165.4 * second in single precision, truncated toward zero.  At
    // second 45 the single-precision product is just below 7443, so the seed
    // is -7447 where exact arithmetic would give -7448.
    const std::vector<std::pair<int, int>> cases = {
        {0, -5}, {1, -170}, {5, -832}, {30, -4967}, {44, -7282}, {45, -7447}, {59, -9763}};
    for (const auto& [sec, seed] : cases) EXPECT_EQ(timeseed_of_second(sec), seed) << sec;
}

std::vector<long long> numbers_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<long long> v;
    long long x;
    while (in >> x) v.push_back(x);
    return v;
}

TEST(Timeseed, PrintsTheClockAndSeedsFromItsSecond) {
    xovtest::ConsoleCapture cap("");
    const int seed = itimeseed();
    const auto lines = cap.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0][0], ' ');
    const auto v = numbers_of(lines[0]);
    ASSERT_EQ(v.size(), 8u) << lines[0];
    EXPECT_GE(v[0], 2024);
    EXPECT_TRUE(v[1] >= 1 && v[1] <= 12);
    EXPECT_TRUE(v[2] >= 1 && v[2] <= 31);
    EXPECT_TRUE(v[3] >= -720 && v[3] <= 840);
    EXPECT_TRUE(v[4] >= 0 && v[4] <= 23);
    EXPECT_TRUE(v[5] >= 0 && v[5] <= 59);
    EXPECT_TRUE(v[6] >= 0 && v[6] <= 60);
    EXPECT_TRUE(v[7] >= 0 && v[7] <= 999);
    EXPECT_EQ(seed, timeseed_of_second(static_cast<int>(v[6])));
}

TEST(Rangeng, SeedFromProcessorTime) {
    // Hundredths of a second within the current 100-second span, s, give
    // the seed 1 - 10000 s.
    const std::vector<std::pair<float, int>> cases = {
        {0.0f, 1}, {0.004f, 1}, {0.006f, -9999}, {1.234f, -1229999}, {99.5f, -99499999}, {150.0f, -49999999}};
    for (const auto& [t, seed] : cases) EXPECT_EQ(rangeng_seed(t), seed) << t;
}

TEST(Rangeng, FillsWithScaledGaussians) {
    std::vector<float> r(2000, 0.0f);
    rangeng(1000, r, 3.0f);
    double s = 0.0, s2 = 0.0;
    for (int k = 0; k < 1000; ++k) {
        s += r[static_cast<std::size_t>(k)];
        s2 += static_cast<double>(r[static_cast<std::size_t>(k)]) * r[static_cast<std::size_t>(k)];
    }
    EXPECT_NEAR(s / 1000, 0.0, 0.4);
    EXPECT_NEAR(std::sqrt(s2 / 1000), 3.0, 0.3);
    for (std::size_t k = 1000; k < r.size(); ++k) ASSERT_EQ(r[k], 0.0f);  // nothing past nn
}

// One "rand" run: the clock line and the number lines.
struct RandRun {
    std::vector<std::string> lines;
    int second = -1;
};

RandRun rand_run(const std::string& answer) {
    xovtest::ConsoleCapture cap(answer);
    EXPECT_TRUE(randomcheck());
    RandRun r;
    r.lines = cap.lines();
    return r;
}

const std::string kRandPrompt = "  Enter the number of random numbers wanted:";

TEST(RandCommand, CountsAndLimits) {
    struct Case {
        std::string answer;
        std::size_t numbers;
    };
    const std::vector<Case> cases = {{"5\n", 5}, {"250\n", 100}, {"0\n", 0}, {"-4\n", 0}, {"abc\n3\n", 3}};
    for (const Case& c : cases) {
        const auto lines = rand_run(c.answer).lines;
        // The prompt shares its line with the clock line; an input error
        // adds its message and a second prompt.
        const std::size_t extra = c.answer.rfind("abc", 0) == 0 ? 1 : 0;
        ASSERT_EQ(lines.size(), 1 + extra + c.numbers) << c.answer;
        EXPECT_EQ(lines[0].rfind(kRandPrompt, 0), 0u) << lines[0];
        const std::string clock = lines[extra].substr(lines[extra].rfind(": ") + 2);
        const auto cv = numbers_of(clock);
        ASSERT_EQ(cv.size(), 8u) << clock;
        // Each number line: the deviate and the generator state after it;
        // the first deviate is the first of the clock's seed.
        int idum = timeseed_of_second(static_cast<int>(cv[6]));
        for (std::size_t k = 0; k < c.numbers; ++k) {
            std::istringstream in(lines[1 + extra + k]);
            double u = 0;
            long long state = 0;
            ASSERT_TRUE(in >> u >> state) << lines[1 + extra + k];
            const float want = ran1(idum);
            EXPECT_NEAR(u, want, 1e-6) << k;
            EXPECT_EQ(state, idum) << k;
        }
    }
}

TEST(RandCommand, BlankTakesTheLastCountAndEndOfInputEnds) {
    rand_run("4\n");
    EXPECT_EQ(rand_run("\n").lines.size(), 1u + 4u);
    const auto lines = rand_run("").lines;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], kRandPrompt + "   4: ");
}

TEST(RandCommand, SameSecondSameNumbers) {
    // Two commands in the same second of the clock print the same numbers;
    // a pair that straddles a second is tried again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const auto a = rand_run("6\n").lines;
        const auto b = rand_run("6\n").lines;
        ASSERT_EQ(a.size(), 7u);
        ASSERT_EQ(b.size(), 7u);
        if (numbers_of(a[0].substr(a[0].rfind(": ") + 2))[6] != numbers_of(b[0].substr(b[0].rfind(": ") + 2))[6])
            continue;
        for (std::size_t k = 1; k < a.size(); ++k) EXPECT_EQ(a[k], b[k]) << k;
        return;
    }
    FAIL() << "no two runs within one second";
}

}  // namespace
