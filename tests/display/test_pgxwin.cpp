// Smoke test of the screen device: a virtual X server is started for it
// alone; the window is opened, drawn on, opened again without a second
// start, and closed by the handler of "pend".  No cursor is read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/devices.h"
#include "display/pgdevice.h"
#include "display/plotfixture.h"
#include "support/virtualx.h"

namespace {

using xovtest::VirtualX;

TEST(PgXwin, WindowOpensOnceAndPendClosesIt) {
    VirtualX x;
    ASSERT_FALSE(x.display().empty()) << "no virtual X server could be started";
    xovtest::EnvVar display("DISPLAY", x.display().c_str());
    xovtest::PlotDir d({}, false);
    xovtest::ConsoleCapture cap("");
    const int before = xov::pgstart_count();
    ASSERT_EQ(xov::openpg("/xwin", xov::plotdev.ipinit), 0);
    EXPECT_EQ(xov::plotdev.ipinit, 1);
    xov::pgenv(0.0f, 10.0f, 0.0f, 1.0f, 0, 0);
    xov::pglab("x", "y", "smoke");
    const float xs[] = {1.0f, 5.0f, 9.0f}, ys[] = {0.2f, 0.8f, 0.4f};
    xov::pgline(xs, ys);
    ASSERT_EQ(xov::openpg("/xwin", xov::plotdev.ipinit), 0);
    xov::pgenv(0.0f, 10.0f, 0.0f, 1.0f, 0, 0);
    xov::pgpt(xs, ys, 20);
    EXPECT_EQ(xov::pgstart_count(), before + 1);
    EXPECT_TRUE(xov::pgclose());
    EXPECT_EQ(xov::plotdev.ipinit, 0);
    EXPECT_EQ(d.log_of("pgbeg"), std::vector<std::string>{"pgbeg \"/xw\""});
    EXPECT_EQ(d.log_of("pgend").size(), 1u);
    EXPECT_EQ(cap.output(), "");
}

}  // namespace
