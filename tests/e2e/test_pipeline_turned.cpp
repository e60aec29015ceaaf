// A filter added with "pipa" whose chips are turned 0.6 degrees against
// the reference filter's, with world coordinates that say so: the match
// of every chip agrees with them and is accepted, the area check finds no
// loss, no .RESAMPLE note is written and every chip is measured once.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "support/mosaicfixture.h"
#include "support/piperun.h"
#include "support/testsupport.h"

namespace {

using xovtest::PipeRun;
using xovtest::TempDir;
using xovtest::XovRun;

constexpr int kChips = 4;
constexpr int kNi = 300, kNj = 4096;

xovtest::Mosaic pointing(const std::vector<double>& chip_gains = {}) {
    xovtest::Mosaic m = xovtest::two_filters("TU", kChips, kNi, kNj, 10.6, -7.4, 0.6);
    m.sky = 1000.0;
    m.chip_gains = chip_gains;
    std::mt19937 g(6060u);
    for (int c = 1; c <= kChips; ++c) {
        std::vector<std::pair<double, double>> placed;
        xovtest::scatter_stars(m, c, g, placed, 160, {20.0, kNi - 20.0, 20.0, kNj - 20.0, 14.0, 5e3, 6e5, 5000});
    }
    return m;
}

class PipelineTurned : public ::testing::TestWithParam<std::vector<double>> {};

TEST_P(PipelineTurned, TurnedFilterMatchedOnEveryChip) {
    TempDir dir;
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), pointing(GetParam())), 0);
    PipeRun pr(dir);
    const XovRun run = pr.run("pipf 0\nTU_g\nauto\n1 0\npipa 0\nTU_g\nTU_r\n1 2\n1 2\nauto\nstop\n");
    // The area check's chip lines: " chip  m  shifts ; dx dy status".
    const std::regex line(R"(^\s*chip\s+(\d+)\s+shifts ;\s+(\S+)\s+(\S+)\s+(-?\d+)\s*$)");
    std::vector<int> status(kChips + 1, -9);
    for (const std::string& l : run.lines) {
        std::smatch mm;
        if (!std::regex_match(l, mm, line)) continue;
        const int c = std::stoi(mm[1].str());
        if (c >= 1 && c <= kChips) status[static_cast<std::size_t>(c)] = std::stoi(mm[4].str());
    }
    for (int c = 1; c <= kChips; ++c) {
        EXPECT_GE(status[static_cast<std::size_t>(c)], 0) << "chip " << c << " not matched\n" << run.output;
        EXPECT_TRUE(dir.exists("TU^" + std::to_string(c) + "r.phm")) << c;
    }
    EXPECT_FALSE(dir.exists("TU.RESAMPLE")) << dir.read("TU.RESAMPLE");
    EXPECT_EQ(run.output.find("redoing matching"), std::string::npos) << run.output;
}

// The mosaic's gain on every chip, and the second chip read out at 2.8
// e-/ADU where the others read 1.6.
INSTANTIATE_TEST_SUITE_P(Gains, PipelineTurned, ::testing::Values(std::vector<double>{}, std::vector<double>{0.0, 2.8}),
                         [](const ::testing::TestParamInfo<std::vector<double>>& i) { return i.param.empty() ? std::string("OneGain") : std::string("SecondChipGain2p8"); });

}  // namespace
