// Work spread over threads: every index once, the thread numbers in range,
// a failure carried back to the caller, and lines held per thread.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/workers.h"
#include "support/testsupport.h"

namespace {

using namespace xov;

// Fixture whose destructor puts the worker count back to the machine's, so a count set inside one
// test does not carry into the next.
struct Workers : ::testing::Test {
    ~Workers() override { set_worker_count(0); }
};

TEST_F(Workers, EveryIndexIsCalledOnceWhateverTheThreadsAndChunks) {
    struct Case {
        int threads, n, chunk;
    };
    // The cases include no indices at all (n 0), a chunk of 0, and more threads than indices (8
    // threads, 5 indices); each must still see every index exactly once.
    for (const Case c : {Case{1, 100, 7}, Case{4, 1000, 1}, Case{4, 1000, 16}, Case{8, 5, 16}, Case{3, 0, 4}, Case{5, 17, 0}}) {
        set_worker_count(c.threads);
        // One atomic counter per index, since calls may run at once on several threads: a count of
        // 0 marks a missed index, 2 a repeated one.
        std::vector<std::atomic<int>> seen(static_cast<std::size_t>(c.n));
        std::atomic<bool> bad_worker{false};
        parallel_for(c.n, c.chunk, [&](int k, int w) {
            seen[static_cast<std::size_t>(k)].fetch_add(1);
            // The worker number handed to each call must lie in 0 to worker_count() - 1.
            if (w < 0 || w >= worker_count()) bad_worker = true;
        });
        for (int k = 0; k < c.n; ++k) EXPECT_EQ(seen[static_cast<std::size_t>(k)].load(), 1) << c.threads << " threads, index " << k;
        EXPECT_FALSE(bad_worker.load());
    }
}

TEST_F(Workers, AFailureInOneCallIsThrownToTheCaller) {
    for (const int threads : {1, 4}) {
        set_worker_count(threads);
        // Index 150 throws; with one thread or four, the exception has to come out of parallel_for
        // itself.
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
        // Holds nest: while the inner hold lives it takes the lines, so "inner" reaches neither
        // the outer hold's text nor the console.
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
    // Each index's output is gathered under its own hold and returned in index order, 64 entries,
    // none of them reaching the console.
    const std::vector<std::string> text = parallel_held(64, 1, [&](int k, int) { outln("line " + std::to_string(k)); });
    ASSERT_EQ(text.size(), 64u);
    // This test has no fixture, so it sets the machine's count back itself.
    set_worker_count(0);
    for (int k = 0; k < 64; ++k) EXPECT_EQ(text[static_cast<std::size_t>(k)], "line " + std::to_string(k) + "\n");
    EXPECT_EQ(cap.output(), "");
}

// A job allowed one core (taskset, a batch queue's binding) runs every
// call on its own thread; two cores give two workers.  The mask is the
// calling thread's, which is what the count asks, and is given back after.
TEST_F(Workers, TheCountFollowsTheCoresTheProcessMayUse) {
    // The mask is saved here so the last line of the test can give it back.
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof(before), &before), 0);
    std::vector<int> allowed;
    // Only the first two allowed cores are taken; with a single allowed core the loop runs once.
    for (int c = 0; c < CPU_SETSIZE && allowed.size() < 2; ++c)
        if (CPU_ISSET(c, &before)) allowed.push_back(c);
    for (std::size_t use = 1; use <= allowed.size(); ++use) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (std::size_t k = 0; k < use; ++k) CPU_SET(allowed[k], &set);
        ASSERT_EQ(sched_setaffinity(0, sizeof(set), &set), 0);
        // A CPU quota below the cores allowed holds the count to it.
        const int quota = quota_cores();
        // Example: two cores allowed and a quota of one core give a count of 1; with no quota (0)
        // the count is the cores allowed.
        EXPECT_EQ(worker_count(), quota > 0 ? std::min(static_cast<int>(use), quota) : static_cast<int>(use));
        std::mutex m;
        std::set<std::thread::id> threads;
        parallel_for(64, 1, [&](int, int) {
            const std::lock_guard<std::mutex> lock(m);
            threads.insert(std::this_thread::get_id());
        });
        if (use == 1) {
            EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
        } else {
            // With two workers the calls may fall on one or two threads, never more.
            EXPECT_LE(threads.size(), use);
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof(before), &before), 0);
}

TEST(CoresOfQuota, WholeCoresRoundedUpAndNoQuota) {
    struct Case {
        long long quota, period;
        int cores;
    };
    // Cores are quota / period rounded up: 150000 / 100000 gives 2, 50000 / 100000 gives 1; a
    // quota or period of zero or below gives 0.
    for (const Case c : {Case{100000, 100000, 1}, Case{50000, 100000, 1}, Case{150000, 100000, 2},
                         Case{400000, 100000, 4}, Case{-1, 100000, 0}, Case{0, 100000, 0}, Case{100000, 0, 0}})
        EXPECT_EQ(cores_of_quota(c.quota, c.period), c.cores) << c.quota << " / " << c.period;
}

}  // namespace
