// What the prompts of the command level and the sub-levels share: the bell
// before a prompt after a long command, timed on the clock's minutes and
// seconds, and the "%" lines run in the shell.
#include <gtest/gtest.h>

#include <string>

#include "common/xovarm.h"
#include "interp/command.h"
#include "support/testsupport.h"

namespace {

using namespace xov;

// Puts the bell parameters back after a test.
class BellParameters : public ::testing::Test {
protected:
    ~BellParameters() override {
        xovarm.ibell = ibell_;
        xovarm.ibelltime = ibelltime_;
    }

private:
    const int ibell_ = xovarm.ibell;
    const int ibelltime_ = xovarm.ibelltime;
};

TEST_F(BellParameters, RingsAfterIbelltimeSecondsOnMinutesAndSecondsOnly) {
    struct Case {
        const char* what;
        int ibelltime, ibell;
        int lastmin, lastsec, min, sec;
        const char* out;
    } cases[] = {
        {"40 s with a limit of 30", 30, 1, 10, 5, 10, 45, " \a\n"},
        {"rung ibell times", 30, 2, 10, 5, 10, 45, " \a\a\n"},
        {"exactly the limit", 30, 1, 12, 50, 13, 20, " \a\n"},
        {"one second short", 30, 1, 12, 50, 13, 19, ""},
        {"across minutes", 30, 1, 3, 59, 5, 0, " \a\n"},
        // 10:59:50 to 11:00:20: (0 - 59) * 60 + 20 - 50 is negative.
        {"across the hour", 30, 1, 59, 50, 0, 20, ""},
        {"bell switched off", 30, 0, 10, 5, 10, 45, ""},
        {"a limit of 0 rings at once", 0, 1, 7, 7, 7, 7, " \a\n"},
    };
    for (const Case& c : cases) {
        xovarm.ibelltime = c.ibelltime;
        xovarm.ibell = c.ibell;
        xovtest::ConsoleCapture cap("");
        bell_after(c.lastmin, c.lastsec, c.min, c.sec);
        EXPECT_EQ(cap.output(), c.out) << c.what;
    }
}

TEST_F(BellParameters, NoBellBeforeTheFirstLine) {
    xovarm.ibelltime = -100000;  // would ring at any clock reading
    xovarm.ibell = 1;
    MainState m;
    xovtest::ConsoleCapture cap("");
    prompt_bell(m);
    EXPECT_EQ(cap.output(), "");
    m.lastmin = 0;
    m.lastsec = 0;
    prompt_bell(m);
    EXPECT_EQ(cap.output(), " \a\n");
}

TEST(ShellLine, RunsTheRestOfAPercentLineAsTyped) {
    xovtest::InTempDir here;
    EXPECT_TRUE(shell_line("%touch 'a b' c              "));
    EXPECT_TRUE(here.dir().exists("a b"));
    EXPECT_TRUE(here.dir().exists("c"));
    EXPECT_TRUE(shell_line("%"));  // an empty command
    for (const char* line : {"", " %touch d", "touch d", "t 1 %touch d"}) {
        EXPECT_FALSE(shell_line(line)) << line;
    }
    EXPECT_FALSE(here.dir().exists("d"));
}

}  // namespace
