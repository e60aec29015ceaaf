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
    XovRun run(const std::string& script) const { return run_xov(dir_, script, env()); }
    // The environment of a run that asks this stand-in (from any folder).
    std::vector<std::string> env() const {
        return {"XOV_CATHOST=" + cat_.url(), "XOV_CATMIRROR=" + cat_.url(), "no_proxy=127.0.0.1"};
    }

private:
    const TempDir& dir_;
    CatStandIn cat_;
};

// A suite of pipeline runs sharing one working folder and one catalogue
// stand-in (starting the stand-in costs more than a run); each test's
// pointings take names of their own.  Suite: the suite's own class, so
// that every suite has its folder.
template <class Suite>
class PipeFolderSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new TempDir;
        program = new PipeRun(*folder);
    }
    static void TearDownTestSuite() {
        delete program;
        delete folder;
        program = nullptr;
        folder = nullptr;
    }
    static inline TempDir* folder = nullptr;
    static inline PipeRun* program = nullptr;
    const TempDir& dir = *folder;
    const PipeRun& pr = *program;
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
