// The seed-second test aid end to end: runs of the real program with the
// same XOV_SEED_SECOND draw the same clock-seeded numbers ("rand").
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "numeric/numlib.h"
#include "numeric/randfront.h"
#include "support/testsupport.h"

namespace {

using namespace xovtest;

// The deviates "rand" prints: the lines of one number and one state.
std::vector<std::string> rand_numbers(int second) {
    TempDir dir;
    const XovRun r = run_xov(dir, "rand\n6\nstop\n", {"XOV_SEED_SECOND=" + std::to_string(second)});
    EXPECT_EQ(r.status, 0) << r.output;
    const std::regex number(R"(\s\d\.\d+(E-\d+)?\s\d+)");
    std::vector<std::string> v;
    for (const std::string& l : r.lines)
        if (std::regex_match(l, number)) v.push_back(l);
    return v;
}

TEST(SeedSecond, RunsWithTheSameSecondDrawTheSameNumbers) {
    const auto a = rand_numbers(17);
    const auto b = rand_numbers(17);
    ASSERT_EQ(a.size(), 6u);
    EXPECT_EQ(a, b);
    // They are the deviates of that second's seed.
    int idum = xov::timeseed_of_second(17);
    for (const std::string& l : a) {
        std::istringstream in(l);
        double u = 0;
        long long state = 0;
        ASSERT_TRUE(in >> u >> state) << l;
        EXPECT_NEAR(u, xov::ran1(idum), 1e-6) << l;
        EXPECT_EQ(state, idum) << l;
    }
    EXPECT_NE(rand_numbers(18), a);
}

}  // namespace
