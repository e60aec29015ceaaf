// The simulation's seeding helper and the seed-second test aid.
#include <gtest/gtest.h>

#include <vector>

#include "numeric/numlib.h"
#include "numeric/randfront.h"
#include "simulation/fieldgen.h"
#include "simulation/simseed.h"
#include "simtest.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using simtest::SeedSecond;

TEST(SeedSecondAid, OnlyAWholeSecondStandsInForTheClock) {
    const std::vector<std::pair<const char*, int>> cases = {
        {"0", 0}, {"7", 7}, {"59", 59}, {"60", 33}, {"-1", 33}, {"7x", 33}, {"", 33}, {"abc", 33}, {" 7", 33}};
    for (const auto& [text, want] : cases) {
        setenv("XOV_SEED_SECOND", text, 1);
        EXPECT_EQ(seed_second(33), want) << '"' << text << '"';
    }
    unsetenv("XOV_SEED_SECOND");
    EXPECT_EQ(seed_second(33), 33);
}

TEST(SeedSecondAid, ItimeseedTakesItAndStillPrintsTheClock) {
    SeedSecond aid(12);
    xovtest::ConsoleCapture cap("");
    EXPECT_EQ(itimeseed(), timeseed_of_second(12));
    const auto lines = cap.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(simtest::numbers_after(lines[0], "").size(), 8u) << lines[0];
}

TEST(SimSeed, RestartsOnlyWhenTheClockSeedChanges) {
    xovtest::ConsoleCapture cap("");
    SeedSecond aid(0);
    aid.restart_at(20);
    // A new second: the generators restart from its seed.
    EXPECT_EQ(simseed(), timeseed_of_second(20));
    EXPECT_EQ(simidum(), timeseed_of_second(20));
    std::vector<float> drawn;
    drawn.push_back(ran1(simidum()));
    drawn.push_back(ran1(simidum()));
    const int state = simidum();
    // The same second again: the sequence goes on.
    EXPECT_EQ(simseed(), timeseed_of_second(20));
    EXPECT_EQ(simidum(), state);
    drawn.push_back(ran1(simidum()));
    // The three numbers are the first three of that second's seed.
    int fresh = timeseed_of_second(20);
    for (std::size_t k = 0; k < drawn.size(); ++k) EXPECT_EQ(drawn[k], ran1(fresh)) << k;
    // Another second restarts.
    aid.set(21);
    simseed();
    EXPECT_EQ(simidum(), timeseed_of_second(21));
}

// The simulation's generators are seeded without the clock line that
// itimeseed prints.
TEST(SimSeed, PrintsNoClockLine) {
    xovtest::ConsoleCapture cap("");
    SeedSecond aid(3);
    aid.restart_at(30);
    EXPECT_EQ(simseed(), timeseed_of_second(30));
    EXPECT_EQ(cap.output(), "");
}

TEST(SimSeed, TheSameSeedSecondDrawsTheSameNumbers) {
    // Two runs started at the same seed second give the same positions,
    // as two processes with the same XOV_SEED_SECOND do.
    xovtest::ConsoleCapture cap("");
    SeedSecond aid(0);
    std::vector<std::vector<float>> xs(2, std::vector<float>(50)), ys(2, std::vector<float>(50));
    for (int run = 0; run < 2; ++run) {
        aid.restart_at(40);
        genpos(50, xs[static_cast<std::size_t>(run)], ys[static_cast<std::size_t>(run)], 300, 200);
    }
    EXPECT_EQ(xs[0], xs[1]);
    EXPECT_EQ(ys[0], ys[1]);
    // Seeded within the same second, y goes on from x's sequence: no
    // position lies on the diagonal.
    for (std::size_t k = 0; k < 50; ++k) EXPECT_NE(xs[0][k] / 300.0f, ys[0][k] / 200.0f) << k;
}

}  // namespace
