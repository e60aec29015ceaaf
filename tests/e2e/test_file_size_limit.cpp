// Under a file-size limit smaller than the output, as batch queues set it:
// "wdis" of a picture and "phot" of 10,000 objects say in one line which
// file could not be written and why, leave the older file byte for byte
// and nothing cut or temporary under any name, and the session goes on
// with the frames it holds (the next command finds the stars).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "support/fieldfiles.h"
#include "support/lists.h"
#include "support/outputruns.h"
#include "support/testsupport.h"

namespace {

using xovtest::folder_contents;
using xovtest::occurrences;
using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::XovRun;

constexpr long long kLimit = 64 * 1024;  // room for the small files, not the outputs
const std::vector<std::pair<double, double>> kTruth = {{40.3, 30.6}, {100.7, 70.2}, {220.4, 195.5}};

// Three stars on a noisy sky of 300 x 300 (a picture of about 180 KB in
// 16 bits), as stars.fits, and a list of 10,000 places on a grid.
void field(const TempDir& dir) {
    xovtest::Picture pict = xovtest::noisy_field(300, 300, 11, {{40.3, 30.6, 60000.0}, {100.7, 70.2, 30000.0}, {220.4, 195.5, 15000.0}});
    std::vector<xovtest::Obj> grid;
    for (int k = 0; k < 10000; ++k) grid.push_back({50 + k % 100 * 2, 50 + k / 100 * 2, 0});
    xovtest::write_field(dir, "stars", pict, "many places", grid);
}

int stars_found(const std::vector<xovtest::Listed>& cat) {
    int n = 0;
    for (const auto& [x, y] : kTruth)
        for (const xovtest::Listed& o : cat)
            if (std::hypot(o.x - x, o.y - y) <= 2.0) {
                ++n;
                break;
            }
    return n;
}

struct Case {
    const char* command;
    std::string first;    // writes the older file, without a limit
    std::string limited;  // the same under the limit, then "find"
    std::string target;
};

TEST(FileSizeLimit, WdisAndPhotReportAndGoOn) {
    const Case cases[] = {
        {"wdis", "rdis 1 stars\nwdis 1 big\nfirst copy\nstop\n",
         "rdis 1 stars\nwdis 1 big\ny\nsecond copy\nfind 1 out c\n0\nstop\n", "big.fits"},
        {"phot", "rdis 1 stars\nrpof 1 stars\nphot 1 big comment 3 6\nstop\n",
         "rdis 1 stars\nrpof 1 stars\nphot 1 big comment 3 6\nfind 1 out c\n0\nstop\n", "big.phm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        TempDir dir;
        field(dir);
        const XovRun first = run_xov(dir, c.first);
        ASSERT_EQ(first.status, 0) << first.output;
        ASSERT_GT(static_cast<long long>(dir.read(c.target).size()), kLimit);
        const auto before = folder_contents(dir, "big");
        const std::string dirfile = dir.read("xovdir.dat");

        const XovRun r = xovtest::run_xov_with_file_limit(dir, c.limited, kLimit);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(occurrences(r.lines, " *** cannot write " + c.target + ": file too large, NO file written ***"), 1)
            << r.output;
        EXPECT_EQ(occurrences(r.lines, " *** cannot write "), 1) << r.output;
        // The older file byte for byte, nothing beside it.
        EXPECT_EQ(folder_contents(dir, "big"), before);
        EXPECT_EQ(dir.read("xovdir.dat"), dirfile);
        // The frame was still there for the next command.
        EXPECT_EQ(stars_found(xovtest::pos_listed(dir, "out.pos")), 3) << r.output;
    }
}

}  // namespace
