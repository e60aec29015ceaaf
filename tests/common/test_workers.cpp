// Work spread over threads: every index once, the thread numbers in range,
// a failure carried back to the caller, and lines held per thread.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/workers.h"
#include "support/testsupport.h"

namespace {

using namespace xov;

struct Workers : ::testing::Test {
    ~Workers() override { set_worker_count(0); }
};

TEST_F(Workers, EveryIndexIsCalledOnceWhateverTheThreadsAndChunks) {
    struct Case {
        int threads, n, chunk;
    };
    for (const Case c : {Case{1, 100, 7}, Case{4, 1000, 1}, Case{4, 1000, 16}, Case{8, 5, 16}, Case{3, 0, 4}, Case{5, 17, 0}}) {
        set_worker_count(c.threads);
        std::vector<std::atomic<int>> seen(static_cast<std::size_t>(c.n));
        std::atomic<bool> bad_worker{false};
        parallel_for(c.n, c.chunk, [&](int k, int w) {
            seen[static_cast<std::size_t>(k)].fetch_add(1);
            if (w < 0 || w >= worker_count()) bad_worker = true;
        });
        for (int k = 0; k < c.n; ++k) EXPECT_EQ(seen[static_cast<std::size_t>(k)].load(), 1) << c.threads << " threads, index " << k;
        EXPECT_FALSE(bad_worker.load());
    }
}

TEST_F(Workers, AFailureInOneCallIsThrownToTheCaller) {
    for (const int threads : {1, 4}) {
        set_worker_count(threads);
        EXPECT_THROW(parallel_for(200, 3,
                                  [](int k, int) {
                                      if (k == 150) throw std::runtime_error("index 150");
                                  }),
                     std::runtime_error);
    }
}

TEST_F(Workers, TheMachinesCountIsRestoredByZero) {
    set_worker_count(3);
    EXPECT_EQ(worker_count(), 3);
    set_worker_count(0);
    EXPECT_GE(worker_count(), 1);
}

TEST(OutputHoldTest, LinesOfAHoldingThreadAreKeptAndOthersWritten) {
    xovtest::ConsoleCapture cap("");
    outln("before");
    std::string kept;
    {
        OutputHold hold;
        out("part ");
        outln("held");
        {
            OutputHold inner;
            outln("inner");
            EXPECT_EQ(inner.text, "inner\n");
        }
        outln("again");
        kept = hold.text;
    }
    outln("after");
    EXPECT_EQ(kept, "part held\nagain\n");
    EXPECT_EQ(cap.output(), "before\nafter\n");
}

TEST(OutputHoldTest, EachThreadHoldsItsOwnLines) {
    xovtest::ConsoleCapture cap("");
    set_worker_count(4);
    const std::vector<std::string> text = parallel_held(64, 1, [&](int k, int) { outln("line " + std::to_string(k)); });
    ASSERT_EQ(text.size(), 64u);
    set_worker_count(0);
    for (int k = 0; k < 64; ++k) EXPECT_EQ(text[static_cast<std::size_t>(k)], "line " + std::to_string(k) + "\n");
    EXPECT_EQ(cap.output(), "");
}

}  // namespace
