// Picture names as long as the command line holds: "rdis" with a name of
// 61 to 73 characters reads the file (the name was cut at 60 and the file
// said not to exist).
#include <fitsio.h>
#include <gtest/gtest.h>

#include <string>

#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::TempDir;
using xovtest::XovRun;

TEST(LongNames, RdisReadsAPictureWithALongName) {
    for (const int len : {60, 61, 70, 73}) {
        SCOPED_TRACE(len);
        TempDir dir;
        const std::string name(static_cast<std::size_t>(len), 'p');
        ASSERT_EQ(xovtest::write_fits(dir.file(name + ".fits"), {{20, 10, SHORT_IMG, {}, [](int i, int j) { return 100 + i + 20 * j; }}}), 0);
        const XovRun r = xovtest::run_xov(dir, "rdis 1 " + name + "\nstop\n");
        EXPECT_GE(xovtest::find_out(r.lines, " Image size: 20 10"), 0) << r.output;
        EXPECT_EQ(r.output.find(" does not exist"), std::string::npos) << r.output;
    }
}

}  // namespace
