// The real program run on a pipeline's working folder with the catalogue
// stand-in (serving no stars) as its catalogue service.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/catstandin.h"
#include "support/testsupport.h"

namespace xovtest {

class PipeRun {
public:
    explicit PipeRun(const TempDir& dir) : dir_(dir), cat_(dir, "cat", {"", "", false}) {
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

}  // namespace xovtest
