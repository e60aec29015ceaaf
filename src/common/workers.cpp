#include "common/workers.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include <sched.h>

#include "common/console.h"

namespace xov {

namespace {

constexpr int kMaxWorkers = 8;

int& chosen() {
    static int n = 0;
    return n;
}

// The cores this process may run on now (its affinity mask), else the
// machine's.
int affinity_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    return static_cast<int>(std::thread::hardware_concurrency());
}

// The first two numbers of a file ("max" reads as none), or false.
bool read_two(const std::string& path, long long& a, long long& b) {
    std::ifstream in(path);
    std::string first;
    if (!(in >> first)) return false;
    if (first == "max") {
        a = -1;
    } else {
        std::istringstream f(first);
        if (!(f >> a)) return false;
    }
    return static_cast<bool>(in >> b);
}

bool read_one(const std::string& path, long long& a) {
    std::ifstream in(path);
    return static_cast<bool>(in >> a);
}

// The quota of one control group folder: version 2 keeps "quota period"
// in cpu.max, version 1 the two numbers in cpu.cfs_quota_us and
// cpu.cfs_period_us.  False when the folder holds neither.
bool folder_quota(const std::string& dir, bool v2, int& cores) {
    long long quota = 0, period = 0;
    const bool found = v2 ? read_two(dir + "/cpu.max", quota, period)
                          : read_one(dir + "/cpu.cfs_quota_us", quota) && read_one(dir + "/cpu.cfs_period_us", period);
    if (found) cores = cores_of_quota(quota, period);
    return found;
}

// The cores the CPU quota of this process's control group gives (0: no
// quota).  /proc/self/cgroup names the group of each hierarchy; inside a
// container the group's own folder is often mounted as the root, so the
// root is asked when the named folder is not there.
int group_quota_cores() {
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    int cores = 0;
    while (std::getline(groups, line)) {
        const std::size_t c1 = line.find(':');
        const std::size_t c2 = c1 == std::string::npos ? c1 : line.find(':', c1 + 1);
        if (c2 == std::string::npos) continue;
        const std::string controllers = line.substr(c1 + 1, c2 - c1 - 1);
        const std::string path = line.substr(c2 + 1);
        const bool v2 = controllers.empty();
        bool cpu = v2;
        std::istringstream names(controllers);
        for (std::string name; std::getline(names, name, ',');) cpu = cpu || name == "cpu";
        if (!cpu) continue;
        const std::string root = v2 ? std::string("/sys/fs/cgroup") : "/sys/fs/cgroup/" + controllers;
        int c = 0;
        if (!folder_quota(root + path, v2, c)) folder_quota(root, v2, c);
        if (c > 0 && (cores == 0 || c < cores)) cores = c;
    }
    return cores;
}

}  // namespace

int cores_of_quota(long long quota_us, long long period_us) {
    if (quota_us <= 0 || period_us <= 0) return 0;
    return static_cast<int>(std::min<long long>((quota_us + period_us - 1) / period_us, 1 << 20));
}

int quota_cores() {
    static const int quota = group_quota_cores();
    return quota;
}

int worker_count() {
    if (chosen() > 0) return chosen();
    // The quota does not change while the program runs; the affinity mask
    // can (taskset -p), so it is asked each time: one system call.
    const int quota = quota_cores();
    int n = affinity_cores();
    if (quota > 0) n = std::min(n, quota);
    return std::clamp(n, 1, kMaxWorkers);
}

void set_worker_count(int n) { chosen() = std::max(n, 0); }

void parallel_for(int n, int chunk, const std::function<void(int k, int w)>& fn) {
    if (n <= 0) return;
    chunk = std::max(chunk, 1);
    const int chunks = (n + chunk - 1) / chunk;
    const int nthreads = std::min(worker_count(), chunks);
    if (nthreads <= 1) {
        for (int k = 0; k < n; ++k) fn(k, 0);
        return;
    }
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr first;
    std::mutex guard;
    const auto work = [&](int w) {
        for (;;) {
            const int c = next.fetch_add(1);
            if (c >= chunks || failed.load()) return;
            try {
                const int end = std::min(n, (c + 1) * chunk);
                for (int k = c * chunk; k < end; ++k) fn(k, w);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(guard);
                if (!first) first = std::current_exception();
                failed.store(true);
                return;
            }
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(nthreads - 1));
    for (int t = 1; t < nthreads; ++t) {
        // Without another thread the ones started do the work.
        try {
            threads.emplace_back(work, t);
        } catch (const std::system_error&) {
            break;
        }
    }
    work(0);
    for (std::thread& t : threads) t.join();
    if (first) std::rethrow_exception(first);
}

std::vector<std::string> parallel_held(int n, int chunk, const std::function<void(int k, int w)>& fn) {
    std::vector<std::string> text(static_cast<std::size_t>(std::max(n, 0)));
    parallel_for(n, chunk, [&](int k, int w) {
        OutputHold hold;
        fn(k, w);
        text[static_cast<std::size_t>(k)] = std::move(hold.text);
    });
    return text;
}

}  // namespace xov
