// The pause of the numerical routines: "go" continues, anything else ends
// the process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "numeric/numlib.h"
#include "support/testsupport.h"

namespace {

using namespace xov;

TEST(Pause, GoContinues) {
    // The last one: "go" as the last line of the input, without a line end.
    for (const std::string answer : {"go\nnext\n", "  go   \nnext\n", "go"}) {
        xovtest::ConsoleCapture cap(answer);
        numpause("Something to say");
        EXPECT_EQ(cap.lines(), std::vector<std::string>{"Something to say"}) << answer;
    }
}

TEST(PauseDeathTest, AnyOtherAnswerEndsTheProcess) {
    for (const std::string answer : {"stop\n", "Go\n", "g\n", "\n", "goo\n", "no go\n", ""}) {
        EXPECT_EXIT(
            {
                xovtest::ConsoleCapture cap(answer);
                numpause("text");
            },
            ::testing::ExitedWithCode(kPauseExitStatus), "")
            << "answer '" << answer << "'";
    }
}

}  // namespace
