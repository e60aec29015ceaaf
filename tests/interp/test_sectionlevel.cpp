// The section level: it takes its own words ("rd8k", "setm", "scpo",
// "sect", "mkba") and declines every other word without a trace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/frames.h"
#include "common/textfield.h"
#include "common/xovarm.h"
#include "interp/mainstate.h"
#include "interp/sectionlevel.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

void reset_state() {
    xovtest::reset_picture_records();
    xovarm.ibyte = 1;
}

TEST(SectionLevel, TakesItsOwnWordsOnly) {
    struct Case {
        const char* word;
        std::vector<std::string> args;  // arguments 1.. as text; numbers read from them
        const char* answers;
        bool done;
        int nsct2;  // section number of frame 2 afterwards
    };
    const std::vector<Case> cases = {
        {"sect", {"2", "3"}, "", true, 3},
        {"sect", {"2"}, "6\n", true, 6},
        {"scpo", {}, "2\n", true, 0},  // the frame asked for
        {"stop", {"2", "3"}, "", false, 0},
        {"rd8", {"2", "3"}, "", false, 0},
        {"sec", {"2", "3"}, "", false, 0},
        {"", {}, "", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        reset_state();
        MainState m;
        m.kf = 5;
        m.cmd.clear();
        m.cmd.mnd = padto(c.word, 4);
        for (std::size_t k = 0; k < c.args.size(); ++k) {
            m.cmd.scom.at(k + 2) = c.args[k];
            m.cmd.nfr.at(k + 1) = std::stoi(c.args[k]);
            m.cmd.rn.at(k + 1) = std::stof(c.args[k]);
        }
        ConsoleCapture cap(c.answers);
        EXPECT_EQ(mosaicom(m), c.done);
        EXPECT_EQ(pic.nsct(2), c.nsct2);
        if (!c.done) {
            EXPECT_EQ(cap.output(), "");
        }
    }
    reset_state();
}

}  // namespace
