// The user's settings across the survey pipeline's commands: the stages
// work with the chip's saturation, a fixed finding threshold and a wider
// sky ring, but after every driver, however it ends, "set list" and
// "pset list" read as the user left them.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "support/mosaicfixture.h"
#include "support/piperun.h"
#include "support/testsupport.h"

namespace {

using xovtest::PipeRun;
using xovtest::TempDir;
using xovtest::XovRun;

// One 400 x 400 chip in g and r (r shifted by 6, -4): a grid of 4 x 4
// isolated stars and one saturated star bleeding along its column.
xovtest::Mosaic pointing() {
    xovtest::Mosaic m;
    m.pointing = "D3";
    m.nchips = 1;
    m.ni = m.nj = 400;
    m.filters = {xovtest::MosaicFilter{}};
    xovtest::MosaicFilter r;
    r.name = "r";
    r.dx = 6.0;
    r.dy = -4.0;
    m.filters.push_back(r);
    xovtest::add_star_grid(m, 4, 4, 55.0, 55.0);
    double ra = 0, dec = 0;
    m.wcs(1, 1).sky(250.0, 240.0, ra, dec);
    m.saturated.push_back({ra, dec, 4.0e6, 12});
    return m;
}

// "set list" answers its four pauses; "pset list" has none.
const char* const kListings = "set list\n\n\n\n\npset list\n";
const char* const kSetHead = "  ..Photometry parameters --";
const char* const kPsetLast = " igetstar:";

// The listings of the run in order: each from the first line of "set list"
// to the last line of "pset list".
std::vector<std::string> listings(const XovRun& r) {
    std::vector<std::string> v;
    for (std::size_t k = 0; k < r.lines.size(); ++k) {
        if (r.lines[k].find(kSetHead) == std::string::npos) continue;
        std::string block;
        std::size_t e = k;
        for (; e < r.lines.size(); ++e) {
            // Without the command prompt, whose number counts the commands.
            block += std::regex_replace(r.lines[e], std::regex("^xov [0-9]+>> "), "") + '\n';
            if (r.lines[e].rfind(kPsetLast, 0) == 0) break;
        }
        v.push_back(block);
        k = e;
    }
    return v;
}

bool has_line(const std::string& block, const std::string& start) {
    for (const std::string& l : xovtest::split_lines(block))
        if (l.rfind(start, 0) == 0) return true;
    return false;
}

TEST(PipelineSettings, EveryDriverLeavesTheUsersSettings) {
    TempDir dir;
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), pointing()), 0);
    PipeRun pr(dir);
    // Settings the stages change for their calls, and pipeline settings
    // they set for theirs.
    std::string script =
        "set adusat 50000\nset thresky 2.5\nset iir 14\nset ior 24\nset iastrom 1\n"
        "pset irplim 7\npset irprep 4321\npset iinitpipe 2\npset jinitpipe -3\npset imaskpipe 4\n";
    script += kListings;
    // Each driver, then the listings again: normal ends, a refused answer
    // and a refused image line.
    const std::vector<std::tuple<const char*, std::string, std::string>> drivers = {
        {"pipe", "pipe 0\nD3_g D3_r\nauto\n1 2\n", "  photometry for chip  1"},
        {"pipf", "pipf 0\nD3_g D3_r\nauto\n1 2\n", "  ++object finding for chip  1 ; filters:  1 2"},
        {"piph", "piph 0\nD3_g D3_r\nauto\n", "  photometry for chip  1"},
        {"pipa", "pipa 0\nD3_g\nD3_r\n2 1\n2 1\nauto\n", "    >>>>> Doing chip  1  <<<<<<<"},
        {"pipa refused", "pipa 0\nD3_g\nD3_r\n2 x\n2 1\n", ""},
        {"pipe, three masks for two images", "pipe 0\nD3_g D3_r\nm1 m2 m3\n", ""},
        {"cshi", "cshi 0\nD3_g D3_r\n", " ..pos matching; total # of filters:"},
    };
    for (const auto& [what, cmds, said] : drivers) script += cmds + kListings;
    script += "stop\n";
    const XovRun r = pr.run(script);
    for (const auto& [what, cmds, said] : drivers) {
        if (!said.empty()) {
            EXPECT_NE(r.output.find(said), std::string::npos) << what << "\n" << r.output;
        }
    }

    const std::vector<std::string> l = listings(r);
    ASSERT_EQ(l.size(), drivers.size() + 1) << r.output;
    // The user's values are what the first listing shows.
    for (const char* line : {" ADUSAT = 50000.", " IIR    = 14", " IOR    = 24", " thresky =    2.5000", " iastrom = 1"})
        EXPECT_TRUE(has_line(l[0], line)) << line << "\n" << l[0];
    for (const char* line : {" irplim:    7", " irprep:  4321", " imaskpipe: 4", " itqspipe: 0"})
        EXPECT_TRUE(has_line(l[0], line)) << line << "\n" << l[0];
    for (std::size_t k = 0; k < drivers.size(); ++k) EXPECT_EQ(l[k + 1], l[0]) << "after " << std::get<0>(drivers[k]);
}

}  // namespace
