// The real program run in a test's directory with the stand-in catalogue
// service (serving `answers`, no stars by default) as its primary host and
// mirror, as the pipeline's end-to-end tests run it.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/catstandin.h"
#include "support/testsupport.h"

namespace xovtest {

class PipeRun {
public:
    explicit PipeRun(const TempDir& dir, const CatAnswers& answers = {"", "", false})
        : dir_(dir), cat_(dir, "cat", answers) {
        clear_proxies();
        EXPECT_TRUE(cat_.running());
    }
    XovRun run(const std::string& script) const {
        return run_xov(dir_, script, {"XOV_CATHOST=" + cat_.url(), "XOV_CATMIRROR=" + cat_.url(), "no_proxy=127.0.0.1"});
    }

private:
    const TempDir& dir_;
    CatStandIn cat_;
};

// The names of the photometry files a chip's control file gives, in its
// order.
inline std::vector<std::string> named_files(const std::string& hdr) {
    std::vector<std::string> v;
    for (const std::string& l : split_lines(hdr)) {
        if (l.find("// data file name for") == std::string::npos) continue;
        std::istringstream w(l);
        std::string name;
        w >> name;
        v.push_back(name);
    }
    return v;
}

}  // namespace xovtest
