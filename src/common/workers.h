// Work spread over the machine's cores.
//
// Only independent pieces of a computation run side by side: each call
// reads shared data and writes what belongs to its own index, and the
// caller puts the pieces together in their order afterwards, so a result
// never depends on how many threads there are.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace xov {

// The number of threads parallel_for uses (at least 1): the cores this
// process may run on (its affinity mask, and its CPU quota where one is
// set), at most kMaxWorkers.  A one-core job starts no extra thread.
int worker_count();
// Sets that number; 0 restores the machine's.  Results are the same for
// any number; checks use it to show that they are.
void set_worker_count(int n);

// The whole cores a CPU quota of `quota_us` per `period_us` gives, rounded
// up; 0 when there is no quota (a negative or zero quota or period).
int cores_of_quota(long long quota_us, long long period_us);
// The cores the CPU quota of this process gives (0: no quota), read once.
int quota_cores();

// Calls fn(k, w) for every k in 0 .. n - 1, handing out chunks of `chunk`
// indices to the threads as they become free, and returns when every call
// has ended.  w (0 .. worker_count() - 1) numbers the thread making the
// call, so that each can keep work arrays of its own.  An exception thrown
// by a call is thrown again here once all threads have stopped (the first
// one caught).
void parallel_for(int n, int chunk, const std::function<void(int k, int w)>& fn);

// parallel_for with the lines of each call held (OutputHold): returns, for
// every k, what call k wrote, for the caller to write in order.
std::vector<std::string> parallel_held(int n, int chunk, const std::function<void(int k, int w)>& fn);

}  // namespace xov
