// Two runs of the program at once on one picture folder, each reading six
// pictures: every entry of both stands in the directory file at the end,
// and no run says that it cannot write in a folder where it can.  The
// second run reaches the folder as its image directory (the first works in
// it), so that each keeps its own parameter file and script.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::TempDir;
using xovtest::XovRun;

std::vector<std::string> listed(const TempDir& dir) {
    std::vector<std::string> names;
    const std::vector<std::string> lines = xovtest::split_lines(dir.read("xovdir.dat"));
    for (std::size_t k = 0; k + 1 < lines.size(); k += 2) {
        std::string n = lines[k].substr(1, 12);
        n.erase(n.find_last_not_of(' ') + 1);
        names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(TwoRuns, EveryEntryOfBothStaysInTheDirectoryFile) {
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir shared, other;
        std::vector<std::string> all;
        std::string a, b = "set imdir " + shared.path().string() + "\n";
        for (int k = 1; k <= 12; ++k) {
            const std::string name = "p" + std::to_string(k);
            ASSERT_EQ(xovtest::write_fits(shared.file(name + ".fits"), {{30 + k, 20, SHORT_IMG, {}, [k](int i, int j) { return 1000 + k + i + j; }}}), 0);
            all.push_back(name);
            (k <= 6 ? a : b) += "rdis " + std::to_string(1 + k % 3) + " " + name + "\n";
        }
        std::sort(all.begin(), all.end());
        const std::vector<XovRun> runs = xovtest::run_xov_many({{&shared, a + "stop\n"}, {&other, b + "stop\n"}}, 2);
        for (const XovRun& r : runs) {
            EXPECT_EQ(r.status, 0) << r.output;
            EXPECT_EQ(r.output.find("no write privilege"), std::string::npos) << r.output;
        }
        EXPECT_EQ(listed(shared), all) << runs[0].output << runs[1].output;
        EXPECT_FALSE(shared.exists(".xovtemps"));
    }
}

}  // namespace
